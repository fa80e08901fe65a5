/*
 * Keeps one account's drafts in a hash keyed by contact id and mirrors that hash to a JSON file.
 * SetDraft changes the hash, marks it dirty and restarts a single-shot timer; Write runs when the
 * timer fires or when Flush finds unwritten changes. The file path follows the current account, so
 * SetAccount has to flush before it switches, then empties the hash and loads the new account's
 * file.
 */
#include "uDrafts.h"

#include "control/uAccountFiles.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr int FileVersion = 1;
} // namespace

// True for a draft without parts as well as for one whose parts all hold empty text.
bool TDraft::IsEmpty() const {
    return std::all_of(Parts.begin(), Parts.end(), [](const TDraftPart& p) { return p.Text.isEmpty(); });
}

QString TDraft::Text() const {
    QString text;
    for (const TDraftPart& part : Parts)
        text += part.Text;
    return text;
}

TDraftStore::TDraftStore(QObject* parent) : QObject(parent) {
    writeTimer_.setSingleShot(true);
    connect(&writeTimer_, &QTimer::timeout, this, &TDraftStore::Write);
}

TDraftStore::~TDraftStore() {
    Flush();
}

QString TDraftStore::FilePath() const {
    return account_ > 0 ? AccountFilePath(QStringLiteral("Drafts"), account_) : QString();
}

void TDraftStore::SetAccount(qint32 account) {
    if (account == account_)
        return;
    Flush();
    account_ = account > 0 ? account : 0;
    drafts_.clear();
    Load();
}

void TDraftStore::SetDraft(qint32 contact, const TDraft& draft) {
    if (account_ <= 0)
        return;
    const bool empty = draft.IsEmpty();
    const auto it = drafts_.constFind(contact);
    // Nothing changes when an empty draft meets no entry, or when the stored draft is equal.
    // Returning here leaves the timer alone, so repeating the same draft does not put off a
    // pending write.
    if (empty ? it == drafts_.cend() : it != drafts_.cend() && *it == draft)
        return;
    if (empty)
        drafts_.remove(contact);
    else
        drafts_.insert(contact, draft);
    dirty_ = true;
    // Starting a running timer restarts it: with a delay of 1500, changes at 0 and 1000 ms lead to
    // one write at 2500 ms.
    writeTimer_.start(WriteDelayMs);
}

void TDraftStore::Flush() {
    if (dirty_)
        Write();
}

void TDraftStore::Write() {
    // Flush can get here while the timer still runs; stopping it avoids a second write of the same
    // drafts.
    writeTimer_.stop();
    if (account_ <= 0)
        return;
    QJsonArray drafts;
    // In the order of the contacts, so that the same drafts give the same file.
    QList<qint32> contacts = drafts_.keys();
    std::sort(contacts.begin(), contacts.end());
    for (qint32 contact : contacts) {
        QJsonArray parts;
        for (const TDraftPart& part : drafts_.value(contact).Parts)
            if (!part.Text.isEmpty())
                parts.append(QJsonObject{{part.Smiley ? "smiley" : "text", part.Text}});
        drafts.append(QJsonObject{{"contact", contact}, {"parts", parts}});
    }
    // A failed write is tried again with the next change.
    dirty_ = !WriteAccountFile(FilePath(), QJsonObject{{"version", FileVersion}, {"drafts", drafts}});
}

void TDraftStore::Load() {
    QJsonObject content;
    if (account_ <= 0 || ReadAccountFile(FilePath(), content) != TAccountFileRead::Read)
        return;
    for (const QJsonValue& v : content.value(QStringLiteral("drafts")).toArray()) {
        const QJsonObject o = v.toObject();
        const QJsonValue id = o.value(QStringLiteral("contact"));
        const double number = id.toDouble(0);
        // The range is tested before the cast below, because converting a double that does not fit
        // qint32 is undefined. An id such as 12.5 fails the floor test.
        if (!id.isDouble() || number == 0 || number < std::numeric_limits<qint32>::min() ||
            number > std::numeric_limits<qint32>::max() || number != std::floor(number))
            continue;
        TDraft draft;
        for (const QJsonValue& p : o.value(QStringLiteral("parts")).toArray()) {
            const QJsonObject part = p.toObject();
            if (part.value(QStringLiteral("text")).isString())
                draft.Parts.push_back({part.value(QStringLiteral("text")).toString(), false});
            else if (part.value(QStringLiteral("smiley")).isString())
                draft.Parts.push_back({part.value(QStringLiteral("smiley")).toString(), true});
        }
        if (!draft.IsEmpty())
            drafts_.insert(qint32(number), draft);
    }
}
