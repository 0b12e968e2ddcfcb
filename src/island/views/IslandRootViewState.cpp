/*
 * Decides which data sources run behind the island and what its collapsed capsule shows. show()
 * takes a first reading and then connects handlers. From there, a change in a setting, the view
 * model or a provider leads to refreshRuntimeProviders(), which starts and stops sources by a
 * rule, to updateCompactCapsuleMode(), which picks the capsule's content by another rule, or to
 * both. The two rules and the lyric tracker read shared state, chiefly the current playback and
 * the foreground prompt, so that state must be written before they are asked. changed() then tells
 * the view to read everything again. hide() cuts the handlers and stops the sources.
 */
#include "island/views/IslandRootViewState.h"

#include "platform/TrayHost.h"

#include "launcher/ApplicationsProvider.h"
#include "shelf/FileDataProvider.h"

#include "core/settings/IslandSettings.h"
#include "island/geometry/IslandDesignTokens.h"
#include "island/model/IslandViewModel.h"
#include "lyrics/LyricsProvider.h"
#include "nowplaying/PlaybackProvider.h"
#include "platform/AccessibilityPreferences.h"
#include "platform/ReminderStore.h"
#include "todo/ReminderProvider.h"

#include <algorithm>
#include <cmath>

// Builds the providers but starts none of them: that is left to refreshRuntimeProviders(), first
// reached through show(). The connections made here last as long as the object, unlike those in
// m_handlers, which live from show() to hide().
IslandRootViewState::IslandRootViewState(IslandViewModel &viewModel, IslandSettings &settings,
                                         const Samples &samples, std::optional<IslandPreviewOverride> previewOverride,
                                         const Sources &sources, QObject *parent)
    : QObject(parent)
    , m_viewModel(viewModel)
    , m_settings(settings)
    , m_previewOverride(std::move(previewOverride))
    , m_pageServices(sources.pages)
    , m_trash(sources.trash)
{
    m_weatherProvider = std::make_unique<WeatherProvider>();
    if (samples.weather)
        m_weatherProvider->setSnapshot(*samples.weather);
    // Without live services the weather provider gets no location, forecast or place-name source,
    // so it has only the sample set above, if there was one.
    if (viewModel.enablesLiveServices())
        m_weatherProvider->setServices(sources.location, sources.forecast, sources.placeNames);
    // Without a sample the device card starts at 0 %, "--" and no traffic.
    m_deviceInfoProvider = std::make_unique<DeviceInfoProvider>(samples.deviceInfo.value_or(DeviceInfoSnapshot{}),
                                                                sources.systemCounters, sources.sampleRunner);
    m_batteryProvider = std::make_unique<BatteryProvider>(samples.battery.value_or(BatterySnapshot{}),
                                                          sources.powerSource);
    m_systemStatusProvider = std::make_unique<SystemStatusProvider>(sources.outputMute);
    m_foregroundAppProvider = std::make_unique<ForegroundAppProvider>(sources.foregroundApp);
    m_foregroundPromptRevealProgress = new AnimatedValue(0, this);
    connect(m_foregroundPromptRevealProgress, &AnimatedValue::changed, this,
            &IslandRootViewState::foregroundPromptRevealProgressChanged);
    if (!sources.reminderStore)
        m_noReminders = std::make_unique<UnavailableReminderStore>();
    m_reminderProvider =
        std::make_unique<ReminderProvider>(sources.reminderStore ? *sources.reminderStore : *m_noReminders);
    // The tray host may be null. compactModeInputs() and capsuleShowsLyrics() then both count the
    // tray as available.
    m_trayHost = sources.trayHost;
    if (m_trayHost)
        connect(m_trayHost, &TrayHost::availabilityChanged, this, [this] { capsuleLyricsMayHaveMoved(); });
    // The tracker is handed a function instead of values, so whenever it asks it gets the playback
    // and settings of that moment. This is why m_currentPlayback has to be assigned before the
    // tracker is told to update.
    m_lyricTracker = new CompactLyricTracker(
        [this] {
            const LyricsProvider &lyrics = m_viewModel.lyricsProvider();
            CompactLyricTracker::Inputs in;
            // Lyrics and timeline are passed as pointers into the lyrics provider, not as copies,
            // so they are good only while the provider keeps those objects.
            in.lyrics = &lyrics.lyrics();
            in.timeline = &lyrics.estimatedTimeline();
            in.displayState = lyrics.displayState();
            in.isLive = m_currentPlayback.isLive;
            in.elapsed = m_currentPlayback.elapsed;
            // This is the combined rule, not the bare lyrics setting: lyrics that are switched on
            // but shown elsewhere must not count as capsule lyrics here.
            in.showMusicLyrics = capsuleShowsLyrics();
            return in;
        },
        this);
    connect(m_lyricTracker, &CompactLyricTracker::changed, this, &IslandRootViewState::changed);
    connect(m_lyricTracker, &CompactLyricTracker::loadingDotsAdvanced, this, [this] {
        // The mode depends on the lyric text, which the dots may have changed, so it is settled
        // before listeners are told to read again.
        updateCompactCapsuleMode(false);
        emit changed();
    });

    // Every published snapshot may change what a side icon shows.
    connect(m_weatherProvider.get(), &WeatherProvider::snapshotChanged, this, &IslandRootViewState::changed);
    connect(m_deviceInfoProvider.get(), &DeviceInfoProvider::snapshotChanged, this, &IslandRootViewState::changed);
    connect(m_batteryProvider.get(), &BatteryProvider::snapshotChanged, this, &IslandRootViewState::changed);
    connect(m_systemStatusProvider.get(), &SystemStatusProvider::snapshotChanged, this,
            &IslandRootViewState::changed);
}

IslandRootViewState::~IslandRootViewState()
{
    // The playback provider belongs to the view model and would go on running after this object,
    // so it has to be stopped here. The view model must therefore still be alive at this point.
    if (m_isShown)
        hide();
}

// ---------------------------------------------------------------------------
// Life

void IslandRootViewState::show()
{
    // A second call would connect every handler again, and each change would then be handled
    // twice.
    if (m_isShown)
        return;
    m_isShown = true;
    m_accessibilityReduceMotion = AccessibilityPreferences::instance().reduceMotion();
    if (m_viewModel.reduceMotionEnabled() != m_accessibilityReduceMotion)
        m_viewModel.setReduceMotionEnabled(m_accessibilityReduceMotion);
    // Access is configured before refreshRuntimeProviders() can start the playback provider, so it
    // starts with the current permissions.
    m_viewModel.playbackProvider().updateAccessConfiguration(m_settings);
    applyPreviewOverrideIfNeeded();
    refreshRuntimeProviders();
    updateCompactCapsuleMode(false);
    // Connected last, so the values connectHandlers() records as seen are the ones the steps above
    // have already acted on.
    connectHandlers();
}

void IslandRootViewState::hide()
{
    if (!m_isShown)
        return;
    m_isShown = false;
    // The handlers go before the providers are stopped, so nothing published while stopping comes
    // back into this object's logic. The constructor's connections remain, and changed() can still
    // be emitted.
    for (const QMetaObject::Connection &connection : std::as_const(m_handlers))
        disconnect(connection);
    m_handlers.clear();

    m_viewModel.playbackProvider().stop();
    m_weatherProvider->stop();
    m_deviceInfoProvider->stop();
    m_batteryProvider->stop();
    m_systemStatusProvider->stop();
    m_foregroundAppProvider->stop();
    // Pending timers would otherwise fire while the view is hidden: the loading dots would
    // advance, or the prompt's next step would run.
    m_lyricTracker->cancelLoadingTask();
    m_foregroundPromptTask.cancel();
}

void IslandRootViewState::updatePlaybackAccess()
{
    m_viewModel.playbackProvider().updateAccessConfiguration(m_settings);
}

bool IslandRootViewState::isLiveAndEnabled() const
{
    // The handlers stay connected while the island is switched off, so those for playback, lyrics
    // and the foreground prompt check this before they take anything in.
    return m_viewModel.enablesLiveServices() && m_settings.general().isIslandEnabled();
}

void IslandRootViewState::connectHandlers()
{
    IslandSettings *s = &m_settings;
    IslandViewModel *vm = &m_viewModel;
    auto &seen = m_seen;
    // Records the present values as the baseline for onChange. Settings may have changed while the
    // view was hidden, and a baseline left from an earlier show() would make a later signal look
    // like a change when it is none, or hide a real one.
    seen.isIslandEnabled = s->general().isIslandEnabled();
    seen.left = s->home().compactLeftSideIcon();
    seen.right = s->home().compactRightSideIcon();
    seen.showCustomCompactIcons = s->general().showCustomCompactIcons();
    seen.showMusicLyrics = s->music().showMusicLyrics();
    seen.lyricsPresentationMode = s->music().lyricsPresentationMode();
    seen.foregroundAppLinkEnabled = s->general().foregroundAppLinkEnabled();
    seen.presentationPhase = vm->presentationPhase();
    seen.isExpandedRuntimeActive = vm->isExpandedRuntimeActive();
    seen.showWeatherModule = s->home().showWeatherModule();
    seen.showDeviceInfoModule = s->home().showDeviceInfoModule();
    seen.showMediaModule = s->home().showMediaModule();
    seen.showDesktopLyrics = s->music().showDesktopLyrics();
    seen.foregroundHoldDuration = s->general().foregroundHoldDuration();

    // Runs `steps` when `value` differs from the one last seen.
    auto onChange = [this](auto &last, auto value, auto steps) {
        // A signal that repeats the known value ends here. For a switch seen as false, the signals
        // true, true run the steps once: the first stores true, the second compares equal.
        if (last == value)
            return;
        // `last` is a reference into m_seen, so the old value is copied before it is overwritten.
        // Storing the new value before running the steps also means that a signal raised again by
        // those steps, with the same value, stops at the comparison.
        const auto old = last;
        last = value;
        steps(old, value);
    };
    auto &h = m_handlers;

    h << connect(&s->general(), &GeneralSettings::isIslandEnabledChanged, this, [this, onChange](bool v) {
        onChange(m_seen.isIslandEnabled, v, [this](bool, bool) {
            refreshRuntimeProviders();
            updateCompactCapsuleMode(false);
            configureCompactLyricLoadingTask();
        });
    });
    h << connect(&s->home(), &HomeSettings::compactLeftSideIconChanged, this,
                 [this, onChange](SettingsHomeSideIcon v) {
                     onChange(m_seen.left, v, [this](SettingsHomeSideIcon old, SettingsHomeSideIcon now) {
                         // The sound output is muted or unmuted first, and only then does the
                         // refresh start or stop the mute provider. setMuted() can therefore reach
                         // a provider that is not running yet.
                         handleSystemSideSelectionChange(old, now);
                         updatePlaybackAccess();
                         refreshRuntimeProviders();
                         updateCompactCapsuleMode(false);
                     });
                 });
    h << connect(&s->home(), &HomeSettings::compactRightSideIconChanged, this,
                 [this, onChange](SettingsHomeSideIcon v) {
                     onChange(m_seen.right, v, [this](SettingsHomeSideIcon old, SettingsHomeSideIcon now) {
                         handleSystemSideSelectionChange(old, now);
                         updatePlaybackAccess();
                         refreshRuntimeProviders();
                         updateCompactCapsuleMode(false);
                     });
                 });
    const auto accessRefreshAndMode = [this](bool, bool) {
        updatePlaybackAccess();
        refreshRuntimeProviders();
        updateCompactCapsuleMode(false);
    };
    h << connect(&s->general(), &GeneralSettings::showCustomCompactIconsChanged, this,
                 [this, onChange, accessRefreshAndMode](bool v) {
        onChange(m_seen.showCustomCompactIcons, v, accessRefreshAndMode);
        // Stands outside onChange, so listeners are told on each signal, even when the value was
        // already known.
        emit changed();
    });
    h << connect(&s->music(), &MusicSettings::showMusicLyricsChanged, this,
                 [this, onChange, accessRefreshAndMode](bool v) {
                     onChange(m_seen.showMusicLyrics, v, [this, accessRefreshAndMode](bool old, bool now) {
                         accessRefreshAndMode(old, now);
                         configureCompactLyricLoadingTask();
                     });
                 });
    h << connect(&s->music(), &MusicSettings::lyricsPresentationModeChanged, this, [this, onChange](LyricsPresentationMode v) {
        // The presentation mode is not among the provider rule's inputs, so no refresh is needed:
        // only the place where the lyrics appear can change.
        onChange(m_seen.lyricsPresentationMode, v,
                 [this](LyricsPresentationMode, LyricsPresentationMode) { capsuleLyricsMayHaveMoved(); });
    });
    h << connect(&s->general(), &GeneralSettings::foregroundAppLinkEnabledChanged, this, [this, onChange](bool v) {
        onChange(m_seen.foregroundAppLinkEnabled, v, [this](bool, bool now) {
            // The prompt has to be taken down explicitly. Stopping the provider in the refresh
            // below does not do it, because handleForegroundPrompt() ignores an absent prompt.
            if (!now)
                clearForegroundPrompt();
            refreshRuntimeProviders();
            updateCompactCapsuleMode(false);
        });
    });
    h << connect(&s->general(), &GeneralSettings::foregroundHoldDurationChanged, this, [this, onChange](double v) {
        // A prompt on screen gets the whole new hold, counted from now. With 0.8 s already passed,
        // a change from 1.0 to 2.0 s dismisses it 2.0 s after the change, not 1.2 s.
        onChange(m_seen.foregroundHoldDuration, v, [this](double, double) { scheduleForegroundPromptClearIfNeeded(false); });
    });
    // Every prompt the provider publishes, equal or not.
    h << connect(m_foregroundAppProvider.get(), &ForegroundAppProvider::promptChanged, this,
                 [this](const std::optional<ForegroundAppPrompt> &prompt) {
                     if (isLiveAndEnabled())
                         handleForegroundPrompt(prompt);
                 });
    h << connect(vm, &IslandViewModel::presentationPhaseChanged, this, [this, onChange] {
        // This signal brings no value, so the phase is read from the view model and then compared
        // like the others.
        onChange(m_seen.presentationPhase, m_viewModel.presentationPhase(),
                 [this](IslandPresentationPhase, IslandPresentationPhase) { refreshRuntimeProviders(); });
    });
    h << connect(vm, &IslandViewModel::isExpandedRuntimeActiveChanged, this, [this, onChange] {
        onChange(m_seen.isExpandedRuntimeActive, m_viewModel.isExpandedRuntimeActive(),
                 [this](bool, bool) { refreshRuntimeProviders(); });
    });
    const auto refresh = [this](bool, bool) { refreshRuntimeProviders(); };
    h << connect(&s->home(), &HomeSettings::showWeatherModuleChanged, this,
                 [this, onChange, refresh](bool v) { onChange(m_seen.showWeatherModule, v, refresh); });
    h << connect(&s->home(), &HomeSettings::showDeviceInfoModuleChanged, this,
                 [this, onChange, refresh](bool v) { onChange(m_seen.showDeviceInfoModule, v, refresh); });
    h << connect(&s->home(), &HomeSettings::showMediaModuleChanged, this, [this, onChange](bool v) {
        onChange(m_seen.showMediaModule, v, [this](bool, bool) {
            updatePlaybackAccess();
            refreshRuntimeProviders();
        });
    });
    h << connect(&s->music(), &MusicSettings::showDesktopLyricsChanged, this,
                 [this, onChange, accessRefreshAndMode](bool v) {
                     onChange(m_seen.showDesktopLyrics, v, [this, accessRefreshAndMode](bool old, bool now) {
                         accessRefreshAndMode(old, now);
                         // The first call has covered access, providers and mode. This one is for
                         // the lyric loading task and the changed() signal, which the first leaves
                         // out.
                         capsuleLyricsMayHaveMoved();
                     });
                 });
    // The four access switches have the same signal type and can share one loop. They are not
    // inputs of the provider rule, so passing on the new access is enough and no refresh follows.
    for (auto signal : {&MusicSettings::allowAppleMusicAccessChanged, &MusicSettings::allowSpotifyAccessChanged,
                        &MusicSettings::allowQQMusicAccessChanged, &MusicSettings::allowNetEaseMusicAccessChanged})
        h << connect(&s->music(), signal, this, [this] { updatePlaybackAccess(); });
    // Every snapshot the now-playing service publishes.
    h << connect(&m_viewModel.playbackProvider(), &PlaybackProvider::snapshotChanged, this,
                 [this](const PlaybackSnapshot &snapshot) { playbackPublished(snapshot); });
    // What the lyrics provider publishes, equal or not.
    LyricsProvider *lyrics = &m_viewModel.lyricsProvider();
    auto currentIndex = [lyrics] { return lyrics->capsuleLineIndex(); };
    h << connect(lyrics, &LyricsProvider::capsuleLineIndexChanged, this, [this, currentIndex] {
        if (!isLiveAndEnabled())
            return;
        // The lyric comes before the mode: compactModeInputs() looks at the tracker's current and
        // next text to tell whether there is music content to show.
        updateCompactLyric(currentIndex());
        updateCompactCapsuleMode(false);
    });
    h << connect(lyrics, &LyricsProvider::lyricsChanged, this, [this, currentIndex] {
        if (!isLiveAndEnabled())
            return;
        updateCompactLyric(currentIndex());
        updateCompactCapsuleMode(false);
        configureCompactLyricLoadingTask();
    });
    h << connect(lyrics, &LyricsProvider::estimatedTimelineChanged, this, [this, lyrics, currentIndex] {
        // The fresh timeline is passed along with the index. The mode is not worked out again
        // here; a changed text reaches listeners through the tracker's own changed() signal.
        if (isLiveAndEnabled())
            updateCompactLyric(currentIndex(), lyrics->estimatedTimeline());
    });
    h << connect(lyrics, &LyricsProvider::displayStateChanged, this, [this, lyrics, currentIndex] {
        if (!isLiveAndEnabled())
            return;
        // Once loading is over the dots return to their start before the lyric is updated, so the
        // new text is not built on a half-advanced row of dots.
        if (lyrics->displayState().kind != LyricsDisplayState::Kind::loading)
            m_lyricTracker->resetLoadingDots();
        updateCompactLyric(currentIndex());
        updateCompactCapsuleMode(false);
        configureCompactLyricLoadingTask();
    });
    h << connect(&AccessibilityPreferences::instance(), &AccessibilityPreferences::changed, this, [this] {
        setAccessibilityReduceMotion(AccessibilityPreferences::instance().reduceMotion());
    });
}

// ---------------------------------------------------------------------------
// Inputs

void IslandRootViewState::setVisibleHomeModules(const QSet<IslandPanelModule> &modules)
{
    // Only weather and device info are kept, since the others have no effect here. Going from
    // weather plus some other module to weather alone therefore compares equal and causes no
    // refresh.
    QSet<IslandPanelModule> kept;
    for (IslandPanelModule module : {IslandPanelModule::weather, IslandPanelModule::deviceInfo}) {
        if (modules.contains(module))
            kept.insert(module);
    }
    if (kept == m_visibleHomeModules)
        return;
    m_visibleHomeModules = kept;
    // While hidden the set is only stored; show() refreshes the providers and uses it then.
    if (m_isShown)
        refreshRuntimeProviders();
}

void IslandRootViewState::setPreviewOverride(std::optional<IslandPreviewOverride> override)
{
    if (override == m_previewOverride)
        return;
    m_previewOverride = std::move(override);
    // While hidden the override is only stored, and show() applies it.
    if (!m_isShown)
        return;
    applyPreviewOverrideIfNeeded();
    updateCompactCapsuleMode(false);
    emit changed();
}

void IslandRootViewState::setAccessibilityReduceMotion(bool reduceMotion)
{
    if (reduceMotion == m_accessibilityReduceMotion)
        return;
    m_accessibilityReduceMotion = reduceMotion;
    // The view model is told only while the view is shown. A hidden view just keeps the value, and
    // show() reads the preference afresh and passes it on.
    if (m_isShown && m_viewModel.reduceMotionEnabled() != reduceMotion)
        m_viewModel.setReduceMotionEnabled(reduceMotion);
    emit changed();
}

void IslandRootViewState::playbackPublished(const PlaybackSnapshot &playback)
{
    if (!m_isShown || !isLiveAndEnabled())
        return;
    // The order matters. The tracker reads isLive and elapsed from m_currentPlayback, so that is
    // set first. The lyrics provider then takes the same playback, which makes its line index fit
    // this track and position. The mode comes after the lyric because it depends on the track's
    // title and artist as well as on the lyric text.
    m_currentPlayback = playback;
    m_viewModel.lyricsProvider().update(playback);
    updateCompactLyric(m_viewModel.lyricsProvider().capsuleLineIndex());
    updateCompactCapsuleMode(false);
    configureCompactLyricLoadingTask();
    emit changed();
}

void IslandRootViewState::handleBackgroundTap()
{
    if (m_viewModel.fileDrop().isFileDropChooserVisible() || m_viewModel.hoverPin().isPinned())
        return;
    m_viewModel.collapse();
}

void IslandRootViewState::applyPreviewOverrideIfNeeded()
{
    // With live services on, the override replaces neither playback nor lyric texts, so real data
    // is not overwritten. compactModeInputs() still reports that an override exists.
    if (m_viewModel.enablesLiveServices() || !m_previewOverride)
        return;
    m_currentPlayback = m_previewOverride->playback;
    if (m_previewOverride->forcesPlayingLyrics)
        m_lyricTracker->setPreviewTexts(m_previewOverride->currentLyricText, m_previewOverride->nextLyricText);
    else
        m_lyricTracker->setPreviewTexts(std::nullopt, std::nullopt);
}

// ---------------------------------------------------------------------------
// Side icons

SettingsHomeSideIcon IslandRootViewState::resolvedCompactSideIcon(SettingsHomeSideIcon icon) const
{
    // The mode rule is given icons resolved this way, whereas runtimeProviderInputs() passes the
    // raw choices together with the custom-icon switch.
    return IslandRuntimeProviderRule::resolvedSideIcon(icon, m_settings.general().showCustomCompactIcons());
}

SideStatusContext IslandRootViewState::sideStatusContext() const
{
    // A copy of the values at this moment. It does not follow the providers, so callers have to
    // ask again after changed().
    SideStatusContext context;
    context.playback = m_currentPlayback;
    context.weather = m_weatherProvider->snapshot();
    context.deviceInfo = m_deviceInfoProvider->snapshot();
    context.battery = m_batteryProvider->snapshot();
    context.isMuted = m_systemStatusProvider->snapshot().isMuted;
    return context;
}

void IslandRootViewState::handleSystemSideSelectionChange(SettingsHomeSideIcon oldValue,
                                                          SettingsHomeSideIcon newValue)
{
    using Icon = SettingsHomeSideIcon;
    // Choosing the mute icon mutes the output itself; it is more than a display choice. Giving it
    // up unmutes only when neither side shows it any more. With mute on both sides, changing the
    // left one leaves the sound off, and changing the right one as well turns it back on. The
    // settings already hold the new choice when this runs, so both sides can be checked directly.
    if (newValue == Icon::mute) {
        m_systemStatusProvider->setMuted(true);
    } else if (oldValue == Icon::mute && m_settings.home().compactLeftSideIcon() != Icon::mute
               && m_settings.home().compactRightSideIcon() != Icon::mute) {
        m_systemStatusProvider->setMuted(false);
    }
    // The sound system reports the new state to the mute provider, which
    // publishes it while the mute icon is shown.
}

// ---------------------------------------------------------------------------
// The provider rule

IslandRuntimeProviderRule::Inputs IslandRootViewState::runtimeProviderInputs() const
{
    // When an input is added here, whatever changes it also has to call refreshRuntimeProviders(),
    // as the handlers and setVisibleHomeModules() do. Otherwise the running providers keep to the
    // old plan until something else triggers a refresh.
    IslandRuntimeProviderRule::Inputs in;
    in.liveServicesEnabled = m_viewModel.enablesLiveServices();
    in.isIslandEnabled = m_settings.general().isIslandEnabled();
    in.showCustomCompactIcons = m_settings.general().showCustomCompactIcons();
    in.leftSideIcon = m_settings.home().compactLeftSideIcon();
    in.rightSideIcon = m_settings.home().compactRightSideIcon();
    in.isExpandedRuntimeActive = m_viewModel.isExpandedRuntimeActive();
    in.showWeatherModule = m_settings.home().showWeatherModule();
    in.showDeviceInfoModule = m_settings.home().showDeviceInfoModule();
    in.showMediaModule = m_settings.home().showMediaModule();
    in.showMusicLyrics = m_settings.music().showMusicLyrics();
    in.showDesktopLyrics = m_settings.music().showDesktopLyrics();
    in.foregroundAppLinkEnabled = m_settings.general().foregroundAppLinkEnabled();
    in.visibleHomeModules = m_visibleHomeModules;
    return in;
}

void IslandRootViewState::refreshRuntimeProviders()
{
    // The whole plan is worked out and applied each time, not just the difference. start() thus
    // reaches providers that already run and stop() reaches stopped ones, so both have to bear
    // being repeated.
    const IslandRuntimeProviderRule::Plan plan = IslandRuntimeProviderRule::decide(runtimeProviderInputs());
    switch (plan.action) {
    case IslandRuntimeProviderRule::Action::nothing:
        // Leaves the providers exactly as they are, running or not, which is different from
        // stopping them.
        return;
    case IslandRuntimeProviderRule::Action::stopEverything:
        stopAllLiveRuntimeProviders();
        return;
    case IslandRuntimeProviderRule::Action::apply:
        break;
    }
    // The weather part of the plan carries its own refresh interval and says whether a recent
    // snapshot may be reused, so a running provider is called again to receive changed values.
    if (plan.weather)
        m_weatherProvider->start(plan.weather->autoRefreshInterval, plan.weather->reuseRecentSnapshot);
    else
        m_weatherProvider->stop();
    // The planned metrics serve as both test and argument: a value that counts as false stops the
    // provider, and any other tells it what to measure.
    if (plan.deviceMetrics)
        m_deviceInfoProvider->start(plan.deviceMetrics);
    else
        m_deviceInfoProvider->stop();
    if (plan.battery)
        m_batteryProvider->start();
    else
        m_batteryProvider->stop();
    if (plan.mute)
        m_systemStatusProvider->start();
    else
        m_systemStatusProvider->stop();
    if (plan.foregroundApp)
        m_foregroundAppProvider->start();
    else
        m_foregroundAppProvider->stop();
    if (plan.nowPlaying)
        m_viewModel.playbackProvider().start();
    else
        m_viewModel.playbackProvider().stop();
}

void IslandRootViewState::stopAllLiveRuntimeProviders()
{
    // Goes further than hide(): besides stopping the sources it drops the lyrics, the playback and
    // the prompt, so nothing out of date is on show when the island is enabled again.
    m_weatherProvider->stop();
    m_deviceInfoProvider->stop();
    m_batteryProvider->stop();
    m_systemStatusProvider->stop();
    m_foregroundAppProvider->stop();
    m_viewModel.playbackProvider().stop();
    m_viewModel.lyricsProvider().clear();
    m_lyricTracker->cancelLoadingTask();
    m_foregroundPromptTask.cancel();
    // The prompt goes at once, without its fade, and the reveal is put back to 0. The next prompt
    // then counts as a new one in handleForegroundPrompt() and reveals from the start.
    m_foregroundPrompt.reset();
    m_foregroundPromptRevealProgress->setWithoutAnimation(0);
    // Playback turns idle before the lyric is cleared, so the tracker finds no live track if it
    // asks for its inputs meanwhile. The capsule's mode is not updated here; show() and the island
    // switch's handler do that after their refresh.
    m_currentPlayback = PlaybackSnapshot::idle();
    clearCompactLyric();
    emit changed();
}

// ---------------------------------------------------------------------------
// The foreground-application prompt

double IslandRootViewState::foregroundPromptRevealProgress() const
{
    return m_foregroundPromptRevealProgress->value();
}

double IslandRootViewState::foregroundPromptRevealTarget() const
{
    return m_foregroundPromptRevealProgress->target();
}

double IslandRootViewState::foregroundPromptHoldDuration() const
{
    const double hold = m_settings.general().foregroundHoldDuration();
    // Seconds, held between 0.5 and 2.0: 0.1 gives 0.5 and 5 gives 2.0. NaN and infinity give 1.0.
    // The finite test is needed because std::clamp would hand NaN straight back.
    return std::isfinite(hold) ? std::clamp(hold, 0.5, 2.0) : 1.0;
}

void IslandRootViewState::animateForegroundPromptReveal(double target, bool hiding)
{
    Animation animation;
    // Under reduced motion short ease-outs take over. The 0.08 s for hiding is the same time
    // dismissForegroundPromptContent() waits before it removes the prompt, so the two need to
    // change together.
    if (m_accessibilityReduceMotion)
        animation = Animation::easeOut(hiding ? 0.08 : 0.1);
    else
        animation = hiding ? IslandDesignTokens::foregroundPromptContentHideAnimation()
                           : IslandDesignTokens::foregroundPromptContentRevealAnimation();
    m_foregroundPromptRevealProgress->set(target, animation);
}

void IslandRootViewState::handleForegroundPrompt(const std::optional<ForegroundAppPrompt> &prompt)
{
    // An absent prompt (the provider stopped) does not hide a shown one.
    if (!m_settings.general().foregroundAppLinkEnabled() || !prompt)
        return;
    // Read before the assignment below, which would make it true in both cases.
    const bool wasShown = m_foregroundPrompt.has_value();
    // Stops whatever the previous prompt had pending, including its removal; otherwise the old
    // timer would take the new prompt away early.
    m_foregroundPromptTask.cancel();
    m_foregroundPrompt = prompt;
    if (wasShown) {
        // A prompt is replaced while its content is still appearing or already fading. If the fade
        // has reached 0.4 on its way to 0, the value turns round and runs back to 1. Content fully
        // shown needs no animation, and the mode stays as it is because a prompt was already up.
        if (m_foregroundPromptRevealProgress->target() < 1 || m_foregroundPromptRevealProgress->value() < 1)
            animateForegroundPromptReveal(1, false);
    } else {
        // With no prompt before, the content starts hidden while the capsule changes with
        // animation. Revealing it is left to the scheduling call at the end.
        m_foregroundPromptRevealProgress->setWithoutAnimation(0);
        updateCompactCapsuleMode(true);
    }
    emit changed();
    scheduleForegroundPromptClearIfNeeded(!wasShown);
}

void IslandRootViewState::scheduleForegroundPromptClearIfNeeded(bool revealContent)
{
    // One slot holds the reveal, the dismissal and the removal, so at most one step is pending and
    // a single cancel stops the sequence wherever it is.
    m_foregroundPromptTask.cancel();
    if (!m_foregroundPrompt)
        return;
    const double hold = foregroundPromptHoldDuration();
    Scheduler &scheduler = Scheduler::instance();
    const auto dismiss = [this] { dismissForegroundPromptContent(); };
    // With reduced motion the content is revealed at once, without the short delay used below.
    if (revealContent && m_accessibilityReduceMotion) {
        animateForegroundPromptReveal(1, false);
        m_foregroundPromptTask.set(scheduler.after(hold, this, dismiss));
    } else if (revealContent) {
        // The content waits 55 ms, so the capsule begins to change before it appears. The delay is
        // part of the hold: for 1.0 s the reveal comes at 0.055 s and the dismissal 0.945 s later,
        // 1.0 s in all.
        constexpr double revealDelay = 0.055;
        m_foregroundPromptTask.set(scheduler.after(revealDelay, this, [this, hold, dismiss] {
            animateForegroundPromptReveal(1, false);
            // The second stage goes into the same slot the first ran from, so a cancel during the
            // hold still catches it.
            m_foregroundPromptTask.set(
                Scheduler::instance().after(std::max(hold - revealDelay, 0.0), this, dismiss));
        }));
    } else {
        m_foregroundPromptTask.set(scheduler.after(hold, this, dismiss));
    }
}

void IslandRootViewState::dismissForegroundPromptContent()
{
    // Leaving takes two steps: the content fades first, and the prompt is removed after the wait.
    // Until then m_foregroundPrompt stays set, which keeps the capsule in its prompt mode while
    // the content is still visible.
    animateForegroundPromptReveal(0, true);
    const double wait = m_accessibilityReduceMotion ? 0.08 : 0.11;
    // Held in the prompt's task slot: a newer prompt cancels the removal.
    m_foregroundPromptTask.set(Scheduler::instance().after(wait, this, [this] {
        m_foregroundPrompt.reset();
        // The prompt has to be gone before this call, since the new mode and the choice of
        // animation both depend on whether one is present.
        updateCompactCapsuleMode(true);
        emit changed();
    }));
}

void IslandRootViewState::clearForegroundPrompt()
{
    m_foregroundPromptTask.cancel();
    if (!m_foregroundPrompt)
        return;
    // The prompt leaves through the usual fade, so it is still set when this returns and goes a
    // moment later.
    dismissForegroundPromptContent();
}

void IslandRootViewState::clearCompactLyric()
{
    m_lyricTracker->clear();
}

void IslandRootViewState::updateCompactLyric(std::optional<int> index,
                                             const std::optional<QList<EstimatedLyricLine>> &timeline)
{
    m_lyricTracker->update(index, timeline);
}

void IslandRootViewState::configureCompactLyricLoadingTask()
{
    m_lyricTracker->configureLoadingTask();
}

// ---------------------------------------------------------------------------
// The capsule's mode

CompactCapsuleModeRule::Inputs IslandRootViewState::compactModeInputs() const
{
    CompactCapsuleModeRule::Inputs in;
    in.hasPreviewOverride = m_previewOverride.has_value();
    in.previewForcesPlayingLyrics = m_previewOverride && m_previewOverride->forcesPlayingLyrics;
    // Live playback alone is not enough: the presentation is resolved from track, lyric texts and
    // the lyrics rule together, and only whether it yields a result is passed on.
    in.hasMusicPresentation =
        m_compactPresentation
            .resolve(capsuleShowsLyrics(),
                     CompactMusicTrackSnapshot{m_currentPlayback.isLive, m_currentPlayback.title, m_currentPlayback.artist},
                     currentLyricText(), nextLyricText())
            .has_value();
    in.showDesktopLyrics = m_settings.music().showDesktopLyrics();
    in.lyricsPresentationMode = m_settings.music().lyricsPresentationMode();
    // Must match the condition in capsuleShowsLyrics(), or the mode and the lyric tracker would
    // disagree about where the lyrics are.
    in.trayHostAvailable = !m_trayHost || m_trayHost->isAvailable();
    in.isForegroundPromptShown = m_foregroundPrompt.has_value();
    in.showCustomCompactIcons = m_settings.general().showCustomCompactIcons();
    in.leftSideIcon = resolvedCompactSideIcon(m_settings.home().compactLeftSideIcon());
    in.rightSideIcon = resolvedCompactSideIcon(m_settings.home().compactRightSideIcon());
    return in;
}

bool IslandRootViewState::capsuleShowsLyrics() const
{
    const MusicSettings &music = m_settings.music();
    // Used by the lyric tracker's inputs as well as the mode's, so both follow one answer when a
    // setting or the tray changes.
    return CompactCapsuleModeRule::capsuleShowsLyrics(music.showMusicLyrics(), music.showDesktopLyrics(),
                                                      music.lyricsPresentationMode(),
                                                      !m_trayHost || m_trayHost->isAvailable());
}

// Tray lyrics come to the capsule while no tray host draws them, and leave
// it when one appears.
void IslandRootViewState::capsuleLyricsMayHaveMoved()
{
    updateCompactCapsuleMode(false);
    configureCompactLyricLoadingTask();
    emit changed();
}

void IslandRootViewState::updateCompactCapsuleMode(bool animatedForForegroundPrompt)
{
    const CompactCapsuleModeRule::Inputs inputs = compactModeInputs();
    const CompactCapsuleContentMode mode = CompactCapsuleModeRule::resolve(inputs);
    // The change is animated only for a prompt coming or going, without a preview override, and
    // when animateCapsuleChange has been set. In the other cases the mode is applied directly.
    if (!animatedForForegroundPrompt || inputs.hasPreviewOverride || !animateCapsuleChange) {
        m_viewModel.capsule().updateCompactContentMode(mode);
        return;
    }
    // Whether a prompt is present now tells arrival from departure, so callers set or reset
    // m_foregroundPrompt before they ask for an animated update.
    const Animation animation =
        CompactCapsuleModeRule::promptHandOverAnimation(inputs.isForegroundPromptShown, m_accessibilityReduceMotion);
    // The mode is applied inside the function handed over, so whoever sets animateCapsuleChange
    // has to run it or the capsule keeps its old mode. The mode is captured by value, as worked
    // out above.
    animateCapsuleChange(animation, [this, mode] { m_viewModel.capsule().updateCompactContentMode(mode); });
}

ApplicationsProvider &IslandRootViewState::applicationsProvider()
{
    // A provider supplied from outside is used in preference and is not owned here. Otherwise one
    // is built on first use and kept, so later calls return the same object.
    if (m_pageServices.applicationsProvider)
        return *m_pageServices.applicationsProvider;
    if (!m_applicationsProvider)
        m_applicationsProvider = std::make_unique<ApplicationsProvider>();
    return *m_applicationsProvider;
}

FileDataProvider &IslandRootViewState::fileDataProvider()
{
    // Built on first use, with the trash service kept from the constructor, and then reused for
    // the life of this object.
    if (!m_fileDataProvider) {
        FileDataProvider::Services services;
        services.trash = m_trash;
        m_fileDataProvider = std::make_unique<FileDataProvider>(services);
    }
    return *m_fileDataProvider;
}
