#include "notifications/fAlphaForm.h"

#include "core/uDirectionIsolate.h"
#include "platform/os/uCompositing.h"
#include "platform/richtext/uRVDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {
Qt::WindowFlags LevelFlags(TAlphaForm::TLevel level) {
    const Qt::WindowFlags card = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    switch (level) {
    case TAlphaForm::Normal:
        return card;
    case TAlphaForm::TopMost:
        return card | Qt::WindowStaysOnTopHint;
    case TAlphaForm::OverFullScreen:
        return card | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint;
    }
    return card;
}

// A card is a notification to a screen reader, named with its text: its appearing is
// announced with it.
QAccessibleInterface* CardAccessibility(const QString& className, QObject* object) {
    if (className == QLatin1String("TAlphaForm") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
    return nullptr;
}
} // namespace

TAlphaForm::TAlphaForm(TRVStyle* style, TLevel level)
    : QWidget(nullptr, LevelFlags(level)),
      document_(std::make_unique<TRVDocument>(style)) {
    static const bool accessible = [] {
        QAccessible::installFactory(CardAccessibility);
        return true;
    }();
    (void)accessible;
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // Laid out off screen on a transparent background, with no page margins.
    document_->setDocumentMargin(0);
}

TAlphaForm::~TAlphaForm() = default;

void TAlphaForm::ShowCard() {
    BuildCard();
    if (OnShown && !OnShown(this))
        return;
    show();
}

void TAlphaForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Being shown announces the card to a screen reader; an alert, once, says it asks for
    // attention (whoever shows it).
    if (!announced_) {
        announced_ = true;
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void TAlphaForm::BuildCard() {
    if (built_)
        return;
    built_ = true;
    document_->setTextWidth(ContentWidth);
    textHeight_ = int(std::ceil(document_->size().height()));
    if (KeepsText) {
        const int width = std::max(ContentWidth, int(std::ceil(document_->size().width())));
        textPicture_ =
            QImage(std::max(width, 1), std::max(textHeight_, 1), QImage::Format_ARGB32_Premultiplied);
        textPicture_.fill(Qt::transparent);
        QPainter painter(&textPicture_);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, Qt::black);
        document_->documentLayout()->draw(&painter, context);
    }
    Compose();
    // What a screen reader says for the card: its text, one line per paragraph.
    setAccessibleName(
        WithoutIsolates(document_->toPlainText().replace(QChar::ParagraphSeparator, u'\n')).trimmed());
    document_.reset();
}

void TAlphaForm::Recompose() {
    if (!built_ || textPicture_.isNull())
        return;
    Compose();
    update();
}

void TAlphaForm::Compose() {
    QImage background = OnBackgroundWanted ? OnBackgroundWanted(textHeight_) : QImage();
    if (background.isNull()) {
        background = QImage(ContentWidth, textHeight_, QImage::Format_ARGB32);
        background.fill(Qt::transparent);
    }
    background = background.convertToFormat(QImage::Format_ARGB32);

    QImage composed = background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&composed);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::TextAntialiasing);
        DrawExtras(painter);
        textPosition_ = OnTextPositionWanted ? OnTextPositionWanted(composed.size(), textHeight_) : QPoint();
        painter.translate(textPosition_);
        if (!textPicture_.isNull()) {
            painter.drawImage(0, 0, textPicture_);
        } else if (document_) {
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette.setColor(QPalette::Text, Qt::black);
            document_->documentLayout()->draw(&painter, context);
        }
    }
    // The card keeps the background's shape: what was drawn outside it does not show.
    composed_ = composed.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < composed_.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(composed_.scanLine(y));
        const auto* mask = reinterpret_cast<const QRgb*>(background.constScanLine(y));
        for (int x = 0; x < composed_.width(); ++x)
            line[x] = (line[x] & 0x00FFFFFFu) | (mask[x] & 0xFF000000u);
    }
    pixmap_ = QPixmap::fromImage(composed_);
    setFixedSize(composed_.size());
    if (!DesktopCompositesWindows())
        setMask(QBitmap::fromImage(composed_.createAlphaMask(Qt::ThresholdAlphaDither)));
    PlaceControls();
}

void TAlphaForm::SetAcceptsFocus(bool accepts) {
    setAttribute(Qt::WA_X11DoNotAcceptFocus, !accepts);
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
    // Told to the window system as it is, without re-creating (and so hiding) the window.
    overrideWindowFlags(flags);
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
}

void TAlphaForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(0, 0, pixmap_);
}

void TAlphaForm::mouseReleaseEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint()))
        return;
    if (event->button() == Qt::LeftButton && OnLeftClick)
        OnLeftClick(this);
    else if (event->button() == Qt::RightButton && OnRightClick)
        OnRightClick(this);
}
