#pragma once

#include <QAbstractNativeEventFilter>

#include "platform/DragSessionMonitor.h"

#include <xcb/xcb.h>

// Drag sessions on X11, where the drag-and-drop protocol (XDND) has neither
// a session number nor an "ended anywhere" message. Both are derived:
//
// - A drag source takes the "XdndSelection" selection when its drag starts,
//   every time (a new timestamp even when the owner stays the same). The
//   XFixes extension reports each change of owner; one that comes while a
//   mouse button is held starts a new session (the number grows by one).
// - The session ends when the last held button is released, or when the
//   selection loses its owner (the source gave it up, closed or crashed).
//
// An owner taken while no button is held (or left over from an earlier
// drag) never counts as a drag in progress.
class X11DragSessionMonitor final : public DragSessionMonitor, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11DragSessionMonitor(PointerMonitor &pointer, QObject *parent = nullptr);
    ~X11DragSessionMonitor() override;

    void start() override;
    void stop() override;
    bool isDragInProgress() const override { return m_inProgress; }
    quint64 sequenceNumber() const override { return m_sequence; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // The decisions, without X: the selection got `owner` (none: it lost
    // its owner) at `timestamp`, with `buttonHeld`; or the last button
    // was released.
    void selectionOwnerChanged(bool hasOwner, quint32 timestamp, bool buttonHeld);
    void buttonsReleased();

private:
    void begin();
    void end();

    PointerMonitor &m_pointer;
    bool m_running = false;
    bool m_inProgress = false;
    quint64 m_sequence = 0;
    quint32 m_sessionTimestamp = 0;
    quint8 m_xfixesFirstEvent = 0;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    bool m_filterInstalled = false;
};
