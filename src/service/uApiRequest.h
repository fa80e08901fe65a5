#pragma once
// Composing, signing and sending calls of the service's API, building the code of "execute"
// calls, and reading the answers. A parameter is "name=value": the name is the text before
// the first "=", the value everything after it.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>
#include <QStringList>

class THttpReq;
class TVKAuth;

// The session a call is signed with.
struct TApiSession {
    qint64 mid = 0;
    QString sid;
    QString secret;
};
TApiSession SessionOf(const TVKAuth& auth);

// MD5 over mid, the sorted "name=value" entries (method, api_id, format, v and the parameters
// with their values in UTF-8) and the secret.
QString SignApiCall(const QString& method, const QStringList& parameters, const TApiSession& session);
// "api_id=8&method=...&name=value...&format=json&v=3.0&sid=...&sig=..." with the values
// URL-encoded from UTF-8.
QString ComposeApiBody(const QString& method, const QStringList& parameters, const TApiSession& session);
// A memory request to the API host's /api.php with the composed body, made on the sign-in
// object's API queue and not queued yet: the caller sets its completion and queues it.
THttpReq* NewApiCall(TVKAuth& auth, const QString& method, const QStringList& parameters);
// The same, queued at once.
THttpReq* QueueApiCall(TVKAuth& auth, const QString& method, const QStringList& parameters);

// The code of an "execute" call, built command by command.
struct TExecuteCommand {
    QString Text;
};
// Appends `"key": API.method({"name":"value",...})`. Names and values are escaped as JSON
// string contents, so no value can change the code around it.
void AddCommand(TExecuteCommand& code, const QString& key, const QString& method,
                const QStringList& parameters);
// "code=return {...};", the one parameter of the method "execute".
QString FinishCode(const TExecuteCommand& code);
// Escapes a text for the inside of a JSON string: \" \\ and control characters.
QString JsonStringContents(const QString& text);

// An answer body (UTF-8 bytes) as JSON; false when it is not valid UTF-8 or not JSON.
bool ReadApiAnswer(const QByteArray& body, QJsonDocument& doc);
// The value at a dotted path such as "response.roster"; undefined when any part is missing.
QJsonValue JsonPath(const QJsonDocument& doc, const QString& dottedPath);
QJsonValue JsonPath(const QJsonValue& root, const QString& dottedPath);
