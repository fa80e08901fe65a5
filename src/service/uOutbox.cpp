#include "uOutbox.h"

#include "core/uLog.h"
#include "core/uUserCore.h"
#include "service/ApiCore.h"
#include "service/uApiRequest.h"
#include "service/uCallbackHttp.h"
#include "service/uJson.h"
#include "service/uTextUtils.h"
#include "service/VKAuth.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QUuid>

#include <algorithm>
#include <limits>

Q_LOGGING_CATEGORY(lcOutbox, "taq.outbox")

namespace {
qint64 NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// API errors after which the service surely did not keep the message: the call was turned
// away before it ran (signature, session, too many calls, flood control, a captcha).
bool CallTurnedAway(qint64 code) {
    return code == 4 || code == 5 || code == 6 || code == 9 || code == 14;
}

// API errors about the message itself (no right to write to that person, a blacklist, a bad
// parameter such as an empty text, the 9xx errors of messages): trying again changes nothing.
bool MessageRefused(qint64 code) {
    return code == 7 || code == 15 || code == 18 || code == 100 || (code >= 900 && code <= 999);
}

// Transport failures that happen before a request reaches the service.
bool NeverLeft(int errorCode) {
    switch (errorCode) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case TAsyncHttp::BadSchemeError:
    case TAsyncHttp::FileError:
        return true;
    default:
        return false;
    }
}
} // namespace

struct TOutbox::TEntry {
    TOutboxRecord record;
    TOutboxRecord written;       // the record as last put into the file's text
    QByteArray json;             // its text
    TMessage* message = nullptr; // the controller's (Unconfirmed)
    QPointer<THttpReq> send;     // the try under way (queued or running)
    bool overdue = false;        // it went past AnswerTimeoutMs
    QTimer answerTimer;
    QPointer<THttpReq> check;   // the look at the conversation under way
    bool checkOverlaps = false; // started while a try was under way
    int checkOffset = 0;
    bool again = false; // the user asked to send it while a try was under way

    bool UnderWay() const { return send || check; }
};

TOutbox::TOutcome TOutbox::ReadSendAnswer(int errorCode, int status, const QByteArray& body,
                                          qint32& messageId) {
    messageId = -1;
    if (errorCode != 0)
        return NeverLeft(errorCode) ? TOutcome::NotSent : TOutcome::Unknown;
    // An error page may come after the service did the work (a gateway's time-out).
    if (status != 200)
        return TOutcome::Unknown;
    QJsonDocument doc;
    if (!ReadApiAnswer(body, doc) || !doc.isObject())
        return TOutcome::Unknown;
    const QJsonObject answer = doc.object();
    if (answer.contains(QStringLiteral("response"))) {
        const qint64 id = JsonInteger(answer.value(QStringLiteral("response")), -1);
        if (id <= 0 || id > std::numeric_limits<qint32>::max())
            return TOutcome::Unknown;
        messageId = qint32(id);
        return TOutcome::Sent;
    }
    const QJsonValue error = answer.value(QStringLiteral("error"));
    if (!error.isObject())
        return TOutcome::Unknown;
    const qint64 code = JsonInteger(error.toObject().value(QStringLiteral("error_code")), -1);
    if (MessageRefused(code))
        return TOutcome::Refused;
    return CallTurnedAway(code) ? TOutcome::NotSent : TOutcome::Unknown;
}

TOutbox::TOutbox(TApiCore& core, TCoreControl& control) : core_(core), control_(control) {
    control_.AddMessageListener(this);
}

TOutbox::~TOutbox() {
    WriteNow();
    control_.RemoveMessageListener(this);
    for (const auto& entry : entries_) {
        delete entry->send.data();
        delete entry->check.data();
    }
}

QString TOutbox::FilePath() const {
    return account_ > 0 ? OutboxFilePath(account_) : QString();
}

bool TOutbox::Online() const {
    return core_.State() == TApiCore::StateOnline;
}

TTimeStamp TOutbox::ServiceNow() const {
    return CurrentTimeStamp() + core_.Auth().ServerTimeOffset();
}

TOutbox::TEntry* TOutbox::Find(const QString& key) const {
    for (const auto& entry : entries_)
        if (entry->record.Key == key)
            return entry.get();
    return nullptr;
}

TOutbox::TEntry* TOutbox::Find(const TMessage* message) const {
    for (const auto& entry : entries_)
        if (entry->message == message)
            return entry.get();
    return nullptr;
}

bool TOutbox::Holds(const TMessage* message) const {
    return message && Find(message);
}

TOutbox::TEntry* TOutbox::Head(qint32 contact) const {
    for (const auto& entry : entries_)
        if (entry->record.Contact == contact && !entry->record.Failed)
            return entry.get();
    return nullptr;
}

TOutbox::TQueue& TOutbox::QueueOf(qint32 contact) {
    auto [it, added] = queues_.try_emplace(contact);
    if (added) {
        it->second.backoff = TRetryBackoff(FirstPauseMs, LastPauseMs);
        it->second.retry = std::make_unique<QTimer>();
        it->second.retry->setSingleShot(true);
        connect(it->second.retry.get(), &QTimer::timeout, this, [this, contact] { Pump(contact); });
    }
    return it->second;
}

void TOutbox::Save(TWrite when) {
    dirty_ = true;
    if (when == TWrite::Now) {
        WriteNow();
    } else if (!writeScheduled_) {
        writeScheduled_ = true;
        QTimer::singleShot(0, this, [this] {
            writeScheduled_ = false;
            WriteNow();
        });
    }
}

void TOutbox::WriteNow() {
    if (!dirty_ || account_ <= 0)
        return;
    dirty_ = false;
    std::vector<QByteArray> texts;
    texts.reserve(entries_.size());
    for (const auto& entry : entries_) {
        // The text of an entry is made again only when the entry changed.
        if (entry->json.isEmpty() || entry->written != entry->record) {
            entry->json = OutboxEntryJson(entry->record);
            entry->written = entry->record;
        }
        texts.push_back(entry->json);
    }
    // A failed write is logged; the next change writes everything again.
    if (!SaveOutboxEntries(FilePath(), texts))
        dirty_ = true;
}

void TOutbox::ShowState(TEntry* entry, TSendState state) {
    entry->message->Sending.State = state;
    if (state != TSendState::Waiting)
        entry->message->Sending.RetryAtMs = 0;
    control_.SendStateChanged(entry->message);
}

// --- accounts

std::unique_ptr<TOutbox::TEntry> TOutbox::MakeEntry(TOutboxRecord record, TMessage* message) {
    auto entry = std::make_unique<TEntry>();
    entry->record = std::move(record);
    entry->message = message;
    entry->answerTimer.setSingleShot(true);
    connect(&entry->answerTimer, &QTimer::timeout, this,
            [this, key = entry->record.Key] { AnswerOverdue(key); });
    return entry;
}

void TOutbox::OpenAccount(qint32 account) {
    if (account <= 0 || account == account_)
        return;
    // Messages written before any account was known belong to this one; another account's leave.
    std::vector<std::unique_ptr<TEntry>> written;
    if (account_ == 0)
        written = std::move(entries_);
    CloseAccount();
    account_ = account;
    for (TOutboxRecord& record : LoadOutbox(FilePath())) {
        TUser* contact = GetOrCreateUser(record.Contact);
        if (!contact)
            continue;
        auto message = std::make_unique<TMessage>(record.Time, record.Text, record.Contact);
        message->SetOutbox(true);
        message->SetUnread(true);
        message->Sending.State = record.Failed ? TSendState::Failed : TSendState::Pending;
        message->Sending.MaybeSent = record.TriedSince != 0;
        TMessage* shown = control_.AddOutgoing(std::move(message), contact);
        entries_.push_back(MakeEntry(std::move(record), shown));
    }
    for (auto& entry : written)
        entries_.push_back(std::move(entry));
    if (!written.empty())
        Save(TWrite::Now);
    for (const auto& entry : entries_)
        PumpLater(entry->record.Contact);
}

void TOutbox::CloseAccount() {
    WriteNow();
    std::vector<std::unique_ptr<TEntry>> entries = std::move(entries_);
    entries_.clear();
    queues_.clear();
    account_ = 0;
    for (const auto& entry : entries) {
        delete entry->send.data();
        delete entry->check.data();
        control_.DiscardOutgoing(entry->message);
    }
}

// --- what the user does

void TOutbox::Add(TMessage* message) {
    if (!message || Find(message))
        return;
    TOutboxRecord record;
    record.Key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    record.Contact = message->ContactID;
    record.Time = message->Time();
    record.Text = message->Text;
    TEntry* added = entries_.emplace_back(MakeEntry(std::move(record), message)).get();
    ShowState(added, TSendState::Pending);
    // On disk before the user's send returns.
    Save(TWrite::Now);
    Pump(added->record.Contact);
}

void TOutbox::WentOnline() {
    for (auto& [contact, queue] : queues_) {
        queue.retry->stop();
        queue.backoff.Reset();
    }
    std::vector<qint32> contacts;
    for (const auto& entry : entries_)
        if (std::find(contacts.begin(), contacts.end(), entry->record.Contact) == contacts.end())
            contacts.push_back(entry->record.Contact);
    for (qint32 contact : contacts)
        Pump(contact);
}

void TOutbox::SendNow(TMessage* message) {
    TEntry* entry = Find(message);
    if (!entry)
        return;
    if (entry->UnderWay()) {
        // The try under way goes on; should it fail, the next one follows without a pause.
        entry->again = true;
        return;
    }
    const qint32 contact = entry->record.Contact;
    if (entry->record.Failed) {
        entry->record.Failed = false;
        ShowState(entry, TSendState::Pending);
        Save(TWrite::Soon);
    }
    TQueue& queue = QueueOf(contact);
    queue.retry->stop();
    queue.backoff.Reset();
    Pump(contact);
}

void TOutbox::Remove(TMessage* message) {
    TEntry* entry = Find(message);
    if (!entry)
        return;
    const qint32 contact = entry->record.Contact;
    const bool head = entry == Head(contact);
    // Deleted for good: it must not come back after a crash.
    Drop(entry, TWrite::Now);
    control_.DiscardOutgoing(message);
    if (head) {
        // The next message need not wait out the pause of the one deleted.
        TQueue& queue = QueueOf(contact);
        queue.retry->stop();
        queue.backoff.Reset();
        Pump(contact);
    }
}

// --- the steps

void TOutbox::PumpLater(qint32 contact) {
    QTimer::singleShot(0, this, [this, contact] { Pump(contact); });
}

void TOutbox::Pump(qint32 contact) {
    TEntry* entry = Head(contact);
    if (!entry)
        return;
    TQueue& queue = QueueOf(contact);
    if (entry->check || queue.retry->isActive())
        return;
    // One message of a contact at a time (an older one the user asked to send again waits for
    // the try under way).
    for (const auto& other : entries_)
        if (other.get() != entry && other->record.Contact == contact && other->UnderWay())
            return;
    if (entry->send && !entry->overdue)
        return;
    if (!Online()) {
        // Without a connection the pause runs as after a failed try, and going online ends it.
        Retry(entry);
        return;
    }
    if (entry->send || entry->record.TriedSince != 0)
        StartCheck(entry);
    else
        StartSend(entry);
}

void TOutbox::Retry(TEntry* entry) {
    TQueue& queue = QueueOf(entry->record.Contact);
    if (entry->again)
        queue.backoff.Reset();
    const int delay = entry->again ? 0 : queue.backoff.NextDelayMs();
    entry->again = false;
    entry->message->Sending.RetryAtMs = NowMs() + delay;
    ShowState(entry, TSendState::Waiting);
    queue.retry->start(delay);
}

void TOutbox::StartSend(TEntry* entry) {
    entry->overdue = false;
    THttpReq* request = NewApiCall(core_.Auth(), QStringLiteral("messages.send"),
                                   {QStringLiteral("uid=%1").arg(entry->record.Contact),
                                    QStringLiteral("message=") + entry->record.Text,
                                    QStringLiteral("title=Сообщение из taq")});
    // Qt must not send it a second time on its own: each try is the outbox's to decide.
    request->SingleDelivery = true;
    const QString key = entry->record.Key;
    request->OnStart = [this, key](THttpReq*) { SendStarted(key); };
    request->OnComplete = [this, key](THttpReq* done) { SendDone(key, done); };
    entry->send = request;
    ShowState(entry, TSendState::Pending);
    core_.Auth().ApiQueue().Queue(request);
}

void TOutbox::SendStarted(const QString& key) {
    TEntry* entry = Find(key);
    if (!entry)
        return;
    ++entry->record.Tries;
    // From here on the service may get it: written down before anything is sent, so that a
    // start after a crash looks for it before sending it again.
    if (entry->record.TriedSince == 0)
        entry->record.TriedSince = ServiceNow();
    entry->message->Sending.MaybeSent = true;
    Save(TWrite::Now);
    entry->answerTimer.start(AnswerTimeoutMs);
}

void TOutbox::AnswerOverdue(const QString& key) {
    TEntry* entry = Find(key);
    if (!entry || !entry->send)
        return;
    TQueue& queue = QueueOf(entry->record.Contact);
    if (!entry->overdue) {
        // The try goes on (its answer still counts), but the message shows that it waits, and
        // the conversation is looked at after the pause.
        qCInfo(lcOutbox) << "no answer to a send yet";
        entry->overdue = true;
        entry->answerTimer.start(std::max(0, AbandonMs - AnswerTimeoutMs));
        if (!queue.retry->isActive() && !entry->check)
            Retry(entry);
        return;
    }
    qCInfo(lcOutbox) << "a send without an answer is given up";
    delete entry->send.data();
    entry->overdue = false;
    if (!queue.retry->isActive() && !entry->check)
        Retry(entry);
}

void TOutbox::SendDone(const QString& key, THttpReq* request) {
    TEntry* entry = Find(key);
    if (!entry || entry->send != request)
        return;
    entry->send = nullptr;
    entry->answerTimer.stop();
    entry->overdue = false;
    const qint32 contact = entry->record.Contact;
    qint32 messageId = -1;
    switch (
        ReadSendAnswer(request->ErrorCode(), request->StatusCode(), request->ResponseBytes(), messageId)) {
    case TOutcome::Sent:
        Resolved(entry, messageId);
        return;
    case TOutcome::Refused:
        Log(QStringLiteral("Сообщение не принято сервисом: ") + QString::fromUtf8(request->ResponseBytes()));
        entry->record.Failed = true;
        entry->record.TriedSince = 0;
        entry->message->Sending.MaybeSent = false;
        if (entry->record.Text.trimmed().isEmpty()) {
            // An empty text is never shown: there is nothing the user could delete.
            TMessage* message = entry->message;
            Drop(entry, TWrite::Soon);
            control_.DiscardOutgoing(message);
        } else {
            ShowState(entry, TSendState::Failed);
            Save(TWrite::Soon);
        }
        QueueOf(contact).backoff.Reset();
        PumpLater(contact);
        return;
    case TOutcome::NotSent:
        qCInfo(lcOutbox) << "a send failed before it reached the service:" << request->ErrorCode()
                         << request->StatusCode();
        entry->record.TriedSince = 0;
        entry->message->Sending.MaybeSent = false;
        Save(TWrite::Soon);
        break;
    case TOutcome::Unknown:
        qCInfo(lcOutbox) << "a send ended without a readable answer:" << request->ErrorCode()
                         << request->StatusCode();
        break;
    }
    // A look at the conversation under way decides; otherwise the next step waits its pause.
    if (!entry->check && !QueueOf(contact).retry->isActive())
        Retry(entry);
}

void TOutbox::StartCheck(TEntry* entry) {
    entry->checkOverlaps = entry->send != nullptr;
    THttpReq* request = core_.MessageHistory(entry->record.Contact, entry->checkOffset, CheckPageSize);
    const QString key = entry->record.Key;
    request->OnComplete = [this, key](THttpReq* done) { CheckDone(key, done); };
    entry->check = request;
    ShowState(entry, TSendState::Pending);
}

void TOutbox::CheckDone(const QString& key, THttpReq* request) {
    TEntry* entry = Find(key);
    if (!entry || entry->check != request)
        return;
    entry->check = nullptr;
    const qint32 contact = entry->record.Contact;
    // The try turned out not to have reached the service meanwhile: nothing to look for.
    if (entry->record.TriedSince == 0) {
        entry->checkOffset = 0;
        Pump(contact);
        return;
    }
    QJsonDocument doc;
    const QJsonValue page = request->ErrorCode() == 0 && request->StatusCode() == 200 &&
                                    ReadApiAnswer(request->ResponseBytes(), doc)
                                ? JsonPath(doc, QStringLiteral("response"))
                                : QJsonValue();
    if (!page.isArray()) {
        entry->checkOffset = 0;
        if (!QueueOf(contact).retry->isActive())
            Retry(entry);
        return;
    }
    // Newest first: a copy of the text, from the user, stamped since the try began and not
    // held by another message of the conversation (a message of the same text sent before).
    const qint64 since = qint64(entry->record.TriedSince) - ClockSlackSeconds;
    const qint32 own = control_.OwnMemberId;
    const QString text = entry->record.Text.simplified();
    TUser* user = FindUser(AllUsers(), contact);
    qint32 found = 0;
    bool older = false;
    int messages = 0;
    for (const QJsonValue& v : page.toArray()) {
        if (!v.isObject())
            continue;
        ++messages;
        const QJsonObject o = v.toObject();
        if (JsonInteger(o.value(QStringLiteral("date"))) < since) {
            older = true;
            continue;
        }
        const bool outgoing = (own != 0 && JsonInteger(o.value(QStringLiteral("from_id"))) == own) ||
                              JsonInteger(o.value(QStringLiteral("out"))) == 1;
        const qint64 mid = JsonInteger(o.value(QStringLiteral("mid")), -1);
        if (!outgoing || mid <= 0 || mid > std::numeric_limits<qint32>::max())
            continue;
        if (const TMessage* held = user ? user->Messages.FindByMessageID(qint32(mid)) : nullptr;
            held && held != entry->message)
            continue;
        // The oldest copy wins: a copy stored twice before would otherwise take a second id.
        if (CleanMessageText(o.value(QStringLiteral("body")).toString()).simplified() == text)
            found = qint32(mid);
    }
    if (found) {
        entry->checkOffset = 0;
        Resolved(entry, found);
        return;
    }
    if (!older && messages >= CheckPageSize) {
        // The page lies entirely after the try began: the copy may be further back.
        entry->checkOffset += CheckPageSize;
        StartCheck(entry);
        return;
    }
    entry->checkOffset = 0;
    if (entry->checkOverlaps || entry->send) {
        // A try was under way while the conversation was read: it may land yet.
        if (!QueueOf(contact).retry->isActive())
            Retry(entry);
        return;
    }
    // The service does not hold it: it goes again now.
    entry->record.TriedSince = 0;
    entry->message->Sending.MaybeSent = false;
    Save(TWrite::Soon);
    Pump(contact);
}

void TOutbox::Resolved(TEntry* entry, qint32 messageId) {
    TMessage* message = entry->message;
    control_.ConfirmOutgoing(message, messageId); // SendConfirmed drops the entry
    if (TEntry* left = Find(message)) {
        // The conversation held that id already: the pending copy left it instead.
        const qint32 contact = left->record.Contact;
        Drop(left, TWrite::Soon);
        control_.DiscardOutgoing(message);
        PumpLater(contact);
    }
}

void TOutbox::SendConfirmed(const TMessage& message) {
    TEntry* entry = Find(&message);
    if (!entry)
        return;
    const qint32 contact = entry->record.Contact;
    // A confirmation lost with a crash costs a look at the conversation at the next start.
    Drop(entry, TWrite::Soon);
    TQueue& queue = QueueOf(contact);
    queue.retry->stop();
    queue.backoff.Reset();
    WakeOthers(contact);
    PumpLater(contact);
}

void TOutbox::WakeOthers(qint32 contact) {
    for (auto& [other, queue] : queues_) {
        if (other == contact || !queue.retry->isActive())
            continue;
        queue.retry->stop();
        queue.backoff.Reset();
        PumpLater(other);
    }
}

void TOutbox::Drop(TEntry* entry, TWrite when) {
    const auto it =
        std::find_if(entries_.begin(), entries_.end(), [entry](const auto& e) { return e.get() == entry; });
    if (it == entries_.end())
        return;
    std::unique_ptr<TEntry> dropped = std::move(*it);
    entries_.erase(it);
    delete dropped->send.data();
    delete dropped->check.data();
    Save(when);
}
