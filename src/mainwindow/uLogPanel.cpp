/*
 * Shows one status line and shortens it to the room available. ShowLine keeps the full text in
 * text_, and Relayout derives the label's text from it again on each new line and each resize, so
 * widening the panel brings dropped words back. The progress animation is tied to the panel's show
 * and hide events, not to the line shown.
 */
#include "uLogPanel.h"

#include "core/uPaths.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>

TLogPanel::TLogPanel(QWidget* parent) : QWidget(parent) {
    setFixedHeight(20);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(4);
    imgProgress = new QLabel(this);
    imgProgress->setFixedSize(16, 16);
    imgProgress->setAccessibleName(QStringLiteral("Подключение"));
    progress_ = new QMovie(ProgramFolder() + QStringLiteral("Images/Main/progress.gif"), QByteArray(), this);
    progress_->setScaledSize(QSize(16, 16));
    imgProgress->setMovie(progress_);
    imgError = new QLabel(this);
    imgError->setFixedSize(16, 16);
    const QPixmap error(ProgramFolder() + QStringLiteral("Images/Main/error.png"));
    if (!error.isNull())
        imgError->setPixmap(error.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    imgError->setAccessibleName(QStringLiteral("Ошибка"));
    imgError->hide();
    lblText = new QLabel(this);
    lblText->setAlignment(Qt::AlignCenter);
    layout->addWidget(imgProgress);
    layout->addWidget(imgError);
    // The stretch gives the label the width left over by the icons, which Relayout measures.
    layout->addWidget(lblText, 1);
}

// isHidden() reports the icon's own flag, so the answer holds even while the whole panel is
// hidden.
bool TLogPanel::IsError() const { return !imgError->isHidden(); }

void TLogPanel::ShowLine(const QString& text, bool error) {
    imgError->setVisible(error);
    text_ = text;
    // Screen readers get the whole line, even when the label shows a shortened one.
    lblText->setAccessibleName(text);
    Relayout();
    emit LineShown(text, error);
}

void TLogPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

void TLogPanel::Relayout() {
    lblText->setText(ElideAtWord(text_, lblText->fontMetrics(), std::max(0, lblText->width())));
}

// Drops words from the end until the rest fits with the ellipsis: "one two three" is tried as "one
// two…", then "one…".
QString TLogPanel::ElideAtWord(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString ellipsis(QChar(0x2026));
    QString shown = text;
    while (true) {
        const int space = shown.lastIndexOf(QLatin1Char(' '));
        // No space left, or only a leading one: cutting there would leave nothing.
        if (space <= 0)
            break;
        shown = shown.left(space).trimmed();
        if (metrics.horizontalAdvance(shown + ellipsis) <= width)
            return shown + ellipsis;
    }
    // One word that is too long on its own: cut it by characters.
    return metrics.elidedText(text, Qt::ElideRight, width);
}

void TLogPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    progress_->start();
}

void TLogPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    progress_->stop();
}
