#pragma once
#include <QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The new-version window, shown by the update check when the maker announces another version.
class TfrmUpdate : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUpdate(QWidget* parent = nullptr);

    void SetNotes(const QString& notes);

    QLabel* imgPicture;
    QLabel* lblTitle;
    QPlainTextEdit* memNotes;
    QLabel* lblQuestion;
    QLabel* lblSite;
    QPushButton* btnLater;
    QPushButton* btnDownload;

    // Opens an address in the browser (replaceable for tests).
    static void SetUrlOpener(std::function<void(const QString&)> opener);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void Download();
};
