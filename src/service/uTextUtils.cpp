/*
 * Matches patterns, codes URL data, hashes bytes and turns service texts into plain ones. The
 * functions share no state except one entity table, which is built on first use and only read
 * afterwards. Patterns go through MakeRegex, so TMatcher and the first-group helpers match with
 * the same options. A TMatcher has no current match until NextMatch has returned true.
 * CleanMessageText replaces the line-break tags and hands the result to DecodeEntities, which asks
 * ReferenceCode for the character behind a reference.
 */
#include "uTextUtils.h"

#include <QCryptographicHash>
#include <QHash>
#include <QStringDecoder>

#include <array>
#include <string_view>

// PCRE reads settings such as (*ANY) only at the very start of a pattern, so the prefix has to
// stand before the caller's text.
QRegularExpression MakeRegex(const QString& pattern) {
    // (*ANY) makes every line-end sequence a newline for "$" and "^".
    QRegularExpression re(QStringLiteral("(*ANY)") + pattern,
                          QRegularExpression::CaseInsensitiveOption |
                              QRegularExpression::DotMatchesEverythingOption);
    // The assertion is compiled out of release builds, where an invalid pattern simply matches
    // nothing.
    Q_ASSERT_X(re.isValid(), "MakeRegex", qPrintable(re.errorString()));
    return re;
}

TMatcher::TMatcher(const QString& subject, const QString& pattern)
    : iterator_(MakeRegex(pattern).globalMatch(subject)) {}

bool TMatcher::NextMatch() {
    if (!iterator_.hasNext()) {
        // Dropping the old match makes Group return empty text and HasGroup return false once the
        // matches have run out, instead of still describing the last one.
        match_ = QRegularExpressionMatch();
        return false;
    }
    match_ = iterator_.next();
    return true;
}

QString TMatcher::Group(int n) const {
    return match_.captured(n);
}

// Tells a group that matched empty text from one that took no part, which Group cannot do. With
// "(a)|(b)" on "b", group 1 starts at -1 and group 2 at 0.
bool TMatcher::HasGroup(int n) const {
    return match_.hasMatch() && match_.capturedStart(n) >= 0;
}

TMatcher MakeMatcher(const QString& subject, const QString& pattern) {
    return TMatcher(subject, pattern);
}

// The default stands in for a failed match only. When the pattern matches but group 1 took no
// part, the result is empty.
QString FirstGroup(const QString& subject, const QString& pattern, const QString& defaultText) {
    QString group;
    return TryFirstGroup(subject, pattern, group) ? group : defaultText;
}

bool TryFirstGroup(const QString& subject, const QString& pattern, QString& group) {
    const QRegularExpressionMatch m = MakeRegex(pattern).match(subject);
    if (!m.hasMatch())
        return false;
    // Reached only after a match, so on failure the caller's group keeps its old value.
    group = m.captured(1);
    return true;
}

QByteArray UrlEncode(const QByteArray& bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    QByteArray out;
    // A byte becomes three characters at worst, so the buffer does not have to grow in the loop.
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        // Where char is signed, bytes above 127 are negative. Unsigned, their upper half stays
        // within 0..15 as an index into hex: 0xD0 gives 13 and 0, written "%d0".
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           (c != 0 && std::string_view("!$'()*-.@_").find(char(c)) != std::string_view::npos);
        if (plain) {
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

namespace {
// The value 0..15 of a hexadecimal digit of either case, or -1 for another character. UrlDecode
// and ReferenceCode both test for the negative result.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

// The output is cleared before the input is read, so bytes and out must be different objects.
bool UrlDecode(const QByteArray& bytes, QByteArray& out, QString* error) {
    out.clear();
    out.reserve(bytes.size());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c == '+') {
            out.append(' ');
        } else if (c != '%') {
            out.append(c);
        } else if (i + 1 < n && bytes[i + 1] == '%') {
            // This pair is tested before the length check below, so "%%" is accepted even as the
            // last two bytes.
            out.append('%');
            ++i;
        } else if (i + 2 >= n) {
            if (error)
                *error =
                    QStringLiteral("Error decoding URL style (%XX) encoded string at position %1").arg(i + 1);
            // Two more bytes are needed after the "%". In "ab%4" the sign is at index 2 and the
            // size is 4, so the error names position 3.
            return false;
        } else {
            const int hi = HexDigit(bytes[i + 1]);
            const int lo = HexDigit(bytes[i + 2]);
            if (hi < 0 || lo < 0) {
                if (error)
                    *error = QStringLiteral("Invalid URL encoded character (%1) at position %2")
                                 .arg(QString::fromLatin1(bytes.mid(i, 3)), QString::number(i + 1));
                return false;
            }
            // "%d0" gives 13 * 16 + 0 = 208. The index then moves over the two digits, and the
            // loop's own step moves it over the "%".
            out.append(char(hi * 16 + lo));
            i += 2;
        }
    }
    return true;
}

QString Md5Text(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

namespace {
// The HTML 4 Latin-1 names of the codes 161..255, in code order.
constexpr std::array<const char*, 95> latin1Names = {
    "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",
    "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34",
    "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave",
    "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve",
    "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",
    "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",
    "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave", "uacute",
    "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// A function's static is initialised once even when several threads arrive together, so concurrent
// callers get the same finished table.
const QHash<QString, char32_t>& EntityTable() {
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> t;
        // "nbsp" gives a plain space: the service's texts use it where a space is meant.
        t.insert(QStringLiteral("nbsp"), 32);
        t.insert(QStringLiteral("quot"), 34);
        t.insert(QStringLiteral("amp"), 38);
        t.insert(QStringLiteral("lt"), 60);
        t.insert(QStringLiteral("gt"), 62);
        // The index fixes the code, so a name added, dropped or moved in the array would shift
        // those after it. "copy" at index 8 gives 169.
        for (std::size_t i = 0; i < latin1Names.size(); ++i)
            t.insert(QString::fromLatin1(latin1Names[i]), char32_t(161 + i));
        return t;
    }();
    return table;
}

// The code a reference names, or false when it is not understood.
bool ReferenceCode(const QString& name, char32_t& code) {
    if (name.isEmpty())
        return false;
    if (name[0] != u'#') {
        const auto& table = EntityTable();
        // The lookup is case-sensitive, as it must be: "Agrave" and "agrave" are different
        // letters.
        const auto it = table.constFind(name);
        if (it == table.constEnd())
            return false;
        code = *it;
        return true;
    }
    QStringView digits = QStringView(name).mid(1);
    int base = 10;
    if (!digits.isEmpty() && (digits[0] == u'x' || digits[0] == u'X')) {
        digits = digits.mid(1);
        base = 16;
    }
    if (digits.isEmpty())
        return false;
    // Digits are checked by hand because toULongLong also tolerates surrounding whitespace. The
    // limit of 128 keeps the cast to char exact: U+0141 would otherwise be cut to 0x41 and pass as
    // "A".
    for (QChar c : digits) {
        const bool digit =
            c.unicode() < 128 && (base == 10 ? (c >= u'0' && c <= u'9') : HexDigit(char(c.unicode())) >= 0);
        if (!digit)
            return false;
    }
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, base);
    // Refuses numbers too big for 64 bits, those past the last Unicode code point, and the
    // surrogate range, whose values are not characters by themselves.
    if (!ok || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return false;
    code = char32_t(value);
    return true;
}
} // namespace

QString DecodeEntities(const QString& text) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    // The next ";" and " " after the current position, found once and reused, so a text full of
    // "&" is still read in one pass.
    qsizetype semicolon = -2;
    // In both positions -2 means not searched yet and -1 means none is left, which stops further
    // searches. A position at or behind the current index is stale and is looked up again.
    qsizetype space = -2;
    while (i < n) {
        const QChar c = text[i];
        // The shortest reference needs a character and a ";" after the "&", so with fewer than two
        // characters left the "&" is plain text.
        if (c != u'&' || n - i - 1 < 2) {
            out.append(c);
            ++i;
            continue;
        }
        if (semicolon != -1 && semicolon <= i)
            semicolon = text.indexOf(u';', i + 1);
        if (space != -1 && space <= i)
            space = text.indexOf(u' ', i + 1);
        char32_t code = 0;
        // A space before the ";" means that the "&" stands for itself: in "a & b;" the space at 3
        // comes before the semicolon at 5. Only the "&" is copied then, and reading goes on right
        // behind it.
        if (semicolon < 0 || (space >= 0 && space < semicolon) ||
            !ReferenceCode(text.mid(i + 1, semicolon - i - 1), code)) {
            out.append(c);
            ++i;
            continue;
        }
        const char32_t ucs[1] = {code};
        // A code above 0xFFFF becomes two QChars, a surrogate pair, which a single QChar could not
        // hold.
        out.append(QString::fromUcs4(ucs, 1));
        // Reading resumes behind the reference, so decoded text is not decoded again: "&amp;lt;"
        // becomes "&lt;" and not "<".
        i = semicolon + 1;
    }
    return out;
}

QString CleanMessageText(const QString& text) {
    QString t = text;
    // The tags go before the references are decoded, so an escaped "&lt;br&gt;" ends as the
    // visible text "<br>" and not as a line feed.
    t.replace(QStringLiteral("<br>"), QStringLiteral("\n"), Qt::CaseInsensitive);
    return DecodeEntities(t);
}

QString Utf8TextFromBytes(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a proxy that does its work when converted to a string. Naming the type
    // QString forces that here; with auto, hasError would be asked before anything was decoded.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QString();
    return text;
}
