/*
 * Turns a typed query into a question to the message archive and shows the answer as a list,
 * newest hit first. A text change restarts a pause timer; its timeout runs Search, which fetches
 * the current archive, asks it and keeps the ticket it returns. The archive's Found signal leads
 * to TakeHits, which accepts hits only for that ticket. The results area shows either the list or
 * a text label, and which of the two is current also tells the key handling whether there is a hit
 * to open.
 */
#include "conversations/fArchiveSearch.h"

#include "conversations/fHistory.h"
#include "conversations/uArchiveHits.h"
#include "conversations/uPickerList.h"
#include "conversations/uUserData.h"
#include "core/uUserCore.h"
#include "images/uFonts.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// The archive source is only stored here and first called by Search, so the window can be made
// before an archive exists. The contact check box stays hidden until SetContact names a contact.
TfrmArchiveSearch::TfrmArchiveSearch(std::function<TMessageArchive*()> archive, QWidget* parent)
    : QWidget(parent, Qt::Window), archiveSource_(std::move(archive)) {
    setObjectName(QStringLiteral("frmArchiveSearch"));
    setWindowTitle(QStringLiteral("Поиск по истории"));
    setAccessibleName(windowTitle());
    setFont(WindowFont());
    resize(440, 420);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    edtQuery = new QLineEdit(this);
    edtQuery->setObjectName(QStringLiteral("edtQuery"));
    edtQuery->setPlaceholderText(QStringLiteral("Слова для поиска"));
    edtQuery->setAccessibleName(QStringLiteral("Слова для поиска"));
    // The window sees the box's keys before the box does; eventFilter relies on this for Enter and
    // Down.
    edtQuery->installEventFilter(this);
    layout->addWidget(edtQuery);

    chkThisConversation = new QCheckBox(this);
    chkThisConversation->setObjectName(QStringLiteral("chkThisConversation"));
    chkThisConversation->hide();
    layout->addWidget(chkThisConversation);

    pgResults = new QStackedWidget(this);
    pgResults->setObjectName(QStringLiteral("pgResults"));
    model_ = new TArchiveHitsModel(this);
    vHits = new TPickerListView(pgResults);
    vHits->setObjectName(QStringLiteral("vHits"));
    vHits->setAccessibleName(QStringLiteral("Найденные сообщения"));
    vHits->setHeaderHidden(true);
    vHits->setModel(model_);
    vHits->setItemDelegate(new TArchiveHitDelegate(model_, vHits));
    vHits->setFrameShape(QFrame::StyledPanel);
    vHits->installEventFilter(this);
    pgResults->addWidget(vHits);
    lblInfo = new QLabel(pgResults);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setAlignment(Qt::AlignCenter);
    lblInfo->setWordWrap(true);
    QPalette grey = lblInfo->palette();
    grey.setColor(QPalette::WindowText, QColor(130, 130, 130));
    lblInfo->setPalette(grey);
    pgResults->addWidget(lblInfo);
    layout->addWidget(pgResults, 1);
    const auto statusLine = [&](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setPalette(grey);
        label->setWordWrap(true);
        label->hide();
        layout->addWidget(label);
        return label;
    };
    lblCoverage = statusLine("lblCoverage");
    lblProgress = statusLine("lblProgress");

    typingPause_ = new QTimer(this);
    typingPause_->setSingleShot(true);
    connect(typingPause_, &QTimer::timeout, this, &TfrmArchiveSearch::Search);
    // Starting a running timer begins the pause anew: with 200 ms, changes at 0 and 150 ms give
    // one search at 350 ms. TypingPauseMs is read at each change, so a new value counts from the
    // next one.
    connect(edtQuery, &QLineEdit::textChanged, this, [this] { typingPause_->start(TypingPauseMs); });
    connect(chkThisConversation, &QCheckBox::toggled, this, &TfrmArchiveSearch::Search);
    connect(chkThisConversation, &QCheckBox::toggled, this, &TfrmArchiveSearch::ShowCoverage);
    connect(vHits, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) { OpenHit(index.row()); });

    actClose = new QAction(QStringLiteral("Закрыть"), this);
    actClose->setShortcut(QKeySequence(Qt::Key_Escape));
    actClose->setShortcutContext(Qt::WindowShortcut);
    addAction(actClose);
    connect(actClose, &QAction::triggered, this, &QWidget::close);

    // The default drops OpenInHistory's result, so a hit whose contact is not known simply opens
    // nothing.
    OnOpenHit = [](const TArchivedMessage& message) { OpenInHistory(message); };
    ShowInfo(NoQueryText());
}

TfrmArchiveSearch::~TfrmArchiveSearch() = default;

// A negative id counts as 0, no contact. The coverage line and the search are refreshed by hand at
// the end, because going from one contact to another leaves the box checked and would emit no
// toggled signal.
void TfrmArchiveSearch::SetContact(qint32 contactId) {
    contactId_ = std::max(contactId, 0);
    // Without the blocker a change of the check mark would run Search through toggled, and the
    // call below would ask a second time.
    const QSignalBlocker quiet(chkThisConversation);
    if (contactId_ > 0) {
        const TUser* contact = FindUser(AllUsers(), contactId_);
        const QString name = contact && !contact->FullName.isEmpty() ? contact->FullName
                                                                     : QStringLiteral("id%1").arg(contactId_);
        chkThisConversation->setText(QStringLiteral("Только переписка: ") + name);
        chkThisConversation->setAccessibleName(chkThisConversation->text());
        chkThisConversation->setChecked(true);
        chkThisConversation->show();
    } else {
        chkThisConversation->setChecked(false);
        chkThisConversation->hide();
    }
    ShowCoverage();
    if (!edtQuery->text().trimmed().isEmpty())
        Search();
}

// The pending function is kept and called again when the contact or the check box changes, so
// whatever it captures must stay valid until another one replaces it.
void TfrmArchiveSearch::SetCoverage(const QString& progress, TPendingSource pending) {
    pending_ = std::move(pending);
    lblProgress->setText(progress);
    lblProgress->setAccessibleName(progress);
    lblProgress->setVisible(!progress.isEmpty());
    ShowCoverage();
}

void TfrmArchiveSearch::ShowCoverage() {
    // No function counts as -1, not known, which hides the line; 0 gives the whole-history text
    // and 3 the partial text with 3 in it.
    const int pending = pending_ ? pending_(ContactFilter()) : -1;
    const QString text = pending < 0    ? QString()
                         : pending == 0 ? WholeHistoryText()
                                        : PartialHistoryText(pending);
    lblCoverage->setText(text);
    lblCoverage->setAccessibleName(text);
    lblCoverage->setVisible(!text.isEmpty());
}

QString TfrmArchiveSearch::CoverageText() const {
    return lblCoverage->text();
}
QString TfrmArchiveSearch::ProgressText() const {
    return lblProgress->text();
}

// With contact 42 this gives 42 while the box is checked and -1 once it is unchecked. Without a
// contact it is -1 whatever the box says.
qint32 TfrmArchiveSearch::ContactFilter() const {
    return contactId_ > 0 && chkThisConversation->isChecked() ? contactId_ : -1;
}

void TfrmArchiveSearch::ShowAndFocus() {
    show();
    raise();
    activateWindow();
    edtQuery->setFocus();
    edtQuery->selectAll();
}

const QList<TArchiveHit>& TfrmArchiveSearch::Hits() const { return model_->Hits(); }

QString TfrmArchiveSearch::InfoText() const {
    return pgResults->currentWidget() == lblInfo ? lblInfo->text() : QString();
}

void TfrmArchiveSearch::Attach(TMessageArchive* archive) {
    // Connecting the same archive twice would deliver each answer twice. The pointer is a
    // QPointer, so it turns null by itself when the archive is destroyed.
    if (archive_ == archive)
        return;
    if (archive_)
        disconnect(archive_, nullptr, this, nullptr);
    archive_ = archive;
    if (!archive)
        return;
    connect(archive, &TMessageArchive::Found, this, [this, archive](int ticket, const QList<TArchiveHit>& hits) {
        // Tickets count per archive: an answer of an archive let go of is not ours.
        if (archive_ == archive)
            TakeHits(ticket, hits);
    });
}

void TfrmArchiveSearch::Search() {
    // A search started by Enter or the check box would otherwise be repeated when the pause runs
    // out.
    typingPause_->stop();
    TMessageArchive* archive = archiveSource_ ? archiveSource_() : nullptr;
    Attach(archive);
    if (!archive || edtQuery->text().trimmed().isEmpty()) {
        // Forgetting the ticket makes TakeHits drop an answer still under way, which would
        // otherwise fill the list again after the query was cleared.
        ticket_ = -1;
        model_->SetHits({});
        ShowInfo(archive ? NoQueryText() : EmptyArchiveText());
        return;
    }
    // The new ticket replaces the old one, so after tickets 7 and 8 an answer to 7 is dropped.
    // This needs the answer to arrive after the call returns: during it, ticket_ still holds the
    // earlier value.
    ticket_ = archive->Search(edtQuery->text(), ContactFilter(), ResultLimit);
    // The hits of the last query stay until the new ones come.
    if (model_->rowCount() == 0)
        ShowInfo(SearchingText());
}

void TfrmArchiveSearch::TakeHits(int ticket, const QList<TArchiveHit>& hits) {
    if (ticket != ticket_)
        return;
    ticket_ = -1;
    QList<TArchiveHit> sorted = hits;
    // Hits of equal time keep the order the archive gave them.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TArchiveHit& a, const TArchiveHit& b) {
        return a.Message.Time > b.Message.Time;
    });
    model_->SetHits(std::move(sorted));
    if (model_->rowCount() == 0) {
        // An empty answer has two meanings: the archive holds nothing at all, or nothing in it
        // matches.
        ShowInfo(archive_ && archive_->IsEmpty() ? EmptyArchiveText() : NoHitText());
        return;
    }
    lblInfo->clear();
    pgResults->setCurrentWidget(vHits);
    // Row 0 is the newest hit after the sort; making it current lets Enter open it without
    // choosing a row first.
    vHits->setCurrentIndex(model_->index(0, 0));
    vHits->scrollToTop();
}

// Only switches the page and leaves the model alone, so a caller that wants the old hits gone must
// clear them itself, as Search does.
void TfrmArchiveSearch::ShowInfo(const QString& text) {
    lblInfo->setText(text);
    lblInfo->setAccessibleName(text);
    pgResults->setCurrentWidget(lblInfo);
}

void TfrmArchiveSearch::OpenHit(int row) {
    // The range check also covers the row -1 of an invalid index.
    if (row < 0 || row >= model_->rowCount() || !OnOpenHit)
        return;
    // A copy: opening may start a new search (the window could be given another contact).
    const TArchivedMessage message = model_->Hit(row).Message;
    OnOpenHit(message);
}

// True means that hits were on show, not that a window opened. Without a current row the first hit
// is taken.
bool TfrmArchiveSearch::OpenCurrentHit() {
    if (pgResults->currentWidget() != vHits || model_->rowCount() == 0)
        return false;
    const QModelIndex current = vHits->currentIndex();
    OpenHit(current.isValid() ? current.row() : 0);
    return true;
}

// Returning true swallows the key; whatever is not handled here goes on to the widget.
bool TfrmArchiveSearch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == edtQuery) {
        if (enter) {
            // Enter right after typing searches at once; on the hits it opens the first.
            if (typingPause_->isActive())
                Search();
            else
                OpenCurrentHit();
            return true;
        }
        if (key->key() == Qt::Key_Down && model_->rowCount() > 0 && pgResults->currentWidget() == vHits) {
            vHits->setFocus();
            if (!vHits->currentIndex().isValid())
                vHits->setCurrentIndex(model_->index(0, 0));
            return true;
        }
    } else if (watched == vHits) {
        if (enter) {
            OpenCurrentHit();
            return true;
        }
        // An invalid index has row -1, so Up also leaves the list when no row is current.
        if (key->key() == Qt::Key_Up && vHits->currentIndex().row() <= 0) {
            edtQuery->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TfrmArchiveSearch::OpenInHistory(const TArchivedMessage& message) {
    TUser* contact = FindUser(AllUsers(), message.ContactID);
    auto* data = contact ? dynamic_cast<TUserData*>(contact->ChatData.get()) : nullptr;
    if (!data)
        return false;
    // This comes before MessageHistory() is read, so that a window not open yet can be created
    // first.
    data->ShowMessageHistory();
    auto* history = qobject_cast<TfrmHistory*>(data->MessageHistory());
    if (!history)
        return false;
    // The message is found by time, text and direction. SelectMessage remembers it and looks again
    // when the view changes, so it need not be drawn yet.
    history->SelectMessage(message.Time, message.Text, message.Outbox);
    return true;
}
