#pragma once
#include "Auth.h"
#include "Faults.h"
#include "HttpTypes.h"
#include "LongPoll.h"
#include "Pictures.h"
#include "World.h"

#include <QString>

// Base URLs of our hosts, with scheme and without a trailing slash.
struct ServiceUrls {
    QString site, login, api, update, control;
    QString pollServer; // what getLongPollServer answers as "server": host:port/path
};

// Everything the local service is: the world, the sign-in state, the long-poll keys, armed
// faults and the picture cache, plus the routing of requests to them. Handlers run on the HTTP
// library's worker threads; each part guards its own state.
class Service {
public:
    Service();

    World world;
    Faults faults;
    ServiceUrls urls;
    Auth auth;
    LongPoll longPoll;
    Pictures pictures;

    // A request to the site, login or API host (every such port serves every path).
    HttpResponse handle(const HttpRequest& request);
    // A request to the control endpoint.
    HttpResponse handleControl(const HttpRequest& request);

    // Waits up to `ms` milliseconds, or less when the service stops.
    void pause(int ms);
    void stop();

private:
    HttpResponse route(const HttpRequest& request, RequestKind kind);
    // The kind of a request, the account it speaks for and, for the API, the method called.
    RequestKind classify(const HttpRequest& request, int& account, QString& method);
};

// Site pages (Site.cpp).
HttpResponse FeedCountersPage(Service& service, const HttpRequest& request);
HttpResponse VersionFile(Service& service);
HttpResponse PlainPage(const QString& title, const QString& text);

// The API endpoint (Api.cpp).
HttpResponse ApiEndpoint(Service& service, const HttpRequest& request);
