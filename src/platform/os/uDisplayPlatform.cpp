/*
 * Keeps the decision apart from the process environment: ChosenDisplayPlatform works on three
 * strings alone, and ChooseDisplayPlatform reads them and writes the result back.
 */
#include "platform/os/uDisplayPlatform.h"

#include <QtGlobal>

QString ChosenDisplayPlatform(const TDisplayEnvironment& environment) {
    if (!environment.qpaPlatform.isEmpty() || environment.waylandDisplay.isEmpty() || environment.x11Display.isEmpty())
        return {};
    return QStringLiteral("xcb");
}

void ChooseDisplayPlatform() {
    // An unset variable reads as an empty string, so unset and empty count alike.
    const TDisplayEnvironment environment{qEnvironmentVariable("QT_QPA_PLATFORM"),
                                          qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("DISPLAY")};
    const QString platform = ChosenDisplayPlatform(environment);
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform.toLatin1());
}
