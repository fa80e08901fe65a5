/*
 * Appends log lines to a text view that fills a window of its own. AppendLogLine makes each line
 * one paragraph, the prefix in bold blue and the text in the plain font. The destructor withdraws
 * the window as log sink, but only if it still is the sink.
 */
#include "fFullLog.h"

#include "images/uFonts.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {
// Text styles of the view; the trace uses the first two.
QTextCharFormat NormalText() {
    QTextCharFormat f;
    f.setFont(WindowFont());
    return f;
}

QTextCharFormat Heading() {
    QTextCharFormat f = NormalText();
    f.setFontWeight(QFont::Bold);
    f.setForeground(Qt::blue);
    return f;
}
} // namespace

TfrmFullLog::TfrmFullLog(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("frmFullLog"));
    setFont(WindowFont());
    resize(315, 294);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QTextEdit(this);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setUndoRedoEnabled(false);
    layout->addWidget(view_);
}

TfrmFullLog::~TfrmFullLog() {
    if (LogSink() == this)
        SetLogSink(nullptr);
}

void TfrmFullLog::AppendLogLine(const QString& prefix, const QString& text) {
    QScrollBar* bar = view_->verticalScrollBar();
    // Read before the insertion, which can raise the maximum: a reader who scrolled up keeps their
    // place, one at the end follows the new line.
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor cursor(view_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // An empty document already has one block, which takes the first line.
    if (!view_->document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat());
    cursor.insertText(prefix, Heading());
    cursor.insertText(text, NormalText());
    cursor.endEditBlock();
    if (atEnd)
        bar->setValue(bar->maximum());
}

void TfrmFullLog::CenterOn(const QWidget* other) {
    if (!other)
        return;
    const QRect r = other->frameGeometry();
    move(r.center() - QPoint(width() / 2, height() / 2));
}
