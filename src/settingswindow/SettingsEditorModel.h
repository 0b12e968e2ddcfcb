#pragma once

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>
#include <type_traits>

#include "core/settings/SettingsEnums.h"
#include "core/settings/SettingsHomeSideIcon.h"
#include "kit/settings/SettingsLayoutTier.h"
#include "settingswindow/SettingsPages.h"

class IslandSettings;

// The home and music settings the settings window edits through its own
// copy (see SettingsEditorModel): the side icons (`sideIconsChanged`), the
// image card's path and bookmark (`imageCardChanged`), the six lyrics
// settings (`lyricsChanged`) and the four player switches
// (`playerAccessChanged`).
struct MirroredSettings {
    SettingsHomeSideIcon leftSideIcon = SettingsHomeSideIcon::weather;
    SettingsHomeSideIcon rightSideIcon = SettingsHomeSideIcon::battery;
    QString imageCardPath;
    QByteArray imageCardBookmarkData;
    bool showDesktopLyrics = true;
    LyricsPresentationMode lyricsPresentationMode = LyricsPresentationMode::desktop;
    double capsuleLyricsWidth = 460;
    double capsuleLyricsFontSize = 11;
    double menuBarLyricsWidth = 200;
    bool menuBarLyricsShowsPlaybackControls = true;
    bool allowAppleMusicAccess = true;
    bool allowSpotifyAccess = false;
    bool allowQQMusicAccess = false;
    bool allowNetEaseMusicAccess = false;
};

// The settings window's own state (selected page, visibility, held layout
// tier, preview mode, feedback sheet) and an editable mirror of the home and
// music settings of IslandSettings.
//
// Every mirrored setting is copied from the settings when the model is made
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
    // The mirrored home and music settings as the window shows them.
    const MirroredSettings &mirrored() const { return m_mirrored; }
    // Sets one of them, e.g. `setMirrored(&MirroredSettings::capsuleLyricsWidth, 500)`:
    // emits its signal when the value differs, then writes it back (see above).
    template <typename T>
    void setMirrored(T MirroredSettings::*setting, const std::type_identity_t<T> &value);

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
    static const auto &mirrorTable();
    template <typename Group>
    void reloadMirrored();
    template <typename T>
    void writeBack(T MirroredSettings::*setting);

    IslandSettings &m_settings;
    bool m_isLoading = false;

    bool m_isWindowVisible = true;
    std::optional<SettingsLayoutTier> m_lockedLayoutTier;
    SettingsPage m_selectedPage = SettingsPage::home;
    SettingsPreviewMode m_previewMode = SettingsPreviewMode::normal;
    QSet<SettingsWidget> m_enabledWidgets;
    bool m_showFeedbackSheet = false;
    MirroredSettings m_mirrored;
};
