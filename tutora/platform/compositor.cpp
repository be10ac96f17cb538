/*
 * Asks the X server whether a compositing manager owns the selection for the default screen,
 * opening a fresh xcb connection on each call and closing it afterwards. Platforms other than xcb
 * count as composing.
 */
#include "platform/compositor.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace Compositor {

bool isRunning()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screen);
    // A failed connection is still disconnected to free it, and it counts as no compositor.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    // A compositing manager owns the selection "_NET_WM_CM_S<screen>".
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, quint16(name.size()), name.constData()), nullptr);
    bool running = false;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        running = owner && owner->owner != XCB_WINDOW_NONE;
        // xcb replies are malloc'd and belong to the caller; free on a null reply does nothing.
        std::free(owner);
    }
    std::free(atom);
    xcb_disconnect(connection);
    return running;
}

} // namespace Compositor
