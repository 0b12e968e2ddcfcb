#pragma once

#include <functional>
#include <optional>

class KitEnvironment;
class QWidget;

// The width classes of a settings page: compact below 640 points, regular
// from 640 up to (not including) 940, expanded from 940 on.
enum class SettingsLayoutTier { compact, regular, expanded };

namespace SettingsLayout {

constexpr double regularMinimumWidth = 640;
constexpr double expandedMinimumWidth = 940;
constexpr double expandedWidthLimit = 1140;

// The tier of a page area `width` points wide, or none when the width is
// not greater than 0 (a width that is not a number included).
std::optional<SettingsLayoutTier> tierForWidth(double width);

// The horizontal padding of header and content: 18, 26 and 34.
double horizontalPadding(SettingsLayoutTier tier);
// The width limit of header content and content column, paddings included:
// `contentMaxWidth` in the compact and regular tiers, the larger of it and
// 1140 in the expanded tier.
double widthLimit(SettingsLayoutTier tier, double contentMaxWidth);

} // namespace SettingsLayout

// The three values a settings page reads from its environment (KitEnvironment).
//
// - `settingsLayoutTier`: the effective tier of the enclosing page; only the
//   page scaffold writes it, for its whole subtree; `regular` outside any
//   scaffold.
// - `settingsLockedLayoutTier`: when set, the tier every scaffold below must
//   use instead of its measured one (the settings window holds it while it
//   animates its size).
// - `settingsWindowToggleMaximize`: maximises or restores the settings
//   window; outside a settings window it does nothing.
namespace SettingsEnvironment {

constexpr const char *layoutTierKey = "settingsLayoutTier";
constexpr const char *lockedLayoutTierKey = "settingsLockedLayoutTier";
constexpr const char *toggleMaximizeKey = "settingsWindowToggleMaximize";

SettingsLayoutTier layoutTier(const QWidget *widget);
std::optional<SettingsLayoutTier> lockedLayoutTier(const QWidget *widget);
// The action, or one that does nothing.
std::function<void()> toggleMaximize(const QWidget *widget);
// Whether an action is set for `widget`.
bool hasToggleMaximize(const QWidget *widget);

void setLayoutTier(KitEnvironment &environment, SettingsLayoutTier tier);
void setLockedLayoutTier(KitEnvironment &environment, std::optional<SettingsLayoutTier> tier);
void setToggleMaximize(KitEnvironment &environment, std::function<void()> action);

} // namespace SettingsEnvironment
