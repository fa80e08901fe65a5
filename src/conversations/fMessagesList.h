#pragma once
// The chats window: one top-level window ("Taq | Окно сообщений", its own task-bar button)
// holding every open chat as a page. It forwards its activation to the chat of the active
// page (which is how a chat learns that the user reads it), blinks the icons of unread pages,
// flashes its task-bar button, and keeps its placement in the "MessagesForm" record.
//
// Keys anywhere in the window: Esc minimises it, Ctrl+Tab goes to the next page (from the
// last to the first), Ctrl+Shift+Tab to the previous one, Ctrl+W closes the active page.

#include "images/uSkinIcons.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QMenu;
class QTabWidget;
class QTimer;
class QToolButton;
class TChatTabStrip;
class TfrmMsg;

class TfrmMessagesList : public QWidget {
    Q_OBJECT
public:
    static constexpr int BlinkIntervalMs = 400;
    // Page icons of unread chats blink between these two.
    static constexpr int IconNil = siNil;
    static constexpr int IconUnread = siMessageBlue;

    explicit TfrmMessagesList(QWidget* parent = nullptr);
    // Stores the placement; the pages free their chats.
    ~TfrmMessagesList() override;

    // The pages; its own single-row tab bar is hidden behind tabStrip, whose tabs wrap.
    QTabWidget* rzPages;
    TChatTabStrip* tabStrip;
    QTimer* tmrFlashIcon;
    QToolButton* btnPageList;
    QMenu* popupPages;

    // Docks the chat into a new page (a chat does this while it is built). The first page
    // becomes the active one; later pages are added behind it. A new active page of the
    // foreground window is activated.
    void AddChatPage(TfrmMsg* chat);
    // Sends the activation state (1 active, 0 inactive) to the chat of the active page.
    void ForwardActivation(int state);
    // Restores the window from minimised state, shows it and brings it to the front.
    void ShowAndRaise();
    // Makes the chat's page the active page (a page change: the chat is activated).
    void SetActiveChat(TfrmMsg* chat);
    TfrmMsg* ActiveChat() const;
    TfrmMsg* ChatAt(int page) const;
    int PageCount() const;
    int PageOf(const TfrmMsg* chat) const;
    // Closes the active page and frees its chat; hides the window when no page is left.
    void CloseActivePage();
    // Closes the chat's page (the chat is detached at once and freed later).
    void ClosePage(TfrmMsg* chat);

    void SetPageIcon(TfrmMsg* chat, int icon);
    int PageIcon(int page) const;
    // One blink: icon 0 becomes 13, 13 becomes 0, other icons stay, except on the page of an
    // unread chat (a presence change showed its icon), which goes back to 13 unless the
    // contact is muted. The blink timer runs only while a page blinks.
    void BlinkIcons();

    // Flashes the caption and task-bar button unless the user is already looking at the window.
    void FlashChatsWindow();
    void StopFlashing();
    bool Flashing() const { return flashing_; }

    // Whether the window is the system's foreground window.
    bool IsForeground() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void PageChanged(int index);
    void UpdateTabs();
    void FillPageMenu();
    void ApplyIcon(int page);
    // The next page (from the last to the first), or backwards the previous one.
    void NextPage(bool backwards = false);

    QHash<const TfrmMsg*, int> icons_;
    QPointer<TfrmMsg> current_; // the chat of the active page, as last forwarded
    bool quietPageChange_ = false;
    bool flashing_ = false;
};
