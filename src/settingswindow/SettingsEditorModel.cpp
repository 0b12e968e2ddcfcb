#include "settingswindow/SettingsEditorModel.h"

#include "core/settings/IslandSettings.h"

namespace {

struct WidgetSwitch {
    SettingsWidget widget;
    bool (HomeSettings::*get)() const;
    void (HomeSettings::*set)(bool);
};

// The module switch of each widget, in the order they are written.
const WidgetSwitch widgetSwitches[] = {
    {SettingsWidget::weather, &HomeSettings::showWeatherModule, &HomeSettings::setShowWeatherModule},
    {SettingsWidget::music, &HomeSettings::showMediaModule, &HomeSettings::setShowMediaModule},
    {SettingsWidget::todo, &HomeSettings::showTodoModule, &HomeSettings::setShowTodoModule},
    {SettingsWidget::quickApps, &HomeSettings::showQuickAppsModule, &HomeSettings::setShowQuickAppsModule},
    {SettingsWidget::shortcuts, &HomeSettings::showShortcutsModule, &HomeSettings::setShowShortcutsModule},
    {SettingsWidget::imageCard, &HomeSettings::showImageCardModule, &HomeSettings::setShowImageCardModule},
    {SettingsWidget::deviceInfo, &HomeSettings::showDeviceInfoModule, &HomeSettings::setShowDeviceInfoModule},
    {SettingsWidget::mirror, &HomeSettings::showMirrorModule, &HomeSettings::setShowMirrorModule},
};

// Writes `value` through `set` unless the settings already hold it.
template <typename Group, typename T, typename Getter, typename Setter>
void writeBack(Group &settings, bool loading, const T &value, Getter get, Setter set)
{
    if (loading)
        return;
    if ((settings.*get)() == value)
        return;
    (settings.*set)(value);
}

} // namespace

SettingsEditorModel::SettingsEditorModel(IslandSettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings)
{
    reloadFromSettings();
}

template <typename T, typename Signal>
bool SettingsEditorModel::assign(T &field, const T &value, Signal signal)
{
    const bool differs = !(field == value);
    field = value;
    if (differs) {
        signal();
        emit changed();
    }
    return differs;
}

void SettingsEditorModel::setWindowVisible(bool visible)
{
    assign(m_isWindowVisible, visible, [&] { emit windowVisibleChanged(visible); });
}

void SettingsEditorModel::setLockedLayoutTier(std::optional<SettingsLayoutTier> tier)
{
    assign(m_lockedLayoutTier, tier, [&] { emit lockedLayoutTierChanged(); });
}

void SettingsEditorModel::setSelectedSettingsPage(SettingsPage page)
{
    // Selecting the page on show again is still announced: a page request
    // always reaches the root view.
    m_selectedPage = page;
    emit selectedSettingsPageChanged(page);
    emit changed();
}

void SettingsEditorModel::setSelectedPreviewMode(SettingsPreviewMode mode)
{
    assign(m_previewMode, mode, [&] { emit selectedPreviewModeChanged(mode); });
}

void SettingsEditorModel::setShowFeedbackSheet(bool show)
{
    assign(m_showFeedbackSheet, show, [&] { emit showFeedbackSheetChanged(show); });
}

void SettingsEditorModel::setEnabledWidgets(const QSet<SettingsWidget> &widgets)
{
    assign(m_enabledWidgets, widgets, [&] { emit enabledWidgetsChanged(); });
    if (!m_isLoading)
        persistEnabledWidgets();
}

void SettingsEditorModel::setShowDesktopLyrics(bool value)
{
    assign(m_showDesktopLyrics, value, [&] { emit lyricsChanged(); });
    writeBack(m_settings.music(), m_isLoading, value, &MusicSettings::showDesktopLyrics, &MusicSettings::setShowDesktopLyrics);
}

void SettingsEditorModel::setLyricsPresentationMode(LyricsPresentationMode value)
{
    assign(m_lyricsPresentationMode, value, [&] { emit lyricsChanged(); });
    writeBack(m_settings.music(), m_isLoading, value, &MusicSettings::lyricsPresentationMode,
              &MusicSettings::setLyricsPresentationMode);
}

void SettingsEditorModel::setCapsuleLyricsWidth(double value)
{
    assign(m_capsuleLyricsWidth, value, [&] { emit lyricsChanged(); });
    writeBack(m_settings.music(), m_isLoading, value, &MusicSettings::capsuleLyricsWidth,
              &MusicSettings::setCapsuleLyricsWidth);
}

void SettingsEditorModel::setCapsuleLyricsFontSize(double value)
{
    assign(m_capsuleLyricsFontSize, value, [&] { emit lyricsChanged(); });
    writeBack(m_settings.music(), m_isLoading, value, &MusicSettings::capsuleLyricsFontSize,
              &MusicSettings::setCapsuleLyricsFontSize);
}

void SettingsEditorModel::setMenuBarLyricsWidth(double value)
{
    assign(m_menuBarLyricsWidth, value, [&] { emit lyricsChanged(); });
    writeBack(m_settings.music(), m_isLoading, value, &MusicSettings::menuBarLyricsWidth,
              &MusicSettings::setMenuBarLyricsWidth);
}

void SettingsEditorModel::setMenuBarLyricsShowsPlaybackControls(bool value)
{
    assign(m_menuBarLyricsShowsPlaybackControls, value, [&] { emit lyricsChanged(); });
    writeBack(m_settings.music(), m_isLoading, value, &MusicSettings::menuBarLyricsShowsPlaybackControls,
              &MusicSettings::setMenuBarLyricsShowsPlaybackControls);
}

void SettingsEditorModel::setAllowAppleMusicAccess(bool value)
{
    assign(m_allowAppleMusicAccess, value, [&] { emit playerAccessChanged(); });
    writeBack(m_settings.music(), m_isLoading, value, &MusicSettings::allowAppleMusicAccess,
              &MusicSettings::setAllowAppleMusicAccess);
}

void SettingsEditorModel::setAllowSpotifyAccess(bool value)
{
    assign(m_allowSpotifyAccess, value, [&] { emit playerAccessChanged(); });
    writeBack(m_settings.music(), m_isLoading, value, &MusicSettings::allowSpotifyAccess,
              &MusicSettings::setAllowSpotifyAccess);
}

void SettingsEditorModel::setAllowQQMusicAccess(bool value)
{
    assign(m_allowQQMusicAccess, value, [&] { emit playerAccessChanged(); });
    writeBack(m_settings.music(), m_isLoading, value, &MusicSettings::allowQQMusicAccess,
              &MusicSettings::setAllowQQMusicAccess);
}

void SettingsEditorModel::setAllowNetEaseMusicAccess(bool value)
{
    assign(m_allowNetEaseMusicAccess, value, [&] { emit playerAccessChanged(); });
    writeBack(m_settings.music(), m_isLoading, value, &MusicSettings::allowNetEaseMusicAccess,
              &MusicSettings::setAllowNetEaseMusicAccess);
}

void SettingsEditorModel::setLeftSideIcon(SettingsHomeSideIcon icon)
{
    assign(m_leftSideIcon, icon, [&] { emit sideIconsChanged(); });
    writeBack(m_settings.home(), m_isLoading, SideIcons::accepted(icon, SideIcons::leftFallback),
              &HomeSettings::compactLeftSideIcon, &HomeSettings::setCompactLeftSideIcon);
}

void SettingsEditorModel::setRightSideIcon(SettingsHomeSideIcon icon)
{
    assign(m_rightSideIcon, icon, [&] { emit sideIconsChanged(); });
    writeBack(m_settings.home(), m_isLoading, SideIcons::accepted(icon, SideIcons::rightFallback),
              &HomeSettings::compactRightSideIcon, &HomeSettings::setCompactRightSideIcon);
}

void SettingsEditorModel::setImageCardPath(const QString &path)
{
    assign(m_imageCardPath, path, [&] { emit imageCardChanged(); });
    writeBack(m_settings.home(), m_isLoading, path, &HomeSettings::imageCardPath, &HomeSettings::setImageCardPath);
}

void SettingsEditorModel::setImageCardBookmarkData(const QByteArray &data)
{
    assign(m_imageCardBookmarkData, data, [&] { emit imageCardChanged(); });
    writeBack(m_settings.home(), m_isLoading, data, &HomeSettings::imageCardBookmarkData,
              &HomeSettings::setImageCardBookmarkData);
}

void SettingsEditorModel::reloadFromSettings()
{
    m_isLoading = true;
    setSelectedPreviewMode(SettingsPreviewMode::normal);
    setLeftSideIcon(SideIcons::accepted(m_settings.home().compactLeftSideIcon(), SideIcons::leftFallback));
    setRightSideIcon(SideIcons::accepted(m_settings.home().compactRightSideIcon(), SideIcons::rightFallback));
    setImageCardPath(m_settings.home().imageCardPath());
    setImageCardBookmarkData(m_settings.home().imageCardBookmarkData());
    setEnabledWidgets(defaultEnabledWidgets(m_settings));
    setShowDesktopLyrics(m_settings.music().showDesktopLyrics());
    setLyricsPresentationMode(m_settings.music().lyricsPresentationMode());
    setCapsuleLyricsWidth(m_settings.music().capsuleLyricsWidth());
    setCapsuleLyricsFontSize(m_settings.music().capsuleLyricsFontSize());
    setMenuBarLyricsWidth(m_settings.music().menuBarLyricsWidth());
    setMenuBarLyricsShowsPlaybackControls(m_settings.music().menuBarLyricsShowsPlaybackControls());
    setAllowAppleMusicAccess(m_settings.music().allowAppleMusicAccess());
    setAllowSpotifyAccess(m_settings.music().allowSpotifyAccess());
    setAllowQQMusicAccess(m_settings.music().allowQQMusicAccess());
    setAllowNetEaseMusicAccess(m_settings.music().allowNetEaseMusicAccess());
    setShowFeedbackSheet(false);
    m_isLoading = false;
}

void SettingsEditorModel::syncExternalSettingsChanges()
{
    const QSet<SettingsWidget> current = defaultEnabledWidgets(m_settings);
    if (m_enabledWidgets == current)
        return;
    m_isLoading = true;
    setEnabledWidgets(current);
    m_isLoading = false;
}

void SettingsEditorModel::toggleWidget(SettingsWidget widget)
{
    QSet<SettingsWidget> widgets = m_enabledWidgets;
    if (widgets.contains(widget))
        widgets.remove(widget);
    else
        widgets.insert(widget);
    setEnabledWidgets(widgets);
}

void SettingsEditorModel::persistEnabledWidgets()
{
    for (const WidgetSwitch &row : widgetSwitches) {
        const bool wanted = m_enabledWidgets.contains(row.widget);
        if ((m_settings.home().*row.get)() != wanted)
            (m_settings.home().*row.set)(wanted);
    }
}

void SettingsEditorModel::setImageCardSource(const QString &path, const QByteArray &bookmarkData)
{
    m_isLoading = true;
    setImageCardBookmarkData(bookmarkData);
    setImageCardPath(path);
    QSet<SettingsWidget> widgets = m_enabledWidgets;
    widgets.insert(SettingsWidget::imageCard);
    setEnabledWidgets(widgets);
    m_isLoading = false;
    if (m_settings.home().imageCardBookmarkData() != bookmarkData)
        m_settings.home().setImageCardBookmarkData(bookmarkData);
    if (m_settings.home().imageCardPath() != path)
        m_settings.home().setImageCardPath(path);
    if (!m_settings.home().showImageCardModule())
        m_settings.home().setShowImageCardModule(true);
}

QSet<SettingsWidget> SettingsEditorModel::defaultEnabledWidgets(const IslandSettings &settings)
{
    QSet<SettingsWidget> widgets;
    for (const WidgetSwitch &row : widgetSwitches) {
        if ((settings.home().*row.get)())
            widgets.insert(row.widget);
    }
    return widgets;
}
