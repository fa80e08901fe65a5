/*
 * Spills decoded pictures to numbered PNG files when they are idle or too many, and decodes them
 * again on demand. Attach puts an entry on the list's inMemory_ and WriteOut takes it off;
 * CheckCountLimit and Tick pick what to spill from there by lastUse_. A file on disk counts as the
 * current copy of its picture, so it has to go whenever the picture changes. Entry and list point
 * at each other, and whichever is destroyed first removes the other's pointer to it.
 */
#include "uImageCache.h"

#include "core/uPaths.h"
#include "images/uImage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>

namespace {
TCachedImageList* pictureCache = nullptr;
}

TCachedImageList* PictureCache() {
    return pictureCache;
}
void SetPictureCache(TCachedImageList* cache) {
    pictureCache = cache;
}

// --- TCachedImage

TCachedImage::TCachedImage(TCachedImageList& cache, const QImage& bitmap)
    : cache_(&cache), number_(cache.NextNumber()) {
    cache.all_.push_back(this);
    Attach(bitmap.convertToFormat(QImage::Format_ARGB32));
    // Numbers start at 0 with each new list, so a 0.png from an earlier run may still exist.
    // WriteOut would take it for this picture's saved copy and free the new picture without
    // writing it.
    ReplacePicture(bitmap);
}

TCachedImage::~TCachedImage() {
    if (cache_)
        cache_->Forget(this);
}

QString TCachedImage::FileName() const {
    return (cache_ ? cache_->Folder() : QString()) + QString::number(number_) + QStringLiteral(".png");
}

void TCachedImage::Attach(const QImage& picture) {
    picture_ = picture;
    if (picture_.isNull() || !cache_)
        return;
    // Stamped before the limit check, so this entry sorts among the newest and is not spilled
    // again right away.
    lastUse_ = cache_->Clock();
    auto& mem = cache_->inMemory_;
    if (std::find(mem.begin(), mem.end(), this) == mem.end()) {
        mem.push_back(this);
        cache_->CheckCountLimit();
    }
}

void TCachedImage::ReplacePicture(const QImage& bitmap) {
    if (cache_)
        QFile::remove(FileName());
    Attach(bitmap.convertToFormat(QImage::Format_ARGB32));
}

QImage TCachedImage::GetPicture() {
    if (picture_.isNull() && cache_) {
        QFile file(FileName());
        if (file.open(QIODevice::ReadOnly)) {
            const QImage loaded = PngToBitmap(file.readAll());
            if (!loaded.isNull())
                Attach(loaded);
        }
    }
    if (!picture_.isNull() && cache_)
        lastUse_ = cache_->Clock();
    return picture_;
}

void TCachedImage::WriteOut() {
    if (picture_.isNull())
        return;
    if (cache_) {
        const QString name = FileName();
        // An existing file already holds this picture, because ReplacePicture deletes it on a
        // change; a picture read back and idle again is just freed.
        if (!QFile::exists(name)) {
            // The file is scratch, read back only in this run: written fast (low compression)
            // and never forced to disk.
            QDir().mkpath(cache_->Folder());
            const QByteArray png = BitmapToPng(picture_, TCachedImageList::kFileCompression);
            QFile file(name);
            const bool saved = file.open(QIODevice::WriteOnly) && file.write(png) == png.size() && file.flush();
            file.close();
            // A partial file left behind would pass the exists check next time, and the picture
            // would be freed without a full copy.
            if (!saved) {
                // A picture that could not be saved stays in memory rather than being lost.
                QFile::remove(name);
                return;
            }
        }
        auto& mem = cache_->inMemory_;
        mem.erase(std::remove(mem.begin(), mem.end(), this), mem.end());
    }
    picture_ = QImage();
}

// --- TCachedImageList

TCachedImageList::TCachedImageList(const QString& folder, QObject* parent)
    : QObject(parent), folder_(folder) {
    Clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &TCachedImageList::Tick);
    timer_.start();
}

TCachedImageList::~TCachedImageList() {
    if (pictureCache == this)
        pictureCache = nullptr;
    // Entries that outlive the cache keep their picture but no longer spill.
    for (TCachedImage* entry : all_)
        entry->cache_ = nullptr;
}

QString TCachedImageList::Folder() const {
    return folder_.isEmpty() ? DataFolder() + QStringLiteral("Cache/") : WithTrailingSeparator(folder_);
}

// Reaching 100 already triggers it: the ten least recently used go and 90 stay. Entries whose save
// fails remain listed, so the count can pass the limit.
void TCachedImageList::CheckCountLimit() {
    if (int(inMemory_.size()) < kMemoryLimit)
        return;
    std::stable_sort(inMemory_.begin(), inMemory_.end(),
                     [](const TCachedImage* a, const TCachedImage* b) { return a->lastUse_ < b->lastUse_; });
    // Copied first, since WriteOut erases entries from inMemory_ during the loop.
    const std::vector<TCachedImage*> oldest(
        inMemory_.begin(), inMemory_.begin() + std::min<std::size_t>(kWriteOutBatch, inMemory_.size()));
    for (TCachedImage* entry : oldest)
        entry->WriteOut();
}

void TCachedImageList::Tick() {
    const qint64 now = Clock();
    // Walks backwards because WriteOut removes the current entry, and then only entries already
    // visited shift down.
    for (std::size_t i = inMemory_.size(); i-- > 0;) {
        if (i >= inMemory_.size())
            continue;
        TCachedImage* entry = inMemory_[i];
        // In whole seconds: 299,999 ms gives 299 and stays, 300,000 ms gives 300 and goes.
        if ((now - entry->lastUse_) / 1000 >= kIdleSeconds)
            entry->WriteOut();
    }
    if (inMemory_.empty())
        inMemory_.shrink_to_fit();
}

void TCachedImageList::Forget(TCachedImage* entry) {
    all_.erase(std::remove(all_.begin(), all_.end(), entry), all_.end());
    inMemory_.erase(std::remove(inMemory_.begin(), inMemory_.end(), entry), inMemory_.end());
}
