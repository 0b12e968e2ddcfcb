/*
 * Computes the numbers behind the module row from its arguments alone, keeping no state.
 * computeLayout() turns the module list into parallel lists of positions, and measureViewport()
 * combines those with a scroll position to tell which cards show and which edges have more. The
 * remaining functions give sizes, wheel distances and card styling. Lists passed together must
 * have the same module order, since they are matched by index.
 */
#include "island/views/ModuleRowLayout.h"

#include "island/geometry/IslandShellLayout.h"

#include <algorithm>
#include <cmath>

namespace ModuleRowLayout {

double rowHeight(const IslandSettings &settings)
{
    // A height of 180 with an inset of 40 gives 128; a height of 150 would give 98 and is raised
    // to 104.
    return std::max(IslandShellLayout::effectiveIslandHeight(settings) - IslandShellLayout::expandedTopInset(settings) - 12,
                    104.0);
}

// Widths 100 and 200 with a gap of 8 give offsets 0 and 108 and centres 50 and 208. The gap added
// after the last card is dropped, and an empty list gives empty lists.
Layout computeLayout(const QList<IslandPanelModule> &modules, QuickAppsColumnCount quickAppsColumnCount)
{
    Layout layout;
    double x = 0;
    for (IslandPanelModule module : modules) {
        const double width = IslandShellLayout::moduleCardWidth(module, quickAppsColumnCount);
        layout.offsets << x;
        layout.widths << width;
        layout.midXs << x + width / 2;
        x += width + IslandShellLayout::moduleCardSpacing;
    }
    return layout;
}

bool isOverflowing(double rowWidth, double viewportWidth)
{
    return viewportWidth + overflowTolerance < rowWidth;
}

double fadeFraction(double viewportWidth)
{
    // Written as a negation so that NaN also takes this branch.
    if (!(viewportWidth >= 1))
        return 0.14;
    // The 48-point fade is capped for viewports narrower than about 343: a width of 600 gives
    // 0.08, a width of 300 would give 0.16 and gets 0.14.
    return std::min(48 / viewportWidth, 0.14);
}

Viewport measureViewport(const QList<IslandPanelModule> &modules, const Layout &layout, double contentMinX,
                         double contentWidth, double viewportWidth)
{
    Viewport viewport;
    // A new Viewport starts with the trailing edge set, so it is cleared before the tests.
    viewport.edges = {};
    if (contentMinX < -0.5)
        viewport.edges |= HorizontalScrollEdge::leading;
    if (contentMinX + contentWidth > viewportWidth + 0.5)
        viewport.edges |= HorizontalScrollEdge::trailing;
    // The shortest list sets the limit, so lists of unequal length are not read past their end.
    const qsizetype count = std::min({modules.size(), layout.offsets.size(), layout.widths.size()});
    for (qsizetype i = 0; i < count; ++i) {
        const double minX = contentMinX + layout.offsets[i];
        if (minX < viewportWidth && minX + layout.widths[i] > 0)
            viewport.modules.insert(modules[i]);
    }
    return viewport;
}

std::optional<double> wheelScrollDistance(bool isPrecise, QPointF angleDelta, double lineStep)
{
    if (isPrecise)
        return std::nullopt;
    if (!(std::abs(angleDelta.y()) > std::abs(angleDelta.x())))
        return std::nullopt;
    // Turning the wheel down gives a negative angle and so a positive distance, towards the
    // trailing end: -120 with a step of 20 scrolls 20, and -30 scrolls 5.
    return -(angleDelta.y() / 120.0) * std::max(lineStep, 16.0);
}

SlotMetrics slotMetrics(IslandPanelModule module)
{
    using M = IslandPanelModule;
    // The values are stack spacing, vertical padding, horizontal padding and chrome. A module
    // without a case would get the defaults of the struct.
    switch (module) {
    case M::weather: return {5, 12, 12, true};
    case M::todo: return {0, 12, 12, true};
    case M::media: return {4, 5, 3, true};
    case M::quickApps: return {5, 0, 0, true};
    case M::shortcuts: return {5, 8, 10, true};
    case M::imageCard: return {5, 0, 0, false};
    case M::deviceInfo: return {5, 0, 0, true};
    case M::mirror: return {5, 0, 0, true};
    }
    return {};
}

std::optional<Accent> atmosphereAccent(IslandPanelModule module, const PlaybackSnapshot &snapshot)
{
    if (module != IslandPanelModule::media || !snapshot.isLive)
        return std::nullopt;
    const QString name = snapshot.appName.toLower();
    Accent accent;
    if (name.contains(QLatin1String("spotify")))
        accent.color = QColor::fromRgbF(0.11f, 0.73f, 0.33f);
    else if (name.contains(QLatin1String("qq")))
        accent.color = QColor::fromRgbF(0.16f, 0.78f, 0.45f);
    else if (name.contains(QLatin1String("netease")) || name.contains(QStringLiteral("网易")))
        accent.color = QColor::fromRgbF(0.90f, 0.22f, 0.24f);
    else
        accent.color = QColor::fromRgbF(0.96f, 0.23f, 0.38f);
    return accent;
}

double borderLineWidth(double pixelLength)
{
    return pixelLength > 0.5 ? pixelLength : 0.5;
}

} // namespace ModuleRowLayout
