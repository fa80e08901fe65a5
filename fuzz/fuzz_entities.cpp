// Entity decoding and message cleaning of arbitrary text.
#include "service/uTextUtils.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString decoded = DecodeEntities(text);
    // Every reference becomes at most as long as it was written.
    if (decoded.size() > text.size())
        std::abort();
    CleanMessageText(text);
    return 0;
}
