/*
 * Parses name=value lines into a hash and keeps a pointer to the table the program uses.
 * SetLanguage does not take ownership, so the caller clears the pointer before destroying the
 * table.
 */
#include "uLanguage.h"

#include <QFile>
#include <QStringDecoder>

namespace {
TLanguageTable* language = nullptr;
}

TLanguageTable* Language() { return language; }
void SetLanguage(TLanguageTable* table) { language = table; }

bool TLanguageTable::LoadFromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    LoadFromText(QString::fromUtf8(bytes));
    return true;
}

void TLanguageTable::LoadFromText(const QString& text) {
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        const int eq = line.indexOf(u'=');
        // Skips lines without an equals sign and those with nothing before it. Only the first sign
        // divides: "a=b=c" gives the name "a" and the value "b=c".
        if (eq <= 0)
            continue;
        const QString name = line.left(eq);
        // The first line of a name wins, as a lookup in a list of lines finds it first.
        if (!values_.contains(name))
            values_.insert(name, line.mid(eq + 1));
    }
}

QString TLanguageTable::Value(const QString& name) const {
    return values_.value(name, QStringLiteral("Unknown"));
}
