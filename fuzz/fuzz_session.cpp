// The sign-in's session parser over arbitrary answers.
#include "service/VKAuth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TVKAuth* auth = [] {
        auto* a = new TVKAuth;
        // A fixed clock makes an input give the same result whenever it is replayed; the parser
        // object itself is reused.
        a->Now = [] { return qint64(1300000000); };
        return a;
    }();
    auth->ParseSession(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
