// URL decoding of arbitrary bytes; whatever decodes must encode and decode back to itself.
#include "service/uTextUtils.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray decoded;
    QString error;
    if (!UrlDecode(input, decoded, &error)) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    QByteArray again;
    if (!UrlDecode(UrlEncode(decoded), again) || again != decoded)
        std::abort();
    return 0;
}
