#pragma once
// The contact picker: every contact of the all-contacts list, in list order, with its userpic
// and name, and a filter box above. Choosing gives the contact.

#include "conversations/uMediaBase.h"

#include <vector>

class TPickerList;
class TUser;

class TfrmUserPopup : public TPickerForm {
    Q_OBJECT
public:
    explicit TfrmUserPopup(QWidget* parent = nullptr);

    TPickerList* List() const { return list_; }
    // The chosen contact after OK (null when it has been released meanwhile).
    TUser* ChosenUser() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TPickerList* list_;
    // Contact ids by row: a contact released while the picker is open leaves no dangling row.
    std::vector<qint32> ids_;
    qint32 chosen_ = 0;
};
