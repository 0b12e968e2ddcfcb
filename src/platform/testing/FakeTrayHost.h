/*
 * Holds an availability flag and signals only real changes of it.
 */
#pragma once

#include "platform/TrayHost.h"

// A tray host the test switches on and off.
class FakeTrayHost final : public TrayHost {
    Q_OBJECT
public:
    explicit FakeTrayHost(bool available = true) : m_available(available) {}

    bool isAvailable() const override { return m_available; }
    void setAvailable(bool available)
    {
        if (available == m_available)
            return;
        // Stored before the signal, so slots that call isAvailable see the new value.
        m_available = available;
        emit availabilityChanged(available);
    }

private:
    bool m_available;
};
