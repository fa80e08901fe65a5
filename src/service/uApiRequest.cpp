/*
 * Turns a method name and "name=value" parameters into a signed API request on the sign-in
 * object's queue, and reads what comes back. NewApiCall composes the body, which includes the
 * signature, and QueueApiCall also queues it. Several calls can be bundled: AddCommand collects
 * them, and FinishCode wraps them as one "code" parameter for a request. Answers go through
 * ReadApiAnswer and are then picked apart with JsonPath.
 */
#include "uApiRequest.h"

#include "core/uEndpoints.h"
#include "service/uCallbackHttp.h"
#include "service/uTextUtils.h"
#include "service/VKAuth.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {
// Goes into both the signed text and the body, which must name the same version.
const QString apiVersion = QStringLiteral("3.0");

// Splits "name=value" at the first "=" (no "=": the whole text is the name).
void SplitParameter(const QString& parameter, QString& name, QString& value) {
    // Later "=" signs belong to the value: "text=a=b" gives "text" and "a=b".
    const qsizetype eq = parameter.indexOf(u'=');
    name = eq < 0 ? parameter : parameter.left(eq);
    value = eq < 0 ? QString() : parameter.mid(eq + 1);
}
} // namespace

TApiSession SessionOf(const TVKAuth& auth) {
    return TApiSession{auth.Mid(), auth.Sid(), auth.Secret()};
}

QString SignApiCall(const QString& method, const QStringList& parameters, const TApiSession& session) {
    // These entries must match the fields ComposeApiBody sends. Values are signed as raw UTF-8,
    // before percent-encoding, and sid is sent but not signed.
    QList<QByteArray> entries = {
        "method=" + method.toUtf8(),
        "api_id=" + QByteArray::number(TVKAuth::AppId),
        "format=json",
        "v=" + apiVersion.toUtf8(),
    };
    for (const QString& p : parameters) {
        QString name, value;
        SplitParameter(p, name, value);
        entries.append(name.toUtf8() + '=' + value.toUtf8());
    }
    // Ascending without regard to letter case: byte order of the lower-cased entries.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const QByteArray& a, const QByteArray& b) { return a.toLower() < b.toLower(); });
    // The parts are joined without separators: mid, sorted entries, secret. For mid 5, method
    // getX, no parameters and secret s, the text is "5api_id=8format=jsonmethod=getXv=3.0s".
    QByteArray text = QByteArray::number(session.mid);
    for (const QByteArray& e : entries)
        text += e;
    text += session.secret.toUtf8();
    return Md5Text(text);
}

QString ComposeApiBody(const QString& method, const QStringList& parameters, const TApiSession& session) {
    // The method and the parameter names go in unencoded, so they must be plain names. Only values
    // are encoded, so that "a&b" travels as "a%26b" and does not split the body.
    QString body = QStringLiteral("api_id=%1&method=").arg(TVKAuth::AppId) + method;
    for (const QString& p : parameters) {
        QString name, value;
        SplitParameter(p, name, value);
        body += u'&' + name + u'=' + QString::fromLatin1(UrlEncode(value.toUtf8()));
    }
    body += QStringLiteral("&format=json&v=") + apiVersion;
    body += QStringLiteral("&sid=") + QString::fromLatin1(UrlEncode(session.sid.toUtf8()));
    // The secret itself is not put in the body; it only takes part in the signature.
    body += QStringLiteral("&sig=") + SignApiCall(method, parameters, session);
    return body;
}

THttpReq* NewApiCall(TVKAuth& auth, const QString& method, const QStringList& parameters) {
    THttpReq* request = auth.ApiQueue().NewMemoryRequest(Endpoints().api + QStringLiteral("/api.php"));
    // The session is read now, so a later sign-in does not alter a body already composed. The
    // request is not queued yet, which lets the caller finish setting it up.
    request->Body = ComposeApiBody(method, parameters, SessionOf(auth));
    return request;
}

THttpReq* QueueApiCall(TVKAuth& auth, const QString& method, const QStringList& parameters) {
    THttpReq* request = NewApiCall(auth, method, parameters);
    auth.ApiQueue().Queue(request);
    return request;
}

// Escapes text for use between double quotes; the caller adds the quotes.
QString JsonStringContents(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\b':
            out += QLatin1String("\\b");
            break;
        case '\f':
            out += QLatin1String("\\f");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

void AddCommand(TExecuteCommand& code, const QString& key, const QString& method,
                const QStringList& parameters) {
    QStringList fragments;
    for (const QString& p : parameters) {
        QString name, value;
        SplitParameter(p, name, value);
        fragments.append(u'"' + JsonStringContents(name) + QStringLiteral("\":\"") +
                         JsonStringContents(value) + u'"');
    }
    // Key "a", method "users.get" and parameter "uids=1" give "a": API.users.get({"uids":"1"}).
    // Parameter values are always written as strings, and the method goes in unescaped.
    const QString command =
        QStringLiteral("\"%1\": API.%2({%3})").arg(JsonStringContents(key), method, fragments.join(u','));
    // The comma goes between commands, so the first one gets none.
    if (!code.Text.isEmpty())
        code.Text += u',';
    code.Text += command;
}

// The result is itself a "name=value" parameter. Its script may contain "=", since SplitParameter
// cuts at the first one only.
QString FinishCode(const TExecuteCommand& code) {
    return QStringLiteral("code=return {") + code.Text + QStringLiteral("};");
}

bool ReadApiAnswer(const QByteArray& body, QJsonDocument& doc) {
    const QString text = Utf8TextFromBytes(body);
    // An empty body, or one that decodes to nothing, fails here and leaves doc untouched; a parse
    // error further down leaves it null.
    if (text.isEmpty())
        return false;
    QJsonParseError error;
    doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Tells only whether the JSON could be read. An error report from the service is valid JSON
    // too and gives true.
    return error.error == QJsonParseError::NoError && !doc.isNull();
}

QJsonValue JsonPath(const QJsonValue& root, const QString& dottedPath) {
    // Walks one part at a time: "response.0.uid" takes a member, then the first array element,
    // then a member of it. A number counts as an index only in an array; in an object it is a
    // member name.
    QJsonValue current = root;
    for (const QString& part : dottedPath.split(u'.')) {
        if (current.isObject()) {
            const QJsonObject object = current.toObject();
            // A missing member gives Undefined, while one that is present with the value null
            // gives Null, so callers can tell them apart.
            if (!object.contains(part))
                return QJsonValue(QJsonValue::Undefined);
            current = object.value(part);
        } else if (current.isArray()) {
            bool isIndex = false;
            const int index = part.toInt(&isIndex);
            const QJsonArray array = current.toArray();
            if (!isIndex || index < 0 || index >= array.size())
                return QJsonValue(QJsonValue::Undefined);
            current = array.at(index);
        } else {
            return QJsonValue(QJsonValue::Undefined);
        }
    }
    return current;
}

QJsonValue JsonPath(const QJsonDocument& doc, const QString& dottedPath) {
    if (doc.isObject())
        return JsonPath(QJsonValue(doc.object()), dottedPath);
    if (doc.isArray())
        return JsonPath(QJsonValue(doc.array()), dottedPath);
    // A null document, as left by a failed parse, ends here and gives Undefined.
    return QJsonValue(QJsonValue::Undefined);
}
