#pragma once

#include <QString>

#include "core/settings/SettingsEnums.h"
#include "core/settings/SettingsGroup.h"
#include "foundation/Animation.h"

// How the island moves, opens and where it stands (see SettingsGroup for
// loading, storing and signals).
//
// - `openSpeed` and `closeSpeed`: a stored 0.36 (an older default) loads as 0.5.
// - `floatingHorizontalPosition` is limited to 0 … 1 when loaded.
// - `islandWidth`, `islandHeight`, `expandedWidthLimit` and
//   `expandedTopNotchHeight` are values for this run, never stored.
class IslandBehaviorSettings final : public SettingsGroup {
    Q_OBJECT
public:
    explicit IslandBehaviorSettings(UserDefaults &defaults, QObject *parent = nullptr);

    IslandBounceLevel bounceLevel() const { return m_bounceLevel; }
    void setBounceLevel(IslandBounceLevel value);
    IslandExpansionMode expansionMode() const { return m_expansionMode; }
    void setExpansionMode(IslandExpansionMode value);
    double hoverExpansionDelay() const { return m_hoverExpansionDelay; }
    void setHoverExpansionDelay(double value);
    double openSpeed() const { return m_openSpeed; }
    void setOpenSpeed(double value);
    double closeSpeed() const { return m_closeSpeed; }
    void setCloseSpeed(double value);
    double closeDelay() const { return m_closeDelay; }
    void setCloseDelay(double value);
    const QString &preferredDisplayID() const { return m_preferredDisplayID; }
    void setPreferredDisplayID(const QString &value);
    double floatingHorizontalPosition() const { return m_floatingHorizontalPosition; }
    void setFloatingHorizontalPosition(double value);
    IslandDisplayStrategy displayStrategy() const { return m_displayStrategy; }
    void setDisplayStrategy(IslandDisplayStrategy value);
    double islandWidth() const { return m_islandWidth; }
    void setIslandWidth(double value);
    double islandHeight() const { return m_islandHeight; }
    void setIslandHeight(double value);
    double expandedWidthLimit() const { return m_expandedWidthLimit; }
    void setExpandedWidthLimit(double value);
    double expandedTopNotchHeight() const { return m_expandedTopNotchHeight; }
    void setExpandedTopNotchHeight(double value);

    // The island's spring: response `openSpeed`, damping by `bounceLevel`
    // (subtle 0.97, standard 0.91, lively 0.86), blend 0.06 s.
    SpringParameters springAnimation() const;
    static double dampingFraction(IslandBounceLevel level);

    // Writes every stored setting of the group into `out`.
    void storeAll(UserDefaults &out) const;
    // Assigns its default to the setting under `key` (its name for a value
    // that is never stored); false: not one of this group's.
    bool resetToDefault(const char *key);

Q_SIGNALS:
    void bounceLevelChanged(IslandBounceLevel value);
    void expansionModeChanged(IslandExpansionMode value);
    void hoverExpansionDelayChanged(double value);
    void openSpeedChanged(double value);
    void closeSpeedChanged(double value);
    void closeDelayChanged(double value);
    void preferredDisplayIDChanged(const QString &value);
    void floatingHorizontalPositionChanged(double value);
    void displayStrategyChanged(IslandDisplayStrategy value);
    void islandWidthChanged(double value);
    void islandHeightChanged(double value);
    void expandedWidthLimitChanged(double value);
    void expandedTopNotchHeightChanged(double value);

private:
    friend struct SettingsTable;
    static const auto &table();

    IslandBounceLevel m_bounceLevel{};
    IslandExpansionMode m_expansionMode{};
    double m_hoverExpansionDelay{};
    double m_openSpeed{};
    double m_closeSpeed{};
    double m_closeDelay{};
    QString m_preferredDisplayID;
    double m_floatingHorizontalPosition{};
    IslandDisplayStrategy m_displayStrategy{};
    double m_islandWidth{};
    double m_islandHeight{};
    double m_expandedWidthLimit{};
    double m_expandedTopNotchHeight{};
};
