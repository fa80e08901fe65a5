#pragma once
// The bounded download queue. Every API call and picture download is a THttpReq queued on a
// THTTPFileQueue, which keeps at most a maximum running and, with a start limit, starts at
// most that many per window. All of it lives on the main thread.

#include "service/AsyncHttp.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QTimer;
class THTTPFileQueue;
class THttpReq;

using THttpReqCallback = std::function<void(THttpReq* request)>;

// One request: a file download (written to file name + "~", moved into place on 200/206) or an
// answer kept in memory. Owned by the queue that made it; deleting it removes it from the
// queue and aborts its transfer without any callback.
class THttpReq : public QObject {
    Q_OBJECT
public:
    enum TKind { File, Memory };

    ~THttpReq() override;

    const QString& Url() const { return url_; }
    TKind Kind() const { return kind_; }
    const QString& FileName() const { return fileName_; }
    // The body (text, sent in the Windows-1251 code page); empty means GET.
    QString Body;
    // Any object of the caller's (the API core puts the contact here).
    void* Tag = nullptr;
    // The body may go out once only (TAsyncHttp::SetSingleDelivery).
    bool SingleDelivery = false;
    // The largest answer taken: a picture for a file, an API answer in memory; a caller that
    // expects something small (the feed counters) sets less.
    qint64 MaxBodySize;
    // Work the program does on its own (filling the archive): such a request starts only when
    // no other request waits, so whatever the person asks for goes first.
    bool Background = false;
    // Runs when the request succeeded (a file) or ended in any way (memory).
    THttpReqCallback OnComplete;
    // Runs when a file request failed.
    THttpReqCallback OnFail;
    // Runs when the queue starts the transfer (before anything is sent).
    THttpReqCallback OnStart;

    THTTPFileQueue* Queue() const { return queue_; }
    TAsyncHttp* Client() const { return client_.get(); }
    bool IsRunning() const { return client_ != nullptr; }

    // The answer of a memory request (empty when there is no client).
    QString ResponseText() const;
    QByteArray ResponseBytes() const;
    int StatusCode() const { return client_ ? client_->StatusCode() : 0; }
    int ErrorCode() const { return client_ ? client_->ErrorCode() : 0; }

protected:
    virtual void Complete();
    virtual void Fail();

private:
    friend class THTTPFileQueue;
    THttpReq(THTTPFileQueue* queue, TKind kind, const QString& url, const QString& fileName);

    THTTPFileQueue* queue_;
    TKind kind_;
    QString url_;
    QString fileName_;
    std::unique_ptr<TAsyncHttp> client_;
};

class THTTPFileQueue : public QObject {
    Q_OBJECT
public:
    explicit THTTPFileQueue(QObject* parent = nullptr);
    // Stops starting, destroys every request it made (aborting transfers, no callbacks).
    ~THTTPFileQueue() override;

    // Put before each file request's file name (empty by default: file names are full paths).
    QString Folder;
    // Runs for requests that have no completion of their own.
    THttpReqCallback DefaultCompletion;

    int MaxRunning() const { return maxRunning_; }
    void SetMaxRunning(int count);
    // n <= 0: no limit. n > 0: at most n starts per window.
    void SetStartLimit(int n);
    int StartLimit() const { return startLimit_; }
    void SetWindowLength(int ms);
    int WindowLength() const { return windowMs_; }

    // A queued request for the same file name is returned unchanged (its completion stays);
    // otherwise a new file request. Not queued yet.
    THttpReq* NewFileRequest(const QString& url, const QString& fileName,
                             THttpReqCallback completion = nullptr);
    THttpReq* NewMemoryRequest(const QString& url);
    // Appends a request that is neither running nor queued, then starts what may start.
    void Queue(THttpReq* request);
    THttpReq* NewFileRequestAndQueue(const QString& url, const QString& fileName,
                                     THttpReqCallback completion = nullptr);
    THttpReq* NewMemoryRequestAndQueue(const QString& url);

    static QString ResponseText(const THttpReq* request) { return request->ResponseText(); }

    // The waiting and running requests, in order, and the running ones.
    const QList<THttpReq*>& Requests() const { return queue_; }
    const QList<THttpReq*>& Running() const { return running_; }

private:
    friend class THttpReq;
    void Pump();
    void WindowTick();
    void Start(THttpReq* request);
    void RequestDone(THttpReq* request, int errorCode);
    void Forget(THttpReq* request);

    QList<THttpReq*> queue_;
    QList<THttpReq*> running_;
    // Every request made here and not yet destroyed: a set, since tens of thousands of userpic
    // requests may be waiting and each leaves it when it is destroyed.
    QSet<THttpReq*> owned_;
    // The queued file requests of each file name, in queue order: thousands of userpics are
    // queued at once, and each is checked for a request of the same file.
    QHash<QString, QList<THttpReq*>> queuedFiles_;
    int maxRunning_ = 5;
    int startLimit_ = 0;
    int windowMs_ = 1000;
    int startedInWindow_ = 0;
    QTimer* windowTimer_ = nullptr;
    bool pumping_ = false;
    bool destroying_ = false; // the queue's destructor deletes what it owns: nothing to unlink
};
