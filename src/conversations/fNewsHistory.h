#pragma once
// TfrmNewsHistory: the status texts one contact has set, newest first, each with its age. On
// opening it asks the service once for the contact's status history, files what it brings
// through the controller (so the chat and the main window learn of statuses they had not
// seen) and shows the contact's whole status list. An answer that arrives after the window
// closed is dropped.

#include <QWidget>

#include <functional>
#include <memory>

class QByteArray;
class TCoreControl;
class TRVStyle;
class TRichView;
class TUser;

// Asks the service for a contact's status history ("activity.getHistory"); the answer's body
// goes to the callback, which may be called after the asker is gone.
using TStatusHistoryRequest =
    std::function<void(qint32 uid, std::function<void(const QByteArray& body)> answer)>;

class TfrmNewsHistory : public QWidget {
    Q_OBJECT
public:
    // The style sheet is the main window's and outlives the window. Without a request function
    // nothing is asked and the loading line stays. Start-up makes one window without a contact,
    // which never shows anything (and uses a style sheet of its own).
    TfrmNewsHistory(TUser* contact = nullptr, TCoreControl* control = nullptr, TRVStyle* style = nullptr,
                    const TStatusHistoryRequest& request = {});
    ~TfrmNewsHistory() override;

    TUser* Contact() const { return contact_; }
    // Files the answer's statuses and shows the contact's status list.
    void ShowStatusHistory(const QByteArray& body);

    TRichView* rveNews;

private:
    std::unique_ptr<TRVStyle> ownStyle_;
    TUser* contact_;
    TCoreControl* control_;
};
