#pragma once
// The chooser the "@" key of a chat's input box opens: four rows, "Пользователь",
// "Видеозапись", "Аудиозапись", "Фотография". A row opens its picker at the chooser's right
// edge plus 5 pixels; what that picker gives becomes a title and a link for the message.

#include "conversations/uChatServices.h"
#include "conversations/uMediaBase.h"

#include <functional>
#include <optional>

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

protected:
    void showEvent(QShowEvent* event) override;

private:
    TPickerList* list_;
};

// The contact's link: the site's address followed by "/id" and the user id.
QString ContactLink(qint32 uid);

// Shows the chooser modally with its top-left corner at the point; the title and link chosen,
// or nothing when it was closed without a choice.
std::optional<TMediaLink> ChooseMention(const QPoint& topLeft, TMediaRequests* requests);
