/*
 * Fills a filterable list with the contacts once, at construction, and keeps only each row's
 * contact id. The row pictures and the final choice look the contact up again by that id, so no
 * contact pointer is held between calls.
 */
#include "conversations/fUserPopup.h"

#include "conversations/uPickerList.h"
#include "core/uUserCore.h"
#include "images/uUserpic.h"

namespace {
constexpr int RowHeight = 36;
constexpr int PictureWidth = 36;
} // namespace

TfrmUserPopup::TfrmUserPopup(QWidget* parent) : TPickerForm(parent) {
    setObjectName(QStringLiteral("frmUserPopup"));
    setAccessibleName(QStringLiteral("Пользователи"));
    list_ = new TPickerList({QStringLiteral("Фото"), QStringLiteral("Имя")}, false, RowHeight, PictureWidth,
                            QRect(2, 2, 32, 32), this);
    list_->vList->setAccessibleName(QStringLiteral("Пользователи"));
    if (TUserList* users = AllUsers()) {
        for (TUser* contact : *users) {
            // The id and the row are appended together, because the row number handed to the
            // callbacks is the index into ids_.
            ids_.push_back(contact->ID());
            list_->AddRow({contact->FullName});
        }
    }
    list_->Picture = [this](int row) -> QImage {
        if (row < 0 || row >= int(ids_.size()) || !AllUsers())
            return {};
        const TUserpic* userpic = UserpicOf(AllUsers()->Find(ids_[std::size_t(row)]));
        return userpic ? userpic->GetPicture() : DefaultUserpic();
    };
    list_->OnChoose = [this](int row) {
        // Stored before accept(), so whoever reacts to the closing already finds the choice.
        chosen_ = ids_[std::size_t(row)];
        accept();
    };
    SetContent(list_, QSize(280, 250));
    list_->SelectFirstRow();
}

TUser* TfrmUserPopup::ChosenUser() const {
    // An id of 0 means that nothing has been chosen.
    return AllUsers() && chosen_ != 0 ? AllUsers()->Find(chosen_) : nullptr;
}

void TfrmUserPopup::showEvent(QShowEvent* event) {
    TPickerForm::showEvent(event);
    list_->edtFilter->setFocus();
}
