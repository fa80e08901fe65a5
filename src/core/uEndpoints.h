#pragma once
#include <QString>
#include <QStringList>

// Where the service lives. Each is a base URL with scheme and no trailing slash; the built-in
// defaults are the real service over https, and the command line can point all of them at
// the local service.
struct TEndpoints {
    QString site = QStringLiteral("https://vk.com");
    QString login = QStringLiteral("https://login.vk.com");
    QString api = QStringLiteral("https://api.vk.com");
    QString update = QStringLiteral("https://taq.example.org");
};

TEndpoints& Endpoints();

// Reads --service-url URL (all four at once) and --site-url, --login-url, --api-url,
// --update-url (one each) from the arguments. Returns an error text for a bad value.
QString ApplyEndpointArguments(const QStringList& arguments, TEndpoints& endpoints);
