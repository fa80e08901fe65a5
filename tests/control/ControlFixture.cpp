/*
 * Sets up a TCoreControl with settings in a temporary folder and recorders for its windows and
 * chats. The constructor installs the fixture's own members as the process-wide objects and the
 * destructor withdraws them, so two fixtures must not be alive together. Window and chat calls go
 * into one list, windows.events, which preserves their order.
 */
#include "ControlFixture.h"

#include "core/uPaths.h"
#include "images/uUserpic.h"

#include <QDir>
#include <QImage>

TControlFixture::TControlFixture() {
    // The settings object writes the autorun entry: keep it inside the fixture's own folder
    // (benchmarks use this fixture outside the test runner's environment too).
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    options = std::make_unique<TOptions>(dir.path());
    SetOptions(options.get());
    QDir().mkpath(DataFolder() + QStringLiteral("Image"));
    allUsers.MakeUserpic = MakeContactUserpic;
    SetAllUsers(&allUsers);
    SetUnreadUsers(&unreadUsers);
    SetGlobalStatusList(&globalStatuses);
    SetContactTree(&tree);
    SetLogSink(&trace);
    // Chat() casts ChatData to TRecordingChat unchecked, so this hook has to be set before a test
    // creates contacts.
    UserHooks().Created = [this](TUser* c) { c->ChatData = std::make_unique<TRecordingChat>(&windows.events, c); };
    control = std::make_unique<TCoreControl>(&windows);
}

TControlFixture::~TControlFixture() {
    // Statuses and contacts are let go while the controller and the installed lists still exist.
    control->ClearStatuses();
    control->ReleaseContacts();
    control.reset();
    UserHooks() = TUserHooks();
    SetLogSink(nullptr);
    SetContactTree(nullptr);
    SetGlobalStatusList(nullptr);
    SetUnreadUsers(nullptr);
    SetAllUsers(nullptr);
    SetOptions(nullptr);
}

void TControlFixture::Picture(TUser* c) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    image.save(c->Userpic()->FilePath(), "PNG");
    c->Userpic()->LoadFromFile();
}

std::unique_ptr<TMessage> TControlFixture::Incoming(qint32 mid, qint32 from, TTimeStamp time, const QString& text) {
    auto m = std::make_unique<TMessage>(time, text, from);
    m->SetMessageID(mid);
    m->SetUnread(true);
    return m;
}

std::unique_ptr<TMessage> TControlFixture::Outgoing(TTimeStamp time, qint32 to, const QString& text) {
    auto m = std::make_unique<TMessage>(time, text, to);
    m->SetOutbox(true);
    m->SetUnread(true);
    return m;
}

void TControlFixture::RestartControl() {
    // Assigning alone would construct the new controller while the old one was still alive.
    control.reset();
    control = std::make_unique<TCoreControl>(&windows);
}
