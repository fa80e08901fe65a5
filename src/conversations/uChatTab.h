#pragma once
// One tab of the chats window's strip. It is a button on the screen, and a page tab to a screen
// reader: "selected" while its page is the active one (never "checked"), and described as
// "непрочитанные сообщения" while its chat holds messages the user has not seen.

#include "platform/os/uFocusFrameWidget.h"

class TChatTab : public TFocusToolButton {
    Q_OBJECT
public:
    explicit TChatTab(QWidget* parent = nullptr);

    bool Unread() const { return unread_; }
    void SetUnread(bool unread);
    // The description a screen reader gets: "непрочитанные сообщения" while unread.
    QString AccessibleDescription() const;

private:
    bool unread_ = false;
};

// Makes the strip itself a page tab list to a screen reader, and its tabs page tabs. Called by
// the strip before it makes any tab.
void InstallChatTabAccessibility();
