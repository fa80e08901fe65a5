/*
 * Registers as a message listener for its own lifetime and passes each event on to the archive, as
 * a copied message or, for read state, as the id and flag alone.
 */
#include "uArchiveRecorder.h"

#include "uMessageArchive.h"

TArchiveRecorder::TArchiveRecorder(TCoreControl& control, TMessageArchive& archive)
    : control_(control), archive_(archive) {
    // Both references are set by now, so a callback can be served from here on.
    control_.AddMessageListener(this);
}

TArchiveRecorder::~TArchiveRecorder() {
    // Ends the callbacks before this object is gone; the controller must still exist here.
    control_.RemoveMessageListener(this);
}

TArchivedMessage TArchiveRecorder::Copy(const TMessage& message) {
    TArchivedMessage copy;
    copy.MessageID = message.MessageID();
    copy.ContactID = message.ContactID;
    copy.Time = qint32(message.Time());
    copy.Text = message.Text;
    copy.Outbox = message.IsOutbox();
    copy.Unread = message.IsUnread();
    return copy;
}

void TArchiveRecorder::MessageFiled(const TMessage& message) {
    archive_.Store(Copy(message));
}

void TArchiveRecorder::SendConfirmed(const TMessage& message) {
    archive_.Confirm(Copy(message));
}

void TArchiveRecorder::ReadStateChanged(const TMessage& message) {
    // Only messages with the service's id change state (the service names them by it).
    if (message.MessageID() >= 0)
        archive_.SetUnread(message.MessageID(), message.IsUnread());
}
