#pragma once
// The chats of a controller with recorders: the real TUserData, chat windows and chats window,
// with chat services that record what a chat asks of the service client, the sound and the
// pickers. Sending files the outgoing message as the service client does.

#include "../control/ControlFixture.h"
#include "conversations/fMessagesList.h"
#include "conversations/uChatServices.h"
#include "conversations/uMessageForm.h"
#include "conversations/uRichViewUtils.h"
#include "conversations/uUserData.h"
#include "images/uSkins.h"
#include "platform/richtext/uRVStyle.h"
#include "platform/richtext/uSpellChecker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

// Types text of any script into a widget, one key event per character (QTest's own key clicks
// take ASCII only).
inline void TypeText(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, c == u' ' ? Qt::Key_Space : 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, c == u' ' ? Qt::Key_Space : 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Types text as a keyboard does: one key per turn of the event loop, into the focused control of
// the active modal window when one is open, else of the application ("\b" is Backspace). A modal
// window still open once everything is typed gets Esc, so that typing never hangs a test.
// Returns whether it all went out.
inline bool TypeLikeAKeyboard(const QString& text, int timeoutMs = 10000) {
    int sent = 0;
    bool done = false;
    QTimer keys;
    QObject::connect(&keys, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        QWidget* target = modal ? modal->focusWidget() : QApplication::focusWidget();
        if (!target)
            return;
        if (sent < text.size()) {
            const QChar c = text[sent++];
            if (c == u'\b')
                QTest::keyClick(target, Qt::Key_Backspace);
            else
                TypeText(target, QString(c));
        } else if (modal) {
            QTest::keyClick(modal, Qt::Key_Escape);
        } else {
            done = true;
            keys.stop();
        }
    });
    keys.start(10);
    return QTest::qWaitFor([&] { return done; }, timeoutMs);
}

struct TRecordingServices : TChatServices {
    TRecordingServices() { FillMainStyleSheet(style); }

    QStringList sent;
    int marks = 0;
    int sounds = 0;
    TRVStyle style;
    TSpellChecker* speller = nullptr;
    std::optional<TMediaLink> mention;
    QList<QPoint> mentionPoints;
    std::optional<TMediaLink> media;
    QList<int> mediaKinds;
    TCoreControl* control = nullptr;

    void SendMessage(TUser* contact, const QString& text) override {
        sent << text;
        auto m = std::make_unique<TMessage>(CurrentTimeStamp(), text, contact->ID());
        m->SetOutbox(true);
        m->SetUnread(true);
        control->AddOutgoing(std::move(m), contact);
    }
    void MarkAsRead(TUser*) override { ++marks; }
    // What the outbox keeps, and the two commands on such a message.
    QList<const TMessage*> unsent;
    QList<TMessage*> resent, deleted;
    bool IsUnsent(const TMessage* m) const override { return unsent.contains(m); }
    void SendUnsentNow(TMessage* m) override { resent << m; }
    void DeleteUnsent(TMessage* m) override { deleted << m; }
    TDraftStore* drafts = nullptr;
    TDraftStore* Drafts() override { return drafts; }
    void PlaySentSound() override { ++sounds; }
    QString OwnName() const override { return QStringLiteral("Я"); }
    TRVStyle* MessageStyle() override { return &style; }
    TSpellChecker* SpellChecker() override { return speller; }
    // The chooser itself, when a test wants the real one.
    std::function<std::optional<TMediaLink>(const QPoint&, QWidget*)> chooser;
    std::optional<TMediaLink> ChooseMention(const QPoint& at, QWidget* typingTarget) override {
        mentionPoints << at;
        return chooser ? chooser(at, typingTarget) : mention;
    }
    std::optional<TMediaLink> PickMedia(int kind, const QPoint&) override {
        mediaKinds << kind;
        return media;
    }
    // The message history window, when a test makes one.
    std::function<QWidget*(TUser*)> messageHistory;
    QWidget* CreateMessageHistory(TUser* c) override { return messageHistory ? messageHistory(c) : nullptr; }
    QWidget* CreateStatusHistory(TUser*) override { return nullptr; }
    TMessageArchive* archive = nullptr;
    bool online = true;
    TMessageArchive* Archive() override { return archive; }
    bool Online() const override { return online; }
};

class TChatFixture {
public:
    TChatFixture() {
        skin.LoadIcons();
        SetSkin(&skin);
        services.control = control.control.get();
        chats = std::make_unique<TfrmMessagesList>();
        UserHooks().Created = [this](TUser* c) {
            c->ChatData = std::make_unique<TUserData>(c, chats.get(), &services);
        };
    }
    ~TChatFixture() {
        // Contacts go first: their records close their pages.
        control.control->ClearStatuses();
        control.control->ReleaseContacts();
        chats.reset();
        SetSkin(nullptr);
    }

    // A friend, named and placed: messages for it are announced at once.
    TUser* Friend(qint32 id, const QString& name, bool online = false) {
        TUser* c = control.control->AddOrUpdateFriend(id, name, true);
        c->SetOnline(online);
        return c;
    }
    TUserData* Data(TUser* c) { return static_cast<TUserData*>(c->ChatData.get()); }
    TfrmMsg* Chat(TUser* c) { return Data(c)->Chat(); }
    // An incoming unread message through the controller.
    TMessage* Receive(TUser* c, const QString& text, qint32 mid) {
        std::unique_ptr<TMessage> m = TControlFixture::Incoming(mid, c->ID(), CurrentTimeStamp() + mid, text);
        TMessage* filed = m.get();
        control.control->AddMessage(std::move(m));
        return filed;
    }

    TControlFixture control;
    TSkin skin;
    TRecordingServices services;
    std::unique_ptr<TfrmMessagesList> chats;
};
