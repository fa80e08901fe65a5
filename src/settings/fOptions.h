#pragma once
#include <QDialog>

class QStackedWidget;

// The settings window. Created once at start-up and shown without being modal.
class TfrmOptions : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOptions(QWidget* parent = nullptr);

    static constexpr int PageCount = 5;
    // The caption of a page: "Общие", "Список контактов", "Оповещение", "Звуки", "Подключение".
    static QString PageCaption(int index);

    // Shows the window (not modal) on one page and brings it forward.
    void ShowPage(int index);
    int CurrentPage() const;

    QStackedWidget* Pages;
};
