/*
 * Tells whether windows are composited: Wayland counts as composited, X11 builds ask the X server
 * over Qt's xcb connection, and anything else, or no QGuiApplication, gives false.
 */
#include "shell/Desktop.h"

#include <QGuiApplication>

#ifdef KESTROVA_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <xcb/xcb.h>
#endif

namespace shell {

bool compositingManagerRunning()
{
    if (!qGuiApp)
        return false;
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return true;
#ifdef KESTROVA_HAVE_XCB
    if (platform == QLatin1String("xcb")) {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* c = x11 ? x11->connection() : nullptr;
        if (!c)
            return false;
        static const char name[] = "_NET_WM_CM_S0";
        // With only_if_exists set to 1 an unknown atom comes back as XCB_ATOM_NONE instead of
        // being created; the length leaves out the trailing NUL.
        xcb_intern_atom_reply_t* atom
            = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
        if (!atom)
            return false;
        bool owned = false;
        if (atom->atom != XCB_ATOM_NONE) {
            xcb_get_selection_owner_reply_t* owner
                = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
            owned = owner && owner->owner != XCB_WINDOW_NONE;
            // Each xcb reply is allocated with malloc and owned by the caller; free also accepts
            // the null of a failed request.
            std::free(owner);
        }
        std::free(atom);
        return owned;
    }
#endif
    return false;
}

} // namespace shell
