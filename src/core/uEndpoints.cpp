/*
 * Holds one process-wide set of base URLs and overwrites its entries from command-line arguments.
 * Arguments are handled left to right, so a later option overrides an earlier one, and the first
 * bad value ends the scan.
 */
#include "uEndpoints.h"

#include <QUrl>

TEndpoints& Endpoints() {
    static TEndpoints endpoints;
    return endpoints;
}

namespace {
QString NormalisedBase(const QString& text) {
    QString base = text.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}
} // namespace

QString ApplyEndpointArguments(const QStringList& arguments, TEndpoints& endpoints) {
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // The entries this option sets; unused places stay null and are skipped when the value is
        // stored.
        QString* targets[4] = {nullptr, nullptr, nullptr, nullptr};
        if (arg == QLatin1String("--service-url")) {
            targets[0] = &endpoints.site;
            targets[1] = &endpoints.login;
            targets[2] = &endpoints.api;
            targets[3] = &endpoints.update;
        } else if (arg == QLatin1String("--site-url")) {
            targets[0] = &endpoints.site;
        } else if (arg == QLatin1String("--login-url")) {
            targets[0] = &endpoints.login;
        } else if (arg == QLatin1String("--api-url")) {
            targets[0] = &endpoints.api;
        } else if (arg == QLatin1String("--update-url")) {
            targets[0] = &endpoints.update;
        } else {
            // Unknown arguments are passed over without an error.
            continue;
        }
        if (i + 1 >= arguments.size())
            return QStringLiteral("%1 needs a URL").arg(arg);
        // The increment consumes the value, so the loop does not read it as an option.
        const QString base = NormalisedBase(arguments[++i]);
        const QUrl url(base);
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
            url.host().isEmpty())
            return QStringLiteral("%1: not an http or https URL: %2").arg(arg, base);
        // Reached only after validation, so a rejected value changes no entry.
        for (QString* t : targets)
            if (t)
                *t = base;
    }
    // A null string reports success.
    return QString();
}
