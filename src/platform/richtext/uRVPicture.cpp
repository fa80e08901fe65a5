/*
 * Loads a still or animated picture and plays the animation while somebody watches it. The first
 * frame is decoded at once, fixes the size and stands in while the movie is not running. The
 * watcher list drives the movie: the first watcher starts or resumes it, and the last one to leave
 * pauses it.
 */
#include "platform/richtext/uRVPicture.h"

#include <QFile>
#include <QImageReader>
#include <QMovie>
#include <QPainter>

#include <algorithm>

TRVPicture::TRVPicture(const QImage& image) : image_(image), size_(image.size()) {}

TRVPicture::~TRVPicture() = default;

QSharedPointer<TRVPicture> TRVPicture::FromFile(const QString& fileName) {
    if (!QFile::exists(fileName))
        return {};
    QImageReader reader(fileName);
    const bool animated = reader.supportsAnimation() && reader.imageCount() > 1;
    QImage first = reader.read();
    if (first.isNull())
        return {};
    QSharedPointer<TRVPicture> picture(new TRVPicture());
    picture->size_ = first.size();
    if (!animated) {
        picture->image_ = first;
        return picture;
    }
    picture->image_ = first;
    picture->movie_ = std::make_unique<QMovie>(fileName);
    picture->movie_->setCacheMode(QMovie::CacheAll); // every frame decoded once
    TRVPicture* self = picture.data();
    connect(picture->movie_.get(), &QMovie::frameChanged, self, [self] { emit self->FrameChanged(); });
    return picture;
}

QImage TRVPicture::Frame() const {
    // A paused movie still passes this test, so an unwatched picture stays at the frame where it
    // stopped.
    if (movie_ && movie_->state() != QMovie::NotRunning)
        return movie_->currentImage();
    return image_;
}

void TRVPicture::Paint(QPainter* painter, const QRectF& rect) const {
    const QImage frame = Frame();
    if (!frame.isNull())
        painter->drawImage(rect, frame);
}

bool TRVPicture::Running() const {
    return movie_ && movie_->state() == QMovie::Running;
}

void TRVPicture::Watch(const void* watcher) {
    // A repeated Watch adds nothing, so one Unwatch is enough to end it.
    if (std::find(watchers_.begin(), watchers_.end(), watcher) != watchers_.end())
        return;
    watchers_.push_back(watcher);
    if (!movie_ || watchers_.size() != 1)
        return;
    // start() is for a movie that has not begun or has ended; a paused one goes on from its
    // current frame.
    if (movie_->state() == QMovie::NotRunning)
        movie_->start();
    else
        movie_->setPaused(false);
}

void TRVPicture::Unwatch(const void* watcher) {
    const auto it = std::find(watchers_.begin(), watchers_.end(), watcher);
    if (it == watchers_.end())
        return;
    watchers_.erase(it);
    if (movie_ && watchers_.empty() && movie_->state() == QMovie::Running)
        movie_->setPaused(true);
}
