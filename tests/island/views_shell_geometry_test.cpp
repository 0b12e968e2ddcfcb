/*
 * Pins down the free functions that turn animation progress, phase and hover state into sizes,
 * outlines, corner radii, shadows and hit areas. The tests are mainly tables whose expected
 * numbers follow from two fixed sizes, the capsule C and the open shell E. shellSize() gives the
 * shell, canvasSize() the room reserved for it, and frame() joins these with the host width and
 * the content overflow into rectangles hanging from the top edge. Inputs are built afresh for each
 * case, so rows can be added or reordered freely.
 */
#include "island/views/IslandShellGeometry.h"

#include <gtest/gtest.h>

using namespace IslandShellGeometry;
using Phase = IslandPresentationPhase;
using Hover = IslandHoverPhase;

namespace {

// From C to E the shell grows by 600 by 146.8, so half progress gives 300 + 300 = 600 wide and 24
// + 73.4 = 97.4 high.
const QSizeF C(300, 24);
const QSizeF E(900, 170.8);

void expectSize(QSizeF actual, QSizeF expected)
{
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

} // namespace

TEST(ShellGeometryTest, ShellSizeFollowsTheProgressWithinTheSpringLimits)
{
    struct Case {
        const char *name;
        IslandShellAnimationState state;
        Phase phase;
        double scale;
        QSizeF expected;
    };
    // Between 0 and 1 the progress interpolates from C to E, but above 1 it multiplies E: 1.03
    // gives 900 * 1.03 = 927, not 300 + 1.03 * 600 = 918. The factor stops at 1.055 for the width
    // (949.5) and at 1.04 for the height (177.632), and negative progress stays at C. The scale
    // applies to the collapsed capsule, 300 * 1.06 = 318, and is ignored in both phases where the
    // shell moves.
    const Case cases[] = {
        {"capsule", {0, 0, 0}, Phase::collapsed, 1, C},
        {"open", {1, 1, 1}, Phase::expanded, 1, E},
        {"half way", {0.5, 0.5, 0.5}, Phase::expandingShell, 1, {600, 97.4}},
        {"wp above 1", {1.03, 1, 1}, Phase::expandingShell, 1, {927, 170.8}},
        {"wp 1.2 stops at 1.055", {1.2, 1, 1}, Phase::expandingShell, 1, {949.5, 170.8}},
        {"hp 1.2 stops at 1.04", {1, 1.2, 1}, Phase::expandingShell, 1, {900, 177.632}},
        {"wp -0.5 is the capsule width", {-0.5, 0, 0}, Phase::expandingShell, 1, {300, 24}},
        {"hp below 0 is the capsule height", {0, -0.3, 0}, Phase::expandingShell, 1, {300, 24}},
        {"collapsed capsule scales", {0, 0, 0}, Phase::collapsed, 1.06, {318, 25.44}},
        {"the scale is ignored while opening", {0, 0, 0}, Phase::expandingShell, 1.06, C},
        {"and while closing", {0, 0, 0}, Phase::collapsingShell, 1.06, C},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectSize(shellSize(c.state, C, E, c.phase, c.scale, c.scale), c.expected);
    }
}

TEST(ShellGeometryTest, CanvasPerPhase)
{
    struct Case {
        const char *name;
        Phase phase;
        Hover hover;
        IslandShellAnimationState state;
        double scale;
        std::optional<QSizeF> tabCanvas;
        QSizeF expected;
    };
    // Hovering reserves at least 1.08 times C's width and 1.04 times its height, 324 by 24.96,
    // even when the shell is smaller. A shell scaled by 1.08 both ways is taller than that, so its
    // 25.92 wins. Opening and loading reserve the spring limits of E whatever the progress, while
    // hiding and closing keep plain E, even at progress 0.4.
    const Case cases[] = {
        {"collapsed at rest", Phase::collapsed, Hover::idle, {0, 0, 0}, 1, {}, C},
        {"collapsed and swollen", Phase::collapsed, Hover::preview, {0, 0, 0}, 1.08, {}, {324, 25.92}},
        {"hover room even when smaller", Phase::collapsed, Hover::preview, {-0.5, 0, 0}, 1, {}, {324, 24.96}},
        {"hover room while waiting", Phase::collapsed, Hover::waiting, {0, 0, 0}, 1, {}, {324, 24.96}},
        {"opening", Phase::expandingShell, Hover::expanded, {0.2, 0.2, 0}, 1, {}, {949.5, 177.632}},
        {"loading", Phase::loadingContent, Hover::expanded, {1, 1, 1}, 1, {}, {949.5, 177.632}},
        {"open", Phase::expanded, Hover::expanded, {1, 1, 1}, 1, {}, E},
        {"tab switch", Phase::expanded, Hover::expanded, {1, 1, 1}, 1, QSizeF(900, 406), {900, 406}},
        {"hiding", Phase::hidingContent, Hover::collapsing, {1, 1, 1}, 1, {}, E},
        {"closing", Phase::collapsingShell, Hover::collapsing, {0.4, 0.4, 0.4}, 1, {}, E},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CanvasInputs in;
        in.phase = c.phase;
        in.hoverPhase = c.hover;
        in.shellState = c.state;
        in.compact = C;
        in.expanded = E;
        in.scaleX = in.scaleY = c.scale;
        in.tabTransitionCanvasSize = c.tabCanvas;
        expectSize(canvasSize(in), c.expected);
    }
}

TEST(ShellGeometryTest, PillCornerRadius)
{
    struct Case {
        const char *name;
        QSizeF shell;
        QSizeF compact;
        double morph;
        double expected;
    };
    // The radius runs from half the compact height to the given 26: 18 + 0.5 * 8 = 22. The morph
    // is held to 0..1, since 3 would otherwise give 42 and -1 would give 10. Half of the shell's
    // shorter side is the last limit, which turns 22 into 20 for a shell 40 high.
    const Case cases[] = {
        {"worked example", {600, 100}, {180, 36}, 0.5, 22},
        {"capsule is round", {180, 36}, {180, 36}, 0, 18},
        {"open corners", {900, 170}, {180, 36}, 1, 26},
        {"morph clamped above", {900, 170}, {180, 36}, 3, 26},
        {"morph clamped below", {180, 36}, {180, 36}, -1, 18},
        {"limited by a short shell", {600, 40}, {180, 36}, 0.5, 20},
        {"at most half the shorter side", {100, 1}, {1, 1}, 0, 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(pillCornerRadius(c.shell, c.compact, c.morph, 26), c.expected, 1e-9);
    }
}

TEST(ShellGeometryTest, StylesAndShadows)
{
    EXPECT_EQ(visualStyle(true, true), floatingPillStyle());
    EXPECT_EQ(visualStyle(true, false), attachedNotchStyle());
    EXPECT_EQ(visualStyle(false, true), attachedNotchStyle()); // the settings preview

    struct Case {
        const char *name;
        IslandShellVisualStyle style;
        bool chrome;
        Phase phase;
        double opacity; // 0: no shadow
        double radius;
        double y;
    };
    const Case cases[] = {
        {"notch", attachedNotchStyle(), true, Phase::expanded, 0.18, 8, 3},
        {"pill", floatingPillStyle(), true, Phase::collapsed, 0.24, 12, 4.8},
        {"pill opening", floatingPillStyle(), true, Phase::expandingShell, 0.24, 12, 4.8},
        {"no shadow while collapsing", floatingPillStyle(), true, Phase::collapsingShell, 0, 0, 0},
        {"notch collapsing", attachedNotchStyle(), true, Phase::collapsingShell, 0, 0, 0},
        {"no chrome", attachedNotchStyle(), false, Phase::expanded, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ShellShadow s = shadow(c.style, c.chrome, c.phase);
        // The tolerance leaves room for a colour kept in 8-bit steps, where rounding moves an
        // opacity by up to 1/510, about 0.002.
        EXPECT_NEAR(s.color.alphaF(), c.opacity, 0.003);
        EXPECT_EQ(s.isVisible(), c.opacity > 0);
        EXPECT_DOUBLE_EQ(s.radius, c.radius);
        EXPECT_DOUBLE_EQ(s.offset.y(), c.y);
        EXPECT_DOUBLE_EQ(s.offset.x(), 0);
    }
}

TEST(ShellGeometryTest, OverflowBeyondHalfAPointStopsClippingAndGrowsEveryFrame)
{
    struct Case {
        double overflow;
        bool clips;
    };
    // The limit itself still clips: 0.5 keeps the outline and 0.6 gives it up.
    for (const Case c : {Case{0, true}, Case{0.5, true}, Case{0.6, false}, Case{40, false}}) {
        SCOPED_TRACE(c.overflow);
        FrameInputs in;
        // The state goes in twice, for the shell and for the canvas. Both must agree, or the
        // canvas would be sized for another moment than the shell.
        in.state = IslandShellAnimationState::open();
        in.canvas.phase = Phase::expanded;
        in.canvas.shellState = IslandShellAnimationState::open();
        in.canvas.compact = C;
        in.canvas.expanded = E;
        in.overflowHeight = c.overflow;
        in.hostWidth = 1200;
        const Frame f = frame(in);
        EXPECT_EQ(f.clips, c.clips);
        EXPECT_EQ(clipsToShape(c.overflow), c.clips);
        EXPECT_DOUBLE_EQ(f.contentRect.height(), E.height() + c.overflow);
        // The outer rectangle is 40 larger than the shell both ways, and overflow adds to the
        // height alone: with 40 of it the height is 170.8 + 40 + 40 = 250.8. The content starts at
        // (1200 - 900) / 2 = 150.
        EXPECT_DOUBLE_EQ(f.outerRect.height(), E.height() + 40 + c.overflow);
        EXPECT_DOUBLE_EQ(f.outerRect.width(), E.width() + 40);
        EXPECT_DOUBLE_EQ(f.contentRect.left(), 150);
        EXPECT_DOUBLE_EQ(f.shellRect.top(), 0);
        // Only 0.3 below the shell, so the point lies within even the smallest overflow that stops
        // clipping, 0.6.
        const QPointF belowShell(600, E.height() + 0.3);
        const QPointF corner(151, E.height() - 1); // outside the rounded corner
        if (c.clips) {
            // While clipping, the pointer hits just the drawn outline and misses the cut corner.
            // With overflow the corner and the strip below the shell count as hits too.
            EXPECT_EQ(f.hitShape, f.outline);
            EXPECT_FALSE(f.hitShape.contains(corner));
        } else {
            EXPECT_TRUE(f.hitShape.contains(corner));
            EXPECT_TRUE(f.hitShape.contains(belowShell));
        }
    }
}

TEST(ShellGeometryTest, OutlinesHangFromTheTopCentre)
{
    // The frame is wider than the capsule and starts at 100, so an outline laid at the origin or
    // at the frame's left edge fails: its centre must be at 100 + 949.5 / 2 = 574.75.
    const QRectF frameRect(100, 0, 949.5, 177.632);
    for (const IslandShellVisualStyle &style : {attachedNotchStyle(), floatingPillStyle()}) {
        const QPainterPath capsule = outlinePath(style, C, C, 0, frameRect);
        const QRectF box = capsule.boundingRect();
        EXPECT_NEAR(box.center().x(), frameRect.center().x(), 1e-6);
        EXPECT_NEAR(box.top(), 0, 1e-6);
        EXPECT_NEAR(box.width(), C.width(), 1e-6);
        EXPECT_NEAR(box.height(), C.height(), 1e-6);
    }
    // The notch outline's top edge runs the full width; the pill's does not.
    const QPainterPath notch = outlinePath(attachedNotchStyle(), E, C, 1, QRectF(QPointF(0, 0), E));
    const QPainterPath pill = outlinePath(floatingPillStyle(), E, C, 1, QRectF(QPointF(0, 0), E));
    // The point is 3 in from the left and 0.3 below the top, where the pill's rounding has already
    // cut the outline away.
    EXPECT_TRUE(notch.contains(QPointF(3, 0.3)));
    EXPECT_FALSE(pill.contains(QPointF(3, 0.3)));
}
