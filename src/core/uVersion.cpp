#include "uVersion.h"

// TAQ_VERSION comes from the build, for this file only.
QString ProgramVersion() {
    return QStringLiteral(TAQ_VERSION);
}
