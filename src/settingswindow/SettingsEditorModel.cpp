#include "settingswindow/SettingsEditorModel.h"

#include "core/settings/IslandSettings.h"

namespace {

struct WidgetSwitch {
    SettingsWidget widget;
    bool (IslandSettings::*get)() const;
    void (IslandSettings::*set)(bool);
};

// The module switch of each widget, in the order they are written.
const WidgetSwitch widgetSwitches[] = {
    {SettingsWidget::weather, &IslandSettings::showWeatherModule, &IslandSettings::setShowWeatherModule},
    {SettingsWidget::music, &IslandSettings::showMediaModule, &IslandSettings::setShowMediaModule},
    {SettingsWidget::todo, &IslandSettings::showTodoModule, &IslandSettings::setShowTodoModule},
    {SettingsWidget::quickApps, &IslandSettings::showQuickAppsModule, &IslandSettings::setShowQuickAppsModule},
    {SettingsWidget::shortcuts, &IslandSettings::showShortcutsModule, &IslandSettings::setShowShortcutsModule},
    {SettingsWidget::imageCard, &IslandSettings::showImageCardModule, &IslandSettings::setShowImageCardModule},
    {SettingsWidget::deviceInfo, &IslandSettings::showDeviceInfoModule, &IslandSettings::setShowDeviceInfoModule},
    {SettingsWidget::mirror, &IslandSettings::showMirrorModule, &IslandSettings::setShowMirrorModule},
};

// Writes `value` through `set` unless the settings already hold it.
template <typename T, typename Getter, typename Setter>
void writeBack(IslandSettings &settings, bool loading, const T &value, Getter get, Setter set)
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
    writeBack(m_settings, m_isLoading, value, &IslandSettings::showDesktopLyrics, &IslandSettings::setShowDesktopLyrics);
}

void SettingsEditorModel::setLyricsPresentationMode(LyricsPresentationMode value)
{
    assign(m_lyricsPresentationMode, value, [&] { emit lyricsChanged(); });
    writeBack(m_settings, m_isLoading, value, &IslandSettings::lyricsPresentationMode,
              &IslandSettings::setLyricsPresentationMode);
}

void SettingsEditorModel::setCapsuleLyricsWidth(double value)
{
    assign(m_capsuleLyricsWidth, value, [&] { emit lyricsChanged(); });
    writeBack(m_settings, m_isLoading, value, &IslandSettings::capsuleLyricsWidth,
              &IslandSettings::setCapsuleLyricsWidth);
}

void SettingsEditorModel::setCapsuleLyricsFontSize(double value)
{
    assign(m_capsuleLyricsFontSize, value, [&] { emit lyricsChanged(); });
    writeBack(m_settings, m_isLoading, value, &IslandSettings::capsuleLyricsFontSize,
              &IslandSettings::setCapsuleLyricsFontSize);
}

void SettingsEditorModel::setMenuBarLyricsWidth(double value)
{
    assign(m_menuBarLyricsWidth, value, [&] { emit lyricsChanged(); });
    writeBack(m_settings, m_isLoading, value, &IslandSettings::menuBarLyricsWidth,
              &IslandSettings::setMenuBarLyricsWidth);
}

void SettingsEditorModel::setMenuBarLyricsShowsPlaybackControls(bool value)
{
    assign(m_menuBarLyricsShowsPlaybackControls, value, [&] { emit lyricsChanged(); });
    writeBack(m_settings, m_isLoading, value, &IslandSettings::menuBarLyricsShowsPlaybackControls,
              &IslandSettings::setMenuBarLyricsShowsPlaybackControls);
}

void SettingsEditorModel::setAllowAppleMusicAccess(bool value)
{
    assign(m_allowAppleMusicAccess, value, [&] { emit playerAccessChanged(); });
    writeBack(m_settings, m_isLoading, value, &IslandSettings::allowAppleMusicAccess,
              &IslandSettings::setAllowAppleMusicAccess);
}

void SettingsEditorModel::setAllowSpotifyAccess(bool value)
{
    assign(m_allowSpotifyAccess, value, [&] { emit playerAccessChanged(); });
    writeBack(m_settings, m_isLoading, value, &IslandSettings::allowSpotifyAccess,
              &IslandSettings::setAllowSpotifyAccess);
}

void SettingsEditorModel::setAllowQQMusicAccess(bool value)
{
    assign(m_allowQQMusicAccess, value, [&] { emit playerAccessChanged(); });
    writeBack(m_settings, m_isLoading, value, &IslandSettings::allowQQMusicAccess,
              &IslandSettings::setAllowQQMusicAccess);
}

void SettingsEditorModel::setAllowNetEaseMusicAccess(bool value)
{
    assign(m_allowNetEaseMusicAccess, value, [&] { emit playerAccessChanged(); });
    writeBack(m_settings, m_isLoading, value, &IslandSettings::allowNetEaseMusicAccess,
              &IslandSettings::setAllowNetEaseMusicAccess);
}

void SettingsEditorModel::setLeftSideIcon(SettingsHomeSideIcon icon)
{
    assign(m_leftSideIcon, icon, [&] { emit sideIconsChanged(); });
    writeBack(m_settings, m_isLoading, supportedSideIcon(icon, SideIcons::leftFallback),
              &IslandSettings::compactLeftSideIcon, &IslandSettings::setCompactLeftSideIcon);
}

void SettingsEditorModel::setRightSideIcon(SettingsHomeSideIcon icon)
{
    assign(m_rightSideIcon, icon, [&] { emit sideIconsChanged(); });
    writeBack(m_settings, m_isLoading, supportedSideIcon(icon, SideIcons::rightFallback),
              &IslandSettings::compactRightSideIcon, &IslandSettings::setCompactRightSideIcon);
}

void SettingsEditorModel::setImageCardPath(const QString &path)
{
    assign(m_imageCardPath, path, [&] { emit imageCardChanged(); });
    writeBack(m_settings, m_isLoading, path, &IslandSettings::imageCardPath, &IslandSettings::setImageCardPath);
}

void SettingsEditorModel::setImageCardBookmarkData(const QByteArray &data)
{
    assign(m_imageCardBookmarkData, data, [&] { emit imageCardChanged(); });
    writeBack(m_settings, m_isLoading, data, &IslandSettings::imageCardBookmarkData,
              &IslandSettings::setImageCardBookmarkData);
}

void SettingsEditorModel::reloadFromSettings()
{
    m_isLoading = true;
    setSelectedPreviewMode(SettingsPreviewMode::normal);
    setLeftSideIcon(supportedSideIcon(m_settings.compactLeftSideIcon(), SideIcons::leftFallback));
    setRightSideIcon(supportedSideIcon(m_settings.compactRightSideIcon(), SideIcons::rightFallback));
    setImageCardPath(m_settings.imageCardPath());
    setImageCardBookmarkData(m_settings.imageCardBookmarkData());
    setEnabledWidgets(defaultEnabledWidgets(m_settings));
    setShowDesktopLyrics(m_settings.showDesktopLyrics());
    setLyricsPresentationMode(m_settings.lyricsPresentationMode());
    setCapsuleLyricsWidth(m_settings.capsuleLyricsWidth());
    setCapsuleLyricsFontSize(m_settings.capsuleLyricsFontSize());
    setMenuBarLyricsWidth(m_settings.menuBarLyricsWidth());
    setMenuBarLyricsShowsPlaybackControls(m_settings.menuBarLyricsShowsPlaybackControls());
    setAllowAppleMusicAccess(m_settings.allowAppleMusicAccess());
    setAllowSpotifyAccess(m_settings.allowSpotifyAccess());
    setAllowQQMusicAccess(m_settings.allowQQMusicAccess());
    setAllowNetEaseMusicAccess(m_settings.allowNetEaseMusicAccess());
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
        if ((m_settings.*row.get)() != wanted)
            (m_settings.*row.set)(wanted);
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
    if (m_settings.imageCardBookmarkData() != bookmarkData)
        m_settings.setImageCardBookmarkData(bookmarkData);
    if (m_settings.imageCardPath() != path)
        m_settings.setImageCardPath(path);
    if (!m_settings.showImageCardModule())
        m_settings.setShowImageCardModule(true);
}

QSet<SettingsWidget> SettingsEditorModel::defaultEnabledWidgets(const IslandSettings &settings)
{
    QSet<SettingsWidget> widgets;
    for (const WidgetSwitch &row : widgetSwitches) {
        if ((settings.*row.get)())
            widgets.insert(row.widget);
    }
    return widgets;
}

SettingsHomeSideIcon SettingsEditorModel::supportedSideIcon(SettingsHomeSideIcon icon, SettingsHomeSideIcon fallback)
{
    return SideIcons::accepted(icon, fallback);
}
