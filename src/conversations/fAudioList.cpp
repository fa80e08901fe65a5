#include "conversations/fAudioList.h"

#include "conversations/uPickerList.h"
#include "service/uJson.h"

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
    if (requests_)
        Ask(requests_->Audio());
}

void TfrmAudioList::ReadAnswer(const QByteArray& body) {
    const QJsonArray items = ResponseArray(body);
    list_->vList->setUpdatesEnabled(false);
    for (const QJsonValue& v : items) {
        // Only records: a count or anything else in the list would make an empty row.
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        const auto id = qint32(JsonInteger(o.value(QStringLiteral("aid"))));
        if (records_.Find(id))
            continue;
        auto audio =
            std::make_unique<TAudioFile>(id, qint32(JsonInteger(o.value(QStringLiteral("owner_id")))));
        audio->SetInfo(o.value(QStringLiteral("artist")).toString(),
                       o.value(QStringLiteral("title")).toString());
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
