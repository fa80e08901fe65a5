/*
 * Translates between raw bytes and the forms used on the wire, and gives requests their parameter
 * lookups and responses their ready-made shapes. A query or form becomes a list of pairs in the
 * order received, and lookups scan it from the start, so a repeated name yields its first value.
 */
#include "WebText.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace {
// The negative result for a character that is no hex digit is what lets FormDecode reject a
// malformed escape.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A missing name and an empty value both return an empty array; only `found` tells them apart. It
// may be null when the caller does not care.
QByteArray FindIn(const FormPairs& pairs, const char* name, bool* found) {
    for (const auto& p : pairs)
        if (p.first == name) {
            if (found)
                *found = true;
            return p.second;
        }
    if (found)
        *found = false;
    return {};
}
} // namespace

namespace WebText {

QByteArray FormDecode(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    // "%%" is tested before "%XX", so "b%%41" decodes to "b%41". A "%" too near the end for two
    // digits, as in "a%4", falls through and is copied.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.append(' ');
        } else if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            out.append('%');
            ++i;
        } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            out.append(char(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
            i += 2;
        } else {
            out.append(c);
        }
    }
    return out;
}

QByteArray FormEncode(const QByteArray& bytes) {
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    for (char ch : bytes) {
        // char may be signed; without the cast a byte such as 0xD0 could be negative and index
        // outside the hex table. Here it gives "%d0".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '*') {
            out.append(char(c));
        } else if (c == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
    return out;
}

FormPairs ParseForm(const QByteArray& text) {
    FormPairs pairs;
    // Splitting comes before decoding, so an encoded "%26" or "%3D" stays part of its value. Only
    // the first "=" separates: "k=a=b" gives "k" and "a=b". A part without "=" gets an empty
    // value, and empty parts from "&&" are skipped.
    for (const QByteArray& part : text.split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        if (eq < 0)
            pairs.append({FormDecode(part), QByteArray()});
        else
            pairs.append({FormDecode(part.left(eq)), FormDecode(part.mid(eq + 1))});
    }
    return pairs;
}

QString EscapeHtml(const QString& text) {
    QString out;
    out.reserve(text.size());
    // One pass over the source, so the "&" of an inserted reference is not escaped again.
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString EscapeText(const QString& text) {
    // Escaping has to come first, or the inserted "<br>" would be escaped too. Dropping carriage
    // returns makes "\r\n" a single break.
    QString out = EscapeHtml(text);
    out.remove(QLatin1Char('\r'));
    out.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return out;
}

QByteArray Md5Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// Each digit carries 4 random bits, so 32 digits carry 128.
QByteArray RandomHex(int length) {
    static const char hex[] = "0123456789abcdef";
    QByteArray out(length, '0');
    for (int i = 0; i < length; ++i)
        out[i] = hex[QRandomGenerator::system()->bounded(16)];
    return out;
}

} // namespace WebText

QByteArray HttpRequest::queryValue(const char* name) const {
    return FindIn(query, name, nullptr);
}
bool HttpRequest::hasQuery(const char* name) const {
    bool found = false;
    FindIn(query, name, &found);
    return found;
}
QByteArray HttpRequest::formValue(const char* name) const {
    return FindIn(form, name, nullptr);
}
bool HttpRequest::hasForm(const char* name) const {
    bool found = false;
    FindIn(form, name, &found);
    return found;
}

QByteArray HttpRequest::cookie(const char* name) const {
    // The "=" is part of the match, so looking for "sid" does not stop at "sid2=...". The value is
    // returned undecoded.
    const QByteArray wanted = QByteArray(name) + '=';
    for (QByteArray part : cookieHeader.split(';')) {
        part = part.trimmed();
        if (part.startsWith(wanted))
            return part.mid(wanted.size());
    }
    return {};
}

HttpResponse HttpResponse::json(const QJsonValue& value) {
    HttpResponse r;
    r.contentType = "application/json; charset=utf-8";
    // QJsonDocument holds only an object or an array at its top. Another value is wrapped in an
    // array and the brackets are cut off: 5 becomes "[5]", then "5".
    if (value.isObject())
        r.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        r.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else
        r.body = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return r;
}

HttpResponse HttpResponse::text(const QByteArray& body, const QByteArray& contentType) {
    HttpResponse r;
    r.contentType = contentType;
    r.body = body;
    return r;
}

HttpResponse HttpResponse::relocation(const QString& location) {
    HttpResponse r;
    r.status = 302;
    r.headers.push_back({"Location", location.toUtf8()});
    r.body = "<html><body>Moved</body></html>";
    return r;
}

HttpResponse HttpResponse::error(int status, const QByteArray& message) {
    HttpResponse r;
    r.status = status;
    r.contentType = "text/plain; charset=utf-8";
    r.body = message;
    return r;
}
