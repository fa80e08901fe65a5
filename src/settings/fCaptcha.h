#pragma once
// The captcha window: shows the picture the site sent and asks for its characters.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmCaptcha : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCaptcha(QWidget* parent = nullptr);

    // Shows the picture file (nothing when it cannot be read).
    void LoadPicture(const QString& pictureFile);

    QLabel* imgCaptcha;
    QLineEdit* edtCode;
    QPushButton* btnAccept;
};

// Shows the picture modally; on confirmation the typed characters, unchanged, go to typed.
bool AskCaptcha(const QString& pictureFile, QString& typed);
