/*
 * Answers a request in three steps: its path decides the kind, that kind with the account and API
 * method decides which armed fault applies, and the matching page or endpoint then runs unless the
 * fault replaces it. Pausing and stopping share the world's mutex and condition variable, so a
 * stop cuts pauses short.
 */
#include "Service.h"

#include <QByteArray>
#include <QJsonObject>

#include <chrono>

// Members are built in declaration order, so world exists when longPoll receives it. longPoll and
// pictures do not exist yet while auth is built, so its constructor must not use them.
Service::Service() : auth(*this), longPoll(world) {}

void Service::pause(int ms) {
    std::unique_lock lock(world.mutex);
    // Queued long-poll updates notify this variable too. The predicate sends the thread back to
    // waiting after those, so only stopping ends the pause early.
    world.changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return world.stopping; });
}

void Service::stop() {
    // Setting the flag under the mutex keeps a pausing thread from testing it just before the
    // change and then missing the notification.
    std::lock_guard lock(world.mutex);
    world.stopping = true;
    world.changed.notify_all();
}

// The account stays 0 for kinds other than Api and Poll, and for an API call whose sid has no
// session.
RequestKind Service::classify(const HttpRequest& request, int& account, QString& method) {
    account = 0;
    method.clear();
    const QByteArray& path = request.path;
    if (path == "/api.php") {
        // A POST is judged by its body alone. When a name is repeated, the last method and the
        // last sid with a session win.
        const FormPairs& form = request.method == "POST" ? request.form : request.query;
        for (const auto& p : form) {
            if (p.first == "sid")
                if (auto s = auth.session(p.second))
                    account = s->uid;
            if (p.first == "method")
                method = QString::fromUtf8(p.second);
        }
        return RequestKind::Api;
    }
    if (path == "/im") {
        std::lock_guard lock(world.mutex);
        account = longPoll.accountOfKey(request.queryValue("key"));
        return RequestKind::Poll;
    }
    if (path == "/feed2.php")
        return RequestKind::Feed;
    if (path == "/taq.ver")
        return RequestKind::Update;
    if (path.startsWith("/pic/") || path.startsWith("/images/"))
        return RequestKind::Picture;
    return RequestKind::Signin;
}

HttpResponse Service::handle(const HttpRequest& request) {
    int account = 0;
    QString method;
    const RequestKind kind = classify(request, account, method);
    const Fault fault = faults.take(kind, account, method);
    // A fault on the answer only: the request has its effect first.
    HttpResponse done;
    if (fault.after)
        done = route(request, kind);
    switch (fault.action) {
    case FaultAction::Http500:
        return HttpResponse::error(500, "Internal Server Error");
    case FaultAction::Drop: {
        HttpResponse r;
        r.drop = true;
        return r;
    }
    case FaultAction::Failed: {
        std::lock_guard lock(world.mutex);
        longPoll.forget(request.queryValue("key"));
        return HttpResponse::json(QJsonObject{{"failed", 2}});
    }
    case FaultAction::Delay:
        pause(fault.ms);
        break;
    default:
        break;
    }
    // With fault.after the request has already run; routing it again would repeat its effect, such
    // as sending a message twice.
    HttpResponse response = fault.after ? done : route(request, kind);
    // Integer division: a body of 101 bytes keeps its first 50.
    if (fault.action == FaultAction::Truncate)
        response.body.truncate(response.body.size() / 2);
    return response;
}

HttpResponse Service::route(const HttpRequest& request, RequestKind kind) {
    const QByteArray& path = request.path;
    const bool post = request.method == "POST";
    switch (kind) {
    case RequestKind::Api:
        return ApiEndpoint(*this, request);
    case RequestKind::Poll:
        return longPoll.check(request);
    case RequestKind::Feed:
        return FeedCountersPage(*this, request);
    case RequestKind::Update:
        return VersionFile(*this);
    case RequestKind::Picture:
        return pictures.serve(world, path);
    default:
        break;
    }
    // Sign-in paths are told apart by method and parameters, and the first match wins.
    if (path == "/login.php") {
        if (post && request.formValue("op") == "a_login_attempt")
            return auth.loginProbe(request);
        if (post && request.formValue("act") == "auth_result")
            return auth.grant(request);
        if (!post && request.hasQuery("app"))
            return auth.authorization(request);
        if (!post && (request.hasQuery("m") || request.queryValue("act") == "slogin"))
            return auth.landing(request);
        // Any other visit (the client's keep-online request among them).
        return PlainPage(QStringLiteral("Taq devserver"), QStringLiteral("Вы на сайте."));
    }
    if (path == "/captcha.php")
        return auth.captchaPicture(request);
    if (path == "/" && post) {
        if (request.queryValue("act") == "login")
            return auth.credentials(request);
        if (request.hasForm("app"))
            return auth.fallback(request);
    }
    if (path == "/")
        return PlainPage(QStringLiteral("Taq devserver"), QStringLiteral("Локальный сервис для Taq."));
    return HttpResponse::error(404, "Not Found");
}
