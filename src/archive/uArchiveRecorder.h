#pragma once
// While it lives, hands the archive a copy of every message the controller files: incoming and
// outgoing, confirmations of sends (the pending row gets the service's id), history pages, and
// read-state changes. Never blocks the main thread. Must not outlive the controller.

#include "control/uCoreControl.h"

class TMessageArchive;
struct TArchivedMessage;

class TArchiveRecorder : private TMessageListener {
public:
    TArchiveRecorder(TCoreControl& control, TMessageArchive& archive);
    ~TArchiveRecorder() override;
    TArchiveRecorder(const TArchiveRecorder&) = delete;
    TArchiveRecorder& operator=(const TArchiveRecorder&) = delete;

    // The archive's copy of a model message.
    static TArchivedMessage Copy(const TMessage& message);

private:
    void MessageFiled(const TMessage& message) override;
    void SendConfirmed(const TMessage& message) override;
    void ReadStateChanged(const TMessage& message) override;

    TCoreControl& control_;
    TMessageArchive& archive_;
};
