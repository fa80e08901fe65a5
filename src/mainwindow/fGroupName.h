#pragma once
// The small dialog that asks for a group's name, placed beside the main window.

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmGroupName : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGroupName(QWidget* parent = nullptr);

    QLabel* lblPrompt;
    QLineEdit* edtName;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    // Where the dialog goes: right of the main window (+10) when the main window's centre is in
    // the left half of the screen, else left of it (-10); vertically centred on it.
    static QPoint PlaceBeside(const QRect& mainWindow, int screenWidth, const QSize& dialogSize);

    // Shows the dialog modally beside the main window; the name as typed, or nothing on cancel.
    static std::optional<QString> Ask(QWidget* mainWindow, const QString& caption, const QString& prompt,
                                      const QString& text);

private:
    void OkClicked();
};
