/*
 * Offers the smileys as a table of pictures in a popup and puts the clicked one into a text input.
 * One picker is created on first use and then reused: ShowSmileyPicker sets the target input, then
 * shows the popup at the mouse pointer. A click leads through the picture's tag to Pick, which
 * inserts and hides. Hiding clears the target, so it has to be set before each showing. The table
 * is rebuilt when the smiley pack changes.
 */
#include "conversations/fSmile.h"

#include "conversations/uSmiles.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QTextTable>
#include <QVBoxLayout>

#include <cmath>
#include <unordered_set>

namespace {
// Turns null by itself when the picker is deleted, so the next request creates a new one.
QPointer<TfrmSmile> g_picker;
constexpr int Columns = 7;
} // namespace

TfrmSmile::TfrmSmile(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmSmile"));
    setAccessibleName(QStringLiteral("Смайлы"));
    style_.AddTextStyle({QStringLiteral("Normal text"), QFont(QStringLiteral("Tahoma"), 8), QColor()});
    style_.AddParaStyle({QStringLiteral("Centered"), Qt::AlignHCenter});
    rchSmile = new TRichView(&style_, this);
    rchSmile->setObjectName(QStringLiteral("rchSmile"));
    rchSmile->setAccessibleName(QStringLiteral("Смайлы"));
    rchSmile->setFrameShape(QFrame::NoFrame);
    rchSmile->setMinimumSize(1, 1); // the window's height follows the grid
    rchSmile->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The grid is as wide as the view; rounding must not bring up a scroll bar for a pixel.
    rchSmile->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rchSmile->OnPictureClick = [this](TRichView*, const TRVItem& item) {
        bool ok = false;
        // The tag holds the index into Smileys() that BuildGrid wrote; a tag that is not a number
        // is ignored.
        const int index = item.Tag.toInt(&ok);
        if (ok)
            Pick(index);
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rchSmile);
    resize(388, 229);
    BuildGrid();
    packListener_ = AddSmileyPackListener([this] { BuildGrid(); });
}

TfrmSmile::~TfrmSmile() {
    // The listener captures this window and must not be called after it is gone.
    RemoveSmileyPackListener(packListener_);
}

int TfrmSmile::GridRows(int pictures) {
    // No pictures give 0.5, so 0 rows; 8 give about 1.64, so 2. Full rows land on a half: 7 give
    // 1.5, so 2 rows, but 14 give 2.5, also 2. There is always room for every picture, at times
    // with a spare row.
    return int(std::lrint(pictures / double(Columns) + 0.5)); // rounds halves to even
}

void TfrmSmile::BuildGrid() {
    rchSmile->Clear();
    const std::vector<TSmileData>& smileys = Smileys();
    const int rows = GridRows(int(SmileyPictures().size()));
    if (rows > 0) {
        rchSmile->BeginUpdate();
        TRVDocument* doc = rchSmile->Document();
        QTextTableFormat format;
        format.setBorder(0);
        format.setCellPadding(2);
        format.setCellSpacing(0);
        format.setAlignment(Qt::AlignHCenter);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        format.setColumnWidthConstraints(
            QList<QTextLength>(Columns, QTextLength(QTextLength::PercentageLength, 100.0 / Columns)));
        QTextTable* table = doc->Writer().AddTable(rows, Columns, format);
        std::unordered_set<const TRVPicture*> placed;
        int k = 0;
        for (std::size_t i = 0; i < smileys.size(); ++i) {
            // One cell per picture, for its first code.
            if (!placed.insert(smileys[i].Picture.data()).second || k >= rows * Columns)
                continue;
            // Cell 9 is row 1, column 2. The tag is i and not k, because skipped codes make the
            // two drift apart and Pick looks up by i.
            doc->CellWriter(table, k / Columns, k % Columns)
                .AddPicture(smileys[i].Picture, smileys[i].Code, TRVVAlign::Middle, true, 0, QString::number(i), true);
            ++k;
        }
        rchSmile->EndUpdate();
        // The caret stood where the table went in and now spans it: nothing is selected.
        rchSmile->MoveCaret(0);
    }
    // A hidden picker is left alone here, as ShowAt sizes it anyway.
    if (isVisible())
        resize(width(), qMin(230, rchSmile->DocumentHeight() + 10));
}

void TfrmSmile::ShowAt(const QPoint& globalPos) {
    rchSmile->MoveCaret(0); // Tab starts again at the first cell
    // The layout has to be current before its height is read. A document 150 high gives a window
    // of 160; from 220 on it stays at 230 and the view scrolls.
    rchSmile->Format();
    resize(388, qMin(230, rchSmile->DocumentHeight() + 10));
    move(globalPos);
    show();
    activateWindow();
    rchSmile->setFocus();
}

void TfrmSmile::Pick(int smiley) {
    const std::vector<TSmileData>& smileys = Smileys();
    // The target may be null, and then the click only closes the picker. Insertion has to come
    // before hide(), whose event clears target_.
    if (smiley >= 0 && smiley < int(smileys.size()) && target_) {
        target_->InsertPicture(smileys[std::size_t(smiley)].Picture, smileys[std::size_t(smiley)].Code,
                               TRVVAlign::Baseline);
        target_->setFocus();
    }
    hide();
}

void TfrmSmile::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Losing activation closes the popup; the visibility test avoids hiding it again while it is
    // already going away.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        hide();
}

void TfrmSmile::hideEvent(QHideEvent* event) {
    target_ = nullptr;
    QWidget::hideEvent(event);
}

void TfrmSmile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

TfrmSmile* SmileyPicker() {
    // Null until the picker is first shown and again after its release.
    return g_picker;
}

void ShowSmileyPicker(TRichEdit* input) {
    if (!g_picker) {
        g_picker = new TfrmSmile();
        // Owned by the application: gone when it quits.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, g_picker.data(), &QObject::deleteLater);
    }
    g_picker->SetTarget(input);
    g_picker->ShowAt(QCursor::pos());
}

void ReleaseSmileyPicker() {
    // Deleting null does nothing, so this may be called without a picker or twice.
    delete g_picker.data();
}
