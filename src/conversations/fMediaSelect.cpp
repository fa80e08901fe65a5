#include "conversations/fMediaSelect.h"

#include "conversations/fUserPopup.h"
#include "conversations/uPickerList.h"
#include "core/uEndpoints.h"
#include "core/uUserCore.h"

namespace {
constexpr int RowHeight = 20;
} // namespace

QString ContactLink(qint32 uid) {
    return Endpoints().site + QStringLiteral("/id%1").arg(uid);
}

TfrmMediaSelect::TfrmMediaSelect(TMediaRequests* requests, QWidget* parent) : TPickerForm(parent) {
    setObjectName(QStringLiteral("frmMediaSelect"));
    setAccessibleName(QStringLiteral("Вставить"));
    list_ = new TPickerList({QStringLiteral("Вставить")}, false, RowHeight, 0, QRect(), this);
    list_->edtFilter->hide();
    list_->vList->setAccessibleName(QStringLiteral("Вставить"));
    list_->vList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const QString& row : {QStringLiteral("Пользователь"), QStringLiteral("Видеозапись"),
                               QStringLiteral("Аудиозапись"), QStringLiteral("Фотография")})
        list_->AddRow({row});
    list_->OnChoose = [this](int row) { Act(row); };
    MediaPicker = [requests](int kind, const QPoint& topLeft) { return PickMedia(kind, topLeft, requests); };
    ContactPicker = [](const QPoint& topLeft) -> TUser* {
        TfrmUserPopup picker;
        picker.PlaceAt(topLeft);
        return picker.exec() == QDialog::Accepted ? picker.ChosenUser() : nullptr;
    };
    SetContent(list_, QSize(120, 82));
    list_->SelectFirstRow();
}

void TfrmMediaSelect::Act(int row) {
    const QPoint at = pos() + QPoint(width() + 5, 0);
    Result.reset();
    if (row == 0) {
        if (TUser* contact = ContactPicker ? ContactPicker(at) : nullptr)
            Result = TMediaLink{contact->FullName, ContactLink(contact->ID())};
    } else if (row >= 1 && row <= 3) {
        // The record is freed here: only its title and link go on.
        if (std::unique_ptr<TMediaFile> record = MediaPicker ? MediaPicker(row - 1, at) : nullptr)
            Result = TMediaLink{record->Title(), record->Link()};
    } else {
        return;
    }
    if (Result)
        accept();
    else
        reject();
}

void TfrmMediaSelect::showEvent(QShowEvent* event) {
    TPickerForm::showEvent(event);
    list_->vList->setFocus();
    list_->SelectFirstRow();
}

std::optional<TMediaLink> ChooseMention(const QPoint& topLeft, TMediaRequests* requests) {
    TfrmMediaSelect chooser(requests);
    chooser.PlaceAt(topLeft);
    if (chooser.exec() != QDialog::Accepted)
        return std::nullopt;
    return chooser.Result;
}
