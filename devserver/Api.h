#pragma once
#include "HttpTypes.h"

#include <QJsonValue>
#include <QMap>
#include <QString>

#include <vector>

class Service;

using ApiParams = QMap<QString, QString>;

// The answer of one API method: a value for "response", or an error code and text.
struct ApiResult {
    ApiResult(const QJsonValue& value = QJsonValue()) : value(value) {}

    QJsonValue value;
    int errorCode = 0;
    QString errorMsg;

    bool ok() const { return errorCode == 0; }
    static ApiResult error(int code, const QString& message) {
        ApiResult r;
        r.errorCode = code;
        r.errorMsg = message;
        return r;
    }
};

// Runs one API method for the signed-in account `uid` (ApiMethods.cpp).
ApiResult CallMethod(Service& service, int uid, const QString& method, const ApiParams& params);

// One command of an execute code: "key": API.method({"name":"value",...}).
struct ExecuteCommand {
    QString key;
    QString method;
    ApiParams params;
};

// Reads an execute code of the shape return {"key": API.method({"p":"v",...}),...};
// Values are JSON strings (escapes allowed) or numbers. Returns false with an error text when the
// code has another shape.
bool ParseExecuteCode(const QString& code, std::vector<ExecuteCommand>& commands, QString& error);

// The request signature: MD5 of mid, the "name=value" entries (sid and sig left out) sorted
// without regard to letter case and concatenated, and the secret.
QByteArray RequestSignature(const FormPairs& form, int mid, const QByteArray& secret);
bool SignatureMatches(const FormPairs& form, int mid, const QByteArray& secret, const QByteArray& sig);
