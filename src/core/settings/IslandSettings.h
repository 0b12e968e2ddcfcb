#pragma once

#include <QObject>

#include "core/settings/GeneralSettings.h"
#include "core/settings/HomeSettings.h"
#include "core/settings/IslandBehaviorSettings.h"
#include "core/settings/MusicSettings.h"

class LoginItemService;
class UserDefaults;

// Every user setting of the application, in four observable groups on the
// main thread: `general()`, `island()` (motion, size, placement), `music()`
// and `home()` (cards, side icons, folders). Each group declares its
// settings once in a table (key, default, limits, change signal) from which
// loading, storing, assignment and reset are derived; see SettingsGroup and
// the group headers for what each setting does.
class IslandSettings : public QObject {
    Q_OBJECT
public:
    // Reads every setting from `defaults`; launch at login is `loginItems`
    // (both must outlive the object).
    IslandSettings(UserDefaults &defaults, LoginItemService &loginItems, QObject *parent = nullptr);
    ~IslandSettings() override;

    UserDefaults &defaults() const { return m_defaults; }

    GeneralSettings &general() { return m_general; }
    const GeneralSettings &general() const { return m_general; }
    IslandBehaviorSettings &island() { return m_island; }
    const IslandBehaviorSettings &island() const { return m_island; }
    MusicSettings &music() { return m_music; }
    const MusicSettings &music() const { return m_music; }
    HomeSettings &home() { return m_home; }
    const HomeSettings &home() const { return m_home; }

    // Restores the general page in its fixed order, each through its setter
    // (launch at login is switched off through `setLaunchAtLogin(false)`).
    void resetGeneralSettings();

    // Writes every stored setting's current value into `out` under its own
    // key (with "settings.launchAtLogin" and "AppleLanguages").
    void storeAll(UserDefaults &out) const;

    // Removes "settings.islandWidth", "settings.islandHeight" and
    // "settings.hideDock". Construction calls it; calling it again is harmless.
    static void removeObsoleteKeys(UserDefaults &defaults);

Q_SIGNALS:
    // After every assignment of any setting (after its own signal).
    void changed();

private:
    UserDefaults &m_defaults;
    GeneralSettings m_general;
    IslandBehaviorSettings m_island;
    MusicSettings m_music;
    HomeSettings m_home;
};
