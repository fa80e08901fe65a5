#pragma once
// Media attachments: the user's own videos, audio recordings and photos on the service, as a
// chat message points to them. Nothing is attached through the API: a picker hands back a
// record, and the chat inserts its title and web link as text.
//
// This module holds the records, their list, the preview files, the requests the pickers make,
// the pickers' common window (a borderless frame kept inside the screen) and PickMedia.

#include "service/uCallbackHttp.h"

#include <QDialog>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class TApiCore;

// --- records

class TMediaFile {
public:
    TMediaFile(qint32 id, qint32 owner) : ID(id), Owner(owner) {}
    virtual ~TMediaFile() = default;
    TMediaFile(const TMediaFile&) = delete;
    TMediaFile& operator=(const TMediaFile&) = delete;

    qint32 ID;    // the service's item id
    qint32 Owner; // the owner's user id

    // What a chat inserts: "title | link", or the link alone when the title is empty.
    virtual QString Title() const = 0;
    virtual QString Link() const = 0;
    // "audio<owner>_<id>", "video…", "photo…": the item's name on the site.
    virtual QString Code() const = 0;
};

struct TAudioInfo {
    QString Artist;
    QString Title;
};

class TAudioFile : public TMediaFile {
public:
    using TMediaFile::TMediaFile;
    // Artist " - " title; empty while the record has no track information.
    QString Title() const override;
    QString Link() const override;
    QString Code() const override;
    // Creates the track information on first use.
    void SetInfo(const QString& artist, const QString& title);
    const TAudioInfo* Info() const { return info_.get(); }

private:
    std::unique_ptr<TAudioInfo> info_;
};

class TVideoFile : public TMediaFile {
public:
    using TMediaFile::TMediaFile;
    QString Title() const override { return VideoTitle; }
    QString Link() const override;
    QString Code() const override;

    QString VideoTitle;
    QImage Preview;     // fitted into 40 x 30; null while there is none
    QString PreviewUrl; // the service's still image
    // The preview file is there, not yet decoded (that waits until the row is first drawn).
    bool PreviewOnDisk = false;
};

class TPhotoFile : public TMediaFile {
public:
    TPhotoFile(qint32 id, qint32 owner, qint32 album) : TMediaFile(id, owner), AlbumID(album) {}
    // A photo has no title: only its link goes into a message.
    QString Title() const override { return QString(); }
    QString Link() const override;
    QString Code() const override;

    qint32 AlbumID;
    QImage Preview; // fitted into 60 x 60; null while there is none
    QString PreviewUrl;
    bool PreviewOnDisk = false; // as for videos
};

// The records a picker loaded, owned, in the order they came.
class TMediaList {
public:
    int Count() const { return int(items_.size()); }
    TMediaFile* At(int index) const { return items_[std::size_t(index)].get(); }
    // The first record with this identifier; null when there is none.
    TMediaFile* Find(qint32 id) const;
    int IndexOf(qint32 id) const;
    TMediaFile* Add(std::unique_ptr<TMediaFile> item);
    // Hands the record over; the others stay (and are freed with the list).
    std::unique_ptr<TMediaFile> Take(int index);

private:
    std::vector<std::unique_ptr<TMediaFile>> items_;
};

// --- preview files, in the data folder so that each is downloaded once

constexpr QSize VideoPreviewSize{40, 30};
constexpr QSize PhotoPreviewSize{60, 60};

QString VideoPreviewFile(qint32 videoId);                 // "Image/Video/<id>.jpg"
QString PhotoPreviewFile(qint32 albumId, qint32 photoId); // "Image/Photo/<album>_<id>.jpg"
// The file's picture shrunk to fit the box (with alpha); null when it does not load.
QImage LoadPreview(const QString& fileName, const QSize& box);

// --- what the pickers ask of the service

// Each call queues one request and returns it, or returns null when nothing can be asked (no
// connection). The caller sets its completion; the request's queue owns it.
class TMediaRequests {
public:
    virtual ~TMediaRequests() = default;
    virtual THttpReq* Videos() = 0;
    virtual THttpReq* Audio() = 0;
    virtual THttpReq* Photos(int count, int offset) = 0;
};

// Through the program's service client; asks nothing while it is not online.
class TApiMediaRequests : public TMediaRequests {
public:
    void SetApi(TApiCore* api) { api_ = api; }
    THttpReq* Videos() override;
    THttpReq* Audio() override;
    THttpReq* Photos(int count, int offset) override;

private:
    TApiCore* api_ = nullptr;
};

// --- the pickers' window

// The top-left corner moved left and up as far as needed for size to lie inside the screen.
QPoint PlaceInside(const QPoint& topLeft, const QSize& size, const QRect& screen);

// A borderless pop-up that stays on top: a grey 1-pixel frame around a white panel. It is
// placed by its caller and kept inside the screen when shown; Esc closes it with "no".
class TPickerForm : public QDialog {
    Q_OBJECT
public:
    explicit TPickerForm(QWidget* parent = nullptr);
    // Moves the window there (kept inside the screen of that point).
    void PlaceAt(const QPoint& topLeft);

protected:
    // Fills the panel inside the frame with the content and gives the window its size.
    void SetContent(QWidget* content, const QSize& size);
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPoint wanted_;
    bool placed_ = false;
};

// Base of the three media pickers: the chosen record, the service's answer in flight and the
// preview downloads. Closing drops both: a late answer or preview never reaches a picker
// that is gone. Every record loaded is freed with the picker except the one handed over.
class TMediaSelectForm : public TPickerForm {
    Q_OBJECT
public:
    TMediaSelectForm(TMediaRequests* requests, const QString& placeholderFile, QWidget* parent = nullptr);
    ~TMediaSelectForm() override;

    // The chosen record (after OK), handed over to the caller.
    std::unique_ptr<TMediaFile> TakeChosen() { return std::move(Chosen); }
    std::unique_ptr<TMediaFile> Chosen;

    const TMediaList& Records() const { return records_; }
    // The picture drawn while a record has no preview.
    const QImage& Placeholder() const { return placeholder_; }
    // The request in flight (null when none).
    THttpReq* PendingRequest() const { return pending_; }
    // The preview downloads of this picker.
    const THTTPFileQueue& Downloads() const { return *downloads_; }
    // Files an answer of the service (public so that tests can hand one in).
    virtual void ReadAnswer(const QByteArray& body) = 0;

protected:
    // The array "response" of an answer; empty for a failed or unreadable one.
    static QJsonArray ResponseArray(const QByteArray& body);
    // A record of an answer that is not held yet.
    struct TNewRecord {
        qint32 id;
        qint32 owner;
        QJsonObject fields;
    };
    // The records of an answer whose identifier (under idKey) is neither held nor repeated
    // earlier in the answer. A count or anything else in the list that is not a record is skipped.
    std::vector<TNewRecord> NewRecords(const QByteArray& body, const QString& idKey) const;
    // Sends a request made by requests_ (null: nothing asked) and reads its answer when it ends.
    void Ask(THttpReq* request);
    // Whether the preview file is there; when it is not, its download is queued, and
    // PreviewDownloaded hears the record's identifier once the file has come.
    bool PreviewFileOrDownload(qint32 id, const QString& url, const QString& fileName);
    virtual void PreviewDownloaded(qint32 id) = 0;
    // What a record's row or cell shows: its preview (decoded from the file on first use) or
    // the placeholder. Only what is drawn is decoded, so a long list opens at once.
    QImage ShownPreview(QImage& preview, bool& onDisk, const QString& fileName, const QSize& box) const;
    // Accepts with the record at this index of the records (nothing for an index out of range).
    void ChooseRecord(int index);

    TMediaRequests* requests_;
    TMediaList records_;

private:
    QImage placeholder_;
    QPointer<THttpReq> pending_;
    std::unique_ptr<THTTPFileQueue> downloads_;
};

// The picker of a kind (0 video, 1 audio, 2 photo) at the point, modal; the chosen record, or
// null when it was closed without a choice. The picker is freed before this returns.
std::unique_ptr<TMediaFile> PickMedia(int kind, const QPoint& topLeft, TMediaRequests* requests);
