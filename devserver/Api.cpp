/*
 * Answers a signed API call: it finds the session by its sid, checks the signature with that
 * session's secret, then runs either one named method or the commands of an execute script.
 * ApiEndpoint is the way in, and no method runs before the signature matches. Signing and checking
 * share one recipe, an MD5 over the user's number, the sorted parameters and the secret; only the
 * sort order varies. Failures come back as a JSON error object with a code and a message.
 */
#include "Api.h"

#include "Service.h"
#include "WebText.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {
constexpr std::size_t kMaxExecuteCalls = 25;

// A signature cannot cover itself, so sig stays out, and sid with it. The other pairs keep their
// order of arrival, so callers must sort before calling Digest.
std::vector<QByteArray> SignedEntries(const FormPairs& form) {
    std::vector<QByteArray> entries;
    for (const auto& [name, value] : form)
        if (name != "sid" && name != "sig")
            entries.push_back(name + '=' + value);
    return entries;
}

// The parts are joined with no separator: mid 7, entries a=1 and b=2 and secret s give the MD5 of
// 7a=1b=2s.
QByteArray Digest(const std::vector<QByteArray>& entries, int mid, const QByteArray& secret) {
    QByteArray text = QByteArray::number(mid);
    for (const QByteArray& e : entries)
        text += e;
    return WebText::Md5Hex(text + secret);
}

HttpResponse ErrorAnswer(int code, const QString& message) {
    return HttpResponse::json(
        QJsonObject{{"error", QJsonObject{{"error_code", code}, {"error_msg", message}}}});
}
} // namespace

QByteArray RequestSignature(const FormPairs& form, int mid, const QByteArray& secret) {
    std::vector<QByteArray> entries = SignedEntries(form);
    // Ascending order of the lower-cased bytes.
    std::sort(entries.begin(), entries.end(),
              [](const QByteArray& a, const QByteArray& b) { return a.toLower() < b.toLower(); });
    return Digest(entries, mid, secret);
}

bool SignatureMatches(const FormPairs& form, int mid, const QByteArray& secret, const QByteArray& sig) {
    const QByteArray wanted = sig.toLower();
    if (RequestSignature(form, mid, secret) == wanted)
        return true;
    // Clients sort with a collation of their own; for the parameter names in use ordering the
    // texts case-insensitively gives the same order, and where it does not (a name that is the
    // start of another) this second order accepts what such a client signs.
    std::vector<QByteArray> entries = SignedEntries(form);
    std::sort(entries.begin(), entries.end(), [](const QByteArray& a, const QByteArray& b) {
        return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) < 0;
    });
    if (Digest(entries, mid, secret) == wanted)
        return true;
    // Here names alone are compared. For a=1 and a1=2 the orders above put a1=2 first, because '1'
    // sorts before '='; this one puts a=1 first.
    std::sort(entries.begin(), entries.end(), [](const QByteArray& a, const QByteArray& b) {
        return a.left(a.indexOf('=')).toLower() < b.left(b.indexOf('=')).toLower();
    });
    return Digest(entries, mid, secret) == wanted;
}

HttpResponse ApiEndpoint(Service& service, const HttpRequest& request) {
    const FormPairs& form = request.method == "POST" ? request.form : request.query;
    auto value = [&form](const char* name) {
        for (const auto& p : form)
            if (p.first == name)
                return p.second;
        return QByteArray();
    };
    const std::optional<AppSession> session = service.auth.session(value("sid"));
    // The session test must come first, as the signature test reads through it. Both failures give
    // the same answer.
    if (!session || !SignatureMatches(form, session->uid, session->secret, value("sig")))
        return ErrorAnswer(4, QStringLiteral("Incorrect signature"));

    const QString method = QString::fromUtf8(value("method"));
    ApiParams params;
    // The names left out here do not reach the method, though method, api_id, format and v are
    // still covered by the signature.
    for (const auto& [name, v] : form)
        if (name != "sid" && name != "sig" && name != "method" && name != "api_id" && name != "format" &&
            name != "v")
            params.insert(QString::fromUtf8(name), QString::fromUtf8(v));

    if (method != QLatin1String("execute")) {
        const ApiResult result = CallMethod(service, session->uid, method, params);
        if (!result.ok())
            return ErrorAnswer(result.errorCode, result.errorMsg);
        return HttpResponse::json(QJsonObject{{"response", result.value}});
    }

    // The script is parsed and its commands counted before the first one runs, so a refused script
    // has no partial effect: 25 commands pass, 26 give error 13.
    std::vector<ExecuteCommand> commands;
    QString error;
    if (!ParseExecuteCode(params.value(QStringLiteral("code")), commands, error))
        return ErrorAnswer(12, QStringLiteral("Unable to compile code: ") + error);
    // As the service, at most 25 API calls in one execute; more fail the whole request.
    if (commands.size() > kMaxExecuteCalls)
        return ErrorAnswer(13, QStringLiteral("Runtime error occurred during code invocation: Too many API calls"));
    QJsonObject response;
    QJsonArray failures;
    // Commands run in script order; if two share a key, the later successful result replaces the
    // earlier.
    for (const ExecuteCommand& c : commands) {
        const ApiResult result = CallMethod(service, session->uid, c.method, c.params);
        // A failed command leaves its key out, as if the path were absent.
        if (result.ok())
            response.insert(c.key, result.value);
        else
            failures.append(QJsonObject{
                {"method", c.method}, {"error_code", result.errorCode}, {"error_msg", result.errorMsg}});
    }
    // Even when every command fails, the answer has a response, then an empty object, with the
    // reasons in execute_errors.
    QJsonObject answer{{"response", response}};
    if (!failures.isEmpty())
        answer.insert("execute_errors", failures);
    return HttpResponse::json(answer);
}
