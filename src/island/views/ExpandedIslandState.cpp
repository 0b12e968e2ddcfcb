/*
 * Turns changes in the view model, the settings and two flags, content ready and runtime active,
 * into signals that start or stop the to-do and image work. shown() records the current values and
 * connects; disappeared() disconnects and asks for everything to stop. In between,
 * refreshContentProviders() decides between a to-do sync and a stop, and the setters start work
 * only while the island is shown.
 */
#include "island/views/ExpandedIslandState.h"

#include "core/settings/IslandSettings.h"
#include "island/model/IslandViewModel.h"
#include "todo/ReminderProvider.h"

ExpandedIslandState::ExpandedIslandState(IslandViewModel &viewModel, IslandSettings &settings, QObject *parent)
    : QObject(parent)
    , m_viewModel(viewModel)
    , m_settings(settings)
{
}

ExpandedIslandState::~ExpandedIslandState()
{
    // Stopping from here still reaches the listeners, since signals work until the QObject base is
    // destroyed. After an earlier disappeared() this does nothing.
    if (m_isShown)
        disappeared();
}

void ExpandedIslandState::shown()
{
    if (m_isShown)
        return;
    m_isShown = true;
    // The baselines are read before connectReactions(), so the first notification is compared with
    // the state at showing time and not with a default.
    m_lastPhase = m_viewModel.presentationPhase();
    m_lastShowTodoModule = m_settings.home().showTodoModule();
    m_lastImageCardPath = m_settings.home().imageCardPath();
    m_lastImageCardBookmark = m_settings.home().imageCardBookmarkData();
    m_lastFileDataRefreshToken = m_viewModel.relay().fileDataRefreshToken();
    connectReactions();
    refreshContentProviders(false);
    emit imageCardLoadRequested();
}

void ExpandedIslandState::disappeared()
{
    if (!m_isShown)
        return;
    // Cleared ahead of the signals, so a slot that calls back into setRuntimeActive() or
    // setContentReady() finds the island gone and starts nothing.
    m_isShown = false;
    // The connections would otherwise last as long as this object, and a second shown() would
    // double each reaction.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    emit moduleDragResetRequested();
    emit visibleModulesChanged({});
    emit todoFloatingPanelCloseRequested();
    stopContentProviders();
    emit imageCardResetRequested();
}

void ExpandedIslandState::connectReactions()
{
    IslandViewModel *vm = &m_viewModel;
    IslandSettings *s = &m_settings;
    m_connections << connect(vm, &IslandViewModel::presentationPhaseChanged, this,
                             &ExpandedIslandState::presentationPhaseChanged);
    m_connections << connect(&s->home(), &HomeSettings::showTodoModuleChanged, this, [this](bool on) {
        if (on == m_lastShowTodoModule)
            return;
        m_lastShowTodoModule = on;
        // Switching the module on forces a sync. Switching it off passes false, and the refresh
        // ends in a stop because the setting is off.
        refreshContentProviders(on);
    });
    m_connections << connect(&s->home(), &HomeSettings::imageCardPathChanged, this, [this](const QString &path) {
        if (path == m_lastImageCardPath)
            return;
        m_lastImageCardPath = path;
        emit imageCardLoadRequested();
    });
    m_connections << connect(&s->home(), &HomeSettings::imageCardBookmarkDataChanged, this, [this](const QByteArray &data) {
        if (data == m_lastImageCardBookmark)
            return;
        m_lastImageCardBookmark = data;
        emit imageCardSourceReset();
        emit imageCardLoadRequested();
    });
    m_connections << connect(&vm->relay(), &IslandRelay::fileDataRefreshTokenChanged, this, [this] {
        const int token = m_viewModel.relay().fileDataRefreshToken();
        if (token == m_lastFileDataRefreshToken)
            return;
        // Recorded even when no reload follows, so a change that came while another tab showed is
        // not replayed at the next one.
        m_lastFileDataRefreshToken = token;
        if (m_runtimeIsActive && m_viewModel.selectedTopTab() == IslandTopTab::files)
            emit fileReloadRequested();
    });
}

void ExpandedIslandState::presentationPhaseChanged()
{
    const IslandPresentationPhase phase = m_viewModel.presentationPhase();
    if (phase == m_lastPhase)
        return;
    m_lastPhase = phase;
    if (phase == IslandPresentationPhase::expanded)
        return;
    emit moduleDragResetRequested();
    // Leaving the expanded phase resets a module drag, but the data work goes on until the phase
    // is collapsed. Starting it again is left to the flag setters.
    if (phase == IslandPresentationPhase::collapsed) {
        stopContentProviders();
        emit imageCardResetRequested();
    }
}

void ExpandedIslandState::setContentReady(bool ready)
{
    if (ready == m_isContentReady)
        return;
    // Stored before the shown check, so a value set early is there for shown() to use, and before
    // the refresh, which reads the member.
    m_isContentReady = ready;
    emit contentReadyChanged(ready);
    if (!m_isShown)
        return;
    if (ready && m_runtimeIsActive) {
        refreshContentProviders(false);
        emit imageCardLoadRequested();
    } else {
        stopContentProviders();
        emit imageCardResetRequested();
    }
}

void ExpandedIslandState::setRuntimeActive(bool active)
{
    if (active == m_runtimeIsActive)
        return;
    m_runtimeIsActive = active;
    emit runtimeActiveChanged(active);
    if (!m_isShown)
        return;
    // Work starts when the second of the two flags turns true and stops when either turns false.
    // Unlike setContentReady(), this path forces the to-do sync.
    if (active && m_isContentReady) {
        refreshContentProviders(true);
        emit imageCardLoadRequested();
    } else {
        stopContentProviders();
        emit imageCardResetRequested();
    }
}

void ExpandedIslandState::setVisibleModules(const QSet<IslandPanelModule> &modules)
{
    if (modules == m_visibleModules)
        return;
    const QSet<IslandPanelModule> old = m_visibleModules;
    m_visibleModules = modules;
    emit visibleModulesChanged(modules);
    const auto membershipChanged = [&](IslandPanelModule m) { return old.contains(m) != modules.contains(m); };
    if (membershipChanged(IslandPanelModule::todo)) {
        if (!modules.contains(IslandPanelModule::todo))
            emit todoFloatingPanelCloseRequested();
        refreshContentProviders(false);
    }
    if (membershipChanged(IslandPanelModule::imageCard)) {
        if (modules.contains(IslandPanelModule::imageCard))
            emit imageCardLoadRequested();
        else
            emit imageCardLeftRow();
    }
}

void ExpandedIslandState::setReminderProvider(ReminderProvider *provider)
{
    // At most one provider is tied to the stop signal. Disconnecting the empty initial connection
    // is harmless, and a null provider just leaves the signal unbound. The provider is not owned.
    disconnect(m_reminderStop);
    m_reminderProvider = provider;
    if (provider)
        m_reminderStop = connect(this, &ExpandedIslandState::todoWorkStopped, provider, &ReminderProvider::stop);
}

void ExpandedIslandState::refreshContentProviders(bool forceTodoSync)
{
    // Both flags must hold before the to-do setting and the card's visibility count at all; in
    // every other case the refresh turns into a stop.
    if (!(m_isContentReady && m_runtimeIsActive)) {
        stopContentProviders();
        return;
    }
    if (m_settings.home().showTodoModule() && m_visibleModules.contains(IslandPanelModule::todo)) {
        emit todoSyncRequested(forceTodoSync);
        return;
    }
    stopContentProviders();
}

void ExpandedIslandState::stopContentProviders()
{
    // Sent without checking whether work runs, so listeners must accept repeated stops, such as a
    // collapse followed by disappeared().
    emit todoWorkStopped();
}
