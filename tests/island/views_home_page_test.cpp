/*
 * Runs the home page inside a real root view: the fixture builds the view over fakes, clicks the
 * capsule open, and the tests then work on the row of module cards or on the card that replaces an
 * empty row. Changes to the settings or to the expanded island's state are expected to reach the
 * cards directly, while animations move only with the test clock. Mouse and wheel events are made
 * by hand to check dragging, scrolling and page turning. Modules have to be chosen before the view
 * is built if the first layout is to contain them.
 */
#include "camera/MirrorCardView.h"
#include "camera/MirrorControlButton.h"
#include "camera/testing/FakeCameraAccess.h"
#include "camera/testing/FakeCameraBackend.h"
#include "island/island_page_stores.h"
#include "island/view_model_support.h"
#include "island/views/ExpandedIslandState.h"
#include "island/views/DeviceInfoModuleContent.h"
#include "island/views/EmptyModulesView.h"
#include "island/views/ExpandedIslandView.h"
#include "island/views/HomeModulePage.h"
#include "island/views/ImageCardLoader.h"
#include "island/views/ImageCardModuleContent.h"
#include "island/views/IslandContentMaterialization.h"
#include "island/views/IslandRootView.h"
#include "island/views/ModuleCardSlot.h"
#include "island/views/ModuleDragController.h"
#include "island/views/ModuleRowDragGesture.h"
#include "island/views/IslandRootViewState.h"
#include "island/views/ModuleRowView.h"
#include "island/views/WeatherModuleContent.h"
#include "launcher/quickapps/QuickAppsCardView.h"
#include "launcher/quickapps/QuickAppsStore.h"
#include "nowplaying/MusicIdleLaunchCard.h"
#include "nowplaying/MusicLyricsPlaybackCard.h"
#include "platform/LocationSource.h"
#include "platform/testing/FakeAudioOutputMute.h"
#include "platform/testing/FakeIslandPanelWindow.h"
#include "platform/testing/FakePowerSource.h"
#include "platform/testing/RecordingApplicationOpener.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"
#include "foundation/FrameTicker.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QWheelEvent>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTest>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

using M = IslandPanelModule;

namespace {

// Shared ground for the page tests. The fakes, stores and sources are members, so they last as
// long as the view that reads them, and a test may fill them before calling makeView().
class HomePageTest : public ViewModelFixture {
public:
    // Opens the island as a user would. Click mode is set before the model is made, the sources
    // are completed before the view takes them, and the click lands on the capsule where the
    // current frame draws it. Three seconds later the expansion has played out and home() can be
    // used.
    IslandRootView &makeView()
    {
        settings->island().setExpansionMode(IslandExpansionMode::click);
        make(true);
        sources.powerSource = &power;
        sources.outputMute = &mute;
        sources.pages.applications = &opener;
        sources.location = location.get();
        stores.fill(sources.pages);
        view = std::make_unique<IslandRootView>(vm(), *settings, IslandRootViewSamples(), std::nullopt, sources);
        view->resize(1400, 360);
        view->setPanel(&panel);
        view->show();
        advance(0);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, view->currentFrame().capsuleRect.center().toPoint());
        advance(3);
        return *view;
    }
    // The view goes first, while the fakes and stores whose addresses it was given are still
    // there.
    ~HomePageTest() override { view.reset(); }
    // Null while the island is not expanded or shows a page other than home, so tests check it
    // before going on.
    HomeModulePage *home() const
    {
        return view->expandedIsland() ? qobject_cast<HomeModulePage *>(view->expandedIsland()->page()) : nullptr;
    }

    FakePowerSource power;
    FakeAudioOutputMute mute;
    RecordingApplicationOpener opener;
    // The system's location service, as the application has it: the weather
    // card shows what it answers (none on the tests' buses: unavailable).
    std::unique_ptr<LocationSource> location = LocationSource::create();
    // What the view reads from (a test may set more before `makeView`).
    IslandRootViewSources sources;
    // fill() hands these to the page sources, so a test can put entries in a store before the view
    // exists, as the quick-apps test does.
    IslandPageStores stores;
    FakeIslandPanelWindow panel;
    std::unique_ptr<IslandRootView> view;
};

TEST(HomeModulePageTexts, UnavailableQuickAppTellsWhatToDo)
{
    EXPECT_EQ(HomeModulePage::unavailableAppMessage(QStringLiteral("备忘录")),
              QStringLiteral("\"备忘录\" 已被移动或删除，请在设置中重新选择或移除。"));
}

// A tile whose entry is still there says what keeps it from starting: its
// program missing or its Exec line unreadable, not "moved or deleted".
TEST(HomeModulePageTexts, UnavailableQuickAppSaysWhyItDidNotStart)
{
    QTemporaryDir dir;
    struct Case {
        const char *file;
        QByteArray entry; // none: the file is missing
        QString title;
        QString message;
    };
    // Four reasons, each with its own file: no entry, a missing program in Exec, a missing program
    // in TryExec, and an Exec line with an open quote. In the third, Exec names a program that
    // could run, so the message has to come from TryExec.
    const QList<Case> cases = {
        {"gone.desktop", {}, "应用不可用", "\"备忘录\" 已被移动或删除，请在设置中重新选择或移除。"},
        {"missing.desktop", "[Desktop Entry]\nType=Application\nName=M\nExec=tarrowin-no-such-program --new %U\n",
         "应用不可用", "\"备忘录\" 的程序 tarrowin-no-such-program 未安装或已被删除，请重新安装或在设置中移除。"},
        {"try.desktop", "[Desktop Entry]\nType=Application\nName=T\nTryExec=tarrowin-no-such-program\nExec=true\n",
         "应用不可用", "\"备忘录\" 的程序 tarrowin-no-such-program 未安装或已被删除，请重新安装或在设置中移除。"},
        {"unreadable.desktop", "[Desktop Entry]\nType=Application\nName=U\nExec=\"unclosed\n", "应用无法启动",
         "\"备忘录\" 的启动命令无法识别，请在设置中重新选择或移除。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(QString::fromUtf8(c.file));
        // An empty entry writes nothing, which leaves the path pointing at a file that does not
        // exist.
        if (!c.entry.isEmpty())
            TestSupport::writeFile(path, c.entry);
        QuickAppItem item;
        item.name = QStringLiteral("备忘录");
        item.applicationPath = path;
        const auto [title, message] = HomeModulePage::unavailableAppAlert(item);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(HomePageTest, TheHomeTabShowsTheRowWithWeatherAndTheIdleMediaCard)
{
    // Three modules less the to-do one leaves weather and media, which is the row checked below.
    showModules(3);
    settings->home().setShowTodoModule(false);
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
    // The snapshot goes in at the provider and is read back from the card's tooltip, which covers
    // the whole path between them.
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
    MusicLaunchAppIconButton *qq = card->idleCard()->tile(MusicLaunchTarget::qqMusic);
    QTest::mouseClick(qq, Qt::LeftButton, {}, qq->rect().center());
    // Must hold before the next lines look inside the request.
    ASSERT_TRUE(vm().relay().pendingAlertRequest());
    EXPECT_EQ(vm().relay().pendingAlertRequest()->title, QStringLiteral("当前应用不存在"));
    EXPECT_EQ(vm().relay().pendingAlertRequest()->message, QStringLiteral("未在当前系统中找到 QQ音乐。"));
    EXPECT_EQ(vm().relay().pendingAlertRequest()->buttonTitle, QStringLiteral("知道了"));
    // The click ended in the alert; no application was asked to open.
    EXPECT_TRUE(opener.opened.isEmpty());

    const QString folder = TestSupport::outputDirectory(QStringLiteral("home-row"));
    // Without an output folder no picture is saved, but the layout checks still run.
    if (!folder.isEmpty())
        view->grab().save(folder + QStringLiteral("/idle-media-and-weather.png"));
    EXPECT_TRUE(LayoutCheck::clean(home(), {home()->size()})) << "idle-media-and-weather";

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
    // Progress is handed over separately from the snapshot, as a fraction: 100 / 269 is about
    // 0.37.
    card->setProgress(100.0 / 269);
    card->setLyricText(QStringLiteral("故事的小黄花 从出生那年就飘着"));
    // The row needs the playback too: the card decides between idle and live content, while the
    // accent is read from its slot in the row.
    row->setPlayback(live);
    EXPECT_FALSE(card->showsIdleCard());
    EXPECT_TRUE(row->slot(M::media)->accent());
    if (!folder.isEmpty())
        view->grab().save(folder + QStringLiteral("/live-media.png"));
    EXPECT_TRUE(LayoutCheck::clean(home(), {home()->size()})) << "live-media";

    // Every module on in a narrower island: the row overflows and its trailing edge fades.
    settings->island().setExpandedWidthLimit(1000);
    // With the width limited to 1000, all eight cards no longer fit, which is what makes the row
    // overflow.
    showModules(8);
    advance(2); // the new cards' reveal and the shell's resize play
    EXPECT_TRUE(row->isOverflowing());
    EXPECT_TRUE(row->isEdgeMaskActive());
    // Cards switched on while the island stands open are revealed at once.
    for (M module : row->modules())
        EXPECT_TRUE(row->isCardRevealed(module)) << int(module);
    if (!folder.isEmpty())
        view->grab().save(folder + QStringLiteral("/overflowing-row.png"));
    EXPECT_TRUE(LayoutCheck::clean(home(), {home()->size()})) << "overflowing-row";
}

// A plain mouse (no tilt wheel) scrolls an overflowing row sideways over
// any card but the quick-apps one (which turns its pages): a classic wheel
// in notches of 120, and a high-resolution wheel, whose notch comes in
// finer steps (120 in 8 steps of 15, or 3 of 40), by the same distance.
TEST_F(HomePageTest, AVerticalWheelOverAnyCardScrollsTheOverflowingRow)
{
    // The narrow limit and all the modules are set first, so the row overflows from its first
    // layout.
    settings->island().setExpandedWidthLimit(1000);
    showModules(8);
    makeView();
    ModuleRowView *row = home()->row();
    ASSERT_TRUE(row->isOverflowing());
    QScrollBar *bar = row->scrollArea()->horizontalScrollBar();
    // The distance one full notch should scroll: the bar's single step, but at least 16.
    const int notch = std::max(bar->singleStep(), 16);
    quint64 timestamp = 0;
    // Three ways to send the same notch: 1 × 120, 8 × 15 and 3 × 40 all add up to 120, so all must
    // scroll equally far.
    const struct {
        int steps;
        int angle;
    } wheels[] = {{1, -120}, {8, -15}, {3, -40}};
    for (const auto &w : wheels) {
        for (M module : row->modules()) {
            // The offset below centres this card: its middle less half the row's width. A card at
            // x 600, 200 wide, in a row of 900 gives 600 + 100 − 450 = 250. The upper bound keeps
            // two notches free, so the end of the row cannot cut the measured scroll short.
            ModuleCardSlot *slot = row->slot(module);
            // The card in view, with room left to scroll on.
            row->setScrollOffset(std::clamp(slot->x() + slot->width() / 2 - row->width() / 2, 0,
                                            bar->maximum() - 2 * notch));
            advance(0.3);
            const int before = row->scrollOffset();
            // As the window system delivers it: to the widget under the
            // pointer, then on to its parents while they leave it.
            QWidget *window = view->window();
            // Window system events are positioned in the window, so the card's centre is mapped
            // there first.
            const QPointF at = slot->mapTo(window, QPointF(slot->rect().center()));
            for (int step = 0; step < w.steps; ++step) {
                ASSERT_TRUE(QWindowSystemInterface::handleWheelEvent(window->windowHandle(), ++timestamp, at,
                                                                     window->mapToGlobal(at), QPoint(),
                                                                     QPoint(0, w.angle)));
                // Delivers whatever is still queued before the next step is sent.
                QWindowSystemInterface::flushWindowSystemEvents();
            }
            // Gives the scrolling time to settle, so the offset read next is the final one.
            advance(0.3);
            if (module == M::quickApps)
                EXPECT_EQ(row->scrollOffset(), before) << "the quick-apps card keeps the wheel";
            else
                EXPECT_EQ(row->scrollOffset(), before + notch)
                    << w.steps << " steps of " << w.angle << " over card " << int(module);
        }
    }
}

TEST_F(HomePageTest, NoModuleShowsTheEmptyCardUntilOneIsSwitchedOn)
{
    showModules(0);
    makeView();
    ASSERT_NE(home(), nullptr);
    EXPECT_TRUE(home()->emptyView()->isVisible());
    // No time is advanced between the setting and the checks: the swap between row and empty card
    // has to happen within the call.
    settings->home().setShowMediaModule(true);
    EXPECT_FALSE(home()->emptyView()->isVisible());
    EXPECT_EQ(home()->row()->modules(), QList<M>{M::media});
    settings->home().setShowMediaModule(false);
    EXPECT_TRUE(home()->emptyView()->isVisible());
}

TEST_F(HomePageTest, TheWeatherCardAnimatesOnlyWhileInViewAndTheRuntimeIsActive)
{
    showModules(3);
    makeView();
    ASSERT_NE(home(), nullptr);
    auto *weather = qobject_cast<WeatherModuleContent *>(home()->row()->slot(M::weather)->content());
    ASSERT_NE(weather, nullptr);
    ExpandedIslandState &state = view->expandedIsland()->state();
    // The card is in view throughout, so only the runtime flag changes here; turning it back on
    // shows that the animation resumes.
    state.setRuntimeActive(true);
    EXPECT_TRUE(weather->isAnimating());
    state.setRuntimeActive(false);
    EXPECT_FALSE(weather->isAnimating());
    state.setRuntimeActive(true);
    EXPECT_TRUE(weather->isAnimating());
}

TEST_F(HomePageTest, TheMirrorSlotHoldsTheMirrorCardActiveOnlyWhileShownAndLive)
{
    // The card's camera comes from the island's sources; it stops when the
    // card goes.
    int made = 0;
    // Counts only stops that found the camera running, since adding false adds nothing. A stop on
    // an idle backend therefore does not hide a missing one.
    int stopsWhileRunning = 0;
    FakeCameraAccess access;
    // Set before makeView(), which passes the sources on. The counter shows how often the camera's
    // services are requested.
    sources.pages.mirrorCamera = [&] {
        ++made;
        MirrorCameraController::Services services;
        auto backend = std::make_unique<FakeCameraBackend>();
        // The fake starts as soon as it is asked, so the running state can be reached without a
        // device.
        backend->startsAtOnce = true;
        backend->onStop = [&](bool wasRunning) { stopsWhileRunning += wasRunning; };
        services.backend = std::move(backend);
        services.access = &access;
        return services;
    };
    showModules(0);
    settings->home().setShowMirrorModule(true);
    makeView();
    EXPECT_EQ(made, 1);
    ASSERT_NE(home(), nullptr);
    ModuleCardSlot *slot = home()->row()->slot(M::mirror);
    ASSERT_NE(slot, nullptr);
    auto *card = qobject_cast<MirrorCardView *>(slot->content());
    ASSERT_NE(card, nullptr);
    ExpandedIslandState &state = view->expandedIsland()->state();
    state.setRuntimeActive(true);
    state.setContentReady(true);
    // The card is active only with the runtime active, the content ready and its slot in view. The
    // first two are switched off in turn below, each time with the other left on.
    EXPECT_EQ(card->isActive(), slot->isInViewport());
    EXPECT_FALSE(card->isCameraEnabled()) << "off until clicked";
    state.setRuntimeActive(false);
    EXPECT_FALSE(card->isActive());
    state.setRuntimeActive(true);
    state.setContentReady(false);
    EXPECT_FALSE(card->isActive());
    state.setContentReady(true);
    EXPECT_EQ(card->isActive(), slot->isInViewport());
    // The comparisons with isInViewport() would also pass with both sides false, so this makes
    // sure the card really is active before it is clicked.
    ASSERT_TRUE(card->isActive());
    QTest::mouseClick(card->offButton(), Qt::LeftButton, {}, card->offButton()->rect().center());
    advance(0.5);
    // Needed for the last check: a camera that never ran could not be counted as stopped while
    // running.
    ASSERT_EQ(card->camera().state(), MirrorCameraController::State::running);

    // Switching the module off removes the card, and its camera stops.
    QPointer<MirrorCardView> watch = card;
    // No events are processed between this and the next check, so the card has to be deleted
    // within the call rather than later.
    settings->home().setShowMirrorModule(false);
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(stopsWhileRunning, 1);
}

TEST_F(HomePageTest, TheEmptyCardStandsInWhileEveryModuleIsOff)
{
    showModules(0);
    makeView();
    int opened = 0;
    // Installed on the view's state, to show that the button's click travels from the empty card
    // up to the root.
    view->state().onOpenSettings = [&opened] { ++opened; };
    ASSERT_NE(home(), nullptr);
    EmptyModulesView *empty = home()->emptyView();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(home()->row()->isVisible());
    EXPECT_TRUE(empty->isRevealed());
    // The empty card is at least as tall as the row it replaces.
    EXPECT_GE(empty->height(), int(home()->row()->rowHeight()));

    // The button opens the settings; the subtitle stays on one line.
    EmptyModulesActionButton *button = empty->actionButton();
    EXPECT_EQ(button->height(), 32);
    EXPECT_EQ(button->toolTip(), QStringLiteral("打开设置并选择首页模块"));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(opened, 1);
    // At this width the full subtitle fits; the narrow case is tested separately.
    EXPECT_EQ(empty->shownSubtitle(), EmptyModulesView::subtitle());

    const QString folder = TestSupport::outputDirectory(QStringLiteral("home-row"));
    if (!folder.isEmpty())
        view->grab().save(folder + QStringLiteral("/empty-home.png"));
    EXPECT_TRUE(LayoutCheck::clean(home(), {home()->size()})) << "empty-home";

    // Turning one module on brings the row back; the last one off shows the card again.
    settings->home().setShowDeviceInfoModule(true);
    EXPECT_FALSE(empty->isVisible());
    EXPECT_TRUE(home()->row()->isVisible());
    EXPECT_EQ(home()->row()->modules(), QList<M>{M::deviceInfo});
    auto *device = qobject_cast<DeviceInfoModuleContent *>(home()->row()->slot(M::deviceInfo)->content());
    ASSERT_NE(device, nullptr);
    DeviceInfoSnapshot snapshot;
    snapshot.cpuPercent = 42;
    snapshot.memoryPercent = 86;
    snapshot.diskPercent = 95;
    snapshot.usedDiskText = QStringLiteral("451 GB");
    snapshot.totalDiskText = QStringLiteral("512 GB");
    // Fixed values are put straight into the card so the picture does not depend on the machine
    // running the test.
    device->setSnapshot(snapshot);
    EXPECT_EQ(device->snapshot(), snapshot);
    // The card fades in over the island's black: the picture waits for it.
    advance(1);
    const QImage shot = view->grab().toImage();
    if (!folder.isEmpty())
        shot.save(folder + QStringLiteral("/device-card.png"));
    // The card's fill covers its slot (the island is black where it is not).
    ModuleCardSlot *slot = home()->row()->slot(M::deviceInfo);
    const QRect slotArea(slot->mapTo(view.get(), QPoint()), slot->size());
    // The grabbed image is in device pixels and the slot's area in logical ones, so every sample
    // position is multiplied by this ratio.
    const double dpr = shot.devicePixelRatio();
    int lit = 0, all = 0;
    // Samples every second point and stays 8 points inside the slot to keep clear of its edges.
    // The inner loop counts each sample in all, and a comparison that holds adds 1 to lit.
    for (int y = slotArea.top() + 8; y < slotArea.bottom() - 8; y += 2)
        for (int x = slotArea.left() + 8; x < slotArea.right() - 8; x += 2, ++all)
            lit += shot.pixelColor(int(x * dpr), int(y * dpr)).lightness() > 12;
    // If the slot were too small to sample, the share below would say nothing.
    ASSERT_GT(all, 0);
    // More than nine tenths must be lit: of 1000 points, at least 901. The rest leaves room for
    // dark content on the card.
    EXPECT_GT(lit, all * 9 / 10) << "the device card is drawn over " << lit << " of " << all << " points";
    EXPECT_TRUE(LayoutCheck::clean(home(), {home()->size()})) << "device-card";
    settings->home().setShowDeviceInfoModule(false);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(home()->row()->isVisible());
}

TEST_F(HomePageTest, TheEmptyCardFollowsTheRevealAndCutsItsSubtitleOnANarrowIsland)
{
    showModules(0);
    makeView();
    EmptyModulesView *empty = home()->emptyView();
    ASSERT_NE(empty, nullptr);
    home()->setContentRevealProgress(0.4);
    auto *effect = qobject_cast<IslandContentMaterializationEffect *>(empty->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    // The page's reveal progress arrives unchanged as the opacity of the effect on the empty card.
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.4);
    home()->setContentRevealProgress(1);

    // Narrow: the button keeps its size, 24 points stay before it, the subtitle is cut.
    const int buttonWidth = empty->actionButton()->width();
    empty->resize(330, empty->height());
    const EmptyModulesView::Geometry g = empty->geometry();
    EXPECT_EQ(empty->actionButton()->width(), buttonWidth);
    // The small tolerance absorbs rounding in the floating-point rectangles.
    EXPECT_GE(g.button.left() - g.subtitle.right(), 24 - 1e-9);
    // The text must differ from the full subtitle and also hold no line break, so it was shortened
    // and not wrapped.
    EXPECT_NE(empty->shownSubtitle(), EmptyModulesView::subtitle());
    EXPECT_FALSE(empty->shownSubtitle().contains(QLatin1Char('\n')));
}

TEST_F(HomePageTest, TheEmptyCardButtonHoverAndPressAnimateUnlessReduced)
{
    // The button stands alone here, without a view. Both rounds must end in the same state; they
    // differ only in whether hover progress jumps to 1 or moves there with the clock.
    for (bool reduce : {false, true}) {
        EmptyModulesActionButton button;
        button.setReduceMotion(reduce);
        button.resize(button.sizeHint());
        button.show();
        // The enter event is built by hand so that hovering does not depend on where the real
        // pointer is.
        QEnterEvent enter(QPointF(button.rect().center()), QPointF(button.rect().center()), QPointF());
        QApplication::sendEvent(&button, &enter);
        EXPECT_TRUE(button.isHovered());
        if (reduce)
            EXPECT_DOUBLE_EQ(button.hoverProgress(), 1) << "immediate";
        else
            EXPECT_LT(button.hoverProgress(), 1) << "animating";
        QTest::mousePress(&button, Qt::LeftButton, {}, button.rect().center());
        EXPECT_TRUE(button.isPressed());
        // One second is enough for both hover and press to reach their ends, so exact values can
        // be compared.
        advance(1);
        EXPECT_DOUBLE_EQ(button.hoverProgress(), 1);
        EXPECT_DOUBLE_EQ(button.pressProgress(), 1);
        EXPECT_DOUBLE_EQ(EmptyModulesActionButton::labelScale(1), 0.975);
        EXPECT_DOUBLE_EQ(EmptyModulesActionButton::labelOpacity(1), 0.86);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, button.rect().center());
        EXPECT_FALSE(button.isPressed());
        advance(1);
        EXPECT_DOUBLE_EQ(button.pressProgress(), 0);
        // The capsule's corners take no press.
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(1, 1));
        EXPECT_FALSE(button.isPressed());
    }
}

// Sends the event straight to the widget. The changed button is none for a move and left
// otherwise, while buttons tells what is held afterwards: left for a press or a drag, none for a
// release.
void sendMouse(QWidget *widget, QEvent::Type type, QPointF local, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST_F(HomePageTest, HoldingAndDraggingACardStoresTheNewOrder)
{
    showModules(3);
    settings->home().setShowTodoModule(false);
    makeView();
    ASSERT_NE(home(), nullptr);
    ModuleRowView *row = home()->row();
    ASSERT_EQ(row->modules(), (QList<M>{M::weather, M::media}));
    ModuleDragController &drag = view->state().moduleDragController();
    ModuleCardSlot *weather = row->slot(M::weather);
    const QPointF start = weather->rect().center();
    // The distance between the two cards' centres; moving the weather card this far puts it over
    // the media card.
    const double toMedia = row->layout().midXs[1] - row->layout().midXs[0];

    // A press shorter than 0.27 s never drags.
    sendMouse(weather, QEvent::MouseButtonPress, start, Qt::LeftButton);
    advance(0.2);
    // At 0.2 s the hold has not been reached, and 8 points is less than the 10 that would cancel
    // it, so only the short time keeps the gesture from arming.
    sendMouse(weather, QEvent::MouseMove, start + QPointF(8, 0), Qt::LeftButton);
    EXPECT_FALSE(home()->dragGesture()->isArmed());
    sendMouse(weather, QEvent::MouseButtonRelease, start + QPointF(8, 0), Qt::NoButton);
    advance(0.1);
    // This long move comes after the release, to show that the ended press did not arm late.
    sendMouse(weather, QEvent::MouseMove, start + QPointF(toMedia, 0), Qt::LeftButton);
    EXPECT_FALSE(drag.isDragging());

    // Moving more than 10 points during the press cancels it.
    sendMouse(weather, QEvent::MouseButtonPress, start, Qt::LeftButton);
    sendMouse(weather, QEvent::MouseMove, start + QPointF(0, 11), Qt::LeftButton);
    // Waits past 0.27 s so the hold would have armed if the 11 point move had not cancelled it.
    advance(0.3);
    sendMouse(weather, QEvent::MouseMove, start + QPointF(toMedia, 0), Qt::LeftButton);
    EXPECT_FALSE(drag.isDragging());
    sendMouse(weather, QEvent::MouseButtonRelease, start, Qt::NoButton);
    // Read after the failed attempts, so the comparison at the end covers the real drag alone.
    const QStringList before = settings->home().moduleOrder();

    // Held, then dragged past the media card's centre: the order is stored.
    sendMouse(weather, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // 0.3 s is past the 0.27 s hold. Arming alone starts no drag; that also takes a move of 3
    // points.
    advance(0.3);
    EXPECT_TRUE(home()->dragGesture()->isArmed());
    sendMouse(weather, QEvent::MouseMove, start + QPointF(2, 0), Qt::LeftButton);
    EXPECT_FALSE(drag.isDragging()) << "below the 3 point threshold";
    sendMouse(weather, QEvent::MouseMove, start + QPointF(4, 0), Qt::LeftButton);
    ASSERT_TRUE(drag.isDragging());
    EXPECT_EQ(drag.sourceIndex(), 0);
    EXPECT_EQ(row->draggedModule(), M::weather);
    EXPECT_TRUE(home()->dragGesture()->preview()->isVisible());
    sendMouse(weather, QEvent::MouseMove, start + QPointF(toMedia, 0), Qt::LeftButton);
    // With the dragged card's centre on the media card's, the target becomes index 1. The centres
    // are printed on failure to show how far off it was.
    EXPECT_EQ(drag.targetIndex(), 1) << drag.previewCenterX() << " " << row->layout().midXs[0] << " "
                                     << row->layout().midXs[1];
    // Time for the media card to slide into the free place before positions are compared.
    advance(0.5);
    EXPECT_LT(row->slot(M::media)->x(), weather->x()) << "the media card slid aside";
    const QString folder = TestSupport::outputDirectory(QStringLiteral("home-row"));
    if (!folder.isEmpty())
        view->grab().save(folder + QStringLiteral("/drag-in-progress.png"));
    EXPECT_TRUE(LayoutCheck::clean(home(), {home()->size()})) << "drag-in-progress";
    // A wheel notch during the drag is swallowed.
    QWheelEvent wheel(start, weather->mapToGlobal(start), QPoint(), QPoint(0, -120), Qt::LeftButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    EXPECT_TRUE(QApplication::sendEvent(row->scrollArea()->viewport(), &wheel) || wheel.isAccepted());
    sendMouse(weather, QEvent::MouseButtonRelease, start + QPointF(toMedia, 0), Qt::NoButton);
    EXPECT_FALSE(drag.isDragging());
    EXPECT_FALSE(row->draggedModule());
    // The order is written on release. The stored setting and the row on screen are both checked,
    // since one could change without the other.
    EXPECT_NE(settings->home().moduleOrder(), before);
    EXPECT_EQ(row->modules(), (QList<M>{M::media, M::weather}));
}

TEST_F(HomePageTest, ADragDroppedInPlaceOrInterruptedStoresNothing)
{
    showModules(3);
    settings->home().setShowTodoModule(false);
    makeView();
    ModuleRowView *row = home()->row();
    ModuleDragController &drag = view->state().moduleDragController();
    ModuleCardSlot *weather = row->slot(M::weather);
    const QPointF start = weather->rect().center();
    const QStringList before = settings->home().moduleOrder();

    sendMouse(weather, QEvent::MouseButtonPress, start, Qt::LeftButton);
    advance(0.3);
    // 20 points is enough to start a drag but too little to reach the next card's place, so the
    // card is dropped where it was.
    sendMouse(weather, QEvent::MouseMove, start + QPointF(20, 0), Qt::LeftButton);
    ASSERT_TRUE(drag.isDragging());
    sendMouse(weather, QEvent::MouseButtonRelease, start + QPointF(20, 0), Qt::NoButton);
    EXPECT_EQ(settings->home().moduleOrder(), before) << "dropped in place";

    // Collapsing mid-drag leaves no hidden card and no timer.
    sendMouse(weather, QEvent::MouseButtonPress, start, Qt::LeftButton);
    advance(0.3);
    sendMouse(weather, QEvent::MouseMove, start + QPointF(30, 0), Qt::LeftButton);
    ASSERT_TRUE(drag.isDragging());
    // No release is sent: the collapse itself has to end the drag. What follows asks only the
    // controller, which belongs to the view's state and not to the page that closes.
    vm().collapse();
    advance(3);
    EXPECT_FALSE(drag.isDragging());
    EXPECT_FALSE(drag.isAutoScrolling());
    // A controller still registered with the ticker would go on being called every frame after the
    // island has closed.
    EXPECT_FALSE(FrameTicker::instance().contains(&drag));
    EXPECT_EQ(settings->home().moduleOrder(), before);
}

TEST_F(HomePageTest, TheQuickAppsCardTurnsNoPageWhileAnotherCardIsDragged)
{
    QTemporaryDir apps;
    QuickAppsStore &store = stores.quickApps;
    for (int i = 0; i < 5; ++i) // two pages of four slots
        ASSERT_TRUE(store.addApp(apps.filePath(QStringLiteral("app%1.desktop").arg(i)), QuickAppsStore::maxCount));
    // One module plus the quick apps gives two cards: one to drag and one to try to turn.
    showModules(1);
    settings->home().setShowQuickAppsModule(true);
    makeView();
    ModuleRowView *row = home()->row();
    ASSERT_EQ(row->modules(), (QList<M>{M::weather, M::quickApps}));
    auto *card = row->slot(M::quickApps)->findChild<QuickAppsCardView *>();
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->pageCount(), 2);
    ModuleDragController &drag = view->state().moduleDragController();
    quint64 timestamp = 0;
    // A wheel notch down over the card's middle, delivered to the widget there.
    const auto wheelOverCard = [&] {
        // childAt() returns null where no child lies, and then the card itself takes the event.
        // The position is converted to the chosen widget's coordinates.
        const QPoint local = card->rect().center();
        QWidget *target = card->childAt(local) ? card->childAt(local) : card;
        const QPointF at = target->mapFrom(card, QPointF(local));
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        wheel.setTimestamp(++timestamp);
        QApplication::sendEvent(target, &wheel);
        advance(1); // past the wheel's page interval
    };
    // The back button is sent to the card itself and stands for turning to the previous page.
    const auto backButtonOverCard = [&] {
        const QPointF at = card->rect().center();
        QMouseEvent press(QEvent::MouseButtonPress, at, card->mapToGlobal(at), Qt::BackButton, Qt::BackButton,
                          Qt::NoModifier);
        QApplication::sendEvent(card, &press);
    };

    ModuleCardSlot *weather = row->slot(M::weather);
    const QPointF start = weather->rect().center();
    sendMouse(weather, QEvent::MouseButtonPress, start, Qt::LeftButton);
    advance(0.3);
    sendMouse(weather, QEvent::MouseMove, start + QPointF(30, 0), Qt::LeftButton);
    ASSERT_TRUE(drag.isDragging());
    wheelOverCard();
    EXPECT_EQ(card->currentPage(), 0) << "a wheel notch during a drag turned the page";
    // Moves to the second page first: on page 0 there is nothing to go back to, so an ignored
    // button would look the same as one that worked.
    card->selectPage(1);
    backButtonOverCard();
    EXPECT_EQ(card->currentPage(), 1) << "the back button during a drag turned the page";
    // Back to the first page, so the final notch has a page to turn to.
    card->selectPage(0);
    sendMouse(weather, QEvent::MouseButtonRelease, start + QPointF(30, 0), Qt::NoButton);
    ASSERT_FALSE(drag.isDragging());

    // Without a drag the same notch turns the page.
    wheelOverCard();
    // The counterpart to the check during the drag: it shows that the same event does turn the
    // page, so the earlier result came from the drag.
    EXPECT_EQ(card->currentPage(), 1);
}

TEST_F(HomePageTest, OneCardNeverDrags)
{
    showModules(1);
    makeView();
    ModuleCardSlot *weather = home()->row()->slot(M::weather);
    ASSERT_NE(weather, nullptr);
    sendMouse(weather, QEvent::MouseButtonPress, weather->rect().center(), Qt::LeftButton);
    // The same hold and a longer move than the ones that start a drag with two cards, so only the
    // single card explains the result.
    advance(0.3);
    sendMouse(weather, QEvent::MouseMove, weather->rect().center() + QPointF(40, 0), Qt::LeftButton);
    EXPECT_FALSE(view->state().moduleDragController().isDragging());
    sendMouse(weather, QEvent::MouseButtonRelease, weather->rect().center(), Qt::NoButton);
}

TEST_F(HomePageTest, TheImageSlotShowsTheChosenPicture)
{
    showModules(0);
    settings->home().setShowImageCardModule(true);
    const QString picture = folder.filePath(QStringLiteral("photo.png"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 220));
    ASSERT_TRUE(image.save(picture));
    // The path is stored before the view is built, so the card finds its picture when it is
    // created.
    settings->home().setImageCardPath(picture);
    makeView();
    ASSERT_NE(home(), nullptr);
    auto *content = qobject_cast<ImageCardModuleContent *>(home()->row()->slot(M::imageCard)->content());
    ASSERT_NE(content, nullptr);
    // Found as a child of the content, which is what ties its lifetime to the card. The wait below
    // uses the real event loop because the loader's threads do not follow the test clock.
    auto *loader = content->findChild<ImageCardLoader *>();
    ASSERT_NE(loader, nullptr);
    // The listing and the decoding run on their threads; the picture comes back queued.
    EXPECT_TRUE(QTest::qWaitFor([&] { return content->image().has_value(); }, TestSupport::eventBoundMs));
    // The identifier is the cleaned path, so the expected value is cleaned in the same way.
    EXPECT_EQ(content->identifier(), QDir::cleanPath(picture));
    // Switching the card off takes its loader with it.
    QPointer<ImageCardLoader> gone(loader);
    settings->home().setShowImageCardModule(false);
    // Objects released with deleteLater() go only when this event is delivered, and no event loop
    // runs here to do it, so it is sent before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

} // namespace
