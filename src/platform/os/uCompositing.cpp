/*
 * Asks the X server whether the compositing manager's selection has an owner, and answers true
 * where there is no X connection to ask.
 */
#include "platform/os/uCompositing.h"

#include <QByteArray>
#include <QGuiApplication>

#ifdef TAQ_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

bool DesktopCompositesWindows() {
#ifdef TAQ_HAVE_XCB
    if (!qGuiApp)
        return true;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    // A compositing manager owns the selection _NET_WM_CM_S<screen>; the program's windows
    // live on the first screen.
    const QByteArray name = QByteArrayLiteral("_NET_WM_CM_S0");
    // The 0 lets the server create the atom when the name is new; such a selection simply has no
    // owner.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()), nullptr);
    if (!atom)
        return true;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    const bool composites = owner && owner->owner != XCB_WINDOW_NONE;
    // XCB replies are allocated with malloc and belong to the caller; free accepts a null owner.
    std::free(owner);
    std::free(atom);
    return composites;
#else
    return true;
#endif
}
