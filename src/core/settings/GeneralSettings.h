#pragma once

#include <QString>

#include <optional>

#include "core/settings/SettingsEnums.h"
#include "core/settings/SettingsGroup.h"

class LoginItemService;

// The general page's settings (see SettingsGroup for loading, storing and
// signals).
//
// - `language` also writes "AppleLanguages".
// - `foregroundHoldDuration` (0.5 … 2.0) settles: the assigned value is
//   published, then the limited one when it differs; the key holds the
//   limited value. A value that is not finite is replaced by 1.0 first.
// - `launchAtLogin` mirrors the login item and changes only through
//   `setLaunchAtLogin(bool)`, which registers or unregisters it;
//   `launchAtLoginError` is never stored.
// - `hideMenuBar` is stored and reset but has no effect on this desktop.
class GeneralSettings final : public SettingsGroup {
    Q_OBJECT
public:
    GeneralSettings(UserDefaults &defaults, LoginItemService &loginItems, QObject *parent = nullptr);

    AppFontPreference fontPreference() const { return m_fontPreference; }
    void setFontPreference(AppFontPreference value);
    bool isIslandEnabled() const { return m_isIslandEnabled; }
    void setIsIslandEnabled(bool value);
    bool showCustomCompactIcons() const { return m_showCustomCompactIcons; }
    void setShowCustomCompactIcons(bool value);
    IslandLanguage language() const { return m_language; }
    void setLanguage(IslandLanguage value);
    bool hideMenuBar() const { return m_hideMenuBar; }
    void setHideMenuBar(bool value);
    bool showPinButton() const { return m_showPinButton; }
    void setShowPinButton(bool value);
    bool hideInFullscreen() const { return m_hideInFullscreen; }
    void setHideInFullscreen(bool value);
    bool foregroundAppLinkEnabled() const { return m_foregroundAppLinkEnabled; }
    void setForegroundAppLinkEnabled(bool value);
    ForegroundAppPromptDisplayMode foregroundAppPromptDisplayMode() const { return m_foregroundAppPromptDisplayMode; }
    void setForegroundAppPromptDisplayMode(ForegroundAppPromptDisplayMode value);
    double foregroundHoldDuration() const { return m_foregroundHoldDuration; }
    void setForegroundHoldDuration(double value);
    TrackpadFeedbackMode trackpadFeedbackMode() const { return m_trackpadFeedbackMode; }
    void setTrackpadFeedbackMode(TrackpadFeedbackMode value);

    bool launchAtLogin() const { return m_launchAtLogin; }
    // Registers (true) or unregisters (false) the login item, then takes
    // `launchAtLogin` from the item's status and stores it. Sets
    // `launchAtLoginError` to the message for the user when the change needs
    // approval or failed; failures are also recorded in the diagnostics store
    // and logged.
    void setLaunchAtLogin(bool enabled);
    const std::optional<QString> &launchAtLoginError() const { return m_launchAtLoginError; }
    void setLaunchAtLoginError(const std::optional<QString> &value);

    // Writes every stored setting of the group (and "AppleLanguages") into `out`.
    void storeAll(UserDefaults &out) const;
    // Assigns its default to the setting stored under `key` (false: not one
    // of this group's).
    bool resetToDefault(const char *key);

    // Writes "AppleLanguages": ["en"] for english, ["zh-Hans"] for chinese.
    static void writeSystemLanguageList(UserDefaults &defaults, IslandLanguage language);

Q_SIGNALS:
    void fontPreferenceChanged(AppFontPreference value);
    void isIslandEnabledChanged(bool value);
    void showCustomCompactIconsChanged(bool value);
    void languageChanged(IslandLanguage value);
    void hideMenuBarChanged(bool value);
    void showPinButtonChanged(bool value);
    void hideInFullscreenChanged(bool value);
    void foregroundAppLinkEnabledChanged(bool value);
    void foregroundAppPromptDisplayModeChanged(ForegroundAppPromptDisplayMode value);
    void foregroundHoldDurationChanged(double value);
    void trackpadFeedbackModeChanged(TrackpadFeedbackMode value);
    void launchAtLoginChanged(bool value);
    void launchAtLoginErrorChanged(const std::optional<QString> &value);

private:
    friend struct SettingsTable;
    static const auto &table();
    void synchronizeLaunchAtLoginStatus();

    LoginItemService &m_loginItems;
    AppFontPreference m_fontPreference{};
    bool m_isIslandEnabled{};
    bool m_showCustomCompactIcons{};
    IslandLanguage m_language{};
    bool m_hideMenuBar{};
    bool m_showPinButton{};
    bool m_hideInFullscreen{};
    bool m_foregroundAppLinkEnabled{};
    ForegroundAppPromptDisplayMode m_foregroundAppPromptDisplayMode{};
    double m_foregroundHoldDuration{};
    TrackpadFeedbackMode m_trackpadFeedbackMode{};
    bool m_launchAtLogin = false;
    std::optional<QString> m_launchAtLoginError;
};
