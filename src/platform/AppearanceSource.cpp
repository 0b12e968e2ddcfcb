/*
 * Resolves the current appearance object, an installed one before the lazily built portal one, and
 * keeps a single relay attached to it so that subscriptions outlive a replacement.
 */
#include "platform/AppearanceSource.h"

#include "platform/ChangeRelay.h"
#include "platform/linux/DesktopSettingsPortal.h"

namespace {

AppearanceSource *g_installedAppearance = nullptr;

platform_detail::ChangeRelay &appearanceRelay()
{
    static platform_detail::ChangeRelay r;
    return r;
}

AppearanceSource &desktopAppearance()
{
    // Built once and never deleted, so references handed out stay valid until the process ends.
    static auto *source = new PortalAppearanceSource(DesktopSettingsPortal::shared());
    return *source;
}

} // namespace

AppearanceSource &AppearanceSource::instance()
{
    AppearanceSource &current = g_installedAppearance ? *g_installedAppearance : desktopAppearance();
    appearanceRelay().follow(&current);
    return current;
}

void AppearanceSource::setInstance(AppearanceSource *source)
{
    if (source == g_installedAppearance)
        return;
    g_installedAppearance = source;
    // Going through instance() makes a null source fall back to the desktop's object here.
    appearanceRelay().follow(&instance());
    appearanceRelay().notify();
}

void AppearanceSource::subscribe(QObject *context, std::function<void()> onChange)
{
    appearanceRelay().follow(&instance());
    appearanceRelay().subscribe(context, std::move(onChange));
}
