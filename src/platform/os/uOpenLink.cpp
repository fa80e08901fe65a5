/*
 * Turns a link's text into a URL and hands it to the desktop when its scheme is one of a few.
 * LinkTargetUrl makes the whole decision and tells a refusal by an empty QUrl, which OpenLink
 * logs.
 */
#include "platform/os/uOpenLink.h"

#include <QDesktopServices>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLinks, "taq.links")

QUrl LinkTargetUrl(const QString& target) {
    QString address = target.trimmed();
    if (address.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        address.prepend(QLatin1String("http://"));
    else if (address.startsWith(QLatin1String("ftp."), Qt::CaseInsensitive))
        address.prepend(QLatin1String("ftp://"));
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme(); // QUrl keeps schemes in lower case
    if (scheme == QLatin1String("mailto")) {
        // The address alone: a query could make the mail program attach a file.
        if (url.path().isEmpty())
            return {};
        return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp"))
        return url.host().isEmpty() ? QUrl() : url;
    return {};
}

bool OpenLink(const QString& target) {
    const QUrl url = LinkTargetUrl(target);
    if (url.isEmpty()) {
        qCWarning(lcLinks) << "link not opened:" << target.left(200);
        return false;
    }
    return QDesktopServices::openUrl(url);
}
