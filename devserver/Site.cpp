/*
 * Builds the small pages and files the router hands out as finished responses. Those that show the
 * world's data read it under the world's mutex.
 */
#include "Service.h"
#include "WebText.h"

#include <QJsonObject>

// Pages of the site host besides the sign-in: the feed counters and plain pages; and the
// update host's version file.

HttpResponse PlainPage(const QString& title, const QString& text) {
    // Both strings are escaped, so markup in them shows as plain text.
    HttpResponse r;
    r.body = "<html><head><meta charset=\"utf-8\"><title>" + WebText::EscapeHtml(title).toUtf8() +
             "</title></head><body><p>" + WebText::EscapeHtml(text).toUtf8() + "</p></body></html>";
    return r;
}

HttpResponse FeedCountersPage(Service& service, const HttpRequest& request) {
    const int uid = service.auth.browserAccount(request);
    // Held until the answer is built, because the account pointer refers into the world.
    std::lock_guard lock(service.world.mutex);
    const Account* a = service.world.account(uid);
    // Without a known account the answer is an empty object, not an error status.
    if (!a)
        return HttpResponse::json(QJsonObject{});
    auto count = [](int n) { return QJsonObject{{"count", n}}; };
    return HttpResponse::json(QJsonObject{{"user", QJsonObject{{"id", a->uid}}},
                                          {"friends", count(a->counters.friends)},
                                          {"groups", count(a->counters.groups)},
                                          {"photos", count(a->counters.photos)},
                                          {"videos", count(a->counters.videos)},
                                          {"events", count(a->counters.events)}});
}

HttpResponse VersionFile(Service& service) {
    std::lock_guard lock(service.world.mutex);
    // Version "1.2" with notes "a\nb" gives "1.2\r\na\r\nb". The notes are copied first, so
    // replace leaves the world's own text alone.
    QString text = service.world.updateVersion;
    if (!service.world.updateNotes.isEmpty())
        text += QStringLiteral("\r\n") +
                QString(service.world.updateNotes).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return HttpResponse::text(text.toUtf8());
}
