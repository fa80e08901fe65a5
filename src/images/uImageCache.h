#pragma once
// The picture cache: pictures stay decoded in memory while in use; the least recently used
// ones (beyond 100 in memory, or idle for 300 s) are written to "Cache/<number>.png" in the
// data folder and read back on their next use.

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

class TCachedImageList;

// One cached picture. Owned by whoever created it (a userpic); the file stays when it goes.
class TCachedImage {
public:
    // Takes the picture into the cache (the cache's counter gives the number) and deletes
    // any file of that number left by an earlier run.
    TCachedImage(TCachedImageList& cache, const QImage& bitmap);
    ~TCachedImage();
    TCachedImage(const TCachedImage&) = delete;
    TCachedImage& operator=(const TCachedImage&) = delete;

    int Number() const { return number_; }
    QString FileName() const;
    bool InMemory() const { return !picture_.isNull(); }
    qint64 LastUse() const { return lastUse_; }

    // Replaces the picture: deletes the file and keeps the new picture in memory.
    void ReplacePicture(const QImage& bitmap);
    // The picture, read back from its file when it was written out; null when it is neither
    // in memory nor readable from disk.
    QImage GetPicture();
    // Saves the picture to its file (unless the file exists) and frees it from memory.
    void WriteOut();

private:
    friend class TCachedImageList;
    void Attach(const QImage& picture);

    TCachedImageList* cache_;
    int number_;
    QImage picture_;
    qint64 lastUse_ = 0; // milliseconds of the cache's clock
};

class TCachedImageList : public QObject {
    Q_OBJECT
public:
    static constexpr int kMemoryLimit = 100;
    static constexpr int kWriteOutBatch = 10;
    static constexpr int kIdleSeconds = 300;
    static constexpr int kTickMs = 15000;
    // zlib level of the cache files: fast, as they are scratch.
    static constexpr int kFileCompression = 1;

    // folder: where the NNN.png files go (empty: DataFolder() + "Cache/", read at each use).
    explicit TCachedImageList(const QString& folder = QString(), QObject* parent = nullptr);
    ~TCachedImageList() override;

    // Milliseconds now; tests put a clock of their own here.
    std::function<qint64()> Clock;

    QString Folder() const;
    int Count() const { return int(all_.size()); }
    int InMemoryCount() const { return int(inMemory_.size()); }
    const std::vector<TCachedImage*>& InMemory() const { return inMemory_; }
    // The 15 s tick: writes out every picture idle for 300 s or more.
    void Tick();
    QTimer& Timer() { return timer_; }

private:
    friend class TCachedImage;
    int NextNumber() { return counter_++; }
    void CheckCountLimit();
    void Forget(TCachedImage* entry);

    QString folder_;
    std::vector<TCachedImage*> all_;
    std::vector<TCachedImage*> inMemory_;
    int counter_ = 0;
    QTimer timer_;
};

// The process-wide picture cache (created at module start, released at module shutdown).
TCachedImageList* PictureCache();
void SetPictureCache(TCachedImageList* cache);
