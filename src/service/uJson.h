#pragma once
// Reading the service's JSON: numbers may come as numbers or as numeric text.
#include <QJsonObject>
#include <QJsonValue>

// A 64-bit integer from a number or numeric text; fallback for anything else.
qint64 JsonInteger(const QJsonValue& value, qint64 fallback = 0);
// true, a non-zero number or non-zero numeric text.
bool JsonBool(const QJsonValue& value);
// Whether the value is present (an absent member or path is undefined).
inline bool JsonPresent(const QJsonValue& value) { return !value.isUndefined(); }
