#pragma once
// The chooser the "@" key of a chat's input box opens: four rows, "Пользователь",
// "Видеозапись", "Аудиозапись", "Фотография". A row opens its picker at the chooser's right
// edge plus 5 pixels; what that picker gives becomes a title and a link for the message.
//
// It never swallows typing, as a completion list does: a printable key (or Backspace) closes
// it without a choice, and the key goes on to the input box. Arrows, Enter and a click choose.

#include "conversations/uChatServices.h"
#include "conversations/uMediaBase.h"

#include <QKeyEvent>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TPickerList;
class TUser;

class TfrmMediaSelect : public TPickerForm {
    Q_OBJECT
public:
    explicit TfrmMediaSelect(TMediaRequests* requests, QWidget* parent = nullptr);

    TPickerList* List() const { return list_; }
    // What OK gives: the title (may be empty) and the link.
    std::optional<TMediaLink> Result;

    // The pickers the rows open (PickMedia and the contact picker unless replaced).
    std::function<std::unique_ptr<TMediaFile>(int kind, const QPoint& topLeft)> MediaPicker;
    std::function<TUser*(const QPoint& topLeft)> ContactPicker;

    // Acts on a row: opens its picker and closes with what it gave.
    void Act(int row);

    // The keys typed into the chooser, the first of which closed it; empty when none was.
    const std::vector<std::unique_ptr<QKeyEvent>>& TypedKeys() const { return typedKeys_; }
    // Whether a key is typing that the chooser hands back: printable text without Ctrl, Alt or
    // Meta, or Backspace.
    static bool IsTyping(const QKeyEvent& key);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TPickerList* list_;
    std::vector<std::unique_ptr<QKeyEvent>> typedKeys_;
};

// The contact's link: the site's address followed by "/id" and the user id.
QString ContactLink(qint32 uid);

// Shows the chooser modally with its top-left corner at the point; the title and link chosen,
// or nothing when it was closed without a choice. A key typed while it was open goes on to
// typingTarget (when there is one).
std::optional<TMediaLink> ChooseMention(const QPoint& topLeft, TMediaRequests* requests,
                                        QWidget* typingTarget = nullptr);
