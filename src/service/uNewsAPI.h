#pragma once
// The status feed: friends' status texts and the user's own status. The first page and the
// own status come with the start batch; the main window then polls for newer statuses, refreshes
// when its status page is shown and pages backwards as the user scrolls.

#include <QByteArray>
#include <QJsonValue>

class TApiCore;
class THttpReq;

class TNewsAPI {
public:
    static constexpr int PageSize = 20;

    explicit TNewsAPI(TApiCore* core) : core_(core) {}
    ~TNewsAPI();

    // Only online: activity.getNews newer than the newest status seen.
    THttpReq* PollNewer();
    // Only online: the page at the current offset, the own status and status.get.
    THttpReq* Refresh();
    // One older page at a time, until a page brings nothing.
    THttpReq* OlderPage();

    // A page of friends' statuses: the offset moves by a page whatever it held.
    void ReadPage(const QJsonValue& value);
    // Files the statuses of a page; returns how many were read.
    int ReadStatuses(const QJsonValue& value);
    void ReadOwnStatus(const QJsonValue& value);

    int Offset() const { return offset_; }
    qint64 NewestTime() const { return newestTime_; }
    bool EndReached() const { return endReached_; }
    bool PagePending() const { return pending_ != nullptr; }

private:
    void PollAnswer(const QByteArray& body);
    void RefreshAnswer(const QByteArray& body);
    void OlderAnswer(const QByteArray& body);

    TApiCore* core_;
    int offset_ = 0;
    qint64 newestTime_ = 0;
    THttpReq* pending_ = nullptr;
    bool endReached_ = false;
};
