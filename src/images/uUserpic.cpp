#include "uUserpic.h"

#include "core/uLog.h"
#include "core/uPaths.h"
#include "images/uImage.h"
#include "images/uImageCache.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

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

bool TUserpic::IsFileFresh() const {
    const QString path = FilePath();
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const QDateTime modified = info.lastModified();
    if (modified.isValid() && modified.toSecsSinceEpoch() != 0 &&
        modified.secsTo(QDateTime::currentDateTime()) / 86400 < kFreshDays)
        return true;
    QFile::remove(path);
    return false;
}

void TUserpic::SetFileName(const QString& name) {
    fileName_ = name;
    if (IsFileFresh())
        LoadFromFile();
}

void TUserpic::LoadFromFile() {
    const QString path = FilePath();
    if (fileName_.isEmpty() || !QFile::exists(path))
        return;
    QImage bitmap = LoadPicture(path);
    if (!bitmap.isNull()) {
        RoundCorners(bitmap);
        if (cached_)
            cached_->ReplacePicture(bitmap);
        else if (TCachedImageList* cache = PictureCache())
            cached_ = std::make_unique<TCachedImage>(*cache, bitmap);
    }
    if (cached_) {
        state_ = StateLoaded;
        if (changed_)
            changed_();
    }
}

QImage TUserpic::GetPicture() const {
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
    if (cached_ && changed_)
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
