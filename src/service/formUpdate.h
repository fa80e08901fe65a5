#pragma once
#include <QDialog>

// The new-version window, shown by the update check when the maker announces another version.
class TfrmUpdate : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUpdate(QWidget* parent = nullptr);
};
