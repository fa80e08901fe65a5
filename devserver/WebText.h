#pragma once
#include "HttpTypes.h"

#include <QByteArray>
#include <QString>

// Form encoding, HTML escaping, digests and tokens, as the service's pages and answers use them.
namespace WebText {

// Form decoding: "+" is a space, "%XX" a byte, "%%" a percent sign; a malformed escape is kept
// as it is (the server is lenient with what it reads).
QByteArray FormDecode(const QByteArray& text);
QByteArray FormEncode(const QByteArray& bytes);
FormPairs ParseForm(const QByteArray& text);

// Texts the service sends inside answers (message bodies, statuses, list and community names):
// HTML special characters as references and line feeds as "<br>".
QString EscapeText(const QString& text);
QString EscapeHtml(const QString& text);

QByteArray Md5Hex(const QByteArray& bytes);

// Random lowercase hexadecimal text of the given length, from the system's random source.
QByteArray RandomHex(int length);

} // namespace WebText
