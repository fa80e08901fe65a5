/*
 * Measures and draws the pictures, bullets and breaks that stand in the text as object characters,
 * choosing the case by the format's object type. Both steps read the same format properties, so
 * nothing about a single object is kept here. The recorder is the one shared variable: a view sets
 * it before painting and clears it afterwards, and drawing appends the animated pictures it meets.
 */
#include "platform/richtext/uRVObjects.h"

#include "platform/richtext/uRVDocument.h"

#include <QPainter>

namespace {
// Not owned. It points to a vector local to one paint call, so it must be null again before that
// call returns.
std::vector<TRVPaintedPicture>* g_recorder = nullptr;
} // namespace

void SetPaintRecorder(std::vector<TRVPaintedPicture>* recorder) {
    g_recorder = recorder;
}

TRVObjectPainter::TRVObjectPainter(TRVDocument* document) : QObject(document), doc_(document) {}

QSizeF TRVObjectPainter::intrinsicSize(QTextDocument* doc, int, const QTextFormat& format) {
    switch (format.objectType()) {
    case rvoPicture:
        if (const TRVPictureRef p = format.property(rvpPicture).value<TRVPictureRef>())
            return p->Size();
        return {};
    case rvoBullet:
        if (const TRVImageList* list = doc_->ImageList(format.intProperty(rvpImageList)))
            return list->ImageSize;
        return {};
    case rvoBreak: {
        // Across the text width; 1 pixel is left so the line never wraps.
        const qreal width = doc->textWidth() > 0 ? doc->textWidth() : doc->pageSize().width();
        // A text width of 400 with a margin of 4 gives 400 - 8 - 1 = 391.
        const qreal lineWidth = qMax(1.0, width - 2 * doc->documentMargin() - 1);
        // drawObject puts the line at the vertical centre, so the 8 extra pixels become space
        // above and below it.
        return QSizeF(lineWidth, qMax(1, format.intProperty(rvpBreakWidth)) + 8);
    }
    default:
        return {};
    }
}

void TRVObjectPainter::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int posInDocument,
                                  const QTextFormat& format) {
    switch (format.objectType()) {
    case rvoPicture:
        if (const TRVPictureRef p = format.property(rvpPicture).value<TRVPictureRef>()) {
            p->Paint(painter, rect);
            if (g_recorder && p->Animated())
                g_recorder->push_back({p, rect});
        }
        break;
    case rvoBullet: {
        const TRVImageList* list = doc_->ImageList(format.intProperty(rvpImageList));
        if (!list || !list->Image)
            break;
        // The image index is asked for at every paint, so a changed bullet needs a repaint but no
        // new layout.
        TRVItem bullet;
        bullet.Kind = TRVItemKind::Bullet;
        bullet.Position = posInDocument;
        const QImage image = list->Image(doc_->BulletIndex(bullet));
        if (!image.isNull())
            painter->drawImage(QRectF(rect.topLeft(), QSizeF(list->ImageSize)), image);
        break;
    }
    case rvoBreak: {
        const int width = qMax(1, format.intProperty(rvpBreakWidth));
        QPen pen(format.colorProperty(rvpBreakColor), width, Qt::PenStyle(format.intProperty(rvpBreakStyle)));
        painter->save();
        painter->setPen(pen);
        const qreal y = rect.center().y();
        painter->drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
        painter->restore();
        break;
    }
    default:
        break;
    }
}

