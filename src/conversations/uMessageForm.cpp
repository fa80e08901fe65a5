#include "conversations/uMessageForm.h"

#include "control/uDrafts.h"
#include "conversations/fMessagesList.h"
#include "conversations/fSmile.h"
#include "conversations/uChatServices.h"
#include "conversations/uRichTextMenu.h"
#include "conversations/uRichViewAdder.h"
#include "conversations/uRichViewUtils.h"
#include "conversations/uSmiles.h"
#include "conversations/uUserData.h"
#include "core/uLog.h"
#include "core/uPaths.h"
#include "core/uUserCore.h"
#include "images/uFonts.h"
#include "images/uSkins.h"
#include "platform/os/uFocusFrameWidget.h"
#include "platform/richtext/uSpellChecker.h"
#include "settings/uOptions.h"

#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

QIcon SkinIcon(int index) {
    return Skin() ? Skin()->Icon(index) : QIcon();
}

// A strip of buttons over a tiled picture of the program folder.
QWidget* PictureStrip(QWidget* parent, const QString& picture, int height) {
    auto* strip = new QWidget(parent);
    strip->setFixedHeight(height);
    const QPixmap tile(ProgramFolder() + picture);
    if (!tile.isNull()) {
        QPalette pal = strip->palette();
        pal.setBrush(QPalette::Window, QBrush(tile));
        strip->setPalette(pal);
        strip->setAutoFillBackground(true);
    }
    return strip;
}

// An icon-only tool button; the hint (when given) is its tooltip, and the name is read out.
QToolButton* IconButton(QWidget* parent, const char* objectName, int icon, const QString& hint,
                        const QString& name, const QSize& size) {
    auto* button = new TFocusToolButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setIcon(SkinIcon(icon));
    button->setAutoRaise(true);
    button->setFixedSize(size);
    if (!hint.isEmpty())
        button->setToolTip(hint);
    button->setAccessibleName(name.isEmpty() ? hint : name);
    return button;
}

} // namespace

TfrmMsg::TfrmMsg(TUser* contact, TUserData* data, TfrmMessagesList* chats, TChatServices* services)
    : QWidget(nullptr), contact_(contact), data_(data), chats_(chats), services_(services) {
    // 1. Controls, the renderer, the menus.
    BuildControls();
    renderer_ = std::make_unique<TRichViewAdder>(rveHistory, contact_);
    renderer_->OwnName = [this] { return services_->OwnName(); };
    active_ = false;
    unread_ = false;

    // 2. Caption, the page of the chats window, the page icon.
    setWindowTitle(contact_->FullName);
    if (chats_)
        chats_->AddChatPage(this);
    UpdatePageIcon();

    // 3. The separator first, then what the conversation holds, with subscriptions.
    separator_ = std::make_unique<TRVBreakLine>(CurrentTimeStamp());
    renderer_->AddObject(separator_.get());
    for (int i = 0; i < contact_->Messages.Count(); ++i)
        renderer_->AddObject(contact_->Messages.At(i));
    contact_->Messages.Subscribe(this, [this](TMessage* m, bool isLast) { NewMessage(m, isLast); });
    for (int i = 0; i < contact_->Statuses.Count(); ++i)
        renderer_->AddObject(contact_->Statuses.At(i));
    contact_->Statuses.Subscribe(this, [this](TStatus* s, bool isLast) { NewStatus(s, isLast); });

    // 4. A short conversation asks for older messages at once.
    if (contact_->Messages.Count() < FewMessages)
        contact_->LoadMoreHistory(OlderMessagesPage);

    // 5. Draw; what was typed and not sent comes back; spell checking; the options menu
    // follows its two settings.
    statusesDrawn_ = !Options() || Options()->ShowStatusesInChat->Value();
    renderer_->Render();
    if (TDraftStore* drafts = services_->Drafts())
        RestoreDraft(drafts->Draft(contact_->ID()));
    if (TSpellChecker* checker = services_->SpellChecker())
        highlighter_ = new TSpellHighlighter(checker, rveSendText->document());
    if (TOptions* o = Options()) {
        o->ShowStatusesInChat->Subscribe(actShowStatuses, [this](const bool& on) {
            actShowStatuses->setIcon(on ? SkinIcon(siOn) : QIcon());
        });
        o->SpellCheck->Subscribe(
            actSpellCheck, [this](const bool& on) { actSpellCheck->setIcon(on ? SkinIcon(siOn) : QIcon()); });
        // Subscribing calls at once, with the setting the chat was just drawn with: drawing
        // everything again then would only lay out every message a second time.
        o->ShowStatusesInChat->Subscribe(this, [this](const bool& on) {
            if (!renderer_ || on == statusesDrawn_)
                return;
            statusesDrawn_ = on;
            renderer_->RenderAll();
        });
    }
    RefreshReturnSwitch();
}

TfrmMsg::~TfrmMsg() {
    Detach();
}

void TfrmMsg::Detach() {
    if (!contact_)
        return;
    KeepDraft(true);
    if (TOptions* o = Options()) {
        o->ShowStatusesInChat->Unsubscribe(this);
        o->ShowStatusesInChat->Unsubscribe(actShowStatuses);
        o->SpellCheck->Unsubscribe(actSpellCheck);
    }
    if (AllUsers() && AllUsers()->Contains(contact_)) {
        contact_->Messages.Unsubscribe(this);
        contact_->Statuses.Unsubscribe(this);
    }
    rveHistory->OnVScroll = nullptr;
    renderer_.reset();
    separator_.reset();
    if (data_)
        data_->ChatDestroyed(this);
    data_ = nullptr;
    contact_ = nullptr;
}

void TfrmMsg::BuildControls() {
    setObjectName(QStringLiteral("frmMsg"));
    setFont(WindowFont());
    // No smaller than its layout needs: the view at its 100 pixels, both button strips and an
    // input box that can still be typed in (the chats window follows from it).
    resize(323, 278);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1);

    // The message view.
    rveHistory = new TRichView(services_->MessageStyle(), Splitter1);
    rveHistory->setObjectName(QStringLiteral("rveHistory"));
    rveHistory->setAccessibleName(QStringLiteral("Сообщения"));
    rveHistory->setMinimumHeight(100);
    rveHistory->setFrameShape(QFrame::NoFrame);
    rveHistory->SetBackground(Qt::white,
                              QImage(ProgramFolder() + QStringLiteral("Images/Chat/view_background.png")));
    rveHistory->OnContextMenu = [this](TRichView* view, const QPoint& pos) {
        QMenu* menu = CreateViewMenu(view->viewport()->mapFromGlobal(pos));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(pos);
    };
    rveHistory->OnVScroll = [this](TRichView*) { ViewScrolled(); };

    // The input panel: top strip, input box, bottom strip.
    pnlInput = new QWidget(Splitter1);
    pnlInput->setObjectName(QStringLiteral("pnlInput"));
    auto* panel = new QVBoxLayout(pnlInput);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);

    QWidget* top = PictureStrip(pnlInput, QStringLiteral("Images/Chat/strip_top.png"), 24);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(2, 1, 2, 1);
    topRow->setSpacing(1);
    edtCharCount = new QLineEdit(QStringLiteral("0"), top);
    edtCharCount->setObjectName(QStringLiteral("edtCharCount"));
    edtCharCount->setAccessibleName(QStringLiteral("Число символов"));
    edtCharCount->setReadOnly(true);
    edtCharCount->setEnabled(false);
    edtCharCount->setFixedWidth(46);
    const QSize small(22, 22);
    btnSmiley = IconButton(top, "btnSmiley", siSmiley, QStringLiteral("Смайлы"), {}, small);
    btnHistory = IconButton(top, "btnHistory", siHistory, QStringLiteral("История сообщений"), {}, small);
    btnNewsHistory =
        IconButton(top, "btnNewsHistory", siNewsHistory, QStringLiteral("История статусов"), {}, small);
    btnOptions = IconButton(top, "btnOptions", siOptions2, {}, QStringLiteral("Параметры"), small);
    btnClear = IconButton(top, "btnClear", siEraser2, {}, QStringLiteral("Очистить"), small);
    topRow->addWidget(edtCharCount);
    topRow->addWidget(btnSmiley);
    topRow->addWidget(btnHistory);
    topRow->addWidget(btnNewsHistory);
    topRow->addStretch();
    topRow->addWidget(btnOptions);
    topRow->addWidget(btnClear);
    panel->addWidget(top);

    inputStyle_ = std::make_unique<TRVStyle>();
    inputStyle_->AddTextStyle({QStringLiteral("Normal text"), QFont(QStringLiteral("Arial"), 10), QColor()});
    rveSendText = new TRichEdit(inputStyle_.get(), pnlInput);
    rveSendText->setObjectName(QStringLiteral("rveSendText"));
    rveSendText->setAccessibleName(QStringLiteral("Текст сообщения"));
    rveSendText->setMinimumHeight(20);
    rveSendText->setTabChangesFocus(true);
    rveSendText->installEventFilter(this);
    rveSendText->OnContextMenu = [this](TRichView* view, const QPoint& pos) {
        QMenu* menu = CreateInputMenu(view->viewport()->mapFromGlobal(pos));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(pos);
    };
    connect(rveSendText->document(), &QTextDocument::contentsChanged, this, &TfrmMsg::InputChanged);
    panel->addWidget(rveSendText, 1);

    QWidget* bottom = PictureStrip(pnlInput, QStringLiteral("Images/Chat/strip_bottom.png"), 30);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(3, 3, 3, 3);
    bottomRow->setSpacing(2);
    const QSize tiny(20, 20);
    btnAddAudio = IconButton(bottom, "btnAddAudio", siMusic, {}, QStringLiteral("Аудиозапись"), tiny);
    btnAddVideo = IconButton(bottom, "btnAddVideo", siVideo, {}, QStringLiteral("Видеозапись"), tiny);
    btnAddPhoto = IconButton(bottom, "btnAddPhoto", siPhoto, {}, QStringLiteral("Фотография"), tiny);
    btnReturnSwitch = IconButton(bottom, "btnReturnSwitch", siReturn, {}, {}, tiny);
    btnSendMessage = new QPushButton(QStringLiteral("Отправить"), bottom);
    btnSendMessage->setObjectName(QStringLiteral("btnSendMessage"));
    btnSendMessage->setAccessibleName(QStringLiteral("Отправить"));
    btnSendMessage->setFixedSize(99, 24);
    bottomRow->addWidget(btnAddAudio);
    bottomRow->addWidget(btnAddVideo);
    bottomRow->addWidget(btnAddPhoto);
    bottomRow->addStretch();
    bottomRow->addWidget(btnReturnSwitch);
    bottomRow->addWidget(btnSendMessage);
    panel->addWidget(bottom);

    Splitter1->addWidget(rveHistory);
    Splitter1->addWidget(pnlInput);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({278 - 122 - 3, 122});
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
        if (TOptions* o = Options())
            o->HeightSendTextEdit->SetValue(pnlInput->height());
    });

    // The options menu.
    popupOptions = new QMenu(this);
    popupOptions->setObjectName(QStringLiteral("popupOptions"));
    actShowStatuses = popupOptions->addAction(QStringLiteral("Статусы в переписке"));
    actSpellCheck = popupOptions->addAction(QStringLiteral("Проверка орфографии"));
    connect(actShowStatuses, &QAction::triggered, this, [] {
        if (TOptions* o = Options())
            o->ShowStatusesInChat->SetValue(!o->ShowStatusesInChat->Value());
    });
    connect(actSpellCheck, &QAction::triggered, this, [] {
        if (TOptions* o = Options())
            o->SpellCheck->SetValue(!o->SpellCheck->Value());
    });

    // The tab order is the order of creation: top to bottom, left to right.
    connect(btnSendMessage, &QPushButton::clicked, this, &TfrmMsg::SendInput);
    connect(btnReturnSwitch, &QToolButton::clicked, this, [this] {
        if (TOptions* o = Options())
            o->SendMsgByEnter->SetValue(!o->SendMsgByEnter->Value());
        RefreshReturnSwitch();
    });
    connect(btnClear, &QToolButton::clicked, this, [this] {
        if (renderer_)
            renderer_->ClearView();
    });
    connect(btnOptions, &QToolButton::clicked, this, [this] {
        const QPoint at = btnOptions->underMouse() ? QCursor::pos()
                                                   : btnOptions->mapToGlobal(QPoint(0, btnOptions->height()));
        popupOptions->popup(at);
    });
    connect(btnSmiley, &QToolButton::clicked, this, [this] { ShowSmileyPicker(rveSendText); });
    connect(btnHistory, &QToolButton::clicked, this, [this] { ShowHistory(false); });
    connect(btnNewsHistory, &QToolButton::clicked, this, [this] { ShowHistory(true); });
    connect(btnAddVideo, &QToolButton::clicked, this, [this] { AttachMedia(0); });
    connect(btnAddAudio, &QToolButton::clicked, this, [this] { AttachMedia(1); });
    connect(btnAddPhoto, &QToolButton::clicked, this, [this] { AttachMedia(2); });
}

// --- state

void TfrmMsg::SetPageIcon(int icon) {
    pageIcon_ = icon;
    if (chats_)
        chats_->SetPageIcon(this, icon);
}

void TfrmMsg::UpdatePageIcon() {
    if (!contact_)
        return;
    // Also while unread: the chats window's blinking brings the unread icon back after it.
    SetPageIcon(!contact_->Friend() ? siUnknown : contact_->Online() ? siOnline : siOffline);
}

void TfrmMsg::SetUnread(bool unread) {
    if (unread == unread_ || !contact_)
        return;
    unread_ = unread;
    if (unread) {
        // A muted contact's chat is unread without blinking: its page keeps the presence icon
        // and the chats window does not flash.
        if (!contact_->Muted())
            SetPageIcon(siMessageBlue);
        if (TUserList* list = UnreadUsers(); list && !list->Contains(contact_))
            list->Add(contact_);
        if (chats_ && !contact_->Muted())
            chats_->FlashChatsWindow();
    } else {
        UpdatePageIcon();
        if (TUserList* list = UnreadUsers())
            list->Remove(contact_);
    }
}

bool TfrmMsg::Blinks() const {
    return unread_ && contact_ && !contact_->Muted();
}

void TfrmMsg::SetChatActive(bool active) {
    if (active == active_ || !contact_)
        return;
    active_ = active;
    Log((active ? QStringLiteral("Activate ") : QStringLiteral("Deactivate ")) + contact_->FullName);
}

void TfrmMsg::WindowActivation(int state) {
    if (!contact_)
        return;
    if (state != 1 && state != 2) {
        SetChatActive(false);
        return;
    }
    SetChatActive(true);
    // Before the messages are marked read: the line goes before the first of those unread now.
    ShowNewMessagesLine();
    services_->MarkAsRead(contact_);
    SetUnread(false);
    rveSendText->setFocus();
    if (TUserList* list = UnreadUsers())
        list->Remove(contact_);
    RefreshReturnSwitch();
}

void TfrmMsg::RefreshReturnSwitch() {
    const bool byEnter = !Options() || Options()->SendMsgByEnter->Value();
    // Drawn transparent while Enter sends.
    btnReturnSwitch->setAutoRaise(byEnter);
    const QString hint =
        byEnter ? QStringLiteral("Отправка по Enter включена. Для новой строки используйте Ctrl+Enter")
                : QStringLiteral("Отправка по Enter отключена. Для отправки используйте Ctrl+Enter");
    btnReturnSwitch->setToolTip(hint);
    btnReturnSwitch->setAccessibleName(hint);
}

// --- the conversation

void TfrmMsg::NewMessage(TMessage* message, bool isLast) {
    if (!renderer_)
        return;
    renderer_->AddObject(message);
    if (!isLast)
        return;
    Draw();
    if (active_)
        services_->MarkAsRead(contact_);
}

void TfrmMsg::NewStatus(TStatus* status, bool isLast) {
    if (!renderer_)
        return;
    renderer_->AddObject(status);
    if (isLast)
        Draw();
}

void TfrmMsg::TakeSize(const QSize& size) {
    // A hidden widget gets no resize events: the layouts are applied here, and the view takes
    // its width while it holds nothing yet.
    resize(size);
    layout()->activate();
    Splitter1->refresh();
    rveHistory->Format();
}

void TfrmMsg::Draw() {
    // While one of the lists still holds back a batch, its end brings more to draw (every
    // message and status of a start batch is older than this chat, and each drawing would draw
    // everything again): drawing waits for it, or for the next turn of the event loop.
    if (contact_->Messages.Buffering() || contact_->Statuses.Buffering()) {
        if (!drawOwed_)
            QTimer::singleShot(0, this, [this] {
                if (drawOwed_)
                    Draw();
            });
        drawOwed_ = true;
        return;
    }
    drawOwed_ = false;
    renderer_->Render();
}

void TfrmMsg::UpdateMessageMarks(TMessage* message) {
    if (renderer_)
        renderer_->UpdateMessageMarks(message);
}

void TfrmMsg::MessageRemoved(TMessage* message) {
    if (!renderer_)
        return;
    renderer_->RemoveObject(message);
    renderer_->RenderAll();
}

QMenu* TfrmMsg::CreateViewMenu(const QPoint& viewportPos) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("popupMessage"));
    TMessage* message = renderer_ ? renderer_->MessageAt(viewportPos) : nullptr;
    if (message && services_->IsUnsent(message)) {
        // The message outlives the menu: the controller keeps even a deleted one. While a try
        // of it is under way, sending it again waits for that try.
        menu->addAction(QStringLiteral("Отправить снова"), this,
                        [this, message] { services_->SendUnsentNow(message); });
        menu->addAction(QStringLiteral("Удалить"), this,
                        [this, message] { services_->DeleteUnsent(message); });
    }
    AddRichTextEntries(menu, rveHistory, false);
    return menu;
}

void TfrmMsg::ViewScrolled() {
    // The user reached the top of a view that can scroll: older messages, while there are any.
    if (!contact_ || rveHistory->VScrollPos() != 0 || rveHistory->VScrollMax() == 0)
        return;
    if (!contact_->Messages.HistoryComplete())
        contact_->LoadMoreHistory(OlderMessagesPage);
}

// --- the input box

QString TfrmMsg::CollectInput() const {
    return rveSendText->Document()->ItemsText().trimmed();
}

void TfrmMsg::SendInput() {
    if (!contact_)
        return;
    SendText(CollectInput());
    rveSendText->Clear();
    rveSendText->setCurrentCharFormat(rveSendText->Document()->TextFormat(0));
    edtCharCount->setText(QStringLiteral("0"));
    // The message is in the outbox now: a draft of it must not come back after a crash.
    KeepDraft(true);
}

TDraft TfrmMsg::InputDraft() const {
    TDraft draft;
    const auto append = [&draft](const QString& text, bool smiley) {
        if (text.isEmpty())
            return;
        if (!smiley && !draft.Parts.empty() && !draft.Parts.back().Smiley)
            draft.Parts.back().Text += text;
        else
            draft.Parts.push_back({text, smiley});
    };
    const TRVDocument* doc = rveSendText->Document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b != doc->begin())
            append(QStringLiteral("\r\n"), false);
        for (const TRVItem& item : doc->BlockItems(b)) {
            if (item.Kind == TRVItemKind::Picture)
                append(item.Name, true);
            else if (item.IsText())
                append(item.Text, false);
        }
    }
    // A box with only empty paragraphs holds nothing worth keeping.
    if (draft.Text().trimmed().isEmpty())
        draft.Parts.clear();
    return draft;
}

void TfrmMsg::RestoreDraft(const TDraft& draft) {
    if (draft.IsEmpty())
        return;
    // Putting it back is no typing: the "@" chooser stays closed.
    choosing_ = true;
    QTextCursor cursor(rveSendText->document());
    cursor.movePosition(QTextCursor::End);
    const QTextCharFormat plain = rveSendText->Document()->TextFormat(0);
    for (const TDraftPart& part : draft.Parts) {
        if (part.Smiley) {
            const TSmileData* smiley = nullptr;
            for (const TSmileData& s : Smileys())
                if (!smiley && s.Code.compare(part.Text, Qt::CaseInsensitive) == 0)
                    smiley = &s;
            if (smiley) {
                rveSendText->setTextCursor(cursor);
                rveSendText->InsertPicture(smiley->Picture, part.Text, TRVVAlign::Baseline);
                cursor = rveSendText->textCursor();
                continue;
            }
            // A pack without that smiley: its code stays as text.
        }
        const QStringList lines = part.Text.split(QStringLiteral("\r\n"));
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                cursor.insertBlock();
            cursor.insertText(lines[i], plain);
        }
    }
    rveSendText->setTextCursor(cursor);
    lastInput_ = CollectInput();
    choosing_ = false;
}

void TfrmMsg::KeepDraft(bool flush) {
    TDraftStore* drafts = contact_ ? services_->Drafts() : nullptr;
    if (!drafts)
        return;
    drafts->SetDraft(contact_->ID(), InputDraft());
    if (flush)
        drafts->Flush();
}

void TfrmMsg::SendText(const QString& text) {
    if (!contact_)
        return;
    // Answering ends the reading of what was new.
    if (renderer_ && renderer_->NewMessagesLine()) {
        renderer_->SetNewMessagesLine(nullptr);
        newLineScrollOwed_ = false;
        Draw();
    }
    services_->PlaySentSound();
    services_->SendMessage(contact_, text);
}

void TfrmMsg::InputChanged() {
    const QString text = CollectInput();
    edtCharCount->setText(QString::number(text.size()));
    if (!choosing_)
        KeepDraft(false);
    // Only a change of the text itself (not a repaint of marks) counts.
    if (text == lastInput_)
        return;
    lastInput_ = text;
    if (choosing_)
        return;
    if (EndsWithMention()) {
        // Not from inside the box's own key handling: the chooser is modal.
        choosing_ = true;
        QTimer::singleShot(0, this, &TfrmMsg::OpenMentionChooser);
    }
}

bool TfrmMsg::EndsWithMention() const {
    TRVDocument* doc = rveSendText->Document();
    const std::vector<TRVItem> items = doc->BlockItems(doc->lastBlock());
    if (items.empty())
        return false;
    const TRVItem& last = items.back();
    return last.IsText() && last.Style == 0 && last.Text.endsWith(u'@');
}

void TfrmMsg::OpenMentionChooser() {
    // What was typed after the "@" before the chooser could open closed it already.
    if (!EndsWithMention()) {
        choosing_ = false;
        return;
    }
    choosing_ = true;
    emit PickerOpening();
    const QPoint caret = rveSendText->viewport()->mapToGlobal(rveSendText->cursorRect().topLeft());
    const std::optional<TMediaLink> chosen = services_->ChooseMention(caret + QPoint(5, 0), rveSendText);
    choosing_ = false;
    if (!chosen)
        return;
    // The word at the caret (the "@" and what is written against it) gives way to the choice.
    QTextCursor cursor = rveSendText->textCursor();
    cursor.clearSelection();
    const QTextBlock block = cursor.block();
    const QString text = block.text();
    int start = cursor.position() - block.position();
    while (start > 0 && !text[start - 1].isSpace() && text[start - 1] != QChar::ObjectReplacementCharacter)
        --start;
    cursor.setPosition(block.position() + start, QTextCursor::KeepAnchor);
    const QString replacement = chosen->Title.isEmpty() ? chosen->Link : chosen->Text() + u' ';
    cursor.insertText(replacement, rveSendText->Document()->TextFormat(0));
    rveSendText->setTextCursor(cursor);
}

void TfrmMsg::AttachMedia(int kind) {
    emit PickerOpening();
    const std::optional<TMediaLink> chosen = services_->PickMedia(kind, QCursor::pos() + QPoint(5, 0));
    if (!chosen)
        return;
    QTextCursor cursor(rveSendText->document());
    cursor.movePosition(QTextCursor::End);
    // A space keeps the link apart from what stands before it (another link, a word, a
    // smiley): glued together, both would make one broken address.
    const int end = cursor.position();
    const bool separate = end > 0 && !rveSendText->document()->characterAt(end - 1).isSpace();
    cursor.insertText((separate ? QStringLiteral(" ") : QString()) + chosen->Text(),
                      rveSendText->Document()->TextFormat(0));
    rveSendText->setTextCursor(cursor);
    rveSendText->setFocus();
}

QMenu* TfrmMsg::CreateInputMenu(const QPoint& viewportPos) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("RVAPopupMenu1"));
    // The spell checker's entries come first: corrections of the word under the pointer and
    // adding it to the dictionary.
    int start = 0;
    int length = 0;
    const int position = rveSendText->cursorForPosition(viewportPos).position();
    TSpellChecker* checker = services_->SpellChecker();
    if (highlighter_ && checker && highlighter_->MisspeltWordAt(position, start, length)) {
        const QString word = rveSendText->document()->toPlainText().mid(start, length);
        QPointer<TRichEdit> box(rveSendText);
        for (const QString& suggestion : checker->Suggestions(word)) {
            QAction* action = menu->addAction(suggestion);
            QFont bold = action->font();
            bold.setBold(true);
            action->setFont(bold);
            connect(action, &QAction::triggered, this, [box, start, length, suggestion] {
                if (!box)
                    return;
                QTextCursor cursor(box->document());
                cursor.setPosition(start);
                cursor.setPosition(start + length, QTextCursor::KeepAnchor);
                cursor.insertText(suggestion, box->Document()->TextFormat(0));
            });
        }
        menu->addAction(QStringLiteral("Добавить в словарь"), this,
                        [checker, word] { checker->AddWord(word); });
    }
    AddRichTextEntries(menu, rveSendText, true);
    return menu;
}

bool TfrmMsg::eventFilter(QObject* watched, QEvent* event) {
    if (watched != rveSendText || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Enter sends or starts a new line, by "SendMsgByEnter"; Ctrl+Enter does the other.
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    const bool byEnter = !Options() || Options()->SendMsgByEnter->Value();
    if (byEnter != ctrl) {
        SendInput();
        return true;
    }
    QTextCursor cursor = rveSendText->textCursor();
    cursor.insertBlock();
    rveSendText->setTextCursor(cursor);
    rveSendText->ensureCursorVisible();
    return true;
}

void TfrmMsg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_)
        return;
    // A chat opens on its newest messages, also when it was made as a hidden page and its view
    // gets its real size only now.
    shown_ = true;
    QTimer::singleShot(0, this, [this] {
        rveHistory->Format();
        if (std::exchange(newLineScrollOwed_, false))
            ScrollToNewMessagesLine();
        else
            rveHistory->SetVScrollPos(rveHistory->VScrollMax());
    });
}

TMessage* TfrmMsg::FirstUnreadIncoming() const {
    // The unread ones are the newest: the walk back stops once it has met all of them.
    const int unread = contact_ ? contact_->Unread.Count() : 0;
    TMessage* first = nullptr;
    int met = 0;
    for (int i = contact_ ? contact_->Messages.Count() - 1 : -1; i >= 0 && met < unread; --i) {
        TMessage* message = contact_->Messages.At(i);
        if (message->IsIncoming() && message->IsUnread()) {
            first = message;
            ++met;
        }
    }
    return first;
}

void TfrmMsg::ShowNewMessagesLine() {
    // The line stays where it was put until the chat is closed or the user sends.
    if (!renderer_ || renderer_->NewMessagesLine())
        return;
    TMessage* first = FirstUnreadIncoming();
    if (!first)
        return;
    renderer_->SetNewMessagesLine(first);
    Draw();
    ScrollToNewMessagesLine();
    // Once more when the window has its size: it may just have been shown.
    newLineScrollOwed_ = true;
    QTimer::singleShot(0, this, [this] {
        if (shown_ && std::exchange(newLineScrollOwed_, false))
            ScrollToNewMessagesLine();
    });
}

void TfrmMsg::ScrollToNewMessagesLine() {
    const int block = renderer_ ? renderer_->NewMessagesLineBlock() : -1;
    if (block < 0)
        return;
    rveHistory->Format();
    TRVDocument* doc = rveHistory->Document();
    const QTextBlock line = doc->findBlockByNumber(block);
    if (!line.isValid())
        return;
    const int top = int(doc->documentLayout()->blockBoundingRect(line).top());
    rveHistory->SetVScrollPos(std::clamp(top - NewLineMargin, 0, rveHistory->VScrollMax()));
}

void TfrmMsg::ShowHistory(bool statuses) {
    if (!data_)
        return;
    if (statuses)
        data_->ShowStatusHistory();
    else
        data_->ShowMessageHistory();
}
