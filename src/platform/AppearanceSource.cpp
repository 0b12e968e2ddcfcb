#include "platform/AppearanceSource.h"

#include "platform/ChangeRelay.h"
#include "platform/linux/DesktopSettingsPortal.h"

namespace {

AppearanceSource *g_installed = nullptr;

platform_detail::ChangeRelay &relay()
{
    static platform_detail::ChangeRelay r;
    return r;
}

AppearanceSource &desktopAppearance()
{
    static auto *source = new PortalAppearanceSource(DesktopSettingsPortal::shared());
    return *source;
}

} // namespace

AppearanceSource &AppearanceSource::instance()
{
    AppearanceSource &current = g_installed ? *g_installed : desktopAppearance();
    relay().follow(&current);
    return current;
}

void AppearanceSource::setInstance(AppearanceSource *source)
{
    if (source == g_installed)
        return;
    g_installed = source;
    relay().follow(&instance());
    relay().notify();
}

void AppearanceSource::subscribe(QObject *context, std::function<void()> onChange)
{
    relay().follow(&instance());
    relay().subscribe(context, std::move(onChange));
}
