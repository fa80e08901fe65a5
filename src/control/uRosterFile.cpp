#include "uRosterFile.h"

#include "control/uCoreControl.h"
#include "core/uLog.h"
#include "core/uOptionsBase.h"
#include "core/uPaths.h"
#include "core/uTextBound.h"
#include "core/uXmlFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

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

QString RosterFilePath() { return DataFolder() + QStringLiteral("users.xml"); }

bool SaveRoster(const TCoreControl& control, const QString& path) {
    TXmlElement root(QStringLiteral("root"));
    TXmlElement* groups = root.AppendChild(QStringLiteral("Groups"));
    for (int i = 0; i < control.Groups.Count(); ++i) {
        const TBaseGroup* g = control.Groups.At(i);
        TXmlElement* e = groups->AppendChild(QStringLiteral("Group"));
        e->SetAttribute(QStringLiteral("ID"), QString::number(g->ID()));
        e->SetAttribute(QStringLiteral("Name"), g->Caption());
        e->SetAttribute(QStringLiteral("Expanded"), g->Expanded() ? QStringLiteral("true") : QStringLiteral("false"));
    }
    TXmlElement* users = root.AppendChild(QStringLiteral("Users"));
    const QSet<const TUser*> unread = UnreadSet();
    if (const TUserList* all = AllUsers()) {
        for (const TUser* u : *all) {
            if (!u->Named())
                continue;
            TXmlElement* e = users->AppendChild(QStringLiteral("User"));
            e->SetText(u->FullName);
            e->SetAttribute(QStringLiteral("UID"), QString::number(u->ID()));
            if (u->GroupID() != 0)
                e->SetAttribute(QStringLiteral("GID"), QString::number(u->GroupID()));
            if (!u->ShortName.isEmpty() && u->ShortName != QStringLiteral("id") + QString::number(u->ID()))
                e->SetAttribute(QStringLiteral("Name"), u->ShortName);
            if (unread.contains(u))
                e->AppendChild(QStringLiteral("Unreaded"));
            e->SetAttribute(QStringLiteral("HistoryCount"), QString::number(u->Messages.HistoryCount));
            // Only muted contacts carry it: a file without muting reads as it always did, and
            // readers that do not know the attribute pass over it.
            if (u->Muted())
                e->SetAttribute(QStringLiteral("Muted"), QStringLiteral("true"));
            if (u->LatestStatusTime != 0) {
                TXmlElement* news = e->AppendChild(QStringLiteral("News"));
                news->SetAttribute(QStringLiteral("Time"), QString::number(u->LatestStatusTime));
                if (u->LatestStatus)
                    news->SetText(u->LatestStatus->Text);
            }
        }
    }
    const bool ok = WriteFileAtomically(path, FormatXml(root));
    if (!ok)
        Log(QStringLiteral("users.xml не записан"));
    return ok;
}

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

void LoadRosterDocument(TCoreControl& control, const TXmlElement& document) {
    const TXmlElement* root = &document;
    if (const TXmlElement* groups = root->FindChild(QStringLiteral("Groups"))) {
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

    if (const TXmlElement* users = root->FindChild(QStringLiteral("Users"))) {
        QSet<const TUser*> unread = UnreadSet();
        // Statuses are filed after the contacts, oldest first: the status lists are kept in
        // time order, and filing them in that order appends instead of inserting.
        std::vector<TLoadedStatus> statuses;
        for (const auto& u : users->Children()) {
            // Contacts have positive ids: a missing or unusable UID names nobody.
            const qint32 uid = ReadNumber(*u, "UID", 0);
            TUser* contact = uid > 0 ? GetOrCreateUser(uid) : nullptr;
            if (!contact)
                continue;
            contact->SetGroup(ReadNumber(*u, "GID", 0));
            contact->ShortName = u->Attribute(QStringLiteral("Name"));
            contact->FullName = CutText(u->Text(), NameBound);
            contact->SetNamed(true);
            contact->Messages.HistoryCount = ReadNumber(*u, "HistoryCount", 0);
            contact->SetMuted(ReadFlag(u->Attribute(QStringLiteral("Muted"))).value_or(false));
            if (u->FindChild(QStringLiteral("Unreaded")) && UnreadUsers() && !unread.contains(contact)) {
                UnreadUsers()->Add(contact);
                unread.insert(contact);
            }
            if (const TXmlElement* news = u->FindChild(QStringLiteral("News"))) {
                const TTimeStamp time = ReadNumber(*news, "Time", 0);
                if (!news->Text().isEmpty())
                    statuses.push_back({contact->ID(), news->Text(), time});
                else
                    contact->LatestStatusTime = time;
            }
        }
        std::stable_sort(statuses.begin(), statuses.end(),
                         [](const TLoadedStatus& a, const TLoadedStatus& b) { return a.time < b.time; });
        for (const TLoadedStatus& status : statuses)
            control.FindOrCreateStatus(status.contactId, status.text, status.time);
    }
}
