/*
 * Holds the pointer to the process-wide status list; it is replaced on the main thread only and
 * not deleted here.
 */
#include "uStatusCore.h"

#include "core/uMainThread.h"

namespace {
TStatusList* globalStatuses = nullptr;
}

TStatusList* GlobalStatusList() {
    return globalStatuses;
}
void SetGlobalStatusList(TStatusList* list) {
    AssertInMainThread();
    globalStatuses = list;
}
