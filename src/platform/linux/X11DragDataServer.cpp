/*
 * Serves drag data to targets that ask for it without a time stamp, which Qt's own drag code does
 * not answer. Offering formats stores them and installs a native event filter once; the filter
 * hands selection requests to answer(), which writes the data to the requesting window and then
 * notifies it. After the drag ends the formats stay for a while for late requests. Once they are
 * cleared, the filter lets every event through.
 */
#include "platform/linux/X11DragDataServer.h"

#include "platform/linux/X11Connection.h"

#include <QCoreApplication>

#include <cstring>

std::unique_ptr<DragDataServer> DragDataServer::create()
{
    return std::make_unique<X11DragDataServer>();
}

X11DragDataServer::X11DragDataServer() = default;

X11DragDataServer::~X11DragDataServer()
{
    // The application may already be gone at shutdown, and the filter with it.
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11DragDataServer::offer(const Formats &formats)
{
    // An expiry left from the previous drag would otherwise clear the new formats in the middle of
    // this one.
    m_expiry.cancel();
    m_formats = formats;
    if (!m_filterInstalled && X11::isAvailable() && QCoreApplication::instance()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
}

void X11DragDataServer::dragEnded()
{
    if (m_formats.isEmpty())
        return;
    m_expiry.set(Scheduler::instance().after(lateRequestSeconds, &m_context, [this] { m_formats.clear(); }));
}

bool X11DragDataServer::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (m_formats.isEmpty() || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client, so it is masked off: 0x9e and 0x1e are both
    // selection requests.
    if ((event->response_type & ~0x80) != XCB_SELECTION_REQUEST)
        return false;
    return answer(*reinterpret_cast<const xcb_selection_request_event_t *>(event));
}

bool X11DragDataServer::answer(const xcb_selection_request_event_t &request)
{
    // Requests with the drop's time stamp are Qt's own to answer.
    if (request.time != XCB_CURRENT_TIME || request.selection != X11::atom("XdndSelection"))
        return false;
    xcb_connection_t *c = X11::connection();
    if (!c)
        return false;
    // An old client names no property: the target's name is the property then.
    const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
    bool served = false;
    if (request.target == X11::atom("TARGETS")) {
        QList<xcb_atom_t> targets{X11::atom("TARGETS")};
        for (const auto &[type, data] : std::as_const(m_formats))
            targets.append(X11::atom(type.constData()));
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                            quint32(targets.size()), targets.constData());
        served = true;
    } else {
        // What fits in one request (the data of a file drag is small); more
        // is refused rather than cut.
        const qint64 limit = qint64(xcb_get_maximum_request_length(c)) * 4 - 256;
        // xcb gives the maximum in four-byte units, hence the factor 4, and 256 bytes are left for
        // the request's header: 65535 units allow 261884 bytes of data.
        for (const auto &[type, data] : std::as_const(m_formats)) {
            if (X11::atom(type.constData()) != request.target || data.size() > limit)
                continue;
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                                quint32(data.size()), data.constData());
            served = true;
            break;
        }
    }
    xcb_selection_notify_event_t notify;
    std::memset(&notify, 0, sizeof notify);
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    // Property None: the type was refused.
    notify.property = served ? property : xcb_atom_t(XCB_ATOM_NONE);
    // Sent after the property is written, because the requestor reads the property as soon as it
    // is notified.
    xcb_send_event(c, false, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&notify));
    xcb_flush(c);
    // A refusal counts as answered too; returning true stops the event, so Qt does not send a
    // second reply.
    return true;
}
