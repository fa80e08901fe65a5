/*
 * Fills a world from a JSON description: clock and phrases first, then people, then accounts with
 * their conversations, and the final numbering last. The order matters, because accounts are
 * checked against the people and generated conversations draw on the phrases. Times are given as
 * ages in seconds and counted back from the service's clock, so the same file looks equally recent
 * on any day. Errors travel up as text, with an empty string for success; after an error the world
 * may be partly filled.
 */
#include "WorldFile.h"

#include "World.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <set>

namespace {
// Entries that are not strings are skipped, and a missing or non-array value gives an empty list.
std::vector<QString> Strings(const QJsonValue& value) {
    std::vector<QString> out;
    for (const QJsonValue& v : value.toArray())
        if (v.isString())
            out.push_back(v.toString());
    return out;
}

// Entries that are not numbers are skipped, but a number that is not whole, such as 1.5, comes out
// as 0.
std::vector<int> Ints(const QJsonValue& value) {
    std::vector<int> out;
    for (const QJsonValue& v : value.toArray())
        if (v.isDouble())
            out.push_back(v.toInt());
    return out;
}

Person ReadPerson(const QJsonObject& o, qint64 now, qint64& nextStatusId) {
    Person p;
    p.uid = o.value("uid").toInt();
    p.firstName = o.value("first_name").toString();
    p.lastName = o.value("last_name").toString();
    p.nickname = o.value("nickname").toString();
    // Needs the uid read above: a person with uid 7 and no domain gets "id7".
    p.domain = o.value("domain").toString(QStringLiteral("id%1").arg(p.uid));
    p.bdate = o.value("bdate").toString();
    p.sex = o.value("sex").toInt();
    p.city = o.value("city").toInt();
    p.country = o.value("country").toInt();
    p.timezone = o.value("timezone").toInt(3);
    p.mobilePhone = o.value("mobile_phone").toString();
    p.homePhone = o.value("home_phone").toString();
    p.university = o.value("university").toInt();
    p.universityName = o.value("university_name").toString();
    p.faculty = o.value("faculty").toInt();
    p.facultyName = o.value("faculty_name").toString();
    p.graduation = o.value("graduation").toInt();
    p.online = o.value("online").toBool();
    p.noPhoto = o.value("no_photo").toBool();
    for (const QJsonValue& v : o.value("statuses").toArray()) {
        const QJsonObject s = v.toObject();
        // Checked before an id is taken, so skipped entries use up none. The counter is shared by
        // all people, which keeps status ids unique across them.
        if (s.value("text").toString().isEmpty())
            continue;
        p.statuses.push_back({nextStatusId++, s.value("text").toString(), now - s.value("ago").toInteger()});
    }
    return p;
}

// A hash that stays the same from run to run (for generated dialog lengths).
quint32 Mix(quint32 a, quint32 b) {
    // Unsigned arithmetic wraps on overflow, which the mixing relies on. The arguments are not
    // interchangeable, and touching a constant changes the generated lengths.
    quint32 h = a * 2654435761u ^ (b + 0x9e3779b9u + (a << 6) + (a >> 2));
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return h;
}

// Returns an error text, or an empty string once the account is added. People must be loaded
// before, as the account, its friends and its dialog partners are looked up among them.
QString ReadAccount(World& world, const QJsonObject& o, qint64 now) {
    Account a;
    a.login = o.value("login").toString();
    a.password = o.value("password").toString();
    a.uid = o.value("uid").toInt();
    a.captcha = o.value("captcha").toBool();
    if (a.login.isEmpty() || a.uid <= 0)
        return QStringLiteral("an account needs a login and a positive uid");
    if (!world.person(a.uid))
        return QStringLiteral("account %1: uid %2 is not among the people").arg(a.login).arg(a.uid);
    // "all" takes everyone but the account itself, in uid order. A listed array keeps its own
    // order and silently loses the account's own uid and unknown ones.
    if (o.value("friends").toString() == QLatin1String("all")) {
        for (const auto& [uid, p] : world.people)
            if (uid != a.uid)
                a.friends.push_back(uid);
    } else {
        for (int uid : Ints(o.value("friends")))
            if (uid != a.uid && world.person(uid))
                a.friends.push_back(uid);
    }
    for (const QJsonValue& v : o.value("lists").toArray()) {
        const QJsonObject l = v.toObject();
        a.lists.push_back({l.value("lid").toInt(), l.value("name").toString(), Ints(l.value("members"))});
        // Sorted, so that finding a friend's lists stays cheap with tens of thousands of friends.
        std::sort(a.lists.back().members.begin(), a.lists.back().members.end());
    }
    for (const QJsonValue& v : o.value("communities").toArray()) {
        const QJsonObject c = v.toObject();
        a.communities.push_back({c.value("gid").toInt(), c.value("name").toString()});
    }
    const QJsonObject counters = o.value("counters").toObject();
    a.counters = {counters.value("friends").toInt(), counters.value("groups").toInt(),
                  counters.value("photos").toInt(), counters.value("videos").toInt(),
                  counters.value("events").toInt()};
    for (const QJsonValue& v : o.value("audio").toArray()) {
        const QJsonObject m = v.toObject();
        a.audio.push_back({m.value("aid").toInt(), m.value("artist").toString(), m.value("title").toString(),
                           m.value("duration").toInt(180)});
    }
    for (const QJsonValue& v : o.value("video").toArray()) {
        const QJsonObject m = v.toObject();
        a.video.push_back(
            {m.value("vid").toInt(), m.value("title").toString(), m.value("duration").toInt(120)});
    }
    for (const QJsonValue& v : o.value("photos").toArray()) {
        const QJsonObject m = v.toObject();
        a.photos.push_back({m.value("pid").toInt(), m.value("aid").toInt()});
    }
    // "photo_count": N adds N photos in albums of 40 without listing them.
    const int photoCount = o.value("photo_count").toInt();
    // Pids go on from the photos listed above: after 2 listed ones the first added is 3. The first
    // 40 added go to album 1, the next 40 to album 2.
    for (int i = 0; i < photoCount; ++i)
        a.photos.push_back({int(a.photos.size()) + 1, 1 + i / 40});

    // Conversations given one by one; their messages may be listed and/or generated.
    std::set<int> explicitDialogs;
    for (const QJsonValue& v : o.value("dialogs").toArray()) {
        const QJsonObject d = v.toObject();
        const int peer = d.value("with").toInt();
        // A dialog without "with" reads as uid 0 and ends here as well.
        if (!world.person(peer) || peer == a.uid)
            return QStringLiteral("account %1: a dialog with unknown uid %2").arg(a.login).arg(peer);
        // Recorded even if the dialog has no messages, so an entry with only "with" keeps that
        // conversation out of generate_dialogs.
        explicitDialogs.insert(peer);
        // The generated part must end before the listed one. With listed ages of 600 and 60
        // seconds, it ends at now - 600, and its newest message is at least 60 seconds older than
        // that.
        qint64 oldest = now;
        for (const QJsonValue& mv : d.value("messages").toArray()) {
            const QJsonObject m = mv.toObject();
            // Anything but "me", a missing sender included, counts as written by the peer.
            const bool mine = m.value("from").toString() == QLatin1String("me");
            const qint64 date = now - m.value("ago").toInteger();
            oldest = std::min(oldest, date);
            world.store(mine ? a.uid : peer, mine ? peer : a.uid, date, QStringLiteral(" ... "),
                        m.value("text").toString(), m.value("read").toBool(true));
        }
        GenerateDialog(world, a.uid, peer, d.value("generate").toInt(), d.value("unread").toInt(), oldest);
    }
    // "generate_dialogs": a history with every other friend, of a length between min and max;
    // every unread_every-th friend has a few unread messages.
    const QJsonObject gen = o.value("generate_dialogs").toObject();
    if (!gen.isEmpty()) {
        const int minCount = std::max(0, gen.value("min").toInt(5));
        // Raised to at least min, so a max below min gives one fixed length instead of a negative
        // span.
        const int maxCount = std::max(minCount, gen.value("max").toInt(300));
        const int unreadEvery = gen.value("unread_every").toInt(0);
        for (size_t i = 0; i < a.friends.size(); ++i) {
            const int peer = a.friends[i];
            if (explicitDialogs.count(peer))
                continue;
            const quint32 h = Mix(quint32(a.uid), quint32(peer));
            // With min 5 and max 300 the remainder runs from 0 to 295, so the length runs from 5
            // to 300.
            const int count = minCount + int(h % quint32(maxCount - minCount + 1));
            // With unread_every 5, the friends at positions 0, 5, 10 and so on get 1 to 3 unread
            // messages. Friends skipped above still take up a position. The call below caps the
            // number at the conversation's length.
            const int unread = unreadEvery > 0 && i % size_t(unreadEvery) == 0 ? 1 + int(h % 3) : 0;
            GenerateDialog(world, a.uid, peer, count, std::min(unread, count), now);
        }
    }
    // Added last, so an account that fails a check does not appear among the accounts, though
    // messages stored for it before that remain.
    world.accounts.push_back(std::move(a));
    return QString();
}
} // namespace

QString LoadWorldJson(World& world, const QJsonObject& root) {
    // Must precede now(), which adds this offset. The time is then read once, so that all ages in
    // the file count from the same moment.
    world.clockOffset = root.value("clock_offset").toInteger();
    const qint64 serviceNow = world.now();
    const QJsonObject update = root.value("update").toObject();
    // A missing version keeps the default, while missing notes become empty.
    if (update.contains("version"))
        world.updateVersion = update.value("version").toString();
    world.updateNotes = update.value("notes").toString();
    world.phrases = Strings(root.value("phrases"));
    world.replies = Strings(root.value("replies"));
    // Without phrases GenerateDialog stores nothing, so a few stand in. Replies fall back to
    // whatever the phrases are by now.
    if (world.phrases.empty())
        world.phrases = {QStringLiteral("Привет!"), QStringLiteral("Как дела?"),
                         QStringLiteral("Хорошо, спасибо")};
    if (world.replies.empty())
        world.replies = world.phrases;

    for (const QJsonValue& v : root.value("people").toArray()) {
        Person p = ReadPerson(v.toObject(), serviceNow, world.nextStatusId);
        if (p.uid <= 0)
            return QStringLiteral("a person without a positive uid");
        // A uid given twice keeps the later entry.
        world.people[p.uid] = std::move(p);
    }
    for (const QJsonValue& v : root.value("accounts").toArray()) {
        const QString error = ReadAccount(world, v.toObject(), serviceNow);
        if (!error.isEmpty())
            return error;
    }
    if (world.accounts.empty())
        return QStringLiteral("the world has no account");
    // Messages were numbered in file order, account by account; only now, with all of them stored,
    // can they be numbered by date.
    world.finishLoading();
    return QString();
}

QString LoadWorld(World& world, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // Covers both text that does not parse, which gives a null document, and valid JSON with an
    // array at the top.
    if (!doc.isObject())
        return QStringLiteral("%1: not a JSON object (%2)").arg(path, error.errorString());
    return LoadWorldJson(world, doc.object());
}
