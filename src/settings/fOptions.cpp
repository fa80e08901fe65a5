// The settings window's frame: the navigation list over the version strip, the page area, the
// binding of every control to its setting, the ready-made contact-list styles and the buttons'
// actions. The five pages' controls are made in fOptionsPages.cpp.
#include "fOptions.h"

#include "conversations/uSmiles.h"
#include "core/uPaths.h"
#include "images/uFonts.h"
#include "settings/uOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {
constexpr int NavigationWidth = 160;
constexpr int NavigationRowHeight = 36;
constexpr int VersionStripHeight = 23;
constexpr int FirstPage = 2; // "Оповещение"

// Indexed by page number, so the order must match the captions in PageCaption and the order in
// which the constructor adds the pages.
const char* const pageIcons[TfrmOptions::PageCount] = {"page_general.png", "page_contacts.png",
                                                       "page_notifications.png", "page_sounds.png",
                                                       "page_connection.png"};

// The navigation list's rows: the page's 32 x 32 icon and caption on a white cell, the caption
// of the page shown in bold.
class TNavigationDelegate : public QStyledItemDelegate {
public:
    explicit TNavigationDelegate(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}

    // The style still decides the width; only the height is fixed, which leaves 2 pixels above and
    // below the 32-pixel icon.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), NavigationRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The view paints its rows with one painter, so the font and pen set here must be undone
        // before the next row.
        painter->save();
        painter->fillRect(option.rect, Qt::white);
        // The bold row follows the list's current row and not the selection state in option. A
        // change therefore needs a repaint of the list, which the constructor's row handler asks
        // for.
        const bool active = list_->currentRow() == index.row();
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        const QRect iconRect(option.rect.left() + 4, option.rect.top() + (option.rect.height() - 32) / 2, 32, 32);
        icon.paint(painter, iconRect);
        QFont font = option.font;
        font.setBold(active);
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::Text));
        // In a row that starts at x = 0 the icon covers 4 to 35, so the caption begins at 35 + 8 =
        // 43 and stops 4 pixels before the right edge.
        const QRect textRect = option.rect.adjusted(iconRect.right() + 8, 0, -4, 0);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
        // Since paint replaces the style's drawing completely, keyboard focus would be invisible
        // without this dotted frame.
        if (active && list_->hasFocus()) {
            painter->setPen(QPen(option.palette.color(QPalette::Highlight), 1, Qt::DotLine));
            // drawRect with a one-pixel pen reaches one pixel beyond the rectangle's width and
            // height, so taking off 2 on the right and bottom leaves the same one-pixel margin as
            // on the left and top.
            painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
        }
        painter->restore();
    }

private:
    QListWidget* list_;
};

// A question with the buttons "Да" and "Нет"; "Нет" is the default and Escape's answer.
bool AskYesNoBox(QWidget* parent, const QString& question) {
    // Starts without standard buttons, so the two added below, with their own captions, are the
    // only ones.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Taq"), question, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    // With buttons added by addButton the result of exec() does not identify the answer, so the
    // clicked button is compared instead. Closing the box counts as "Нет", the escape button.
    return box.clickedButton() == yes;
}
} // namespace

QString TfrmOptions::ImagePath(const QString& name) {
    return ProgramFolder() + QStringLiteral("Images/Settings/") + name;
}

// The order matters. The pages must exist before BindControls and SetListAreaPage touch their
// controls, and the row handler must be connected before the first row is chosen. A page's number
// is at once its row in the list and its index in the stack.
TfrmOptions::TfrmOptions(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Настройки Taq"));
    setFont(WindowFont());
    setFixedSize(534, 336);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Left column: the navigation list over the version strip.
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    lstPages = new QListWidget(this);
    lstPages->setObjectName(QStringLiteral("lstPages"));
    lstPages->setAccessibleName(QStringLiteral("Разделы настроек"));
    lstPages->setFixedWidth(NavigationWidth);
    lstPages->setIconSize(QSize(32, 32));
    lstPages->setFrameShape(QFrame::NoFrame);
    lstPages->setItemDelegate(new TNavigationDelegate(lstPages));
    // Passing the list as parent appends the item, so row i belongs to page i.
    for (int i = 0; i < PageCount; ++i)
        new QListWidgetItem(QIcon(ImagePath(QLatin1String(pageIcons[i]))), PageCaption(i), lstPages);
    column->addWidget(lstPages, 1);

    // The window's own version text, as it always read; the program's version (which the
    // update check compares) is another number.
    lblVersion = new QLabel(QStringLiteral("v1.1.2"), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setFixedSize(NavigationWidth, VersionStripHeight);
    lblVersion->setAlignment(Qt::AlignCenter);
    lblVersion->setFont(TahomaFont(7));
    lblVersion->setAutoFillBackground(true);
    QPalette strip = lblVersion->palette();
    // A brush made from a pixmap fills the background by tiling it. The colour set next is a
    // different palette role and leaves the picture alone.
    strip.setBrush(QPalette::Window, QBrush(QPixmap(ImagePath(QStringLiteral("version_strip.png")))));
    strip.setColor(QPalette::WindowText, QColor(0x8C, 0x97, 0xA3));
    lblVersion->setPalette(strip);
    column->addWidget(lblVersion);
    layout->addLayout(column);
    auto* separator = new QWidget(this);
    separator->setFixedWidth(1);
    separator->setAutoFillBackground(true);
    QPalette line = separator->palette();
    line.setColor(QPalette::Window, QColor(0xC8, 0xD0, 0xD8));
    separator->setPalette(line);
    layout->addWidget(separator);

    // Right: the pages, without tabs.
    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    // These calls set the page indexes 0 to 4, which ShowPage and callers with a fixed page number
    // depend on.
    Pages->addWidget(CreateGeneralPage());
    Pages->addWidget(CreateContactListPage());
    Pages->addWidget(CreateNotificationsPage());
    Pages->addWidget(CreateSoundsPage());
    Pages->addWidget(CreateConnectionPage());
    for (int i = 0; i < PageCount; ++i) {
        Pages->widget(i)->setObjectName(PageCaption(i));
        Pages->widget(i)->setAccessibleName(PageCaption(i));
    }
    layout->addWidget(Pages, 1);

    // Row -1 means that no row is current, and the stack then keeps its page. The whole list is
    // repainted because the old row has to lose its bold caption and the new one to gain it.
    connect(lstPages, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            Pages->setCurrentIndex(row);
        lstPages->viewport()->update();
    });
    // Done after the connection so that the handler also switches the stack, which would otherwise
    // stay on page 0 while the list marks another row.
    lstPages->setCurrentRow(FirstPage);

    // The question goes through a member, so it can be replaced after construction.
    // btnClearArchiveClick calls whatever is stored here.
    AskYesNo = AskYesNoBox;
    BindControls();
    // The contact list area starts on the ready-made styles, with its heading and button caption
    // set to match.
    SetListAreaPage(true);
}

TfrmOptions::~TfrmOptions() {
    if (TOptions* o = Options()) {
        // Both subscriptions made in BindControls capture this window, so a later change of either
        // setting would call into a destroyed object if they stayed.
        o->ProxyAuth->Unsubscribe(this);
        o->KeepArchive->Unsubscribe(this);
    }
}

// Runs once, at the end of construction. Without settings it stops after filling the pack list,
// and the controls stay unbound.
void TfrmOptions::BindControls() {
    // The pack list is filled whether or not settings exist; only the binding needs them.
    cbSmiles->addItems(SmileyPackNames(ProgramFolder() + QStringLiteral("Smiles")));
    TOptions* o = Options();
    if (!o)
        return;

    // The pack list selects the setting's entry (none for a pack it does not offer); choosing
    // one sets the setting.
    o->SmilesPack->BindControl(cbSmiles, true);

    // Pairs each on/off setting with its box. A new check box needs a row here as well as its
    // creation on a page, or it will not be tied to a setting.
    const std::pair<TOptionsB*, QCheckBox*> checks[] = {
        {o->Autorun, chkAutorun},
        {o->StayOnTop, chkStayOnTop},
        {o->ShowOnTaskbar, chkShowOnTaskbar},
        {o->Magnet, chkMagnet},
        {o->CloseToTray, chkCloseToTray},
        {o->UseUnreadGrayFont, chkUnreadGray},
        {o->KeepArchive, chkKeepArchive},
        {o->LoadWholeHistory, chkLoadWholeHistory},
        {o->AlphaNoActive, chkAlphaNoActive},
        {o->ShowStatus, chkShowStatus},
        {o->StateShow, chkStateShow},
        {o->UserpicShow, chkUserpicShow},
        {o->UsePopup, chkUsePopup},
        {o->PopupOverFullscreen, chkPopupOverFullscreen},
        {o->UseSound, chkUseSound},
        {o->UseProxy, chkUseProxy},
        {o->ProxyAuth, chkProxyAuth},
        {o->ProxyNTMLAuth, chkProxyNTLM},
    };
    for (const auto& [option, box] : checks)
        option->BindControl(box, true);

    // UserpicSize appears twice on purpose: the slider and the label beside it are bound to the
    // same setting.
    const std::pair<TOptionsI*, QWidget*> integers[] = {
        {o->AlphaValue, tbAlpha},         {o->ListSort, cbListSort},     {o->CaptionsPos, cbCaptionsPos},
        {o->StatePos, cbStatePos},        {o->UserpicPos, cbUserpicPos}, {o->UserpicSize, tbUserpicSize},
        {o->UserpicSize, lblUserpicSize},
    };
    for (const auto& [option, control] : integers)
        option->BindControl(control, true);

    o->ProxyHost->BindControl(edtProxyHost, true);
    o->ProxyPort->BindControl(edtProxyPort, true);
    o->ProxyUser->BindControl(edtProxyUser, true);
    o->ProxyPass->BindControl(edtProxyPass, true);

    // The login, the password and the NTLM box follow ProxyAuth alone; switching UseProxy does not
    // enable or disable them here.
    o->ProxyAuth->Subscribe(this, [this](const bool& on) {
        // The list's type is spelled out because the pointers have different classes, from which
        // the compiler cannot deduce a common one.
        for (QWidget* w : std::initializer_list<QWidget*>{edtProxyUser, edtProxyPass, chkProxyNTLM})
            w->setEnabled(on);
    });
    // Without an archive there is nothing to empty (turning it off deleted it).
    // Nor anything to fill.
    o->KeepArchive->Subscribe(this, [this](const bool& on) {
        btnClearArchive->setEnabled(on);
        chkLoadWholeHistory->setEnabled(on);
    });
}

QString TfrmOptions::PageCaption(int index) {
    static const char16_t* const captions[PageCount] = {u"Общие", u"Список контактов", u"Оповещение",
                                                        u"Звуки", u"Подключение"};
    // An index outside 0..4 gives an empty string and does not read past the array.
    return index >= 0 && index < PageCount ? QString::fromUtf16(captions[index]) : QString();
}

// Changes the page through the list, so the marked row and the visible page stay together. An
// index out of range keeps the current page but still brings the window up.
void TfrmOptions::ShowPage(int index) {
    if (index >= 0 && index < PageCount)
        lstPages->setCurrentRow(index);
    show();
    // show() does nothing for a window that is already visible, so these two calls bring it out
    // from behind others and give it the focus.
    raise();
    activateWindow();
}

int TfrmOptions::CurrentPage() const { return Pages->currentIndex(); }

// Styles are numbered from 1. Another number, or missing settings, leaves everything as it was.
void TfrmOptions::ApplyListStyle(int style) {
    TOptions* o = Options();
    if (!o || style < 1 || style > ListStyleCount)
        return;
    // In the order of the table; the three positions always end as a permutation of 0, 1, 2.
    struct TStyle {
        bool showStatus, stateShow, userpicShow;
        int userpicPos, captionsPos, statePos, userpicSize; // userpicSize 0: unchanged
    };
    static const TStyle styles[ListStyleCount] = {{true, false, true, 0, 1, 2, 32},
                                                  {true, true, true, 2, 1, 0, 32},
                                                  {true, true, false, 2, 1, 0, 0},
                                                  {false, true, false, 2, 1, 0, 0}};
    // Style 3 reads entry 2: the status and the state are shown, userpics are not, the positions
    // become 2, 1, 0 and the size stays as the user left it.
    const TStyle& s = styles[style - 1];
    o->ShowStatus->SetValue(s.showStatus);
    o->StateShow->SetValue(s.stateShow);
    o->UserpicShow->SetValue(s.userpicShow);
    // Between these three calls two positions can collide. Going from style 1 to 2, UserpicPos is
    // set to 2 while StatePos still holds 2, so code that reacts to one change should not count on
    // a permutation yet.
    o->UserpicPos->SetValue(s.userpicPos);
    o->CaptionsPos->SetValue(s.captionsPos);
    o->StatePos->SetValue(s.statePos);
    // Zero marks the styles that hide userpics, so the user's size is still there when they are
    // shown again.
    if (s.userpicSize)
        o->UserpicSize->SetValue(s.userpicSize);
}

bool TfrmOptions::ListAreaShowsStyles() const { return pgListArea->currentIndex() == 0; }

// Page 0 holds the styles and page 1 the separate settings. The heading names the page shown,
// while the button's caption names what the other page offers. The accessible names are copied
// last, so that they pick up the new texts.
void TfrmOptions::SetListAreaPage(bool styles) {
    pgListArea->setCurrentIndex(styles ? 0 : 1);
    lblListArea->setText(styles ? QStringLiteral("Стиль контакт листа") : QStringLiteral("Настройки контакт листа"));
    btnListArea->setText(styles ? QStringLiteral("Настроить") : QStringLiteral("Выбрать"));
    btnListArea->setAccessibleName(btnListArea->text());
    pgListArea->setAccessibleName(lblListArea->text());
}

QString TfrmOptions::ClearArchiveQuestion() {
    return QStringLiteral("Удалить всю историю сообщений, сохранённую на этом компьютере?");
}

void TfrmOptions::btnClearArchiveClick() {
    // Without a question function nothing is deleted: a missing confirmation counts as a refusal.
    if (!AskYesNo || !AskYesNo(this, ClearArchiveQuestion()))
        return;
    // The window does not delete anything itself. The handler does the work, and without one a
    // "Да" has no effect.
    if (OnClearArchive)
        OnClearArchive();
}

void TfrmOptions::btnChangeAccountClick() {
    // Changing the account is likewise left to the handler, and the click does nothing while none
    // is set.
    if (OnChangeAccount)
        OnChangeAccount();
}
