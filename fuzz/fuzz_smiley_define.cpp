// A smiley pack's definition file from arbitrary bytes: reading its lines and splitting every
// line into codes. Neither a line nor a code may hold a line break.
#include "conversations/uSmiles.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = ReadDefineLines(bytes);
    for (const QString& line : lines) {
        if (line.contains(u'\r') || line.contains(u'\n'))
            std::abort();
        for (const QString& code : SplitSmileyCodes(line))
            if (code.contains(u'\r') || code.contains(u'\n'))
                std::abort();
    }
    return 0;
}
