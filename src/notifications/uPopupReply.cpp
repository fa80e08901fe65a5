/*
 * Swaps a card between two rows under its text, a link and a line edit, with open_ telling which
 * one is in use. Open and Close set open_ before they ask the stack to Regrow the card, because
 * RowHeight depends on it. Send leaves by another way: it ends the card through Finish, without
 * going back to the link. Escape closes the box at once, while a loss of focus closes it through a
 * queued call.
 */
#include "notifications/uPopupReply.h"

#include "images/uFonts.h"
#include "notifications/uPopup.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace {
const QColor kLinkColour(42, 110, 187);
const QColor kLinkHoverColour(20, 70, 140);
} // namespace

// --- the link

TCardLink::TCardLink(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setAccessibleName(text);
    setFont(TahomaFont(8));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Comes after setText and setFont, since sizeHint measures the text in the current font.
    resize(sizeHint());
}

QSize TCardLink::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2, metrics.height() + 2};
}

void TCardLink::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont underlined = font();
    underlined.setUnderline(true);
    painter.setFont(underlined);
    painter.setPen(underMouse() || isDown() ? kLinkHoverColour : kLinkColour);
    painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, text());
}

// --- the reply box

TCardReply::TCardReply(TPopupForm* card, std::function<void(const QString&)> send)
    : QObject(card), card_(card), send_(std::move(send)) {
    link_ = new TCardLink(QStringLiteral("Ответить"), card);
    link_->setObjectName(QStringLiteral("lnkReply"));
    connect(link_, &QAbstractButton::clicked, this, &TCardReply::Open);

    box_ = new QLineEdit(card);
    box_->setObjectName(QStringLiteral("edtReply"));
    box_->setAccessibleName(QStringLiteral("Ответ"));
    box_->setAccessibleDescription(QStringLiteral("Enter — отправить, Esc — закрыть"));
    box_->setPlaceholderText(QStringLiteral("Введите ответ и нажмите Enter"));
    box_->setFont(TahomaFont(8));
    // Just the height matters here: RowHeight and Place read it from the box, and Place sets the
    // width.
    box_->resize(box_->width(), box_->sizeHint().height());
    box_->hide();
    box_->installEventFilter(this);
    connect(box_, &QLineEdit::returnPressed, this, &TCardReply::Send);
}

int TCardReply::RowHeight() const {
    return open_ ? kBoxGap + box_->height() : link_->height();
}

// Both controls are placed, whichever of them is visible. The link ends at the text's right edge:
// with the text at x 15, 200 wide, and a link 50 wide, it starts at 15 + 200 - 50 = 165.
void TCardReply::Place(const QPoint& textTopLeft, int textWidth, int textHeight) {
    const int below = textTopLeft.y() + textHeight;
    link_->move(textTopLeft.x() + textWidth - link_->width(), below);
    box_->setGeometry(textTopLeft.x(), below + kBoxGap, textWidth, box_->height());
}

void TCardReply::Open() {
    if (open_)
        return;
    open_ = true;
    TPopupCore* core = card_->Core();
    core->PauseLife(card_);
    link_->hide();
    box_->show();
    core->Regrow(card_);
    // The window has to accept the focus before the box and the window ask for it below.
    card_->SetAcceptsFocus(true);
    card_->raise();
    box_->setFocus(Qt::OtherFocusReason);
    card_->activateWindow();
}

void TCardReply::Close(bool giveFocusBack) {
    if (!open_)
        return;
    open_ = false;
    // Read before the card stops accepting the focus, as the answer may change after that.
    const bool hadFocus = card_->isActiveWindow();
    box_->hide();
    link_->show();
    card_->SetAcceptsFocus(false);
    TPopupCore* core = card_->Core();
    core->Regrow(card_);
    // A window that stops taking the focus does not give it away by itself: shown anew, the
    // card comes back without it and the window manager gives it to the window before.
    if (giveFocusBack && hadFocus && card_->isVisible()) {
        card_->hide();
        card_->show();
    }
    core->ResumeLife(card_);
}

void TCardReply::Send() {
    if (!open_)
        return;
    const QString text = box_->text().trimmed();
    if (text.isEmpty())
        return; // nothing to answer with: the box stays open
    // Cleared before the card is hidden, so that the focus loss this may cause does not run Close
    // and resume a card that is going.
    open_ = false;
    if (send_)
        send_(text);
    card_->Core()->Finish(card_);
}

// Escape is consumed here and does not reach the line edit; a focus change is just observed and
// goes on to it.
bool TCardReply::eventFilter(QObject* watched, QEvent* event) {
    if (watched != box_)
        return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Close(true);
        return true;
    }
    if (event->type() == QEvent::FocusOut && open_) {
        // The box's own context menu takes the focus only for a moment.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Asked again because the call runs later: the focus may have come back, or
                    // the box may have been closed or its text sent by then.
                    if (open_ && !box_->hasFocus())
                        Close(false);
                },
                Qt::QueuedConnection);
    }
    return false;
}
