/*
 * Picks the object that answers for the process, the installed one or else a portal-backed default
 * built on first need, and re-points one shared relay at it on each read, replacement and
 * subscription, so subscribers hear from the object that readers get.
 */
#include "platform/AccessibilityPreferences.h"

#include "platform/ChangeRelay.h"
#include "platform/linux/DesktopSettingsPortal.h"

namespace {

AccessibilityPreferences *g_installed = nullptr;

platform_detail::ChangeRelay &relay()
{
    static platform_detail::ChangeRelay r;
    return r;
}

AccessibilityPreferences &desktopPreferences()
{
    static auto *preferences = new PortalAccessibilityPreferences(DesktopSettingsPortal::shared());
    return *preferences;
}

} // namespace

AccessibilityPreferences &AccessibilityPreferences::instance()
{
    AccessibilityPreferences &current = g_installed ? *g_installed : desktopPreferences();
    relay().follow(&current);
    return current;
}

void AccessibilityPreferences::setInstance(AccessibilityPreferences *preferences)
{
    if (preferences == g_installed)
        return;
    // Set before the relay is told: callbacks that read again must already get the new object.
    g_installed = preferences;
    relay().follow(&instance());
    relay().notify();
}

void AccessibilityPreferences::subscribe(QObject *context, std::function<void()> onChange)
{
    relay().follow(&instance());
    relay().subscribe(context, std::move(onChange));
}
