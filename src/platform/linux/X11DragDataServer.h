#pragma once

#include <QAbstractNativeEventFilter>

#include "foundation/Scheduler.h"
#include "platform/DragDataServer.h"

#include <xcb/xcb.h>

// The X11 drag data server: a filter on Qt's X events that answers the
// requests for "XdndSelection" made with the current time (CurrentTime),
// which Qt's drag refuses, while it holds a drag's data. Every other request
// (with the drop's own time stamp, as Qt and GTK 3 receivers ask) goes on
// to Qt's drag untouched. Without X11 it does nothing.
class X11DragDataServer final : public DragDataServer, public QAbstractNativeEventFilter {
public:
    X11DragDataServer();
    ~X11DragDataServer() override;

    void offer(const Formats &formats) override;
    void dragEnded() override;
    bool isServing() const { return !m_formats.isEmpty(); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    // Answers one request; false when it is not one for this server.
    bool answer(const xcb_selection_request_event_t &request);

    Formats m_formats;
    TaskSlot m_expiry;
    QObject m_context;
    bool m_filterInstalled = false;
};
