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

namespace {
std::function<void(int)>& OptionsPageOpener() {
    static std::function<void(int)> opener;
    return opener;
}
int openWindows = 0;

QLabel* BoldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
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
    const QString bannerFile = ProgramFolder() + QStringLiteral("Images/account_banner.png");
    if (QFile::exists(bannerFile))
        imgBanner->setPixmap(
            QPixmap(bannerFile).scaled(220, 110, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(imgBanner);

    auto* fields = new QVBoxLayout;
    fields->setContentsMargins(6, 0, 6, 0);
    fields->setSpacing(4);
    fields->addWidget(BoldLabel(QStringLiteral("Аккаунт пользователя:"), this));
    edtLogin = new QLineEdit(this);
    edtLogin->setObjectName(QStringLiteral("edtLogin"));
    fields->addWidget(edtLogin);
    fields->addWidget(BoldLabel(QStringLiteral("Пароль:"), this));

    auto* passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(2);
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    passwordRow->addWidget(edtPassword);
    btnProxy = new QToolButton(this);
    btnProxy->setObjectName(QStringLiteral("btnProxy"));
    btnProxy->setFixedSize(26, 21);
    btnProxy->setToolTip(QStringLiteral("Подключение"));
    btnProxy->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    passwordRow->addWidget(btnProxy);
    fields->addLayout(passwordRow);

    auto* saveRow = new QHBoxLayout;
    saveRow->setContentsMargins(18, 0, 0, 0);
    chkSavePassword = new QCheckBox(QStringLiteral("Сохранять пароль"), this);
    chkSavePassword->setObjectName(QStringLiteral("chkSavePassword"));
    saveRow->addWidget(chkSavePassword);
    fields->addLayout(saveRow);

    btnConnect = new QPushButton(QStringLiteral("Подключиться"), this);
    btnConnect->setObjectName(QStringLiteral("btnConnect"));
    btnConnect->setDefault(true);
    btnConnect->setAutoDefault(true);
    fields->addWidget(btnConnect);
    layout->addLayout(fields);
    layout->addStretch(1);

    setFixedSize(220, 259);

    // Each click sets the setting at once, confirmed or not.
    if (Options())
        Options()->SavePassword->BindControl(chkSavePassword, true);

    connect(btnConnect, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnProxy, &QToolButton::clicked, this, &TfrmAccount::btnProxyClick);
}

TfrmAccount::~TfrmAccount() {
    --openWindows;
}

void TfrmAccount::btnProxyClick() {
    if (OptionsPageOpener())
        OptionsPageOpener()(ProxyPageIndex);
    // The button also confirms: sign-in starts with whatever the boxes hold.
    accept();
}

bool AskCredentials() {
    if (TfrmAccount::IsOpen())
        return false;
    bool confirmed = false;
    RunInMainThread([&confirmed] {
        if (TfrmAccount::IsOpen())
            return;
        TfrmAccount window;
        if (TOptions* options = Options()) {
            window.edtLogin->setText(options->Account.Login);
            window.edtPassword->setText(options->Account.Password);
        }
        confirmed = window.exec() == QDialog::Accepted;
        if (confirmed && Options()) {
            Options()->Account.Login = window.edtLogin->text();
            Options()->Account.Password = window.edtPassword->text();
            Options()->ScheduleSave();
        }
    });
    return confirmed;
}
