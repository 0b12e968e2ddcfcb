#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>

#include "core/settings/FileDataLocation.h"
#include "core/settings/IslandPanelModule.h"
#include "core/settings/SettingsEnums.h"
#include "core/settings/SettingsHomeSideIcon.h"
#include "foundation/Animation.h"

class LoginItemService;
class UserDefaults;

// The user-defaults keys of the stored settings.
namespace SettingsKey {
inline constexpr const char *fontPreference = "settings.fontPreference";
inline constexpr const char *isIslandEnabled = "settings.isIslandEnabled";
inline constexpr const char *showCustomCompactIcons = "settings.showCustomCompactIcons";
inline constexpr const char *language = "settings.language";
inline constexpr const char *launchAtLogin = "settings.launchAtLogin";
inline constexpr const char *hideMenuBar = "settings.hideMenuBar";
inline constexpr const char *showPinButton = "settings.showPinButton";
inline constexpr const char *hideInFullscreen = "settings.hideInFullscreen";
inline constexpr const char *bounceLevel = "settings.bounceLevel";
inline constexpr const char *expansionMode = "settings.expansionMode";
inline constexpr const char *hoverExpansionDelay = "settings.hoverExpansionDelay";
inline constexpr const char *foregroundAppLinkEnabled = "settings.foregroundAppLinkEnabled";
inline constexpr const char *foregroundAppPromptDisplayMode = "settings.foregroundAppPromptDisplayMode";
inline constexpr const char *foregroundHoldDuration = "settings.foregroundHoldDuration";
inline constexpr const char *trackpadFeedbackMode = "settings.trackpadFeedbackMode";
inline constexpr const char *preferredDisplayID = "settings.preferredDisplayID";
inline constexpr const char *floatingHorizontalPosition = "settings.floatingHorizontalPosition";
inline constexpr const char *displayStrategy = "settings.displayStrategy";
inline constexpr const char *showWeatherModule = "settings.showWeatherModule";
inline constexpr const char *showTodoModule = "settings.showTodoModule";
inline constexpr const char *showMediaModule = "settings.showMediaModule";
inline constexpr const char *showMusicTrackName = "settings.showMusicTrackName";
inline constexpr const char *showMusicLyrics = "settings.showMusicLyrics";
inline constexpr const char *allowAppleMusicAccess = "settings.allowAppleMusicAccess";
inline constexpr const char *allowSpotifyAccess = "settings.allowSpotifyAccess";
inline constexpr const char *allowQQMusicAccess = "settings.allowQQMusicAccess";
inline constexpr const char *allowNetEaseMusicAccess = "settings.allowNetEaseMusicAccess";
inline constexpr const char *showDesktopLyrics = "settings.showDesktopLyrics";
inline constexpr const char *lyricsPresentationMode = "settings.lyricsPresentationMode";
inline constexpr const char *capsuleLyricsWidth = "settings.capsuleLyricsWidth";
inline constexpr const char *capsuleLyricsFontSize = "settings.capsuleLyricsFontSize";
inline constexpr const char *menuBarLyricsWidth = "settings.menuBarLyricsWidth";
inline constexpr const char *menuBarLyricsShowsPlaybackControls = "settings.menuBarLyricsShowsPlaybackControls";
inline constexpr const char *desktopLyricsPosition = "settings.desktopLyricsPosition";
inline constexpr const char *desktopLyricsInteractionEnabled = "settings.desktopLyricsInteractionEnabled";
inline constexpr const char *desktopLyricsColorMode = "settings.desktopLyricsColorMode";
inline constexpr const char *desktopLyricsLineCount = "settings.desktopLyricsLineCount";
inline constexpr const char *showQuickAppsModule = "settings.showQuickAppsModule";
inline constexpr const char *quickAppsColumnCount = "settings.quickAppsColumnCount";
inline constexpr const char *showShortcutsModule = "settings.showShortcutsModule";
inline constexpr const char *showImageCardModule = "settings.showImageCardModule";
inline constexpr const char *showDeviceInfoModule = "settings.showDeviceInfoModule";
inline constexpr const char *showMirrorModule = "settings.showMirrorModule";
inline constexpr const char *imageCardPath = "settings.imageCardPath";
inline constexpr const char *imageCardBookmarkData = "settings.imageCardBookmarkData";
inline constexpr const char *fileDataLocation = "settings.fileDataLocation";
inline constexpr const char *openSpeed = "settings.openSpeed";
inline constexpr const char *closeSpeed = "settings.closeSpeed";
inline constexpr const char *closeDelay = "settings.closeDelay";
inline constexpr const char *moduleOrder = "settings.moduleOrder";
inline constexpr const char *compactLeftSideIcon = "settings.compactLeftSideIcon";
inline constexpr const char *compactRightSideIcon = "settings.compactRightSideIcon";
// Written from `language` for the system's language list.
inline constexpr const char *appleLanguages = "AppleLanguages";
} // namespace SettingsKey

// Every user setting of the application, in one observable object on the
// main thread.
//
// Each stored property is read once at construction (a missing, mistyped or
// unrecognised value gives its default; a few values are limited or migrated)
// and written back under its own "settings." key on every assignment, changed
// or not. Every assignment emits the property's own `…Changed(value)` signal
// and then `changed()`. A few properties are runtime values and are never
// stored: `launchAtLoginError`, the three settings-page triggers,
// `islandWidth`, `islandHeight`, `expandedWidthLimit` and
// `expandedTopNotchHeight`.
//
// Setters with more to them:
// - `language` also writes "AppleLanguages".
// - `showDesktopLyrics` and `lyricsPresentationMode` keep `showMusicLyrics`
//   equal to (showDesktopLyrics and mode == capsule).
// - `foregroundHoldDuration` (0.5 … 2.0) and `menuBarLyricsWidth`
//   (100 … 200) settle: the assigned value is published, then the limited one
//   when it differs; the key holds the limited value. A value that is not
//   finite is replaced by the default (1.0, 200) first.
// - `capsuleLyricsWidth` (400 … 650, not finite → 460) and
//   `capsuleLyricsFontSize` (10 … 13, not finite → 11): the assigned value is
//   published, then the limited one when it differs; the key holds the
//   limited value.
// - `fileDataLocation` is stored as a dictionary.
// - `launchAtLogin` mirrors the login item and changes only through
//   `setLaunchAtLogin(bool)`, which registers or unregisters it.
// `hideMenuBar` is stored and reset but has no effect on this desktop.
class IslandSettings : public QObject {
    Q_OBJECT
public:
    // Reads every setting from `defaults` (which must outlive the object).
    // Login-item status comes from LoginItemService::shared().
    explicit IslandSettings(UserDefaults &defaults, QObject *parent = nullptr);
    IslandSettings(UserDefaults &defaults, LoginItemService &loginItems, QObject *parent = nullptr);
    ~IslandSettings() override;

    UserDefaults &defaults() const { return m_defaults; }

    AppFontPreference fontPreference() const { return m_fontPreference; }
    void setFontPreference(AppFontPreference value);
    bool isIslandEnabled() const { return m_isIslandEnabled; }
    void setIsIslandEnabled(bool value);
    bool showCustomCompactIcons() const { return m_showCustomCompactIcons; }
    void setShowCustomCompactIcons(bool value);
    IslandLanguage language() const { return m_language; }
    void setLanguage(IslandLanguage value);
    bool launchAtLogin() const { return m_launchAtLogin; }
    const std::optional<QString> &launchAtLoginError() const { return m_launchAtLoginError; }
    void setLaunchAtLoginError(const std::optional<QString> &value);
    bool hideMenuBar() const { return m_hideMenuBar; }
    void setHideMenuBar(bool value);
    bool showPinButton() const { return m_showPinButton; }
    void setShowPinButton(bool value);
    bool hideInFullscreen() const { return m_hideInFullscreen; }
    void setHideInFullscreen(bool value);
    IslandBounceLevel bounceLevel() const { return m_bounceLevel; }
    void setBounceLevel(IslandBounceLevel value);
    IslandExpansionMode expansionMode() const { return m_expansionMode; }
    void setExpansionMode(IslandExpansionMode value);
    double hoverExpansionDelay() const { return m_hoverExpansionDelay; }
    void setHoverExpansionDelay(double value);
    bool foregroundAppLinkEnabled() const { return m_foregroundAppLinkEnabled; }
    void setForegroundAppLinkEnabled(bool value);
    ForegroundAppPromptDisplayMode foregroundAppPromptDisplayMode() const { return m_foregroundAppPromptDisplayMode; }
    void setForegroundAppPromptDisplayMode(ForegroundAppPromptDisplayMode value);
    double foregroundHoldDuration() const { return m_foregroundHoldDuration; }
    void setForegroundHoldDuration(double value);
    TrackpadFeedbackMode trackpadFeedbackMode() const { return m_trackpadFeedbackMode; }
    void setTrackpadFeedbackMode(TrackpadFeedbackMode value);
    const QString &preferredDisplayID() const { return m_preferredDisplayID; }
    void setPreferredDisplayID(const QString &value);
    double floatingHorizontalPosition() const { return m_floatingHorizontalPosition; }
    void setFloatingHorizontalPosition(double value);
    IslandDisplayStrategy displayStrategy() const { return m_displayStrategy; }
    void setDisplayStrategy(IslandDisplayStrategy value);
    bool showWeatherModule() const { return m_showWeatherModule; }
    void setShowWeatherModule(bool value);
    bool showTodoModule() const { return m_showTodoModule; }
    void setShowTodoModule(bool value);
    bool showMediaModule() const { return m_showMediaModule; }
    void setShowMediaModule(bool value);
    bool showMusicTrackName() const { return m_showMusicTrackName; }
    void setShowMusicTrackName(bool value);
    bool showMusicLyrics() const { return m_showMusicLyrics; }
    void setShowMusicLyrics(bool value);
    bool allowAppleMusicAccess() const { return m_allowAppleMusicAccess; }
    void setAllowAppleMusicAccess(bool value);
    bool allowSpotifyAccess() const { return m_allowSpotifyAccess; }
    void setAllowSpotifyAccess(bool value);
    bool allowQQMusicAccess() const { return m_allowQQMusicAccess; }
    void setAllowQQMusicAccess(bool value);
    bool allowNetEaseMusicAccess() const { return m_allowNetEaseMusicAccess; }
    void setAllowNetEaseMusicAccess(bool value);
    bool showDesktopLyrics() const { return m_showDesktopLyrics; }
    void setShowDesktopLyrics(bool value);
    LyricsPresentationMode lyricsPresentationMode() const { return m_lyricsPresentationMode; }
    void setLyricsPresentationMode(LyricsPresentationMode value);
    double capsuleLyricsWidth() const { return m_capsuleLyricsWidth; }
    void setCapsuleLyricsWidth(double value);
    double capsuleLyricsFontSize() const { return m_capsuleLyricsFontSize; }
    void setCapsuleLyricsFontSize(double value);
    double menuBarLyricsWidth() const { return m_menuBarLyricsWidth; }
    void setMenuBarLyricsWidth(double value);
    bool menuBarLyricsShowsPlaybackControls() const { return m_menuBarLyricsShowsPlaybackControls; }
    void setMenuBarLyricsShowsPlaybackControls(bool value);
    DesktopLyricsPosition desktopLyricsPosition() const { return m_desktopLyricsPosition; }
    void setDesktopLyricsPosition(DesktopLyricsPosition value);
    bool desktopLyricsInteractionEnabled() const { return m_desktopLyricsInteractionEnabled; }
    void setDesktopLyricsInteractionEnabled(bool value);
    DesktopLyricsColorMode desktopLyricsColorMode() const { return m_desktopLyricsColorMode; }
    void setDesktopLyricsColorMode(DesktopLyricsColorMode value);
    DesktopLyricsLineCount desktopLyricsLineCount() const { return m_desktopLyricsLineCount; }
    void setDesktopLyricsLineCount(DesktopLyricsLineCount value);
    bool showQuickAppsModule() const { return m_showQuickAppsModule; }
    void setShowQuickAppsModule(bool value);
    QuickAppsColumnCount quickAppsColumnCount() const { return m_quickAppsColumnCount; }
    void setQuickAppsColumnCount(QuickAppsColumnCount value);
    bool showShortcutsModule() const { return m_showShortcutsModule; }
    void setShowShortcutsModule(bool value);
    bool showImageCardModule() const { return m_showImageCardModule; }
    void setShowImageCardModule(bool value);
    bool showDeviceInfoModule() const { return m_showDeviceInfoModule; }
    void setShowDeviceInfoModule(bool value);
    bool showMirrorModule() const { return m_showMirrorModule; }
    void setShowMirrorModule(bool value);
    const QString &imageCardPath() const { return m_imageCardPath; }
    void setImageCardPath(const QString &value);
    const QByteArray &imageCardBookmarkData() const { return m_imageCardBookmarkData; }
    void setImageCardBookmarkData(const QByteArray &value);
    const FileDataLocation &fileDataLocation() const { return m_fileDataLocation; }
    void setFileDataLocation(const FileDataLocation &value);
    bool quickAppsSettingsTrigger() const { return m_quickAppsSettingsTrigger; }
    void setQuickAppsSettingsTrigger(bool value);
    bool shortcutsSettingsTrigger() const { return m_shortcutsSettingsTrigger; }
    void setShortcutsSettingsTrigger(bool value);
    bool clipboardSettingsTrigger() const { return m_clipboardSettingsTrigger; }
    void setClipboardSettingsTrigger(bool value);
    double openSpeed() const { return m_openSpeed; }
    void setOpenSpeed(double value);
    double closeSpeed() const { return m_closeSpeed; }
    void setCloseSpeed(double value);
    double closeDelay() const { return m_closeDelay; }
    void setCloseDelay(double value);
    double islandWidth() const { return m_islandWidth; }
    void setIslandWidth(double value);
    double islandHeight() const { return m_islandHeight; }
    void setIslandHeight(double value);
    const QStringList &moduleOrder() const { return m_moduleOrder; }
    void setModuleOrder(const QStringList &value);
    SettingsHomeSideIcon compactLeftSideIcon() const { return m_compactLeftSideIcon; }
    void setCompactLeftSideIcon(SettingsHomeSideIcon value);
    SettingsHomeSideIcon compactRightSideIcon() const { return m_compactRightSideIcon; }
    void setCompactRightSideIcon(SettingsHomeSideIcon value);
    double expandedWidthLimit() const { return m_expandedWidthLimit; }
    void setExpandedWidthLimit(double value);
    double expandedTopNotchHeight() const { return m_expandedTopNotchHeight; }
    void setExpandedTopNotchHeight(double value);

    // The island's spring: response `openSpeed`, damping by `bounceLevel`
    // (subtle 0.97, standard 0.91, lively 0.86), blend 0.06 s.
    SpringParameters springAnimation() const;
    static double dampingFraction(IslandBounceLevel level);

    // Restores the general group in its fixed order, each through its setter
    // (launch at login is switched off through `setLaunchAtLogin(false)`).
    void resetGeneralSettings();

    // Registers (true) or unregisters (false) the login item, then takes
    // `launchAtLogin` from the item's status and stores it. Sets
    // `launchAtLoginError` to the message for the user when the change needs
    // approval or failed; failures are also recorded in the diagnostics store
    // and logged.
    void setLaunchAtLogin(bool enabled);

    // Writes "AppleLanguages": ["en"] for english, ["zh-Hans"] for chinese.
    // Construction and `setLanguage` call it; the application may call it
    // again at start.
    static void writeSystemLanguageList(UserDefaults &defaults, IslandLanguage language);
    // Removes "settings.islandWidth", "settings.islandHeight" and
    // "settings.hideDock". Construction calls it; calling it again is harmless.
    static void removeObsoleteKeys(UserDefaults &defaults);

Q_SIGNALS:
    // After every assignment of any property (after its own signal).
    void changed();

    void fontPreferenceChanged(AppFontPreference value);
    void isIslandEnabledChanged(bool value);
    void showCustomCompactIconsChanged(bool value);
    void languageChanged(IslandLanguage value);
    void launchAtLoginChanged(bool value);
    void launchAtLoginErrorChanged(const std::optional<QString> &value);
    void hideMenuBarChanged(bool value);
    void showPinButtonChanged(bool value);
    void hideInFullscreenChanged(bool value);
    void bounceLevelChanged(IslandBounceLevel value);
    void expansionModeChanged(IslandExpansionMode value);
    void hoverExpansionDelayChanged(double value);
    void foregroundAppLinkEnabledChanged(bool value);
    void foregroundAppPromptDisplayModeChanged(ForegroundAppPromptDisplayMode value);
    void foregroundHoldDurationChanged(double value);
    void trackpadFeedbackModeChanged(TrackpadFeedbackMode value);
    void preferredDisplayIDChanged(const QString &value);
    void floatingHorizontalPositionChanged(double value);
    void displayStrategyChanged(IslandDisplayStrategy value);
    void showWeatherModuleChanged(bool value);
    void showTodoModuleChanged(bool value);
    void showMediaModuleChanged(bool value);
    void showMusicTrackNameChanged(bool value);
    void showMusicLyricsChanged(bool value);
    void allowAppleMusicAccessChanged(bool value);
    void allowSpotifyAccessChanged(bool value);
    void allowQQMusicAccessChanged(bool value);
    void allowNetEaseMusicAccessChanged(bool value);
    void showDesktopLyricsChanged(bool value);
    void lyricsPresentationModeChanged(LyricsPresentationMode value);
    void capsuleLyricsWidthChanged(double value);
    void capsuleLyricsFontSizeChanged(double value);
    void menuBarLyricsWidthChanged(double value);
    void menuBarLyricsShowsPlaybackControlsChanged(bool value);
    void desktopLyricsPositionChanged(DesktopLyricsPosition value);
    void desktopLyricsInteractionEnabledChanged(bool value);
    void desktopLyricsColorModeChanged(DesktopLyricsColorMode value);
    void desktopLyricsLineCountChanged(DesktopLyricsLineCount value);
    void showQuickAppsModuleChanged(bool value);
    void quickAppsColumnCountChanged(QuickAppsColumnCount value);
    void showShortcutsModuleChanged(bool value);
    void showImageCardModuleChanged(bool value);
    void showDeviceInfoModuleChanged(bool value);
    void showMirrorModuleChanged(bool value);
    void imageCardPathChanged(const QString &value);
    void imageCardBookmarkDataChanged(const QByteArray &value);
    void fileDataLocationChanged(const FileDataLocation &value);
    void quickAppsSettingsTriggerChanged(bool value);
    void shortcutsSettingsTriggerChanged(bool value);
    void clipboardSettingsTriggerChanged(bool value);
    void openSpeedChanged(double value);
    void closeSpeedChanged(double value);
    void closeDelayChanged(double value);
    void islandWidthChanged(double value);
    void islandHeightChanged(double value);
    void moduleOrderChanged(const QStringList &value);
    void compactLeftSideIconChanged(SettingsHomeSideIcon value);
    void compactRightSideIconChanged(SettingsHomeSideIcon value);
    void expandedWidthLimitChanged(double value);
    void expandedTopNotchHeightChanged(double value);

private:
    void load();
    void synchronizeLyricsPresentation();
    void synchronizeLaunchAtLoginStatus();
    void assignLaunchAtLogin(bool value);

    UserDefaults &m_defaults;
    LoginItemService &m_loginItems;

    AppFontPreference m_fontPreference = AppFontPreference::system;
    bool m_isIslandEnabled = true;
    bool m_showCustomCompactIcons = true;
    IslandLanguage m_language = IslandLanguage::chinese;
    bool m_launchAtLogin = false;
    std::optional<QString> m_launchAtLoginError = std::nullopt;
    bool m_hideMenuBar = false;
    bool m_showPinButton = true;
    bool m_hideInFullscreen = true;
    IslandBounceLevel m_bounceLevel = IslandBounceLevel::standard;
    IslandExpansionMode m_expansionMode = IslandExpansionMode::hover;
    double m_hoverExpansionDelay = 0.42;
    bool m_foregroundAppLinkEnabled = false;
    ForegroundAppPromptDisplayMode m_foregroundAppPromptDisplayMode = ForegroundAppPromptDisplayMode::applicationName;
    double m_foregroundHoldDuration = 1.0;
    TrackpadFeedbackMode m_trackpadFeedbackMode = TrackpadFeedbackMode::single;
    QString m_preferredDisplayID = QString();
    double m_floatingHorizontalPosition = 0.5;
    IslandDisplayStrategy m_displayStrategy = IslandDisplayStrategy::main;
    bool m_showWeatherModule = true;
    bool m_showTodoModule = false;
    bool m_showMediaModule = false;
    bool m_showMusicTrackName = true;
    bool m_showMusicLyrics = false;
    bool m_allowAppleMusicAccess = true;
    bool m_allowSpotifyAccess = false;
    bool m_allowQQMusicAccess = false;
    bool m_allowNetEaseMusicAccess = false;
    bool m_showDesktopLyrics = false;
    LyricsPresentationMode m_lyricsPresentationMode = LyricsPresentationMode::capsule;
    double m_capsuleLyricsWidth = 460;
    double m_capsuleLyricsFontSize = 11;
    double m_menuBarLyricsWidth = 200;
    bool m_menuBarLyricsShowsPlaybackControls = true;
    DesktopLyricsPosition m_desktopLyricsPosition = DesktopLyricsPosition::bottomLeft;
    bool m_desktopLyricsInteractionEnabled = false;
    DesktopLyricsColorMode m_desktopLyricsColorMode = DesktopLyricsColorMode::automatic;
    DesktopLyricsLineCount m_desktopLyricsLineCount = DesktopLyricsLineCount::five;
    bool m_showQuickAppsModule = false;
    QuickAppsColumnCount m_quickAppsColumnCount = QuickAppsColumnCount::two;
    bool m_showShortcutsModule = false;
    bool m_showImageCardModule = true;
    bool m_showDeviceInfoModule = true;
    bool m_showMirrorModule = false;
    QString m_imageCardPath = QString();
    QByteArray m_imageCardBookmarkData = QByteArray();
    FileDataLocation m_fileDataLocation;
    bool m_quickAppsSettingsTrigger = false;
    bool m_shortcutsSettingsTrigger = false;
    bool m_clipboardSettingsTrigger = false;
    double m_openSpeed = 0.59;
    double m_closeSpeed = 0.59;
    double m_closeDelay = 0;
    double m_islandWidth = 900;
    double m_islandHeight = 240;
    QStringList m_moduleOrder = QStringList();
    SettingsHomeSideIcon m_compactLeftSideIcon = SettingsHomeSideIcon::weather;
    SettingsHomeSideIcon m_compactRightSideIcon = SettingsHomeSideIcon::battery;
    double m_expandedWidthLimit = std::numeric_limits<double>::max();
    double m_expandedTopNotchHeight = 0;
};
