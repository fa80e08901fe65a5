// The settings window's five pages and their controls: "Общие", "Список контактов",
// "Оповещение", "Звуки", "Подключение". The controls are bound to the settings in fOptions.cpp.
#include "fOptions.h"

#include "app/uLanguage.h"
#include "settings/uOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The title doubles as the accessible name, so assistive tools announce the same words that are
// drawn. The parent passed in owns the box, as it does for the controls made by the other helpers
// here.
QGroupBox* Group(const QString& title, QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    group->setAccessibleName(title);
    return group;
}

// The object name is how a control can be found with findChild; QLatin1String limits it to plain
// Latin letters, while the visible text may be in any script.
QCheckBox* Check(const QString& text, const char* name, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(text);
    return box;
}

// A drop-down of the three sides of a contact row: "Слева", "По центру", "Справа".
QComboBox* SideCombo(const QString& accessibleName, const char* name, QWidget* parent) {
    // Item order fixes the indexes: 0 left, 1 centre, 2 right. Code that reads or sets the combo
    // by index depends on this order.
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->addItems({QStringLiteral("Слева"), QStringLiteral("По центру"), QStringLiteral("Справа")});
    combo->setAccessibleName(accessibleName);
    return combo;
}

// A line edit has no text that describes it, so the caller supplies the accessible name separately
// from the label drawn beside it.
QLineEdit* Edit(const QString& accessibleName, const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setAccessibleName(accessibleName);
    return edit;
}

QSlider* Slider(int minimum, int maximum, const QString& accessibleName, const char* name, QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QLatin1String(name));
    // A new slider stands at 0 and setRange pulls that into the range: with 16 to 50 it starts at
    // 16. Set the range before giving a value, or the default range would clip it.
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
    // The language table may be absent; the rows are still made, each captioned "Unknown", so row
    // numbers keep matching the switches.
    const TLanguageTable* language = Language();
    for (int i = 0; i < count; ++i) {
        // Numbering starts at 0: key "popup" with a count of 4 looks up popup0 to popup3.
        const QString caption = language ? language->Value(key + QString::number(i)) : QStringLiteral("Unknown");
        // Giving the list as parent appends the item, so row i always belongs to switches[i].
        // Sorting or inserting rows would break that link.
        auto* item = new QListWidgetItem(caption, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Marks are set before itemChanged is connected below, so filling the list neither writes
        // a switch nor schedules a save. With null switches every row starts unchecked.
        item->setCheckState(switches && switches[i] ? Qt::Checked : Qt::Unchecked);
    }
    // Sized so that all rows show without scrolling: with a row hint of 18, a frame of 1 and 4
    // rows it is 18 * 4 + 2 * 1 + 2 = 76 pixels. The first row stands for the others, so count
    // must be at least 1.
    list->setFixedHeight(list->sizeHintForRow(0) * count + 2 * list->frameWidth() + 2);
    // The lambda keeps the raw pointer, so the array must stay at the same address for as long as
    // the list lives. The list is also the context object, which ends the connection when it is
    // destroyed.
    QObject::connect(list, &QListWidget::itemChanged, list, [list, switches](QListWidgetItem* item) {
        if (!switches)
            return;
        switches[list->row(item)] = item->checkState() == Qt::Checked;
        // Plain switches have no subscribers to save them; the settings are told directly.
        if (TOptions* o = Options())
            o->ScheduleSave();
    });
    // Only the mark is changed here; setCheckState raises itemChanged, and the handler above then
    // stores the switch and schedules the save. There may be no current item, hence the check.
    QObject::connect(list, &QListWidget::doubleClicked, list, [list] {
        if (QListWidgetItem* item = list->currentItem())
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    return list;
}

// The buddy ties the caption to its control, which therefore has to be created before its label.
QLabel* RowLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}
} // namespace

// Builds the page as a child of Pages, which must already exist, and returns it without adding it
// to the stack; that is left to the caller. The control members assigned here are uninitialised
// pointers until this has run, so anything that binds them must come later. The other page
// builders follow the same contract.
QWidget* TfrmOptions::CreateGeneralPage() {
    auto* page = new QWidget(Pages);
    auto* layout = new QVBoxLayout(page);
    // The page holds the most controls: its groups are laid out closely to fit the window.
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(3);
    // Takes the common base QBoxLayout, so one helper serves both the vertical group layouts and
    // the horizontal one around the smiles combo.
    auto compact = [](QBoxLayout* group) {
        group->setContentsMargins(8, 2, 8, 3);
        group->setSpacing(1);
    };

    btnChangeAccount = new QPushButton(QStringLiteral("Сменить учетную запись"), page);
    btnChangeAccount->setObjectName(QStringLiteral("btnChangeAccount"));
    btnChangeAccount->setAccessibleName(btnChangeAccount->text());
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter pressed in
    // another control could then trigger this one.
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
    // Adding the boxes in the order they were created keeps the visual order and the Tab order the
    // same.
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
    // No items are added here: the combo stays empty until other code fills it, and an index set
    // before that has no effect.
    cbSmiles = new QComboBox(smiles);
    cbSmiles->setObjectName(QStringLiteral("cbSmiles"));
    cbSmiles->setAccessibleName(QStringLiteral("Смайлы"));
    // Equal minimum and maximum fix the width at 150 pixels whatever the items are; the stretch
    // after the combo takes the rest of the row.
    cbSmiles->setMaximumWidth(150);
    cbSmiles->setMinimumWidth(150);
    smilesLayout->addWidget(cbSmiles);
    smilesLayout->addStretch(1);
    chatLayout->addWidget(smiles);
    compact(chatLayout);
    // This layout is nested in the chat group, so the side margins add up: the combo sits at least
    // 8 + 8 = 16 pixels in from the outer group.
    compact(smilesLayout);
    layout->addWidget(chat);

    // The local message archive: whether it is kept, filled with the whole history, and emptying it.
    auto* history = Group(QStringLiteral("История сообщений"), page);
    auto* historyLayout = new QVBoxLayout(history);
    chkKeepArchive = Check(QStringLiteral("Хранить историю сообщений на этом компьютере"), "chkKeepArchive", history);
    historyLayout->addWidget(chkKeepArchive);
    chkLoadWholeHistory =
        Check(QStringLiteral("Загружать всю историю переписки"), "chkLoadWholeHistory", history);
    historyLayout->addWidget(chkLoadWholeHistory);
    btnClearArchive = new QPushButton(QStringLiteral("Очистить историю на компьютере"), history);
    btnClearArchive->setObjectName(QStringLiteral("btnClearArchive"));
    btnClearArchive->setAccessibleName(btnClearArchive->text());
    // As with the account button, Enter must not reach this one by default: it leads to erasing
    // the archive.
    btnClearArchive->setAutoDefault(false);
    connect(btnClearArchive, &QPushButton::clicked, this, &TfrmOptions::btnClearArchiveClick);
    historyLayout->addWidget(btnClearArchive, 0, Qt::AlignLeft);
    compact(historyLayout);
    layout->addWidget(history);
    // The trailing stretch absorbs spare height, so the groups stay together at the top instead of
    // spreading apart.
    layout->addStretch(1);
    return page;
}

// The upper row holds transparency and sorting. Below it a header with a button controls
// pgListArea, a nested stack whose page 0 is the style buttons and page 1 the detailed settings.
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
    // Stretch 3 here against 2 for the sorting group: of 500 pixels to share, about 300 go to this
    // one, as far as minimum sizes allow.
    topRow->addWidget(alpha, 3);
    auto* sort = Group(QStringLiteral("Режим сортировки"), page);
    auto* sortLayout = new QVBoxLayout(sort);
    cbListSort = new QComboBox(sort);
    cbListSort->setObjectName(QStringLiteral("cbListSort"));
    cbListSort->setAccessibleName(QStringLiteral("Режим сортировки"));
    // Index 0 is the log size and index 1 the name; code working by index relies on this order.
    cbListSort->addItems({QStringLiteral("Размер лога"), QStringLiteral("По имени")});
    sortLayout->addWidget(cbListSort);
    sortLayout->addStretch(1);
    topRow->addWidget(sort, 2);
    layout->addLayout(topRow);

    // The contact-list area: ready-made styles, or the detailed settings.
    auto* header = new QHBoxLayout;
    // Neither this label nor btnListArea is given text here, so both stay blank until other code
    // fills them.
    lblListArea = new QLabel(page);
    // Changing a copy of the label's own font keeps its family and size and alters only the
    // weight.
    QFont bold = lblListArea->font();
    bold.setBold(true);
    lblListArea->setFont(bold);
    header->addWidget(lblListArea, 1);
    btnListArea = new QPushButton(page);
    btnListArea->setObjectName(QStringLiteral("btnListArea"));
    btnListArea->setAutoDefault(false);
    // Each click asks which area is showing and requests the other, so no separate flag can drift
    // from what is on screen.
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
    // The values are zero-based, so the buttons are made as styles 1, 2, 4, 3.
    for (int i : {0, 1, 3, 2}) {
        const int style = i + 1;
        auto* button = new QToolButton(styles);
        button->setObjectName(QStringLiteral("btnStyle%1").arg(style));
        // Should the picture not load, the button has no image, and the tooltip and accessible
        // name set below still tell the styles apart.
        button->setIcon(QIcon(ImagePath(QStringLiteral("style%1.png").arg(style))));
        button->setIconSize(QSize(168, 72));
        button->setAutoRaise(true);
        const QString caption = QStringLiteral("Стиль контакт листа %1").arg(style);
        button->setToolTip(caption);
        button->setAccessibleName(caption);
        // The style number is captured by value because the loop variable is gone by the time of a
        // click. ApplyListStyle is static, so this serves only as the context object.
        connect(button, &QToolButton::clicked, this, [style] { ApplyListStyle(style); });
        // The points hold row in x and column in y, the reverse of screen coordinates. Style 3 (i
        // = 2) has {1, 1}, bottom right; style 4 (i = 3) has {1, 0}, bottom left.
        stylesLayout->addWidget(button, cells[i].x(), cells[i].y());
        // Stored by style number, not by creation order: the third button made is style 4 and goes
        // to index 3.
        btnStyles[i] = button;
    }
    // Added first, so this is index 0 of the stack; the details added later become index 1.
    pgListArea->addWidget(styles);

    auto* details = new QWidget(pgListArea);
    auto* grid = new QGridLayout(details);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(3);
    cbCaptionsPos = SideCombo(QStringLiteral("Имя контакта"), "cbCaptionsPos", details);
    grid->addWidget(RowLabel(QStringLiteral("Имя контакта:"), cbCaptionsPos, details), 0, 0);
    // The combos span columns 1 and 2, because the photo size row needs column 2 for its own
    // label.
    grid->addWidget(cbCaptionsPos, 0, 1, 1, 2);
    chkShowStatus = Check(QStringLiteral("Статус сообщение"), "chkShowStatus", details);
    grid->addWidget(chkShowStatus, 1, 0, 1, 3);
    // The check box also acts as the caption of the combo beside it, so there is no buddy label
    // and the combo relies on its accessible name.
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
    // The reserved width keeps the column open while the label is still empty, so the slider does
    // not shift when a short text appears.
    lblUserpicSize->setMinimumWidth(20);
    grid->addWidget(RowLabel(QStringLiteral("Размер фото:"), tbUserpicSize, details), 4, 0);
    grid->addWidget(tbUserpicSize, 4, 1);
    grid->addWidget(lblUserpicSize, 4, 2);
    grid->setColumnStretch(1, 1);
    // Row 5 holds no widget; it takes the spare height and keeps rows 0 to 4 packed at the top.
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
    // The list writes straight into the Popups array, so the options must exist when the page is
    // built: with null the rows still appear, but their marks are stored nowhere. The count of 4
    // must not exceed the array.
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
    // Works on the Sounds array in the same direct way, with three rows captioned from sound0 to
    // sound2.
    lstSounds = SwitchList(QStringLiteral("sound"), o ? o->Sounds.data() : nullptr, 3, QStringLiteral("Звуки"),
                           "lstSounds", group);
    groupLayout->addWidget(lstSounds);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

// Uses a grid of four columns so that host and port share row 1, while the check boxes span the
// full width. All fields are created enabled; nothing here makes them follow chkUseProxy or
// chkProxyAuth.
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
    // Masks only what is drawn; text() still returns the password as typed.
    edtProxyPass->setEchoMode(QLineEdit::Password);
    grid->addWidget(RowLabel(QStringLiteral("Логин:"), edtProxyUser, group), 3, 0);
    grid->addWidget(edtProxyUser, 3, 1, 1, 3);
    grid->addWidget(RowLabel(QStringLiteral("Пароль:"), edtProxyPass, group), 4, 0);
    grid->addWidget(edtProxyPass, 4, 1, 1, 3);
    chkProxyNTLM = Check(QStringLiteral("NTLM аутентификация"), "chkProxyNTLM", group);
    grid->addWidget(chkProxyNTLM, 5, 0, 1, 4);
    // Column 1 takes the spare width, so the host field grows with the window while the port stays
    // within 60 pixels.
    grid->setColumnStretch(1, 1);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}
