/*
 * Fills a filterable list with the user's recordings: the constructor sends the request, and
 * ReadAnswer adds a row and a record for each entry in the same order, so a row number is also an
 * index into records_.
 */
#include "conversations/fAudioList.h"

#include "conversations/uPickerList.h"

#include <QJsonArray>

TfrmAudioList::TfrmAudioList(TMediaRequests* requests, QWidget* parent)
    : TMediaSelectForm(requests, QString(), parent) {
    setObjectName(QStringLiteral("frmAudioList"));
    setAccessibleName(QStringLiteral("Аудиозаписи"));
    list_ = new TPickerList({QStringLiteral("Исполнитель"), QStringLiteral("Название")}, true, 18, 0, QRect(),
                            this);
    list_->vList->setAccessibleName(QStringLiteral("Аудиозаписи"));
    // The filter looks in the whole title, "artist - title".
    list_->FilterText = [this](int row) {
        return row < records_.Count() ? records_.At(row)->Title() : QString();
    };
    list_->OnChoose = [this](int row) { ChooseRecord(row); };
    SetContent(list_, QSize(280, 250));
    // Without a request object the list just stays empty.
    if (requests_)
        Ask(requests_->Audio());
}

void TfrmAudioList::ReadAnswer(const QByteArray& body) {
    // Painting is held back until all rows are in.
    list_->vList->setUpdatesEnabled(false);
    for (const TNewRecord& r : NewRecords(body, QStringLiteral("aid"))) {
        auto audio = std::make_unique<TAudioFile>(r.id, r.owner);
        audio->SetInfo(r.fields.value(QStringLiteral("artist")).toString(),
                       r.fields.value(QStringLiteral("title")).toString());
        // The row comes first because the move below empties audio; until then FilterText finds no
        // record for it and gives an empty title.
        list_->AddRow({audio->Info()->Artist, audio->Info()->Title});
        records_.Add(std::move(audio));
    }
    list_->vList->setUpdatesEnabled(true);
    list_->SelectFirstRow();
}

void TfrmAudioList::showEvent(QShowEvent* event) {
    TMediaSelectForm::showEvent(event);
    list_->edtFilter->setFocus();
}
