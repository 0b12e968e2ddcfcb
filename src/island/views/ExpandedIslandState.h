#pragma once

#include "core/settings/IslandPanelModule.h"
#include "island/model/IslandModelTypes.h"

#include <QObject>
#include <QSet>

class IslandSettings;
class IslandViewModel;
class ReminderProvider;

// The expanded island's own state: it is the one place that starts and
// stops the data work of the open island itself (the to-do card's sync and
// the image card's loading), and it reports which module cards are inside
// the row's view. The cards and the row listen to its requests; the
// live services of the weather and device cards are the root view's.
//
// It exists while the expanded island is mounted: `shown()` when it
// appears, `disappeared()` before it goes. Main thread only.
class ExpandedIslandState final : public QObject {
    Q_OBJECT
public:
    ExpandedIslandState(IslandViewModel &viewModel, IslandSettings &settings, QObject *parent = nullptr);
    ~ExpandedIslandState() override;

    IslandViewModel &viewModel() const { return m_viewModel; }
    IslandSettings &settings() const { return m_settings; }

    void shown();
    void disappeared();
    bool isShown() const { return m_isShown; }

    bool isContentReady() const { return m_isContentReady; }
    void setContentReady(bool ready);
    // The live island's runtime is active (the shell passes
    // `enablesLiveServices` and `isExpandedRuntimeActive`).
    bool runtimeIsActive() const { return m_runtimeIsActive; }
    void setRuntimeActive(bool active);

    // The module cards inside the row's view (from the module row).
    const QSet<IslandPanelModule> &visibleModules() const { return m_visibleModules; }
    void setVisibleModules(const QSet<IslandPanelModule> &modules);

    // The root view's reminder bridge: `todoWorkStopped` stops it.
    void setReminderProvider(ReminderProvider *provider);
    ReminderProvider *reminderProvider() const { return m_reminderProvider; }

    // Starts or stops the open island's own data work.
    void refreshContentProviders(bool forceTodoSync);
    void stopContentProviders();

signals:
    void runtimeActiveChanged(bool active);
    void contentReadyChanged(bool ready);
    // `onVisibleModulesChanged`: the cards inside the row's view.
    void visibleModulesChanged(const QSet<IslandPanelModule> &modules);
    // The to-do card loads the reminders (without `force` only when its
    // list is empty and no load runs).
    void todoSyncRequested(bool force);
    // The to-do work stops: the reminder bridge's start flag and load task,
    // and the island's to-do sync task.
    void todoWorkStopped();
    void todoFloatingPanelCloseRequested();
    void imageCardLoadRequested();
    // The image card cancels its load and forgets its picture's path.
    void imageCardResetRequested();
    // The image card left the row's view (a slideshow or a running
    // load resets; a still picture stays).
    void imageCardLeftRow();
    // A new source was chosen: the remembered path is cleared first.
    void imageCardSourceReset();
    void moduleDragResetRequested();
    // The file shelf reloads its folder.
    void fileReloadRequested();

private:
    void connectReactions();
    void presentationPhaseChanged();

    IslandViewModel &m_viewModel;
    IslandSettings &m_settings;
    bool m_isShown = false;
    bool m_isContentReady = true;
    bool m_runtimeIsActive = false;
    QSet<IslandPanelModule> m_visibleModules;
    IslandPresentationPhase m_lastPhase = IslandPresentationPhase::collapsed;
    bool m_lastShowTodoModule = false;
    ReminderProvider *m_reminderProvider = nullptr;
    QMetaObject::Connection m_reminderStop;
    QString m_lastImageCardPath;
    QByteArray m_lastImageCardBookmark;
    int m_lastFileDataRefreshToken = 0;
    QList<QMetaObject::Connection> m_connections;
};
