/*
 * Asks for the user's videos at construction, turns the answer into records and list rows, and
 * shows previews as their downloads finish. Records and rows are appended in the same order, so a
 * row number also finds the record for its picture and for the choice. A finished download is
 * reported by video id instead.
 */
#include "conversations/fVideoList.h"

#include "conversations/uPickerList.h"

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
        // ReadAnswer adds a row just before its record, so a row may briefly lie past the records;
        // it gets an empty image.
        if (row < 0 || row >= records_.Count())
            return {};
        auto* video = static_cast<TVideoFile*>(records_.At(row));
        return ShownPreview(video->Preview, video->PreviewOnDisk, VideoPreviewFile(video->ID),
                            VideoPreviewSize);
    };
    list_->OnChoose = [this](int row) { ChooseRecord(row); };
    SetContent(list_, QSize(280, 250));
    // Asked last, since ReadAnswer needs list_ to exist.
    if (requests_)
        Ask(requests_->Videos());
}

void TfrmVideoList::ReadAnswer(const QByteArray& body) {
    // Painting is held back while rows are added, so a long answer does not repaint the list for
    // each video.
    list_->vList->setUpdatesEnabled(false);
    for (const TNewRecord& r : NewRecords(body, QStringLiteral("vid"))) {
        auto video = std::make_unique<TVideoFile>(r.id, r.owner);
        video->VideoTitle = r.fields.value(QStringLiteral("title")).toString();
        video->PreviewUrl = r.fields.value(QStringLiteral("image")).toString();
        video->PreviewOnDisk = PreviewFileOrDownload(r.id, video->PreviewUrl, VideoPreviewFile(r.id));
        // The title is read here before the record is moved away on the next line.
        list_->AddRow({video->VideoTitle});
        records_.Add(std::move(video));
    }
    list_->vList->setUpdatesEnabled(true);
    list_->SelectFirstRow();
}

void TfrmVideoList::PreviewDownloaded(qint32 id) {
    // An id that matches no record is ignored.
    if (auto* video = static_cast<TVideoFile*>(records_.Find(id))) {
        video->PreviewOnDisk = true;
        list_->RepaintRows();
    }
}

void TfrmVideoList::showEvent(QShowEvent* event) {
    TMediaSelectForm::showEvent(event);
    list_->edtFilter->setFocus();
}
