#include "uStatusCore.h"

namespace {
TStatusList* globalStatuses = nullptr;
}

TStatusList* GlobalStatusList() {
    return globalStatuses;
}
void SetGlobalStatusList(TStatusList* list) {
    globalStatuses = list;
}
