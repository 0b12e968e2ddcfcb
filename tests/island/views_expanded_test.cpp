/*
 * Checks the expanded island in three layers: the sizes computed from the settings, the effect
 * that fades, scales and lowers content as it is revealed, and the state object that asks for data
 * work. The effect is tested as plain arithmetic, over a virtual clock, and by grabbing windows
 * and counting paints. For the state, a recorder turns signals into strings, and each expectation
 * covers what was emitted since the last take(). The order of those strings is part of what is
 * tested.
 */
#include "island/view_model_support.h"
#include "island/views/ExpandedIslandLayout.h"
#include "island/views/ExpandedIslandState.h"
#include "island/views/IslandContentMaterialization.h"
#include "platform/testing/FakeReminderStore.h"
#include "todo/ReminderProvider.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QWidget>

using namespace ExpandedIslandLayout;
using Tab = IslandTopTab;
using M = IslandPanelModule;
using Phase = IslandPresentationPhase;

namespace {

class ExpandedLayoutTest : public ViewModelFixture {};

// Every request of the expanded island's state, in order.
class StateRecorder {
public:
    // The lambdas keep a pointer to this recorder, and context as receiver ends the connections
    // with it. Everything runs in one thread, so the slots are called directly and the strings
    // stand in the order of emission.
    explicit StateRecorder(ExpandedIslandState &state)
    {
        auto log = [this](QString text) { events << text; };
        // Logs how many modules are visible, not which.
        QObject::connect(&state, &ExpandedIslandState::visibleModulesChanged, &context,
                         [log](const QSet<IslandPanelModule> &m) { log(QStringLiteral("visible %1").arg(m.size())); });
        QObject::connect(&state, &ExpandedIslandState::todoSyncRequested, &context,
                         [log](bool force) { log(force ? QStringLiteral("sync force") : QStringLiteral("sync")); });
        QObject::connect(&state, &ExpandedIslandState::todoWorkStopped, &context, [log] { log(QStringLiteral("stop todo")); });
        QObject::connect(&state, &ExpandedIslandState::todoFloatingPanelCloseRequested, &context,
                         [log] { log(QStringLiteral("close panel")); });
        QObject::connect(&state, &ExpandedIslandState::imageCardLoadRequested, &context, [log] { log(QStringLiteral("load image")); });
        QObject::connect(&state, &ExpandedIslandState::imageCardResetRequested, &context,
                         [log] { log(QStringLiteral("reset image")); });
        QObject::connect(&state, &ExpandedIslandState::imageCardLeftRow, &context, [log] { log(QStringLiteral("image left")); });
        QObject::connect(&state, &ExpandedIslandState::imageCardSourceReset, &context,
                         [log] { log(QStringLiteral("image source")); });
        QObject::connect(&state, &ExpandedIslandState::moduleDragResetRequested, &context, [log] { log(QStringLiteral("reset drag")); });
        QObject::connect(&state, &ExpandedIslandState::fileReloadRequested, &context, [log] { log(QStringLiteral("reload files")); });
    }
    QObject context; // disconnects everything when the recorder goes
    // Returns what was logged since the last call and empties the log. Tests also call it with the
    // result unused, to drop the events of their preparation.
    QStringList take()
    {
        QStringList out = events;
        events.clear();
        return out;
    }
    QStringList events;
};

TEST_F(ExpandedLayoutTest, SizesOfTheFrameAndThePages)
{
    struct Case {
        const char *name;
        // Runs after the common baseline in the loop, so it changes just what its case is about.
        std::function<void()> setUp;
        Tab selected;
        // The host is 40 wider than the page host, and its height is page host, bar, top padding
        // and another 40: 366 + 30 + 4 + 40 = 440, and under the notch 366 + 32 + 8 + 40 = 446.
        QSizeF host;
        QSizeF pageHost;
        double homePage;
        // The home page is much lower than the others, yet the host keeps the height of the tall
        // pages even with home selected, so it has room for either.
        double otherPage;
        double barHeight;
        double padding;
        // With home selected the padding grows by half the width gained over 900: (1454 - 900) / 2
        // = 277 on top of 30.125 gives 307.125, and the limited width gives 50 more, 80.125. With
        // files selected it stays at 30.125 though the host is just as wide.
        double leading;
    };
    const Case cases[] = {
        {"defaults", [] {}, Tab::home, {940, 440}, {900, 366}, 136.8, 366, 30, 4, 30.125},
        {"under a 32-point notch", [this] { settings->island().setExpandedTopNotchHeight(32); }, Tab::files, {940, 446},
         {900, 366}, 136.8, 366, 32, 8, 30.125},
        {"a wide home tab", [this] { showModules(8); }, Tab::home, {1494, 440}, {1454, 366}, 136.8, 366, 30, 4,
         307.125},
        {"a wide home tab, files selected", [this] { showModules(8); }, Tab::files, {1494, 440}, {1454, 366},
         136.8, 366, 30, 4, 30.125},
        {"a limited width", [this] {
             showModules(8);
             // Eight modules would take 1454; the limit cuts the page host to 1000 and the host to
             // 1040.
             settings->island().setExpandedWidthLimit(1000);
         },
         Tab::home, {1040, 440}, {1000, 366}, 136.8, 366, 30, 4, 80.125},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one settings object, so notch, limit and modules are put back before
        // each. The largest double stands for no limit.
        settings->island().setExpandedTopNotchHeight(0);
        settings->island().setExpandedWidthLimit(std::numeric_limits<double>::max());
        showModules(0);
        settings->home().setShowWeatherModule(true);
        settings->home().setShowImageCardModule(true);
        settings->home().setShowDeviceInfoModule(true);
        c.setUp();
        EXPECT_EQ(transitionHostSize(*settings), c.host);
        EXPECT_EQ(transitionContentHostSize(*settings), c.pageHost);
        EXPECT_NEAR(pageHeight(*settings, Tab::home), c.homePage, 1e-9);
        EXPECT_NEAR(pageHeight(*settings, Tab::clipboard), c.otherPage, 1e-9);
        EXPECT_EQ(topBarHeight(*settings), c.barHeight);
        EXPECT_EQ(pageTopPadding(*settings), c.padding);
        EXPECT_NEAR(topBarLeadingPadding(*settings, c.selected), c.leading, 1e-9);
        // The last argument is added to the page height and nothing else changes it.
        EXPECT_EQ(pageFrameSize(*settings, c.selected, 12).height(), pageHeight(*settings, c.selected) + 12);
    }
}

TEST_F(ExpandedLayoutTest, TheTabCanvasWinsWhileTabsSwitch)
{
    // Without a canvas size from a tab switch the shell takes the content size of the selected
    // tab; a given size is used as it is.
    EXPECT_EQ(shellCanvasSize(*settings, Tab::home, std::nullopt), contentSize(*settings, Tab::home));
    EXPECT_EQ(shellCanvasSize(*settings, Tab::home, QSizeF(900, 400)), QSizeF(900, 400));
}

TEST(MaterializationTest, HiddenContentWaitsSmallerAndLower)
{
    using E = IslandContentMaterializationEffect;
    struct Case {
        double visibility;
        bool reduceMotion;
        double opacity;
        double scale;
        double offset;
    };
    const Case cases[] = {
        {1, false, 1, 1, 0},
        {0, false, 0, 0.97, 5},
        {0.5, false, 0.5, 0.985, 2.5},
        {0, true, 0, 1, 0},
        {0.5, true, 0.5, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.visibility);
        EXPECT_NEAR(E::opacityFor(c.visibility, 1), c.opacity, 1e-12);
        EXPECT_NEAR(E::scaleFor(c.visibility, c.reduceMotion), c.scale, 1e-12);
        EXPECT_NEAR(E::offsetFor(c.visibility, c.reduceMotion), c.offset, 1e-12);
    }
    // Fully visible content takes the opacity passed in, not 1.
    EXPECT_NEAR(E::opacityFor(1, 0.4), 0.4, 1e-12);
}

TEST(MaterializationTest, VisibilityAnimatesWithTheChangeAndHiddenContentLetsClicksThrough)
{
    // Declared before the widget and its materialization, so it outlives the animation it drives.
    VirtualScheduler clock;
    QWidget widget;
    IslandContentMaterialization materialization(&widget, false);
    EXPECT_TRUE(widget.testAttribute(Qt::WA_TransparentForMouseEvents));
    materialization.setVisible(true, Animation::easeOut(0.2));
    // Checked before the clock moves: clicks are accepted as soon as showing begins, not when the
    // animation ends.
    EXPECT_FALSE(widget.testAttribute(Qt::WA_TransparentForMouseEvents));
    clock.advance(0.1);
    // Halfway through the 0.2 of the ease-out. The further 0.2 below goes past the end, where the
    // value must be exactly 1, in the effect too.
    EXPECT_GT(materialization.visibility(), 0.3);
    EXPECT_LT(materialization.visibility(), 1);
    clock.advance(0.2);
    EXPECT_EQ(materialization.visibility(), 1);
    EXPECT_EQ(materialization.effect()->visibility(), 1);
}

// A plain square of one colour.
class Swatch final : public QWidget {
public:
    using QWidget::QWidget;
    // Setting this requests no repaint; a test that wants the new colour drawn by a visible window
    // calls update() as well.
    QColor colour = Qt::red;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), colour); }
};

// Whether the pixel is mostly red, green or blue (drawn at half opacity
// over black, scaled about the centre).
QChar hue(const QImage &image, QPoint at)
{
    // Compares channels by ratio, so fading over black does not change the answer: red at half
    // opacity is about (128, 0, 0) and still 'r'. Plain black fails all three tests, as 0 > 0 is
    // false, and gives '-'.
    const QColor c = image.pixelColor(at);
    if (c.red() > 2 * c.green() && c.red() > 2 * c.blue())
        return u'r';
    if (c.green() > 2 * c.red() && c.green() > 2 * c.blue())
        return u'g';
    if (c.blue() > 2 * c.red() && c.blue() > 2 * c.green())
        return u'b';
    return u'-';
}

TEST(MaterializationTest, TheContentIsDrawnAsideAgainOnlyWhenSomethingInsideChanged)
{
    VirtualScheduler clock;
    QWidget window;
    // The window counts as shown and gets its paint events without appearing on the screen.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(200, 100);
    QPalette palette = window.palette();
    // Black shows where no swatch is drawn, which hue() reports as '-'.
    palette.setColor(QPalette::Window, Qt::black);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    QWidget content(&window);
    // In window coordinates the swatches span x 20 to 60 and 60 to 100. The probes at (40, 50) and
    // (80, 50) lie in their middles, far enough from the edges that the small scale and offset of
    // the reveal cannot move them out.
    content.setGeometry(20, 20, 80, 60);
    Swatch left(&content);
    left.setGeometry(0, 0, 40, 60);
    Swatch right(&content);
    right.setGeometry(40, 0, 40, 60);
    right.colour = Qt::blue;
    IslandContentMaterialization materialization(&content, true);
    IslandContentMaterializationEffect *effect = materialization.effect();
    // A value between 0 and 1 keeps the effect at work; at 1 it is disabled, as the end of the
    // test shows.
    effect->setVisibility(0.5);
    window.show();
    QCoreApplication::processEvents();

    const auto frame = [&] {
        window.repaint();
        return window.grab().toImage();
    };
    QImage image = frame();
    // The number of renders up to here is not fixed, so later checks compare with this count.
    const int first = effect->sourceRenderCount();
    EXPECT_GE(first, 1);
    EXPECT_EQ(hue(image, {40, 50}), u'r');
    EXPECT_EQ(hue(image, {80, 50}), u'b');

    // Only the reveal moves: the content is not drawn again.
    effect->setVisibility(0.7);
    image = frame();
    effect->setVisibility(0.8);
    image = frame();
    EXPECT_EQ(effect->sourceRenderCount(), first);
    EXPECT_EQ(hue(image, {40, 50}), u'r');

    // A widget inside repaints: the next frame shows it.
    left.colour = Qt::green;
    // This is what marks the kept drawing as out of date; the new colour alone would not.
    left.update();
    image = frame();
    EXPECT_GT(effect->sourceRenderCount(), first);
    EXPECT_EQ(hue(image, {40, 50}), u'g');

    // A widget inside moves or hides, the content itself moves: each shows.
    right.move(0, 0);
    // The later sibling lies on top, so the blue swatch covers the left one. Its old place is
    // bare, since the content draws no background of its own.
    image = frame();
    EXPECT_EQ(hue(image, {40, 50}), u'b');
    EXPECT_EQ(hue(image, {80, 50}), u'-');
    right.hide();
    image = frame();
    EXPECT_EQ(hue(image, {40, 50}), u'g');
    // The content goes 80 to the right, so the left swatch is now found at x = 120 instead of 40.
    content.move(100, 20);
    image = frame();
    EXPECT_EQ(hue(image, {40, 50}), u'-');
    EXPECT_EQ(hue(image, {120, 50}), u'g');

    // Hidden, the content marks nothing dirty: it is drawn on each grab.
    window.hide();
    const int shown = effect->sourceRenderCount();
    // No update() here: the grab of the hidden window must show red all the same, at the cost of
    // exactly one more render.
    left.colour = Qt::red;
    image = window.grab().toImage();
    EXPECT_EQ(effect->sourceRenderCount(), shown + 1);
    EXPECT_EQ(hue(image, {120, 50}), u'r');

    // Shown as it is, nothing is kept aside.
    window.show();
    effect->setVisibility(1);
    EXPECT_FALSE(effect->isEnabled());
}

// The last creep of a reveal toward its end keeps the opacity's step and
// moves no edge by 1/256 of a pixel: it draws the same pixels and asks for
// no repaint. A step that shows, and the end itself, repaint.
TEST(MaterializationTest, AChangeThatDrawsTheSamePixelsAsksForNoRepaint)
{
    VirtualScheduler clock;
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(200, 100);
    QWidget content(&window);
    content.setGeometry(20, 20, 80, 60);
    Swatch swatch(&content);
    swatch.setGeometry(content.rect());
    IslandContentMaterialization materialization(&content, true);
    IslandContentMaterializationEffect *effect = materialization.effect();
    // Set before the window is shown, so the first paints happen at this value and the steps below
    // are small changes from it.
    effect->setVisibility(0.9985);
    window.show();
    // Delivers the paints of showing the window now, so they are not counted later.
    QCoreApplication::processEvents();

    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // The comparison adds 1 for a paint event and 0 for others; returning false lets the
            // event go on to the window.
            count += event->type() == QEvent::Paint;
            return false;
        }
    } paints;
    window.installEventFilter(&paints); // the content itself comes from the effect's kept pixmap
    // Repaints are requested through posted events, so they have to be processed before the count
    // is read. Zero then means that none was asked for.
    const auto paintsAfter = [&](double visibility) {
        paints.count = 0;
        effect->setVisibility(visibility);
        QCoreApplication::processEvents();
        return paints.count;
    };
    // The limit of 1/256 px is about 0.0039, above the 0.0025. The scale moves the side edges, 40
    // px from the centre, by just 0.03 × 0.0005 × 40 = 0.0006 px.
    EXPECT_EQ(paintsAfter(0.999), 0);  // 5 × 0.0005 = 0.0025 px lower, the same opacity step
    // Looks this close to rest are drawn in place, unscaled: at the same
    // opacity step they draw the same pixels however far they creep.
    EXPECT_EQ(paintsAfter(0.9996), 0);
    EXPECT_EQ(paintsAfter(0.9997), 0);
    EXPECT_GE(paintsAfter(1), 1);      // the end: drawn as it is
    EXPECT_FALSE(effect->isEnabled());
    // Leaving the end, where the effect was disabled, has to repaint as well.
    EXPECT_GE(paintsAfter(0.5), 1);
    window.removeEventFilter(&paints);
}

class ExpandedStateTest : public ViewModelFixture {};

TEST_F(ExpandedStateTest, TheOpenIslandRunsItsOwnDataWorkOnlyWhileActive)
{
    settings->home().setShowTodoModule(true);
    make();
    ExpandedIslandState state(vm(), *settings);
    StateRecorder rec(state);
    state.setVisibleModules({M::todo, M::weather});
    // Drops the report of the first visible set; the steps below start from both modules visible.
    rec.take();

    state.shown();
    // To-do work needs the active runtime, while the image is asked for as soon as the island is
    // shown.
    EXPECT_EQ(rec.take(), (QStringList{"stop todo", "load image"})); // the runtime is not active yet

    state.setRuntimeActive(true);
    // Activation forces the sync, unlike the card scrolling back in below.
    EXPECT_EQ(rec.take(), (QStringList{"sync force", "load image"}));

    // Scrolling the to-do card out closes its panel and stops the work;
    // scrolling it back syncs without forcing.
    state.setVisibleModules({M::weather});
    // The new set is reported before the panel closes and the work stops.
    EXPECT_EQ(rec.take(), (QStringList{"visible 1", "close panel", "stop todo"}));
    state.setVisibleModules({M::weather, M::todo});
    EXPECT_EQ(rec.take(), (QStringList{"visible 2", "sync"}));

    // The image card entering loads; leaving lets it decide.
    state.setVisibleModules({M::weather, M::todo, M::imageCard});
    EXPECT_EQ(rec.take(), (QStringList{"visible 3", "load image"}));
    state.setVisibleModules({M::weather, M::todo});
    EXPECT_EQ(rec.take(), (QStringList{"visible 2", "image left"}));

    // Turning the module off stops; on forces a sync.
    settings->home().setShowTodoModule(false);
    // The visible set is unchanged and not reported again: to-do work needs the module both turned
    // on and in view.
    EXPECT_EQ(rec.take(), (QStringList{"stop todo"}));
    settings->home().setShowTodoModule(true);
    EXPECT_EQ(rec.take(), (QStringList{"sync force"}));

    // A new image source clears the remembered path first.
    settings->home().setImageCardBookmarkData(QByteArray("bookmark"));
    EXPECT_EQ(rec.take(), (QStringList{"image source", "load image"}));
    settings->home().setImageCardPath(QStringLiteral("/pictures"));
    // A new path asks for a load without the source reset that a new bookmark brings.
    EXPECT_EQ(rec.take(), (QStringList{"load image"}));

    state.setRuntimeActive(false);
    // The visible modules and the drag are left alone here; disappearing below clears them too and
    // repeats both stops, although the runtime is already inactive.
    EXPECT_EQ(rec.take(), (QStringList{"stop todo", "reset image"}));

    state.disappeared();
    EXPECT_EQ(rec.take(), (QStringList{"reset drag", "visible 0", "close panel", "stop todo", "reset image"}));
}

TEST_F(ExpandedStateTest, StoppingTheToDoWorkStopsTheReminderBridge)
{
    settings->home().setShowTodoModule(true);
    make();
    FakeReminderStore store;
    // Keeps the request open, so there is still a load to cancel when the runtime goes inactive.
    store.autoComplete = false;
    ReminderProvider provider(store);
    ExpandedIslandState state(vm(), *settings);
    // The provider lives on the stack and is declared before the state, so it is still there when
    // the state is destroyed.
    state.setReminderProvider(&provider);
    state.setVisibleModules({M::todo});
    state.shown();
    state.setRuntimeActive(true);
    provider.setHasStarted(true);
    provider.loadIncompleteReminders();
    // Without a load under way the checks after deactivation would pass with nothing having been
    // stopped.
    ASSERT_TRUE(provider.hasLoadTask());

    state.setRuntimeActive(false);
    EXPECT_FALSE(provider.hasStarted());
    EXPECT_FALSE(provider.hasLoadTask());
    // The cancellation has to reach the store, once, and not just clear the provider's own task.
    EXPECT_EQ(store.cancelledRequests.size(), 1);
}

TEST_F(ExpandedStateTest, PhasesCancelTheDragAndCollapsingStopsTheWork)
{
    make();
    ExpandedIslandState state(vm(), *settings);
    StateRecorder rec(state);
    state.shown();
    // Drops what shown() emitted, so the counts below come from the phases alone.
    rec.take();
    vm().toggleExpandedByClick();
    advance(3);
    const QStringList opening = rec.take();
    EXPECT_EQ(opening.count(QStringLiteral("reset drag")), 2); // expandingShell and loadingContent
    // Opening must not throw away the image.
    EXPECT_FALSE(opening.contains(QStringLiteral("reset image")));

    vm().collapse();
    advance(3);
    const QStringList closing = rec.take();
    EXPECT_EQ(closing.count(QStringLiteral("reset drag")), 3); // hiding, collapsing, collapsed
    // The last phase resets the drag first, then stops the to-do work and resets the image.
    EXPECT_EQ(closing.mid(closing.size() - 3), (QStringList{"reset drag", "stop todo", "reset image"}));
}

TEST_F(ExpandedStateTest, ANewImportReloadsTheShelfOnlyOnTheFilesTabWhileActive)
{
    make();
    ExpandedIslandState state(vm(), *settings);
    StateRecorder rec(state);
    state.shown();
    state.setRuntimeActive(true);
    rec.take();
    // The token gets a new value each time, 1, 2 and 3, so each call is a change the state could
    // react to.
    vm().relay().setFileDataRefreshToken(1);
    EXPECT_TRUE(rec.take().isEmpty()); // home tab
    openAndSettle();
    vm().selectTopTab(IslandTopTab::files);
    // Drops the events of opening and of the tab switch, leaving the reload caused by the token.
    rec.take();
    vm().relay().setFileDataRefreshToken(2);
    EXPECT_EQ(rec.take(), (QStringList{"reload files"}));
    // The files tab stays selected, so the silence that follows comes from the inactive runtime
    // alone.
    state.setRuntimeActive(false);
    rec.take();
    vm().relay().setFileDataRefreshToken(3);
    EXPECT_TRUE(rec.take().isEmpty());
}

} // namespace
