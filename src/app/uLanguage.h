#pragma once
#include <QHash>
#include <QString>

// The language table: name=value lines from Language/ru.lng in the program folder. A name that
// is absent (or a table never loaded) yields "Unknown".
class TLanguageTable {
public:
    // Loads the file's lines; a missing file leaves the table empty. Returns whether it loaded.
    bool LoadFromFile(const QString& path);
    void LoadFromText(const QString& text);
    QString Value(const QString& name) const;
    int Count() const { return int(values_.size()); }

private:
    QHash<QString, QString> values_;
};

TLanguageTable* Language();
void SetLanguage(TLanguageTable* table);
