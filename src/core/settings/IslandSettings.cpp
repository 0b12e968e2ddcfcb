/*
 * Builds the four settings groups on one shared store and joins their change signals into one.
 * Work on a single setting stays inside its group; only what spans groups is done here, namely the
 * ordered reset, the full copy to another store and the removal of old keys.
 */
#include "core/settings/IslandSettings.h"

#include "foundation/UserDefaults.h"
#include "platform/LoginItemService.h"

IslandSettings::IslandSettings(UserDefaults &defaults, LoginItemService &loginItems, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_general(defaults, loginItems)
    , m_island(defaults)
    , m_music(defaults)
    , m_home(defaults)
{
    // The groups have already loaded in the initializer list, so none of them may depend on these
    // keys.
    removeObsoleteKeys(m_defaults);
    // The casts give the braced list a single element type, which the loop requires. Connecting
    // after construction means that loading never raises `changed` here.
    for (SettingsGroup *group : {static_cast<SettingsGroup *>(&m_general), static_cast<SettingsGroup *>(&m_island),
                                 static_cast<SettingsGroup *>(&m_music), static_cast<SettingsGroup *>(&m_home)})
        connect(group, &SettingsGroup::changed, this, &IslandSettings::changed);
}

IslandSettings::~IslandSettings() = default;

void IslandSettings::resetGeneralSettings()
{
    // Keys of stored settings, names of the two sizes kept for this run.
    static const char *const order[] = {
        "settings.fontPreference",   "settings.language",
        "settings.hideMenuBar",      "settings.launchAtLogin",
        "settings.isIslandEnabled",  "settings.showCustomCompactIcons",
        "islandWidth",               "islandHeight",
        "settings.openSpeed",        "settings.closeSpeed",
        "settings.bounceLevel",      "settings.expansionMode",
        "settings.hoverExpansionDelay", "settings.showPinButton",
        "settings.foregroundAppLinkEnabled", "settings.foregroundAppPromptDisplayMode",
        "settings.foregroundHoldDuration", "settings.trackpadFeedbackMode",
        "settings.hideInFullscreen", "settings.preferredDisplayID",
        "settings.floatingHorizontalPosition", "settings.displayStrategy",
    };
    // The general group is asked first, and the island group only when it does not know the key.
    // Music and home settings are never touched.
    for (const char *key : order) {
        if (!m_general.resetToDefault(key))
            m_island.resetToDefault(key);
    }
}

void IslandSettings::storeAll(UserDefaults &out) const
{
    m_general.storeAll(out);
    m_island.storeAll(out);
    m_music.storeAll(out);
    m_home.storeAll(out);
}

void IslandSettings::removeObsoleteKeys(UserDefaults &defaults)
{
    for (const char *key : {"settings.islandWidth", "settings.islandHeight", "settings.hideDock"})
        defaults.remove(QLatin1String(key));
}
