/*
 * Answers API methods out of the in-memory world. CallMethod locks the world, turns the uid into
 * an account and passes it to Call, which compares the method name with one branch after another
 * and builds the JSON answer in the branch that fits. Small helpers read the parameters and shape
 * people, messages and statuses into objects. They hand around pointers and references into the
 * world, which may be used only while that lock is held; the finished answer owns its data.
 */
#include "Api.h"

#include "Service.h"
#include "WebText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

// Every API method the client calls, answered in the shapes the client reads: leading counts
// where the service puts them, texts with HTML references and "<br>" line breaks.

namespace {
// Both message methods clamp count to this, so a request for 500 gets at most 200 rows.
constexpr int kMaxMessagesPage = 200;

// A missing parameter reads as an empty string, which fails to convert just like "abc" or a number
// too large for int, so all three give the fallback. Negative numbers pass through; callers that
// page must clamp them.
int IntParam(const ApiParams& params, const char* name, int fallback) {
    bool ok = false;
    const int v = params.value(QLatin1String(name)).trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// Serves for refused values as well as absent ones, for example a message addressed to oneself.
ApiResult MissingParameter(const char* name) {
    return ApiResult::error(100, QStringLiteral("One of the parameters specified was missing or invalid: %1")
                                     .arg(QLatin1String(name)));
}

// "online, photo" gives the two names without the space, and repeated names collapse. A missing
// parameter gives an empty set, which friends.get takes as a request for bare ids.
QSet<QString> FieldSet(const ApiParams& params) {
    QSet<QString> fields;
    for (const QString& f : params.value(QStringLiteral("fields")).split(u',', Qt::SkipEmptyParts))
        fields.insert(f.trimmed());
    return fields;
}

// For a person without a photo the size picks one of three stock pictures: 50 and 100 give
// question_c, 130 gives question_b, 200 gives question_a. Otherwise uid 7 at size 50 becomes
// /pic/u/7_50.jpg.
QString PictureUrl(const ServiceUrls& urls, const Person& p, int size) {
    if (p.noPhoto) {
        const char* which =
            size <= 100 ? "question_c.gif" : (size <= 130 ? "question_b.gif" : "question_a.gif");
        return urls.site + QStringLiteral("/images/") + QLatin1String(which);
    }
    return urls.site + QStringLiteral("/pic/u/%1_%2.jpg").arg(p.uid).arg(size);
}

// The uid and both names are always present; every other member appears only when its field was
// asked for. A null viewer is allowed and leaves out "lists", since those belong to the account
// that asks.
QJsonObject UserObject(World& world, const ServiceUrls& urls, const Account* viewer, const Person& p,
                       const QSet<QString>& fields) {
    QJsonObject o{{"uid", p.uid}, {"first_name", p.firstName}, {"last_name", p.lastName}};
    auto want = [&fields](const char* f) { return fields.contains(QLatin1String(f)); };
    if (want("online"))
        o["online"] = p.online ? 1 : 0;
    if (want("photo_rec"))
        o["photo_rec"] = PictureUrl(urls, p, 50);
    if (want("photo"))
        o["photo"] = PictureUrl(urls, p, 100);
    if (want("photo_medium"))
        o["photo_medium"] = PictureUrl(urls, p, 130);
    if (want("photo_big"))
        o["photo_big"] = PictureUrl(urls, p, 200);
    if (want("nickname"))
        o["nickname"] = p.nickname;
    if (want("domain"))
        o["domain"] = p.domain;
    if (want("sex"))
        o["sex"] = p.sex;
    // An empty birth date is left out rather than sent as an empty string, so a reader has to test
    // for the member.
    if (want("bdate") && !p.bdate.isEmpty())
        o["bdate"] = p.bdate;
    if (want("city"))
        o["city"] = p.city;
    if (want("country"))
        o["country"] = p.country;
    if (want("timezone"))
        o["timezone"] = p.timezone;
    if (want("has_mobile"))
        o["has_mobile"] = p.mobilePhone.isEmpty() ? 0 : 1;
    // Derived from the uid so that it stays the same between calls: uid 105 gives 20 + 25 = 45. It
    // is sent as a string, not a number.
    if (want("rate"))
        o["rate"] = QStringLiteral("%1").arg(20 + p.uid % 80);
    // One field name yields two members here, and neither is called "contacts".
    if (want("contacts")) {
        o["mobile_phone"] = p.mobilePhone;
        o["home_phone"] = p.homePhone;
    }
    // The university name decides for the whole group: without it none of the five members is
    // sent.
    if (want("education") && !p.universityName.isEmpty()) {
        o["university"] = p.university;
        o["university_name"] = p.universityName;
        o["faculty"] = p.faculty;
        o["faculty_name"] = p.facultyName;
        o["graduation"] = p.graduation;
    }
    if (want("lists") && viewer) {
        const std::vector<int> lids = world.listsOf(*viewer, p.uid);
        // A friend in no list has no "lists" member at all.
        if (!lids.empty()) {
            QJsonArray a;
            for (int lid : lids)
                a.append(lid);
            o["lists"] = a;
        }
    }
    return o;
}

// "uid" is the other side of the conversation, not the author. A message from 1 to 2 gives uid 2
// and out 1 when 1 views it, and uid 1 and out 0 when 2 does.
QJsonObject MessageObject(const Message& m, int viewer, bool history) {
    const bool out = m.from == viewer;
    QJsonObject o{{"mid", m.mid},
                  {"uid", out ? m.to : m.from},
                  {"date", m.date},
                  {"out", out ? 1 : 0},
                  {"read_state", m.read ? 1 : 0},
                  {"title", m.title},
                  {"body", WebText::EscapeText(m.text)}};
    // In a history "uid" is the same peer in both directions, so the author is named separately.
    if (history)
        o["from_id"] = m.from;
    return o;
}

QJsonObject StatusObject(const Person& p, const Status& s) {
    return QJsonObject{{"id", s.id},
                       {"uid", p.uid},
                       {"text", WebText::EscapeText(s.text)},
                       {"timestamp", s.time},
                       {"created", s.time}};
}

// Friends' statuses newest first.
std::vector<std::pair<const Person*, const Status*>> FriendStatuses(World& world, const Account& account) {
    // The pairs point into the persons' own status vectors, so no status may be added while the
    // result is in use. A friend uid without a person record is skipped.
    std::vector<std::pair<const Person*, const Status*>> all;
    for (int uid : account.friends)
        if (const Person* p = world.person(uid))
            for (const Status& s : p->statuses)
                all.push_back({p, &s});
    // Statuses of the same second are ordered by the higher id first, which keeps pages stable
    // from one call to the next.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return a.second->time != b.second->time ? a.second->time > b.second->time
                                                : a.second->id > b.second->id;
    });
    return all;
}

// An existing person without statuses is no error: the answer is an object with id -1. Only an
// unknown uid gives code 113.
ApiResult ActivityGet(World& world, int uid) {
    const Person* p = world.person(uid);
    if (!p)
        return ApiResult::error(113, QStringLiteral("Invalid user id"));
    if (p->statuses.empty())
        return ApiResult(QJsonObject{{"id", -1}, {"activity", ""}, {"time", 0}});
    // New statuses stand at the end of the vector; back() relies on the empty case having returned
    // above.
    const Status& s = p->statuses.back();
    return ApiResult(QJsonObject{{"id", s.id}, {"activity", WebText::EscapeText(s.text)}, {"time", s.time}});
}

// Runs entirely under the world mutex taken by CallMethod. A branch returns a braced JSON value,
// which becomes a successful ApiResult with error code 0.
ApiResult Call(Service& service, World& world, Account& me, const QString& method, const ApiParams& params) {
    const ServiceUrls& urls = service.urls;
    if (method == QLatin1String("messages.getLongPollServer"))
        return {service.longPoll.serverFor(me.uid, urls.pollServer)};

    if (method == QLatin1String("friends.get")) {
        QSet<QString> fields = FieldSet(params);
        if (!fields.isEmpty())
            fields.insert(QStringLiteral("online")); // the service adds presence to any field list
        // The bare form lists all friend uids, even those without a person record, which the
        // object form below skips.
        if (fields.isEmpty()) {
            QJsonArray ids;
            for (int uid : me.friends)
                ids.append(uid);
            return {ids};
        }
        QJsonArray out;
        for (int uid : me.friends)
            if (const Person* p = world.person(uid))
                out.append(UserObject(world, urls, &me, *p, fields));
        return {out};
    }
    if (method == QLatin1String("friends.getLists")) {
        QJsonArray out;
        for (const FriendList& l : me.lists)
            out.append(QJsonObject{{"lid", l.lid}, {"name", WebText::EscapeText(l.name)}});
        return {out};
    }
    if (method == QLatin1String("friends.getOnline")) {
        QJsonArray out;
        for (int uid : me.friends)
            if (const Person* p = world.person(uid); p && p->online)
                out.append(uid);
        return {out};
    }
    // Two names for one answer, a plain array without a leading count. The screen name is built
    // from the id: gid 5 gives "club5".
    if (method == QLatin1String("getGroupsFull") || method == QLatin1String("groups.get")) {
        QJsonArray out;
        for (const Community& c : me.communities)
            out.append(QJsonObject{{"gid", c.gid},
                                   {"name", WebText::EscapeText(c.name)},
                                   {"screen_name", QStringLiteral("club%1").arg(c.gid)},
                                   {"is_closed", 0}});
        return {out};
    }
    if (method == QLatin1String("getProfiles") || method == QLatin1String("users.get")) {
        const QSet<QString> fields = FieldSet(params);
        // Without uids the caller gets their own profile.
        QString uids = params.value(QStringLiteral("uids"));
        if (uids.isEmpty())
            uids = QString::number(me.uid);
        QJsonArray out;
        // Uids that match no person are dropped silently, so the answer can be shorter than the
        // request and has to be matched by uid, not by position.
        for (const QString& text : uids.split(u',', Qt::SkipEmptyParts))
            if (const Person* p = world.person(text.trimmed().toInt()))
                out.append(UserObject(world, urls, &me, *p, fields));
        return {out};
    }

    if (method == QLatin1String("messages.get")) {
        // Only the lowest bit of filters counts: 1 and 3 restrict the answer to unread messages, 2
        // does not.
        const bool unreadOnly = IntParam(params, "filters", 0) & 1;
        const bool outgoing = IntParam(params, "out", 0) == 1;
        const int offset = std::max(0, IntParam(params, "offset", 0));
        const int count = std::clamp(IntParam(params, "count", 100), 0, kMaxMessagesPage);
        // All matches are collected before paging because the answer starts with their total.
        // Walking the messages backwards puts the latest added first.
        std::vector<const Message*> found;
        for (auto it = world.messages.rbegin(); it != world.messages.rend(); ++it) {
            const bool mine = outgoing ? it->from == me.uid : it->to == me.uid;
            if (mine && (!unreadOnly || !it->read))
                found.push_back(&*it);
        }
        // The braces make an array with one element, the total and not the page size: 250 matches
        // with count 100 give 250 followed by 100 objects.
        QJsonArray out{qint64(found.size())};
        for (size_t i = size_t(offset); i < found.size() && i < size_t(offset + count); ++i)
            out.append(MessageObject(*found[i], me.uid, false));
        return {out};
    }
    if (method == QLatin1String("messages.getHistory")) {
        // Zero stands for missing and malformed alike, so one test covers both and negative uids
        // too.
        const int peer = IntParam(params, "uid", 0);
        if (peer <= 0)
            return MissingParameter("uid");
        const int offset = std::max(0, IntParam(params, "offset", 0));
        const int count = std::clamp(IntParam(params, "count", 20), 0, kMaxMessagesPage);
        // Recorded with the clamped values, for the control call /history-asks to report. Requests
        // refused above leave no entry.
        world.historyAsks.push_back({me.uid, peer, offset, count});
        // With 5 ids, offset 1 and count 2, the loop starts at index 3 and sends indexes 3 and 2.
        // The index is signed so that an offset past the oldest message goes negative and leaves
        // just the total. Each id must belong to an existing message, since the lookup result is
        // dereferenced directly.
        const std::vector<qint64>& ids = world.dialog(me.uid, peer);
        QJsonArray out{qint64(ids.size())};
        // Newest first: the offset counts back from the newest message.
        for (qsizetype i = qsizetype(ids.size()) - 1 - offset, n = 0; i >= 0 && n < count; --i, ++n)
            out.append(MessageObject(*world.message(ids[size_t(i)]), me.uid, true));
        return {out};
    }
    if (method == QLatin1String("messages.send")) {
        const int peer = IntParam(params, "uid", 0);
        const QString text = params.value(QStringLiteral("message"));
        if (!world.person(peer) || peer == me.uid)
            return MissingParameter("uid");
        // Only the test uses the trimmed text; the message is sent with its spaces as given.
        if (text.trimmed().isEmpty())
            return MissingParameter("message");
        return {world.send(me.uid, peer, params.value(QStringLiteral("title")), text)};
    }
    // Unknown ids and messages to others are passed over without an error, and the answer is 1
    // even when nothing changed.
    if (method == QLatin1String("messages.markAsRead")) {
        for (const QString& text : params.value(QStringLiteral("mids")).split(u',', Qt::SkipEmptyParts)) {
            const Message* m = world.message(text.trimmed().toLongLong());
            // Only the receiver can mark a message read.
            if (m && m->to == me.uid)
                world.markRead(m->mid);
        }
        return {1};
    }

    if (method == QLatin1String("activity.get")) {
        const int uid = IntParam(params, "uid", me.uid);
        return ActivityGet(world, uid);
    }
    if (method == QLatin1String("activity.set")) {
        const QString text = params.value(QStringLiteral("text"));
        return {world.setStatus(me.uid, text)};
    }
    // Differs from activity.get in that an unknown uid gives an empty text instead of an error.
    if (method == QLatin1String("status.get")) {
        const Person* p = world.person(IntParam(params, "uid", me.uid));
        const QString text = p && !p->statuses.empty() ? p->statuses.back().text : QString();
        return {QJsonObject{{"text", WebText::EscapeText(text)}}};
    }
    if (method == QLatin1String("activity.getNews")) {
        const auto all = FriendStatuses(world, me);
        QJsonArray page;
        // The mere presence of timestamp selects this form, and offset is then ignored. A value
        // that is no number reads as 0.
        if (params.contains(QStringLiteral("timestamp"))) {
            // Everything from the given time on (newest first), as a page with its count.
            const qint64 since = params.value(QStringLiteral("timestamp")).toLongLong();
            const int count = std::clamp(IntParam(params, "count", 100), 0, 100);
            // The list is newest first, so the size limit cuts off the oldest matches.
            for (const auto& [p, s] : all)
                if (s->time >= since && page.size() < count)
                    page.append(StatusObject(*p, *s));
            // The count goes in last because the loop uses the page size as its limit. It tells
            // how many rows follow, whereas the paged form below starts with the total of all
            // statuses.
            page.prepend(qint64(page.size()));
            return {page};
        }
        const int offset = std::max(0, IntParam(params, "offset", 0));
        const int count = std::clamp(IntParam(params, "count", 20), 0, 100);
        page.append(qint64(all.size()));
        for (size_t i = size_t(offset); i < all.size() && i < size_t(offset + count); ++i)
            page.append(StatusObject(*all[i].first, *all[i].second));
        return {page};
    }
    if (method == QLatin1String("activity.getHistory")) {
        const Person* p = world.person(IntParam(params, "uid", me.uid));
        if (!p)
            return ApiResult::error(113, QStringLiteral("Invalid user id"));
        QJsonArray out{qint64(p->statuses.size())};
        for (auto it = p->statuses.rbegin(); it != p->statuses.rend(); ++it)
            out.append(StatusObject(*p, *it));
        return {out};
    }

    if (method == QLatin1String("audio.get")) {
        // No leading count: every element is a record.
        QJsonArray out;
        for (const AudioItem& a : me.audio)
            out.append(QJsonObject{{"aid", a.aid},
                                   {"owner_id", me.uid},
                                   {"artist", a.artist},
                                   {"title", a.title},
                                   {"duration", a.duration},
                                   {"url", urls.site + QStringLiteral("/audio/%1.mp3").arg(a.aid)}});
        return {out};
    }
    if (method == QLatin1String("video.get")) {
        QJsonArray out{qint64(me.video.size())};
        for (const VideoItem& v : me.video)
            out.append(QJsonObject{{"vid", v.vid},
                                   {"owner_id", me.uid},
                                   {"title", v.title},
                                   {"description", ""},
                                   {"duration", v.duration},
                                   {"link", QStringLiteral("video%1_%2").arg(me.uid).arg(v.vid)},
                                   {"image", urls.site + QStringLiteral("/pic/v/%1.jpg").arg(v.vid)}});
        return {out};
    }
    if (method == QLatin1String("photos.getAll")) {
        const int offset = std::max(0, IntParam(params, "offset", 0));
        const int count = std::clamp(IntParam(params, "count", 20), 0, 100);
        QJsonArray out{qint64(me.photos.size())};
        // The creation time is computed from the position: index 0 is now, index 3 is 259200
        // seconds earlier. It uses the overall index, so paging does not shift it.
        for (size_t i = size_t(offset); i < me.photos.size() && i < size_t(offset + count); ++i) {
            const PhotoItem& p = me.photos[i];
            out.append(QJsonObject{{"pid", p.pid},
                                   {"aid", p.aid},
                                   {"owner_id", me.uid},
                                   {"src", urls.site + QStringLiteral("/pic/p/%1.jpg").arg(p.pid)},
                                   {"src_small", urls.site + QStringLiteral("/pic/p/%1_s.jpg").arg(p.pid)},
                                   {"src_big", urls.site + QStringLiteral("/pic/p/%1.jpg").arg(p.pid)},
                                   {"created", world.now() - qint64(i) * 86400}});
        }
        return {out};
    }
    // Reached only when no branch above has matched; a new method needs its branch before this
    // line.
    return ApiResult::error(3, QStringLiteral("Unknown method passed"));
}
} // namespace

// The lock comes before the account lookup and lasts until the answer is built, because Call works
// on the account in place.
ApiResult CallMethod(Service& service, int uid, const QString& method, const ApiParams& params) {
    std::lock_guard lock(service.world.mutex);
    Account* me = service.world.account(uid);
    if (!me)
        return ApiResult::error(5, QStringLiteral("User authorization failed"));
    return Call(service, service.world, *me, method, params);
}
