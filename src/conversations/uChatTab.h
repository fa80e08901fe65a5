#pragma once
// One tab of the chats window's strip. It is a button on the screen, and a page tab to a screen
// reader: "selected" while its page is the active one (never "checked"), and described as
// "непрочитанные сообщения" while its chat holds messages the user has not seen. The keyboard
// focus on it is drawn as a dotted frame.

#include <QToolButton>

class TChatTab : public QToolButton {
    Q_OBJECT
public:
    explicit TChatTab(QWidget* parent = nullptr);

    bool Unread() const { return unread_; }
    void SetUnread(bool unread);
    // The description a screen reader gets: "непрочитанные сообщения" while unread.
    QString AccessibleDescription() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool unread_ = false;
};

// Makes the strip itself a page tab list to a screen reader, and its tabs page tabs. Called by
// the strip before it makes any tab.
void InstallChatTabAccessibility();
