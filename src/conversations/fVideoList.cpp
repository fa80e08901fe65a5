#include "conversations/fVideoList.h"

#include "conversations/uPickerList.h"
#include "service/uJson.h"

#include <QJsonArray>

namespace {
constexpr int RowHeight = 34;
constexpr int PictureWidth = 44;
} // namespace

TfrmVideoList::TfrmVideoList(TMediaRequests* requests, QWidget* parent)
    : TMediaSelectForm(requests, QStringLiteral("Images/novideo.png"), parent) {
    setObjectName(QStringLiteral("frmVideoList"));
    setAccessibleName(QStringLiteral("Видеозаписи"));
    list_ = new TPickerList({QStringLiteral("Превью"), QStringLiteral("Название")}, false, RowHeight,
                            PictureWidth, QRect(2, 2, 40, 30), this);
    list_->vList->setAccessibleName(QStringLiteral("Видеозаписи"));
    list_->Picture = [this](int row) -> QImage {
        if (row < 0 || row >= records_.Count())
            return {};
        auto* video = static_cast<TVideoFile*>(records_.At(row));
        return ShownPreview(video->Preview, video->PreviewOnDisk, VideoPreviewFile(video->ID),
                            VideoPreviewSize);
    };
    list_->OnChoose = [this](int row) { ChooseRecord(row); };
    SetContent(list_, QSize(280, 250));
    if (requests_)
        Ask(requests_->Videos());
}

void TfrmVideoList::ReadAnswer(const QByteArray& body) {
    const QJsonArray items = ResponseArray(body);
    list_->vList->setUpdatesEnabled(false);
    for (const QJsonValue& v : items) {
        // The service puts the total count first.
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        const auto id = qint32(JsonInteger(o.value(QStringLiteral("vid"))));
        if (records_.Find(id))
            continue;
        auto video =
            std::make_unique<TVideoFile>(id, qint32(JsonInteger(o.value(QStringLiteral("owner_id")))));
        video->VideoTitle = o.value(QStringLiteral("title")).toString();
        video->PreviewUrl = o.value(QStringLiteral("image")).toString();
        video->PreviewOnDisk = PreviewFileOrDownload(id, video->PreviewUrl, VideoPreviewFile(id));
        list_->AddRow({video->VideoTitle});
        records_.Add(std::move(video));
    }
    list_->vList->setUpdatesEnabled(true);
    list_->SelectFirstRow();
}

void TfrmVideoList::PreviewDownloaded(qint32 id) {
    if (auto* video = static_cast<TVideoFile*>(records_.Find(id))) {
        video->PreviewOnDisk = true;
        list_->RepaintRows();
    }
}

void TfrmVideoList::showEvent(QShowEvent* event) {
    TMediaSelectForm::showEvent(event);
    list_->edtFilter->setFocus();
}
