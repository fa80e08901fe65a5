#pragma once
// The find dialog of the message history: the text to look for, "whole word" and "match case"
// boxes, the direction (up or down) and "Найти далее". It stays open beside its window while
// the user steps from one hit to the next; Esc or "Отмена" hides it.

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TFindDialog : public QDialog {
    Q_OBJECT
public:
    // Every option starts off: whole word and match case unticked, direction up.
    explicit TFindDialog(QWidget* parent = nullptr);

    QString FindText() const;
    void SetFindText(const QString& text);
    bool MatchCase() const;
    bool WholeWord() const;
    bool Down() const;

    // "Найти далее" (or Enter in the text box) with a text to look for.
    std::function<void()> OnFind;

    QLineEdit* edtFind;
    QCheckBox* cbWholeWord;
    QCheckBox* cbMatchCase;
    QRadioButton* rbUp;
    QRadioButton* rbDown;
    QPushButton* btnFindNext;
    QPushButton* btnCancel;
};
