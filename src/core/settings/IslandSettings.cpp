#include "core/settings/IslandSettings.h"

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/LoginItemService.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace Key = SettingsKey;

namespace {

constexpr double kDefaultHoverExpansionDelay = 0.42;
constexpr double kDefaultForegroundHoldDuration = 1.0;
constexpr double kDefaultFloatingHorizontalPosition = 0.5;
constexpr double kDefaultCapsuleLyricsWidth = 460;
constexpr double kDefaultCapsuleLyricsFontSize = 11;
constexpr double kDefaultMenuBarLyricsWidth = 220; // before its limits
constexpr double kDefaultMotionSpeed = 0.59;
constexpr double kLegacyMotionSpeed = 0.36;
constexpr double kMigratedMotionSpeed = 0.5;

// "At or below the lower bound gives the lower bound, above the upper bound
// gives the upper bound."
double bounded(double value, double lower, double upper)
{
    if (value <= lower)
        return lower;
    if (value > upper)
        return upper;
    return value;
}

double finiteOr(std::optional<double> value, double fallback)
{
    return value && std::isfinite(*value) ? *value : fallback;
}

template <typename E>
E readText(const UserDefaults &defaults, const char *key, E fallback)
{
    if (const auto text = defaults.stringValue(QLatin1String(key)))
        return fromRaw<E>(*text).value_or(fallback);
    return fallback;
}

} // namespace

IslandSettings::IslandSettings(UserDefaults &defaults, QObject *parent)
    : IslandSettings(defaults, LoginItemService::shared(), parent)
{
}

IslandSettings::IslandSettings(UserDefaults &defaults, LoginItemService &loginItems, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_loginItems(loginItems)
{
    load();
}

IslandSettings::~IslandSettings() = default;

void IslandSettings::load()
{
    const UserDefaults &d = m_defaults;
    auto boolOr = [&](const char *key, bool fallback) { return d.boolValue(QLatin1String(key)).value_or(fallback); };
    auto doubleOr = [&](const char *key, double fallback) {
        return d.doubleValue(QLatin1String(key)).value_or(fallback);
    };

    // Runtime values keep their initialisers.
    m_fontPreference = readText(d, Key::fontPreference, AppFontPreference::system);
    m_isIslandEnabled = boolOr(Key::isIslandEnabled, true);
    m_showCustomCompactIcons = boolOr(Key::showCustomCompactIcons, true);
    m_language = readText(d, Key::language, IslandLanguage::chinese);
    writeSystemLanguageList(m_defaults, m_language);

    m_launchAtLogin = m_loginItems.status() == LoginItemService::Status::enabled;
    m_defaults.setBool(QLatin1String(Key::launchAtLogin), m_launchAtLogin);

    m_hideMenuBar = boolOr(Key::hideMenuBar, false);
    m_showPinButton = boolOr(Key::showPinButton, true);
    m_hideInFullscreen = boolOr(Key::hideInFullscreen, true);
    m_bounceLevel = readText(d, Key::bounceLevel, IslandBounceLevel::standard);
    m_expansionMode = readText(d, Key::expansionMode, IslandExpansionMode::hover);
    m_hoverExpansionDelay = finiteOr(d.doubleValue(QLatin1String(Key::hoverExpansionDelay)), kDefaultHoverExpansionDelay);
    m_foregroundAppLinkEnabled = boolOr(Key::foregroundAppLinkEnabled, false);
    m_foregroundAppPromptDisplayMode = readText(d, Key::foregroundAppPromptDisplayMode,
                                                ForegroundAppPromptDisplayMode::applicationName);
    m_foregroundHoldDuration = finiteOr(d.doubleValue(QLatin1String(Key::foregroundHoldDuration)),
                                        kDefaultForegroundHoldDuration);
    m_trackpadFeedbackMode = readText(d, Key::trackpadFeedbackMode, TrackpadFeedbackMode::single);
    m_preferredDisplayID = d.stringValue(QLatin1String(Key::preferredDisplayID)).value_or(QString());
    m_floatingHorizontalPosition = doubleOr(Key::floatingHorizontalPosition, kDefaultFloatingHorizontalPosition);
    m_displayStrategy = readText(d, Key::displayStrategy, IslandDisplayStrategy::main);

    m_showWeatherModule = boolOr(Key::showWeatherModule, true);
    m_showTodoModule = boolOr(Key::showTodoModule, false);
    m_showMediaModule = boolOr(Key::showMediaModule, false);
    m_showMusicTrackName = boolOr(Key::showMusicTrackName, true);
    m_allowAppleMusicAccess = boolOr(Key::allowAppleMusicAccess, true);
    m_allowSpotifyAccess = boolOr(Key::allowSpotifyAccess, false);
    m_allowQQMusicAccess = boolOr(Key::allowQQMusicAccess, false);
    m_allowNetEaseMusicAccess = boolOr(Key::allowNetEaseMusicAccess, false);

    // Lyrics switches, migrating the older pair of switches.
    m_showMusicLyrics = boolOr(Key::showMusicLyrics, false);
    const bool storedDesktopLyrics = d.boolValue(QLatin1String(Key::showDesktopLyrics)) == std::optional<bool>(true);
    m_showDesktopLyrics = storedDesktopLyrics ? true : m_showMusicLyrics;
    m_lyricsPresentationMode = readText(d, Key::lyricsPresentationMode, storedDesktopLyrics
                                                                            ? LyricsPresentationMode::desktop
                                                                            : LyricsPresentationMode::capsule);

    m_capsuleLyricsWidth = doubleOr(Key::capsuleLyricsWidth, kDefaultCapsuleLyricsWidth);
    m_capsuleLyricsFontSize = doubleOr(Key::capsuleLyricsFontSize, kDefaultCapsuleLyricsFontSize);
    m_menuBarLyricsWidth = finiteOr(d.doubleValue(QLatin1String(Key::menuBarLyricsWidth)), kDefaultMenuBarLyricsWidth);
    m_menuBarLyricsShowsPlaybackControls = boolOr(Key::menuBarLyricsShowsPlaybackControls, true);
    m_desktopLyricsPosition = readText(d, Key::desktopLyricsPosition, DesktopLyricsPosition::bottomLeft);
    m_desktopLyricsInteractionEnabled = boolOr(Key::desktopLyricsInteractionEnabled, false);
    m_desktopLyricsColorMode = readText(d, Key::desktopLyricsColorMode, DesktopLyricsColorMode::automatic);

    // Limits at load (the stored keys keep their content).
    m_foregroundHoldDuration = bounded(m_foregroundHoldDuration, 0.5, 2.0);
    if (std::isnan(m_floatingHorizontalPosition) || m_floatingHorizontalPosition < 0)
        m_floatingHorizontalPosition = 0;
    else if (m_floatingHorizontalPosition > 1)
        m_floatingHorizontalPosition = 1;
    m_capsuleLyricsWidth = std::isfinite(m_capsuleLyricsWidth) ? bounded(m_capsuleLyricsWidth, 400, 650)
                                                               : kDefaultCapsuleLyricsWidth;
    m_capsuleLyricsFontSize = std::isfinite(m_capsuleLyricsFontSize) ? bounded(m_capsuleLyricsFontSize, 10, 13)
                                                                     : kDefaultCapsuleLyricsFontSize;
    m_menuBarLyricsWidth = bounded(m_menuBarLyricsWidth, 100, 200);

    m_desktopLyricsLineCount = d.integerValue(QLatin1String(Key::desktopLyricsLineCount)).value_or(0) == 3
                                   ? DesktopLyricsLineCount::three
                                   : DesktopLyricsLineCount::five;
    m_quickAppsColumnCount = d.integerValue(QLatin1String(Key::quickAppsColumnCount)) == std::optional<qint64>(3)
                                 ? QuickAppsColumnCount::three
                                 : QuickAppsColumnCount::two;

    m_showQuickAppsModule = boolOr(Key::showQuickAppsModule, false);
    m_showShortcutsModule = boolOr(Key::showShortcutsModule, false);
    m_showImageCardModule = boolOr(Key::showImageCardModule, true);
    m_showDeviceInfoModule = boolOr(Key::showDeviceInfoModule, true);
    m_showMirrorModule = boolOr(Key::showMirrorModule, false);

    m_imageCardPath = d.stringValue(QLatin1String(Key::imageCardPath)).value_or(QString());
    m_imageCardBookmarkData = d.dataValue(QLatin1String(Key::imageCardBookmarkData)).value_or(QByteArray());

    m_fileDataLocation = FileDataLocation::defaultLocation();
    if (const auto stored = d.dictionaryValue(QLatin1String(Key::fileDataLocation))) {
        if (auto decoded = FileDataLocation::decode(*stored))
            m_fileDataLocation = std::move(*decoded);
    }

    // Motion times; a stored 0.36 (an older default) becomes 0.5.
    auto motionSpeed = [&](const char *key) {
        const double value = finiteOr(d.doubleValue(QLatin1String(key)), kDefaultMotionSpeed);
        return std::fabs(value - kLegacyMotionSpeed) <= 0.0001 ? kMigratedMotionSpeed : value;
    };
    m_openSpeed = motionSpeed(Key::openSpeed);
    m_closeSpeed = motionSpeed(Key::closeSpeed);
    m_closeDelay = finiteOr(d.doubleValue(QLatin1String(Key::closeDelay)), 0);
    m_islandWidth = 900;
    m_islandHeight = 240;

    m_moduleOrder = d.stringArrayValue(QLatin1String(Key::moduleOrder)).value_or(QStringList());

    const QString left = d.stringValue(QLatin1String(Key::compactLeftSideIcon)).value_or(QString());
    const QString right = d.stringValue(QLatin1String(Key::compactRightSideIcon)).value_or(QString());
    m_compactLeftSideIcon = SideIcons::fromStored(left, SideIcons::leftFallback);
    m_compactRightSideIcon = SideIcons::fromStored(right, SideIcons::rightFallback);

    removeObsoleteKeys(m_defaults);
    synchronizeLyricsPresentation();
    // The menu bar's presentation options have no counterpart on this
    // desktop; `hideMenuBar` is only kept.
}

// ---- setters with effects -------------------------------------------------

void IslandSettings::setLanguage(IslandLanguage value)
{
    m_language = value;
    Q_EMIT languageChanged(m_language);
    Q_EMIT changed();
    m_defaults.setString(QLatin1String(Key::language), toRaw(m_language));
    writeSystemLanguageList(m_defaults, m_language);
}

void IslandSettings::setShowDesktopLyrics(bool value)
{
    m_showDesktopLyrics = value;
    Q_EMIT showDesktopLyricsChanged(m_showDesktopLyrics);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::showDesktopLyrics), m_showDesktopLyrics);
    synchronizeLyricsPresentation();
}

void IslandSettings::setLyricsPresentationMode(LyricsPresentationMode value)
{
    m_lyricsPresentationMode = value;
    Q_EMIT lyricsPresentationModeChanged(m_lyricsPresentationMode);
    Q_EMIT changed();
    m_defaults.setString(QLatin1String(Key::lyricsPresentationMode), toRaw(m_lyricsPresentationMode));
    synchronizeLyricsPresentation();
}

void IslandSettings::synchronizeLyricsPresentation()
{
    const bool wanted = m_showDesktopLyrics && m_lyricsPresentationMode == LyricsPresentationMode::capsule;
    if (m_showMusicLyrics != wanted)
        setShowMusicLyrics(wanted);
}

// Settling assignment: publish, then either settle to the limited value
// (which writes) or write the current value.
void IslandSettings::setForegroundHoldDuration(double value)
{
    if (!std::isfinite(value))
        value = kDefaultForegroundHoldDuration;
    m_foregroundHoldDuration = value;
    Q_EMIT foregroundHoldDurationChanged(m_foregroundHoldDuration);
    Q_EMIT changed();
    const double limited = bounded(value, 0.5, 2.0);
    if (limited != m_foregroundHoldDuration)
        setForegroundHoldDuration(limited);
    else
        m_defaults.setDouble(QLatin1String(Key::foregroundHoldDuration), m_foregroundHoldDuration);
}

void IslandSettings::setMenuBarLyricsWidth(double value)
{
    if (!std::isfinite(value))
        value = bounded(kDefaultMenuBarLyricsWidth, 100, 200);
    m_menuBarLyricsWidth = value;
    Q_EMIT menuBarLyricsWidthChanged(m_menuBarLyricsWidth);
    Q_EMIT changed();
    const double limited = bounded(value, 100, 200);
    if (limited != m_menuBarLyricsWidth)
        setMenuBarLyricsWidth(limited);
    else
        m_defaults.setDouble(QLatin1String(Key::menuBarLyricsWidth), m_menuBarLyricsWidth);
}

// Limit-then-write assignment: publish, settle to the limited value when it
// differs, then write the current value.
void IslandSettings::setCapsuleLyricsWidth(double value)
{
    m_capsuleLyricsWidth = value;
    Q_EMIT capsuleLyricsWidthChanged(m_capsuleLyricsWidth);
    Q_EMIT changed();
    const double limited = std::isfinite(value) ? bounded(value, 400, 650) : kDefaultCapsuleLyricsWidth;
    if (limited != m_capsuleLyricsWidth)
        setCapsuleLyricsWidth(limited);
    m_defaults.setDouble(QLatin1String(Key::capsuleLyricsWidth), m_capsuleLyricsWidth);
}

void IslandSettings::setCapsuleLyricsFontSize(double value)
{
    m_capsuleLyricsFontSize = value;
    Q_EMIT capsuleLyricsFontSizeChanged(m_capsuleLyricsFontSize);
    Q_EMIT changed();
    const double limited = std::isfinite(value) ? bounded(value, 10, 13) : kDefaultCapsuleLyricsFontSize;
    if (limited != m_capsuleLyricsFontSize)
        setCapsuleLyricsFontSize(limited);
    m_defaults.setDouble(QLatin1String(Key::capsuleLyricsFontSize), m_capsuleLyricsFontSize);
}

void IslandSettings::setFileDataLocation(const FileDataLocation &value)
{
    m_fileDataLocation = value;
    Q_EMIT fileDataLocationChanged(m_fileDataLocation);
    Q_EMIT changed();
    m_defaults.setDictionary(QLatin1String(Key::fileDataLocation), m_fileDataLocation.encode());
}

// ---- springs, reset, login item, start-up helpers ---------------------------

double IslandSettings::dampingFraction(IslandBounceLevel level)
{
    switch (level) {
    case IslandBounceLevel::subtle:
        return 0.97;
    case IslandBounceLevel::standard:
        return 0.91;
    case IslandBounceLevel::lively:
        return 0.86;
    }
    return 0.91;
}

SpringParameters IslandSettings::springAnimation() const
{
    SpringParameters spring;
    spring.response = m_openSpeed;
    spring.dampingFraction = dampingFraction(m_bounceLevel);
    spring.blendDuration = 0.06;
    return spring;
}

void IslandSettings::resetGeneralSettings()
{
    setFontPreference(AppFontPreference::system);
    setLanguage(IslandLanguage::chinese);
    setHideMenuBar(false);
    setLaunchAtLogin(false);
    setIsIslandEnabled(true);
    setShowCustomCompactIcons(true);
    setIslandWidth(900);
    setIslandHeight(240);
    setOpenSpeed(kDefaultMotionSpeed);
    setCloseSpeed(kDefaultMotionSpeed);
    setBounceLevel(IslandBounceLevel::standard);
    setExpansionMode(IslandExpansionMode::hover);
    setHoverExpansionDelay(kDefaultHoverExpansionDelay);
    setShowPinButton(true);
    setForegroundAppLinkEnabled(false);
    setForegroundAppPromptDisplayMode(ForegroundAppPromptDisplayMode::applicationName);
    setForegroundHoldDuration(kDefaultForegroundHoldDuration);
    setTrackpadFeedbackMode(TrackpadFeedbackMode::single);
    setHideInFullscreen(true);
    setPreferredDisplayID(QString());
    setFloatingHorizontalPosition(kDefaultFloatingHorizontalPosition);
    setDisplayStrategy(IslandDisplayStrategy::main);
}

void IslandSettings::assignLaunchAtLogin(bool value)
{
    m_launchAtLogin = value;
    Q_EMIT launchAtLoginChanged(m_launchAtLogin);
    Q_EMIT changed();
}

void IslandSettings::synchronizeLaunchAtLoginStatus()
{
    assignLaunchAtLogin(m_loginItems.status() == LoginItemService::Status::enabled);
    m_defaults.setBool(QLatin1String(Key::launchAtLogin), m_launchAtLogin);
}

void IslandSettings::setLaunchAtLogin(bool enabled)
{
    setLaunchAtLoginError(std::nullopt);
    const std::optional<LoginItemError> failure = enabled ? m_loginItems.registerItem()
                                                          : m_loginItems.unregisterItem();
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

void IslandSettings::writeSystemLanguageList(UserDefaults &defaults, IslandLanguage language)
{
    const QString code = language == IslandLanguage::english ? QStringLiteral("en") : QStringLiteral("zh-Hans");
    defaults.setStringArray(QLatin1String(Key::appleLanguages), QStringList{code});
}

void IslandSettings::removeObsoleteKeys(UserDefaults &defaults)
{
    for (const char *key : {"settings.islandWidth", "settings.islandHeight", "settings.hideDock"})
        defaults.remove(QLatin1String(key));
}

// ---- plain setters ----------------------------------------------------------

void IslandSettings::setFontPreference(AppFontPreference value)
{
    m_fontPreference = value;
    Q_EMIT fontPreferenceChanged(m_fontPreference);
    Q_EMIT changed();
    m_defaults.setString(QLatin1String(Key::fontPreference), toRaw(m_fontPreference));
}

void IslandSettings::setIsIslandEnabled(bool value)
{
    m_isIslandEnabled = value;
    Q_EMIT isIslandEnabledChanged(m_isIslandEnabled);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::isIslandEnabled), m_isIslandEnabled);
}

void IslandSettings::setShowCustomCompactIcons(bool value)
{
    m_showCustomCompactIcons = value;
    Q_EMIT showCustomCompactIconsChanged(m_showCustomCompactIcons);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::showCustomCompactIcons), m_showCustomCompactIcons);
}

void IslandSettings::setLaunchAtLoginError(const std::optional<QString> &value)
{
    m_launchAtLoginError = value;
    Q_EMIT launchAtLoginErrorChanged(m_launchAtLoginError);
    Q_EMIT changed();
}

void IslandSettings::setHideMenuBar(bool value)
{
    m_hideMenuBar = value;
    Q_EMIT hideMenuBarChanged(m_hideMenuBar);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::hideMenuBar), m_hideMenuBar);
}

void IslandSettings::setShowPinButton(bool value)
{
    m_showPinButton = value;
    Q_EMIT showPinButtonChanged(m_showPinButton);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::showPinButton), m_showPinButton);
}

void IslandSettings::setHideInFullscreen(bool value)
{
    m_hideInFullscreen = value;
    Q_EMIT hideInFullscreenChanged(m_hideInFullscreen);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::hideInFullscreen), m_hideInFullscreen);
}

void IslandSettings::setBounceLevel(IslandBounceLevel value)
{
    m_bounceLevel = value;
    Q_EMIT bounceLevelChanged(m_bounceLevel);
    Q_EMIT changed();
    m_defaults.setString(QLatin1String(Key::bounceLevel), toRaw(m_bounceLevel));
}

void IslandSettings::setExpansionMode(IslandExpansionMode value)
{
    m_expansionMode = value;
    Q_EMIT expansionModeChanged(m_expansionMode);
    Q_EMIT changed();
    m_defaults.setString(QLatin1String(Key::expansionMode), toRaw(m_expansionMode));
}

void IslandSettings::setHoverExpansionDelay(double value)
{
    m_hoverExpansionDelay = value;
    Q_EMIT hoverExpansionDelayChanged(m_hoverExpansionDelay);
    Q_EMIT changed();
    m_defaults.setDouble(QLatin1String(Key::hoverExpansionDelay), m_hoverExpansionDelay);
}

void IslandSettings::setForegroundAppLinkEnabled(bool value)
{
    m_foregroundAppLinkEnabled = value;
    Q_EMIT foregroundAppLinkEnabledChanged(m_foregroundAppLinkEnabled);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::foregroundAppLinkEnabled), m_foregroundAppLinkEnabled);
}

void IslandSettings::setForegroundAppPromptDisplayMode(ForegroundAppPromptDisplayMode value)
{
    m_foregroundAppPromptDisplayMode = value;
    Q_EMIT foregroundAppPromptDisplayModeChanged(m_foregroundAppPromptDisplayMode);
    Q_EMIT changed();
    m_defaults.setString(QLatin1String(Key::foregroundAppPromptDisplayMode), toRaw(m_foregroundAppPromptDisplayMode));
}

void IslandSettings::setTrackpadFeedbackMode(TrackpadFeedbackMode value)
{
    m_trackpadFeedbackMode = value;
    Q_EMIT trackpadFeedbackModeChanged(m_trackpadFeedbackMode);
    Q_EMIT changed();
    m_defaults.setString(QLatin1String(Key::trackpadFeedbackMode), toRaw(m_trackpadFeedbackMode));
}

void IslandSettings::setPreferredDisplayID(const QString &value)
{
    m_preferredDisplayID = value;
    Q_EMIT preferredDisplayIDChanged(m_preferredDisplayID);
    Q_EMIT changed();
    m_defaults.setString(QLatin1String(Key::preferredDisplayID), m_preferredDisplayID);
}

void IslandSettings::setFloatingHorizontalPosition(double value)
{
    m_floatingHorizontalPosition = value;
    Q_EMIT floatingHorizontalPositionChanged(m_floatingHorizontalPosition);
    Q_EMIT changed();
    m_defaults.setDouble(QLatin1String(Key::floatingHorizontalPosition), m_floatingHorizontalPosition);
}

void IslandSettings::setDisplayStrategy(IslandDisplayStrategy value)
{
    m_displayStrategy = value;
    Q_EMIT displayStrategyChanged(m_displayStrategy);
    Q_EMIT changed();
    m_defaults.setString(QLatin1String(Key::displayStrategy), toRaw(m_displayStrategy));
}

void IslandSettings::setShowWeatherModule(bool value)
{
    m_showWeatherModule = value;
    Q_EMIT showWeatherModuleChanged(m_showWeatherModule);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::showWeatherModule), m_showWeatherModule);
}

void IslandSettings::setShowTodoModule(bool value)
{
    m_showTodoModule = value;
    Q_EMIT showTodoModuleChanged(m_showTodoModule);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::showTodoModule), m_showTodoModule);
}

void IslandSettings::setShowMediaModule(bool value)
{
    m_showMediaModule = value;
    Q_EMIT showMediaModuleChanged(m_showMediaModule);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::showMediaModule), m_showMediaModule);
}

void IslandSettings::setShowMusicTrackName(bool value)
{
    m_showMusicTrackName = value;
    Q_EMIT showMusicTrackNameChanged(m_showMusicTrackName);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::showMusicTrackName), m_showMusicTrackName);
}

void IslandSettings::setShowMusicLyrics(bool value)
{
    m_showMusicLyrics = value;
    Q_EMIT showMusicLyricsChanged(m_showMusicLyrics);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::showMusicLyrics), m_showMusicLyrics);
}

void IslandSettings::setAllowAppleMusicAccess(bool value)
{
    m_allowAppleMusicAccess = value;
    Q_EMIT allowAppleMusicAccessChanged(m_allowAppleMusicAccess);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::allowAppleMusicAccess), m_allowAppleMusicAccess);
}

void IslandSettings::setAllowSpotifyAccess(bool value)
{
    m_allowSpotifyAccess = value;
    Q_EMIT allowSpotifyAccessChanged(m_allowSpotifyAccess);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::allowSpotifyAccess), m_allowSpotifyAccess);
}

void IslandSettings::setAllowQQMusicAccess(bool value)
{
    m_allowQQMusicAccess = value;
    Q_EMIT allowQQMusicAccessChanged(m_allowQQMusicAccess);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::allowQQMusicAccess), m_allowQQMusicAccess);
}

void IslandSettings::setAllowNetEaseMusicAccess(bool value)
{
    m_allowNetEaseMusicAccess = value;
    Q_EMIT allowNetEaseMusicAccessChanged(m_allowNetEaseMusicAccess);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::allowNetEaseMusicAccess), m_allowNetEaseMusicAccess);
}

void IslandSettings::setMenuBarLyricsShowsPlaybackControls(bool value)
{
    m_menuBarLyricsShowsPlaybackControls = value;
    Q_EMIT menuBarLyricsShowsPlaybackControlsChanged(m_menuBarLyricsShowsPlaybackControls);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::menuBarLyricsShowsPlaybackControls), m_menuBarLyricsShowsPlaybackControls);
}

void IslandSettings::setDesktopLyricsPosition(DesktopLyricsPosition value)
{
    m_desktopLyricsPosition = value;
    Q_EMIT desktopLyricsPositionChanged(m_desktopLyricsPosition);
    Q_EMIT changed();
    m_defaults.setString(QLatin1String(Key::desktopLyricsPosition), toRaw(m_desktopLyricsPosition));
}

void IslandSettings::setDesktopLyricsInteractionEnabled(bool value)
{
    m_desktopLyricsInteractionEnabled = value;
    Q_EMIT desktopLyricsInteractionEnabledChanged(m_desktopLyricsInteractionEnabled);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::desktopLyricsInteractionEnabled), m_desktopLyricsInteractionEnabled);
}

void IslandSettings::setDesktopLyricsColorMode(DesktopLyricsColorMode value)
{
    m_desktopLyricsColorMode = value;
    Q_EMIT desktopLyricsColorModeChanged(m_desktopLyricsColorMode);
    Q_EMIT changed();
    m_defaults.setString(QLatin1String(Key::desktopLyricsColorMode), toRaw(m_desktopLyricsColorMode));
}

void IslandSettings::setDesktopLyricsLineCount(DesktopLyricsLineCount value)
{
    m_desktopLyricsLineCount = value;
    Q_EMIT desktopLyricsLineCountChanged(m_desktopLyricsLineCount);
    Q_EMIT changed();
    m_defaults.setInteger(QLatin1String(Key::desktopLyricsLineCount), toRaw(m_desktopLyricsLineCount));
}

void IslandSettings::setShowQuickAppsModule(bool value)
{
    m_showQuickAppsModule = value;
    Q_EMIT showQuickAppsModuleChanged(m_showQuickAppsModule);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::showQuickAppsModule), m_showQuickAppsModule);
}

void IslandSettings::setQuickAppsColumnCount(QuickAppsColumnCount value)
{
    m_quickAppsColumnCount = value;
    Q_EMIT quickAppsColumnCountChanged(m_quickAppsColumnCount);
    Q_EMIT changed();
    m_defaults.setInteger(QLatin1String(Key::quickAppsColumnCount), toRaw(m_quickAppsColumnCount));
}

void IslandSettings::setShowShortcutsModule(bool value)
{
    m_showShortcutsModule = value;
    Q_EMIT showShortcutsModuleChanged(m_showShortcutsModule);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::showShortcutsModule), m_showShortcutsModule);
}

void IslandSettings::setShowImageCardModule(bool value)
{
    m_showImageCardModule = value;
    Q_EMIT showImageCardModuleChanged(m_showImageCardModule);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::showImageCardModule), m_showImageCardModule);
}

void IslandSettings::setShowDeviceInfoModule(bool value)
{
    m_showDeviceInfoModule = value;
    Q_EMIT showDeviceInfoModuleChanged(m_showDeviceInfoModule);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::showDeviceInfoModule), m_showDeviceInfoModule);
}

void IslandSettings::setShowMirrorModule(bool value)
{
    m_showMirrorModule = value;
    Q_EMIT showMirrorModuleChanged(m_showMirrorModule);
    Q_EMIT changed();
    m_defaults.setBool(QLatin1String(Key::showMirrorModule), m_showMirrorModule);
}

void IslandSettings::setImageCardPath(const QString &value)
{
    m_imageCardPath = value;
    Q_EMIT imageCardPathChanged(m_imageCardPath);
    Q_EMIT changed();
    m_defaults.setString(QLatin1String(Key::imageCardPath), m_imageCardPath);
}

void IslandSettings::setImageCardBookmarkData(const QByteArray &value)
{
    m_imageCardBookmarkData = value;
    Q_EMIT imageCardBookmarkDataChanged(m_imageCardBookmarkData);
    Q_EMIT changed();
    m_defaults.setData(QLatin1String(Key::imageCardBookmarkData), m_imageCardBookmarkData);
}

void IslandSettings::setQuickAppsSettingsTrigger(bool value)
{
    m_quickAppsSettingsTrigger = value;
    Q_EMIT quickAppsSettingsTriggerChanged(m_quickAppsSettingsTrigger);
    Q_EMIT changed();
}

void IslandSettings::setShortcutsSettingsTrigger(bool value)
{
    m_shortcutsSettingsTrigger = value;
    Q_EMIT shortcutsSettingsTriggerChanged(m_shortcutsSettingsTrigger);
    Q_EMIT changed();
}

void IslandSettings::setClipboardSettingsTrigger(bool value)
{
    m_clipboardSettingsTrigger = value;
    Q_EMIT clipboardSettingsTriggerChanged(m_clipboardSettingsTrigger);
    Q_EMIT changed();
}

void IslandSettings::setOpenSpeed(double value)
{
    m_openSpeed = value;
    Q_EMIT openSpeedChanged(m_openSpeed);
    Q_EMIT changed();
    m_defaults.setDouble(QLatin1String(Key::openSpeed), m_openSpeed);
}

void IslandSettings::setCloseSpeed(double value)
{
    m_closeSpeed = value;
    Q_EMIT closeSpeedChanged(m_closeSpeed);
    Q_EMIT changed();
    m_defaults.setDouble(QLatin1String(Key::closeSpeed), m_closeSpeed);
}

void IslandSettings::setCloseDelay(double value)
{
    m_closeDelay = value;
    Q_EMIT closeDelayChanged(m_closeDelay);
    Q_EMIT changed();
    m_defaults.setDouble(QLatin1String(Key::closeDelay), m_closeDelay);
}

void IslandSettings::setIslandWidth(double value)
{
    m_islandWidth = value;
    Q_EMIT islandWidthChanged(m_islandWidth);
    Q_EMIT changed();
}

void IslandSettings::setIslandHeight(double value)
{
    m_islandHeight = value;
    Q_EMIT islandHeightChanged(m_islandHeight);
    Q_EMIT changed();
}

void IslandSettings::setModuleOrder(const QStringList &value)
{
    m_moduleOrder = value;
    Q_EMIT moduleOrderChanged(m_moduleOrder);
    Q_EMIT changed();
    m_defaults.setStringArray(QLatin1String(Key::moduleOrder), m_moduleOrder);
}

void IslandSettings::setCompactLeftSideIcon(SettingsHomeSideIcon value)
{
    m_compactLeftSideIcon = value;
    Q_EMIT compactLeftSideIconChanged(m_compactLeftSideIcon);
    Q_EMIT changed();
    m_defaults.setString(QLatin1String(Key::compactLeftSideIcon), toRaw(m_compactLeftSideIcon));
}

void IslandSettings::setCompactRightSideIcon(SettingsHomeSideIcon value)
{
    m_compactRightSideIcon = value;
    Q_EMIT compactRightSideIconChanged(m_compactRightSideIcon);
    Q_EMIT changed();
    m_defaults.setString(QLatin1String(Key::compactRightSideIcon), toRaw(m_compactRightSideIcon));
}

void IslandSettings::setExpandedWidthLimit(double value)
{
    m_expandedWidthLimit = value;
    Q_EMIT expandedWidthLimitChanged(m_expandedWidthLimit);
    Q_EMIT changed();
}

void IslandSettings::setExpandedTopNotchHeight(double value)
{
    m_expandedTopNotchHeight = value;
    Q_EMIT expandedTopNotchHeightChanged(m_expandedTopNotchHeight);
    Q_EMIT changed();
}
