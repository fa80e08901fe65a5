/*
 * Answers a keystroke from one joined text: Match checks that the entries still mirror the list
 * and the locale, rebuilds them all if not, then searches each contact's own slice. Callers need
 * not announce a changed name, because the next non-empty filter finds it.
 */
#include "uContactSearch.h"

#include "core/uUserCore.h"

QString TContactSearch::TextOf(const TUser& contact, const QLocale& locale) {
    return locale.toLower(contact.FullName + contact.ShortName) + QString::number(contact.ID());
}

// Compares position by position, so a reordered list counts as changed too; Match relies on entry
// i being contact i.
bool TContactSearch::Current(const TUserList& list) const {
    if (entries_.size() != std::size_t(list.Count()))
        return false;
    for (int i = 0; i < list.Count(); ++i) {
        const TEntry& e = entries_[std::size_t(i)];
        const TUser* u = list.At(i);
        // Names that were not assigned anew share the held data: comparing where the text is
        // tells an unchanged name without reading it.
        if (e.user != u || e.id != u->ID() || e.fullName.constData() != u->FullName.constData() ||
            e.fullName.size() != u->FullName.size() || e.shortName.constData() != u->ShortName.constData() ||
            e.shortName.size() != u->ShortName.size())
            return false;
    }
    return true;
}

void TContactSearch::Rebuild(const TUserList& list, const QLocale& locale) {
    entries_.clear();
    entries_.reserve(std::size_t(list.Count()));
    text_.clear();
    for (const TUser* u : list) {
        TEntry e;
        e.user = u;
        e.id = u->ID();
        // Holding the copy keeps its buffer alive, so a different name can't turn up at the same
        // address and pass for this one.
        e.fullName = u->FullName;
        e.shortName = u->ShortName;
        e.start = text_.size();
        text_ += TextOf(*u, locale);
        e.length = text_.size() - e.start;
        entries_.push_back(std::move(e));
    }
    localeName_ = locale.name();
}

std::vector<char> TContactSearch::Match(const TUserList& list, const QString& lowerFilter, const QLocale& locale) {
    std::vector<char> matches(std::size_t(list.Count()), 1);
    if (lowerFilter.isEmpty())
        return matches;
    if (localeName_ != locale.name() || !Current(list))
        Rebuild(list, locale);
    const QStringView text(text_);
    // Searching slice by slice stops a match from spanning two neighbours: in "ann12bob7" the
    // filter "2b" must find nobody.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        matches[i] = text.sliced(entries_[i].start, entries_[i].length).contains(lowerFilter) ? 1 : 0;
    return matches;
}
