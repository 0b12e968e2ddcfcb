/*
 * Loads, changes and stores the home page's settings: which modules are shown and in what order,
 * the image card, the file shelf's folder and the compact side icons. One table describes them
 * all, and the constructor, the setters and storeAll() hand this object to SettingsTable, which
 * works from that table. Unlike the general settings, nothing here needs work beyond the table. A
 * new setting therefore needs a member, a signal, a row and a setter that passes the member
 * pointer.
 */
#include "core/settings/HomeSettings.h"

#include "core/settings/SettingsTable.h"

// As the return type is deduced, this definition has to stand before the code that uses the table.
const auto &HomeSettings::table()
{
    using S = HomeSettings;
    // The default in a row also fixes the type of its setting, so it must agree with the member it
    // is paired with: QString() for the image path, QByteArray() for the bookmark data. The last
    // three rows differ from the others: their second value is false and their keys lack the
    // "settings." prefix.
    static const auto rows = std::tuple{
        Setting{"settings.showWeatherModule", true, true, &S::m_showWeatherModule, &S::showWeatherModuleChanged},
        Setting{"settings.showTodoModule", true, false, &S::m_showTodoModule, &S::showTodoModuleChanged},
        Setting{"settings.showMediaModule", true, false, &S::m_showMediaModule, &S::showMediaModuleChanged},
        Setting{"settings.showQuickAppsModule", true, false, &S::m_showQuickAppsModule,
                &S::showQuickAppsModuleChanged},
        Setting{"settings.quickAppsColumnCount", true, QuickAppsColumnCount::two, &S::m_quickAppsColumnCount,
                &S::quickAppsColumnCountChanged},
        Setting{"settings.showShortcutsModule", true, false, &S::m_showShortcutsModule,
                &S::showShortcutsModuleChanged},
        Setting{"settings.showImageCardModule", true, true, &S::m_showImageCardModule,
                &S::showImageCardModuleChanged},
        Setting{"settings.showDeviceInfoModule", true, true, &S::m_showDeviceInfoModule,
                &S::showDeviceInfoModuleChanged},
        Setting{"settings.showMirrorModule", true, false, &S::m_showMirrorModule, &S::showMirrorModuleChanged},
        Setting{"settings.imageCardPath", true, QString(), &S::m_imageCardPath, &S::imageCardPathChanged},
        Setting{"settings.imageCardBookmarkData", true, QByteArray(), &S::m_imageCardBookmarkData,
                &S::imageCardBookmarkDataChanged},
        // A missing or undecodable location loads as the default one.
        Setting{"settings.fileDataLocation", true, FileDataLocation(), &S::m_fileDataLocation,
                &S::fileDataLocationChanged},
        Setting{"settings.moduleOrder", true, QStringList(), &S::m_moduleOrder, &S::moduleOrderChanged},
        Setting{"settings.compactLeftSideIcon", true, SideIcons::leftFallback, &S::m_compactLeftSideIcon,
                &S::compactLeftSideIconChanged},
        Setting{"settings.compactRightSideIcon", true, SideIcons::rightFallback, &S::m_compactRightSideIcon,
                &S::compactRightSideIconChanged},
        Setting{"quickAppsSettingsTrigger", false, false, &S::m_quickAppsSettingsTrigger,
                &S::quickAppsSettingsTriggerChanged},
        Setting{"shortcutsSettingsTrigger", false, false, &S::m_shortcutsSettingsTrigger,
                &S::shortcutsSettingsTriggerChanged},
        Setting{"clipboardSettingsTrigger", false, false, &S::m_clipboardSettingsTrigger,
                &S::clipboardSettingsTriggerChanged},
    };
    // The rows hold pointers to members, not addresses inside one object, so a single table serves
    // every instance.
    return rows;
}

HomeSettings::HomeSettings(UserDefaults &defaults, QObject *parent)
    : SettingsGroup(defaults, parent)
{
    // load() is given only this object and reaches the store through the base class, which is
    // already constructed at this point.
    SettingsTable::load(*this);
}

void HomeSettings::setShowWeatherModule(bool value) { SettingsTable::assign(*this, &HomeSettings::m_showWeatherModule, value); }
void HomeSettings::setShowTodoModule(bool value) { SettingsTable::assign(*this, &HomeSettings::m_showTodoModule, value); }
void HomeSettings::setShowMediaModule(bool value) { SettingsTable::assign(*this, &HomeSettings::m_showMediaModule, value); }
void HomeSettings::setShowQuickAppsModule(bool value) { SettingsTable::assign(*this, &HomeSettings::m_showQuickAppsModule, value); }
void HomeSettings::setQuickAppsColumnCount(QuickAppsColumnCount value) { SettingsTable::assign(*this, &HomeSettings::m_quickAppsColumnCount, value); }
void HomeSettings::setShowShortcutsModule(bool value) { SettingsTable::assign(*this, &HomeSettings::m_showShortcutsModule, value); }
void HomeSettings::setShowImageCardModule(bool value) { SettingsTable::assign(*this, &HomeSettings::m_showImageCardModule, value); }
void HomeSettings::setShowDeviceInfoModule(bool value) { SettingsTable::assign(*this, &HomeSettings::m_showDeviceInfoModule, value); }
void HomeSettings::setShowMirrorModule(bool value) { SettingsTable::assign(*this, &HomeSettings::m_showMirrorModule, value); }
// The path and the bookmark data are separate settings with separate signals. A caller changing
// both makes two assignments, and between them the new path stands beside the old bookmark data.
void HomeSettings::setImageCardPath(const QString &value) { SettingsTable::assign(*this, &HomeSettings::m_imageCardPath, value); }
void HomeSettings::setImageCardBookmarkData(const QByteArray &value) { SettingsTable::assign(*this, &HomeSettings::m_imageCardBookmarkData, value); }
// The record is replaced as a whole, so a caller changing one field must pass the others along.
// Leaving out the bookmark, for example, makes hasAuthorization() false.
void HomeSettings::setFileDataLocation(const FileDataLocation &value) { SettingsTable::assign(*this, &HomeSettings::m_fileDataLocation, value); }
// The list given here replaces the whole order; it is not merged with the previous one. The
// default is an empty list.
void HomeSettings::setModuleOrder(const QStringList &value) { SettingsTable::assign(*this, &HomeSettings::m_moduleOrder, value); }
// The two sides are set independently, each with its own default, and neither setter passes on the
// other side's icon.
void HomeSettings::setCompactLeftSideIcon(SettingsHomeSideIcon value) { SettingsTable::assign(*this, &HomeSettings::m_compactLeftSideIcon, value); }
void HomeSettings::setCompactRightSideIcon(SettingsHomeSideIcon value) { SettingsTable::assign(*this, &HomeSettings::m_compactRightSideIcon, value); }
// These three setters go through the same assign() as the rest, although their rows carry false as
// the second value.
void HomeSettings::setQuickAppsSettingsTrigger(bool value) { SettingsTable::assign(*this, &HomeSettings::m_quickAppsSettingsTrigger, value); }
void HomeSettings::setShortcutsSettingsTrigger(bool value) { SettingsTable::assign(*this, &HomeSettings::m_shortcutsSettingsTrigger, value); }
void HomeSettings::setClipboardSettingsTrigger(bool value) { SettingsTable::assign(*this, &HomeSettings::m_clipboardSettingsTrigger, value); }

void HomeSettings::storeAll(UserDefaults &out) const
{
    // The values come from this object's members and go to `out`, which need not be the store the
    // group was loaded from. There are no keys to add by hand, as each setting here has a row.
    SettingsTable::storeAll(*this, out);
}
