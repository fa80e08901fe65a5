#pragma once
#include <QWidget>

// The status history of one contact: every status text it has set, newest first.
class TfrmNewsHistory : public QWidget {
    Q_OBJECT
public:
    explicit TfrmNewsHistory(QWidget* parent = nullptr);
};
