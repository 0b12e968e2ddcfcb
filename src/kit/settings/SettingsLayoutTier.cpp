/*
 * Sorts page widths into tiers, derives padding and width limit from the tier, and carries the
 * tier, a locked tier and the maximise action through the widget environment. Getters turn a
 * missing value into a default, an empty optional or a function that does nothing; the lock and
 * the action are removed by setting them to nothing.
 */
#include "kit/settings/SettingsLayoutTier.h"

#include <QVariant>

#include <algorithm>
#include <cmath>
#include <memory>

#include "kit/KitEnvironment.h"

namespace {

// The maximise action as an environment value. Two values are equal only
// when they are the same action.
struct ToggleMaximizeAction {
    // std::function cannot be compared with another, so the pointer gives the action its identity.
    // Copies share it, while each setToggleMaximize() call with an action makes a new one that
    // compares unequal.
    std::shared_ptr<const std::function<void()>> action;
    bool operator==(const ToggleMaximizeAction &other) const { return action == other.action; }
};

} // namespace

namespace SettingsLayout {

std::optional<SettingsLayoutTier> tierForWidth(double width)
{
    // Comparisons with NaN are false, so testing `width <= 0` instead would let NaN fall through
    // to expanded.
    if (!(width > 0))
        return std::nullopt;
    if (width < regularMinimumWidth)
        return SettingsLayoutTier::compact;
    if (width < expandedMinimumWidth)
        return SettingsLayoutTier::regular;
    return SettingsLayoutTier::expanded;
}

double horizontalPadding(SettingsLayoutTier tier)
{
    switch (tier) {
    case SettingsLayoutTier::compact:
        return 18;
    case SettingsLayoutTier::regular:
        return 26;
    case SettingsLayoutTier::expanded:
        return 34;
    }
    // Reached only by a value outside the enumerators, which gets the regular padding.
    return 26;
}

double widthLimit(SettingsLayoutTier tier, double contentMaxWidth)
{
    // A contentMaxWidth of 900 gives 1140 here, and one of 1300 stays 1300.
    if (tier == SettingsLayoutTier::expanded)
        return std::max(contentMaxWidth, expandedWidthLimit);
    return contentMaxWidth;
}

} // namespace SettingsLayout

namespace SettingsEnvironment {

SettingsLayoutTier layoutTier(const QWidget *widget)
{
    const QVariant v = KitEnvironment::value(widget, layoutTierKey);
    return v.isValid() ? v.value<SettingsLayoutTier>() : SettingsLayoutTier::regular;
}

std::optional<SettingsLayoutTier> lockedLayoutTier(const QWidget *widget)
{
    const QVariant v = KitEnvironment::value(widget, lockedLayoutTierKey);
    if (!v.isValid())
        return std::nullopt;
    return v.value<SettingsLayoutTier>();
}

bool hasToggleMaximize(const QWidget *widget)
{
    const QVariant v = KitEnvironment::value(widget, toggleMaximizeKey);
    return v.isValid() && v.value<ToggleMaximizeAction>().action;
}

std::function<void()> toggleMaximize(const QWidget *widget)
{
    const QVariant v = KitEnvironment::value(widget, toggleMaximizeKey);
    if (v.isValid()) {
        if (const auto action = v.value<ToggleMaximizeAction>().action; action && *action)
            return *action;
    }
    // Callers can invoke the result without testing it.
    return [] {};
}

void setLayoutTier(KitEnvironment &environment, SettingsLayoutTier tier)
{
    environment.setValue(layoutTierKey, QVariant::fromValue(tier));
}

void setLockedLayoutTier(KitEnvironment &environment, std::optional<SettingsLayoutTier> tier)
{
    if (tier)
        environment.setValue(lockedLayoutTierKey, QVariant::fromValue(*tier));
    else
        environment.clearValue(lockedLayoutTierKey);
}

void setToggleMaximize(KitEnvironment &environment, std::function<void()> action)
{
    // An empty function is stored as no value, so hasToggleMaximize() does not report it as an
    // action.
    if (!action) {
        environment.clearValue(toggleMaximizeKey);
        return;
    }
    environment.setValue(toggleMaximizeKey,
                         QVariant::fromValue(ToggleMaximizeAction{
                             std::make_shared<const std::function<void()>>(std::move(action))}));
}

} // namespace SettingsEnvironment
