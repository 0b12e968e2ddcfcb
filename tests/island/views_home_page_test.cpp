#include "camera/MirrorCardView.h"
#include "island/view_model_support.h"
#include "island/views/ExpandedIslandState.h"
#include "island/views/ExpandedIslandView.h"
#include "island/views/HomeModulePage.h"
#include "island/views/IslandRootView.h"
#include "island/views/ModuleCardSlot.h"
#include "island/views/ModuleRowView.h"
#include "island/views/WeatherModuleContent.h"
#include "nowplaying/MusicIdleLaunchCard.h"
#include "nowplaying/MusicLyricsPlaybackCard.h"
#include "platform/testing/FakeAudioOutputMute.h"
#include "platform/testing/FakeIslandPanelWindow.h"
#include "platform/testing/FakePowerSource.h"
#include "platform/testing/RecordingApplicationOpener.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using M = IslandPanelModule;

namespace {

class HomePageTest : public ViewModelFixture {
public:
    IslandRootView &makeView()
    {
        settings->setExpansionMode(IslandExpansionMode::click);
        make(true);
        IslandRootViewSources sources;
        sources.powerSource = &power;
        sources.outputMute = &mute;
        view = std::make_unique<IslandRootView>(vm(), *settings, IslandRootViewSamples(), std::nullopt, sources);
        view->resize(1400, 360);
        view->setPanel(&panel);
        view->show();
        advance(0);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, view->currentFrame().capsuleRect.center().toPoint());
        advance(3);
        return *view;
    }
    ~HomePageTest() override { view.reset(); }
    HomeModulePage *home() const
    {
        return view->expandedIsland() ? qobject_cast<HomeModulePage *>(view->expandedIsland()->page()) : nullptr;
    }

    FakePowerSource power;
    FakeAudioOutputMute mute{true};
    FakeIslandPanelWindow panel;
    std::unique_ptr<IslandRootView> view;
};

} // namespace

TEST_F(HomePageTest, TheHomeTabShowsTheRowWithWeatherAndTheIdleMediaCard)
{
    showModules(3);
    settings->setShowTodoModule(false);
    makeView();
    ASSERT_NE(home(), nullptr);
    ModuleRowView *row = home()->row();
    EXPECT_EQ(row->modules(), (QList<M>{M::weather, M::media}));
    EXPECT_EQ(row->x(), 24);
    auto *weather = qobject_cast<WeatherModuleContent *>(row->slot(M::weather)->content());
    ASSERT_NE(weather, nullptr);
    WeatherSnapshot w;
    w.humidity = 40;
    w.apparentTemperature = 2.5;
    w.detail = QStringLiteral("多云");
    view->state().weatherProvider().setSnapshot(w);
    EXPECT_EQ(weather->toolTip(), QStringLiteral("多云"));
    // The cards are in view and reported; the root view's rule keeps the weather card.
    EXPECT_EQ(view->expandedIsland()->state().visibleModules(), (QSet<M>{M::weather, M::media}));
    EXPECT_EQ(view->state().visibleHomeModules(), QSet<M>{M::weather});

    auto *card = qobject_cast<MusicLyricsPlaybackCard *>(row->slot(M::media)->content());
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->showsIdleCard());
    EXPECT_EQ(card->toolTip(), QStringLiteral("未检测到已开启的音乐应用播放"));

    // No QQ Music installed: the alert names it.
    RecordingApplicationOpener opener;
    MusicLaunchAppIconButton *qq = card->idleCard()->tile(MusicLaunchTarget::qqMusic);
    QTest::mouseClick(qq, Qt::LeftButton, {}, qq->rect().center());
    ASSERT_TRUE(vm().pendingAlertRequest());
    EXPECT_EQ(vm().pendingAlertRequest()->title, QStringLiteral("当前应用不存在"));
    EXPECT_EQ(vm().pendingAlertRequest()->message, QStringLiteral("未在当前系统中找到 QQ音乐。"));
    EXPECT_EQ(vm().pendingAlertRequest()->buttonTitle, QStringLiteral("知道了"));
    EXPECT_TRUE(opener.opened.isEmpty());

    const QString folder = TestSupport::outputDirectory(QStringLiteral("home-row"));
    if (!folder.isEmpty())
        view->grab().save(folder + QStringLiteral("/idle-media-and-weather.png"));

    // A live track (drawn for review by eye).
    PlaybackSnapshot live;
    live.appName = QStringLiteral("Spotify");
    live.state = PlaybackState::playing;
    live.title = QStringLiteral("晴天 (Live at the Arena)");
    live.artist = QStringLiteral("周杰伦");
    live.duration = 269;
    live.elapsed = 100;
    live.isLive = true;
    card->setPlayback(live);
    card->setProgress(100.0 / 269);
    card->setLyricText(QStringLiteral("故事的小黄花 从出生那年就飘着"));
    row->setPlayback(live);
    EXPECT_FALSE(card->showsIdleCard());
    EXPECT_TRUE(row->slot(M::media)->accent());
    if (!folder.isEmpty())
        view->grab().save(folder + QStringLiteral("/live-media.png"));

    // Every module on in a narrower island: the row overflows and its trailing edge fades.
    settings->setExpandedWidthLimit(1000);
    showModules(8);
    advance(2); // the new cards' reveal and the shell's resize play
    EXPECT_TRUE(row->isOverflowing());
    EXPECT_TRUE(row->isEdgeMaskActive());
    // Cards switched on while the island stands open are revealed at once.
    for (M module : row->modules())
        EXPECT_TRUE(row->isCardRevealed(module)) << int(module);
    if (!folder.isEmpty())
        view->grab().save(folder + QStringLiteral("/overflowing-row.png"));
}

TEST_F(HomePageTest, NoModuleLeavesTheHomePageEmptyUntilOneIsSwitchedOn)
{
    showModules(0);
    makeView();
    EXPECT_EQ(home(), nullptr);
    settings->setShowMediaModule(true);
    ASSERT_NE(home(), nullptr);
    EXPECT_EQ(home()->row()->modules(), QList<M>{M::media});
    settings->setShowMediaModule(false);
    EXPECT_EQ(home(), nullptr);
}

TEST_F(HomePageTest, TheWeatherCardAnimatesOnlyWhileInViewAndTheRuntimeIsActive)
{
    showModules(3);
    makeView();
    ASSERT_NE(home(), nullptr);
    auto *weather = qobject_cast<WeatherModuleContent *>(home()->row()->slot(M::weather)->content());
    ASSERT_NE(weather, nullptr);
    ExpandedIslandState &state = view->expandedIsland()->state();
    state.setRuntimeActive(true);
    EXPECT_TRUE(weather->isAnimating());
    state.setRuntimeActive(false);
    EXPECT_FALSE(weather->isAnimating());
    state.setRuntimeActive(true);
    EXPECT_TRUE(weather->isAnimating());
}

TEST_F(HomePageTest, TheMirrorSlotHoldsTheMirrorCardActiveOnlyWhileShownAndLive)
{
    showModules(0);
    settings->setShowMirrorModule(true);
    makeView();
    ASSERT_NE(home(), nullptr);
    ModuleCardSlot *slot = home()->row()->slot(M::mirror);
    ASSERT_NE(slot, nullptr);
    auto *card = qobject_cast<MirrorCardView *>(slot->content());
    ASSERT_NE(card, nullptr);
    ExpandedIslandState &state = view->expandedIsland()->state();
    state.setRuntimeActive(true);
    state.setContentReady(true);
    EXPECT_EQ(card->isActive(), slot->isInViewport());
    EXPECT_FALSE(card->isCameraEnabled()) << "off until clicked";
    state.setRuntimeActive(false);
    EXPECT_FALSE(card->isActive());
    state.setRuntimeActive(true);
    state.setContentReady(false);
    EXPECT_FALSE(card->isActive());
    state.setContentReady(true);
    EXPECT_EQ(card->isActive(), slot->isInViewport());

    // Switching the module off removes the card.
    QPointer<MirrorCardView> watch = card;
    settings->setShowMirrorModule(false);
    EXPECT_TRUE(watch.isNull());
}
