#pragma once
// The process-wide cookie jar. Cookies are filed under a domain key (the last two labels of the
// host, see CookieDomainKey), at most one entry per name (names compared without letter case),
// kept exactly as received and never saved. Every HTTP request of the program reads it; the
// set-cookie values of its answers write it.

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

struct TCookie {
    QString domain;      // the domain key, compared exactly
    QStringList entries; // "name=value" texts in arrival order
};

// The domain key of a URL or of a cookie's domain attribute: scheme removed, the text before
// the first "/", its last two dot-separated labels ("login.site.tld" gives "site.tld", a host
// without a dot such as "intranet" gives ".intranet"; the port stays: "127.0.0.1:8001" gives
// "0.1:8001"); "." gives the empty key.
QString CookieDomainKey(const QString& urlOrDomain);

class TCookieList {
public:
    // Files one Set-Cookie header value received for a request to requestUrl. A value without
    // ";" is ignored, and so is a cookie with a domain attribute the request's host does not
    // lie inside. A domain given as the first attribute gives the key; otherwise the request's
    // own key is used.
    void ReceiveSetCookie(const QString& value, const QString& requestUrl);
    // Stores an entry under an explicit key, replacing an entry of the same name in place.
    void PutCookie(const QString& domainKey, const QString& entry);
    // Empties the entries of one key (the key itself stays).
    void ClearDomain(const QString& domainKey);
    void Clear();

    // The Cookie header for a request: "a=1; b=2;" or empty when the key holds nothing.
    QString CookieHeader(const QString& url) const;
    // A copy of the whole jar, in order.
    QList<TCookie> Cookies() const;

private:
    mutable QMutex mutex_; // the long-poll and update threads read while the main thread writes
    QList<TCookie> cookies_;
};

// The one jar of the process.
TCookieList& CookieJar();
