#pragma once
// A contact's small picture: the file "Image/q_<uid>.jpg" in the data folder, trusted for two
// days, decoded with rounded corners and kept in the picture cache. Until it is there, the
// shared default picture stands in.

#include "core/uUserCore.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TCachedImage;

class TUserpic : public TUserpicHandle {
public:
    enum TState { StateNothing = 0, StateRequested = 1, StateLoaded = 2 };
    static constexpr int kFreshDays = 2;

    TUserpic();
    ~TUserpic() override;
    TUserpic(const TUserpic&) = delete;
    TUserpic& operator=(const TUserpic&) = delete;

    // Stores the name. A fresh file of that name counts as the picture at once, decoded only
    // when the picture is first asked for (a stale one is deleted).
    void SetFileName(const QString& name);
    QString FileName() const { return fileName_; }
    // The data folder's "Image/" followed by the file name.
    QString FilePath() const override;
    // Whether the file exists and was modified less than two whole days ago; a file that is
    // not fresh is deleted.
    bool IsFileFresh() const;

    // Decodes the file (when it exists), rounds its corners and caches it; a file that does
    // not decode leaves the userpic as it was. With a picture: state 2, callback runs.
    void LoadFromFile() override;
    // The same, with the reading and decoding done on a worker thread; the finished picture
    // is taken on this (the main) thread. Of several loads in flight the last one asked wins.
    void LoadFromFileInBackground() override;
    // The picture, or the default picture when there is none.
    QImage GetPicture() const;
    bool HasPicture() const override { return cached_ != nullptr || onDisk_; }
    // Runs at once when a picture is already there.
    void SetChangeCallback(std::function<void()> callback);
    // The API core marks the userpic just before it queues the download.
    void MarkRequested() override { state_ = StateRequested; }
    TState State() const { return state_; }

private:
    // Takes a decoded, rounded picture into the cache: state 2, the callback runs.
    void TakePicture(const QImage& bitmap);

    QString fileName_;
    mutable std::unique_ptr<TCachedImage> cached_;
    mutable bool onDisk_ = false; // the fresh file is the picture, not yet decoded
    TState state_ = StateNothing;
    std::function<void()> changed_;
    // Lets a background load find out whether this userpic still exists, and which load is
    // the newest.
    std::shared_ptr<quint64> loads_ = std::make_shared<quint64>(0);
};

// The all-contacts list's userpic maker: a TUserpic named fileName (loaded at once when its
// file is fresh) that calls ready whenever it gets a picture.
std::unique_ptr<TUserpicHandle> MakeContactUserpic(const QString& fileName, std::function<void()> ready);
// The contact's userpic when it is one of these; null otherwise (and for no contact).
TUserpic* UserpicOf(const TUser* contact);

// The default userpic "Images/user.png" of the program folder (a plain grey square when that
// file is missing or damaged). Loaded at module start, released at module shutdown; asking
// before that loads it.
QImage DefaultUserpic();
void LoadDefaultUserpic();
void ReleaseDefaultUserpic();

// 32x32 images of contacts' pictures, one per contact in the order first asked for (the
// news pane's image list). An image once added is never replaced.
class TUserImageList {
public:
    static constexpr int kSize = 32;
    // -1 for no contact; otherwise the contact's image index, adding its current picture.
    int ImageIndexOf(TUser* user);
    int Count() const { return int(images_.size()); }
    QImage Image(int index) const;
    void Clear();

private:
    std::vector<qint32> users_; // contact ids: a released contact leaves no dangling pointer
    std::vector<QImage> images_;
};
