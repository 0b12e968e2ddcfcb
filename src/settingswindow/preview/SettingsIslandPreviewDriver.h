#pragma once

#include "island/views/IslandRootViewState.h"
#include "settingswindow/SettingsPages.h"

#include <QObject>

class HomeIslandPreviewSession;
class SettingsEditorModel;

// What the island preview card does besides drawing: it drives the preview
// island into the state of the selected preview mode (default, playing,
// expanded) and keeps the mode in step when the user taps the resting
// capsule or the expanded preview closes by itself. Hiding the settings
// window unpins and collapses the preview; showing it again re-opens an
// expanded preview. Main thread only.
class SettingsIslandPreviewDriver final : public QObject {
    Q_OBJECT
public:
    SettingsIslandPreviewDriver(HomeIslandPreviewSession &session, SettingsEditorModel &model,
                                QObject *parent = nullptr);

    // The preview came on screen / left it (not a spontaneous hide).
    void shown();
    void removed();
    bool isOnScreen() const { return m_onScreen; }

    // The user picked `mode` in the mode picker (picking the mode already
    // selected applies it again).
    void pickMode(SettingsPreviewMode mode);
    // The user tapped the resting capsule.
    void requestExpand();
    // Drives the preview island into the state of `mode`.
    void applyPreviewMode(SettingsPreviewMode mode);

    SettingsPreviewMode lastCompactMode() const { return m_lastCompactMode; }
    // The playback and lyric lines the preview capsule shows in `mode`.
    static IslandPreviewOverride previewOverride(SettingsPreviewMode mode);
    IslandPreviewOverride previewOverride() const;

signals:
    void previewOverrideChanged();

private:
    void modeChanged(SettingsPreviewMode mode);
    void windowVisibilityChanged(bool visible);
    void phasePublished();

    HomeIslandPreviewSession &m_session;
    SettingsEditorModel &m_model;
    SettingsPreviewMode m_lastCompactMode = SettingsPreviewMode::normal;
    bool m_onScreen = false;
};
