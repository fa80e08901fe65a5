#pragma once
#include "HttpTypes.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <mutex>
#include <optional>

class Service;

// An application session as the API knows it.
struct AppSession {
    int uid = 0;
    QByteArray sid;
    QByteArray secret;
    qint64 expire = 0;
};

// The web sign-in: the log-in probe with its captcha, the credentials form, the authorization
// page with its hash, the grant and the fallback form, and the sessions they hand out.
class Auth {
public:
    explicit Auth(Service& service) : service(service) {}

    HttpResponse loginProbe(const HttpRequest& request); // step 1: POST site /login.php op=a_login_attempt
    HttpResponse captchaPicture(const HttpRequest& request);
    HttpResponse credentials(const HttpRequest& request);   // step 2: POST login /?act=login
    HttpResponse landing(const HttpRequest& request);       // where step 2 relocates to
    HttpResponse authorization(const HttpRequest& request); // step 3: GET site /login.php?app=8...
    HttpResponse grant(const HttpRequest& request);         // step 4: POST site /login.php act=auth_result
    HttpResponse fallback(const HttpRequest& request);      // step 5: POST login / app=8

    std::optional<AppSession> session(const QByteArray& sid);
    // The account a browser request speaks for: its remixsid cookie, or else the account that
    // passed the credentials step last (the local service has one user at a time).
    int browserAccount(const HttpRequest& request);
    // The characters of a captcha (for tests); the newest captcha when sid is empty.
    QByteArray captchaKey(const QByteArray& sid, QByteArray* sidOut);

private:
    AppSession newSession(int uid);
    int siteSessionAccount(const QByteArray& remixsid);
    HttpResponse failedLanding(int m, const QString& email);

    Service& service;
    std::mutex mutex;
    std::map<QByteArray, QByteArray> captchas; // sid -> characters
    QByteArray newestCaptcha;
    qint64 captchaSolvedAt = 0;                // when a probe last passed with a right captcha
    std::map<QByteArray, int> siteSessions;    // remixsid -> uid
    std::map<QByteArray, QByteArray> landings; // one-time landing token -> remixsid
    std::map<QByteArray, int> authHashes;      // auth_hash -> uid
    std::map<QByteArray, AppSession> sessions; // sid -> session
    int lastSignedIn = 0;
    bool captchaPending = false;
};
