#pragma once
// Answering a message from its card. A message card shows a small "Ответить" link under the
// message's text; clicking it turns the card into a small reply box under the text. Unlike the
// card, the box takes the keyboard focus. Enter sends the answer the way the chat sends (the
// card then goes), Esc or the focus going elsewhere closes the box and the card is a card
// again; the card's life stands still while the box is open. A click anywhere else on the card
// opens the chat, as on every card.

#include <QAbstractButton>
#include <QObject>

#include <functional>

class QLineEdit;
class TPopupForm;

// A small link-looking button ("Ответить") drawn over the card's glass.
class TCardLink : public QAbstractButton {
    Q_OBJECT
public:
    TCardLink(const QString& text, QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TCardReply : public QObject {
    Q_OBJECT
public:
    static constexpr int kBoxGap = 4; // between the text and the box

    // Lives inside the card (its child); send gets the trimmed answer.
    TCardReply(TPopupForm* card, std::function<void(const QString&)> send);

    TCardLink* Link() const { return link_; }
    QLineEdit* Box() const { return box_; }
    bool IsOpen() const { return open_; }
    // What is sent with an answer (the desktop's notifications use it too).
    const std::function<void(const QString&)>& SendAction() const { return send_; }

    // The height of the row under the text: the link's, or the box's while it is open.
    int RowHeight() const;
    // Puts the link or the box under a text at this place, of this size.
    void Place(const QPoint& textTopLeft, int textWidth, int textHeight);

    // Turns the card into the reply box: the card grows, rests and takes the focus.
    void Open();
    // The card is a card again and lives on; the text typed so far stays in the box for the
    // next opening. With giveFocusBack, a card that has the focus hands it back to the window
    // that had it before.
    void Close(bool giveFocusBack);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Send();

    TPopupForm* card_;
    std::function<void(const QString&)> send_;
    TCardLink* link_;
    QLineEdit* box_;
    bool open_ = false;
};
