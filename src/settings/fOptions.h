#pragma once
#include <QDialog>

// The settings window. Created once at start-up and shown without being modal.
class TfrmOptions : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOptions(QWidget* parent = nullptr);
};
