/*
 * Builds a window that first shows a loading line, then replaces it once with a contact's status
 * list. The constructor sets up the view and sends the request last; the answer comes back through
 * ShowStatusHistory, which files the received statuses through the controller and then redraws
 * from the contact's own list. That list, not the answer, is what gets shown, so statuses known
 * earlier appear even when the answer is unusable.
 */
#include "fNewsHistory.h"

#include "control/uCoreControl.h"
#include "conversations/uRichTextMenu.h"
#include "conversations/uRichViewUtils.h"
#include "core/uDirectionIsolate.h"
#include "core/uPaths.h"
#include "core/uUserCore.h"
#include "images/uFonts.h"
#include "platform/richtext/uRichView.h"
#include "platform/richtext/uRVStyle.h"
#include "service/uApiRequest.h"
#include "service/uJson.h"
#include "service/uTextUtils.h"

#include <QAction>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// The line under each status.
const QColor kStatusLine = WinColor(13158600);
} // namespace

TfrmNewsHistory::TfrmNewsHistory(TUser* contact, TCoreControl* control, TRVStyle* style,
                                 const TStatusHistoryRequest& request)
    : QWidget(nullptr, Qt::Window), contact_(contact), control_(control) {
    // Without a caller's style sheet the window fills one of its own, which then has to outlive
    // the view.
    if (!style) {
        ownStyle_ = std::make_unique<TRVStyle>();
        FillMainStyleSheet(*ownStyle_);
        style = ownStyle_.get();
    }
    setObjectName(QStringLiteral("frmNewsHistory"));
    // Closing destroys the window, so an answer still under way can find it gone.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(WindowFont());
    resize(323, 358);
    // The size must be set before this: the offset is half the window, (161, 178) for 323 by 358.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The name is isolated so that its writing direction cannot reorder the title around it; the
    // accessible name drops those marks again.
    setWindowTitle(contact_ ? QStringLiteral("История статусов | ") + Isolated(contact_->FullName)
                            : QStringLiteral("История статусов"));
    setAccessibleName(WithoutIsolates(windowTitle()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rveNews = new TRichView(style, this);
    rveNews->setObjectName(QStringLiteral("rveNews"));
    rveNews->setAccessibleName(QStringLiteral("История статусов"));
    rveNews->setFrameShape(QFrame::NoFrame);
    rveNews->SetBackground(WinColor(14876658),
                           QImage(ProgramFolder() + QStringLiteral("Images/Chat/view_background.png")));
    rveNews->OnContextMenu = [](TRichView* view, const QPoint& pos) { ShowRichTextMenu(view, pos); };
    layout->addWidget(rveNews);
    // Esc closes the window.
    auto* actClose = new QAction(QStringLiteral("Закрыть"), this);
    actClose->setShortcut(QKeySequence(Qt::Key_Escape));
    actClose->setShortcutContext(Qt::WindowShortcut);
    addAction(actClose);
    connect(actClose, &QAction::triggered, this, &QWidget::close);

    rveNews->BeginUpdate();
    rveNews->Clear();
    rveNews->Document()->Writer().AddText(QStringLiteral("Идет загрузка"), MainNormalText, true,
                                          MainCentered);
    // Text written at the caret would otherwise end up selected.
    rveNews->MoveCaret(0);
    rveNews->EndUpdate();

    if (request && contact_) {
        // The guarded pointer turns null when the window is destroyed, and the callback then does
        // nothing. The request follows the loading text, so even an immediate answer is not
        // overwritten by it.
        QPointer<TfrmNewsHistory> self(this);
        request(contact_->ID(), [self](const QByteArray& body) {
            if (self)
                self->ShowStatusHistory(body);
        });
    }
}

// The view goes before the style sheet it may own.
TfrmNewsHistory::~TfrmNewsHistory() {
    // Left to the QWidget destructor, the view would be deleted only after the member ownStyle_
    // was gone.
    delete rveNews;
}

void TfrmNewsHistory::ShowStatusHistory(const QByteArray& body) {
    if (!contact_)
        return;
    QJsonDocument doc;
    // A body that cannot be read gives a value that is not an array: filing is skipped, but the
    // list below is still drawn and replaces the loading line.
    const QJsonValue response =
        ReadApiAnswer(body, doc) ? JsonPath(doc, QStringLiteral("response")) : QJsonValue();
    if (response.isArray() && control_) {
        QJsonArray entries = response.toArray();
        // The service puts the count first.
        if (!entries.isEmpty() && !entries.first().isObject())
            entries.removeFirst();
        for (const QJsonValue& entry : entries) {
            const QJsonObject o = entry.toObject();
            const QString text = o.value(QStringLiteral("text")).toString();
            // An entry that is not an object turns into an empty one and is skipped here too.
            if (text.isEmpty())
                continue;
            // Filed decoded, as the status feed files its statuses: every view shows them as they are.
            control_->AddStatusIfNew(contact_->ID(), DecodeEntities(text),
                                     TTimeStamp(JsonInteger(o.value(QStringLiteral("created")))));
        }
    }

    rveNews->BeginUpdate();
    rveNews->Clear();
    TRVWriter writer = rveNews->Document()->Writer();
    const TStatusList& statuses = contact_->Statuses;
    // Runs from the end of the list so that the last status comes out on top.
    for (int i = statuses.Count() - 1; i >= 0; --i) {
        const TStatus* status = statuses.At(i);
        writer.AddText(status->Text, MainNormalText, true, MainParagraph);
        writer.AddText(RelativeTimeText(LocalTimeOf(status->Time())), MainSmallGray, true, MainParagraph);
        writer.AddBreak(1, Qt::SolidLine, kStatusLine);
    }
    RefreshLinks(rveNews, LinkStyleProvider(rveNews->Style()));
    rveNews->EndUpdate();
}
