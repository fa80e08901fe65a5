#pragma once
// Drafts: what the user typed into a chat's input box and has not sent, per contact of one
// account, kept in "Drafts<uid>.json" of the data folder. A change is written a moment after
// the last one (WriteDelayMs), so typing costs no writes and a crash loses at most that
// moment; Flush and the destructor write at once (a page that closes, the program's end).

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

// A draft in the order of the box: runs of text ("\r\n" between paragraphs) and smiley
// pictures, each kept as its code.
struct TDraftPart {
    QString Text;
    bool Smiley = false;
    bool operator==(const TDraftPart&) const = default;
};

struct TDraft {
    std::vector<TDraftPart> Parts;
    bool IsEmpty() const;
    // The draft as it would be sent, smileys by their codes (not trimmed).
    QString Text() const;
    bool operator==(const TDraft&) const = default;
};

class TDraftStore : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultWriteDelayMs = 1500;

    explicit TDraftStore(QObject* parent = nullptr);
    // Writes what was not written yet.
    ~TDraftStore() override;

    // How long after a change the file is written.
    int WriteDelayMs = DefaultWriteDelayMs;

    // The account whose drafts are kept (0: none; nothing is kept). Those of the account kept
    // so far are written first.
    void SetAccount(qint32 account);
    qint32 Account() const { return account_; }

    // The contact's draft; empty when there is none.
    TDraft Draft(qint32 contact) const { return drafts_.value(contact); }
    // An empty draft removes the contact's.
    void SetDraft(qint32 contact, const TDraft& draft);
    // Writes a change now rather than after the delay.
    void Flush();
    QString FilePath() const;

private:
    void Load();
    void Write();

    qint32 account_ = 0;
    QHash<qint32, TDraft> drafts_;
    bool dirty_ = false;
    QTimer writeTimer_;
};
