#pragma once
// The chat window: the conversation with one contact. The message view on top, the input box
// below it with a strip of tool buttons above and one of attachment buttons and "Отправить"
// below. It lives as a page of the chats window (TfrmMessagesList), which owns it; the
// contact's TUserData points at it while it exists.
//
// It draws the contact's messages and statuses through TRichViewAdder, sends through the
// service client, marks messages as read while it is the active chat, and tells the chats
// window when a message arrived while the user was elsewhere.

#include <QPointer>
#include <QWidget>

#include <memory>

class QLineEdit;
class QMenu;
class QAction;
class QSplitter;
class QToolButton;
class QPushButton;
class TChatServices;
struct TDraft;
class TfrmMessagesList;
class TMessage;
class TRVBreakLine;
class TRichEdit;
class TRichView;
class TRichViewAdder;
class TRVStyle;
class TSpellHighlighter;
class TStatus;
class TUser;
class TUserData;

class TfrmMsg : public QWidget {
    Q_OBJECT
public:
    // Messages asked for at a time when the user scrolls to the top of the view.
    static constexpr int OlderMessagesPage = 20;
    // A chat opened with fewer messages than this asks for older ones at once.
    static constexpr int FewMessages = 5;
    // Pixels of the view above the line "Новые сообщения" when the chat scrolls to it.
    static constexpr int NewLineMargin = 20;

    // Builds the window for the contact and docks it into a new page of the chats window.
    TfrmMsg(TUser* contact, TUserData* data, TfrmMessagesList* chats, TChatServices* services);
    // Unsubscribes from the settings and, while the contact is still a known contact, from its
    // messages and statuses; clears the chat field of the contact's TUserData.
    ~TfrmMsg() override;
    // What the destructor does, at once: the chats window closes a page from inside the chat's
    // own key handling and frees the widget later.
    void Detach();

    TRichView* rveHistory;
    QSplitter* Splitter1;
    QWidget* pnlInput;
    QLineEdit* edtCharCount;
    QToolButton* btnSmiley;
    QToolButton* btnHistory;
    QToolButton* btnNewsHistory;
    QToolButton* btnOptions;
    QToolButton* btnClear;
    TRichEdit* rveSendText;
    QToolButton* btnAddAudio;
    QToolButton* btnAddVideo;
    QToolButton* btnAddPhoto;
    QToolButton* btnReturnSwitch;
    QPushButton* btnSendMessage;
    QMenu* popupOptions;
    QAction* actShowStatuses;
    QAction* actSpellCheck;

    TUser* Contact() const { return contact_; }
    TRichViewAdder* Renderer() const { return renderer_.get(); }
    bool Unread() const { return unread_; }
    // Unread and not muted: the page blinks.
    bool Blinks() const;
    bool Active() const { return active_; }
    // The page icon the chat asks for (1 offline, 2 online, 19 unknown, 13 unread).
    int PageIcon() const { return pageIcon_; }

    // A message arrived that the user has not seen (true), or the chat was activated (false).
    void SetUnread(bool unread);
    // The presence icon: 19 for a contact who is not a friend, else 2 online, 1 offline; also
    // while unread (the blinking comes back after it).
    void UpdatePageIcon();
    void SetChatActive(bool active);
    // The chats window forwards its activation: 1 and 2 activate, anything else deactivates.
    void WindowActivation(int state);

    // The input box's text as it is sent: "\r\n" before every paragraph, pictures by their
    // names, trimmed.
    QString CollectInput() const;
    // Sends the input box's text and empties the box.
    void SendInput();
    // Sends a text to the contact as the input box does: the "sent" sound, then the service.
    void SendText(const QString& text);
    // The message's marks changed (confirmed, read): its icon and colour follow.
    void UpdateMessageMarks(TMessage* message);
    // The message left the conversation (a message not sent that the user deleted).
    void MessageRemoved(TMessage* message);
    // Activation: with unread incoming messages and no line yet, the line "Новые сообщения"
    // goes before the first of them and the view scrolls it near its top.
    void ShowNewMessagesLine();
    // The oldest of the contact's unread incoming messages, or null.
    TMessage* FirstUnreadIncoming() const;
    // The input box's context menu as it opens at a position of the box.
    QMenu* CreateInputMenu(const QPoint& viewportPos);
    // The message view's context menu at a position of the view: on a message the outbox keeps
    // (not yet confirmed), "Отправить снова" and "Удалить" before the rich-text entries.
    QMenu* CreateViewMenu(const QPoint& viewportPos);
    // The input box as a draft (smileys by their codes), and a draft put back into it.
    TDraft InputDraft() const;
    void RestoreDraft(const TDraft& draft);
    // Refreshes the Enter-mode button's look and hint from "SendMsgByEnter".
    void RefreshReturnSwitch();
    // The size the page has in a hidden chats window (which gives its pages none until shown).
    void TakeSize(const QSize& size);

signals:
    // The chooser of "@" or an attachment picker is about to open (tests watch it).
    void PickerOpening();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void NewMessage(TMessage* message, bool isLast);
    void NewStatus(TStatus* status, bool isLast);
    // Renders what was filed, unless a batch is still being filed (see TCoreControl::BeginBatch).
    void Draw();
    void InputChanged();
    // Whether the box's last item is a text of style 0 ending with "@".
    bool EndsWithMention() const;
    void OpenMentionChooser();
    void AttachMedia(int kind);
    void ShowHistory(bool statuses);
    void ViewScrolled();
    void SetPageIcon(int icon);
    // Hands the input box to the drafts (written at once with flush).
    void KeepDraft(bool flush);
    void ScrollToNewMessagesLine();

    TUser* contact_;
    TUserData* data_;
    QPointer<TfrmMessagesList> chats_;
    TChatServices* services_;
    std::unique_ptr<TRVStyle> inputStyle_;
    std::unique_ptr<TRVBreakLine> separator_;
    std::unique_ptr<TRichViewAdder> renderer_;
    TSpellHighlighter* highlighter_ = nullptr;
    bool unread_ = false;
    bool active_ = false;
    bool statusesDrawn_ = true; // the setting "ShowStatusesInChat" the view was drawn with
    bool drawOwed_ = false;     // new objects wait for a batch to end
    int pageIcon_ = 1;
    QString lastInput_;
    bool choosing_ = false;
    bool shown_ = false;
    bool newLineScrollOwed_ = false; // the line was put while the window may lack its size
};
