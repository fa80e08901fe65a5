#pragma once
// The text the contact filter looks in, for every contact of a list at once: each contact's
// lower-cased full name and short name followed by its uid, kept side by side in one string.
// A keystroke is then one pass over contiguous text instead of a lower-casing per contact; the
// texts are made again only when a contact, or one of its names, changed.

#include <QLocale>
#include <QString>

#include <vector>

class TUser;
class TUserList;

class TContactSearch {
public:
    // The text of one contact: its full name and short name lower-cased, then its uid.
    static QString TextOf(const TUser& contact, const QLocale& locale);
    // For each contact of the list, in its order: whether its text contains the filter (lower
    // case; an empty filter matches everyone).
    std::vector<char> Match(const TUserList& list, const QString& lowerFilter, const QLocale& locale);

private:
    struct TEntry {
        const TUser* user = nullptr;
        qint32 id = 0;
        // The names the text was made from: held, so that an unchanged name is the same data.
        QString fullName;
        QString shortName;
        qsizetype start = 0;
        qsizetype length = 0;
    };
    bool Current(const TUserList& list) const;
    void Rebuild(const TUserList& list, const QLocale& locale);

    std::vector<TEntry> entries_;
    QString text_;
    QString localeName_;
};
