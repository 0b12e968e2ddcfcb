/*
 * Translates the selected preview mode into calls on the preview island's view model, and writes
 * the mode back when the island is tapped or closes. The model's selected mode is the shared
 * state: changes to it arrive in modeChanged, which calls applyPreviewMode, while phase changes
 * arrive in phasePublished, which may change the mode. The island is driven by these signals only
 * between shown() and removed(). Both the session and the model must outlive the driver.
 */
#include "settingswindow/preview/SettingsIslandPreviewDriver.h"

#include "island/model/IslandViewModel.h"
#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/preview/HomeIslandPreviewSession.h"

SettingsIslandPreviewDriver::SettingsIslandPreviewDriver(HomeIslandPreviewSession &session,
                                                         SettingsEditorModel &model, QObject *parent)
    : QObject(parent), m_session(session), m_model(model)
{
    connect(&m_model, &SettingsEditorModel::selectedPreviewModeChanged, this,
            &SettingsIslandPreviewDriver::modeChanged);
    connect(&m_model, &SettingsEditorModel::windowVisibleChanged, this,
            &SettingsIslandPreviewDriver::windowVisibilityChanged);
    connect(&m_session, &HomeIslandPreviewSession::simulatesNotchChanged, this,
            [this] { m_session.syncCompactGeometry(); });
    connect(&m_session.viewModel(), &IslandViewModel::presentationPhaseChanged, this,
            &SettingsIslandPreviewDriver::phasePublished);
}

void SettingsIslandPreviewDriver::shown()
{
    // Set first, because the signal handlers ignore whatever arrives while this is false.
    m_onScreen = true;
    m_session.loadDesktopWallpaperIfNeeded();
    m_session.syncCompactGeometry();
    const SettingsPreviewMode mode = m_model.selectedPreviewMode();
    if (mode != SettingsPreviewMode::expanded)
        m_lastCompactMode = mode;
    applyPreviewMode(mode);
}

void SettingsIslandPreviewDriver::removed()
{
    // Cleared before the cleanup, so a collapse published during it cannot make phasePublished
    // change the selected mode.
    m_onScreen = false;
    m_session.cleanup();
}

void SettingsIslandPreviewDriver::pickMode(SettingsPreviewMode mode)
{
    if (mode != SettingsPreviewMode::expanded)
        m_lastCompactMode = mode;
    const SettingsPreviewMode previous = m_model.selectedPreviewMode();
    m_model.setSelectedPreviewMode(mode);
    // A different mode is applied through the model's signal and modeChanged. Picking the selected
    // mode again changes nothing in the model, so it is applied here; 默认 picked twice thus
    // collapses an island that is open.
    if (previous == mode)
        applyPreviewMode(mode);
}

void SettingsIslandPreviewDriver::requestExpand()
{
    const SettingsPreviewMode current = m_model.selectedPreviewMode();
    if (current == SettingsPreviewMode::expanded)
        return;
    // Stored before the switch, since modeChanged records only compact modes. A tap during 播放中
    // therefore returns to 播放中 when the island closes.
    m_lastCompactMode = current;
    m_model.setSelectedPreviewMode(SettingsPreviewMode::expanded);
}

void SettingsIslandPreviewDriver::applyPreviewMode(SettingsPreviewMode mode)
{
    IslandViewModel &vm = m_session.viewModel();
    if (mode == SettingsPreviewMode::expanded) {
        // A collapse still waiting on its timer would close the island again after it was opened.
        vm.hoverPin().cancelScheduledCollapse();
        const IslandPresentationPhase phase = vm.presentationPhase();
        // Only a closed or closing island is expanded; in other phases it is left as it is.
        if (phase == IslandPresentationPhase::collapsed || phase == IslandPresentationPhase::hidingContent
            || phase == IslandPresentationPhase::collapsingShell)
            vm.expand();
        return;
    }
    // The order matters: collapse() does nothing while the chooser shows or
    // the island is pinned, and unpinning schedules a delayed collapse that
    // the immediate one below replaces.
    if (vm.fileDrop().isFileDropChooserVisible())
        vm.fileDrop().finishFileDropInteraction();
    if (vm.hoverPin().isPinned())
        vm.hoverPin().togglePin();
    if (!vm.fileDrop().isFileDropChooserVisible() && vm.hoverPin().isCameraHoverActive()) {
        vm.hoverPin().setCameraHoverActive(false);
        vm.hoverPin().restoreCapsuleAfterHoverExit();
    }
    // An expansion still pending from a hover could otherwise reopen the island after the collapse
    // below.
    vm.hoverPin().cancelPendingCapsuleExpand();
    vm.hoverPin().cancelScheduledCollapse();
    if (vm.presentationPhase() != IslandPresentationPhase::collapsed)
        vm.collapse();
    if (vm.selectedTopTab() != IslandTopTab::home)
        vm.selectTopTab(IslandTopTab::home);
}

IslandPreviewOverride SettingsIslandPreviewDriver::previewOverride(SettingsPreviewMode mode)
{
    IslandPreviewOverride result;
    if (mode == SettingsPreviewMode::playing) {
        result.forcesPlayingLyrics = true;
        result.playback = HomeIslandPreviewSession::samplePlayingSnapshot();
        result.currentLyricText = QStringLiteral("晚风吹过安静的海面");
        result.nextLyricText = QStringLiteral("把整个夏天轻轻唱完");
    }
    return result;
}

IslandPreviewOverride SettingsIslandPreviewDriver::previewOverride() const
{
    return previewOverride(m_model.selectedPreviewMode());
}

void SettingsIslandPreviewDriver::modeChanged(SettingsPreviewMode mode)
{
    // Sent even off screen, so the canvas keeps the right sample data; the island itself catches
    // up in the next shown().
    emit previewOverrideChanged();
    if (!m_onScreen)
        return;
    if (mode != SettingsPreviewMode::expanded)
        m_lastCompactMode = mode;
    applyPreviewMode(mode);
}

void SettingsIslandPreviewDriver::windowVisibilityChanged(bool visible)
{
    if (!m_onScreen)
        return;
    IslandViewModel &vm = m_session.viewModel();
    if (visible) {
        if (m_model.selectedPreviewMode() == SettingsPreviewMode::expanded)
            vm.expand();
        return;
    }
    // Unpinned first, because collapse() has no effect on a pinned island. The selected mode stays
    // as it is, which is how an expanded preview can reopen with the window.
    if (vm.hoverPin().isPinned())
        vm.hoverPin().togglePin();
    vm.collapse();
}

void SettingsIslandPreviewDriver::phasePublished()
{
    if (!m_onScreen)
        return;
    // The visibility test separates an island that closed by itself from one collapsed because the
    // window was hidden; only the first resets the mode. The resulting modeChanged finds the phase
    // already collapsed and does not collapse again.
    if (m_model.isWindowVisible()
        && m_session.viewModel().presentationPhase() == IslandPresentationPhase::collapsed
        && m_model.selectedPreviewMode() == SettingsPreviewMode::expanded)
        m_model.setSelectedPreviewMode(m_lastCompactMode);
}
