#pragma once

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

#include "core/settings/SettingsEnums.h"
#include "core/settings/SettingsHomeSideIcon.h"
#include "kit/settings/SettingsLayoutTier.h"
#include "settingswindow/SettingsPages.h"

class IslandSettings;

// The settings window's own state (selected page, visibility, held layout
// tier, preview mode, feedback sheet) and an editable mirror of the home and
// music settings of IslandSettings.
//
// Every mirrored property is copied from the settings when the model is made
// and on every `reloadFromSettings()`; a change made through a setter is
// written straight back, and only when the settings hold another value. While
// the model fills itself (`isLoading()`), nothing is written back. The
// model's own value stays what was set even when the settings limit it (a
// capsule width of 900 stays 900 here while 650 is stored). Main thread only.
class SettingsEditorModel final : public QObject {
    Q_OBJECT
public:
    explicit SettingsEditorModel(IslandSettings &settings, QObject *parent = nullptr);

    IslandSettings &settings() const { return m_settings; }
    bool isLoading() const { return m_isLoading; }

    // ---- window state (never written to the settings) ----
    bool isWindowVisible() const { return m_isWindowVisible; }
    void setWindowVisible(bool visible);
    std::optional<SettingsLayoutTier> lockedLayoutTier() const { return m_lockedLayoutTier; }
    void setLockedLayoutTier(std::optional<SettingsLayoutTier> tier);
    SettingsPage selectedSettingsPage() const { return m_selectedPage; }
    void setSelectedSettingsPage(SettingsPage page);
    SettingsPreviewMode selectedPreviewMode() const { return m_previewMode; }
    void setSelectedPreviewMode(SettingsPreviewMode mode);
    bool showFeedbackSheet() const { return m_showFeedbackSheet; }
    void setShowFeedbackSheet(bool show);

    // ---- mirrored settings ----
    const QSet<SettingsWidget> &enabledWidgets() const { return m_enabledWidgets; }
    void setEnabledWidgets(const QSet<SettingsWidget> &widgets);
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
    bool allowAppleMusicAccess() const { return m_allowAppleMusicAccess; }
    void setAllowAppleMusicAccess(bool value);
    bool allowSpotifyAccess() const { return m_allowSpotifyAccess; }
    void setAllowSpotifyAccess(bool value);
    bool allowQQMusicAccess() const { return m_allowQQMusicAccess; }
    void setAllowQQMusicAccess(bool value);
    bool allowNetEaseMusicAccess() const { return m_allowNetEaseMusicAccess; }
    void setAllowNetEaseMusicAccess(bool value);
    SettingsHomeSideIcon leftSideIcon() const { return m_leftSideIcon; }
    void setLeftSideIcon(SettingsHomeSideIcon icon);
    SettingsHomeSideIcon rightSideIcon() const { return m_rightSideIcon; }
    void setRightSideIcon(SettingsHomeSideIcon icon);
    const QString &imageCardPath() const { return m_imageCardPath; }
    void setImageCardPath(const QString &path);
    const QByteArray &imageCardBookmarkData() const { return m_imageCardBookmarkData; }
    void setImageCardBookmarkData(const QByteArray &data);

    // Refills every mirrored property from the settings (writing nothing),
    // resets the preview mode to normal and the feedback flag to false.
    void reloadFromSettings();
    // Brings `enabledWidgets` in line with the module switches after another
    // part of the program changed them; writes nothing.
    void syncExternalSettingsChanges();
    // Switches one card on or off and writes the module switches.
    void toggleWidget(SettingsWidget widget);
    // Writes `enabledWidgets` into the eight module switches (changed ones only).
    void persistEnabledWidgets();
    // Stores the image card's file or folder (bookmark first, then path, each
    // only when it differs) and switches the image card on.
    void setImageCardSource(const QString &path, const QByteArray &bookmarkData);

    // The widgets whose module switch is on.
    static QSet<SettingsWidget> defaultEnabledWidgets(const IslandSettings &settings);

signals:
    // One signal per property; `changed()` after each of them.
    void windowVisibleChanged(bool visible);
    void lockedLayoutTierChanged();
    void selectedSettingsPageChanged(SettingsPage page);
    void selectedPreviewModeChanged(SettingsPreviewMode mode);
    void showFeedbackSheetChanged(bool show);
    void enabledWidgetsChanged();
    void lyricsChanged();
    void playerAccessChanged();
    void sideIconsChanged();
    void imageCardChanged();
    void changed();

private:
    template <typename T, typename Signal>
    bool assign(T &field, const T &value, Signal signal);

    IslandSettings &m_settings;
    bool m_isLoading = false;

    bool m_isWindowVisible = true;
    std::optional<SettingsLayoutTier> m_lockedLayoutTier;
    SettingsPage m_selectedPage = SettingsPage::home;
    SettingsPreviewMode m_previewMode = SettingsPreviewMode::normal;
    QSet<SettingsWidget> m_enabledWidgets;
    bool m_showDesktopLyrics = true;
    LyricsPresentationMode m_lyricsPresentationMode = LyricsPresentationMode::desktop;
    double m_capsuleLyricsWidth = 460;
    double m_capsuleLyricsFontSize = 11;
    double m_menuBarLyricsWidth = 200;
    bool m_menuBarLyricsShowsPlaybackControls = true;
    bool m_allowAppleMusicAccess = true;
    bool m_allowSpotifyAccess = false;
    bool m_allowQQMusicAccess = false;
    bool m_allowNetEaseMusicAccess = false;
    bool m_showFeedbackSheet = false;
    SettingsHomeSideIcon m_leftSideIcon = SettingsHomeSideIcon::weather;
    SettingsHomeSideIcon m_rightSideIcon = SettingsHomeSideIcon::battery;
    QString m_imageCardPath;
    QByteArray m_imageCardBookmarkData;
};
