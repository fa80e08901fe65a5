/*
 * Shows a picture with an input field and returns what the user typed into it. AskCaptcha creates
 * the window, has it load the picture and runs it modally; the button or Enter accepts it, and
 * closing it counts as a refusal.
 */
#include "fCaptcha.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

TfrmCaptcha::TfrmCaptcha(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmCaptcha"));
    setWindowTitle(QStringLiteral("Введите символы:"));
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
    imgCaptcha = new QLabel(this);
    imgCaptcha->setMinimumSize(131, 50);
    imgCaptcha->setAlignment(Qt::AlignCenter);
    imgCaptcha->setAccessibleName(QStringLiteral("Символы с картинки"));
    // The stretch gives the picture the extra height when the user enlarges the window.
    layout->addWidget(imgCaptcha, 1);
    edtCode = new QLineEdit(this);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtCode->setAccessibleName(QStringLiteral("Введите символы"));
    layout->addWidget(edtCode);
    btnAccept = new QPushButton(QStringLiteral("Принять"), this);
    btnAccept->setObjectName(QStringLiteral("btnAccept"));
    btnAccept->setAccessibleName(btnAccept->text());
    btnAccept->setDefault(true);
    btnAccept->setAutoDefault(true);
    layout->addWidget(btnAccept);
    connect(btnAccept, &QPushButton::clicked, this, &QDialog::accept);
    adjustSize();
}

void TfrmCaptcha::LoadPicture(const QString& pictureFile) {
    const QPixmap picture(pictureFile);
    // An unreadable file gives a null pixmap. It is skipped, so the window still opens, with an
    // empty picture area.
    if (!picture.isNull())
        imgCaptcha->setPixmap(picture);
}

bool AskCaptcha(const QString& pictureFile, QString& typed) {
    TfrmCaptcha window;
    window.LoadPicture(pictureFile);
    if (window.exec() != QDialog::Accepted)
        return false;
    // Written only after a confirmation, so a cancelled window leaves the caller's text as it was.
    // The text may be empty, as nothing here demands input.
    typed = window.edtCode->text();
    return true;
}
