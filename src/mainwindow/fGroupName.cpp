/*
 * Asks for a name in a small modal dialog beside the main window. Ask builds the dialog, fills in
 * caption, prompt and starting text, runs it and returns the text, or nullopt when it is
 * cancelled.
 */
#include "fGroupName.h"

#include "images/uFonts.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <cmath>

TfrmGroupName::TfrmGroupName(QWidget* parent) : QDialog(parent) {
    setFont(WindowFont());
    setFixedSize(188, 100);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);

    lblPrompt = new QLabel(this);
    lblPrompt->move(8, 16);
    edtName = new QLineEdit(this);
    edtName->setGeometry(8, 35, 172, 21);
    lblPrompt->setBuddy(edtName); // the box is named by the prompt above it
    btnOk = new QPushButton(QStringLiteral("Создать"), this);
    btnOk->setGeometry(8, 67, 91, 25);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setGeometry(105, 67, 75, 25);

    connect(btnOk, &QPushButton::clicked, this, &TfrmGroupName::OkClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmGroupName::OkClicked() {
    // A name of spaces alone leaves the dialog open; trimming serves this test only, and Ask
    // returns the text as typed.
    if (!edtName->text().trimmed().isEmpty())
        accept();
}

QPoint TfrmGroupName::PlaceBeside(const QRect& mainWindow, int screenWidth, const QSize& dialogSize) {
    int left;
    // Compares the window's centre with the screen's, both doubled. On a 1920 wide screen, a 300
    // wide window at 100 gives 500, so the dialog goes right, to 410; at 1500 it gives 3300, and a
    // 188 wide dialog goes left, to 1302.
    if (2 * mainWindow.left() + mainWindow.width() < screenWidth)
        left = mainWindow.left() + mainWindow.width() + 10;
    else
        left = mainWindow.left() - 10 - dialogSize.width();
    const int top = mainWindow.top() + int(std::nearbyint((mainWindow.height() - dialogSize.height()) / 2.0));
    return QPoint(left, top);
}

std::optional<QString> TfrmGroupName::Ask(QWidget* mainWindow, const QString& caption, const QString& prompt,
                                          const QString& text) {
    TfrmGroupName dialog(mainWindow);
    dialog.setWindowTitle(caption);
    dialog.lblPrompt->setText(prompt);
    // The label sits in no layout, so it has to be resized by hand once its text is set.
    dialog.lblPrompt->adjustSize();
    dialog.edtName->setText(text);
    if (mainWindow) {
        const QScreen* screen =
            mainWindow->screen() ? mainWindow->screen() : QGuiApplication::primaryScreen();
        const int screenWidth = screen ? screen->geometry().width() : 0;
        dialog.move(PlaceBeside(mainWindow->frameGeometry(), screenWidth, dialog.frameGeometry().size()));
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.edtName->text();
}
