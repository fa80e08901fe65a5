/*
 * Parses a narrow script form, such as return {"a":API.users.get({"id":"5"})}; into a list of
 * ExecuteCommand without running anything. ParseExecuteCode walks the text once, and CodeReader
 * holds the cursor: each reading method skips white space first and moves past a token only when
 * it matches. That lets the parser chain reads with || and stop at the first mismatch.
 */
#include "Api.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// A small reader over the code text.
class CodeReader {
public:
    explicit CodeReader(const QString& text) : text(text) {}

    void skipSpace() {
        while (pos < text.size() && text[pos].isSpace())
            ++pos;
    }
    bool take(QStringView word) {
        skipSpace();
        // No word boundary is required after a match, so "return{" and "return {" both work.
        if (QStringView(text).mid(pos).startsWith(word)) {
            pos += word.size();
            return true;
        }
        return false;
    }
    bool atEnd() {
        skipSpace();
        return pos >= text.size();
    }
    // A JSON string literal, escapes included, read with the JSON reader.
    bool string(QString& out) {
        skipSpace();
        if (pos >= text.size() || text[pos] != u'"')
            return false;
        qsizetype end = pos + 1;
        while (end < text.size() && text[end] != u'"') {
            // A backslash also skips the character after it, so an escaped quote does not end the
            // literal. A backslash as the last character pushes end beyond size(), which is why
            // the test below uses >=.
            if (text[end] == u'\\')
                ++end;
            ++end;
        }
        if (end >= text.size())
            return false;
        const QString literal = text.mid(pos, end - pos + 1);
        // QJsonDocument takes an array or object at the top level, so the literal is wrapped in
        // brackets and read back as element 0.
        const QJsonDocument doc = QJsonDocument::fromJson(("[" + literal + "]").toUtf8());
        if (!doc.isArray() || !doc.array().at(0).isString())
            return false;
        out = doc.array().at(0).toString();
        pos = end + 1;
        return true;
    }
    // A parameter value: a string, or a bare number.
    bool value(QString& out) {
        skipSpace();
        if (pos < text.size() && text[pos] == u'"')
            return string(out);
        const qsizetype start = pos;
        while (pos < text.size() && (text[pos].isDigit() || text[pos] == u'-' || text[pos] == u'.'))
            ++pos;
        // A number stays text exactly as written: -12.5 gives "-12.5". An empty run means no value
        // was there.
        out = text.mid(start, pos - start);
        return !out.isEmpty();
    }
    bool name(QString& out) {
        skipSpace();
        const qsizetype start = pos;
        // Dots belong to the name, so after "API." the text messages.send is read as one method.
        while (pos < text.size() && (text[pos].isLetterOrNumber() || text[pos] == u'.' || text[pos] == u'_'))
            ++pos;
        out = text.mid(start, pos - start);
        return !out.isEmpty();
    }
    qsizetype position() const { return pos; }

private:
    // Only a reference is kept, so the text must outlive the reader.
    const QString& text;
    qsizetype pos = 0;
};
} // namespace

bool ParseExecuteCode(const QString& code, std::vector<ExecuteCommand>& commands, QString& error) {
    CodeReader r(code);
    // Returns false so that callers can write return fail(...). The position is where the cursor
    // stopped, after any skipped white space.
    auto fail = [&](const char* what) {
        error = QStringLiteral("%1 at position %2").arg(QLatin1String(what)).arg(r.position());
        return false;
    };
    if (!r.take(u"return") || !r.take(u"{"))
        return fail("expected return {");
    // An empty block is valid and adds no commands.
    if (r.take(u"}")) {
        r.take(u";");
        return r.atEnd() || fail("unexpected text after the code");
    }
    for (;;) {
        ExecuteCommand c;
        if (!r.string(c.key))
            return fail("expected a key");
        if (!r.take(u":") || !r.take(u"API.") || !r.name(c.method))
            return fail("expected : API.method");
        if (!r.take(u"(") || !r.take(u"{"))
            return fail("expected ({");
        if (!r.take(u"}")) {
            for (;;) {
                QString name, value;
                if (!r.string(name) || !r.take(u":") || !r.value(value))
                    return fail("expected \"name\":\"value\"");
                c.params.insert(name, value);
                if (r.take(u"}"))
                    break;
                if (!r.take(u","))
                    return fail("expected , or }");
            }
        }
        if (!r.take(u")"))
            return fail("expected )");
        // Commands are appended as they are completed, so those before an error remain in the list
        // when the result is false.
        commands.push_back(std::move(c));
        if (r.take(u"}"))
            break;
        // After a comma the loop demands another key, so a trailing comma before the closing brace
        // is an error.
        if (!r.take(u","))
            return fail("expected , or }");
    }
    r.take(u";");
    return r.atEnd() || fail("unexpected text after the code");
}
