#pragma once

#include "camera/MirrorCameraController.h"
#include "core/playback/PlaybackSnapshot.h"
#include "core/settings/IslandPanelModule.h"
#include "core/settings/SettingsHomeSideIcon.h"
#include "foundation/AnimatedValue.h"
#include "foundation/Animation.h"
#include "foundation/Scheduler.h"
#include "island/model/IslandModelTypes.h"
#include "island/views/CompactCapsuleModeRule.h"
#include "island/views/CompactLyricTracker.h"
#include "island/views/CompactMusicPresentation.h"
#include "island/views/ForegroundAppProvider.h"
#include "island/views/IslandRuntimeProviderRule.h"
#include "island/views/ModuleDragController.h"
#include "status/BatteryProvider.h"
#include "status/DeviceInfoProvider.h"
#include "status/SideStatusContext.h"
#include "status/SystemStatusProvider.h"
#include "status/WeatherProvider.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class AlertPresenter;
class ApplicationOpener;
class ApplicationsProvider;
class FileOpener;
class SendToDevice;
class FileDragStarter;
class NewReminderPanelPresenter;
class TodoFloatingPanelPresenter;
class AudioOutputMute;
class IslandSettings;
class IslandViewModel;
class LocationSource;
class PlaceNameResolver;
class PowerSource;
class QuickAppsStore;
class ReminderProvider;
class TrayHost;
class ReminderStore;
class ShortcutsStore;
class SystemCounters;
class Trash;

// What the settings preview shows in place of live data.
struct IslandPreviewOverride {
    bool forcesPlayingLyrics = false;
    PlaybackSnapshot playback = PlaybackSnapshot::idle();
    std::optional<QString> currentLyricText;
    std::optional<QString> nextLyricText;

    friend bool operator==(const IslandPreviewOverride &, const IslandPreviewOverride &) = default;
};

// Sample snapshots that seed the root view's providers (the settings preview).
struct IslandRootViewSamples {
    std::optional<WeatherSnapshot> weather;
    std::optional<DeviceInfoSnapshot> deviceInfo;
    std::optional<BatterySnapshot> battery;
};

// What the island's pages hand the user's requests to (not owned). The live
// island has them all; the settings preview, whose pages never act, only
// the to-do card's panels (its card opens them as the island's does), and
// the stores and the camera its cards show.
struct IslandPageServices {
    AlertPresenter *alerts = nullptr;
    ApplicationOpener *applications = nullptr; // the launcher, quick apps and player tiles
    FileOpener *files = nullptr;               // the files page's double click
    SendToDevice *sendToDevice = nullptr;      // the files page's send cell
    FileDragStarter *fileDrags = nullptr;      // the files page's drags out of the island
    // The to-do card's floating panel and its plus button's panel.
    TodoFloatingPanelPresenter *todoPanel = nullptr;
    NewReminderPanelPresenter *newReminderPanel = nullptr;
    // What the quick-apps and shortcuts cards show: the application's
    // stores, which its settings pages edit. Null: the card's slot stays
    // empty.
    QuickAppsStore *quickApps = nullptr;
    ShortcutsStore *shortcuts = nullptr;
    // The launcher model of the applications page: the application's,
    // which the settings window's "应用" page lists as well. Null: the
    // island makes its own on first use.
    ApplicationsProvider *applicationsProvider = nullptr;
    // The camera of each mirror card; unset: the card's slot stays empty.
    MirrorCameraController::ServicesMaker mirrorCamera;
};

// Where the root view's providers read from (not owned; the application's
// root chooses them). Empty: the battery, mute and device readings read
// nothing, the weather fetches nothing and there are no reminders.
struct IslandRootViewSources {
    PowerSource *powerSource = nullptr;
    AudioOutputMute *outputMute = nullptr;
    const SystemCounters *systemCounters = nullptr;
    DeviceSampleRunner *sampleRunner = nullptr;
    ReminderStore *reminderStore = nullptr;
    ForegroundAppSources foregroundApp;
    // The live island's weather: location, forecast and place names.
    LocationSource *location = nullptr;
    WeatherForecastClient *forecast = nullptr;
    PlaceNameResolver *placeNames = nullptr;
    // Whether tray lyrics have a tray to go to (the application passes the
    // desktop's); unset: there always is one (the preview).
    TrayHost *trayHost = nullptr;
    // Where the files page moves files to; null: nowhere.
    Trash *trash = nullptr;
    // What the island's pages act through.
    IslandPageServices pages;
};

// The island root view's state: it owns the island's live data providers,
// decides which of them run, chooses the capsule's mode, keeps what the
// capsule shows (playback, lyric lines, foreground prompt) and reacts to
// every relevant change of the settings and of the view model once shown.
//
// Two kinds exist: the live island's (a view model with live services) and
// the settings preview's, which never starts a provider and follows its
// override instead. Main thread only.
class FileDataProvider;
class IslandPageShelf;

class IslandRootViewState final : public QObject {
    Q_OBJECT
public:
    using Samples = IslandRootViewSamples;
    using Sources = IslandRootViewSources;

    IslandRootViewState(IslandViewModel &viewModel, IslandSettings &settings, const Samples &samples = Samples(),
                        std::optional<IslandPreviewOverride> previewOverride = std::nullopt,
                        const Sources &sources = Sources(), QObject *parent = nullptr);
    ~IslandRootViewState() override;

    IslandViewModel &viewModel() const { return m_viewModel; }
    // The island's launcher model, for the applications page: the one the
    // page services give, else made on first use and kept for the view's
    // whole life.
    ApplicationsProvider &applicationsProvider();
    // The file shelf's model, for the files page; made on first use and
    // kept for the view's whole life.
    FileDataProvider &fileDataProvider();
    IslandSettings &settings() const { return m_settings; }
    const IslandPageServices &pageServices() const { return m_pageServices; }

    // ---- the view's life ------------------------------------------------------
    // Shown: mirrors reduce motion, applies the preview override, runs the
    // provider rule and the capsule mode; from then on the change handlers run.
    void show();
    // Removed from the screen: every owned provider and now playing stop;
    // the lyrics, the prompt and the capsule's playback are left as they are.
    void hide();
    bool isShown() const { return m_isShown; }

    // ---- the rules ------------------------------------------------------------
    IslandRuntimeProviderRule::Inputs runtimeProviderInputs() const;
    void refreshRuntimeProviders();
    void stopAllLiveRuntimeProviders();
    CompactCapsuleModeRule::Inputs compactModeInputs() const;
    void updateCompactCapsuleMode(bool animatedForForegroundPrompt);
    // Keeps the output device's mute in step with the `mute` side icon.
    void handleSystemSideSelectionChange(SettingsHomeSideIcon oldValue, SettingsHomeSideIcon newValue);

    SettingsHomeSideIcon resolvedCompactSideIcon(SettingsHomeSideIcon icon) const;
    SideStatusContext sideStatusContext() const;

    // ---- inputs from the views and services -----------------------------------------
    // The expanded island reports the module cards in view in its row; only
    // the weather and device cards are kept.
    void setVisibleHomeModules(const QSet<IslandPanelModule> &modules);
    const QSet<IslandPanelModule> &visibleHomeModules() const { return m_visibleHomeModules; }
    void setPreviewOverride(std::optional<IslandPreviewOverride> override);
    const std::optional<IslandPreviewOverride> &previewOverride() const { return m_previewOverride; }
    // The desktop's reduce-motion setting as the view sees it.
    void setAccessibilityReduceMotion(bool reduceMotion);
    bool accessibilityReduceMotion() const { return m_accessibilityReduceMotion; }
    // A playback the now-playing service published (live island only).
    void playbackPublished(const PlaybackSnapshot &playback);
    // A tap on the panel outside the island's content.
    void handleBackgroundTap();

    // ---- what the capsule shows ---------------------------------------------------
    const PlaybackSnapshot &currentPlayback() const { return m_currentPlayback; }
    const std::optional<QString> &currentLyricText() const { return m_lyricTracker->currentLyricText(); }
    const std::optional<QString> &nextLyricText() const { return m_lyricTracker->nextLyricText(); }
    const std::optional<EstimatedLyricLine> &currentLyricTiming() const { return m_lyricTracker->currentLyricTiming(); }
    const std::optional<EstimatedLyricLine> &nextLyricTiming() const { return m_lyricTracker->nextLyricTiming(); }
    std::optional<int> compactSingingLineIndex() const { return m_lyricTracker->compactSingingLineIndex(); }
    int compactLyricLoadingDotCount() const { return m_lyricTracker->loadingDotCount(); }
    bool isCompactLyricLoadingTaskRunning() const { return m_lyricTracker->isLoadingTaskRunning(); }
    const std::optional<ForegroundAppPrompt> &foregroundPrompt() const { return m_foregroundPrompt; }
    // How far the prompt's content has faded in, as shown now (0…1).
    double foregroundPromptRevealProgress() const;
    // The value the reveal is heading to.
    double foregroundPromptRevealTarget() const;
    // A prompt the foreground-application provider published (live only):
    // stores it, brings the capsule to `status` and starts its reveal, hold
    // and dismissal; a prompt arriving while one is shown replaces it and
    // holds again for the full time.
    void handleForegroundPrompt(const std::optional<ForegroundAppPrompt> &prompt);
    // (Re)starts the task that reveals (optionally), holds and dismisses the
    // shown prompt; also run when the hold setting changes.
    void scheduleForegroundPromptClearIfNeeded(bool revealContent);
    // Fades a shown prompt out and removes it (the link was turned off).
    void clearForegroundPrompt();
    // The hold the prompt stays for: the setting kept within 0.5…2.0 s.
    double foregroundPromptHoldDuration() const;
    // Empties the capsule's lyric state.
    void clearCompactLyric();
    // The capsule's lyric lines for the lyrics provider's capsule line index
    // (with `timeline` when it just changed).
    void updateCompactLyric(std::optional<int> index,
                            const std::optional<QList<EstimatedLyricLine>> &timeline = std::nullopt);
    // Starts or stops the loading dots.
    void configureCompactLyricLoadingTask();
    // Whether the capsule shows the lyric line: lyrics in the capsule, or
    // tray lyrics while no tray host draws them.
    bool capsuleShowsLyrics() const;
    CompactLyricTracker &lyricTracker() const { return *m_lyricTracker; }

    // ---- owned providers --------------------------------------------------------------
    WeatherProvider &weatherProvider() const { return *m_weatherProvider; }
    DeviceInfoProvider &deviceInfoProvider() const { return *m_deviceInfoProvider; }
    BatteryProvider &batteryProvider() const { return *m_batteryProvider; }
    SystemStatusProvider &systemStatusProvider() const { return *m_systemStatusProvider; }
    ForegroundAppProvider &foregroundAppProvider() const { return *m_foregroundAppProvider; }
    // The state of a home-row card drag.
    ModuleDragController &moduleDragController() const { return *m_moduleDragController; }
    // The island's bridge to the reminders, handed to the expanded island
    // and its to-do card.
    ReminderProvider &reminderProvider() const { return *m_reminderProvider; }

    // The three actions of the settings window, handed down unchanged.
    std::function<void()> onOpenSettings;
    std::function<void()> onOpenTodoSettings;
    std::function<void()> onOpenFeedback;
    // The applications page takes (true) or gives back (false) the keyboard.
    std::function<void(bool)> onKeyboardCapture;
    // Where the expanded island keeps pages between its openings (the root
    // view's; none: every opening builds its pages).
    IslandPageShelf *pageShelf = nullptr;

    // Runs `changes` so that the capsule's resize they cause is animated with
    // `animation` (set by the shell's presentation; plain call when unset).
    std::function<void(const Animation &animation, const std::function<void()> &changes)> animateCapsuleChange;

signals:
    // Something the capsule or the expanded island shows changed.
    void changed();
    // The prompt's reveal progress moved (every frame while it fades).
    void foregroundPromptRevealProgressChanged(double progress);

private:
    void connectHandlers();
    bool isLiveAndEnabled() const;
    // Hands the access settings to the now-playing service.
    void updatePlaybackAccess();
    void applyPreviewOverrideIfNeeded();
    // Fades the prompt out, then removes it (unless a newer prompt came).
    void dismissForegroundPromptContent();
    void animateForegroundPromptReveal(double target, bool hiding);
    // Whether the capsule shows the lyric line may have changed: its mode,
    // its loading dots and the view follow.
    void capsuleLyricsMayHaveMoved();

    IslandViewModel &m_viewModel;
    IslandSettings &m_settings;
    std::optional<IslandPreviewOverride> m_previewOverride;

    std::unique_ptr<WeatherProvider> m_weatherProvider;
    std::unique_ptr<DeviceInfoProvider> m_deviceInfoProvider;
    std::unique_ptr<BatteryProvider> m_batteryProvider;
    std::unique_ptr<SystemStatusProvider> m_systemStatusProvider;
    std::unique_ptr<ForegroundAppProvider> m_foregroundAppProvider;
    std::unique_ptr<ModuleDragController> m_moduleDragController = std::make_unique<ModuleDragController>();
    // The reminders' store when the sources chose none (no reminders).
    std::unique_ptr<ReminderStore> m_noReminders;
    std::unique_ptr<ReminderProvider> m_reminderProvider;
    QPointer<TrayHost> m_trayHost;
    IslandPageServices m_pageServices;

    QSet<IslandPanelModule> m_visibleHomeModules;
    PlaybackSnapshot m_currentPlayback = PlaybackSnapshot::idle();
    // The capsule mode's lyric check, compared loosely once per change.
    mutable CompactMusicPresentationCache m_compactPresentation;
    CompactLyricTracker *m_lyricTracker = nullptr;
    std::optional<ForegroundAppPrompt> m_foregroundPrompt;
    AnimatedValue *m_foregroundPromptRevealProgress = nullptr;
    TaskSlot m_foregroundPromptTask;
    bool m_accessibilityReduceMotion = false;

    bool m_isShown = false;
    QList<QMetaObject::Connection> m_handlers;
    // The last seen values, so that a handler runs only on a change.
    struct Seen {
        bool isIslandEnabled = false;
        SettingsHomeSideIcon left = SettingsHomeSideIcon::none;
        SettingsHomeSideIcon right = SettingsHomeSideIcon::none;
        bool showCustomCompactIcons = false;
        bool showMusicLyrics = false;
        LyricsPresentationMode lyricsPresentationMode = LyricsPresentationMode::capsule;
        bool foregroundAppLinkEnabled = false;
        IslandPresentationPhase presentationPhase = IslandPresentationPhase::collapsed;
        bool isExpandedRuntimeActive = false;
        bool showWeatherModule = false;
        bool showDeviceInfoModule = false;
        bool showMediaModule = false;
        bool showDesktopLyrics = false;
        double foregroundHoldDuration = 1.0;
    } m_seen;
    std::unique_ptr<ApplicationsProvider> m_applicationsProvider;
    std::unique_ptr<FileDataProvider> m_fileDataProvider;
    Trash *m_trash = nullptr;
};
