/*
 * Finds the focused window in one of two ways: through an X connection it asks the root window
 * which window is active and then where that lies, and otherwise it takes Qt's own focus window. A
 * failed request on the X11 way ends in nullopt, without a second try through Qt.
 */
#include "platform/os/uForegroundWindow.h"

#include <QGuiApplication>
#include <QWindow>

#ifdef TAQ_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {
// XCB replies come from malloc; the pointer frees them on each early return.
template <typename T> using TXcbReply = std::unique_ptr<T, decltype(&std::free)>;

// The window manager's active window (_NET_ACTIVE_WINDOW) in root coordinates.
std::optional<QRect> ActiveX11Window(xcb_connection_t* connection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return std::nullopt;
    static const char name[] = "_NET_ACTIVE_WINDOW";
    // The 1 asks for an existing atom only, so a desktop that has not defined the name gives none.
    // The length leaves out the array's closing zero.
    TXcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof(name) - 1, name), nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return std::nullopt;
    // Asks for one 32-bit unit, the size of a window id; the length check below catches a missing
    // property.
    TXcbReply<xcb_get_property_reply_t> property(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr),
        &std::free);
    if (!property || xcb_get_property_value_length(property.get()) < int(sizeof(xcb_window_t)))
        return std::nullopt;
    const xcb_window_t window = *static_cast<const xcb_window_t*>(xcb_get_property_value(property.get()));
    if (window == XCB_WINDOW_NONE)
        return std::nullopt;
    TXcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    // The geometry's own x and y are relative to the parent, which can be a window manager's
    // frame, so the window's corner (0, 0) is translated to the root instead.
    TXcbReply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, screen->root, 0, 0),
                                        nullptr),
        &std::free);
    if (!geometry || !origin)
        return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}
} // namespace
#endif

std::optional<QRect> ForegroundWindowRectangle() {
#ifdef TAQ_HAVE_XCB
    if (qGuiApp) {
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            if (xcb_connection_t* connection = x11->connection())
                return ActiveX11Window(connection);
    }
#endif
    if (QWindow* window = QGuiApplication::focusWindow())
        return window->frameGeometry();
    return std::nullopt;
}
