/*
 * These tests drive an IslandRootViewState without any widget and check which providers run, which
 * mode the compact capsule takes and what is kept or cleared when the state hides or the island is
 * switched off. A test usually sets options, calls makeState(), then show(), changes a setting or
 * the view model, and compares running() with an expected Running. Settings may be written before
 * makeState(), but running() needs the state to exist. The fakes are owned by the fixture and
 * handed to the state as raw pointers, so they have to outlive it.
 */
#include "island/view_model_support.h"
#include "island/views/IslandRootViewState.h"
#include "lyrics/LyricsProvider.h"
#include "nowplaying/PlaybackProvider.h"
#include "platform/testing/FakeAudioOutputMute.h"
#include "platform/testing/FakePowerSource.h"
#include "platform/testing/FakeSystemCounters.h"
#include "platform/testing/FakeTrayHost.h"
#include "support/TestSupport.h"
#include "todo/ReminderProvider.h"

#include <gtest/gtest.h>

using Icon = SettingsHomeSideIcon;
using Mode = CompactCapsuleContentMode;
using Phase = IslandPresentationPhase;

namespace {

// Builds a playing, live snapshot on top of idle(), so fields not named here keep their idle
// values. The artist also fills detail, and may be empty, as the hiding test passes it.
PlaybackSnapshot liveTrack(const QString &app, const QString &title, const QString &artist)
{
    PlaybackSnapshot s = PlaybackSnapshot::idle();
    s.appName = app;
    s.state = PlaybackState::playing;
    s.title = title;
    s.artist = artist;
    s.detail = artist;
    s.isLive = true;
    return s;
}

// Runs each sample pass at once and delivers it on the next turn.
class NextTurnRunner final : public DeviceSampleRunner {
public:
    // The pass runs inside the call, but its result waits for the scheduler's next turn, so a test
    // sees delivery only after the turn moves on. The lambda is mutable because it moves its own
    // copy of the result out into deliver.
    void run(std::function<DeviceInfoSampleResult()> pass, QObject *receiver,
             std::function<void(DeviceInfoSampleResult)> deliver) override
    {
        DeviceInfoSampleResult result = pass();
        Scheduler::instance().nextTurn(receiver, [deliver, result]() mutable { deliver(std::move(result)); });
    }
};

// What runs, read from the providers themselves.
struct Running {
    // The member order matters: tests fill this struct by position, as weather, device metrics,
    // battery, mute, foreground app, now playing. Running{} therefore means that nothing runs.
    bool weather = false;
    // The provider's active metrics as one number made of bits. A cpu icon alone gives 1, and
    // adding a network icon gives 9, so network contributes 8.
    quint8 deviceMetrics = 0;
    bool battery = false;
    bool mute = false;
    bool foregroundApp = false;
    bool nowPlaying = false;
    friend bool operator==(const Running &, const Running &) = default;
};

// Lets a failed comparison print readable values. The metrics are cast to int because a quint8
// would be streamed as a character.
std::ostream &operator<<(std::ostream &os, const Running &r)
{
    return os << "weather " << r.weather << " device " << int(r.deviceMetrics) << " battery " << r.battery
              << " mute " << r.mute << " foreground " << r.foregroundApp << " nowPlaying " << r.nowPlaying;
}

class RootViewStateTest : public ViewModelFixture {
public:
    // Creates the view model first, since the state is built on it, and leaves the state hidden:
    // the caller decides when show() starts the providers. The defaults give a live island; the
    // preview tests pass false with an override.
    IslandRootViewState &makeState(bool live = true, std::optional<IslandPreviewOverride> override = std::nullopt)
    {
        make(live);
        IslandRootViewSources sources;
        sources.powerSource = &power;
        sources.outputMute = &mute;
        sources.systemCounters = &counters;
        sources.sampleRunner = &runner;
        sources.trayHost = &trayHost;
        state = std::make_unique<IslandRootViewState>(vm(), *settings, IslandRootViewSamples(), override, sources);
        return *state;
    }

    // Asks each provider afresh on every call, so the result reflects the moment of the call and
    // not what the settings ask for. It dereferences state, so makeState() must come first.
    Running running() const
    {
        Running r;
        r.weather = state->weatherProvider().isStarted();
        r.deviceMetrics = quint8(state->deviceInfoProvider().activeMetrics().toInt());
        r.battery = state->batteryProvider().isPolling();
        r.mute = state->systemStatusProvider().isPolling();
        r.foregroundApp = state->foregroundAppProvider().isObserving();
        // The playback provider belongs to the view model, not to the state. The cast lets this
        // const method call vm(); it only reads whether the provider has started.
        r.nowPlaying = const_cast<RootViewStateTest *>(this)->vm().playbackProvider().isStarted();
        return r;
    }

    // Drops the state while the fakes and the base fixture's view model and settings, which it was
    // built from, are still alive.
    ~RootViewStateTest() override { state.reset(); }

    FakePowerSource power;
    FakeAudioOutputMute mute;
    FakeSystemCounters counters;
    NextTurnRunner runner;
    FakeTrayHost trayHost;
    std::unique_ptr<IslandRootViewState> state;
};

TEST_F(RootViewStateTest, ShowingRunsWhatTheDefaultSettingsNeed)
{
    // Defaults: custom icons on, weather left, battery right.
    makeState();
    // Construction alone starts nothing; the providers wait for show().
    EXPECT_EQ(running(), Running{});
    state->show();
    EXPECT_EQ(running(), (Running{true, 0, true, false, false, false}));
    EXPECT_EQ(state->weatherProvider().autoRefreshInterval(), std::optional<double>(900));
    EXPECT_EQ(vm().capsule().compactContentMode(), Mode::status);
}

// Given no reminder store, the island's to-do card reads nothing and says
// the reminders are unavailable; it asks nobody for access.
TEST_F(RootViewStateTest, WithoutAReminderStoreTheToDoCardReadsNothing)
{
    makeState();
    ReminderProvider &provider = state->reminderProvider();
    EXPECT_EQ(provider.store().authorizationStatus(), ReminderAuthorizationStatus::unavailable);
    // An optional tells a callback that never came from one that delivered an empty list.
    std::optional<QList<TodoTask>> read;
    provider.loadTodoTasksForSync(true, nullptr, [&read](QList<TodoTask> tasks) { read = std::move(tasks); });
    ASSERT_TRUE(TestSupport::waitFor([&read] { return read.has_value(); }));
    EXPECT_TRUE(read->isEmpty());
    EXPECT_EQ(provider.snapshot().statusText, QStringLiteral("提醒事项不可用"));
}

// Each change below would start or restart something on a live island, including the switch off
// and on again, which could restart providers by another path.
TEST_F(RootViewStateTest, TheSettingsPreviewNeverStartsAProvider)
{
    IslandPreviewOverride override;
    override.forcesPlayingLyrics = true;
    makeState(false, override);
    state->show();
    settings->home().setCompactLeftSideIcon(Icon::cpu);
    settings->music().setShowMusicLyrics(true);
    settings->general().setForegroundAppLinkEnabled(true);
    settings->general().setIsIslandEnabled(false);
    settings->general().setIsIslandEnabled(true);
    state->setVisibleHomeModules({IslandPanelModule::weather, IslandPanelModule::deviceInfo});
    advance(1);
    EXPECT_EQ(running(), Running{});
    // Its capsule follows the override.
    EXPECT_EQ(vm().capsule().compactContentMode(), Mode::lyrics);
}

TEST_F(RootViewStateTest, ChangesReRunTheRuleAndTheCapsuleMode)
{
    makeState();
    state->show();
    struct Step {
        const char *name;
        std::function<void()> change;
        Running expected;
        Mode mode;
    };
    // The steps build on each other, so their order is part of the test. After "custom icons off"
    // the cpu and network choices stay stored, which is why "custom icons back on" returns
    // straight to 9. Lyrics start now playing, yet the capsule stays on camera because no song
    // plays.
    const Step steps[] = {
        {"cpu on the left", [this] { settings->home().setCompactLeftSideIcon(Icon::cpu); },
         Running{false, 1, true, false, false, false}, Mode::status},
        {"network on the right", [this] { settings->home().setCompactRightSideIcon(Icon::network); },
         Running{false, 9, false, false, false, false}, Mode::status},
        {"custom icons off", [this] { settings->general().setShowCustomCompactIcons(false); }, Running{}, Mode::camera},
        {"foreground link on", [this] { settings->general().setForegroundAppLinkEnabled(true); },
         Running{false, 0, false, false, true, false}, Mode::camera},
        {"capsule lyrics", [this] { settings->music().setShowMusicLyrics(true); },
         Running{false, 0, false, false, true, true}, Mode::camera},
        {"lyrics off again", [this] { settings->music().setShowMusicLyrics(false); },
         Running{false, 0, false, false, true, false}, Mode::camera},
        {"desktop lyrics", [this] { settings->music().setShowDesktopLyrics(true); },
         Running{false, 0, false, false, true, true}, Mode::camera},
        {"custom icons back on", [this] { settings->general().setShowCustomCompactIcons(true); },
         Running{false, 9, false, false, true, true}, Mode::status},
        {"desktop lyrics in the menu bar", [this] { settings->music().setLyricsPresentationMode(LyricsPresentationMode::menuBar); },
         Running{false, 9, false, false, true, true}, Mode::camera},
        // Without a tray host the tray lyrics stay in the capsule until a host
        // appears; with no song playing here, the side icons show.
        {"the tray host goes", [this] { trayHost.setAvailable(false); },
         Running{false, 9, false, false, true, true}, Mode::status},
        {"a tray host appears", [this] { trayHost.setAvailable(true); },
         Running{false, 9, false, false, true, true}, Mode::camera},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // Gives work queued for a later turn a chance to run before the comparison.
        advance(0.01);
        EXPECT_EQ(running(), step.expected);
        EXPECT_EQ(vm().capsule().compactContentMode(), step.mode);
    }
}

TEST_F(RootViewStateTest, TheOpenIslandRunsItsVisibleCardsAndNowPlaying)
{
    settings->general().setShowCustomCompactIcons(false);
    settings->home().setShowMediaModule(true);
    makeState();
    state->show();
    state->setVisibleHomeModules({IslandPanelModule::weather, IslandPanelModule::deviceInfo, IslandPanelModule::media});
    // The media module was passed in and is enabled, yet it is not kept in this set. Now playing
    // does not hang on it: it still runs below once the list holds deviceInfo alone.
    EXPECT_EQ(state->visibleHomeModules(),
              (QSet<IslandPanelModule>{IslandPanelModule::weather, IslandPanelModule::deviceInfo}));
    EXPECT_EQ(running(), Running{}); // the runtime is not active yet

    vm().toggleExpandedByClick();
    advance(3);
    ASSERT_TRUE(vm().isExpandedRuntimeActive());
    // The device card asks for 7, the three lowest bits, without the 8 that a network icon adds.
    EXPECT_EQ(running(), (Running{true, 7, false, false, false, true}));

    // The weather card scrolls out of view.
    state->setVisibleHomeModules({IslandPanelModule::deviceInfo});
    EXPECT_EQ(running(), (Running{false, 7, false, false, false, true}));

    vm().collapse();
    advance(3);
    ASSERT_EQ(vm().presentationPhase(), Phase::collapsed);
    EXPECT_EQ(running(), Running{});
}

TEST_F(RootViewStateTest, SwitchingTheIslandOffStopsEverythingAndClearsTheCapsule)
{
    settings->general().setForegroundAppLinkEnabled(true);
    settings->music().setShowMusicLyrics(true);
    settings->home().setCompactRightSideIcon(Icon::cpu);
    makeState();
    state->show();
    const PlaybackSnapshot playing = liveTrack(QStringLiteral("Spotify"), QStringLiteral("Song"), QStringLiteral("Band"));
    state->playbackPublished(playing);
    EXPECT_EQ(state->currentPlayback(), playing);
    // Guards the check that follows: Running{} after the switch proves a stop only if something
    // ran before.
    ASSERT_NE(running(), Running{});

    settings->general().setIsIslandEnabled(false);
    EXPECT_EQ(running(), Running{});
    EXPECT_EQ(state->currentPlayback(), PlaybackSnapshot::idle());
    EXPECT_FALSE(state->foregroundPrompt().has_value());
    EXPECT_EQ(state->foregroundPromptRevealProgress(), 0);
    EXPECT_FALSE(state->currentLyricText().has_value());

    // Publications while the island is off change nothing.
    state->playbackPublished(playing);
    EXPECT_EQ(state->currentPlayback(), PlaybackSnapshot::idle());
}

TEST_F(RootViewStateTest, HidingStopsTheProvidersButKeepsTheCapsuleState)
{
    settings->music().setShowMusicLyrics(true);
    makeState();
    state->show();
    const PlaybackSnapshot playing = liveTrack(QStringLiteral("Music"), QStringLiteral("Song"), {});
    state->playbackPublished(playing);
    state->hide();
    EXPECT_EQ(running(), Running{});
    // Unlike switching the island off, which resets playback to idle, hiding keeps the last
    // published track.
    EXPECT_EQ(state->currentPlayback(), playing);
    // No handler runs once hidden.
    settings->home().setCompactLeftSideIcon(Icon::cpu);
    EXPECT_EQ(running(), Running{});
}

TEST_F(RootViewStateTest, TheMuteIconKeepsTheOutputMuteInStep)
{
    makeState();
    state->show();
    struct Step {
        const char *name;
        std::function<void()> change;
        int requests;
        std::optional<bool> last;
    };
    // The requests column is a running total. Muting on the right asks again although the left
    // already did, and unmuting is asked for only when the last mute icon goes: left away keeps
    // the total at 2, right away makes it 3 with false. The checks run without an advance, so each
    // request is made within the setting's change.
    const Step steps[] = {
        {"mute on the left mutes", [this] { settings->home().setCompactLeftSideIcon(Icon::mute); }, 1, true},
        {"the same value again does nothing", [this] { settings->home().setCompactLeftSideIcon(Icon::mute); }, 1, true},
        {"mute on the right mutes again", [this] { settings->home().setCompactRightSideIcon(Icon::mute); }, 2, true},
        {"left away while right mutes keeps it", [this] { settings->home().setCompactLeftSideIcon(Icon::clock); }, 2, true},
        {"right away unmutes", [this] { settings->home().setCompactRightSideIcon(Icon::battery); }, 3, false},
        {"other changes leave it", [this] { settings->home().setCompactRightSideIcon(Icon::date); }, 3, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(mute.requestCount, step.requests);
        EXPECT_EQ(mute.lastRequest, step.last);
    }
    // The mute provider follows the sound system while the icon is shown.
    settings->home().setCompactLeftSideIcon(Icon::mute);
    EXPECT_TRUE(running().mute);
    EXPECT_TRUE(state->sideStatusContext().isMuted);
}

TEST_F(RootViewStateTest, TurningCustomIconsOffResolvesBothSidesToNone)
{
    makeState();
    state->show();
    settings->general().setShowCustomCompactIcons(false);
    // Only the resolved icon becomes none; the stored choices survive, so turning custom icons on
    // again can bring them back.
    EXPECT_EQ(state->resolvedCompactSideIcon(settings->home().compactLeftSideIcon()), Icon::none);
    EXPECT_EQ(settings->home().compactLeftSideIcon(), Icon::weather);
    EXPECT_EQ(settings->home().compactRightSideIcon(), Icon::battery);
}

TEST_F(RootViewStateTest, ABackgroundTapCollapsesUnlessPinned)
{
    makeState();
    state->show();
    openAndSettle();
    vm().hoverPin().togglePin();
    state->handleBackgroundTap();
    advance(2);
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
    vm().hoverPin().togglePin();
    // Unpinning schedules a collapse of its own. Cancelling it leaves the background tap as the
    // cause of the collapse checked below.
    vm().hoverPin().cancelScheduledCollapse();
    state->handleBackgroundTap();
    advance(2);
    EXPECT_EQ(vm().presentationPhase(), Phase::collapsed);
}

TEST_F(RootViewStateTest, ALiveTrackWithLyricsTurnsTheCapsuleToLyrics)
{
    // The lyrics here come from the preview override, not from a published track. With both side
    // icons set to none, custom icons being on still leaves the capsule on camera.
    IslandPreviewOverride override;
    override.forcesPlayingLyrics = false;
    settings->general().setShowCustomCompactIcons(true);
    settings->home().setCompactLeftSideIcon(Icon::none);
    settings->home().setCompactRightSideIcon(Icon::none);
    makeState(false, override);
    state->show();
    EXPECT_EQ(vm().capsule().compactContentMode(), Mode::camera);
    override.forcesPlayingLyrics = true;
    override.currentLyricText = QStringLiteral("故事的小黄花");
    state->setPreviewOverride(override);
    EXPECT_EQ(vm().capsule().compactContentMode(), Mode::lyrics);
    EXPECT_EQ(state->currentLyricText(), override.currentLyricText);
    // The override still carries its lyric text, but with forcesPlayingLyrics off the state no
    // longer reports it.
    override.forcesPlayingLyrics = false;
    state->setPreviewOverride(override);
    EXPECT_EQ(vm().capsule().compactContentMode(), Mode::camera);
    EXPECT_FALSE(state->currentLyricText().has_value());
}

} // namespace
