#include "island/geometry/IslandDesignTokens.h"
#include "island/geometry/IslandFileDropLayout.h"
#include "island/geometry/IslandPointerGeometry.h"

#include <gtest/gtest.h>

namespace P = IslandPointerGeometry;
using Phase = IslandPresentationPhase;

namespace {

// A panel 1000 × 500 whose top edge is at y 1000 (screen coordinates, y up).
const QRectF panel(0, 500, 1000, 500);

P::ShellState state(Phase phase)
{
    P::ShellState s;
    s.presentationPhase = phase;
    s.compactCapsuleSize = QSizeF(300, 24);
    s.selectedTabContentSize = QSizeF(900, 170.8);
    return s;
}

TEST(IslandPointerGeometryTest, ShellRectanglesHangFromThePanelTop)
{
    EXPECT_EQ(P::topCentredRect(panel, {300, 24}), QRectF(350, 976, 300, 24));
    EXPECT_EQ(P::topCentredWidgetRect(QRectF(0, 0, 1000, 500), {300, 24}), QRectF(350, 0, 300, 24));

    struct Case {
        const char *name;
        P::ShellState state;
        QRectF expected;
    };
    P::ShellState chooser = state(Phase::expanded);
    chooser.isFileDropChooserVisible = true;
    chooser.expandedContentOverflowHeight = 60;
    P::ShellState collapsedWithOverflow = state(Phase::collapsed);
    collapsedWithOverflow.expandedContentOverflowHeight = 60;
    P::ShellState overflowing = state(Phase::expanded);
    overflowing.expandedContentOverflowHeight = 60;
    P::ShellState switching = state(Phase::expanded);
    switching.tabTransitionCanvasSize = QSizeF(900, 400);
    P::ShellState openingOverflow = state(Phase::loadingContent);
    openingOverflow.expandedContentOverflowHeight = 10;

    const Case cases[] = {
        {"the chooser's 560 × 176, no overflow", chooser, {220, 824, 560, 176}},
        {"collapsed: the capsule, no overflow", collapsedWithOverflow, {350, 976, 300, 24}},
        {"growing shell: with the overshoot", state(Phase::expandingShell), {25.25, 822.368, 949.5, 177.632}},
        {"loading content: overshoot and overflow", openingOverflow, {25.25, 812.368, 949.5, 187.632}},
        {"open: the tab's shell", state(Phase::expanded), {50, 829.2, 900, 170.8}},
        {"open with overflow below", overflowing, {50, 769.2, 900, 230.8}},
        {"tab switch: the canvas", switching, {50, 600, 900, 400}},
        {"hiding content: the tab's shell", state(Phase::hidingContent), {50, 829.2, 900, 170.8}},
        {"collapsing shell: the tab's shell", state(Phase::collapsingShell), {50, 829.2, 900, 170.8}},
    };
    for (const Case &c : cases) {
        const QRectF r = P::currentInteractiveShellRect(panel, c.state);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-9) << c.name;
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-9) << c.name;
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-9) << c.name;
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-9) << c.name;
    }
}

TEST(IslandPointerGeometryTest, PointerOnTheIsland)
{
    CompactCapsuleOutline outline;
    P::ShellState open = state(Phase::expanded);
    P::ShellState todoPanel = open;
    todoPanel.externalInteractiveFrame = QRectF(1100, 700, 200, 300);
    P::ShellState overflowing = open;
    overflowing.expandedContentOverflowHeight = 1;

    struct Case {
        const char *name;
        P::ShellState state;
        QPointF pointer;
        bool inside;
    };
    const Case cases[] = {
        {"collapsed, on the capsule", state(Phase::collapsed), {500, 988}, true},
        {"collapsed, transparent capsule corner", state(Phase::collapsed), {352, 978}, false},
        {"collapsed, within 2 of the capsule but off it", state(Phase::collapsed), {349, 990}, false},
        {"open, on the shell", open, {500, 900}, true},
        {"open, 2 beside the shell", open, {48.5, 900}, true},
        {"open, 3 beside the shell", open, {47, 900}, false},
        {"open, 2 below the shell", open, {500, 827.5}, true},
        {"open, on the to-do panel beside the island", todoPanel, {1200, 800}, true},
        {"open, 2 off the to-do panel", todoPanel, {1301.5, 800}, true},
        {"open, elsewhere while the to-do panel is open", todoPanel, {1400, 800}, false},
        {"overflowing content: the whole panel counts", overflowing, {10, 510}, true},
        {"overflowing content: off the panel", overflowing, {10, 495}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(P::isPointerInsidePanel(c.pointer, panel, c.state, outline, false), c.inside) << c.name;

    // Rectangles contain their lower and left edges only.
    EXPECT_TRUE(P::contains(QRectF(0, 0, 10, 10), QPointF(0, 0)));
    EXPECT_FALSE(P::contains(QRectF(0, 0, 10, 10), QPointF(10, 5)));
    EXPECT_FALSE(P::contains(QRectF(0, 0, 10, 10), QPointF(5, 10)));
    EXPECT_EQ(P::grown(QRectF(0, 0, 10, 10), 4), QRectF(-4, -4, 18, 18));
}

TEST(IslandPointerGeometryTest, FileDropRectangles)
{
    // Collapsed: the capsule widened by 12 on each side and lengthened by 24
    // downward; the top edge stays.
    EXPECT_EQ(P::fileDropActivationRect(panel, state(Phase::collapsed)), QRectF(338, 952, 324, 48));
    P::ShellState chooser = state(Phase::collapsed);
    chooser.isFileDropChooserVisible = true;
    EXPECT_EQ(P::fileDropActivationRect(panel, chooser), QRectF(220, 824, 560, 176));
    EXPECT_EQ(P::fileDropActivationRect(panel, state(Phase::expanded)), QRectF(50, 829.2, 900, 170.8));
    EXPECT_EQ(P::fileDropHoverSuppressionRect(panel), QRectF(212, 816, 576, 192));

    // Widget coordinates from here on (y down).
    const QRectF shell(0, 0, 560, 176);
    EXPECT_EQ(IslandFileDropLayout::stagingCardRect(shell), QRectF(26, 42, 248, 92));
    EXPECT_EQ(IslandFileDropLayout::airDropCardRect(shell), QRectF(286, 42, 248, 92));
    struct Case {
        const char *name;
        QRectF shell;
        QPointF point;
        std::optional<IslandFileDropTarget> target;
    };
    const Case cases[] = {
        {"left card", shell, {100, 80}, IslandFileDropTarget::staging},
        {"right card", shell, {400, 80}, IslandFileDropTarget::airDrop},
        {"between the cards", shell, {280, 80}, std::nullopt},
        {"above the cards", shell, {100, 30}, std::nullopt},
        {"below the cards", shell, {100, 150}, std::nullopt},
        {"outside the shell", shell, {600, 80}, std::nullopt},
        {"a shell not yet at full width", {0, 0, 559, 176}, {100, 80}, std::nullopt},
        {"a shell not yet at full height", {0, 0, 560, 175}, {100, 80}, std::nullopt},
        {"a shell at the panel's centre", {220, 0, 560, 176}, {320, 80}, IslandFileDropTarget::staging},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IslandFileDropLayout::targetAt(c.shell, c.point), c.target) << c.name;

    // Files page: only below the top band.
    const QRectF page(50, 0, 900, 400);
    EXPECT_TRUE(P::filePageAcceptsDrop(page, {500, 200}, 98));
    EXPECT_FALSE(P::filePageAcceptsDrop(page, {500, 90}, 98));
    EXPECT_FALSE(P::filePageAcceptsDrop(page, {20, 200}, 98));

    // Drag images never rise into the top 46.
    const QRectF bounds(0, 0, 1000, 500);
    EXPECT_EQ(P::dragImageFrame({100, 10, 64, 64}, bounds), QRectF(100, 46, 64, 64));
    EXPECT_EQ(P::dragImageFrame({100, 80, 64, 64}, bounds), QRectF(100, 80, 64, 64));
    EXPECT_EQ(P::dragImageFrame({100, 10, 64, 0}, bounds), QRectF(100, 10, 64, 0));
}

TEST(IslandPointerGeometryTest, ChooserOpeningCanvas)
{
    struct Case {
        const char *name;
        QSizeF source;
        IslandBounceLevel bounce;
        QSizeF expected;
    };
    const Case cases[] = {
        {"capsule, standard", {300, 24}, IslandBounceLevel::standard, {567.28, 178.888}},
        {"capsule, subtle", {300, 24}, IslandBounceLevel::subtle, {563.12, 177.216}},
        {"capsule, lively", {300, 24}, IslandBounceLevel::lively, {572.22, 181.168}},
        {"a larger source keeps its size", {900, 400}, IslandBounceLevel::lively, {900, 400}},
        {"wider but lower", {900, 24}, IslandBounceLevel::standard, {900, 178.888}},
    };
    for (const Case &c : cases) {
        const QSizeF size = IslandFileDropLayout::openingCanvasSize(c.source, c.bounce);
        EXPECT_NEAR(size.width(), c.expected.width(), 1e-9) << c.name;
        EXPECT_NEAR(size.height(), c.expected.height(), 1e-9) << c.name;
    }

    using Timing = IslandDesignTokens::ShellOpenTiming;
    EXPECT_DOUBLE_EQ(Timing::islandOpening(0.78).total(), 0.78);
    EXPECT_DOUBLE_EQ(Timing::fileDropOpening(0.48).expansion, 0.55 * 0.48);
    EXPECT_DOUBLE_EQ(Timing::fileDropOpening(0.48).total(), 0.48);
}

TEST(IslandPointerGeometryTest, TabTransitionCorridor)
{
    // Target (0, 0, 100, 100); the corridor runs from a 16-wide segment
    // through the origin to the target's near edge.
    const QRectF t(0, 0, 100, 100);
    struct Case {
        const char *name;
        QPointF origin;
        QPointF p;
        bool inside;
    };
    const Case cases[] = {
        {"left: the origin itself", {-50, 50}, {-50, 50}, true},
        {"left: the segment's end", {-50, 50}, {-50, 58}, true},
        {"left: halfway, inside", {-50, 50}, {-25, 78}, true},
        {"left: halfway, outside", {-50, 50}, {-25, 80}, false},
        {"left: behind the origin", {-50, 50}, {-60, 50}, false},
        {"left: on the target's edge", {-50, 50}, {0, 99}, true},
        {"right", {150, 50}, {125, 21}, true},
        {"right, outside", {150, 50}, {125, 19}, false},
        {"below", {50, -40}, {50, -20}, true},
        {"below, outside", {50, -40}, {90, -20}, false},
        {"above", {50, 140}, {10, 101}, true},
        {"above, outside", {50, 140}, {-5, 101}, false},
        {"origin inside the target", {50, 50}, {50, 50}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(P::tabTransitionIntentCorridorContains(c.p, c.origin, t), c.inside) << c.name;
}

TEST(IslandPointerGeometryTest, WideToNarrowTabSwitchKeepsAStraightMove)
{
    // Old shell 900 wide, new 500 wide, both hanging from the panel's top.
    const QRectF oldShell = P::topCentredRect(panel, {900, 400});
    const QRectF newShell = P::topCentredRect(panel, {500, 400});

    // A pointer inside the new shell (grown by 4), or outside the old one
    // (grown by 4), gets no corridor.
    EXPECT_EQ(P::beginTabTransitionPointerOwnership({500, 900}, oldShell, newShell), std::nullopt);
    EXPECT_EQ(P::beginTabTransitionPointerOwnership({247, 900}, oldShell, newShell), std::nullopt);
    EXPECT_EQ(P::beginTabTransitionPointerOwnership({44, 900}, oldShell, newShell), std::nullopt);

    const std::optional<P::TabTransitionOwnership> hold =
        P::beginTabTransitionPointerOwnership({60, 900}, oldShell, newShell);
    ASSERT_TRUE(hold.has_value());
    EXPECT_EQ(hold->origin, QPointF(60, 900));
    EXPECT_EQ(hold->targetRect, P::grown(newShell, 4));

    // Moving straight towards the new shell holds all the way; reaching it
    // ends the hold (the pointer is on the island again).
    for (double x = 60; x < 246; x += 5)
        EXPECT_TRUE(P::tabTransitionHolds({x, 900}, *hold)) << x;
    EXPECT_FALSE(P::tabTransitionHolds({246, 900}, *hold));
    // A move that leaves the corridor ends it.
    EXPECT_FALSE(P::tabTransitionHolds({100, 700}, *hold));
    EXPECT_FALSE(P::tabTransitionHolds({40, 900}, *hold));
}

} // namespace
