#pragma once
#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <utility>
#include <vector>

// The server's own view of one HTTP exchange, free of the HTTP library: handlers take an
// HttpRequest and fill an HttpResponse, and only HttpServer.cpp talks to the library.

// Which of our listening sockets a request came in on.
enum class Host { Site, Login, Api, Control };

using FormPairs = QList<QPair<QByteArray, QByteArray>>; // names and values, percent-decoded bytes

struct HttpRequest {
    Host host = Host::Site;
    QByteArray method; // "GET", "POST"
    QByteArray path;   // without the query
    FormPairs query;   // decoded query pairs
    FormPairs form;    // decoded body pairs (POST with a form body)
    QByteArray body;   // raw body
    QByteArray cookieHeader;

    QByteArray queryValue(const char* name) const;
    bool hasQuery(const char* name) const;
    QByteArray formValue(const char* name) const;
    bool hasForm(const char* name) const;
    QByteArray cookie(const char* name) const;
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    bool drop = false; // close the connection after the headers, without a body

    static HttpResponse json(const QJsonValue& value);
    static HttpResponse text(const QByteArray& body,
                             const QByteArray& contentType = "text/plain; charset=utf-8");
    static HttpResponse relocation(const QString& location);
    static HttpResponse error(int status, const QByteArray& message);
};
