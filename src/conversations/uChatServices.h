#pragma once
// What a chat window asks of the rest of the program: sending and marking as read through the
// service client, the "sent" sound, the style sheet of the message views, the spell checker,
// the media pickers and the two history windows. The program's implementation is
// TProgramChatServices (uChatsHost.h); tests hand in one that records.

#include <QPoint>
#include <QString>

#include <optional>

class QWidget;
class TDraftStore;
class TMessage;
class TMessageArchive;
class TRVStyle;
class TSpellChecker;
class TUser;

// A media record as the chat window uses it: a title (may be empty) and a web link.
struct TMediaLink {
    QString Title;
    QString Link;

    // "title | link" or the link alone; what is inserted into the input box.
    QString Text() const { return Title.isEmpty() ? Link : Title + QStringLiteral(" | ") + Link; }
};

class TChatServices {
public:
    virtual ~TChatServices() = default;

    // Creates the outgoing message (added to the contact's conversation at once) and sends it.
    virtual void SendMessage(TUser* contact, const QString& text) = 0;
    // Sends the ids of the contact's unread messages as read.
    virtual void MarkAsRead(TUser* contact) = 0;
    // A sent message the service does not have yet: whether the outbox keeps it, "Отправить
    // снова" (tried now) and "Удалить" (it leaves the outbox and the conversation).
    virtual bool IsUnsent(const TMessage*) const { return false; }
    virtual void SendUnsentNow(TMessage*) {}
    virtual void DeleteUnsent(TMessage*) {}
    // Where the input boxes keep what is typed and not sent (none: nothing is kept).
    virtual TDraftStore* Drafts() { return nullptr; }
    // Plays the "sent" sound when sounds are wanted.
    virtual void PlaySentSound() = 0;
    // The signed-in user's name in the headers of outgoing messages.
    virtual QString OwnName() const = 0;

    // The main window's style sheet, shared by every message view; outlives the chats.
    virtual TRVStyle* MessageStyle() = 0;
    // The dictionary of live spell checking (none: no checking at all).
    virtual TSpellChecker* SpellChecker() = 0;

    // The "@" chooser, modal, with its top-left corner at the point; nothing when cancelled.
    // It never takes typing away: a key typed while it is open closes it and goes on to
    // typingTarget (the input box), as a completion list does.
    virtual std::optional<TMediaLink> ChooseMention(const QPoint& topLeft, QWidget* typingTarget) = 0;
    // The picker of one kind (0 video, 1 audio, 2 photo) at the point; nothing when cancelled.
    virtual std::optional<TMediaLink> PickMedia(int kind, const QPoint& topLeft) = 0;
    // Creates the contact's message or status history window (none while that window does
    // not exist in this build); the caller owns it.
    virtual QWidget* CreateMessageHistory(TUser* contact) = 0;
    virtual QWidget* CreateStatusHistory(TUser* contact) = 0;

    // The signed-in account's local message archive; null while there is none (the setting is
    // off, or nobody signed in yet).
    virtual TMessageArchive* Archive() { return nullptr; }
    // Whether the program is connected to the service (else the history windows read the archive).
    virtual bool Online() const { return true; }
};
