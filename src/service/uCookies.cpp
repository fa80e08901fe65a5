#include "uCookies.h"

#include "service/uTextUtils.h"

#include <QUrl>

QString CookieDomainKey(const QString& urlOrDomain) {
    QString text = urlOrDomain;
    text.remove(QStringLiteral("https://"), Qt::CaseInsensitive);
    text.remove(QStringLiteral("http://"), Qt::CaseInsensitive);
    const qsizetype slash = text.indexOf(u'/');
    if (slash >= 0)
        text.truncate(slash);
    const QStringList labels = text.split(u'.');
    QString key =
        labels.size() >= 2 ? labels[labels.size() - 2] + u'.' + labels.last() : u'.' + labels.last();
    if (key == QLatin1String("."))
        key.clear();
    return key;
}

namespace {
QString EntryName(const QString& entry) {
    const qsizetype eq = entry.indexOf(u'=');
    return eq < 0 ? entry : entry.left(eq);
}

// Whether a host lies inside a cookie domain (".site.tld" or "site.tld").
bool HostInsideDomain(const QString& host, QString domain) {
    while (domain.startsWith(u'.'))
        domain.remove(0, 1);
    if (domain.isEmpty() || host.isEmpty())
        return false;
    const QString h = host.toLower();
    domain = domain.toLower();
    return h == domain || h.endsWith(u'.' + domain);
}

// Whether a cookie names, in any of its attributes, a domain the host does not lie inside.
bool NamesForeignDomain(const QString& value, const QString& host) {
    const QStringList attributes = value.split(u';');
    for (qsizetype i = 1; i < attributes.size(); ++i) {
        const QString attribute = attributes[i].trimmed();
        if (!attribute.startsWith(QLatin1String("domain="), Qt::CaseInsensitive))
            continue;
        const QString domain = attribute.mid(7).trimmed();
        if (!CookieDomainKey(domain).isEmpty() && !HostInsideDomain(host, domain))
            return true;
    }
    return false;
}
} // namespace

void TCookieList::ReceiveSetCookie(const QString& value, const QString& requestUrl) {
    const QRegularExpressionMatch m =
        MakeRegex(QStringLiteral("(.*?);.*?(?:domain=(.*?))?(?:$|;)")).match(value);
    if (!m.hasMatch())
        return;
    const QUrl url(requestUrl);
    // A cookie meant for another site is not planted anywhere, not even under this host.
    if (NamesForeignDomain(value, url.host()))
        return;
    QString key = CookieDomainKey(requestUrl);
    // Only a domain given as the first attribute chooses the key.
    const QString domainKey = CookieDomainKey(m.captured(2).trimmed());
    if (!domainKey.isEmpty()) {
        key = domainKey;
        // Cookies ignore ports, but keys keep them: a service on an explicit port keeps its own
        // key so its requests find the cookie again.
        if (url.port() >= 0)
            key += u':' + QString::number(url.port());
    }
    PutCookie(key, m.captured(1));
}

void TCookieList::PutCookie(const QString& domainKey, const QString& entry) {
    QMutexLocker lock(&mutex_);
    TCookie* cookie = nullptr;
    for (TCookie& c : cookies_) {
        if (c.domain == domainKey) {
            cookie = &c;
            break;
        }
    }
    if (!cookie) {
        cookies_.append(TCookie{domainKey, {}});
        cookie = &cookies_.last();
    }
    const QString name = EntryName(entry);
    for (QString& e : cookie->entries) {
        if (EntryName(e).compare(name, Qt::CaseInsensitive) == 0) {
            e = entry;
            return;
        }
    }
    cookie->entries.append(entry);
}

void TCookieList::ClearDomain(const QString& domainKey) {
    QMutexLocker lock(&mutex_);
    for (TCookie& c : cookies_)
        if (c.domain == domainKey)
            c.entries.clear();
}

void TCookieList::Clear() {
    QMutexLocker lock(&mutex_);
    cookies_.clear();
}

QString TCookieList::CookieHeader(const QString& url) const {
    const QString key = CookieDomainKey(url);
    QMutexLocker lock(&mutex_);
    for (const TCookie& c : cookies_) {
        if (c.domain != key)
            continue;
        QString header;
        for (const QString& e : c.entries) {
            if (!header.isEmpty())
                header += u' ';
            header += e + u';';
        }
        return header;
    }
    return QString();
}

QList<TCookie> TCookieList::Cookies() const {
    QMutexLocker lock(&mutex_);
    return cookies_;
}

TCookieList& CookieJar() {
    static TCookieList jar;
    return jar;
}
