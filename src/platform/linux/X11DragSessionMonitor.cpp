/*
 * Turns two kinds of X signal, XFixes reports about the owner of "XdndSelection" and button
 * releases from the pointer monitor, into numbered drag sessions. start() subscribes to the
 * reports and installs the event filter, which passes each report to selectionOwnerChanged() to
 * choose between begin() and end(). Releases reach end() through buttonsReleased(). Both paths
 * check m_inProgress, so a session ends once, on whichever signal comes first.
 */
#include "platform/linux/X11DragSessionMonitor.h"

#include <QCoreApplication>

#include <xcb/xfixes.h>

#include <cstdlib>

#include "platform/PointerMonitor.h"
#include "platform/linux/X11Connection.h"

std::unique_ptr<DragSessionMonitor> DragSessionMonitor::create(PointerMonitor &pointer)
{
    return std::make_unique<X11DragSessionMonitor>(pointer);
}

namespace {

constexpr quint32 selectionEvents = XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                    | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                    | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE;

// Whether a button is held now, asked of the server itself: the owner
// change and the press travel on different connections, so the pointer
// monitor may not have seen the press yet.
bool buttonHeldNow()
{
    xcb_connection_t *c = X11::connection();
    if (!c)
        return false;
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, X11::rootWindow()), nullptr);
    const bool held = reply && (reply->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3));
    std::free(reply);
    return held;
}

} // namespace

X11DragSessionMonitor::X11DragSessionMonitor(PointerMonitor &pointer, QObject *parent)
    : DragSessionMonitor(parent), m_pointer(pointer)
{
    // With left and right held, letting go of right leaves pressedButtons() non-zero, so the
    // session goes on until left is released too.
    connect(&m_pointer, &PointerMonitor::buttonReleased, this, [this] {
        if (m_running && !m_pointer.pressedButtons())
            buttonsReleased();
    });
}

X11DragSessionMonitor::~X11DragSessionMonitor()
{
    stop();
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11DragSessionMonitor::start()
{
    if (m_running)
        return;
    m_running = true;
    xcb_connection_t *c = X11::connection();
    if (!c)
        return;
    if (m_xfixesFirstEvent == 0) {
        const xcb_query_extension_reply_t *fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        if (!fixes || !fixes->present)
            return;
        m_xfixesFirstEvent = fixes->first_event;
        // XFixes expects a client to announce its version before its other requests. Nothing here
        // needs the reply, so it is discarded rather than waited for.
        xcb_discard_reply(c, xcb_xfixes_query_version(c, 5, 0).sequence);
        m_selection = X11::atom("XdndSelection");
    }
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    xcb_xfixes_select_selection_input(c, X11::rootWindow(), m_selection, selectionEvents);
    xcb_flush(c);
    // Started in the middle of a drag: count it.
    if (X11::selectionOwner("XdndSelection") != XCB_WINDOW_NONE && buttonHeldNow())
        begin();
}

// An open session is ended here too, so a listener that got dragStarted also gets its dragEnded.
// The filter stays installed; m_running keeps it quiet until the next start().
void X11DragSessionMonitor::stop()
{
    if (!m_running)
        return;
    m_running = false;
    if (xcb_connection_t *c = X11::connection(); c && m_xfixesFirstEvent != 0) {
        xcb_xfixes_select_selection_input(c, X11::rootWindow(), m_selection, 0);
        xcb_flush(c);
    }
    if (m_inProgress)
        end();
}

bool X11DragSessionMonitor::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_running || m_xfixesFirstEvent == 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<xcb_generic_event_t *>(message);
    // The server assigns the extension's event codes at run time, hence the stored base. The top
    // bit only marks an event sent by a client, so it is masked off.
    if ((event->response_type & ~0x80) != m_xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY)
        return false;
    const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
    if (notify->selection != m_selection)
        return false;
    // A destroyed window or closed client counts as no owner, whatever the owner field holds.
    // buttonHeldNow() costs a round trip, so it runs only when there is an owner.
    const bool hasOwner = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER
                          && notify->owner != XCB_WINDOW_NONE;
    selectionOwnerChanged(hasOwner, notify->selection_timestamp, hasOwner && buttonHeldNow());
    return false;
}

// With a button held, timestamp 100 opens session 1, 100 again is ignored, and 250 ends session 1
// and opens session 2.
void X11DragSessionMonitor::selectionOwnerChanged(bool hasOwner, quint32 timestamp, bool buttonHeld)
{
    if (!hasOwner) {
        if (m_inProgress)
            end();
        return;
    }
    if (!buttonHeld)
        return;
    if (m_inProgress) {
        // The same drag taking the selection again changes nothing; a new
        // timestamp is a new drag.
        if (timestamp == m_sessionTimestamp)
            return;
        end();
    }
    m_sessionTimestamp = timestamp;
    begin();
}

void X11DragSessionMonitor::buttonsReleased()
{
    if (m_inProgress)
        end();
}

void X11DragSessionMonitor::begin()
{
    m_inProgress = true;
    ++m_sequence;
    emit dragStarted(m_sequence);
}

void X11DragSessionMonitor::end()
{
    // Cleared before the signal, so a slot that asks isDragInProgress() already gets false.
    // m_sequence still names the session that ended.
    m_inProgress = false;
    emit dragEnded(m_sequence);
}
