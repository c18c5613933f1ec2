/*
 * Reads the window stack and window properties over the toolkit's own xcb connection, which this
 * class borrows and does not close. current() is the way in: it gives an object only when such a
 * connection exists, and the constructor then resolves the atoms that later lookups use.
 * stackTopFirst() fetches the window ids and passes each to describe(), which gathers attributes,
 * geometry and properties into one StackedWindow. Every query waits for the server's answer, and a
 * window may vanish between two of them, so each reply is tested before use.
 */
#include "host/X11Desktop.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {

// xcb allocates replies with malloc and leaves them to the caller, so they are released with free
// rather than delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// Each name passed to atom() must be listed here; an unlisted one yields 0, which equals
// XCB_ATOM_NONE, and property() then returns nothing.
constexpr const char* atomNames[] = {
    "_NET_CLIENT_LIST_STACKING",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_DESKTOP",
    "_NET_CURRENT_DESKTOP",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_PID",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND",
};

constexpr const char* shellTypes[] = {"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_DESKTOP"};
constexpr const char* toolTypes[] = {
    "_NET_WM_WINDOW_TYPE_UTILITY",       "_NET_WM_WINDOW_TYPE_TOOLBAR",    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",  "_NET_WM_WINDOW_TYPE_COMBO",      "_NET_WM_WINDOW_TYPE_DND",
};

// Windows that sit on every desktop at once.
constexpr quint32 allDesktops = 0xFFFFFFFF;

} // namespace

std::optional<X11Desktop> X11Desktop::current() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return std::nullopt;
    return X11Desktop(x11->connection());
}

X11Desktop::X11Desktop(xcb_connection_t* connection)
    : connection_(connection) {
    // All requests go out before the first reply is awaited, so the names cost about one round
    // trip instead of one each. Cookies and names share their index.
    QList<xcb_intern_atom_cookie_t> cookies;
    for (const char* name : atomNames)
        cookies.append(xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name));
    for (qsizetype i = 0; i < cookies.size(); ++i) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookies[i], nullptr));
        atoms_.insert(QByteArray(atomNames[i]), reply ? quint32(reply->atom) : quint32(XCB_ATOM_NONE));
    }
}

quint32 X11Desktop::rootWindow() const {
    return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

QList<quint32> X11Desktop::property(quint32 window, quint32 name, quint32 type) const {
    // An atom that could not be resolved counts as a property that is not set.
    if (name == XCB_ATOM_NONE)
        return {};
    // The length is in 32-bit units, so at most 16384 values are read.
    const auto cookie = xcb_get_property(connection_, 0, window, name, type, 0, 16384);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, cookie, nullptr));
    // A missing property comes back with type none and format 0, so it fails this test just as one
    // of another type does.
    if (!reply || reply->type != type || reply->format != 32)
        return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes here: 12 bytes hold three values.
    return QList<quint32>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

QList<StackedWindow> X11Desktop::stackTopFirst() const {
    // The stacking list runs from the bottom up, as do the root's children.
    QList<quint32> bottomFirst = property(rootWindow(), atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    if (bottomFirst.isEmpty()) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, rootWindow()), nullptr));
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            bottomFirst = QList<quint32>(children, children + xcb_query_tree_children_length(tree.get()));
        }
    }
    QList<StackedWindow> topFirst;
    topFirst.reserve(bottomFirst.size());
    for (auto it = bottomFirst.crbegin(); it != bottomFirst.crend(); ++it)
        topFirst.append(describe(*it));
    return topFirst;
}

StackedWindow X11Desktop::describe(quint32 window) const {
    StackedWindow described;
    described.id = window;
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr));
    // No reply means that the id names no window any more; the remaining queries are pointless.
    if (!attributes) {
        described.exists = false;
        return described;
    }
    // Viewable means that the window and all its ancestors are mapped.
    described.visible = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    // Without a reply the size stays invalid, which the z-order walk skips.
    if (geometry)
        described.size = QSize(geometry->width, geometry->height);

    described.minimized =
        property(window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM).contains(atom("_NET_WM_STATE_HIDDEN"));
    const QList<quint32> desktop = property(window, atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL);
    const QList<quint32> currentDesktop =
        property(rootWindow(), atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    // Cloaked needs both values: a window on desktop 2 while desktop 0 is current is cloaked, but
    // one without a desktop number is not, nor is one shown on all desktops.
    described.cloaked = !desktop.isEmpty() && !currentDesktop.isEmpty() && desktop.first() != allDesktops &&
                        desktop.first() != currentDesktop.first();

    const QList<quint32> types = property(window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
    const auto hasType = [&](const char* type) { return types.contains(atom(type)); };
    described.shell = std::any_of(std::begin(shellTypes), std::end(shellTypes), hasType);
    // Menus and tooltips bypass the window manager; they count as tool windows too.
    described.toolWindow =
        attributes->override_redirect || std::any_of(std::begin(toolTypes), std::end(toolTypes), hasType);

    const QList<quint32> pid = property(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (!pid.isEmpty())
        described.processId = pid.first();
    return described;
}

void X11Desktop::setWindowClass(quint32 window, const QByteArray& instance,
                                const QByteArray& className) const {
    // WM_CLASS holds two strings, each ended by a NUL: instance "a" and class "bc" make five
    // bytes.
    const QByteArray value = instance + '\0' + className + '\0';
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(value.size()), value.constData());
    // xcb only queues the request, and no reply is awaited here that would send it.
    xcb_flush(connection_);
}
