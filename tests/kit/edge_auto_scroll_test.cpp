/*
 * Drives an edge auto-scroll controller against a real scroll area under a virtual clock, then
 * checks a few small drag helpers. The fixture tests place the content with setOffset, pass a
 * pointer height and a viewport height to update, and read back velocity, direction and scrolling
 * state. Movement comes from timed steps, so the offset changes once the test advances the clock.
 * The plain tests after them cover step length, a missing scroll area, refresh rate limits,
 * preview placement and a shared icon.
 */
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <optional>

#include "foundation/Scheduler.h"
#include "kit/grid/EdgeAutoScrollController.h"
#include "kit/grid/GridDragHelpers.h"

namespace {

// A grid area 400 points tall over 2000 points of content, with the host
// placed inside the scrolled content.
class EdgeAutoScroll : public testing::Test {
protected:
    // Without a frame or a visible bar the viewport has the full 400 points of height, which gives
    // a scroll range of 2000 - 400 = 1600. setWidget hands the content to the area, so the raw
    // pointers hold as long as the area lives. runPending comes last because the controller has no
    // scroll view to move before that turn.
    void SetUp() override
    {
        content = new QWidget;
        content->setFixedSize(300, 2000);
        host = new EdgeAutoScrollViewHost(&controller, content);
        area.setWidget(content);
        area.setFrameShape(QFrame::NoFrame);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.resize(300, 400);
        area.show();
        clock.runPending(); // the host attaches on the next turn
    }

    int offset() const { return area.verticalScrollBar()->value(); }
    void setOffset(int value) { area.verticalScrollBar()->setValue(value); }

    // Members are destroyed in reverse order: the area goes first and takes the content with it,
    // then the controller, and the clock last, so it outlives whatever has steps scheduled on it.
    VirtualScheduler clock;
    EdgeAutoScrollController controller;
    QScrollArea area;
    QWidget *content = nullptr;
    EdgeAutoScrollViewHost *host = nullptr;
};

TEST_F(EdgeAutoScroll, HostFindsTheEnclosingScrollArea)
{
    EXPECT_EQ(controller.hostView(), host);
    EXPECT_EQ(controller.scrollView(), &area);
    EXPECT_EQ(area.verticalScrollBar()->maximum(), 1600);
}

// The bottom zone begins at 400 - 100 = 300, which still scrolls at 180, while 299 does not. Speed
// follows the distance to the nearer edge, so 20 and 380 both give 780. Offset 800 leaves room
// both ways, which keeps the scroll limits out of the result.
TEST_F(EdgeAutoScroll, SpeedByZone)
{
    setOffset(800);
    const struct {
        double pointerY;
        std::optional<double> velocity; // none: no scrolling
        EdgeAutoScrollController::ScrollDirection direction;
    } cases[] = {
        {20, 780, EdgeAutoScrollController::ScrollDirection::up},
        {50, 420, EdgeAutoScrollController::ScrollDirection::up},
        {90, 180, EdgeAutoScrollController::ScrollDirection::up},
        {101, std::nullopt, {}},
        {-40, 780, EdgeAutoScrollController::ScrollDirection::up}, // above the area
        {380, 780, EdgeAutoScrollController::ScrollDirection::down},
        {340, 420, EdgeAutoScrollController::ScrollDirection::down},
        {300, 180, EdgeAutoScrollController::ScrollDirection::down},
        {299, std::nullopt, {}},
    };
    for (const auto &c : cases) {
        // The controller keeps its state from case to case, so the 101 row follows a running
        // scroll and also shows that leaving the zone stops it.
        controller.update(c.pointerY, 400);
        EXPECT_EQ(controller.canAutoScroll(c.pointerY, 400), c.velocity.has_value()) << c.pointerY;
        if (c.velocity) {
            EXPECT_EQ(controller.velocity(), *c.velocity) << c.pointerY;
            EXPECT_EQ(controller.direction(), c.direction) << c.pointerY;
            EXPECT_TRUE(controller.isScrolling()) << c.pointerY;
        } else {
            EXPECT_EQ(controller.velocity(), 0) << c.pointerY;
            EXPECT_FALSE(controller.isScrolling()) << c.pointerY;
        }
    }
    EXPECT_EQ(offset(), 800); // no step ran: the clock did not move
}

// The offset goes 800, 410, 230, then 0: the last leg could cover 780 points but has 230 left, so
// it ends early and the controller stops itself.
TEST_F(EdgeAutoScroll, ScrollsAtTheVelocityOnEveryFrameAndStopsAtTheEdge)
{
    setOffset(800);
    controller.update(20, 400);
    clock.advance(0.5);
    EXPECT_NEAR(offset(), 800 - 390, 1); // 780 points per second

    controller.update(90, 400); // steer: slower, same timer
    clock.advance(1);
    EXPECT_NEAR(offset(), 410 - 180, 1);

    controller.update(20, 400);
    clock.advance(1);
    EXPECT_EQ(offset(), 0);
    EXPECT_FALSE(controller.isScrolling()); // the edge stopped the steps
    EXPECT_EQ(controller.velocity(), 0);
    EXPECT_FALSE(controller.canAutoScroll(20, 400));
}

TEST_F(EdgeAutoScroll, AtTheTopOnlyTheBottomZoneScrolls)
{
    setOffset(0);
    controller.update(20, 400);
    EXPECT_FALSE(controller.isScrolling());
    EXPECT_FALSE(controller.canAutoScroll(20, 400));
    // In a viewport of 100 points both zones hold; the top one wins while it can move.
    EXPECT_TRUE(controller.canAutoScroll(20, 100));
    // At offset 0 the top zone cannot move, so the same pointer falls through to the bottom zone
    // and scrolls down. At 700 it can, and up wins.
    controller.update(20, 100);
    EXPECT_EQ(controller.direction(), EdgeAutoScrollController::ScrollDirection::down);
    setOffset(700);
    controller.update(20, 100);
    EXPECT_EQ(controller.direction(), EdgeAutoScrollController::ScrollDirection::up);
}

TEST_F(EdgeAutoScroll, ViewportOfZeroStopsAndStopEndsEverything)
{
    setOffset(800);
    controller.update(20, 400);
    controller.update(20, 0);
    EXPECT_FALSE(controller.isScrolling());
    EXPECT_EQ(controller.velocity(), 0);
    EXPECT_FALSE(controller.canAutoScroll(20, 0));

    // Scrolling down has begun here, but stop comes before the clock moves, so the later second
    // runs no step.
    controller.update(380, 400);
    controller.stop();
    clock.advance(1);
    EXPECT_EQ(offset(), 800);
}

// At 780 points per second a frame of 1/60 s moves 13 points. 0.2 s counts as 0.05 s and gives 39,
// so a late frame makes no big jump, and negative time gives 0.
TEST(EdgeAutoScrollSteps, StepDistanceIsCappedAtFiftyMilliseconds)
{
    const struct {
        double elapsed, distance;
    } cases[] = {{1.0 / 60, 13}, {0.05, 39}, {0.2, 39}, {-0.1, 0}};
    for (const auto &c : cases)
        EXPECT_NEAR(EdgeAutoScrollController::stepDistance(780, c.elapsed), c.distance, 1e-9) << c.elapsed;
}

// With nothing to scroll, both ends count as reached, which rules out either direction even though
// pointer 10 lies in the top zone.
TEST(EdgeAutoScrollSteps, WithoutAScrollAreaNothingScrolls)
{
    VirtualScheduler clock;
    EdgeAutoScrollController controller;
    QWidget lonely;
    controller.attach(&lonely);
    clock.runPending(); // the one retry
    EXPECT_EQ(controller.scrollView(), nullptr);
    EXPECT_TRUE(controller.isAtTop());
    EXPECT_TRUE(controller.isAtBottom());
    controller.update(10, 400);
    EXPECT_FALSE(controller.isScrolling());
}

// Missing, zero and negative rates become 60; the others are clamped to 30 through 240.
TEST(DisplayRefresh, ReportedRatesAreMadeUsable)
{
    const struct {
        std::optional<double> reported;
        double rate;
    } cases[] = {{0.0, 60}, {-1.0, 60}, {std::nullopt, 60}, {15.0, 30}, {480.0, 240}, {120.0, 120}};
    for (const auto &c : cases)
        EXPECT_EQ(DisplayRefreshTiming::usableRate(c.reported), c.rate);
    const double current = DisplayRefreshTiming::currentRefreshRate();
    EXPECT_GE(current, 30);
    EXPECT_LE(current, 240);
}

// Half the card's size is taken off the location: 200 - 40 = 160 and 150 - 50 = 100.
TEST(GridDragPreview, CentresTheContentOnTheLocation)
{
    QWidget grid;
    grid.resize(400, 300);
    GridDragPreviewPosition position;
    auto *card = new QWidget;
    card->setFixedSize(80, 100);
    auto *preview = new GridPositionedDragPreview(&position, card, &grid);
    preview->setGeometry(grid.rect());
    position.setLocation(QPointF(200, 150));
    EXPECT_EQ(card->geometry(), QRect(160, 100, 80, 100));
    EXPECT_TRUE(preview->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// Comparing addresses shows that repeated calls return one shared icon, not equal copies.
TEST(SortNameIcon, IsAMaskIconOfEighteenBySixteen)
{
    const QIcon &icon = SortNameIcon::image();
    EXPECT_TRUE(icon.isMask());
    EXPECT_EQ(icon.availableSizes().value(0), QSize(18, 16));
    EXPECT_EQ(&icon, &SortNameIcon::image());
}

} // namespace
