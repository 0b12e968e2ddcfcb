/*
 * Binds each motion and placement setting to its key, default and signal in one table, and leaves
 * loading, assigning, storing and resetting to SettingsTable. Construction loads the members and
 * then replaces an outdated speed. After that, changes come in through the setters or a reset by
 * key. The spring for animations is worked out from the current members on each request, so it
 * needs no update when a setting changes.
 */
#include "core/settings/IslandBehaviorSettings.h"

#include "core/settings/SettingsTable.h"

#include <cmath>
#include <limits>

namespace {
// Both speeds share this pair: a loaded value that matches the first is replaced by the second.
// Neither is the present default, which is 0.59 in the table.
constexpr double kLegacyMotionSpeed = 0.36;
constexpr double kMigratedMotionSpeed = 0.5;
} // namespace

// Stands above the constructor and setters because its return type is deduced, and SettingsTable
// needs the finished type when they use it. In each row the flag after the key tells whether the
// setting is stored; the four rows with false are known by a bare name without the "settings."
// prefix.
const auto &IslandBehaviorSettings::table()
{
    using S = IslandBehaviorSettings;
    // A tuple, since the rows differ in type with the value they hold. Being static, it is built
    // once, on first use, and the returned reference stays valid. The limits of
    // `floatingHorizontalPosition` apply on load: a stored 1.4 becomes 1.0.
    static const auto rows = std::tuple{
        Setting{"settings.bounceLevel", true, IslandBounceLevel::standard, &S::m_bounceLevel, &S::bounceLevelChanged},
        Setting{"settings.expansionMode", true, IslandExpansionMode::hover, &S::m_expansionMode,
                &S::expansionModeChanged},
        Setting{"settings.hoverExpansionDelay", true, 0.42, &S::m_hoverExpansionDelay, &S::hoverExpansionDelayChanged},
        Setting{"settings.openSpeed", true, 0.59, &S::m_openSpeed, &S::openSpeedChanged},
        Setting{"settings.closeSpeed", true, 0.59, &S::m_closeSpeed, &S::closeSpeedChanged},
        Setting{"settings.closeDelay", true, 0.0, &S::m_closeDelay, &S::closeDelayChanged},
        Setting{"settings.preferredDisplayID", true, QString(), &S::m_preferredDisplayID,
                &S::preferredDisplayIDChanged},
        Setting{"settings.floatingHorizontalPosition", true, 0.5, &S::m_floatingHorizontalPosition,
                &S::floatingHorizontalPositionChanged, SettingLimit::onLoad, 0.0, 1.0},
        Setting{"settings.displayStrategy", true, IslandDisplayStrategy::main, &S::m_displayStrategy,
                &S::displayStrategyChanged},
        Setting{"islandWidth", false, 900.0, &S::m_islandWidth, &S::islandWidthChanged},
        Setting{"islandHeight", false, 240.0, &S::m_islandHeight, &S::islandHeightChanged},
        Setting{"expandedWidthLimit", false, std::numeric_limits<double>::max(), &S::m_expandedWidthLimit,
                &S::expandedWidthLimitChanged},
        Setting{"expandedTopNotchHeight", false, 0.0, &S::m_expandedTopNotchHeight,
                &S::expandedTopNotchHeightChanged},
    };
    return rows;
}

IslandBehaviorSettings::IslandBehaviorSettings(UserDefaults &defaults, QObject *parent)
    : SettingsGroup(defaults, parent)
{
    // Must come first, as the loop below corrects what was loaded.
    SettingsTable::load(*this);
    // Writes the members directly, so no signal is sent and the stored value stays as it was; the
    // same replacement is made again at the next start. The tolerance absorbs rounding: 0.36005
    // becomes 0.5, while 0.3602 is kept.
    for (double *speed : {&m_openSpeed, &m_closeSpeed}) {
        if (std::fabs(*speed - kLegacyMotionSpeed) <= 0.0001)
            *speed = kMigratedMotionSpeed;
    }
}

// The setters name their setting by member pointer, which picks the row in the table. A member
// without a row could not be assigned this way.
void IslandBehaviorSettings::setBounceLevel(IslandBounceLevel value) { SettingsTable::assign(*this, &IslandBehaviorSettings::m_bounceLevel, value); }
void IslandBehaviorSettings::setExpansionMode(IslandExpansionMode value) { SettingsTable::assign(*this, &IslandBehaviorSettings::m_expansionMode, value); }
void IslandBehaviorSettings::setHoverExpansionDelay(double value) { SettingsTable::assign(*this, &IslandBehaviorSettings::m_hoverExpansionDelay, value); }
void IslandBehaviorSettings::setOpenSpeed(double value) { SettingsTable::assign(*this, &IslandBehaviorSettings::m_openSpeed, value); }
void IslandBehaviorSettings::setCloseSpeed(double value) { SettingsTable::assign(*this, &IslandBehaviorSettings::m_closeSpeed, value); }
void IslandBehaviorSettings::setCloseDelay(double value) { SettingsTable::assign(*this, &IslandBehaviorSettings::m_closeDelay, value); }
void IslandBehaviorSettings::setPreferredDisplayID(const QString &value) { SettingsTable::assign(*this, &IslandBehaviorSettings::m_preferredDisplayID, value); }
void IslandBehaviorSettings::setFloatingHorizontalPosition(double value) { SettingsTable::assign(*this, &IslandBehaviorSettings::m_floatingHorizontalPosition, value); }
void IslandBehaviorSettings::setDisplayStrategy(IslandDisplayStrategy value) { SettingsTable::assign(*this, &IslandBehaviorSettings::m_displayStrategy, value); }
void IslandBehaviorSettings::setIslandWidth(double value) { SettingsTable::assign(*this, &IslandBehaviorSettings::m_islandWidth, value); }
void IslandBehaviorSettings::setIslandHeight(double value) { SettingsTable::assign(*this, &IslandBehaviorSettings::m_islandHeight, value); }
void IslandBehaviorSettings::setExpandedWidthLimit(double value) { SettingsTable::assign(*this, &IslandBehaviorSettings::m_expandedWidthLimit, value); }
void IslandBehaviorSettings::setExpandedTopNotchHeight(double value) { SettingsTable::assign(*this, &IslandBehaviorSettings::m_expandedTopNotchHeight, value); }

void IslandBehaviorSettings::storeAll(UserDefaults &out) const
{
    SettingsTable::storeAll(*this, out);
}

// The result lets IslandSettings offer a key to one group after another without knowing which one
// owns it.
bool IslandBehaviorSettings::resetToDefault(const char *key)
{
    return SettingsTable::reset(*this, key);
}

double IslandBehaviorSettings::dampingFraction(IslandBounceLevel level)
{
    switch (level) {
    case IslandBounceLevel::subtle:
        return 0.97;
    case IslandBounceLevel::standard:
        return 0.91;
    case IslandBounceLevel::lively:
        return 0.86;
    }
    // Reached only by a value outside the enumeration, such as one cast from a number; it gets the
    // standard damping.
    return 0.91;
}

// Returns a snapshot: a spring already handed out keeps its values when a setting changes. With
// the defaults it is response 0.59, damping 0.91 and blend 0.06. `closeSpeed` plays no part.
SpringParameters IslandBehaviorSettings::springAnimation() const
{
    SpringParameters spring;
    spring.response = m_openSpeed;
    spring.dampingFraction = dampingFraction(m_bounceLevel);
    spring.blendDuration = 0.06;
    return spring;
}
