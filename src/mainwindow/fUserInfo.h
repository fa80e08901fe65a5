#pragma once
#include <QWidget>

// The profile card shown beside the contact list when a contact is hovered.
class TfrmUserInfo : public QWidget {
    Q_OBJECT
public:
    explicit TfrmUserInfo(QWidget* parent = nullptr);
};
