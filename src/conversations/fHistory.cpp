#include "conversations/fHistory.h"

#include "archive/uMessageArchive.h"

#include "conversations/uFindDialog.h"
#include "conversations/uRichTextMenu.h"
#include "conversations/uRichViewUtils.h"
#include "conversations/uUserData.h"
#include "core/uDirectionIsolate.h"
#include "core/uPaths.h"
#include "core/uUserCore.h"
#include "images/uFonts.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The two icons of the window: an envelope on a green disc with the arrow pointing in for an
// incoming message, on a blue disc pointing out for an outgoing one.
QImage DrawStatusIcon(bool outgoing) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor disc = outgoing ? QColor(58, 120, 200) : QColor(74, 170, 70);
    p.setPen(QPen(disc.darker(130), 1));
    p.setBrush(disc);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    // The envelope.
    p.setPen(QPen(Qt::white, 1.2));
    p.setBrush(Qt::NoBrush);
    const QRectF letter(3.5, 5, 9, 6.5);
    p.drawRect(letter);
    p.drawLine(letter.topLeft(), QPointF(letter.center().x(), letter.center().y() + 0.5));
    p.drawLine(letter.topRight(), QPointF(letter.center().x(), letter.center().y() + 0.5));
    // The arrow in the lower right corner.
    QPainterPath arrow;
    if (outgoing) {
        arrow.moveTo(10, 15);
        arrow.lineTo(15.5, 10.5);
        arrow.lineTo(15.5, 15.5);
    } else {
        arrow.moveTo(15.5, 10);
        arrow.lineTo(10, 15.5);
        arrow.lineTo(15.5, 15.5);
    }
    arrow.closeSubpath();
    p.setPen(QPen(Qt::white, 0.8));
    p.setBrush(outgoing ? QColor(255, 200, 60) : QColor(255, 255, 255));
    p.drawPath(arrow);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

void ShowNoteBox(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, QString(), text);
}

} // namespace

QImage TfrmHistory::StatusIcon(int index) {
    static const QImage icons[2] = {DrawStatusIcon(false), DrawStatusIcon(true)};
    return index == IconIncoming || index == IconOutgoing ? icons[index] : QImage();
}

TfrmHistory::TfrmHistory(TUser* contact, TRVStyle* style, std::function<QString()> ownName)
    : QWidget(nullptr, Qt::Window), contact_(contact), ownName_(std::move(ownName)) {
    setAttribute(Qt::WA_DeleteOnClose);
    BuildControls(style);
    setWindowTitle(QStringLiteral("История сообщений | ") + Isolated(contact_->FullName));
    setAccessibleName(WithoutIsolates(windowTitle()));
    ShowNote = ShowNoteBox;
    RenderHistory();
}

TfrmHistory::~TfrmHistory() = default;

void TfrmHistory::BuildControls(TRVStyle* style) {
    setObjectName(QStringLiteral("frmHistory"));
    setFont(WindowFont());
    resize(369, 315);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    rveHistory = new TRichView(style, this);
    rveHistory->setObjectName(QStringLiteral("rveHistory"));
    rveHistory->setAccessibleName(QStringLiteral("История сообщений"));
    rveHistory->setFrameShape(QFrame::NoFrame);
    rveHistory->SetBackground(Qt::white,
                              QImage(ProgramFolder() + QStringLiteral("Images/Chat/view_background.png")));
    rveHistory->OnContextMenu = [](TRichView* view, const QPoint& pos) { ShowRichTextMenu(view, pos); };
    ilStatus.ImageSize = QSize(16, 16);
    ilStatus.Image = [](int index) { return StatusIcon(index); };
    iconList_ = rveHistory->Document()->AddImageList(&ilStatus);
    layout->addWidget(rveHistory, 1);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("pnlBottom"));
    bottom->setFixedHeight(19);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(3, 1, 1, 1);
    row->setSpacing(4);
    Label1 = new QLabel(bottom);
    Label1->setObjectName(QStringLiteral("Label1"));
    btnSearch = new QPushButton(QStringLiteral("Поиск"), bottom);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setAccessibleName(QStringLiteral("Поиск"));
    btnSearch->setFixedSize(99, 17);
    row->addWidget(Label1, 1);
    row->addWidget(btnSearch);
    layout->addWidget(bottom);

    actSearch = new QAction(QStringLiteral("Поиск"), this);
    actSearch->setObjectName(QStringLiteral("actSearch"));
    actSearch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    actSearch->setShortcutContext(Qt::WindowShortcut);
    addAction(actSearch);
    connect(actSearch, &QAction::triggered, this, &TfrmHistory::Search);
    connect(btnSearch, &QPushButton::clicked, actSearch, &QAction::trigger);
    // Esc closes the window wherever the focus is in it.
    auto* actClose = new QAction(QStringLiteral("Закрыть"), this);
    actClose->setShortcut(QKeySequence(Qt::Key_Escape));
    actClose->setShortcutContext(Qt::WindowShortcut);
    addAction(actClose);
    connect(actClose, &QAction::triggered, this, &QWidget::close);

    fd = new TFindDialog(this);
    fd->OnFind = [this] { FindNext(); };
}

// --- drawing

void TfrmHistory::RenderHistory() {
    if (KeepArchiveView())
        return;
    // The next request goes out first, so that it is on its way while this answer is drawn.
    UpdateLabelAndAsk();
    Draw(false);
    SelectTarget();
}

void TfrmHistory::Draw(bool olderNow) {
    const QString contactName = contact_->FullName;
    const QString ownName = ownName_ ? ownName_() : QString();
    const bool sameNames = contactName == drawnContactName_ && ownName == drawnOwnName_;
    drawnContactName_ = contactName;
    drawnOwnName_ = ownName;
    const int runStart = Incremental && sameNames && !drawn_.empty() ? ShownRunStart() : -1;
    if (runStart >= 0) {
        RenderAdded(runStart, olderNow);
        return;
    }
    // An opening window draws the newest page first and the older ones in later turns.
    const int count = contact_->Messages.Count();
    RenderAll(Incremental && drawn_.empty() ? std::max(0, count - PageSize) : 0);
}

void TfrmHistory::DrawLater() {
    if (drawLater_)
        return;
    drawLater_ = true;
    QTimer::singleShot(0, this, [this] {
        drawLater_ = false;
        // The archive's copy, drawn meanwhile, stays while it is kept.
        if (!KeepArchiveView())
            Draw(true);
    });
}

int TfrmHistory::ShownRunStart() const {
    const TMessageList& list = contact_->Messages;
    const int start = list.IndexOf(drawn_.front().message);
    if (start < 0 || start + int(drawn_.size()) > list.Count())
        return -1;
    for (std::size_t i = 0; i < drawn_.size(); ++i) {
        const TMessage* m = list.At(start + int(i));
        if (m != drawn_[i].message || m->Time() != drawn_[i].time || m->IsOutbox() != drawn_[i].outbox)
            return -1;
    }
    return start;
}

void TfrmHistory::RenderAll(int from) {
    ++fullRenders_;
    const TMessageList& list = contact_->Messages;
    RedrawMessages(from, list.Count(), [&list](int i) { return list.At(i); });
    if (from > 0)
        DrawLater();
}

void TfrmHistory::RedrawMessages(int from, int count, const std::function<const TMessage*(int)>& at) {
    TRVDocument& doc = *rveHistory->Document();
    TRichViewAutoScroll scroll(rveHistory);
    rveHistory->BeginUpdate();
    rveHistory->Clear();
    drawn_.clear();
    {
        TRVWriter writer = doc.Writer();
        for (int i = from; i < count; ++i)
            RenderHistoryMessage(writer, at(i), i == from);
    }
    RefreshLinks(rveHistory, LinkStyleProvider(rveHistory->Style()));
    rveHistory->EndUpdate();
    scroll.End();
}

void TfrmHistory::RenderAdded(int runStart, bool olderNow) {
    TRVDocument& doc = *rveHistory->Document();
    const TMessageList& list = contact_->Messages;
    const int runEnd = runStart + int(drawn_.size());
    // Older messages wait for a later turn: the pages filed meanwhile are drawn with them in
    // one edit, and each edit moves everything below it.
    const int from = olderNow ? std::max(0, runStart - OlderPerDraw) : runStart;
    if (from > 0)
        DrawLater();
    if (from == runStart && runEnd == list.Count())
        return;
    const TLinkStyleProvider links = LinkStyleProvider(rveHistory->Style());
    // A selection keeps its text: Qt moves the view's caret with the edits.
    const bool keepSelection = rveHistory->textCursor().hasSelection();
    TRichViewAutoScroll scroll(rveHistory);
    rveHistory->BeginUpdate();
    if (from < runStart) {
        const int added = doc.Prepend([&](TRVWriter& writer) {
            for (int i = from; i < runStart; ++i)
                RenderHistoryMessage(writer, list.At(i), i == from);
        });
        // RenderHistoryMessage appended the older messages at the end of drawn_: move them up.
        std::rotate(drawn_.begin(), drawn_.end() - (runStart - from), drawn_.end());
        // The message that was first is no longer: its header starts a "Message Head" paragraph.
        QTextCursor head(doc.findBlockByNumber(added));
        head.setBlockFormat(rveHistory->Style()->BlockFormat(MainMessageHead));
        head.setBlockCharFormat(doc.TextFormat(MainNormalText));
        ScanLinks(doc, true, links, 0, added - 1);
    }
    if (runEnd < list.Count()) {
        const int firstNew = doc.blockCount();
        {
            TRVWriter writer = doc.Writer();
            for (int i = runEnd; i < list.Count(); ++i)
                RenderHistoryMessage(writer, list.At(i), false);
        }
        ScanLinks(doc, true, links, firstNew, -1);
    }
    if (!keepSelection)
        rveHistory->MoveCaret(0);
    rveHistory->EndUpdate();
    scroll.End();
}

void TfrmHistory::RenderHistoryMessage(TRVWriter& writer, const TMessage* message, bool first) {
    const bool outgoing = message->IsOutbox();
    if (!first)
        writer.AddText(QString(), MainNormalText, true, MainMessageHead);
    writer.AddBullet(iconList_, outgoing ? IconOutgoing : IconIncoming, false);
    const QString& name = outgoing ? drawnOwnName_ : drawnContactName_;
    writer.AddText(MessageHeaderText(name, LocalTimeOf(message->Time())),
                   outgoing ? MainOutboxTitle : MainInboxTitle, false);
    // One paragraph per line feed; an empty text still gives its paragraph.
    const QString text = message->Text.trimmed();
    for (const QString& piece : text.split(u'\n'))
        writer.AddText(piece, MainMessageText, true, MainParagraph);
    drawn_.push_back({message, message->Time(), outgoing});
}

void TfrmHistory::UpdateLabelAndAsk() {
    const int held = contact_->Messages.Count();
    const int total = contact_->Messages.HistoryCount;
    if (total != -1 && total <= held) {
        Label1->setText(QStringLiteral("Загружено %1 сообщений").arg(held));
        return;
    }
    Label1->setText(total == -1 ? QStringLiteral("Идет загрузка сообщений")
                                : QStringLiteral("Осталось %1 сообщений").arg(total - held));
    // A page that brought nothing since this window asked (a failed request) is not repeated.
    if (held == askedHeld_ && total == askedTotal_)
        return;
    // Every page that remains, at once: the service client sends them in as few requests as
    // it may, and while the total is unknown it asks for the rest as soon as the first page
    // told it.
    const int pages = total == -1 ? TUser::AllPages : (total - held + PageSize - 1) / PageSize;
    const THistoryRequestId before = contact_->HistoryRequest;
    contact_->LoadMoreHistory(PageSize, pages);
    if (contact_->HistoryRequest != 0 && contact_->HistoryRequest != before) {
        askedHeld_ = held;
        askedTotal_ = total;
    }
}

// --- search

void TfrmHistory::Search() {
    const QTextCursor selection = rveHistory->textCursor();
    if (selection.hasSelection()) {
        QString text = selection.selectedText();
        const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n\u2028\u2029]")));
        if (end >= 0)
            text.truncate(end);
        fd->SetFindText(text);
    }
    fd->show();
    fd->raise();
    fd->activateWindow();
    fd->edtFind->setFocus();
    fd->edtFind->selectAll();
}

bool TfrmHistory::FindNext() {
    const QString text = fd->FindText();
    if (text.isEmpty())
        return false;
    QTextDocument::FindFlags flags;
    if (fd->MatchCase())
        flags |= QTextDocument::FindCaseSensitively;
    if (fd->WholeWord())
        flags |= QTextDocument::FindWholeWords;
    if (!fd->Down())
        flags |= QTextDocument::FindBackward;
    QTextCursor from = rveHistory->textCursor();
    // Without a selection an upward search starts at the end: the window shows the newest
    // messages, so "up" means from there.
    if (!from.hasSelection() && !fd->Down())
        from.movePosition(QTextCursor::End);
    const QTextCursor found = rveHistory->document()->find(text, from, flags);
    if (found.isNull()) {
        if (ShowNote)
            ShowNote(fd->isVisible() ? static_cast<QWidget*>(fd) : this, QStringLiteral("Ничего не найдено"));
        return false;
    }
    rveHistory->setTextCursor(found);
    rveHistory->ensureCursorVisible();
    return true;
}

// --- the local archive

void TfrmHistory::SelectMessage(TTimeStamp time, const QString& text, bool outbox) {
    target_ = TTarget{time, text.trimmed(), outbox};
    if (!retrySelection_) {
        // However the view comes to draw the message (a page, a later turn), it is looked for
        // again once the view has changed.
        retrySelection_ = new QTimer(this);
        retrySelection_->setSingleShot(true);
        retrySelection_->setInterval(0);
        connect(retrySelection_, &QTimer::timeout, this, &TfrmHistory::SelectTarget);
        connect(rveHistory->document(), &QTextDocument::contentsChanged, this, [this] {
            if (target_)
                retrySelection_->start();
        });
    }
    SelectTarget();
}

bool TfrmHistory::SelectTarget() {
    if (!target_)
        return false;
    // A message's header paragraph ends with " name (time)"; its text follows, one paragraph
    // per line.
    const QString header =
        MessageHeaderText(target_->outbox ? drawnOwnName_ : drawnContactName_, LocalTimeOf(target_->time));
    const QStringList lines = target_->text.split(u'\n');
    auto same = [](QString shown, QString wanted) { return shown.remove(u'\r') == wanted.remove(u'\r'); };
    QTextDocument* doc = rveHistory->document();
    for (QTextCursor at = doc->find(header, 0, QTextDocument::FindCaseSensitively); !at.isNull();
         at = doc->find(header, at, QTextDocument::FindCaseSensitively)) {
        if (!at.block().text().endsWith(header))
            continue;
        QTextBlock first = at.block().next();
        QTextBlock last = first;
        bool match = first.isValid();
        for (qsizetype i = 0; match && i < lines.size(); ++i) {
            match = last.isValid() && same(last.text(), lines[i]);
            if (match && i + 1 < lines.size())
                last = last.next();
        }
        if (!match)
            continue;
        QTextCursor selection(doc);
        selection.setPosition(first.position());
        selection.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        rveHistory->setTextCursor(selection);
        rveHistory->ensureCursorVisible();
        target_.reset();
        return true;
    }
    return false;
}

void TfrmHistory::ReadArchiveIfOffline() {
    if (Online && Online())
        return;
    TMessageArchive* archive = ArchiveSource ? ArchiveSource() : nullptr;
    if (!archive)
        return;
    connect(archive, &TMessageArchive::ConversationLoaded, this, &TfrmHistory::TakeArchived, Qt::UniqueConnection);
    archiveTicket_ = archive->LoadConversation(contact_->ID());
}

void TfrmHistory::TakeArchived(int ticket, const QList<TArchivedMessage>& messages) {
    if (ticket != archiveTicket_)
        return;
    archiveTicket_ = -1;
    // Connected meanwhile, or the archive knows no more than the window shows: the live list stays.
    if ((Online && Online()) || messages.size() <= contact_->Messages.Count())
        return;
    std::vector<std::unique_ptr<TMessage>> list;
    list.reserve(std::size_t(messages.size()));
    for (const TArchivedMessage& m : messages) {
        auto message = std::make_unique<TMessage>(m.Time, m.Text, m.ContactID);
        message->SetMessageID(m.MessageID);
        message->SetOutbox(m.Outbox);
        message->SetUnread(m.Unread);
        list.push_back(std::move(message));
    }
    RedrawMessages(0, int(list.size()), [&list](int i) { return list[std::size_t(i)].get(); });
    archived_ = std::move(list);
    Label1->setText(QStringLiteral("Загружено из архива: %1 сообщений").arg(archived_.size()));
    SelectTarget();
}

bool TfrmHistory::KeepArchiveView() {
    if (archived_.empty())
        return false;
    if (!Online || !Online())
        return true;
    // Back online: everything is drawn again from the conversation held.
    drawn_.clear();
    archived_.clear();
    return false;
}

void TfrmHistory::Reconnected() {
    askedHeld_ = -1;
    askedTotal_ = -2;
    RenderHistory();
}

namespace {
// The contact's open message history window, if it has one.
TfrmHistory* MessageHistoryOf(TUser* contact) {
    auto* data = contact ? dynamic_cast<TUserData*>(contact->ChatData.get()) : nullptr;
    return data ? qobject_cast<TfrmHistory*>(data->MessageHistory()) : nullptr;
}
} // namespace

void ReconnectMessageHistory(TUser* contact) {
    if (TfrmHistory* window = MessageHistoryOf(contact))
        window->Reconnected();
}

void RefreshMessageHistory(TUser* contact) {
    if (TfrmHistory* window = MessageHistoryOf(contact))
        window->RenderHistory();
}
