// Feeds arbitrary bytes to the roster file reader: parsing, then filing groups and contacts.
#include "control/uCoreControl.h"
#include "control/uRosterFile.h"
#include "core/uXmlFile.h"
#include "platform/tree/uTreeModel.h"

#include <QCoreApplication>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char arg0[] = "fuzz_roster";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication app(argc, argv);
    // Static, so the global pointers set below still point to live objects when the next input
    // comes.
    static TUserList all;
    static TUserList unread;
    static TStatusList statuses;
    static TTreeModel tree;
    SetAllUsers(&all);
    SetUnreadUsers(&unread);
    SetGlobalStatusList(&statuses);
    SetContactTree(&tree);

    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    // Only bytes that parse as XML go further. Each gets a fresh controller, while the lists and
    // tree are shared between inputs; statuses and contacts are therefore cleared before the
    // controller goes out of scope.
    if (const auto root = ParseXml(bytes)) {
        TCoreControl control;
        control.AttachGroups();
        LoadRosterDocument(control, *root);
        control.PlaceUnplacedContacts();
        control.ClearStatuses();
        control.ReleaseContacts();
    }
    return 0;
}
