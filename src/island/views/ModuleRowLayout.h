#pragma once

#include "core/playback/PlaybackSnapshot.h"
#include "core/settings/IslandPanelModule.h"
#include "core/settings/SettingsEnums.h"
#include "kit/EdgeMask.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSet>

#include <optional>

class IslandSettings;

// The numbers of the home tab's module row and of the card slots in it:
// card offsets and widths, the viewport report (which cards show, which
// edges fade), the fade width, the wheel conversion, each slot's paddings
// and the card chrome. Pure functions; the row and the slots draw with them.
namespace ModuleRowLayout {

// Corner radius of every card slot (continuous corners).
inline constexpr double cardCornerRadius = 16;
// The row is overflowing when it is wider than the viewport by more than this.
inline constexpr double overflowTolerance = 0.5;

// Every slot and the row are H tall: max(home height − top inset − 12, 104).
double rowHeight(const IslandSettings &settings);

// The resting layout of the visible modules: offsets from 0, 8 apart.
struct Layout {
    QList<double> offsets;
    QList<double> widths;
    QList<double> midXs;
    friend bool operator==(const Layout &, const Layout &) = default;
};
Layout computeLayout(const QList<IslandPanelModule> &modules, QuickAppsColumnCount quickAppsColumnCount);

// Overflowing: viewport width + 0.5 < row width.
bool isOverflowing(double rowWidth, double viewportWidth);
// min(48 ÷ w, 0.14) for w ≥ 1, else 0.14.
double fadeFraction(double viewportWidth);

// Which cards are at least partly inside the visible part and which edges
// have more cards beyond them. Equal reports compare equal, so the row
// publishes only changes.
struct Viewport {
    HorizontalScrollEdges edges = HorizontalScrollEdge::trailing;
    QSet<IslandPanelModule> modules;
    friend bool operator==(const Viewport &a, const Viewport &b)
    {
        return a.edges == b.edges && a.modules == b.modules;
    }
};
// The report for content whose leading edge sits at `contentMinX` in the
// viewport (minus the scroll offset) and is `contentWidth` wide, in a
// viewport `viewportWidth` wide. Strict tests: a card that only touches an
// edge is outside.
Viewport measureViewport(const QList<IslandPanelModule> &modules, const Layout &layout, double contentMinX,
                         double contentWidth, double viewportWidth);

// A mouse-wheel event over the overflowing row: nothing when the event is
// precise (a pixel delta or a scroll phase: the scroll area scrolls
// natively) or mostly horizontal; otherwise how far to scroll sideways:
// −(angle y ÷ 120) × max(line step, 16).
std::optional<double> wheelScrollDistance(bool isPrecise, QPointF angleDelta, double lineStep);

// The card slot of a module.
struct SlotMetrics {
    double stackSpacing = 5;
    double verticalPadding = 0;
    double horizontalPadding = 0;
    bool hasChrome = true; // background, border and clip
    friend bool operator==(const SlotMetrics &, const SlotMetrics &) = default;
};
SlotMetrics slotMetrics(IslandPanelModule module);

// The media card's glow: the player's colour at 0.07 around (0.22, 0.36).
struct Accent {
    QColor color;
    double opacity = 0.07;
    QPointF center{0.22, 0.36};
    friend bool operator==(const Accent &, const Accent &) = default;
};
// None for every module but `media`, and for `media` unless a live player
// is reported; tested on the lower-cased player name in order: "spotify",
// "qq", "netease" or "网易", else the default colour.
std::optional<Accent> atmosphereAccent(IslandPanelModule module, const PlaybackSnapshot &snapshot);

// The border's width: the pixel length when above 0.5, else 0.5.
double borderLineWidth(double pixelLength);

} // namespace ModuleRowLayout
