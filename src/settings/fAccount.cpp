/*
 * Builds the sign-in window and runs it modally for AskCredentials, which moves the account
 * between the settings and the input fields. The constructor and destructor keep a count of
 * existing windows, and AskCredentials uses it to refuse a second one. Both the connect button and
 * the proxy button end the window as accepted, so the typed account is stored either way. Whenever
 * a note above or below the fields appears or changes, FitHeight has to run again, because the
 * window's size is fixed.
 */
#include "fAccount.h"

#include "core/uMainThread.h"
#include "core/uPaths.h"
#include "settings/uOptions.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Kept inside a function so that it is constructed on first use, whatever the order in which other
// files' globals are initialised. It stays empty until SetOptionsPageOpener is called.
std::function<void(int)>& OptionsPageOpener() {
    static std::function<void(int)> opener;
    return opener;
}
// Counts windows from construction to destruction, so one that has not been shown yet, or has just
// been closed, still counts as open.
int openWindows = 0;

constexpr int kWidth = 220;
constexpr int kHeight = 259;

QLabel* BoldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A line that tells the user something, wrapped to the window's width; hidden while empty.
QLabel* NoteLabel(const char* name, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    // A layout gives a hidden widget no room, so an unused note adds nothing to the height that
    // FitHeight measures.
    label->hide();
    return label;
}
} // namespace

void TfrmAccount::SetOptionsPageOpener(std::function<void(int)> opener) {
    OptionsPageOpener() = std::move(opener);
}

bool TfrmAccount::IsOpen() {
    return openWindows > 0;
}

TfrmAccount::TfrmAccount(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    ++openWindows;
    setObjectName(QStringLiteral("frmAccount"));
    setWindowTitle(QStringLiteral("Авторизация"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(4);

    imgBanner = new QLabel(this);
    imgBanner->setFixedSize(220, 110);
    imgBanner->setAlignment(Qt::AlignCenter);
    // The label has a fixed size, so a missing picture leaves a blank area and the fields below
    // stay in place.
    const QString bannerFile = ProgramFolder() + QStringLiteral("Images/account_banner.png");
    if (QFile::exists(bannerFile))
        imgBanner->setPixmap(
            QPixmap(bannerFile).scaled(220, 110, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(imgBanner);

    auto* fields = new QVBoxLayout;
    fields->setContentsMargins(6, 0, 6, 0);
    fields->setSpacing(4);
    lblNotice = NoteLabel("lblNotice", QColor(0xC8, 0x1E, 0x1E), this);
    QFont bold = lblNotice->font();
    bold.setBold(true);
    lblNotice->setFont(bold);
    fields->addWidget(lblNotice);
    QLabel* loginLabel = BoldLabel(QStringLiteral("Аккаунт пользователя:"), this);
    fields->addWidget(loginLabel);
    edtLogin = new QLineEdit(this);
    edtLogin->setObjectName(QStringLiteral("edtLogin"));
    edtLogin->setAccessibleName(QStringLiteral("Аккаунт пользователя"));
    loginLabel->setBuddy(edtLogin);
    fields->addWidget(edtLogin);
    QLabel* passwordLabel = BoldLabel(QStringLiteral("Пароль:"), this);
    fields->addWidget(passwordLabel);

    auto* passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(2);
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setAccessibleName(QStringLiteral("Пароль"));
    passwordLabel->setBuddy(edtPassword);
    passwordRow->addWidget(edtPassword);
    btnProxy = new QToolButton(this);
    btnProxy->setObjectName(QStringLiteral("btnProxy"));
    btnProxy->setFixedSize(26, 21);
    btnProxy->setToolTip(QStringLiteral("Подключение"));
    btnProxy->setAccessibleName(btnProxy->toolTip());
    btnProxy->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    passwordRow->addWidget(btnProxy);
    fields->addLayout(passwordRow);

    auto* saveRow = new QHBoxLayout;
    saveRow->setContentsMargins(18, 0, 0, 0);
    chkSavePassword = new QCheckBox(QStringLiteral("Сохранять пароль"), this);
    chkSavePassword->setObjectName(QStringLiteral("chkSavePassword"));
    chkSavePassword->setAccessibleName(chkSavePassword->text());
    saveRow->addWidget(chkSavePassword);
    fields->addLayout(saveRow);
    lblNoStore = NoteLabel("lblNoStore", QColor(0x80, 0x80, 0x80), this);
    lblNoStore->setContentsMargins(18, 0, 0, 0);
    fields->addWidget(lblNoStore);

    btnConnect = new QPushButton(QStringLiteral("Подключиться"), this);
    btnConnect->setObjectName(QStringLiteral("btnConnect"));
    btnConnect->setAccessibleName(btnConnect->text());
    btnConnect->setDefault(true);
    btnConnect->setAutoDefault(true);
    fields->addWidget(btnConnect);
    layout->addLayout(fields);
    layout->addStretch(1);

    // Each click sets the setting at once, confirmed or not.
    if (TOptions* o = Options()) {
        o->SavePassword->BindControl(chkSavePassword, true);
        // Without a credential store a password is never kept (it is not written to the
        // settings file either): the box cannot promise it.
        if (!o->CredentialStore().Available()) {
            // The box is greyed out but keeps its binding, and the note below it gives the reason.
            chkSavePassword->setEnabled(false);
            lblNoStore->setText(NoStoreText());
            lblNoStore->show();
        }
    }
    for (QLabel* label : {lblNotice, lblNoStore})
        label->setAccessibleName(label->text());
    // Has to come after the note was filled and shown, since its wrapped lines count towards the
    // height.
    FitHeight();

    connect(btnConnect, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnProxy, &QToolButton::clicked, this, &TfrmAccount::btnProxyClick);
}

TfrmAccount::~TfrmAccount() {
    --openWindows;
}

QString TfrmAccount::NoStoreText() { return QStringLiteral("Пароль не будет сохранён: нет хранилища паролей"); }

// Can be called again at any time: the new text replaces the old one, and the window grows or
// shrinks with it.
void TfrmAccount::SetNotice(const QString& text) {
    lblNotice->setText(text);
    lblNotice->setAccessibleName(text);
    lblNotice->setVisible(!text.isEmpty());
    FitHeight();
}

void TfrmAccount::FitHeight() {
    // Makes the layout take in labels just shown, hidden or refilled before it is measured,
    // instead of waiting for the event loop to do it.
    layout()->activate();
    // Wrapped labels need more height the narrower they are, so the height is asked for this exact
    // width where the layout supports that.
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(kWidth)
                                                     : layout()->totalSizeHint().height();
    // The usual height is a lower bound: a need of 240 still gives 259, while a need of 290 gives
    // 290.
    setFixedSize(kWidth, std::max(kHeight, needed));
}

void TfrmAccount::btnProxyClick() {
    // An unset opener is skipped, because calling an empty std::function throws. The window is
    // then still accepted.
    if (OptionsPageOpener())
        OptionsPageOpener()(ProxyPageIndex);
    // The button also confirms: sign-in starts with whatever the boxes hold.
    accept();
}

bool AskCredentials(const QString& notice) {
    if (TfrmAccount::IsOpen())
        return false;
    bool confirmed = false;
    // The lambda works on this function's variables by reference, and confirmed is read right
    // after the call. This relies on RunInMainThread returning only when the lambda has finished.
    RunInMainThread([&confirmed, &notice] {
        // Asked again on the main thread because a window may have opened before this call got its
        // turn. A modal window runs its own event loop, so another request can arrive while it is
        // up.
        if (TfrmAccount::IsOpen())
            return;
        // Lives on the stack, so the window is destroyed and the count drops on every way out of
        // the lambda.
        TfrmAccount window;
        window.SetNotice(notice);
        if (TOptions* options = Options()) {
            window.edtLogin->setText(options->Account.Login);
            window.edtPassword->setText(options->Account.Password);
        }
        confirmed = window.exec() == QDialog::Accepted;
        // Options() is fetched anew because other code may have run while the window was open.
        // Without settings nothing is stored, yet the caller still learns that the user confirmed.
        if (confirmed && Options()) {
            Options()->Account.Login = window.edtLogin->text();
            Options()->Account.Password = window.edtPassword->text();
            Options()->ScheduleSave();
        }
    });
    return confirmed;
}
