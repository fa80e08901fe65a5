#include "uUserpic.h"

#include "core/uLog.h"
#include "core/uPaths.h"
#include "images/uImage.h"
#include "images/uImageCache.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

namespace {
QImage defaultPicture;

QImage GeneratedDefault() {
    QImage image(50, 50, QImage::Format_ARGB32);
    image.fill(qRgb(0xC0, 0xC0, 0xC0));
    return image;
}
} // namespace

void LoadDefaultUserpic() {
    defaultPicture = LoadPicture(ProgramFolder() + QStringLiteral("Images/user.png"));
    if (defaultPicture.isNull())
        defaultPicture = GeneratedDefault();
}

void ReleaseDefaultUserpic() {
    defaultPicture = QImage();
}

QImage DefaultUserpic() {
    if (defaultPicture.isNull())
        LoadDefaultUserpic();
    return defaultPicture;
}

std::unique_ptr<TUserpicHandle> MakeContactUserpic(const QString& fileName, std::function<void()> ready) {
    auto userpic = std::make_unique<TUserpic>();
    userpic->SetFileName(fileName);
    userpic->SetChangeCallback(std::move(ready));
    return userpic;
}

TUserpic* UserpicOf(const TUser* contact) {
    return contact ? dynamic_cast<TUserpic*>(contact->Userpic()) : nullptr;
}

// --- TUserpic

TUserpic::TUserpic() = default;
TUserpic::~TUserpic() = default;

QString TUserpic::FilePath() const {
    return DataFolder() + QStringLiteral("Image/") + fileName_;
}

namespace {
// When the file was last written, in seconds since 1970 (UTC); nullopt when there is no file.
// Read without the local time zone, which a local date and time would look up again for each
// of thousands of contacts at start.
std::optional<qint64> ModifiedSecs(const QString& path) {
#ifdef Q_OS_WIN
    const std::filesystem::path file(path.toStdWString());
#else
    const std::filesystem::path file(QFile::encodeName(path).toStdString());
#endif
    std::error_code error;
    const std::filesystem::file_time_type written = std::filesystem::last_write_time(file, error);
    if (error)
        return std::nullopt;
    using namespace std::chrono;
    return duration_cast<seconds>(file_clock::to_sys(written).time_since_epoch()).count();
}
} // namespace

bool TUserpic::IsFileFresh() const {
    const QString path = FilePath();
    const std::optional<qint64> modified = ModifiedSecs(path);
    if (!modified)
        return false;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (*modified != 0 && (now - *modified) / 86400 < kFreshDays)
        return true;
    QFile::remove(path);
    return false;
}

void TUserpic::SetFileName(const QString& name) {
    fileName_ = name;
    // Thousands of contacts come with a fresh file at start: decoding and caching them all
    // before anything shows them would hold up the start for nothing.
    if (IsFileFresh() && !cached_) {
        onDisk_ = true;
        state_ = StateLoaded;
        if (changed_)
            changed_();
    }
}

namespace {
QImage RoundedPicture(const QString& path) {
    QImage bitmap = LoadPicture(path);
    RoundCorners(bitmap);
    return bitmap;
}
} // namespace

void TUserpic::LoadFromFile() {
    const QString path = FilePath();
    if (fileName_.isEmpty() || !QFile::exists(path))
        return;
    ++*loads_; // a background load still in flight is older than this one
    const QImage bitmap = RoundedPicture(path);
    if (!bitmap.isNull())
        TakePicture(bitmap);
    else
        onDisk_ = false; // the file found at start is no picture after all
}

void TUserpic::LoadFromFileInBackground() {
    if (fileName_.isEmpty())
        return;
    const quint64 load = ++*loads_;
    const std::weak_ptr<quint64> alive = loads_;
    QThreadPool::globalInstance()->start([path = FilePath(), load, alive, this] {
        const QImage bitmap = RoundedPicture(path);
        if (bitmap.isNull())
            return;
        // Only the finished picture crosses over; the userpic is looked at on the main
        // thread only, where it is also released.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [bitmap, load, alive, this] {
            const std::shared_ptr<quint64> loads = alive.lock();
            if (loads && *loads == load)
                TakePicture(bitmap);
        });
    });
}

void TUserpic::TakePicture(const QImage& bitmap) {
    if (cached_)
        cached_->ReplacePicture(bitmap);
    else if (TCachedImageList* cache = PictureCache())
        cached_ = std::make_unique<TCachedImage>(*cache, bitmap);
    if (!cached_)
        return;
    onDisk_ = false;
    state_ = StateLoaded;
    if (changed_)
        changed_();
}

QImage TUserpic::GetPicture() const {
    if (!cached_ && onDisk_) {
        // First use of a picture found on disk at start.
        onDisk_ = false;
        const QImage bitmap = RoundedPicture(FilePath());
        if (!bitmap.isNull())
            if (TCachedImageList* cache = PictureCache())
                cached_ = std::make_unique<TCachedImage>(*cache, bitmap);
        if (!cached_) {
            Log(QStringLiteral("TUserpic.GetPngImage Error!!!"));
            return DefaultUserpic();
        }
    }
    if (!cached_)
        return DefaultUserpic();
    const QImage picture = cached_->GetPicture();
    if (picture.isNull()) {
        // The cache file went missing or was damaged while spilled.
        Log(QStringLiteral("TUserpic.GetPngImage Error!!!"));
        return DefaultUserpic();
    }
    return picture;
}

void TUserpic::SetChangeCallback(std::function<void()> callback) {
    changed_ = std::move(callback);
    if (HasPicture() && changed_)
        changed_();
}

// --- TUserImageList

int TUserImageList::ImageIndexOf(TUser* user) {
    if (!user)
        return -1;
    const auto it = std::find(users_.begin(), users_.end(), user->ID());
    if (it != users_.end())
        return int(it - users_.begin());
    const TUserpic* userpic = UserpicOf(user);
    const QImage picture = userpic ? userpic->GetPicture() : DefaultUserpic();
    images_.push_back(ToWindowBitmap(ResampleTo(picture, kSize, kSize)));
    users_.push_back(user->ID());
    return int(users_.size()) - 1;
}

QImage TUserImageList::Image(int index) const {
    return (index >= 0 && index < Count()) ? images_[std::size_t(index)] : QImage();
}

void TUserImageList::Clear() {
    users_.clear();
    images_.clear();
}
