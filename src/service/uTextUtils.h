#pragma once
// Pure text helpers shared by the service layer: regular-expression matching in the one
// configuration the program uses, form-style URL encoding, MD5 text and the decoding of the
// character references and line breaks that the service puts into texts. Callable from any thread.

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

// Compiles a pattern the program's way: case-insensitive, "." matching line ends too, any
// line-end sequence a newline.
QRegularExpression MakeRegex(const QString& pattern);

// Walks the non-overlapping matches of a pattern in a subject, from the start.
class TMatcher {
public:
    TMatcher(const QString& subject, const QString& pattern);
    // Moves to the next match (the first one on a fresh matcher); false when there is none.
    bool NextMatch();
    // Group n of the current match (0 is the whole match); empty when it did not take part.
    QString Group(int n) const;
    bool HasGroup(int n) const;

private:
    QRegularExpressionMatchIterator iterator_;
    QRegularExpressionMatch match_;
};

TMatcher MakeMatcher(const QString& subject, const QString& pattern);
// Group 1 of the first match, or the default when the pattern does not match.
QString FirstGroup(const QString& subject, const QString& pattern, const QString& defaultText);
// Whether the pattern matches; group 1 of the first match goes to group.
bool TryFirstGroup(const QString& subject, const QString& pattern, QString& group);

// Form encoding: letters, digits and !$'()*-.@_ stay, a space becomes "+", every other byte %xx
// with lowercase hexadecimal digits.
QByteArray UrlEncode(const QByteArray& bytes);
// "+" to space, "%%" to "%", "%xx" to the byte. On a malformed "%" returns false with the
// error text naming its position (counted from 1); out is then unspecified.
bool UrlDecode(const QByteArray& bytes, QByteArray& out, QString* error = nullptr);

// The MD5 digest as 32 lowercase hexadecimal digits.
QString Md5Text(const QByteArray& bytes);

// Decodes "&name;" and "&#number;" (decimal, or hexadecimal after "#x"). A reference that is
// not understood (unknown name, empty name, "#" without a number) is copied unchanged.
QString DecodeEntities(const QString& text);
// "<br>" (any letter case) to a line feed, then DecodeEntities.
QString CleanMessageText(const QString& text);

// Response bytes as UTF-8 text; empty when they are not valid UTF-8.
QString Utf8TextFromBytes(const QByteArray& bytes);
