/*
 * Keeps the general settings in step with their store, the system language list and the login
 * item. Ordinary settings are described once in a table, and loading, assigning, resetting and
 * storing them all go through SettingsTable. Two values need extra work around those calls: the
 * language is also written as a language list, and launch at login follows the login item's real
 * status. The constructor loads the table first, because the language list is written from the
 * loaded value.
 */
#include "core/settings/GeneralSettings.h"

#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/settings/SettingsTable.h"
#include "foundation/Scheduler.h"
#include "platform/LoginItemService.h"

#include <QDebug>

// The return type is deduced from this body, so the table can be used only in this source file and
// after this point.
const auto &GeneralSettings::table()
{
    using S = GeneralSettings;
    // Each row ties a key and a default to a member and its change signal, with an optional limit
    // and its bounds. The rows have different types, hence a tuple and not an array. Changing a
    // key here would leave the value stored under the old key unread.
    static const auto rows = std::tuple{
        Setting{"settings.fontPreference", true, AppFontPreference::system, &S::m_fontPreference,
                &S::fontPreferenceChanged},
        Setting{"settings.isIslandEnabled", true, true, &S::m_isIslandEnabled, &S::isIslandEnabledChanged},
        Setting{"settings.showCustomCompactIcons", true, true, &S::m_showCustomCompactIcons,
                &S::showCustomCompactIconsChanged},
        Setting{"settings.language", true, IslandLanguage::chinese, &S::m_language, &S::languageChanged},
        Setting{"settings.hideMenuBar", true, false, &S::m_hideMenuBar, &S::hideMenuBarChanged},
        Setting{"settings.showPinButton", true, true, &S::m_showPinButton, &S::showPinButtonChanged},
        Setting{"settings.hideInFullscreen", true, true, &S::m_hideInFullscreen, &S::hideInFullscreenChanged},
        Setting{"settings.foregroundAppLinkEnabled", true, false, &S::m_foregroundAppLinkEnabled,
                &S::foregroundAppLinkEnabledChanged},
        Setting{"settings.foregroundAppPromptDisplayMode", true, ForegroundAppPromptDisplayMode::applicationName,
                &S::m_foregroundAppPromptDisplayMode, &S::foregroundAppPromptDisplayModeChanged},
        Setting{"settings.foregroundHoldDuration", true, 1.0, &S::m_foregroundHoldDuration,
                &S::foregroundHoldDurationChanged, SettingLimit::settle, 0.5, 2.0},
        Setting{"settings.trackpadFeedbackMode", true, TrackpadFeedbackMode::single, &S::m_trackpadFeedbackMode,
                &S::trackpadFeedbackModeChanged},
    };
    return rows;
}

namespace {
// This key has no table row, since its value comes from the login item. The constructor,
// storeAll(), resetToDefault() and the status update each handle it by hand.
const char *const kLaunchAtLoginKey = "settings.launchAtLogin";
} // namespace

GeneralSettings::GeneralSettings(UserDefaults &defaults, LoginItemService &loginItems, QObject *parent)
    : SettingsGroup(defaults, parent)
    , m_loginItems(loginItems)
{
    SettingsTable::load(*this);
    writeSystemLanguageList(defaults, m_language);
    // The login item's status outranks the stored value, and any status but enabled counts as off.
    // No signal is needed, as nothing can be connected to this object yet.
    m_launchAtLogin = m_loginItems.status() == LoginItemService::Status::enabled;
    defaults.setBool(QLatin1String(kLaunchAtLoginKey), m_launchAtLogin);
}

// The member pointer is what links each of these setters to its table row.
void GeneralSettings::setFontPreference(AppFontPreference value) { SettingsTable::assign(*this, &GeneralSettings::m_fontPreference, value); }
void GeneralSettings::setIsIslandEnabled(bool value) { SettingsTable::assign(*this, &GeneralSettings::m_isIslandEnabled, value); }
void GeneralSettings::setShowCustomCompactIcons(bool value) { SettingsTable::assign(*this, &GeneralSettings::m_showCustomCompactIcons, value); }
void GeneralSettings::setHideMenuBar(bool value) { SettingsTable::assign(*this, &GeneralSettings::m_hideMenuBar, value); }
void GeneralSettings::setShowPinButton(bool value) { SettingsTable::assign(*this, &GeneralSettings::m_showPinButton, value); }
void GeneralSettings::setHideInFullscreen(bool value) { SettingsTable::assign(*this, &GeneralSettings::m_hideInFullscreen, value); }
void GeneralSettings::setForegroundAppLinkEnabled(bool value) { SettingsTable::assign(*this, &GeneralSettings::m_foregroundAppLinkEnabled, value); }
void GeneralSettings::setForegroundAppPromptDisplayMode(ForegroundAppPromptDisplayMode value) { SettingsTable::assign(*this, &GeneralSettings::m_foregroundAppPromptDisplayMode, value); }
// With the row's bounds of 0.5 and 2.0, assigning 3.0 publishes 3.0 and then 2.0, and the key ends
// up holding 2.0.
void GeneralSettings::setForegroundHoldDuration(double value) { SettingsTable::assign(*this, &GeneralSettings::m_foregroundHoldDuration, value); }
void GeneralSettings::setTrackpadFeedbackMode(TrackpadFeedbackMode value) { SettingsTable::assign(*this, &GeneralSettings::m_trackpadFeedbackMode, value); }

void GeneralSettings::setLanguage(IslandLanguage value)
{
    SettingsTable::assign(*this, &GeneralSettings::m_language, value);
    // Written from the member after the assignment, so the list follows what the setting now
    // holds.
    writeSystemLanguageList(defaults(), m_language);
}

void GeneralSettings::storeAll(UserDefaults &out) const
{
    SettingsTable::storeAll(*this, out);
    writeSystemLanguageList(out, m_language);
    // This is the status as last read from the login item; storing does not ask for it again.
    out.setBool(QLatin1String(kLaunchAtLoginKey), m_launchAtLogin);
}

bool GeneralSettings::resetToDefault(const char *key)
{
    // Handled before the table, which does not know this key. The reset unregisters the login
    // item, and true means only that the key belongs here: a failure shows up in
    // launchAtLoginError.
    if (qstrcmp(key, kLaunchAtLoginKey) == 0) {
        setLaunchAtLogin(false);
        return true;
    }
    const bool found = SettingsTable::reset(*this, key);
    // A table reset does not pass through setLanguage(), so the language list has to be rewritten
    // here.
    if (found && qstrcmp(key, "settings.language") == 0)
        writeSystemLanguageList(defaults(), m_language);
    return found;
}

void GeneralSettings::writeSystemLanguageList(UserDefaults &defaults, IslandLanguage language)
{
    // Any value other than english gives "zh-Hans".
    const QString code = language == IslandLanguage::english ? QStringLiteral("en") : QStringLiteral("zh-Hans");
    defaults.setStringArray(QStringLiteral("AppleLanguages"), QStringList{code});
}

// There is no comparison with the old value, so both signals go out on each call. A failed
// setLaunchAtLogin() therefore publishes the error twice: first cleared, then set.
void GeneralSettings::setLaunchAtLoginError(const std::optional<QString> &value)
{
    m_launchAtLoginError = value;
    Q_EMIT launchAtLoginErrorChanged(m_launchAtLoginError);
    Q_EMIT changed();
}

void GeneralSettings::synchronizeLaunchAtLoginStatus()
{
    // The member is updated before the signals, so a slot reading launchAtLogin() gets the new
    // status, while the stored key is written only after them. The signals go out even when the
    // status is unchanged, which tells listeners that a failed request had no effect.
    m_launchAtLogin = m_loginItems.status() == LoginItemService::Status::enabled;
    Q_EMIT launchAtLoginChanged(m_launchAtLogin);
    Q_EMIT changed();
    defaults().setBool(QLatin1String(kLaunchAtLoginKey), m_launchAtLogin);
}

void GeneralSettings::setLaunchAtLogin(bool enabled)
{
    // Clearing the message first means that a successful attempt leaves no old error behind.
    setLaunchAtLoginError(std::nullopt);
    const std::optional<LoginItemError> failure = enabled ? m_loginItems.registerItem()
                                                          : m_loginItems.unregisterItem();
    // The status is read back before the failure is looked at, so launchAtLogin shows the item's
    // real state on both paths and is never assumed from `enabled`.
    synchronizeLaunchAtLoginStatus();
    if (!failure)
        return;
    setLaunchAtLoginError(QStringLiteral("无法更新开机启动设置：") + failure->description);
    const SystemError error{failure->domain, failure->code, failure->description};
    AppDiagnosticStore::shared().record(QStringLiteral("通用设置"), QStringLiteral("更新开机启动设置失败"), error,
                                        Scheduler::instance().wallClock());
    qWarning().noquote() << QStringLiteral("IslandSettings: failed to update launch-at-login: %1 (%2 %3)")
                                .arg(failure->description, failure->domain)
                                .arg(failure->code);
}
