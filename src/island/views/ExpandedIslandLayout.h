#pragma once

#include "island/geometry/IslandTopTab.h"

#include <QSizeF>

#include <optional>

class IslandSettings;

// The sizes of the expanded island and its tab pages. The outer frame and
// the page area are the largest of all tabs, so a tab switch never moves a
// page's top-leading corner nor resizes the host; only the shell's outline
// and canvas follow the selected tab. Pure functions of the settings.
namespace ExpandedIslandLayout {

// C(t): the open island's size on tab t.
QSizeF contentSize(const IslandSettings &settings, IslandTopTab tab);
// The largest C(t) of all tabs, + 40 in each direction.
QSizeF transitionHostSize(const IslandSettings &settings);
// The tab-transition canvas while a switch animates, else C(selected tab).
QSizeF shellCanvasSize(const IslandSettings &settings, IslandTopTab selected,
                       const std::optional<QSizeF> &tabTransitionCanvasSize);

// The top bar's height: max(ceil(notch height), 30).
double topBarHeight(const IslandSettings &settings);
// The page's top padding: 8 under a notch taller than half a point, else 4.
double pageTopPadding(const IslandSettings &settings);
// P(t) = max(C(t).height − top inset, 1).
double pageHeight(const IslandSettings &settings, IslandTopTab tab);
// The widest page and the tallest page of all tabs.
QSizeF transitionContentHostSize(const IslandSettings &settings);
// The frame a page of tab t gets: C(t).width × (P(t) + overflow).
QSizeF pageFrameSize(const IslandSettings &settings, IslandTopTab tab, double overflowHeight);

// The top bar's leading padding, which lines the tab buttons up with the
// first column of the applications grid on the narrowest tab.
double topBarLeadingPadding(const IslandSettings &settings, IslandTopTab selected);
inline constexpr double topBarTrailingPadding = 32;
inline constexpr double topBarSpacing = 8;

// The home page's padding around the module row: 24 at the sides, 12 below.
inline constexpr double homePageHorizontalPadding = 24;
inline constexpr double homePageBottomPadding = 12;

} // namespace ExpandedIslandLayout
