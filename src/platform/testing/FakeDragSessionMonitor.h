/*
 * Plays drag sessions on command. beginDrag() and endDrag() update the state before they emit, so
 * a slot that asks isDragInProgress() gets the new value.
 */
#pragma once

#include "platform/DragSessionMonitor.h"

// Drag sessions the test starts and ends by hand.
class FakeDragSessionMonitor final : public DragSessionMonitor {
    Q_OBJECT
public:
    using DragSessionMonitor::DragSessionMonitor;

    void start() override { running = true; }
    void stop() override { running = false; }
    bool isDragInProgress() const override { return m_inProgress; }
    quint64 sequenceNumber() const override { return m_sequence; }

    void beginDrag()
    {
        m_inProgress = true;
        // Rises only at the start of a drag, so the first drag's dragStarted and dragEnded both
        // carry 1.
        ++m_sequence;
        emit dragStarted(m_sequence);
    }
    void endDrag()
    {
        m_inProgress = false;
        emit dragEnded(m_sequence);
    }

    bool running = false;

private:
    bool m_inProgress = false;
    quint64 m_sequence = 0;
};
