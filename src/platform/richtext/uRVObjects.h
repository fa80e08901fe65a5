#pragma once
// Inside the rich-text layer: the painter of the document's objects (pictures, bullets, breaks)
// and the hook through which a view learns which animated pictures it has just painted.

#include "platform/richtext/uRVPicture.h"

#include <QObject>
#include <QRectF>
#include <QTextObjectInterface>

#include <vector>

enum TRVObjectType : int {
    rvoPicture = QTextFormat::UserObject + 1,
    rvoBullet,
    rvoBreak,
};

struct TRVPaintedPicture {
    TRVPictureRef Picture;
    QRectF Rect; // document coordinates
};

// While a view paints, the animated pictures drawn are appended here (null: not recorded).
void SetPaintRecorder(std::vector<TRVPaintedPicture>* recorder);

class TRVDocument;

class TRVObjectPainter : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit TRVObjectPainter(TRVDocument* document);
    QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                    const QTextFormat& format) override;

private:
    TRVDocument* doc_;
};
