#pragma once
// Status entries: the short activity texts a contact publishes.

#include "core/uMessageCore.h"

// Time stamp = when the status was set, text = the status, contact id = its author.
class TStatus : public TMessageBlank {
public:
    using TMessageBlank::TMessageBlank;
};

// Time-ordered statuses; Find(time) looks up the exact second.
class TStatusList : public TTimedList<TStatus> {};

// The global status list (created at module start, released at module shutdown; it does not
// own its entries). Null outside that span.
TStatusList* GlobalStatusList();
void SetGlobalStatusList(TStatusList* list);
