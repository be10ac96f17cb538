/*
 * Finds a viewable X11 window by its exact title and turns it into an FFmpeg "x11grab" capture
 * input. findWindow opens a short-lived XCB connection to the default display, takes the root of
 * the display's screen, interns the UTF-8 name atoms, and hands them to search, which walks the
 * window tree depth first and compares each window's name with the UTF-8 title. The connection is
 * closed before findWindow returns, so only the numeric window id survives. windowInput builds the
 * capture input from that id and the DISPLAY variable.
 */
#include "platform/windowgrab.h"

#include <QByteArray>
#include <QDebug>
#include <QProcessEnvironment>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// XCB replies are heap blocks the caller must free with free(); this wrapper frees each one when
// it leaves scope, early returns included.
template<typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

QByteArray windowName(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t utf8Name,
                      xcb_atom_t utf8String)
{
    // The UTF-8 name first (Qt sets both), then the legacy one.
    const xcb_atom_t names[] = {utf8Name, XCB_ATOM_WM_NAME};
    const xcb_atom_t types[] = {utf8String, XCB_ATOM_STRING};
    // The first property found ends the loop even when its value is empty; only an absent property
    // (type NONE) falls through to WM_NAME.
    for (int i = 0; i < 2; ++i) {
        if (names[i] == XCB_ATOM_NONE)
            continue;
        // The length is in 32-bit units, so at most 4096 bytes of the name are read.
        XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, window, names[i], types[i], 0, 1024),
                                   nullptr),
            &std::free);
        if (reply && reply->type != XCB_ATOM_NONE) {
            const int length = xcb_get_property_value_length(reply.get());
            return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
        }
    }
    return QByteArray();
}

// only_if_exists is 1, so an atom the server does not know yields NONE, which windowName then
// skips.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool viewable(xcb_connection_t *connection, xcb_window_t window)
{
    XcbReply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
        &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

xcb_window_t search(xcb_connection_t *connection, xcb_window_t window, const QByteArray &title,
                    xcb_atom_t utf8Name, xcb_atom_t utf8String, int depth)
{
    // The root is depth 0, so only windows up to eight levels below it are looked at; deeper
    // subtrees give 0.
    if (depth > 8)
        return 0;
    // The name is compared first, so the attribute round trip is made only for windows whose name
    // matches.
    if (windowName(connection, window, utf8Name, utf8String) == title && viewable(connection, window))
        return window;
    XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
    if (!tree)
        return 0;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // The first match in the children's order wins, and a match in an earlier child's subtree ends
    // the search.
    for (int i = 0; i < count; ++i)
        if (const xcb_window_t found = search(connection, children[i], title, utf8Name, utf8String, depth + 1))
            return found;
    return 0;
}

} // namespace

quint32 WindowGrab::findWindow(const QString &title)
{
    int screenNumber = 0;
    // A null display name means the DISPLAY variable is used; screenNumber receives the screen
    // that it names.
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        qWarning() << "the display cannot be reached! title:" << title;
        return 0;
    }
    xcb_window_t found = 0;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // With fewer screens than screenNumber, it.rem reaches 0 and the result stays 0.
    for (int i = 0; it.rem && i < screenNumber; ++i)
        xcb_screen_next(&it);
    if (it.rem) {
        const xcb_atom_t utf8Name = atom(connection, "_NET_WM_NAME");
        const xcb_atom_t utf8String = atom(connection, "UTF8_STRING");
        found = search(connection, it.data->root, title.toUtf8(), utf8Name, utf8String, 0);
    }
    xcb_disconnect(connection);
    return found;
}

bool WindowGrab::windowInput(const QString &title, CaptureInput &input)
{
    const quint32 window = findWindow(title);
    if (!window)
        return false;
    // Example: window 0x3a00007 becomes the option window_id "60817415", and url is DISPLAY's
    // value, such as ":0".
    input.format = QStringLiteral("x11grab");
    input.url = QProcessEnvironment::systemEnvironment().value(QStringLiteral("DISPLAY"));
    // Options from an earlier use of the same input are dropped so only this window id is passed.
    input.options.clear();
    input.options << qMakePair(QStringLiteral("window_id"), QString::number(window));
    return true;
}
