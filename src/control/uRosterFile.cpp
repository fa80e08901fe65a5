#include "uRosterFile.h"

#include "control/uCoreControl.h"
#include "core/uLog.h"
#include "core/uOptionsBase.h"
#include "core/uPaths.h"
#include "core/uSteppedWork.h"
#include "core/uTextBound.h"
#include "core/uXmlFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <limits>
#include <vector>

namespace {
// The integers of the file are 32-bit: one that is missing, malformed or out of that range
// takes the default, as a missing one does (it must not wrap into another valid value).
qint32 ReadNumber(const TXmlElement& e, const char* name, qint32 fallback) {
    if (!e.HasAttribute(QLatin1String(name)))
        return fallback;
    bool ok = false;
    const qint64 v = e.Attribute(QLatin1String(name)).trimmed().toLongLong(&ok);
    if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return fallback;
    return qint32(v);
}

// "Expanded" and "Muted": first letter T, Y or 1 true, F, N or 0 false, either case; otherwise
// unknown.
std::optional<bool> ReadFlag(const QString& text) {
    if (text.startsWith(u'1'))
        return true;
    if (text.startsWith(u'0'))
        return false;
    return ReadBoolText(text);
}
// The unread-contacts list as a set: looking each contact up in the list itself would make
// reading and writing a large roster quadratic.
QSet<const TUser*> UnreadSet() {
    QSet<const TUser*> set;
    if (const TUserList* unread = UnreadUsers())
        for (const TUser* u : *unread)
            set.insert(u);
    return set;
}

struct TLoadedStatus {
    qint32 contactId;
    QString text;
    TTimeStamp time;
};
} // namespace

namespace {
// What a save writes, taken from the model on the main thread; made into the file's text on
// any thread.
struct TRosterSnapshot {
    struct TGroup {
        qint32 id;
        QString caption;
        bool expanded;
    };
    struct TContact {
        qint32 uid;
        qint32 group;
        qint32 historyCount;
        bool unread;
        bool muted;
        qint64 latestStatusTime;
        bool hasStatus;
        QString fullName;
        QString shortName;
        QString statusText;
    };
    std::vector<TGroup> groups;
    std::vector<TContact> contacts;
};

TRosterSnapshot TakeSnapshot(const TCoreControl& control) {
    TRosterSnapshot snapshot;
    snapshot.groups.reserve(std::size_t(control.Groups.Count()));
    for (int i = 0; i < control.Groups.Count(); ++i) {
        const TBaseGroup* g = control.Groups.At(i);
        snapshot.groups.push_back({g->ID(), g->Caption(), g->Expanded()});
    }
    const QSet<const TUser*> unread = UnreadSet();
    if (const TUserList* all = AllUsers()) {
        snapshot.contacts.reserve(std::size_t(all->Count()));
        for (const TUser* u : *all) {
            if (!u->Named())
                continue;
            snapshot.contacts.push_back({u->ID(), u->GroupID(), u->Messages.HistoryCount, unread.contains(u), u->Muted(),
                                         u->LatestStatusTime, u->LatestStatus != nullptr, u->FullName,
                                         u->ShortName, u->LatestStatus ? u->LatestStatus->Text : QString()});
        }
    }
    return snapshot;
}

QByteArray FormatRoster(const TRosterSnapshot& snapshot) {
    TXmlElement root(QStringLiteral("root"));
    TXmlElement* groups = root.AppendChild(QStringLiteral("Groups"));
    for (const TRosterSnapshot::TGroup& g : snapshot.groups) {
        TXmlElement* e = groups->AppendChild(QStringLiteral("Group"));
        e->SetAttribute(QStringLiteral("ID"), QString::number(g.id));
        e->SetAttribute(QStringLiteral("Name"), g.caption);
        e->SetAttribute(QStringLiteral("Expanded"), g.expanded ? QStringLiteral("true") : QStringLiteral("false"));
    }
    TXmlElement* users = root.AppendChild(QStringLiteral("Users"));
    for (const TRosterSnapshot::TContact& u : snapshot.contacts) {
        TXmlElement* e = users->AppendChild(QStringLiteral("User"));
        e->SetText(u.fullName);
        e->SetAttribute(QStringLiteral("UID"), QString::number(u.uid));
        if (u.group != 0)
            e->SetAttribute(QStringLiteral("GID"), QString::number(u.group));
        if (!u.shortName.isEmpty() && u.shortName != QStringLiteral("id") + QString::number(u.uid))
            e->SetAttribute(QStringLiteral("Name"), u.shortName);
        if (u.unread)
            e->AppendChild(QStringLiteral("Unreaded"));
        e->SetAttribute(QStringLiteral("HistoryCount"), QString::number(u.historyCount));
        // Only muted contacts carry it: a file without muting reads as it always did, and
        // readers that do not know the attribute pass over it.
        if (u.muted)
            e->SetAttribute(QStringLiteral("Muted"), QStringLiteral("true"));
        if (u.latestStatusTime != 0) {
            TXmlElement* news = e->AppendChild(QStringLiteral("News"));
            news->SetAttribute(QStringLiteral("Time"), QString::number(u.latestStatusTime));
            if (u.hasStatus)
                news->SetText(u.statusText);
        }
    }
    return FormatXml(root);
}

// Saves in the background take turns on a thread of their own, in the order they were asked.
QThreadPool& SaveThread() {
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    pool.setExpiryTimeout(5000);
    return pool;
}

void NotWritten() { Log(QStringLiteral("users.xml не записан")); }
} // namespace

QString RosterFilePath() { return DataFolder() + QStringLiteral("users.xml"); }

bool SaveRoster(const TCoreControl& control, const QString& path) {
    // A save still being written in the background is older than this one.
    WaitForRosterSaves();
    const bool ok = WriteFileAtomically(path, FormatRoster(TakeSnapshot(control)));
    if (!ok)
        NotWritten();
    return ok;
}

void SaveRosterInBackground(const TCoreControl& control, const QString& path) {
    SaveThread().start([snapshot = std::make_shared<TRosterSnapshot>(TakeSnapshot(control)), path] {
        if (!WriteFileAtomically(path, FormatRoster(*snapshot)))
            // The trace is written on the main thread, which may be waiting for this save.
            QMetaObject::invokeMethod(QCoreApplication::instance(), &NotWritten, Qt::QueuedConnection);
    });
}

void WaitForRosterSaves() { SaveThread().waitForDone(); }

TRosterLoadResult LoadRoster(TCoreControl& control, const QString& path) {
    RemoveStaleSaveFiles(path);
    if (!QFile::exists(path))
        return TRosterLoadResult::Missing;
    QString error;
    const std::unique_ptr<TXmlElement> root = ReadXmlFile(path, &error);
    if (!root) {
        // Never let the next save replace the user's roster with an empty one.
        const QString aside = SetFileAside(path);
        Log(QStringLiteral("users.xml не прочитан (%1), сохранён как %2")
                .arg(error, QFileInfo(aside).fileName()));
        return TRosterLoadResult::Unreadable;
    }
    LoadRosterDocument(control, *root);
    return TRosterLoadResult::Loaded;
}

namespace {
void FileGroups(TCoreControl& control, const TXmlElement& root) {
    const TXmlElement* groups = root.FindChild(QStringLiteral("Groups"));
    if (!groups)
        return;
    for (const auto& g : groups->Children()) {
        const qint32 id = ReadNumber(*g, "ID", -10);
        if (id == -10)
            continue;
        const QString caption =
            g->HasAttribute(QStringLiteral("Name")) ? g->Attribute(QStringLiteral("Name")) : QStringLiteral("Unknown");
        TBaseGroup* group = control.Groups.Ensure(id, caption);
        if (const auto expanded = ReadFlag(g->Attribute(QStringLiteral("Expanded"))))
            group->SetExpanded(*expanded);
    }
}

// What filing the contacts keeps from one to the next.
struct TContactFiling {
    QSet<const TUser*> unread = UnreadSet();
    // Statuses are filed after the contacts, oldest first: the status lists are kept in time
    // order, and filing them in that order appends instead of inserting.
    std::vector<TLoadedStatus> statuses;
};

void FileContact(const TXmlElement& u, TContactFiling& filing) {
    // Contacts have positive ids: a missing or unusable UID names nobody.
    const qint32 uid = ReadNumber(u, "UID", 0);
    TUser* contact = uid > 0 ? GetOrCreateUser(uid) : nullptr;
    if (!contact)
        return;
    contact->SetGroup(ReadNumber(u, "GID", 0));
    contact->ShortName = u.Attribute(QStringLiteral("Name"));
    contact->FullName = CutText(u.Text(), NameBound);
    contact->SetNamed(true);
    contact->Messages.HistoryCount = ReadNumber(u, "HistoryCount", 0);
    contact->SetMuted(ReadFlag(u.Attribute(QStringLiteral("Muted"))).value_or(false));
    if (u.FindChild(QStringLiteral("Unreaded")) && UnreadUsers() && !filing.unread.contains(contact)) {
        UnreadUsers()->Add(contact);
        filing.unread.insert(contact);
    }
    if (const TXmlElement* news = u.FindChild(QStringLiteral("News"))) {
        const TTimeStamp time = ReadNumber(*news, "Time", 0);
        if (!news->Text().isEmpty())
            filing.statuses.push_back({contact->ID(), news->Text(), time});
        else
            contact->LatestStatusTime = time;
    }
}

void SortStatuses(TContactFiling& filing) {
    std::stable_sort(filing.statuses.begin(), filing.statuses.end(),
                     [](const TLoadedStatus& a, const TLoadedStatus& b) { return a.time < b.time; });
}

const std::vector<std::unique_ptr<TXmlElement>>& UserElements(const TXmlElement& root) {
    static const std::vector<std::unique_ptr<TXmlElement>> none;
    const TXmlElement* users = root.FindChild(QStringLiteral("Users"));
    return users ? users->Children() : none;
}
} // namespace

void LoadRosterDocument(TCoreControl& control, const TXmlElement& document) {
    FileGroups(control, document);
    TContactFiling filing;
    for (const auto& u : UserElements(document))
        FileContact(*u, filing);
    SortStatuses(filing);
    for (const TLoadedStatus& status : filing.statuses)
        control.FindOrCreateStatus(status.contactId, status.text, status.time);
}

// --- reading in the background

// The file read and parsed on a worker thread; the main thread may wait for it.
struct TRosterLoader::TParse {
    QMutex mutex;
    QWaitCondition ready;
    bool done = false;
    std::unique_ptr<TXmlElement> root;
    QString error;
};

TRosterLoader::TRosterLoader(TCoreControl& control, QString path)
    : control_(control), path_(std::move(path)), work_(std::make_unique<TSteppedWork>()) {}

TRosterLoader::~TRosterLoader() { Cancel(); }

void TRosterLoader::Start() {
    Cancel();
    RemoveStaleSaveFiles(path_);
    if (!QFile::exists(path_))
        return;
    auto parse = std::make_shared<TParse>();
    parse_ = parse;
    busy_ = true;
    // The filing starts on the main thread once the worker is done (or when asked to finish).
    QThreadPool::globalInstance()->start([parse, path = path_, alive = std::weak_ptr<int>(alive_), this] {
        QString error;
        std::unique_ptr<TXmlElement> root = ReadXmlFile(path, &error);
        {
            QMutexLocker lock(&parse->mutex);
            parse->root = std::move(root);
            parse->error = error;
            parse->done = true;
            parse->ready.wakeAll();
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [parse, alive, this] {
            if (alive.lock())
                WhenParsed(parse, false);
        });
    });
}

void TRosterLoader::WhenParsed(const std::shared_ptr<TParse>& parse, bool wait) {
    if (parse != parse_)
        return; // cancelled, or started again
    {
        QMutexLocker lock(&parse->mutex);
        while (!parse->done)
            parse->ready.wait(&parse->mutex);
    }
    parse_.reset();
    if (!parse->root) {
        // Never let the next save replace the user's roster with an empty one.
        const QString aside = SetFileAside(path_);
        Log(QStringLiteral("users.xml не прочитан (%1), сохранён как %2")
                .arg(parse->error, QFileInfo(aside).fileName()));
        Done();
        return;
    }
    document_ = std::move(parse->root);
    auto filing = std::make_shared<TContactFiling>();
    auto next = std::make_shared<std::size_t>(0);
    work_->Add([this](const QDeadlineTimer&) {
        FileGroups(control_, *document_);
        return true;
    });
    work_->Add([this, filing, next](const QDeadlineTimer& deadline) {
        const auto& users = UserElements(*document_);
        while (*next < users.size()) {
            FileContact(*users[(*next)++], *filing);
            if (deadline.hasExpired())
                break;
        }
        if (*next < users.size())
            return false;
        SortStatuses(*filing);
        *next = 0;
        return true;
    });
    work_->Add([this, filing, next](const QDeadlineTimer& deadline) {
        while (*next < filing->statuses.size()) {
            const TLoadedStatus& status = filing->statuses[(*next)++];
            control_.FindOrCreateStatus(status.contactId, status.text, status.time);
            if (deadline.hasExpired())
                break;
        }
        return *next >= filing->statuses.size();
    });
    if (wait)
        work_->Finish();
    else
        work_->Start([this] { Done(); });
    if (wait)
        Done();
}

void TRosterLoader::Done() {
    document_.reset();
    if (!busy_)
        return;
    busy_ = false;
    if (OnLoaded)
        OnLoaded();
}

void TRosterLoader::Finish() {
    if (!busy_)
        return;
    if (const std::shared_ptr<TParse> parse = parse_) {
        WhenParsed(parse, true);
        return;
    }
    work_->Finish();
}

void TRosterLoader::Cancel() {
    parse_.reset();
    work_->Cancel();
    document_.reset();
    busy_ = false;
}

