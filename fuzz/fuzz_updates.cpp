// The readers of the service's answers: the long-poll listener's reading of poll answers (every
// update code, with missing, mistyped and outsized elements) and the API core's reading of the
// start batch, against a controller with contact lists, on the main thread. The listener thread
// is never started, so nothing goes to the network.
#include "control/uCoreControl.h"
#include "core/uEndpoints.h"
#include "core/uPaths.h"
#include "core/uStatusCore.h"
#include "core/uUserCore.h"
#include "images/uUserpic.h"
#include "service/ApiCore.h"
#include "service/uAPIThread.h"
#include "settings/uOptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

namespace {
struct TWorld {
    TWorld() {
        static int argc = 1;
        static char name[] = "fuzz_updates";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
        // Any call the answers cause goes to a closed local port, never outside.
        Endpoints().site = Endpoints().login = Endpoints().api = QStringLiteral("http://127.0.0.1:9");
        options = new TOptions(dir.path());
        SetOptions(options);
        QDir().mkpath(DataFolder() + QStringLiteral("Image"));
        allUsers.MakeUserpic = MakeContactUserpic;
        SetAllUsers(&allUsers);
        SetUnreadUsers(&unreadUsers);
        SetGlobalStatusList(&statuses);
        control = new TCoreControl(nullptr);
        core = new TApiCore(control);
        core->ListenerEnabled = false;
        listener = new TAPIThread(core);
        Reset();
    }
    // A few friends with a conversation each, as after a start batch.
    void Reset() {
        control->ReleaseContacts();
        for (qint32 uid : {1, 2, 3, 100}) {
            if (!control->AddOrUpdateFriend(uid, QStringLiteral("Друг %1").arg(uid), true))
                continue;
            auto m = std::make_unique<TMessage>(1000 + uid, QStringLiteral("текст"), uid);
            m->SetMessageID(uid);
            m->SetUnread(true);
            control->AddMessage(std::move(m));
        }
    }
    QTemporaryDir dir;
    QCoreApplication* app;
    TOptions* options;
    TUserList allUsers;
    TUserList unreadUsers;
    TStatusList statuses;
    TCoreControl* control;
    TApiCore* core;
    TAPIThread* listener;
    int runs = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TWorld* world = new TWorld;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    world->listener->HandleAnswer(bytes);
    world->core->ReadStartBatch(bytes);
    world->core->SetState(TApiCore::StateOffline);
    // The answers queue profile and server requests; they are dropped unsent.
    QCoreApplication::removePostedEvents(nullptr);
    if (++world->runs % 1000 == 0)
        world->Reset();
    return 0;
}
