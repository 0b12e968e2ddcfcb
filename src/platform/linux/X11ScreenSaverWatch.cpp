/*
 * Subscribes to screen saver notices on the root window and turns them into activeChanged signals
 * through a native event filter. The constructor stores the extension's event base only once the
 * connection, application and extension are all there. A base of 0 therefore means that no filter
 * was installed, and both the filter and the destructor rely on this.
 */
#include "platform/linux/X11ScreenSaverWatch.h"

#include "platform/linux/X11Connection.h"

#include <QCoreApplication>

#include <xcb/screensaver.h>

X11ScreenSaverWatch::X11ScreenSaverWatch(QObject *parent) : QObject(parent)
{
    xcb_connection_t *c = X11::connection();
    if (!c || !QCoreApplication::instance())
        return;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_screensaver_id);
    if (!extension || !extension->present)
        return;
    m_firstEvent = extension->first_event;
    QCoreApplication::instance()->installNativeEventFilter(this);
    xcb_screensaver_select_input(c, X11::rootWindow(), XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
    xcb_flush(c);
}

X11ScreenSaverWatch::~X11ScreenSaverWatch()
{
    if (m_firstEvent != 0 && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11ScreenSaverWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (m_firstEvent == 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<xcb_generic_event_t *>(message);
    // Extension event numbers are assigned by the server, so the type is compared with base plus
    // offset.
    if ((event->response_type & ~0x80) != m_firstEvent + XCB_SCREENSAVER_NOTIFY)
        return false;
    const auto *notify = reinterpret_cast<const xcb_screensaver_notify_event_t *>(event);
    // Other states, such as a cycle notice, emit nothing.
    if (notify->state == XCB_SCREENSAVER_STATE_ON)
        emit activeChanged(true);
    else if (notify->state == XCB_SCREENSAVER_STATE_OFF)
        emit activeChanged(false);
    return false;
}
