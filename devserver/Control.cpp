/*
 * Dispatches a POST by its path, with the arguments in a JSON object, and changes or reports the
 * state of the service. Fault and captcha calls come first and run without a lasting world lock.
 * The rest hold the world mutex until they return, and those after /update also need a known
 * account, so the position of a branch decides what it may rely on.
 */
#include "Service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The control endpoint: JSON over POST on its own port, for tests and demos to inject events and
// faults. devserver/README.md lists every call.

namespace {
HttpResponse Bad(const QString& why) {
    HttpResponse r = HttpResponse::json(QJsonObject{{"ok", false}, {"error", why}});
    r.status = 400;
    return r;
}

// "ok" is inserted last and would replace a member of that name in extra.
HttpResponse Ok(QJsonObject extra = {}) {
    extra.insert("ok", true);
    return HttpResponse::json(extra);
}

// Accepts a number or a string: 7 and "7" both give "7". A missing argument gives an empty string.
QString AccountArgument(const QJsonObject& args) {
    const QJsonValue v = args.value("account");
    return v.isDouble() ? QString::number(v.toInt()) : v.toString();
}
} // namespace

HttpResponse Service::handleControl(const HttpRequest& request) {
    if (request.method != "POST")
        return Bad(QStringLiteral("use POST with a JSON object"));
    QJsonParseError parseError;
    // An empty body counts as {}, so calls without arguments need not send one. Valid JSON that is
    // not an object, such as an array, is refused below.
    const QJsonDocument doc =
        QJsonDocument::fromJson(request.body.isEmpty() ? QByteArray("{}") : request.body, &parseError);
    if (!doc.isObject())
        return Bad(QStringLiteral("the body is not a JSON object: ") + parseError.errorString());
    const QJsonObject args = doc.object();
    const QByteArray& path = request.path;

    if (path == "/fault") {
        Fault f;
        if (!Faults::parseAction(args.value("fault").toString(), f.action))
            return Bad(QStringLiteral("unknown fault"));
        if (!Faults::parseKind(args.value("what").toString(), f.kind))
            return Bad(QStringLiteral("unknown request kind"));
        f.count = args.value("count").toInt(1);
        f.ms = args.value("ms").toInt(35000);
        f.method = args.value("method").toString();
        f.after = args.value("after").toBool(false);
        // A method restricts a fault to API requests, so another kind contradicts it. Any is
        // accepted and narrowed to Api just below.
        if (!f.method.isEmpty() && f.kind != RequestKind::Api && f.kind != RequestKind::Any)
            return Bad(QStringLiteral("a method is only called by API requests"));
        if (!f.method.isEmpty())
            f.kind = RequestKind::Api;
        if (args.contains("account")) {
            // Locked for the lookup only; the fault keeps the uid, not the account.
            std::lock_guard lock(world.mutex);
            const Account* a = world.findAccount(AccountArgument(args));
            if (!a)
                return Bad(QStringLiteral("unknown account"));
            f.account = a->uid;
        }
        // Armed after all checks, so a refused call leaves no fault behind.
        faults.arm(f);
        return Ok();
    }
    if (path == "/clear-faults") {
        faults.clear();
        return Ok();
    }
    if (path == "/captcha") {
        QByteArray sid;
        // Auth takes its own mutex here, before the world mutex is locked further down.
        const QByteArray key = auth.captchaKey(args.value("sid").toString().toLatin1(), &sid);
        if (key.isEmpty())
            return Bad(QStringLiteral("no such captcha"));
        return Ok({{"sid", QString::fromLatin1(sid)}, {"key", QString::fromLatin1(key)}});
    }

    std::lock_guard lock(world.mutex);
    if (path == "/presence" || path == "/status") {
        const int uid = args.value("uid").toInt();
        if (!world.person(uid))
            return Bad(QStringLiteral("unknown uid"));
        if (path == "/presence") {
            // Without "online" the person comes online.
            world.setOnline(uid, args.value("online").toBool(true));
            return Ok();
        }
        const QString text = args.value("text").toString();
        if (text.isEmpty())
            return Bad(QStringLiteral("a status needs a text"));
        return Ok({{"id", world.setStatus(uid, text)}});
    }
    if (path == "/update") {
        // A missing or non-string member keeps the present value, so version and notes can be
        // changed separately.
        world.updateVersion = args.value("version").toString(world.updateVersion);
        world.updateNotes = args.value("notes").toString(world.updateNotes);
        return Ok();
    }

    // Every call below acts on this account. A mistyped path without a valid account is therefore
    // answered with "unknown account", not "unknown control call".
    Account* account = world.findAccount(AccountArgument(args));
    if (!account)
        return Bad(QStringLiteral("unknown account"));
    if (path == "/message") {
        // The account is the receiver, and the sender must be another existing person.
        const int from = args.value("from").toInt();
        const QString text = args.value("text").toString();
        if (!world.person(from) || from == account->uid)
            return Bad(QStringLiteral("unknown sender"));
        if (text.isEmpty())
            return Bad(QStringLiteral("a message needs a text"));
        return Ok({{"mid", world.send(from, account->uid, args.value("title").toString(), text)}});
    }
    if (path == "/read") {
        // The peer reads what the account sent: one message, or all its unread ones.
        int count = 0;
        // A missing mid reads as 0 and stands for all messages. markRead() comes last in the
        // condition, so it runs only for messages that match, and only those it reports as changed
        // are counted.
        const qint64 mid = args.value("mid").toInteger();
        for (Message& m : world.messages)
            if (m.from == account->uid && !m.read && (mid == 0 || m.mid == mid) && world.markRead(m.mid))
                ++count;
        return Ok({{"count", count}});
    }
    if (path == "/counters") {
        // Counters not named in the call keep their values.
        FeedCounters& c = account->counters;
        c.friends = args.value("friends").toInt(c.friends);
        c.groups = args.value("groups").toInt(c.groups);
        c.photos = args.value("photos").toInt(c.photos);
        c.videos = args.value("videos").toInt(c.videos);
        c.events = args.value("events").toInt(c.events);
        return Ok();
    }
    if (path == "/messages") {
        const int peer = args.value("with").toInt();
        const int count = std::max(1, args.value("count").toInt(50));
        const std::vector<qint64>& ids = world.dialog(account->uid, peer);
        QJsonArray out;
        // Takes the last messages, oldest first: 80 ids with count 50 start at index 30. The sizes
        // are compared before subtracting because an unsigned difference would wrap around.
        for (size_t i = ids.size() > size_t(count) ? ids.size() - size_t(count) : 0; i < ids.size(); ++i) {
            const Message* m = world.message(ids[i]);
            // The text goes out as stored, without the HTML escaping of the API answers.
            out.append(QJsonObject{{"mid", m->mid},
                                   {"from", m->from},
                                   {"to", m->to},
                                   {"date", m->date},
                                   {"text", m->text},
                                   {"read", m->read}});
        }
        return Ok({{"messages", out}, {"total", qint64(ids.size())}});
    }
    if (path == "/history-asks") {
        QJsonArray out;
        for (const World::HistoryAsk& ask : world.historyAsks) {
            if (ask.account == account->uid)
                out.append(QJsonArray{ask.peer, ask.offset, ask.count});
        }
        // Clearing follows the collecting, so the call still returns what it removes. Other
        // accounts' entries stay.
        if (args.value("clear").toBool())
            std::erase_if(world.historyAsks,
                          [account](const World::HistoryAsk& ask) { return ask.account == account->uid; });
        return Ok({{"asks", out}});
    }
    return Bad(QStringLiteral("unknown control call"));
}
