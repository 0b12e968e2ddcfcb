/*
 * Holds three flags that tests change through setters. Each setter goes through `update()`, so
 * listeners hear `changed()` only when a value really differs.
 */
#pragma once

#include "platform/AccessibilityPreferences.h"

// A settable stand-in for the desktop's accessibility preferences. Installs
// itself as the process-wide instance while alive when `install` is true.
class FakeAccessibilityPreferences final : public AccessibilityPreferences {
    Q_OBJECT
public:
    explicit FakeAccessibilityPreferences(bool install = true, QObject *parent = nullptr)
        : AccessibilityPreferences(parent), m_installed(install)
    {
        if (m_installed)
            setInstance(this);
    }
    ~FakeAccessibilityPreferences() override
    {
        // This passes null without looking at who is installed by then, so the lifetimes of
        // installed fakes should not overlap.
        if (m_installed)
            setInstance(nullptr);
    }

    bool reduceMotion() const override { return m_reduceMotion; }
    bool reduceTransparency() const override { return m_reduceTransparency; }
    bool increaseContrast() const override { return m_increaseContrast; }

    void setReduceMotion(bool on) { update(m_reduceMotion, on); }
    void setReduceTransparency(bool on) { update(m_reduceTransparency, on); }
    void setIncreaseContrast(bool on) { update(m_increaseContrast, on); }

private:
    void update(bool &field, bool on)
    {
        if (field == on)
            return;
        // Stored before the signal, so a slot that reads the getters sees the new value. On a
        // fresh fake, `setReduceMotion(false)` emits nothing.
        field = on;
        emit changed();
    }

    bool m_installed = false;
    bool m_reduceMotion = false;
    bool m_reduceTransparency = false;
    bool m_increaseContrast = false;
};
