#include "conversations/uRichViewAdder.h"

#include "conversations/uRichViewUtils.h"
#include "core/uEndpoints.h"
#include "core/uPaths.h"
#include "core/uStatusCore.h"
#include "core/uUserCore.h"
#include "images/uSkins.h"
#include "settings/uOptions.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

// The line before the first of the messages that were unread when the chat was opened.
const QColor kNewMessagesColor(4, 142, 193);

// Objects a full render draws at once at least, and per step when the user scrolls up.
constexpr int InitialObjects = 100;
constexpr int ChunkObjects = 100;

const QRegularExpression& AttachmentMarker() {
    static const QRegularExpression re(QStringLiteral("<\\*>\\[\\[(.*?)\\]\\]$"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
    return re;
}

const QRegularExpression& AttachmentCode() {
    static const QRegularExpression re(QStringLiteral("(.*?)(\\d*)_(\\d*)"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// The site's host as attachment lines name it (with the port when the address has one).
QString SiteHost() {
    const QUrl site(Endpoints().site);
    return site.port() >= 0 ? site.host() + u':' + QString::number(site.port()) : site.host();
}

} // namespace

// --- infos

TGUIMessageInfo* TGUIMessageInfoList::Add(TMessage* message) {
    items_.push_back(std::make_unique<TGUIMessageInfo>());
    TGUIMessageInfo* info = items_.back().get();
    info->Message = message;
    if (!first_.contains(message))
        first_.insert(message, info);
    return info;
}

TGUIMessageInfo* TGUIMessageInfoList::Find(const TMessage* message) const {
    return first_.value(message, nullptr);
}

void TGUIMessageInfoList::Clear() {
    first_.clear();
    items_.clear();
}

// --- renderer

TRichViewAdder::TRichViewAdder(TRichView* view, TUser* contact)
    : view_(view), contact_(contact), smiles_(view) {
    waitingIcon_ = QImage(ProgramFolder() + QStringLiteral("Images/Chat/message_waiting.png"));
    failedIcon_ = QImage(ProgramFolder() + QStringLiteral("Images/Chat/message_failed.png"));
    icons_.ImageSize = QSize(16, 16);
    icons_.Image = [this](int index) {
        if (index == ciMessageWaiting)
            return waitingIcon_;
        if (index == ciMessageFailed)
            return failedIcon_;
        return Skin() ? Skin()->IconImage(index) : QImage();
    };
    icons_.Text = MessageIconText;
    iconList_ = view->Document()->AddImageList(&icons_);
    view->OnNearTop = [this](TRichView*) { NearTop(); };
    view->ItemHint = [this](TRichView*, const TRVItem& item) {
        const TMessage* message =
            item.Kind == TRVItemKind::Bullet ? MessageOfBlock(item.Block, true) : nullptr;
        return message ? StateHint(message, QDateTime::currentMSecsSinceEpoch()) : QString();
    };
}

TRichViewAdder::~TRichViewAdder() {
    if (view_) {
        view_->OnNearTop = nullptr;
        view_->ItemHint = nullptr;
    }
}

int TRichViewAdder::MessageIcon(const TMessage* message) {
    if (message->IsIncoming())
        return siMessageGreen;
    if (message->MessageID() == -1) {
        switch (message->Sending.State) {
        case TSendState::Waiting:
            return ciMessageWaiting;
        case TSendState::Failed:
            return ciMessageFailed;
        default:
            return siMessageBlueUnknown;
        }
    }
    return message->IsRead() ? siMessageBlueDone : siMessageBlue;
}

QString TRichViewAdder::StateHint(const TMessage* message, qint64 nowMs) {
    if (message->IsIncoming() || message->MessageID() != -1)
        return QString();
    switch (message->Sending.State) {
    case TSendState::Waiting: {
        // Whole seconds, rounded up: "0 с" would read as "never".
        const qint64 seconds = std::max<qint64>(1, (message->Sending.RetryAtMs - nowMs + 999) / 1000);
        return QStringLiteral("Не отправлено, повтор через %1 с").arg(seconds);
    }
    case TSendState::Failed:
        return QStringLiteral("Не отправлено: сервис не принял сообщение");
    default:
        return QString();
    }
}

QString TRichViewAdder::MessageIconText(int icon) {
    // An incoming message and a status need no words: their header says who and what.
    switch (icon) {
    case siMessageBlueUnknown:
        return QStringLiteral("Отправляется");
    case siMessageBlue:
        return QStringLiteral("Не прочитано");
    case siMessageBlueDone:
        return QStringLiteral("Прочитано");
    case ciMessageWaiting:
        return QStringLiteral("Не отправлено");
    case ciMessageFailed:
        return QStringLiteral("Не отправлено: сервис не принял сообщение");
    default:
        return QString();
    }
}

TMessage* TRichViewAdder::MessageOfBlock(int block, bool headerOnly) const {
    if (!view_)
        return nullptr;
    const TGUIMessageInfo* nearest = nullptr;
    for (int i = 0; i < infos_.Count(); ++i) {
        const TGUIMessageInfo* info = infos_.At(i);
        const int header = info->HeaderBlock + blockBase_;
        if (header <= block && (!nearest || header > nearest->HeaderBlock + blockBase_))
            nearest = info;
    }
    if (!nearest)
        return nullptr;
    const int header = nearest->HeaderBlock + blockBase_;
    if (headerOnly && header != block)
        return nullptr;
    // The body ends where the next header, status or separator begins.
    const TRVDocument& doc = *view_->Document();
    for (int b = header + 1; b <= block; ++b)
        for (const TRVItem& item : doc.BlockItems(doc.findBlockByNumber(b)))
            if (item.Kind == TRVItemKind::Bullet || item.Kind == TRVItemKind::Break)
                return nullptr;
    return nearest->Message;
}

TMessage* TRichViewAdder::MessageAt(const QPoint& viewportPos) const {
    if (!view_)
        return nullptr;
    return MessageOfBlock(view_->cursorForPosition(viewportPos).blockNumber(), false);
}

TRichViewAdder::TDrawSettings TRichViewAdder::CurrentSettings() const {
    TDrawSettings s;
    if (TOptions* options = Options()) {
        s.showStatuses = options->ShowStatusesInChat->Value();
        s.grayUnread = options->UseUnreadGrayFont->Value();
    }
    s.contactName = contact_ ? contact_->FullName : QString();
    s.ownName = OwnName ? OwnName() : QString();
    s.siteHost = SiteHost();
    return s;
}

void TRichViewAdder::AddObject(TTimedObject* object) {
    if (!object)
        return;
    if (shown_.Count() > 0 && object->Time() < static_cast<TTimedObject*>(shown_.Items().back())->Time())
        needsFullRender_ = true;
    shown_.Add(object);
}

void TRichViewAdder::RemoveObject(TTimedObject* object) {
    if (!shown_.Remove(object))
        return;
    if (auto* message = dynamic_cast<TMessage*>(object))
        marksAtUpdate_.remove(message);
    // What is drawn, the infos and the first objects remembered all go with the next full render.
    renderedCount_ = std::min(renderedCount_, shown_.Count());
    firstOfFull_ = nullptr;
    firstDrawn_ = nullptr;
    needsFullRender_ = true;
}

void TRichViewAdder::RenderAll() {
    needsFullRender_ = true;
    fullAsked_ = true;
    Render();
    fullAsked_ = false;
}

void TRichViewAdder::ClearView() {
    // Nothing waits to be drawn any more, before the emptied view reports its new scroll range.
    pendingTop_ = 0;
    firstDrawn_ = nullptr;
    marksAtUpdate_.clear();
    infos_.Clear();
    smiles_.ResetSmileyCount();
    newLineBlock_ = -1;
    blockBase_ = 0;
    hasLastBody_ = false;
    dirty_.clear();
    if (view_)
        view_->Clear();
}

void TRichViewAdder::Render() {
    if (!view_ || rendering_)
        return;
    if (needsFullRender_ && !fullAsked_ && AddedToPending()) {
        renderedCount_ = shown_.Count();
        needsFullRender_ = false;
        return;
    }
    rendering_ = true;
    // Nothing drawn yet is drawn like a full render (the view holds nothing of ours), so that a
    // long conversation opens with its newest messages only.
    const bool full = needsFullRender_ || renderedCount_ == 0;
    TRVDocument& doc = *view_->Document();
    {
        // The distance from the bottom is taken before a full render empties the view.
        TRichViewAutoScroll scroll(view_);
        if (full) {
            ClearView();
            renderedCount_ = 0;
            ++fullRenders_;
        }
        int first = renderedCount_;
        if (full) {
            pendingTop_ = Incremental ? LazySplit() : 0;
            first = pendingTop_;
            splitOfFull_ = pendingTop_;
            firstOfFull_ = first < shown_.Count() ? static_cast<const TTimedObject*>(shown_.Items()[std::size_t(first)])
                                                  : nullptr;
            firstDrawn_ = firstOfFull_;
            heightOfFull_ = FillHeight();
            fullSettings_ = CurrentSettings();
            passesSinceFull_ = 0;
        }
        const TDrawSettings settings = full ? fullSettings_ : CurrentSettings();
        // New paragraphs start at oldBlocks; the last old one is looked at again too, in case new
        // items continued it.
        const int oldBlocks = doc.Empty() ? 0 : doc.blockCount();
        // New content, its smileys and its link pass are one edit. Changes of older paragraphs
        // (smileys turned back into codes, links looked at again) are edits of their own, so that
        // only they are laid out again, not everything between them and the end.
        view_->BeginUpdate();
        {
            TRVWriter writer = doc.Writer();
            for (int i = first; i < shown_.Count(); ++i)
                Draw(writer, static_cast<TTimedObject*>(shown_.Items()[std::size_t(i)]), settings, true);
        }
        if (hasLastBody_)
            smiles_.InsertSmileys(lastBodyStart_ + blockBase_, false);
        // The link pass follows the smiley limit; it may come first for the new paragraphs only
        // when the limit turns back no smiley of theirs.
        const bool newFirst = Incremental && smiles_.LastRevertBlock() < oldBlocks;
        std::set<int> newBlocks;
        for (int b = oldBlocks; b < doc.blockCount(); ++b)
            newBlocks.insert(b);
        std::vector<int> stillChanging;
        if (Incremental)
            view_->MoveCaret(0); // as after a pass over the whole view
        if (newFirst)
            stillChanging = PassLinks(newBlocks);
        else
            smiles_.LimitSmileys();
        view_->EndUpdate();
        if (newFirst)
            smiles_.LimitSmileys();
        if (Incremental) {
            std::set<int> blocks;
            for (int relative : dirty_)
                blocks.insert(relative + blockBase_);
            for (int block : smiles_.TakeChangedBlocks())
                blocks.insert(block);
            if (oldBlocks > 0)
                blocks.insert(oldBlocks - 1);
            for (int b : newBlocks)
                newFirst ? void(blocks.erase(b)) : void(blocks.insert(b));
            dirty_.clear();
            for (int block : PassLinks(blocks))
                MarkDirty(block);
            for (int block : stillChanging)
                MarkDirty(block);
        } else {
            smiles_.TakeChangedBlocks();
            RefreshLinks(view_, LinkStyleProvider(view_->Style()));
        }
        view_->Format();
        ++passesSinceFull_;
        if (full)
            FillTop(scroll);
        scroll.End();
    }
    renderedCount_ = shown_.Count();
    needsFullRender_ = false;
    rendering_ = false;
}

void TRichViewAdder::Draw(TRVWriter& writer, TTimedObject* object, const TDrawSettings& settings, bool byRender) {
    if (auto* message = dynamic_cast<TMessage*>(object)) {
        if (message == newLineBefore_) {
            writer.AddBreak(1, Qt::SolidLine, kNewMessagesColor);
            newLineBlock_ = writer.CurrentBlock() - blockBase_;
            newLineInChunk_ = !byRender;
            writer.AddText(NewMessagesText(), MainTwitterName, true, MainCentered);
        }
        RenderMessage(writer, message, settings, byRender);
    } else if (auto* status = dynamic_cast<TStatus*>(object)) {
        if (settings.showStatuses)
            RenderStatus(writer, status, settings);
    } else if (dynamic_cast<TRVBreakLine*>(object)) {
        writer.AddBreak(1, Qt::DotLine, WinColor(13158600));
    }
}

void TRichViewAdder::RenderMessage(TRVWriter& writer, TMessage* message, const TDrawSettings& settings,
                                   bool byRender) {
    QString text = message->Text.trimmed();
    if (text.isEmpty())
        return;
    QString code;
    bool hasCode = false;
    const QRegularExpressionMatch marker = AttachmentMarker().match(text);
    if (marker.hasMatch()) {
        code = marker.captured(1);
        hasCode = true;
        text.chop(marker.capturedLength(0));
    }

    const bool incoming = message->IsIncoming();
    const int style = incoming ? MainInboxTitle : MainOutboxTitle;
    const QString& name = incoming ? settings.contactName : settings.ownName;
    // A message marked while it waited to be drawn looks as the update left it.
    const auto marks = byRender ? marksAtUpdate_.constEnd() : marksAtUpdate_.constFind(message);
    const bool marked = marks != marksAtUpdate_.constEnd();
    writer.AddText(QString(), MainNormalText, true, MainMessageHead);
    const TRVItem bullet = writer.AddBullet(iconList_, marked ? marks->icon : MessageIcon(message), false);
    infos_.Add(message)->HeaderBlock = bullet.Block - blockBase_;
    writer.AddText(MessageHeaderText(name, LocalTimeOf(message->Time())), style, false);
    if (byRender) {
        lastBodyStart_ = bullet.Block + 1 - blockBase_;
        hasLastBody_ = true;
    }

    const bool grey = marked ? !marks->plain : message->IsUnread() && message->IsOutbox() && settings.grayUnread;
    writer.AddTextLines(text, grey ? MainUnreadText : MainMessageText, MainParagraph);

    if (!hasCode)
        return;
    const QRegularExpressionMatch parts = AttachmentCode().match(code);
    if (!parts.hasMatch())
        return;
    const QString site = QStringLiteral("http://") + settings.siteHost;
    const QString line = parts.captured(1) == QLatin1String("audio")
                             ? site + QStringLiteral("/audio.php?id=") + parts.captured(2) +
                                   QStringLiteral("&audio_id=") + parts.captured(3)
                             : site + u'/' + parts.captured(0);
    // An update that greyed the body greyed this line too.
    writer.AddText(line, marked && !marks->plain ? MainUnreadText : MainMessageText, true, MainParagraph);
}

void TRichViewAdder::RenderStatus(TRVWriter& writer, TStatus* status, const TDrawSettings&) {
    writer.AddBullet(iconList_, siMessageBoth, true, MainParagraph);
    writer.AddText(QStringLiteral(" Новый статус | ") + MessageTimeText(LocalTimeOf(status->Time())),
                   MainInboxTitle, false);
    writer.AddTextLines(status->Text, MainMessageText, MainParagraph);
}

void TRichViewAdder::UpdateMessageMarks(TMessage* message) {
    const bool gray = Options() ? Options()->UseUnreadGrayFont->Value() : true;
    const bool plain = message->IsRead() || message->IsIncoming() || !gray;
    TGUIMessageInfo* info = infos_.Find(message);
    if (!info) {
        if (pendingTop_ > 0)
            marksAtUpdate_.insert(message, {plain, MessageIcon(message)});
        return;
    }
    if (!view_)
        return;
    TRVDocument& doc = *view_->Document();
    const int from = plain ? MainUnreadText : MainMessageText;
    const int to = plain ? MainMessageText : MainUnreadText;
    view_->BeginUpdate();
    const TRVItem header = HeaderItem(*info);
    bool stop = false;
    for (QTextBlock b = doc.findBlockByNumber(header.Block); b.isValid() && !stop; b = b.next()) {
        for (const TRVItem& item : doc.BlockItems(b)) {
            if (item.Position <= header.Position)
                continue;
            if (item.Kind == TRVItemKind::Bullet) {
                stop = true;
                break;
            }
            if (item.IsText() && item.Length > 0 && item.Style == from) {
                doc.SetTextStyle(item.Position, item.Length, to, item.Tag);
                MarkDirty(b.blockNumber());
            }
        }
    }
    if (header.Kind == TRVItemKind::Bullet)
        doc.SetBulletIndex(header, MessageIcon(message));
    view_->EndUpdate();
}

void TRichViewAdder::SetNewMessagesLine(const TMessage* before) {
    if (before == newLineBefore_)
        return;
    newLineBefore_ = before;
    newLineBlock_ = -1;
    // A line drawn, or one to go before a message drawn already, changes what is drawn.
    if (renderedCount_ > 0)
        needsFullRender_ = true;
}

int TRichViewAdder::NewMessagesLineBlock() const {
    return newLineBlock_ < 0 ? -1 : newLineBlock_ + blockBase_;
}

TRVItem TRichViewAdder::HeaderItem(const TGUIMessageInfo& info) const {
    const TRVDocument& doc = *view_->Document();
    for (const TRVItem& item : doc.BlockItems(doc.findBlockByNumber(info.HeaderBlock + blockBase_)))
        if (item.Kind == TRVItemKind::Bullet)
            return item;
    return {};
}

// --- drawing older content later

bool TRichViewAdder::AddedToPending() {
    // Only right after a full render (one link pass since) is the view what a new full render
    // would draw: the same newest objects from the same split on, then the same chunks above.
    // The paragraphs that owe the next link pass are the same too.
    if (!Incremental || pendingTop_ == 0 || passesSinceFull_ != 1 || !firstOfFull_ || !firstDrawn_)
        return false;
    const int added = shown_.Count() - renderedCount_;
    const int split = splitOfFull_ + added;
    const int drawnFrom = pendingTop_ + added;
    const auto at = [this](int i) { return static_cast<const TTimedObject*>(shown_.Items()[std::size_t(i)]); };
    // Everything added went before what is drawn (the list is in time order), and the split
    // moves with it.
    if (added <= 0 || split >= shown_.Count() || at(split) != firstOfFull_ || at(drawnFrom) != firstDrawn_ ||
        LazySplit() != split || FillHeight() != heightOfFull_ || CurrentSettings() != fullSettings_)
        return false;
    pendingTop_ = drawnFrom;
    splitOfFull_ = split;
    return true;
}

int TRichViewAdder::LazySplit() const {
    const int count = shown_.Count();
    int start = qMax(0, count - InitialObjects);
    // The line "Новые сообщения" is drawn at once, with every message after it: the view
    // scrolls to it, however far back the unread messages reach.
    if (newLineBefore_) {
        const auto& items = shown_.Items();
        const auto line = std::find(items.begin(), items.end(), newLineBefore_);
        if (line != items.end())
            start = qMin(start, int(line - items.begin()));
    }
    // The newest message that shows must be drawn now: the smiley pass starts at its body.
    for (int i = count - 1; i >= 0; --i) {
        const auto* message = dynamic_cast<const TMessage*>(shown_.Items()[std::size_t(i)]);
        if (message && !message->Text.trimmed().isEmpty())
            return qMin(i, start);
    }
    return start;
}

void TRichViewAdder::DrawPendingChunk(int objects) {
    const int to = pendingTop_;
    const int from = qMax(0, to - objects);
    TRVDocument& doc = *view_->Document();
    view_->BeginUpdate();
    const int oldBase = blockBase_;
    // Infos made while drawing hold final paragraph numbers; they become relative afterwards.
    const int infosBefore = infos_.Count();
    blockBase_ = 0;
    const int blocks = doc.Prepend([&](TRVWriter& writer) {
        for (int i = from; i < to; ++i)
            Draw(writer, static_cast<TTimedObject*>(shown_.Items()[std::size_t(i)]), fullSettings_, false);
    });
    blockBase_ = oldBase + blocks;
    for (int i = infosBefore; i < infos_.Count(); ++i)
        infos_.At(i)->HeaderBlock -= blockBase_;
    if (std::exchange(newLineInChunk_, false))
        newLineBlock_ -= blockBase_;
    smiles_.BlocksPrepended(blocks);
    pendingTop_ = from;
    firstDrawn_ = static_cast<const TTimedObject*>(shown_.Items()[std::size_t(from)]);
    // The new paragraphs get as many link passes as they would have had if drawn with the full
    // render (one per Render since then), fewer when they settle earlier.
    for (int block = 0; block < blocks; ++block) {
        const QTextBlock b = doc.findBlockByNumber(block);
        bool changed = false;
        for (int pass = 0; pass < passesSinceFull_; ++pass) {
            changed = RefreshBlockLinks(doc, b, LinkStyleProvider(view_->Style()));
            if (!changed)
                break;
        }
        if (changed)
            MarkDirty(block);
    }
    view_->EndUpdate();
}

int TRichViewAdder::FillHeight() const {
    return qMax(600, view_->viewport()->height());
}

void TRichViewAdder::FillTop(const TRichViewAutoScroll& scroll) {
    const int screen = FillHeight();
    while (pendingTop_ > 0 && view_->VScrollMax() < scroll.Distance() + 2 * screen)
        DrawPendingChunk(ChunkObjects);
}

void TRichViewAdder::NearTop() {
    if (rendering_ || pendingTop_ == 0 || !view_)
        return;
    rendering_ = true;
    {
        TRichViewAutoScroll scroll(view_);
        const int screen = qMax(1, view_->viewport()->height());
        while (pendingTop_ > 0 && view_->VScrollMax() - scroll.Distance() < 2 * screen)
            DrawPendingChunk(ChunkObjects);
    }
    rendering_ = false;
}

void TRichViewAdder::DrawAllPending() {
    if (!view_ || pendingTop_ == 0)
        return;
    rendering_ = true;
    {
        TRichViewAutoScroll scroll(view_);
        DrawPendingChunk(pendingTop_); // one step: every step re-lays out what lies below it
    }
    rendering_ = false;
}

// --- the link pass

std::vector<int> TRichViewAdder::PassLinks(const std::set<int>& blocks) {
    // Paragraphs not looked at are known to come out of a pass unchanged.
    TRVDocument& doc = *view_->Document();
    const TLinkStyleProvider provider = LinkStyleProvider(view_->Style());
    // Paragraphs close to each other are one edit: an edit lays out again everything from its
    // first to its last change, and moves what lies below.
    constexpr int JoinGap = 8;
    std::vector<int> changed; // the next pass may change them again
    QTextCursor edit(&doc);
    int previous = -1;
    for (int number : blocks) {
        const QTextBlock b = doc.findBlockByNumber(number);
        if (!b.isValid())
            continue;
        if (previous < 0 || number - previous > JoinGap) {
            if (previous >= 0)
                edit.endEditBlock();
            edit.beginEditBlock();
        }
        previous = number;
        if (RefreshBlockLinks(doc, b, provider))
            changed.push_back(number);
    }
    if (previous >= 0)
        edit.endEditBlock();
    return changed;
}
