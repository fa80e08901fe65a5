/*
 * Reads loosely typed JSON scalars as integers or flags, with JsonBool falling through to
 * JsonInteger for whatever is not a bool.
 */
#include "uJson.h"

#include <cmath>

qint64 JsonInteger(const QJsonValue& value, qint64 fallback) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Converting a double beyond the qint64 range is undefined, so the limits stay just inside
        // 2^63.
        if (!std::isfinite(d) || d > 9.2e18 || d < -9.2e18)
            return fallback;
        return qint64(d);
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 v = value.toString().trimmed().toLongLong(&ok);
        return ok ? v : fallback;
    }
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    return fallback;
}

bool JsonBool(const QJsonValue& value) {
    if (value.isBool())
        return value.toBool();
    return JsonInteger(value, 0) != 0;
}
