#pragma once
// Pictures shown inside rich text: one shared object per picture (a still image or an
// animation), referred to by every item that shows it, and image lists for bullets.
//
// An animation runs only while someone watches it: views watch the animated pictures they have
// painted in their visible area and stop watching when the pictures scroll away or the view is
// hidden. Each new frame is announced once; the views repaint only the rectangles where they
// show that picture. The picture's size is fixed, so a new frame never re-lays-out a document.

#include <QImage>
#include <QObject>
#include <QSharedPointer>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

class QMovie;
class QPainter;
class QRectF;

class TRVPicture : public QObject {
    Q_OBJECT
public:
    // A still picture.
    explicit TRVPicture(const QImage& image);
    // Reads a picture file; a file with several frames becomes an animation. Null when the
    // file does not exist or does not decode.
    static QSharedPointer<TRVPicture> FromFile(const QString& fileName);
    ~TRVPicture() override;

    QSize Size() const { return size_; }
    bool Animated() const { return movie_ != nullptr; }
    // The current frame (the still image for a still picture).
    QImage Frame() const;
    void Paint(QPainter* painter, const QRectF& rect) const;

    // Watchers are counted by identity; the animation runs while there is at least one.
    void Watch(const void* watcher);
    void Unwatch(const void* watcher);
    int WatcherCount() const { return int(watchers_.size()); }
    bool Running() const;

signals:
    void FrameChanged();

private:
    TRVPicture() = default;

    QImage image_;
    std::unique_ptr<QMovie> movie_;
    QSize size_;
    std::vector<const void*> watchers_;
};

using TRVPictureRef = QSharedPointer<TRVPicture>;

// The pictures of bullets: a fixed-size list indexed from 0 (the skin's icons, a window's own
// icons). An index outside the list shows nothing.
struct TRVImageList {
    QSize ImageSize{16, 16};
    std::function<QImage(int index)> Image;
    // What a screen reader says for an image (optional; none says nothing).
    std::function<QString(int index)> Text = {};
};
