/*
 * Signs a browser in step by step, each step leaving something the next one checks. The probe may
 * demand a captcha, the credentials give a remixsid cookie, the authorization page turns that
 * cookie into a hash, and the grant trades the hash for an application session that session()
 * finds again by sid. The fallback form hands out a session without a hash. The maps and flags
 * that link the steps are shared by all requests and guarded by the Auth mutex.
 */
#include "Auth.h"

#include "core/uCodePage.h"
#include "Service.h"
#include "WebText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringDecoder>

namespace {
// The authorization page prints this id, and grant and fallback refuse a form that names another.
constexpr int kAppId = 8;
constexpr qint64 kCaptchaValidity = 600; // seconds a solved captcha lets a captcha account in

// Letters must stay lower case, because loginProbe lowers the typed key before comparing. The size
// less one keeps the terminating zero out of the draw.
QByteArray CaptchaCharacters() {
    static const char alphabet[] = "23456789abcdehkmnpqrstuvxyz";
    QByteArray out;
    for (int i = 0; i < 5; ++i)
        out.append(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return out;
}

// Twelve digits: the first is drawn from 1 to 9, so the number never starts with a zero, and
// eleven more follow.
QByteArray CaptchaSid() {
    QByteArray out = QByteArray::number(1 + QRandomGenerator::system()->bounded(9));
    for (int i = 0; i < 11; ++i)
        out.append(char('0' + QRandomGenerator::system()->bounded(10)));
    return out;
}

// Credentials come as URL-encoded bytes of the Windows-1251 code page; a browser sends UTF-8.
QStringList TextCandidates(const QByteArray& bytes) {
    // The code page reading is always there, so callers may use front(). Plain ASCII reads the
    // same both ways and gives one candidate.
    QStringList out{FromAnsi(bytes)};
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The conversion to QString runs the decoder, so it has to come before hasError() is asked.
    const QString asUtf8 = utf8(bytes);
    if (!utf8.hasError() && asUtf8 != out.front())
        out.append(asUtf8);
    return out;
}
} // namespace

HttpResponse Auth::loginProbe(const HttpRequest& request) {
    const QByteArray sid = request.formValue("captcha_sid");
    const QByteArray key = request.formValue("captcha_key").trimmed().toLower();
    std::lock_guard lock(mutex);
    bool demand = false;
    // An unknown sid is treated as no answer at all. The count() test also keeps the [] below from
    // adding an empty entry.
    if (!sid.isEmpty() && captchas.count(sid)) {
        const bool right = captchas[sid] == key;
        // Removed whether the key was right or wrong, so each captcha can be answered once; the
        // comparison has to come first.
        captchas.erase(sid);
        if (right) {
            captchaPending = false;
            captchaSolvedAt = service.world.now();
            return HttpResponse::text("vklogin");
        }
        // A wrong key brings a new captcha even when none was pending.
        demand = true;
    }
    // A right answer has already returned, so an armed captcha fault is left for a later probe.
    if (service.faults.takeSignin(FaultAction::Captcha))
        captchaPending = true;
    if (!demand && !captchaPending)
        return HttpResponse::text("vklogin");
    // Stays set until a right key arrives, so repeated probes without one each get a new captcha.
    captchaPending = true;
    const QByteArray newSid = CaptchaSid();
    captchas[newSid] = CaptchaCharacters();
    newestCaptcha = newSid;
    const QJsonObject answer{
        {"ok", -2},
        {"captcha_sid", QString::fromLatin1(newSid)},
        {"captcha_img", service.urls.site + "/captcha.php?s=1&sid=" + QString::fromLatin1(newSid)}};
    return HttpResponse::json(answer);
}

// The characters are copied out so that the picture is drawn without holding the mutex. The
// captcha is not used up, and its picture can be fetched again.
HttpResponse Auth::captchaPicture(const HttpRequest& request) {
    QByteArray characters;
    {
        std::lock_guard lock(mutex);
        auto it = captchas.find(request.queryValue("sid"));
        if (it == captchas.end())
            return HttpResponse::error(404, "no such captcha");
        characters = it->second;
    }
    HttpResponse r;
    r.contentType = "image/jpeg";
    r.body = service.pictures.captcha(characters);
    return r;
}

// The number m travels in the address, and landing() turns it into the error text.
HttpResponse Auth::failedLanding(int m, const QString& email) {
    return HttpResponse::relocation(service.urls.site + QStringLiteral("/login.php?m=%1&email=").arg(m) +
                                    QString::fromLatin1(WebText::FormEncode(email.toUtf8())));
}

HttpResponse Auth::credentials(const HttpRequest& request) {
    const QStringList logins = TextCandidates(request.formValue("email"));
    const QStringList passwords = TextCandidates(request.formValue("pass"));
    int uid = 0;
    bool needsCaptcha = false;
    {
        // The block ends the world lock before the Auth mutex is taken, so the two are not held
        // together here. What is needed later is copied out of the account.
        std::lock_guard worldLock(service.world.mutex);
        for (const QString& login : logins) {
            const Account* a = service.world.accountByLogin(login.trimmed());
            if (a && passwords.contains(a->password)) {
                uid = a->uid;
                needsCaptcha = a->captcha;
            }
        }
    }
    // The fault is asked for only when the credentials were right, so a failed attempt does not
    // use it up.
    if (uid == 0 || service.faults.takeSignin(FaultAction::WrongPassword))
        return failedLanding(1, logins.front());

    std::lock_guard lock(mutex);
    // Solved at 1000, a captcha still counts at 1600 but no longer at 1601.
    if (needsCaptcha && service.world.now() - captchaSolvedAt > kCaptchaValidity) {
        // The next log-in probe asks for the captcha; this attempt fails.
        captchaPending = true;
        return failedLanding(5, logins.front());
    }
    // The cookie value identifies the site session; the separate token in the address lets
    // landing() find that cookie once.
    const QByteArray remixsid = WebText::RandomHex(32);
    const QByteArray token = WebText::RandomHex(16);
    siteSessions[remixsid] = uid;
    landings[token] = remixsid;
    lastSignedIn = uid;
    HttpResponse r = HttpResponse::relocation(
        service.urls.site + "/login.php?act=slogin&to=&s=1&t=" + QString::fromLatin1(token));
    r.headers.push_back({"Set-Cookie", "remixsid=" + remixsid + "; path=/"});
    return r;
}

HttpResponse Auth::landing(const HttpRequest& request) {
    // An m in the address takes precedence over a token. Numbers other than 1 and 5, such as the 3
    // sent by authorization(), get the general text.
    if (request.hasQuery("m")) {
        const int m = request.queryValue("m").toInt();
        const QString error = m == 1   ? QStringLiteral("Неверный логин или пароль")
                              : m == 5 ? QStringLiteral("Введите код с картинки")
                                       : QStringLiteral("Не удалось войти");
        HttpResponse r = PlainPage(QStringLiteral("Вход"), QString());
        r.status = 403;
        r.body = "<html><head><meta charset=\"utf-8\"><title>Вход</title></head><body><div id=\"error\">" +
                 WebText::EscapeHtml(error).toUtf8() + "</div></body></html>";
        return r;
    }
    HttpResponse r = PlainPage(QStringLiteral("Вход"), QStringLiteral("Вы вошли на сайт."));
    std::lock_guard lock(mutex);
    auto it = landings.find(request.queryValue("t"));
    if (it != landings.end()) {
        // The site repeats the cookie on the page the log-in host relocated to.
        r.headers.push_back({"Set-Cookie", "remixsid=" + it->second + "; path=/"});
        // The token works once: a reload shows the page without the cookie. The header is built
        // first, since erasing invalidates the iterator.
        landings.erase(it);
    }
    return r;
}

// Takes no lock itself; the caller must hold the mutex. Zero means no such session.
int Auth::siteSessionAccount(const QByteArray& remixsid) {
    auto it = siteSessions.find(remixsid);
    return it == siteSessions.end() ? 0 : it->second;
}

int Auth::browserAccount(const HttpRequest& request) {
    std::lock_guard lock(mutex);
    const int uid = siteSessionAccount(request.cookie("remixsid"));
    return uid ? uid : lastSignedIn;
}

HttpResponse Auth::authorization(const HttpRequest& request) {
    if (service.faults.takeSignin(FaultAction::Step3Redirect))
        return HttpResponse::relocation(service.urls.site + "/login.php?act=auth_popup&app=8");
    std::lock_guard lock(mutex);
    // Only the cookie counts here, without the last signed-in account that browserAccount() falls
    // back to.
    const int uid = siteSessionAccount(request.cookie("remixsid"));
    if (uid == 0)
        return HttpResponse::relocation(service.urls.site + "/login.php?m=3");
    // The hash is tied to the account, and grant() compares the two.
    const QByteArray hash = WebText::RandomHex(18);
    authHashes[hash] = uid;
    HttpResponse r;
    r.body = "<html><head><meta charset=\"utf-8\"><title>Разрешение доступа</title>\n"
             "<script type=\"text/javascript\">\n"
             "var app_id = " +
             QByteArray::number(kAppId) +
             ";\n"
             "var auth_hash = '" +
             hash +
             "';\n"
             "var settings = 8192;\n"
             "</script></head>\n<body><p>Приложение Taq запрашивает доступ к Вашей странице.</p>"
             "<button id=\"allow\">Разрешить</button></body></html>";
    return r;
}

// The caller must hold the mutex. Earlier sessions of the account stay valid beside the new one,
// which lasts 86400 seconds, one day.
AppSession Auth::newSession(int uid) {
    AppSession s;
    s.uid = uid;
    s.sid = WebText::RandomHex(32);
    s.secret = WebText::RandomHex(10);
    s.expire = service.world.now() + 86400;
    sessions[s.sid] = s;
    return s;
}

HttpResponse Auth::grant(const HttpRequest& request) {
    std::lock_guard lock(mutex);
    QByteArray remixsid = request.formValue("s");
    // The form field is tried first, and the cookie only when the field names no known session.
    if (!siteSessionAccount(remixsid))
        remixsid = request.cookie("remixsid");
    const int uid = siteSessionAccount(remixsid);
    auto hash = authHashes.find(request.formValue("app_hash"));
    // The end() test must precede the look at the hash's account. A refused attempt leaves the
    // hash usable; a successful one uses it up.
    if (uid == 0 || hash == authHashes.end() || hash->second != uid ||
        request.formValue("app").toInt() != kAppId)
        return HttpResponse::text("{\"error\":\"invalid app_hash\"}");
    authHashes.erase(hash);
    const AppSession s = newSession(uid);
    const QJsonObject session{{"mid", s.uid},
                              {"sid", QString::fromLatin1(s.sid)},
                              {"secret", QString::fromLatin1(s.secret)},
                              {"expire", s.expire}};
    return HttpResponse::text(QJsonDocument(session).toJson(QJsonDocument::Compact));
}

HttpResponse Auth::fallback(const HttpRequest& request) {
    // This call locks the mutex and releases it on return, so it must stay before the lock below;
    // std::mutex cannot be taken twice by one thread.
    const int uid = browserAccount(request);
    if (uid == 0 || request.formValue("app").toInt() != kAppId)
        return PlainPage(QStringLiteral("Вход"), QStringLiteral("Войдите на сайт, чтобы продолжить."));
    std::lock_guard lock(mutex);
    const AppSession s = newSession(uid);
    HttpResponse r;
    r.body = "<html><head><meta charset=\"utf-8\"><title>Вход</title></head><body>\n"
             "<form method=\"post\" action=\"/?act=auth\" id=\"auth\">\n"
             "<input type=\"hidden\" name=\"mid\" value=\"" +
             QByteArray::number(s.uid) +
             "\" />\n"
             "<input type=\"hidden\" name=\"sid\" value=\"" +
             s.sid +
             "\" />\n"
             "<input type=\"hidden\" name=\"secret\" value=\"" +
             s.secret +
             "\" />\n"
             "<input type=\"hidden\" name=\"expire\" value=\"" +
             QByteArray::number(s.expire) + "\" />\n</form></body></html>";
    return r;
}

std::optional<AppSession> Auth::session(const QByteArray& sid) {
    std::lock_guard lock(mutex);
    auto it = sessions.find(sid);
    // A session is still good in the very second it expires.
    if (it == sessions.end() || it->second.expire < service.world.now())
        return std::nullopt;
    return it->second;
}

// An empty result means no such captcha, which is also the case once the newest one has been
// answered. sidOut may be null; otherwise it is set even when nothing is found.
QByteArray Auth::captchaKey(const QByteArray& sid, QByteArray* sidOut) {
    std::lock_guard lock(mutex);
    const QByteArray which = sid.isEmpty() ? newestCaptcha : sid;
    if (sidOut)
        *sidOut = which;
    auto it = captchas.find(which);
    return it == captchas.end() ? QByteArray() : it->second;
}
