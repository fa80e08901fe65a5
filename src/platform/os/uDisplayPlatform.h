#pragma once
// Which Qt platform the program asks for before its application object exists. Popup cards
// must be placed by the program itself, which a Wayland session does not allow; through
// XWayland (an X server inside the session) it can. A platform the user chose stays.

#include <QString>

struct TDisplayEnvironment {
    QString qpaPlatform;    // QT_QPA_PLATFORM
    QString waylandDisplay; // WAYLAND_DISPLAY
    QString x11Display;     // DISPLAY: set when XWayland serves the session
};

// "xcb" for a Wayland session with XWayland when the user chose no platform; empty otherwise
// (Qt's own choice stands).
QString ChosenDisplayPlatform(const TDisplayEnvironment& environment);

// Reads the environment and sets QT_QPA_PLATFORM when a platform is chosen. Call before the
// application object is created.
void ChooseDisplayPlatform();
