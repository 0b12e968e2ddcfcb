#pragma once

#include "platform/PointerMonitor.h"

// A pointer the test moves and clicks by hand.
class FakePointerMonitor final : public PointerMonitor {
    Q_OBJECT
public:
    using PointerMonitor::PointerMonitor;

    void start() override
    {
        running = true;
        ++startCount;
    }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
    QPointF position() const override { return m_position; }
    Qt::MouseButtons pressedButtons() const override { return m_buttons; }

    // Moves the pointer; reported only while running.
    void moveTo(QPointF position)
    {
        m_position = position;
        if (!running)
            return;
        m_reported = position;
        emit moved(position);
    }
    // Moves the pointer as a program does (a warp): reported only when
    // someone asks (`refresh()`).
    void warpTo(QPointF position) { m_position = position; }
    void refresh() override
    {
        ++refreshCount;
        if (running && m_reported != m_position) {
            m_reported = m_position;
            emit moved(m_position);
        }
    }
    void press(Qt::MouseButton button = Qt::LeftButton)
    {
        m_buttons |= button;
        if (running)
            emit buttonPressed(button, m_position);
    }
    void release(Qt::MouseButton button = Qt::LeftButton)
    {
        m_buttons &= ~Qt::MouseButtons(button);
        if (running)
            emit buttonReleased(button, m_position);
    }
    // Holds or lets go of buttons without an event (as if missed).
    void setButtons(Qt::MouseButtons buttons) { m_buttons = buttons; }

    bool running = false;
    int startCount = 0;
    int refreshCount = 0;

private:
    QPointF m_position{-10000, -10000};
    QPointF m_reported{-10000, -10000};
    Qt::MouseButtons m_buttons;
};
