#include "platform/AccessibilityPreferences.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// Used until the desktop's settings are wired in: everything off.
class DefaultAccessibilityPreferences final : public AccessibilityPreferences {
public:
    bool reduceMotion() const override { return false; }
    bool reduceTransparency() const override { return false; }
    bool increaseContrast() const override { return false; }
};

AccessibilityPreferences *g_installed = nullptr;

} // namespace

AccessibilityPreferences &AccessibilityPreferences::instance()
{
    if (g_installed)
        return *g_installed;
    static DefaultAccessibilityPreferences fallback;
    return fallback;
}

void AccessibilityPreferences::setInstance(AccessibilityPreferences *preferences)
{
    g_installed = preferences;
}
