/*
 * Derives the open island's sizes and the shell's outline lengths from the settings and the sizes
 * passed in. The stored order is first completed to a full module list, then filtered to the shown
 * modules, whose card widths give the row and so the home page's width. Heights build on the top
 * inset, and contentSize combines both per tab. Saving runs the other way: it merges a new order
 * of the shown modules back into the full list and is the one place here that writes settings.
 */
#include "island/geometry/IslandShellLayout.h"

#include "core/settings/IslandSettings.h"
#include "kit/IslandCorners.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace IslandShellLayout {

namespace {

bool isShown(const IslandSettings &settings, IslandPanelModule module)
{
    switch (module) {
    case IslandPanelModule::weather:
        return settings.home().showWeatherModule();
    case IslandPanelModule::todo:
        return settings.home().showTodoModule();
    case IslandPanelModule::media:
        return settings.home().showMediaModule();
    case IslandPanelModule::quickApps:
        return settings.home().showQuickAppsModule();
    case IslandPanelModule::shortcuts:
        return settings.home().showShortcutsModule();
    case IslandPanelModule::imageCard:
        return settings.home().showImageCardModule();
    case IslandPanelModule::deviceInfo:
        return settings.home().showDeviceInfoModule();
    case IslandPanelModule::mirror:
        return settings.home().showMirrorModule();
    }
    return false;
}

double clampedUnit(double v)
{
    // Has to come first, because std::clamp would hand a value that is not a number straight back.
    if (std::isnan(v))
        return 0;
    return std::clamp(v, 0.0, 1.0);
}

} // namespace

double expandedTopInset(const IslandSettings &settings)
{
    const double h = settings.island().expandedTopNotchHeight();
    // The extra gap depends on the raw height, not on the minimum of 30: height 20 gives 30 + 8 =
    // 38, height 0.3 gives 30 + 4 = 34.
    return std::max(std::ceil(h), 30.0) + (h > 0.5 ? 8 : 4);
}

QList<IslandPanelModule> orderedModules(const IslandSettings &settings)
{
    QList<IslandPanelModule> result;
    result.reserve(8);
    auto appendOnce = [&result](IslandPanelModule module) {
        if (!result.contains(module))
            result.append(module);
    };
    for (const QString &text : settings.home().moduleOrder()) {
        if (const std::optional<IslandPanelModule> module = fromRaw<IslandPanelModule>(text))
            appendOnce(*module);
    }
    // Appends whatever the stored order lacks, so an empty or partial list still yields every
    // module.
    for (IslandPanelModule module : allCasesArray<IslandPanelModule>())
        appendOnce(module);
    return result;
}

QList<IslandPanelModule> visibleModules(const IslandSettings &settings)
{
    QList<IslandPanelModule> result;
    for (IslandPanelModule module : orderedModules(settings)) {
        if (isShown(settings, module))
            result.append(module);
    }
    return result;
}

double moduleCardWidth(IslandPanelModule module, QuickAppsColumnCount quickAppsColumnCount)
{
    switch (module) {
    case IslandPanelModule::weather:
        return 168;
    case IslandPanelModule::todo:
        return 188;
    case IslandPanelModule::media:
        return 240;
    case IslandPanelModule::quickApps:
        return quickAppsColumnCount == QuickAppsColumnCount::three ? 168 : 138;
    case IslandPanelModule::shortcuts:
        return 156;
    case IslandPanelModule::imageCard:
        return 124;
    case IslandPanelModule::deviceInfo:
        return 168;
    case IslandPanelModule::mirror:
        return 168;
    }
    return 0;
}

double moduleRowWidth(const QList<IslandPanelModule> &modules, QuickAppsColumnCount quickAppsColumnCount)
{
    // Without this an empty row would come out as -8, one negative gap.
    if (modules.isEmpty())
        return 0;
    double width = moduleCardSpacing * double(modules.size() - 1);
    for (IslandPanelModule module : modules)
        width += moduleCardWidth(module, quickAppsColumnCount);
    return width;
}

double effectiveIslandWidth(const IslandSettings &settings)
{
    const QList<IslandPanelModule> visible = visibleModules(settings);
    if (visible.isEmpty())
        return std::max(settings.island().islandWidth(), 900.0);
    return std::max(moduleRowWidth(visible, settings.home().quickAppsColumnCount()) + 48, 900.0);
}

double effectiveIslandHeight(const IslandSettings &settings)
{
    const double a = 0.82 * settings.island().islandHeight();
    // The two branches meet at 195, where 195 - 30 is 165 as well, so the height does not jump.
    // Island height 240 gives 196.8 and a body of 166.8; from a = 240 on the body stays at 210.
    double body = a <= 195 ? 165 : std::min(a, 240.0) - 20 - 10;
    body = std::max(body, 1.0);
    return std::max(expandedTopInset(settings) - 30, 0.0) + body;
}

QSizeF contentSize(const IslandSettings &settings, IslandTopTab selectedTopTab)
{
    QSizeF size = selectedTopTab == IslandTopTab::home
                      ? QSizeF(effectiveIslandWidth(settings), effectiveIslandHeight(settings))
                      : QSizeF(settings.island().islandWidth(), expandedTopInset(settings) + 366);
    // Applied last and on every tab, so the limit can push the home page below its minimum of 900.
    size.setWidth(std::min(settings.island().expandedWidthLimit(), size.width()));
    return size;
}

ShellShapeMetrics shellShapeMetrics(QSizeF shellSize, QSizeF compactSize, double morphProgress)
{
    const double t = clampedUnit(morphProgress);
    const double W = shellSize.width();
    const double H = shellSize.height();
    const double w = compactSize.width();
    const double h = compactSize.height();

    // a, b and c are the capsule's own shoulder width, shoulder depth and bottom radius, the
    // values at progress 0. A 200 × 32 capsule gives 30, 10 and 10; halfway open the shoulders are
    // 43 wide and 13.5 deep, if the shell has room.
    const double a = std::min(w * 0.25, 30.0);
    const double b = std::min(h * 0.44, 10.0);
    const double c = std::clamp(h - 10, 1.0, 10.0);

    ShellShapeMetrics m;
    m.shoulderWidth = std::min(W / 3, std::max(a + (56 - a) * t, 0.0));
    m.shoulderDepth = std::min(H * 0.55, std::max(b + (17 - b) * t, 0.0));
    m.sideInset = std::min(W * 0.25, 10.0);
    const double open = IslandCorners::openBottomRadius;
    // The shell's half height is applied after the minimum of 1, so a very low shell can go below
    // 1.
    m.bottomCornerRadius = std::min(std::max(c + (open - c) * t, 1.0), H * 0.5);
    return m;
}

void saveVisibleModuleOrder(const QList<IslandPanelModule> &modules, IslandSettings &settings)
{
    const QList<IslandPanelModule> visible = visibleModules(settings);
    if (modules.size() != visible.size())
        return;
    // Equal counts alone would let a repeated module through. A repeat makes the set smaller than
    // the visible one, so the comparison rejects it.
    const QSet<IslandPanelModule> wanted(modules.begin(), modules.end());
    const QSet<IslandPanelModule> shown(visible.begin(), visible.end());
    if (wanted != shown)
        return;

    QStringList order;
    qsizetype next = 0;
    for (IslandPanelModule module : orderedModules(settings)) {
        const IslandPanelModule placed = isShown(settings, module) ? modules.at(next++) : module;
        order.append(toRaw(placed));
    }
    settings.home().setModuleOrder(order);
}

} // namespace IslandShellLayout

