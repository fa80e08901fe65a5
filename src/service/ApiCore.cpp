#include "ApiCore.h"

#include "control/uAccountFiles.h"
#include "control/uCoreControl.h"
#include "control/uDrafts.h"
#include "control/uRosterFile.h"
#include "core/uEndpoints.h"
#include "core/uLog.h"
#include "core/uMainThread.h"
#include "core/uSteppedWork.h"
#include "service/VKAuth.h"
#include "service/uAPIThread.h"
#include "service/uApiRequest.h"
#include "service/uCallbackHttp.h"
#include "service/uJson.h"
#include "service/uNewsAPI.h"
#include "service/uOutbox.h"
#include "service/uTextUtils.h"
#include "settings/uOptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {
// How long one turn of the event loop files pages of history for (at least one page): long
// enough that the fixed cost of a turn (the windows' repaint) is shared by a few pages, short
// enough that the windows stay responsive.
constexpr qint64 HistoryTurnMs = 30;

const QString profileFields = QStringLiteral(
    "uid,domain,photo_rec,uid,first_name,last_name,nickname,domain,sex,bdate,city,country,timezone,photo,"
    "photo_medium,photo_big,has_mobile,rate,contacts,education");

QJsonValue AnswerResponse(const QByteArray& body) {
    QJsonDocument doc;
    if (!ReadApiAnswer(body, doc))
        return QJsonValue(QJsonValue::Undefined);
    return JsonPath(doc, QStringLiteral("response"));
}
} // namespace

TApiCore::TApiCore(TCoreControl* control, QObject* parent)
    : QObject(parent), control_(control), filing_(std::make_unique<TSteppedWork>()),
      roster_(std::make_unique<TRosterLoader>(*control, RosterFilePath())) {
    // users.xml is read on a worker thread and filed in steps, so the windows show at once
    // however large it is; whatever needs the whole roster waits for it (WaitForRoster).
    roster_->OnLoaded = [this] {
        if (std::exchange(batchWaitsForRoster_, false))
            filing_->Start([this] { StartBatchFiled(false); });
    };
    roster_->Start();
    // Besides at release, the roster is written after each start batch and when the user
    // changes the groups, so a crash or a kill keeps them.
    control_->GroupCommands.OnGroupsChanged = [this] { SaveRosterNow(); };
    control_->RecentlyOnline = [this] { return RecentlyOnline(); };

    auth_ = std::make_unique<TVKAuth>();
    auth_->OnConnecting = [this](TVKAuth*) { SetState(StateConnecting); };
    auth_->OnDisconnect = [this](TVKAuth*) { SetState(StateOffline); };
    auth_->OnConnected = [this](TVKAuth* a) {
        control_->OwnMemberId = a->Mid();
        // What the start batch and the long poll bring is stamped by the service's clock.
        control_->SetServiceClockOffset(a->ServerTimeOffset());
        RememberLastAccount(a->Mid());
        outbox_->OpenAccount(a->Mid());
        drafts_->SetAccount(a->Mid());
        SendStartBatch();
    };
    auth_->OnConnectionError = [this](TVKAuth* a) {
        if (OnApiError)
            OnApiError(this, a->ErrorText());
    };
    auth_->OnInvalidPassword = [this](TVKAuth*) {
        if (OnWrongPassword)
            OnWrongPassword(this);
    };
    auth_->OnCancelled = [this](TVKAuth*) {
        if (OnSignInCancelled)
            OnSignInCancelled(this);
    };
    news_ = std::make_unique<TNewsAPI>(this);
    pictures_ = std::make_unique<THTTPFileQueue>();
    // What was sent and not confirmed before the program last ended shows (and waits) at once.
    outbox_ = std::make_unique<TOutbox>(*this, *control_);
    outbox_->OpenAccount(LastAccountId());
    drafts_ = std::make_unique<TDraftStore>();
    drafts_->SetAccount(LastAccountId());

    UserHooks().HistoryRequest = [this](TUser* contact, int offset, int count, int pages) -> THistoryRequestId {
        return RequestHistory(contact->ID(), offset, count, pages);
    };
}

TApiCore::~TApiCore() {
    CancelStartBatch();
    UserHooks().HistoryRequest = nullptr;
    control_->GroupCommands.OnGroupsChanged = nullptr;
    SetState(StateOffline);
    // From here on nothing brings the state back to online: an answer filed while the listener
    // is being stopped (a user list sets "online") would otherwise start a new listener that
    // outlives this object and calls into it.
    closing_ = true;
    StopListener();
    outbox_.reset();
    SaveRosterNow();
    control_->ClearStatuses();
    control_->ReleaseContacts();
    drafts_.reset();
    control_->RecentlyOnline = nullptr;
    news_.reset();
    pictures_.reset();
    auth_.reset();
}

void TApiCore::StopListener() {
    if (!listener_)
        return;
    // The listener gives up its poll at once and no longer waits for the main thread, so it
    // is waited for here without running the event loop: no event reaches this object (or any
    // other) while it is being taken apart.
    std::unique_ptr<TAPIThread> listener = std::move(listener_);
    listener->disconnect(this);
    listener->Terminate();
    if (!listener->wait(ListenerStopMs)) {
        // It touches nothing of ours once told to end; it is left to the process's end.
        Log(QStringLiteral("Поток long poll не остановлен"));
        (void)listener.release();
    }
}

qint32 TApiCore::OwnMemberId() const { return control_->OwnMemberId; }

bool TApiCore::RecentlyOnline() const {
    // The whole start batch is filed in the quiet time, however many steps it takes.
    return (connectedTime_.isValid() && connectedTime_.secsTo(QDateTime::currentDateTime()) < QuietSeconds) ||
           FilingStartBatch();
}

bool TApiCore::FilingStartBatch() const { return filing_->Busy() || pendingBatch_; }

void TApiCore::SetStartBatchTurnMs(int ms) { filing_->SetTurnMs(ms); }

void TApiCore::WaitForRoster() { roster_->Finish(); }

void TApiCore::SaveRosterNow() {
    WaitForRoster();
    SaveRoster(*control_, RosterFilePath());
}

void TApiCore::SetState(int state) {
    if (state_.load() == state || (closing_ && state != StateOffline))
        return;
    state_ = state;
    if (state == StateConnecting) {
        if (OnApiConnecting)
            OnApiConnecting(this);
    } else if (state == StateOnline) {
        connectedTime_ = QDateTime::currentDateTime();
        if (OnApiConnected)
            OnApiConnected(this);
        if (!listener_ && ListenerEnabled)
            StartListener();
        outbox_->WentOnline();
    }
}

void TApiCore::StartListener() {
    listener_ = std::make_unique<TAPIThread>(this);
    connect(listener_.get(), &QThread::finished, this, &TApiCore::ListenerFinished);
    listener_->start();
}

void TApiCore::ListenerFinished() {
    if (!listener_ || sender() != listener_.get())
        return;
    listener_->wait();
    listener_.reset();
    // The state came back to online while the old listener was finishing its last poll.
    if (state_.load() == StateOnline && !closing_) {
        StartListener();
        LongPollServer();
    }
}

void TApiCore::SignIn() {
    TOptions* o = Options();
    const bool saved = o && !o->Account.Login.isEmpty() && !o->Account.Password.isEmpty();
    if (!saved && !control_->AskCredentials()) {
        if (OnTerminateRequested)
            OnTerminateRequested();
        return;
    }
    if (o) {
        auth_->Login = o->Account.Login;
        auth_->Password = o->Account.Password;
    }
    SetState(StateConnecting);
    auth_->Connect();
}

void TApiCore::Disconnect() {
    CancelStartBatch();
    auth_->Disconnect();
}

void TApiCore::ForgetAccount() {
    // The old account's poll must not file its updates into the next account's roster, nor
    // lend it its time stamp: the next connection starts a listener of its own. Nor must the
    // rest of its start batch or of its users.xml.
    CancelStartBatch();
    roster_->Cancel();
    StopListener();
    // Its unsent messages wait in its file for its next sign-in.
    outbox_->CloseAccount();
    ForgetLastAccount();
    control_->ClearStatuses();
    control_->ReleaseContacts();
    control_->ResetGroups();
    // The chats wrote their drafts as their contacts went.
    drafts_->SetAccount(0);
}

// --- calls

THttpReq* TApiCore::Call(const QString& method, const QStringList& parameters) {
    return QueueApiCall(*auth_, method, parameters);
}

THttpReq* TApiCore::StatusHistory(qint32 uid) {
    return Call(QStringLiteral("activity.getHistory"), {QStringLiteral("uid=%1").arg(uid)});
}
THttpReq* TApiCore::AudioList() { return Call(QStringLiteral("audio.get"), {}); }
THttpReq* TApiCore::VideoList() { return Call(QStringLiteral("video.get"), {}); }

THttpReq* TApiCore::PhotoList(int count, int offset) {
    return Call(QStringLiteral("photos.getAll"),
                {QStringLiteral("count=%1").arg(count), QStringLiteral("offset=%1").arg(offset)});
}

THttpReq* TApiCore::MessageHistory(qint32 uid, int offset, int count) {
    QStringList parameters{QStringLiteral("uid=%1").arg(uid), QStringLiteral("offset=%1").arg(offset)};
    if (count != -1)
        parameters << QStringLiteral("count=%1").arg(count);
    return Call(QStringLiteral("messages.getHistory"), parameters);
}

QString TApiCore::HistoryPagesCode(qint32 uid, int offset, int count, int pages) {
    TExecuteCommand code;
    for (int i = 0; i < pages; ++i)
        AddCommand(code, QStringLiteral("page%1").arg(i), QStringLiteral("messages.getHistory"),
                   {QStringLiteral("uid=%1").arg(uid), QStringLiteral("offset=%1").arg(offset + i * count),
                    QStringLiteral("count=%1").arg(count)});
    return FinishCode(code);
}

// What one history request of the window's is: its pages, in as few API requests as the
// execute limit allows, all queued at once. The API queue spaces them by its rate limit, so
// no part waits for the answer to the one before (nor for that answer to be drawn). The pages
// are filed in the order asked, so what is held stays one run back from the newest message,
// and a few per turn of the event loop: a part of 25 pages would otherwise hold the windows
// that follow the conversation for one long step.
struct TApiCore::THistoryPart {
    int pages = 0;
    QPointer<THttpReq> request;
    bool answered = false;
    QByteArray body;
    bool read = false;
    QJsonValue response;
    int came = 0;  // pages that came, up to the first that did not
    int filed = 0; // pages filed
};

struct TApiCore::THistoryFetch {
    THistoryRequestId id = 0;
    qint32 uid = 0;
    int offset = 0;
    int count = 0;
    int asked = 0;           // pages asked for so far
    bool toTheStart = false; // the rest is asked for once the first part tells the total
    std::vector<THistoryPart> parts;
    std::size_t current = 0; // the part being filed
    bool over = false;       // the last page was filed, or the rest dropped
    bool scheduled = false;  // the next page is filed in a later turn
};

quint64 TApiCore::RequestHistory(qint32 uid, int offset, int count, int pages) {
    auto fetch = std::make_shared<THistoryFetch>();
    fetch->id = nextHistoryRequest_++;
    fetch->uid = uid;
    fetch->offset = offset;
    fetch->count = count;
    fetch->toTheStart = pages == TUser::AllPages;
    AskHistoryPages(fetch, fetch->toTheStart ? MaxExecuteCalls : std::max(1, pages));
    return fetch->id;
}

void TApiCore::AskHistoryPages(const std::shared_ptr<THistoryFetch>& fetch, int pages) {
    for (int first = 0; first < pages; first += MaxExecuteCalls) {
        const std::size_t index = fetch->parts.size();
        THistoryPart part;
        part.pages = std::min(MaxExecuteCalls, pages - first);
        const int offset = fetch->offset + (fetch->asked + first) * fetch->count;
        THttpReq* request = part.pages == 1 ? MessageHistory(fetch->uid, offset, fetch->count)
                                            : MessageHistoryPages(fetch->uid, offset, fetch->count, part.pages);
        request->OnComplete = [this, fetch, index](THttpReq* r) {
            THistoryPart& answered = fetch->parts[index];
            answered.answered = true;
            answered.body = r->ResponseBytes();
            if (index == 0 && fetch->toTheStart)
                AskRestOfHistory(fetch);
            if (index == fetch->current && !fetch->scheduled)
                FileHistoryPage(fetch);
        };
        part.request = request;
        fetch->parts.push_back(std::move(part));
    }
    fetch->asked += pages;
}

void TApiCore::ReadHistoryPart(THistoryPart& part) {
    if (part.read)
        return;
    part.read = true;
    part.response = AnswerResponse(part.body);
    part.body.clear();
    part.came = part.pages == 1 ? int(part.response.isArray()) : LeadingHistoryPages(part.response, part.pages);
}

void TApiCore::AskRestOfHistory(const std::shared_ptr<THistoryFetch>& fetch) {
    fetch->toTheStart = false;
    THistoryPart& first = fetch->parts[0];
    ReadHistoryPart(first);
    if (first.came == 0)
        return;
    const QJsonArray page =
        (first.pages == 1 ? first.response : first.response.toObject().value(QStringLiteral("page0"))).toArray();
    if (page.isEmpty() || page.first().isObject())
        return;
    const qint64 rest = JsonInteger(page.first()) - fetch->offset - qint64(fetch->asked) * fetch->count;
    if (rest > 0 && fetch->count > 0)
        AskHistoryPages(fetch, int((rest + fetch->count - 1) / fetch->count));
}

void TApiCore::FileHistoryPage(const std::shared_ptr<THistoryFetch>& fetch) {
    // Pages are filed while the turn is short; the rest waits for the next turn.
    QElapsedTimer turn;
    turn.start();
    while (!fetch->over && fetch->parts[fetch->current].answered) {
        if (turn.elapsed() >= HistoryTurnMs) {
            fetch->scheduled = true;
            QTimer::singleShot(0, this, [this, fetch] {
                fetch->scheduled = false;
                FileHistoryPage(fetch);
            });
            return;
        }
        THistoryPart& part = fetch->parts[fetch->current];
        ReadHistoryPart(part);
        TUser* contact = FindUser(AllUsers(), fetch->uid);
        const bool partDone = part.filed + 1 >= part.came;
        // A part that did not bring all its pages ends the request: the parts after it would
        // leave a gap in what is held. They are dropped, queued or running. So are they when
        // the contact is gone.
        const bool last =
            !contact || (partDone && (fetch->current + 1 == fetch->parts.size() || part.came < part.pages));
        if (last) {
            fetch->over = true;
            for (std::size_t i = fetch->current + 1; i < fetch->parts.size(); ++i)
                delete fetch->parts[i].request.data();
            if (!contact)
                return;
        }
        const auto fileOne = [&] {
            if (part.filed >= part.came)
                return;
            ReadHistory(fetch->uid, part.pages == 1
                                        ? part.response
                                        : part.response.toObject().value(QStringLiteral("page%1").arg(part.filed)));
            ++part.filed;
        };
        contact->HistoryReplyArrived(fetch->id, fileOne, last);
        if (partDone && !last) {
            part.response = QJsonValue();
            ++fetch->current;
        }
    }
}

THttpReq* TApiCore::MessageHistoryPages(qint32 uid, int offset, int count, int pages) {
    return Call(QStringLiteral("execute"), {HistoryPagesCode(uid, offset, count, pages)});
}

THttpReq* TApiCore::BackgroundCall(const QString& method, const QStringList& parameters) {
    THttpReq* request = NewApiCall(*auth_, method, parameters);
    request->Background = true;
    request->Queue()->Queue(request);
    return request;
}

QString TApiCore::ProfileCode(qint32 uid) {
    TExecuteCommand code;
    AddCommand(code, QStringLiteral("user"), QStringLiteral("getProfiles"),
               {QStringLiteral("uids=%1").arg(uid), QStringLiteral("fields=") + profileFields});
    AddCommand(code, QStringLiteral("status"), QStringLiteral("activity.get"), {QStringLiteral("uid=%1").arg(uid)});
    return FinishCode(code);
}

THttpReq* TApiCore::Profile(qint32 uid) { return Call(QStringLiteral("execute"), {ProfileCode(uid)}); }

THttpReq* TApiCore::LongPollServer() {
    THttpReq* request = Call(QStringLiteral("messages.getLongPollServer"), {});
    request->OnComplete = [this](THttpReq* r) {
        const QJsonValue response = AnswerResponse(r->ResponseBytes());
        if (!listener_)
            return;
        if (response.isObject() && response.toObject().contains(QStringLiteral("server"))) {
            serverRetry_.Reset();
            listener_->FillServerRecord(response);
            return;
        }
        Log(QStringLiteral("Сервер long poll не получен"));
        // Asked again after a pause that grows up to half a minute, while still needed.
        QTimer::singleShot(serverRetry_.NextDelayMs(), this, [this] {
            if (listener_ && listener_->NeedsServer() && State() == StateOnline)
                LongPollServer();
        });
    };
    return request;
}

THttpReq* TApiCore::RequestUnknownProfiles() {
    if (control_->PendingProfiles.isEmpty())
        return nullptr;
    // Every long-poll answer asks for the profiles still missing: while the last request has
    // not started, the new ids join it instead of queueing one request per answer.
    if (!waitingProfiles_ || waitingProfiles_->IsRunning())
        waitingProfileIds_.clear();
    for (const QString& id : std::as_const(control_->PendingProfiles))
        if (!waitingProfileIds_.contains(id))
            waitingProfileIds_ << id;
    control_->PendingProfiles.clear();
    const QString method = QStringLiteral("getProfiles");
    const QStringList parameters{QStringLiteral("uids=") + waitingProfileIds_.join(u','),
                                 QStringLiteral("fields=online,photo_rec")};
    if (waitingProfiles_ && !waitingProfiles_->IsRunning()) {
        waitingProfiles_->Body = ComposeApiBody(method, parameters, SessionOf(*auth_));
        return waitingProfiles_;
    }
    THttpReq* request = Call(method, parameters);
    request->OnComplete = [this](THttpReq* r) { ReadUserList(AnswerResponse(r->ResponseBytes()), false); };
    waitingProfiles_ = request;
    return request;
}

THttpReq* TApiCore::MarkAsRead(TUser* contact) {
    if (!contact || contact->Unread.Count() == 0)
        return nullptr;
    QStringList ids;
    for (int i = 0; i < contact->Unread.Count(); ++i)
        ids << QString::number(contact->Unread.At(i)->MessageID());
    const QString method = QStringLiteral("messages.markAsRead");
    const QStringList parameters{QStringLiteral("mids=") + ids.join(u',')};
    // An open chat asks for this at every message that arrives, and the queue starts one call
    // per rate-limit window: in a flood each waiting request would name every message unread
    // so far, thousands of them. The contact's request that has not started yet is written
    // again with the ids of now instead, in its place in the queue.
    QPointer<THttpReq>& waiting = waitingMarks_[contact->ID()];
    if (waiting && !waiting->IsRunning()) {
        waiting->Body = ComposeApiBody(method, parameters, SessionOf(*auth_));
        return waiting;
    }
    THttpReq* request = Call(method, parameters);
    request->OnComplete = [this](THttpReq* r) { ReadUserList(AnswerResponse(r->ResponseBytes()), false); };
    waiting = request;
    return request;
}

TMessage* TApiCore::SendMessage(TUser* contact, const QString& text) {
    TTimeStamp time = CurrentTimeStamp() + auth_->ServerTimeOffset();
    if (TMessage* newest = contact->Messages.Last(); newest && newest->Time() > time) {
        Log(QStringLiteral("Неверное время сообщения!"));
        time = newest->Time();
    }
    auto message = std::make_unique<TMessage>(time, text, contact->ID());
    message->SetOutbox(true);
    message->SetUnread(true);
    TMessage* sent = control_->AddOutgoing(std::move(message), contact);
    outbox_->Add(sent);
    return sent;
}

THttpReq* TApiCore::SetOwnStatus(const QString& text) {
    TExecuteCommand code;
    AddCommand(code, QStringLiteral("addnews"), QStringLiteral("activity.set"), {QStringLiteral("text=") + text});
    THttpReq* request = Call(QStringLiteral("execute"), {FinishCode(code)});
    control_->FindOrCreateStatus(OwnMemberId(), text, CurrentTimeStamp());
    return request;
}

void TApiCore::KeepOnline() {
    if (State() != StateOnline)
        return;
    pictures_->NewMemoryRequestAndQueue(Endpoints().site + QStringLiteral("/login.php"));
    Log(QStringLiteral("Онлайн статус"));
}

// --- start batch

QString TApiCore::StartBatchCode(qint32 ownId) {
    TExecuteCommand code;
    AddCommand(code, QStringLiteral("longpoll"), QStringLiteral("messages.getLongPollServer"), {});
    // The friend lists come with every start batch, so user groups always arrive.
    AddCommand(code, QStringLiteral("roster_groups"), QStringLiteral("friends.getLists"), {});
    AddCommand(code, QStringLiteral("roster"), QStringLiteral("friends.get"), {QStringLiteral("fields=photo_rec,lists")});
    AddCommand(code, QStringLiteral("online_users"), QStringLiteral("friends.getOnline"), {});
    AddCommand(code, QStringLiteral("user_groups"), QStringLiteral("getGroupsFull"), {});
    AddCommand(code, QStringLiteral("self_info"), QStringLiteral("getProfiles"),
               {QStringLiteral("uids=%1").arg(ownId), QStringLiteral("fields=online,photo_rec")});
    AddCommand(code, QStringLiteral("unread_messages"), QStringLiteral("messages.get"), {QStringLiteral("filters=1")});
    AddCommand(code, QStringLiteral("friends_activity"), QStringLiteral("activity.getNews"),
               {QStringLiteral("count=%1").arg(TNewsAPI::PageSize)});
    AddCommand(code, QStringLiteral("self_activity"), QStringLiteral("activity.get"), {});
    return FinishCode(code);
}

void TApiCore::SendStartBatch() {
    THttpReq* request = Call(QStringLiteral("execute"), {StartBatchCode(OwnMemberId())});
    request->OnComplete = [this](THttpReq* r) {
        // A failed request (dropped, cut short, too large, an HTTP error) is never read.
        if (r->ErrorCode() != 0 || r->StatusCode() != 200)
            StartBatchFailed();
        else
            FileStartBatch(r->ResponseBytes());
    };
}

void TApiCore::StartBatchFailed() {
    Log(QStringLiteral("Ответ на стартовый запрос не прочитан"));
    if (OnApiError)
        OnApiError(this, UnexpectedAnswerText());
}

namespace {
// The start batch's answer as the API reads it; null when it is not one.
std::shared_ptr<QJsonDocument> ParseStartBatch(const QByteArray& body) {
    auto doc = std::make_shared<QJsonDocument>();
    // An API error object has no "response": nothing of the batch came.
    if (!ReadApiAnswer(body, *doc) || !doc->isObject() ||
        !doc->object().value(QStringLiteral("response")).isObject())
        return nullptr;
    return doc;
}
} // namespace

void TApiCore::FileStartBatch(const QByteArray& body) {
    CancelStartBatch();
    // A large answer takes a while to parse: on a worker thread. What comes back to a batch
    // that was cancelled meanwhile (or to a client that is gone) is dropped.
    const quint64 batch = ++batchNumber_;
    pendingBatch_ = true;
    QThreadPool::globalInstance()->start([body, batch, core = QPointer<TApiCore>(this)] {
        std::shared_ptr<QJsonDocument> doc = ParseStartBatch(body);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [doc, batch, core] {
            if (!core || core->batchNumber_ != batch || !core->pendingBatch_)
                return;
            if (!doc) {
                core->pendingBatch_ = false;
                core->StartBatchFailed();
                return;
            }
            core->PlanStartBatch(doc);
            // The batch's friends go onto the roster read from users.xml, once it is all there.
            if (core->roster_->Busy())
                core->batchWaitsForRoster_ = true;
            else
                core->filing_->Start([core] { core->StartBatchFiled(false); });
        });
    });
}

bool TApiCore::ReadStartBatch(const QByteArray& body) {
    CancelStartBatch();
    WaitForRoster();
    const std::shared_ptr<QJsonDocument> doc = ParseStartBatch(body);
    if (!doc) {
        StartBatchFailed();
        return false;
    }
    pendingBatch_ = true;
    PlanStartBatch(doc);
    filing_->Finish();
    return StartBatchFiled(true);
}

void TApiCore::CancelStartBatch() {
    ++batchNumber_;
    filing_->Cancel();
    pendingBatch_ = false;
    batchWaitsForRoster_ = false;
    // Announcements held for the batch are not held for good.
    if (std::exchange(batchOpen_, false))
        control_->EndBatch();
}

void TApiCore::PlanStartBatch(const std::shared_ptr<QJsonDocument>& doc) {
    auto path = [doc](const char* key) { return JsonPath(*doc, QStringLiteral("response.") + QLatin1String(key)); };
    // Runs fn over the array's elements in as many steps as it takes.
    auto each = [this](const QJsonArray& items, std::function<void(const QJsonValue&)> fn, bool treeUpdate = false) {
        auto next = std::make_shared<qsizetype>(0);
        filing_->Add([items, fn, next, treeUpdate](const QDeadlineTimer& deadline) {
            // Contacts placed in one update of the tree, which the view hears of at its end.
            std::optional<TContactTreeUpdate> update;
            if (treeUpdate)
                update.emplace();
            while (*next < items.size()) {
                fn(items.at((*next)++));
                if (deadline.hasExpired())
                    break;
            }
            return *next >= items.size();
        });
    };
    auto once = [this](std::function<void()> fn) {
        filing_->Add([fn](const QDeadlineTimer&) {
            fn();
            return true;
        });
    };

    each(path("roster_groups").toArray(), [this](const QJsonValue& v) {
        if (!v.isObject())
            return;
        const QJsonObject o = v.toObject();
        control_->Groups.Ensure(qint32(JsonInteger(o.value(QStringLiteral("lid")))),
                                DecodeEntities(o.value(QStringLiteral("name")).toString()));
    });
    const QJsonValue roster = path("roster");
    if (JsonPresent(roster)) {
        once([this] { control_->AttachGroups(); });
        // A user list that is not an array files nobody; the connection then stays short of
        // online, as a batch without a user list does.
        if (roster.isArray()) {
            once([this] { SetState(StateOnline); });
            each(roster.toArray(), [this](const QJsonValue& v) { ReadUser(v, true); }, true);
        }
        once([this] { control_->PlaceUnplacedContacts(); });
    }
    const QJsonValue self = path("self_info");
    once([this, self] { ReadUserList(self, false); });
    each(path("online_users").toArray(), [](const QJsonValue& v) {
        if (!v.isDouble() && !v.isString())
            return;
        if (TUser* c = GetOrCreateUser(qint32(JsonInteger(v))))
            c->SetOnline(true);
    }, true);
    const QJsonValue communities = path("user_groups");
    if (JsonPresent(communities)) {
        once([this, communities] {
            control_->BeginCommunities();
            for (const QJsonValue& v : communities.toArray()) {
                if (!v.isObject())
                    continue;
                const QJsonObject o = v.toObject();
                control_->AddCommunity(qint32(JsonInteger(o.value(QStringLiteral("gid")))),
                                       DecodeEntities(o.value(QStringLiteral("name")).toString()));
            }
            control_->EndCommunities();
        });
    }
    // The batch's messages and statuses reach the chats at once, when all are filed; then the
    // contacts are announced, one chat (and card) per step.
    once([this] {
        control_->BeginBatch();
        batchOpen_ = true;
        Log(QStringLiteral("response.unread_messages"));
    });
    each(path("unread_messages").toArray(), [this](const QJsonValue& v) { ReadUnreadMessage(v); });
    const QJsonValue own = path("self_activity");
    const QJsonValue feed = path("friends_activity");
    auto announce = std::make_shared<std::vector<qint32>>();
    once([this, own, feed, announce] {
        RequestUnknownProfiles();
        Log(QStringLiteral("response.self_activity"));
        news_->ReadOwnStatus(own);
        Log(QStringLiteral("response.friends_activity"));
        news_->ReadPage(feed);
        batchOpen_ = false;
        *announce = control_->EndBatchLeavingAnnouncements();
    });
    auto next = std::make_shared<std::size_t>(0);
    filing_->Add([this, announce, next](const QDeadlineTimer& deadline) {
        while (*next < announce->size()) {
            if (TUser* contact = FindUser(AllUsers(), (*announce)[(*next)++]))
                control_->Deliver(contact);
            if (deadline.hasExpired())
                break;
        }
        return *next >= announce->size();
    });
    const QJsonValue longpoll = path("longpoll");
    once([this, longpoll] {
        Log(QStringLiteral("response.longpoll"));
        if (!JsonPresent(longpoll)) {
            // Without a server in the batch the listener asks for one itself.
            if (listener_ && listener_->NeedsServer())
                LongPollServer();
            return;
        }
        if (!listener_) {
            Log(QStringLiteral("APIThread не создан!!!"));
            return;
        }
        listener_->FillServerRecord(longpoll);
    });
}

bool TApiCore::StartBatchFiled(bool saveNow) {
    pendingBatch_ = false;
    if (saveNow)
        SaveRoster(*control_, RosterFilePath());
    else
        SaveRosterInBackground(*control_, RosterFilePath());
    Log(QStringLiteral("End apiExecute"));
    // A batch that brought no user list leaves the connection short of online for good.
    if (State() != StateOnline) {
        StartBatchFailed();
        return false;
    }
    return true;
}

void TApiCore::ReadUserList(const QJsonValue& value, bool roster) {
    if (!value.isArray())
        return;
    SetState(StateOnline);
    TContactTreeUpdate update;
    for (const QJsonValue& v : value.toArray())
        ReadUser(v, roster);
}

void TApiCore::ReadUser(const QJsonValue& v, bool roster) {
    if (!v.isObject())
        return;
    const QJsonObject o = v.toObject();
    const qint32 uid = qint32(JsonInteger(o.value(QStringLiteral("uid"))));
    const QString name =
        o.value(QStringLiteral("first_name")).toString() + u' ' + o.value(QStringLiteral("last_name")).toString();
    TUser* contact = control_->AddOrUpdateFriend(uid, name, roster);
    if (!contact)
        return;
    const QJsonValue groups = o.value(QStringLiteral("lists"));
    if (groups.isArray()) {
        if (!groups.toArray().isEmpty())
            control_->MoveToGroupIfUngrouped(contact, qint32(JsonInteger(groups.toArray().first())));
    } else if (groups.isUndefined() && roster) {
        control_->MoveToGroupIfUngrouped(contact, kGroupGeneral);
    }
    control_->SetOnline(contact, JsonBool(o.value(QStringLiteral("online"))));
    if (!contact->Pictured() && o.contains(QStringLiteral("photo_rec")))
        DownloadPicture(uid, o.value(QStringLiteral("photo_rec")).toString());
}

void TApiCore::DownloadPicture(qint32 uid, const QString& url) {
    if (url.isEmpty())
        return;
    TUser* contact = GetOrCreateUser(uid);
    if (!contact || !contact->Userpic())
        return;
    contact->Userpic()->MarkRequested();
    // The completion finds the contact again: it may have been released meanwhile.
    THttpReq* request = pictures_->NewFileRequest(url, contact->Userpic()->FilePath(), [uid](THttpReq*) {
        if (TUser* c = FindUser(AllUsers(), uid); c && c->Userpic())
            c->Userpic()->LoadFromFileInBackground();
    });
    pictures_->Queue(request);
}

namespace {
std::unique_ptr<TMessage> MessageFrom(const QJsonObject& o, qint32 contactId) {
    auto m = std::make_unique<TMessage>(TTimeStamp(JsonInteger(o.value(QStringLiteral("date")))),
                           CleanMessageText(o.value(QStringLiteral("body")).toString()), contactId);
    m->SetMessageID(qint32(JsonInteger(o.value(QStringLiteral("mid")), -1)));
    return m;
}
} // namespace

void TApiCore::ReadUnreadMessages(const QJsonValue& value) {
    for (const QJsonValue& v : value.toArray())
        ReadUnreadMessage(v);
    RequestUnknownProfiles();
}

void TApiCore::ReadUnreadMessage(const QJsonValue& v) {
    if (!v.isObject())
        return;
    const QJsonObject o = v.toObject();
    std::unique_ptr<TMessage> m = MessageFrom(o, qint32(JsonInteger(o.value(QStringLiteral("uid")))));
    m->SetUnread(true);
    control_->AddMessage(std::move(m));
}

void TApiCore::ReadHistory(qint32 uid, const QJsonValue& value) {
    const QJsonArray items = value.toArray();
    if (items.size() <= 1)
        return;
    TUser* contact = GetOrCreateUser(uid);
    if (!contact)
        return;
    if (!items.first().isObject())
        contact->Messages.HistoryCount = qint32(JsonInteger(items.first()));
    const qint32 own = OwnMemberId();
    contact->Messages.BeginUpdate();
    for (const QJsonValue& v : items) {
        if (!v.isObject())
            continue;
        control_->AddMessageTo(HistoryMessage(v.toObject(), uid, own), contact);
    }
    contact->Messages.EndUpdate();
}

std::unique_ptr<TMessage> TApiCore::HistoryMessage(const QJsonObject& o, qint32 uid, qint32 own) {
    std::unique_ptr<TMessage> m = MessageFrom(o, uid);
    m->SetOutbox(JsonInteger(o.value(QStringLiteral("from_id"))) == own);
    m->SetUnread(JsonInteger(o.value(QStringLiteral("read_state")), 1) == 0);
    return m;
}

int TApiCore::LeadingHistoryPages(const QJsonValue& response, int pages) {
    const QJsonObject answers = response.toObject();
    int came = 0;
    // A call that failed inside the request has no array (absent, or false).
    while (came < pages && answers.value(QStringLiteral("page%1").arg(came)).isArray())
        ++came;
    return came;
}
