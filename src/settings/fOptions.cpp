#include "fOptions.h"

#include "app/uLanguage.h"
#include "conversations/uSmiles.h"
#include "core/uControlHook.h"
#include "core/uPaths.h"
#include "core/uVersion.h"
#include "images/uFonts.h"
#include "settings/uOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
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
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int NavigationWidth = 160;
constexpr int NavigationRowHeight = 36;
constexpr int VersionStripHeight = 23;
constexpr int FirstPage = 2; // "Оповещение"

QString ImagePath(const QString& name) { return ProgramFolder() + QStringLiteral("Images/Settings/") + name; }

const char* const pageIcons[TfrmOptions::PageCount] = {"page_general.png", "page_contacts.png",
                                                       "page_notifications.png", "page_sounds.png",
                                                       "page_connection.png"};

// The navigation list's rows: the page's 32 x 32 icon and caption on a white cell, the caption
// of the page shown in bold.
class TNavigationDelegate : public QStyledItemDelegate {
public:
    explicit TNavigationDelegate(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), NavigationRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        painter->fillRect(option.rect, Qt::white);
        const bool active = list_->currentRow() == index.row();
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        const QRect iconRect(option.rect.left() + 4, option.rect.top() + (option.rect.height() - 32) / 2, 32, 32);
        icon.paint(painter, iconRect);
        QFont font = option.font;
        font.setBold(active);
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::Text));
        const QRect textRect = option.rect.adjusted(iconRect.right() + 8, 0, -4, 0);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
        if (active && list_->hasFocus()) {
            painter->setPen(QPen(option.palette.color(QPalette::Highlight), 1, Qt::DotLine));
            painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
        }
        painter->restore();
    }

private:
    QListWidget* list_;
};

QGroupBox* Group(const QString& title, QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    group->setAccessibleName(title);
    return group;
}

QCheckBox* Check(const QString& text, const char* name, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(text);
    return box;
}

// A drop-down of the three sides of a contact row: "Слева", "По центру", "Справа".
QComboBox* SideCombo(const QString& accessibleName, const char* name, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->addItems({QStringLiteral("Слева"), QStringLiteral("По центру"), QStringLiteral("Справа")});
    combo->setAccessibleName(accessibleName);
    return combo;
}

QLineEdit* Edit(const QString& accessibleName, const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setAccessibleName(accessibleName);
    return edit;
}

QSlider* Slider(int minimum, int maximum, const QString& accessibleName, const char* name, QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QLatin1String(name));
    slider->setRange(minimum, maximum);
    slider->setAccessibleName(accessibleName);
    return slider;
}

// A list of switches with a check mark per row, captioned from the language table under key
// followed by the row number. A row's mark starts from its switch; checking or unchecking a row
// sets its switch, and a double click toggles the focused row.
QListWidget* SwitchList(const QString& key, bool* switches, int count, const QString& accessibleName,
                        const char* name, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setAccessibleName(accessibleName);
    const TLanguageTable* language = Language();
    for (int i = 0; i < count; ++i) {
        const QString caption = language ? language->Value(key + QString::number(i)) : QStringLiteral("Unknown");
        auto* item = new QListWidgetItem(caption, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(switches && switches[i] ? Qt::Checked : Qt::Unchecked);
    }
    list->setFixedHeight(list->sizeHintForRow(0) * count + 2 * list->frameWidth() + 2);
    QObject::connect(list, &QListWidget::itemChanged, list, [list, switches](QListWidgetItem* item) {
        if (!switches)
            return;
        switches[list->row(item)] = item->checkState() == Qt::Checked;
        // Plain switches have no subscribers to save them; the settings are told directly.
        if (TOptions* o = Options())
            o->ScheduleSave();
    });
    QObject::connect(list, &QListWidget::doubleClicked, list, [list] {
        if (QListWidgetItem* item = list->currentItem())
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    return list;
}

// An edit writes its text to the option on every change the user makes.
template <typename Option> void BindEdit(Option* option, QLineEdit* edit) {
    option->BindControl(edit, false);
    TControlHook::Hook(edit, SIGNAL(textEdited(QString)), option, [option, edit] { option->TakeValue(edit); });
}

// A question with the buttons "Да" and "Нет"; "Нет" is the default and Escape's answer.
bool AskYesNoBox(QWidget* parent, const QString& question) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Taq"), question, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

QLabel* RowLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}
} // namespace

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
    for (int i = 0; i < PageCount; ++i)
        new QListWidgetItem(QIcon(ImagePath(QLatin1String(pageIcons[i]))), PageCaption(i), lstPages);
    column->addWidget(lstPages, 1);

    lblVersion = new QLabel(QStringLiteral("v") + ProgramVersion(), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setFixedSize(NavigationWidth, VersionStripHeight);
    lblVersion->setAlignment(Qt::AlignCenter);
    lblVersion->setFont(TahomaFont(7));
    lblVersion->setAutoFillBackground(true);
    QPalette strip = lblVersion->palette();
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

    connect(lstPages, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            Pages->setCurrentIndex(row);
        lstPages->viewport()->update();
    });
    lstPages->setCurrentRow(FirstPage);

    AskYesNo = AskYesNoBox;
    BindControls();
    SetListAreaPage(true);
}

TfrmOptions::~TfrmOptions() {
    if (TOptions* o = Options()) {
        o->SmilesPack->Unsubscribe(this);
        o->ProxyAuth->Unsubscribe(this);
        o->KeepArchive->Unsubscribe(this);
    }
}

QWidget* TfrmOptions::CreateGeneralPage() {
    auto* page = new QWidget(Pages);
    auto* layout = new QVBoxLayout(page);
    // The page holds the most controls: its groups are laid out closely to fit the window.
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(3);
    auto compact = [](QBoxLayout* group) {
        group->setContentsMargins(8, 2, 8, 3);
        group->setSpacing(1);
    };

    btnChangeAccount = new QPushButton(QStringLiteral("Сменить учетную запись"), page);
    btnChangeAccount->setObjectName(QStringLiteral("btnChangeAccount"));
    btnChangeAccount->setAccessibleName(btnChangeAccount->text());
    btnChangeAccount->setAutoDefault(false);
    connect(btnChangeAccount, &QPushButton::clicked, this, &TfrmOptions::btnChangeAccountClick);
    layout->addWidget(btnChangeAccount, 0, Qt::AlignLeft);
    chkAutorun = Check(QStringLiteral("Автозапуск с системой"), "chkAutorun", page);
    layout->addWidget(chkAutorun);

    auto* window = Group(QStringLiteral("Окно"), page);
    auto* windowLayout = new QVBoxLayout(window);
    chkStayOnTop = Check(QStringLiteral("Поверх всех окон"), "chkStayOnTop", window);
    chkShowOnTaskbar = Check(QStringLiteral("Показывать на панели задач"), "chkShowOnTaskbar", window);
    chkMagnet = Check(QStringLiteral("Пристыковка к краям экрана"), "chkMagnet", window);
    chkCloseToTray = Check(QStringLiteral("Кнопка \"Закрыть\" - скрывает окно"), "chkCloseToTray", window);
    for (QCheckBox* box : {chkStayOnTop, chkShowOnTaskbar, chkMagnet, chkCloseToTray})
        windowLayout->addWidget(box);
    compact(windowLayout);
    layout->addWidget(window);

    auto* chat = Group(QStringLiteral("Окно переписки"), page);
    auto* chatLayout = new QVBoxLayout(chat);
    chkUnreadGray = Check(QStringLiteral("Непрочитанные сообщения отмечать серым"), "chkUnreadGray", chat);
    chatLayout->addWidget(chkUnreadGray);
    auto* smiles = Group(QStringLiteral("Смайлы"), chat);
    auto* smilesLayout = new QHBoxLayout(smiles);
    cbSmiles = new QComboBox(smiles);
    cbSmiles->setObjectName(QStringLiteral("cbSmiles"));
    cbSmiles->setAccessibleName(QStringLiteral("Смайлы"));
    cbSmiles->setMaximumWidth(150);
    cbSmiles->setMinimumWidth(150);
    smilesLayout->addWidget(cbSmiles);
    smilesLayout->addStretch(1);
    chatLayout->addWidget(smiles);
    compact(chatLayout);
    compact(smilesLayout);
    layout->addWidget(chat);

    // The local message archive: whether it is kept, and emptying it.
    auto* history = Group(QStringLiteral("История сообщений"), page);
    auto* historyLayout = new QVBoxLayout(history);
    chkKeepArchive = Check(QStringLiteral("Хранить историю сообщений на этом компьютере"), "chkKeepArchive", history);
    historyLayout->addWidget(chkKeepArchive);
    btnClearArchive = new QPushButton(QStringLiteral("Очистить историю на компьютере"), history);
    btnClearArchive->setObjectName(QStringLiteral("btnClearArchive"));
    btnClearArchive->setAccessibleName(btnClearArchive->text());
    btnClearArchive->setAutoDefault(false);
    connect(btnClearArchive, &QPushButton::clicked, this, &TfrmOptions::btnClearArchiveClick);
    historyLayout->addWidget(btnClearArchive, 0, Qt::AlignLeft);
    compact(historyLayout);
    layout->addWidget(history);
    layout->addStretch(1);
    return page;
}

QWidget* TfrmOptions::CreateContactListPage() {
    auto* page = new QWidget(Pages);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);

    auto* topRow = new QHBoxLayout;
    auto* alpha = Group(QStringLiteral("Прозрачность"), page);
    auto* alphaLayout = new QVBoxLayout(alpha);
    tbAlpha = Slider(0, 255, QStringLiteral("Прозрачность"), "tbAlpha", alpha);
    alphaLayout->addWidget(tbAlpha);
    chkAlphaNoActive = Check(QStringLiteral("Только для неактивного"), "chkAlphaNoActive", alpha);
    alphaLayout->addWidget(chkAlphaNoActive);
    topRow->addWidget(alpha, 3);
    auto* sort = Group(QStringLiteral("Режим сортировки"), page);
    auto* sortLayout = new QVBoxLayout(sort);
    cbListSort = new QComboBox(sort);
    cbListSort->setObjectName(QStringLiteral("cbListSort"));
    cbListSort->setAccessibleName(QStringLiteral("Режим сортировки"));
    cbListSort->addItems({QStringLiteral("Размер лога"), QStringLiteral("По имени")});
    sortLayout->addWidget(cbListSort);
    sortLayout->addStretch(1);
    topRow->addWidget(sort, 2);
    layout->addLayout(topRow);

    // The contact-list area: ready-made styles, or the detailed settings.
    auto* header = new QHBoxLayout;
    lblListArea = new QLabel(page);
    QFont bold = lblListArea->font();
    bold.setBold(true);
    lblListArea->setFont(bold);
    header->addWidget(lblListArea, 1);
    btnListArea = new QPushButton(page);
    btnListArea->setObjectName(QStringLiteral("btnListArea"));
    btnListArea->setAutoDefault(false);
    connect(btnListArea, &QPushButton::clicked, this, [this] { SetListAreaPage(!ListAreaShowsStyles()); });
    header->addWidget(btnListArea);
    layout->addLayout(header);

    pgListArea = new QStackedWidget(page);
    pgListArea->setObjectName(QStringLiteral("pgListArea"));

    auto* styles = new QWidget(pgListArea);
    auto* stylesLayout = new QGridLayout(styles);
    stylesLayout->setContentsMargins(0, 0, 0, 0);
    stylesLayout->setSpacing(4);
    stylesLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Top left 1, top right 2, bottom left 4, bottom right 3; made in reading order, which is
    // the order Tab walks them.
    const QPoint cells[ListStyleCount] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i : {0, 1, 3, 2}) {
        const int style = i + 1;
        auto* button = new QToolButton(styles);
        button->setObjectName(QStringLiteral("btnStyle%1").arg(style));
        button->setIcon(QIcon(ImagePath(QStringLiteral("style%1.png").arg(style))));
        button->setIconSize(QSize(168, 72));
        button->setAutoRaise(true);
        const QString caption = QStringLiteral("Стиль контакт листа %1").arg(style);
        button->setToolTip(caption);
        button->setAccessibleName(caption);
        connect(button, &QToolButton::clicked, this, [style] { ApplyListStyle(style); });
        stylesLayout->addWidget(button, cells[i].x(), cells[i].y());
        btnStyles[i] = button;
    }
    pgListArea->addWidget(styles);

    auto* details = new QWidget(pgListArea);
    auto* grid = new QGridLayout(details);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(3);
    cbCaptionsPos = SideCombo(QStringLiteral("Имя контакта"), "cbCaptionsPos", details);
    grid->addWidget(RowLabel(QStringLiteral("Имя контакта:"), cbCaptionsPos, details), 0, 0);
    grid->addWidget(cbCaptionsPos, 0, 1, 1, 2);
    chkShowStatus = Check(QStringLiteral("Статус сообщение"), "chkShowStatus", details);
    grid->addWidget(chkShowStatus, 1, 0, 1, 3);
    chkStateShow = Check(QStringLiteral("Иконка статуса:"), "chkStateShow", details);
    cbStatePos = SideCombo(QStringLiteral("Положение иконки статуса"), "cbStatePos", details);
    grid->addWidget(chkStateShow, 2, 0);
    grid->addWidget(cbStatePos, 2, 1, 1, 2);
    chkUserpicShow = Check(QStringLiteral("Показывать фото контакта"), "chkUserpicShow", details);
    cbUserpicPos = SideCombo(QStringLiteral("Положение фото контакта"), "cbUserpicPos", details);
    grid->addWidget(chkUserpicShow, 3, 0);
    grid->addWidget(cbUserpicPos, 3, 1, 1, 2);
    tbUserpicSize = Slider(16, 50, QStringLiteral("Размер фото"), "tbUserpicSize", details);
    lblUserpicSize = new QLabel(details);
    lblUserpicSize->setObjectName(QStringLiteral("lblUserpicSize"));
    lblUserpicSize->setMinimumWidth(20);
    grid->addWidget(RowLabel(QStringLiteral("Размер фото:"), tbUserpicSize, details), 4, 0);
    grid->addWidget(tbUserpicSize, 4, 1);
    grid->addWidget(lblUserpicSize, 4, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);
    pgListArea->addWidget(details);
    layout->addWidget(pgListArea, 1);
    return page;
}

QWidget* TfrmOptions::CreateNotificationsPage() {
    auto* page = new QWidget(Pages);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    chkUsePopup = Check(QStringLiteral("Показывать всплывающие окна"), "chkUsePopup", page);
    layout->addWidget(chkUsePopup);
    TOptions* o = Options();
    lstPopups = SwitchList(QStringLiteral("popup"), o ? o->Popups.data() : nullptr, 4,
                           QStringLiteral("Всплывающие окна"), "lstPopups", page);
    layout->addWidget(lstPopups);
    chkPopupOverFullscreen =
        Check(QStringLiteral("Показывать поверх полноэкранных приложений"), "chkPopupOverFullscreen", page);
    layout->addWidget(chkPopupOverFullscreen);
    layout->addStretch(1);
    return page;
}

QWidget* TfrmOptions::CreateSoundsPage() {
    auto* page = new QWidget(Pages);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* group = Group(QStringLiteral("Звуковые уведомления"), page);
    auto* groupLayout = new QVBoxLayout(group);
    chkUseSound = Check(QStringLiteral("Проигрывать звуки"), "chkUseSound", group);
    groupLayout->addWidget(chkUseSound);
    TOptions* o = Options();
    lstSounds = SwitchList(QStringLiteral("sound"), o ? o->Sounds.data() : nullptr, 3, QStringLiteral("Звуки"),
                           "lstSounds", group);
    groupLayout->addWidget(lstSounds);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

QWidget* TfrmOptions::CreateConnectionPage() {
    auto* page = new QWidget(Pages);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* group = Group(QStringLiteral("Прокси"), page);
    auto* grid = new QGridLayout(group);
    grid->setVerticalSpacing(4);
    chkUseProxy = Check(QStringLiteral("Использовать"), "chkUseProxy", group);
    grid->addWidget(chkUseProxy, 0, 0, 1, 4);
    edtProxyHost = Edit(QStringLiteral("Host"), "edtProxyHost", group);
    edtProxyPort = Edit(QStringLiteral("Port"), "edtProxyPort", group);
    edtProxyPort->setMaximumWidth(60);
    grid->addWidget(RowLabel(QStringLiteral("Host:"), edtProxyHost, group), 1, 0);
    grid->addWidget(edtProxyHost, 1, 1);
    grid->addWidget(RowLabel(QStringLiteral("Port:"), edtProxyPort, group), 1, 2);
    grid->addWidget(edtProxyPort, 1, 3);
    chkProxyAuth = Check(QStringLiteral("Аутентификация (опционально):"), "chkProxyAuth", group);
    grid->addWidget(chkProxyAuth, 2, 0, 1, 4);
    edtProxyUser = Edit(QStringLiteral("Логин"), "edtProxyUser", group);
    edtProxyPass = Edit(QStringLiteral("Пароль"), "edtProxyPass", group);
    edtProxyPass->setEchoMode(QLineEdit::Password);
    grid->addWidget(RowLabel(QStringLiteral("Логин:"), edtProxyUser, group), 3, 0);
    grid->addWidget(edtProxyUser, 3, 1, 1, 3);
    grid->addWidget(RowLabel(QStringLiteral("Пароль:"), edtProxyPass, group), 4, 0);
    grid->addWidget(edtProxyPass, 4, 1, 1, 3);
    chkProxyNTLM = Check(QStringLiteral("NTLM аутентификация"), "chkProxyNTLM", group);
    grid->addWidget(chkProxyNTLM, 5, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

void TfrmOptions::BindControls() {
    // The pack list is filled whether or not settings exist; only the binding needs them.
    cbSmiles->addItems(SmileyPackNames(ProgramFolder() + QStringLiteral("Smiles")));
    TOptions* o = Options();
    if (!o)
        return;

    o->SmilesPack->Subscribe(this, [this](const QString& pack) {
        // An entry that is not in the list selects nothing.
        cbSmiles->setCurrentIndex(cbSmiles->findText(pack, Qt::MatchExactly));
    });
    connect(cbSmiles, &QComboBox::textActivated, this, [](const QString& pack) {
        if (Options())
            Options()->SmilesPack->SetValue(pack);
    });

    const std::pair<TOptionsB*, QCheckBox*> checks[] = {
        {o->Autorun, chkAutorun},
        {o->StayOnTop, chkStayOnTop},
        {o->ShowOnTaskbar, chkShowOnTaskbar},
        {o->Magnet, chkMagnet},
        {o->CloseToTray, chkCloseToTray},
        {o->UseUnreadGrayFont, chkUnreadGray},
        {o->KeepArchive, chkKeepArchive},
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

    const std::pair<TOptionsI*, QWidget*> integers[] = {
        {o->AlphaValue, tbAlpha},         {o->ListSort, cbListSort},     {o->CaptionsPos, cbCaptionsPos},
        {o->StatePos, cbStatePos},        {o->UserpicPos, cbUserpicPos}, {o->UserpicSize, tbUserpicSize},
        {o->UserpicSize, lblUserpicSize},
    };
    for (const auto& [option, control] : integers)
        option->BindControl(control, true);

    BindEdit(o->ProxyHost, edtProxyHost);
    BindEdit(o->ProxyPort, edtProxyPort);
    BindEdit(o->ProxyUser, edtProxyUser);
    BindEdit(o->ProxyPass, edtProxyPass);

    o->ProxyAuth->Subscribe(this, [this](const bool& on) {
        for (QWidget* w : std::initializer_list<QWidget*>{edtProxyUser, edtProxyPass, chkProxyNTLM})
            w->setEnabled(on);
    });
    // Without an archive there is nothing to empty (turning it off deleted it).
    o->KeepArchive->Subscribe(this, [this](const bool& on) { btnClearArchive->setEnabled(on); });
}

QString TfrmOptions::PageCaption(int index) {
    static const char16_t* const captions[PageCount] = {u"Общие", u"Список контактов", u"Оповещение",
                                                        u"Звуки", u"Подключение"};
    return index >= 0 && index < PageCount ? QString::fromUtf16(captions[index]) : QString();
}

void TfrmOptions::ShowPage(int index) {
    if (index >= 0 && index < PageCount)
        lstPages->setCurrentRow(index);
    show();
    raise();
    activateWindow();
}

int TfrmOptions::CurrentPage() const { return Pages->currentIndex(); }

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
    const TStyle& s = styles[style - 1];
    o->ShowStatus->SetValue(s.showStatus);
    o->StateShow->SetValue(s.stateShow);
    o->UserpicShow->SetValue(s.userpicShow);
    o->UserpicPos->SetValue(s.userpicPos);
    o->CaptionsPos->SetValue(s.captionsPos);
    o->StatePos->SetValue(s.statePos);
    if (s.userpicSize)
        o->UserpicSize->SetValue(s.userpicSize);
}

bool TfrmOptions::ListAreaShowsStyles() const { return pgListArea->currentIndex() == 0; }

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
    if (!AskYesNo || !AskYesNo(this, ClearArchiveQuestion()))
        return;
    if (OnClearArchive)
        OnClearArchive();
}

void TfrmOptions::btnChangeAccountClick() {
    if (OnChangeAccount)
        OnChangeAccount();
}
