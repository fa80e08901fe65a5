#pragma once
// The rich-text menu of message views and editable boxes: "Вырезать", "Копировать",
// "Копировать все", "Вставить". Cut and paste are offered only on an editable box; "Копировать
// все" selects everything, copies it and removes the selection, and is always there.

class QMenu;
class QPoint;
class TRichView;

// Appends the four entries for the view to the menu (a separator first when the menu already
// ends in an entry). inputBox: the chat input box's own menu, whose entries show their keys and whose copy
// entry is "&Копировать".
void AddRichTextEntries(QMenu* menu, TRichView* view, bool inputBox);
// Opens the menu for a view at a screen position (a read-only view's context menu).
void ShowRichTextMenu(TRichView* view, const QPoint& globalPos);
