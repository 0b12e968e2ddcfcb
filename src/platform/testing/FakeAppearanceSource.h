/*
 * Serves one stored colour scheme preference and announces changes to it, so tests can drive code
 * that follows the desktop's appearance.
 */
#pragma once

#include "platform/AppearanceSource.h"

// A settable stand-in for the desktop's appearance. Installs itself as the
// process-wide instance while alive when `install` is true.
class FakeAppearanceSource final : public AppearanceSource {
    Q_OBJECT
public:
    explicit FakeAppearanceSource(ColorSchemePreference preference = ColorSchemePreference::light,
                                  bool install = true, QObject *parent = nullptr)
        : AppearanceSource(parent), m_preference(preference), m_installed(install)
    {
        // The preference passed in is already stored here, so it takes effect without a
        // `changed()`.
        if (m_installed)
            setInstance(this);
    }
    ~FakeAppearanceSource() override
    {
        if (m_installed)
            setInstance(nullptr);
    }

    ColorSchemePreference colorSchemePreference() const override { return m_preference; }

    void setColorSchemePreference(ColorSchemePreference preference)
    {
        // Setting `light` on a default fake returns here: no signal without a change.
        if (preference == m_preference)
            return;
        m_preference = preference;
        emit changed();
    }

private:
    ColorSchemePreference m_preference;
    bool m_installed = false;
};
