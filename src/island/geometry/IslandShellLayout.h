#pragma once

#include "kit/grid/AdaptiveGrid.h"
#include "core/settings/IslandPanelModule.h"
#include "core/settings/SettingsEnums.h"
#include "island/geometry/IslandTopTab.h"

#include <QList>
#include <QSizeF>

#include <variant>

class IslandSettings;

// The sizes of the open island, worked out from the user's settings each time
// they are asked for: the top inset under the notch, which module cards show
// and in which order, the width of the card row, the open island's size per
// tab and the outline of the shell while it morphs between the capsule and
// the open island. Nothing here keeps state.
namespace IslandShellLayout {

// The outline parameters of the notch-hanging shell (DynamicIslandShape).
struct ShellShapeMetrics {
    double shoulderWidth = 0;
    double shoulderDepth = 0;
    double sideInset = 0;
    double bottomCornerRadius = 0;

    friend bool operator==(const ShellShapeMetrics &, const ShellShapeMetrics &) = default;
};

// Distance between neighbouring module cards.
inline constexpr double moduleCardSpacing = 8;

// The open island's top inset: max(ceil(h), 30) + 8 under a notch of height
// h > 0.5, else + 4. 34 without a notch, 40 under a 32-point notch.
double expandedTopInset(const IslandSettings &settings);

// All eight modules once each: the stored order first (texts that name no
// module, and repeats, skipped), then the rest in declaration order.
QList<IslandPanelModule> orderedModules(const IslandSettings &settings);

// The switched-on modules in the user's order.
QList<IslandPanelModule> visibleModules(const IslandSettings &settings);

// The width of one module card.
double moduleCardWidth(IslandPanelModule module, QuickAppsColumnCount quickAppsColumnCount);

// The sum of the cards' widths plus 8 between neighbours; 0 for no cards.
double moduleRowWidth(const QList<IslandPanelModule> &modules, QuickAppsColumnCount quickAppsColumnCount);

// The home page's width before the width limit: max(row width + 48, 900)
// with at least one visible module, else max(islandWidth, 900).
double effectiveIslandWidth(const IslandSettings &settings);

// The home page's height (170.8 without a notch at the island height 240).
double effectiveIslandHeight(const IslandSettings &settings);

// The open island's size on `selectedTopTab`, its width limited to
// `expandedWidthLimit`.
QSizeF contentSize(const IslandSettings &settings, IslandTopTab selectedTopTab);

// The notch outline for a shell of `shellSize` morphing from a capsule of
// `compactSize`: progress 0 follows the capsule, 1 is the open island (56
// wide, 17 deep shoulders, 20 bottom radius, each limited by the shell).
// Progress is clamped to 0…1; not a number counts as 0.
ShellShapeMetrics shellShapeMetrics(QSizeF shellSize, QSizeF compactSize, double morphProgress);

// Stores a new order of the visible modules: `modules` must hold exactly the
// visible modules (else nothing happens); they refill the visible modules'
// places in the full order, hidden modules keep theirs, and all eight raw
// texts are assigned to `moduleOrder`.
void saveVisibleModuleOrder(const QList<IslandPanelModule> &modules, IslandSettings &settings);

} // namespace IslandShellLayout

// How the shell draws itself: hanging from the notch, or floating under the
// top edge on a screen without a usable notch. Compared by case and payload.
class IslandShellVisualStyle {
public:
    struct AttachedNotch {
        double shadowOpacity = 0;
        double shadowRadius = 0;
        friend bool operator==(const AttachedNotch &, const AttachedNotch &) = default;
    };
    struct FloatingPill {
        double expandedCornerRadius = 0;
        double borderOpacity = 0;
        double shadowOpacity = 0;
        double shadowRadius = 0;
        friend bool operator==(const FloatingPill &, const FloatingPill &) = default;
    };

    static IslandShellVisualStyle attachedNotch(double shadowOpacity, double shadowRadius)
    {
        return IslandShellVisualStyle(AttachedNotch{shadowOpacity, shadowRadius});
    }
    static IslandShellVisualStyle floatingPill(double expandedCornerRadius, double borderOpacity,
                                               double shadowOpacity, double shadowRadius)
    {
        return IslandShellVisualStyle(FloatingPill{expandedCornerRadius, borderOpacity, shadowOpacity, shadowRadius});
    }

    bool isAttachedNotch() const { return std::holds_alternative<AttachedNotch>(m_value); }
    bool isFloatingPill() const { return std::holds_alternative<FloatingPill>(m_value); }
    // The payload of the case the style holds (null for the other case).
    const AttachedNotch *attachedNotchValue() const { return std::get_if<AttachedNotch>(&m_value); }
    const FloatingPill *floatingPillValue() const { return std::get_if<FloatingPill>(&m_value); }

    friend bool operator==(const IslandShellVisualStyle &, const IslandShellVisualStyle &) = default;

private:
    explicit IslandShellVisualStyle(std::variant<AttachedNotch, FloatingPill> value) : m_value(value) {}
    std::variant<AttachedNotch, FloatingPill> m_value;
};

