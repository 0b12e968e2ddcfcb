/*
 * Works out the expanded island's measurements from the settings on every call, caching nothing.
 * The size of one tab is the base: host sizes take the maximum over the tabs, page sizes take the
 * top inset off it, and the bar's padding compares it with the narrowest tab.
 */
#include "island/views/ExpandedIslandLayout.h"

#include "core/settings/IslandSettings.h"
#include "island/geometry/IslandShellLayout.h"
#include "island/geometry/IslandShellReach.h"

#include <algorithm>
#include <cmath>

namespace ExpandedIslandLayout {

QSizeF contentSize(const IslandSettings &settings, IslandTopTab tab)
{
    return IslandShellLayout::contentSize(settings, tab);
}

QSizeF transitionHostSize(const IslandSettings &settings)
{
    double width = 0;
    double height = 0;
    // Width and height are maximised apart, so they may come from different tabs: 600×200 and
    // 500×300 give 600×300 before the shadow room is added.
    for (IslandTopTab tab : allIslandTopTabs) {
        const QSizeF size = contentSize(settings, tab);
        width = std::max(width, size.width() + IslandShellReach::shadowRoom);
        height = std::max(height, size.height() + IslandShellReach::shadowRoom);
    }
    return {width, height};
}

QSizeF shellCanvasSize(const IslandSettings &settings, IslandTopTab selected,
                       const std::optional<QSizeF> &tabTransitionCanvasSize)
{
    return tabTransitionCanvasSize.value_or(contentSize(settings, selected));
}

double topBarHeight(const IslandSettings &settings)
{
    return std::max(std::ceil(settings.island().expandedTopNotchHeight()), 30.0);
}

double pageTopPadding(const IslandSettings &settings)
{
    return settings.island().expandedTopNotchHeight() > 0.5 ? 8 : 4;
}

double pageHeight(const IslandSettings &settings, IslandTopTab tab)
{
    // The floor of 1 keeps the page from getting an empty or negative height when the inset eats
    // up the whole content.
    return std::max(contentSize(settings, tab).height() - IslandShellLayout::expandedTopInset(settings), 1.0);
}

QSizeF transitionContentHostSize(const IslandSettings &settings)
{
    double width = 0;
    double height = 0;
    for (IslandTopTab tab : allIslandTopTabs) {
        width = std::max(width, contentSize(settings, tab).width());
        height = std::max(height, pageHeight(settings, tab));
    }
    return {width, height};
}

QSizeF pageFrameSize(const IslandSettings &settings, IslandTopTab tab, double overflowHeight)
{
    return {contentSize(settings, tab).width(), pageHeight(settings, tab) + overflowHeight};
}

double topBarLeadingPadding(const IslandSettings &settings, IslandTopTab selected)
{
    double narrowest = contentSize(settings, allIslandTopTabs.front()).width();
    for (IslandTopTab tab : allIslandTopTabs)
        narrowest = std::min(narrowest, contentSize(settings, tab).width());
    const double selectedWidth = contentSize(settings, selected).width();
    const double itemWidth = AdaptiveGridConfiguration::island().metrics(narrowest).itemWidth;
    // The last term cancels the shift of a wider, centred column, so the buttons hold their place
    // across tabs. With an item width of 86, narrowest 500 and selected 600: 20 + 6 + 50 = 76.
    return (itemWidth - 46) * 0.5 + 24 - 18 + (selectedWidth - narrowest) * 0.5;
}

} // namespace ExpandedIslandLayout
