/*
 * Builds a find dialog that does no searching itself. The push button calls OnFind, and whoever
 * set it reads the text and the options back through the getters, which ask the controls directly,
 * so there is no second copy of the state to keep in step. The button is enabled only while there
 * is text.
 */
#include "conversations/uFindDialog.h"

#include "images/uFonts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFindDialog::TFindDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fd"));
    setWindowTitle(QStringLiteral("Найти"));
    setFont(WindowFont());
    setModal(false);

    auto* what = new QLabel(QStringLiteral("&Что:"), this);
    edtFind = new QLineEdit(this);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    // The accessible names repeat the captions without the "&" of the shortcut or the colon, so
    // that a screen reader gets the plain words.
    edtFind->setAccessibleName(QStringLiteral("Что"));
    // A label cannot take the focus: its shortcut moves to the text box through the buddy.
    what->setBuddy(edtFind);
    cbWholeWord = new QCheckBox(QStringLiteral("Только слово &целиком"), this);
    cbWholeWord->setObjectName(QStringLiteral("cbWholeWord"));
    cbWholeWord->setAccessibleName(QStringLiteral("Только слово целиком"));
    cbMatchCase = new QCheckBox(QStringLiteral("С учетом &регистра"), this);
    cbMatchCase->setObjectName(QStringLiteral("cbMatchCase"));
    cbMatchCase->setAccessibleName(QStringLiteral("С учетом регистра"));

    auto* direction = new QGroupBox(QStringLiteral("Направление"), this);
    direction->setAccessibleName(QStringLiteral("Направление"));
    // Both radio buttons have the group box as parent, which makes them exclusive: checking one
    // clears the other. That is why Down() needs to look at one of them only.
    rbUp = new QRadioButton(QStringLiteral("&Вверх"), direction);
    rbUp->setObjectName(QStringLiteral("rbUp"));
    rbUp->setAccessibleName(QStringLiteral("Вверх"));
    rbDown = new QRadioButton(QStringLiteral("В&низ"), direction);
    rbDown->setObjectName(QStringLiteral("rbDown"));
    rbDown->setAccessibleName(QStringLiteral("Вниз"));
    rbUp->setChecked(true);
    auto* directionRow = new QHBoxLayout(direction);
    directionRow->addWidget(rbUp);
    directionRow->addWidget(rbDown);

    btnFindNext = new QPushButton(QStringLiteral("&Найти далее"), this);
    btnFindNext->setObjectName(QStringLiteral("btnFindNext"));
    btnFindNext->setAccessibleName(QStringLiteral("Найти далее"));
    // Enter in the text box presses the default button, and does nothing while that button is
    // disabled.
    btnFindNext->setDefault(true);
    // The text box starts empty and textChanged comes only with a change, so the first state is
    // set by hand.
    btnFindNext->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAccessibleName(QStringLiteral("Отмена"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(what, 0, 0);
    // Four columns: the text box spans columns 1 and 2, and below it the tick boxes span 0 and 1,
    // with the direction in 2. Both buttons share column 3.
    grid->addWidget(edtFind, 0, 1, 1, 2);
    grid->addWidget(btnFindNext, 0, 3);
    auto* boxes = new QVBoxLayout;
    boxes->addWidget(cbWholeWord);
    boxes->addWidget(cbMatchCase);
    boxes->addStretch();
    grid->addLayout(boxes, 1, 0, 1, 2);
    grid->addWidget(direction, 1, 2);
    grid->addWidget(btnCancel, 1, 3, Qt::AlignTop);

    // SetFindText raises this signal too, so the button also follows a text set from code.
    connect(edtFind, &QLineEdit::textChanged, this,
            [this](const QString& text) { btnFindNext->setEnabled(!text.isEmpty()); });
    connect(btnFindNext, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, hence the first test. The text is not trimmed: a
        // single space is something to look for.
        if (OnFind && !FindText().isEmpty())
            OnFind();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFindDialog::FindText() const {
    return edtFind->text();
}
void TFindDialog::SetFindText(const QString& text) {
    edtFind->setText(text);
}
bool TFindDialog::MatchCase() const {
    return cbMatchCase->isChecked();
}
bool TFindDialog::WholeWord() const {
    return cbWholeWord->isChecked();
}
bool TFindDialog::Down() const {
    return rbDown->isChecked();
}
