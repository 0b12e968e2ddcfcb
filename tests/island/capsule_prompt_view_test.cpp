/*
 * Pins down the foreground-app prompt of the compact capsule, from its pure reveal formula up to
 * painted pixels. The first tests feed progress values and a one-pixel image into the
 * materialization helpers. The marquee tests then drive a scrolling name on a virtual clock, where
 * a change of text, width, visibility or reduce-motion decides whether a delayed scroll starts.
 * The last group sets mode, geometry and prompt on the content view, and reads back its layout
 * rectangles or renders it. In these tests the scheduler is created before the widget, so the
 * widget's timers run on virtual time.
 */
#include "foundation/FrameTicker.h"
#include "foundation/Scheduler.h"
#include "island/capsule/CompactCapsuleContentView.h"
#include "island/capsule/CompactPromptMarqueeText.h"
#include "island/capsule/ForegroundPromptMaterialization.h"
#include "island/capsule_test_support.h"
#include "kit/AppFonts.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using Mode = CompactCapsuleContentMode;

// Opacity equals the progress, while blur, scale and offset run linearly from 6, 0.965 and 1.5 to
// 1's resting values of 0, 1 and 0.
TEST(ForegroundPromptMaterialization, FadesBlursScalesAndLowersWithTheProgress)
{
    struct Case {
        double progress;
        bool reduceMotion;
        ForegroundPromptMaterialization::Values expected;
    };
    // At 0.5 the blur is 6 × 0.5 = 3, the scale 0.965 + 0.035 × 0.5 = 0.9825 and the offset 1.5 ×
    // 0.5 = 0.75. Progress -2 is clamped and gives the same values as 0. Reduce motion keeps the
    // fade but drops blur, scaling and offset.
    const Case cases[] = {
        {0.5, false, {0.5, 3, 0.9825, 0.75}},
        {0, false, {0, 6, 0.965, 1.5}},
        {1, false, {1, 0, 1, 0}},
        {-2, false, {0, 6, 0.965, 1.5}},
        {0.5, true, {0.5, 0, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.progress << " reduce " << c.reduceMotion);
        const auto v = ForegroundPromptMaterialization::values(c.progress, c.reduceMotion);
        EXPECT_DOUBLE_EQ(v.opacity, c.expected.opacity);
        EXPECT_DOUBLE_EQ(v.blurRadius, c.expected.blurRadius);
        EXPECT_DOUBLE_EQ(v.scale, c.expected.scale);
        EXPECT_DOUBLE_EQ(v.offsetY, c.expected.offsetY);
    }
}

// A single opaque red pixel makes the spread visible: its own alpha must fall, its neighbour must
// gain both alpha and red, and green must stay at zero.
TEST(ForegroundPromptMaterialization, BlursEveryChannelAndKeepsTheSize)
{
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it has to be cleared before the one pixel is
    // set.
    image.fill(Qt::transparent);
    image.setPixel(10, 10, qRgba(255, 0, 0, 255));
    const QImage blurred = ForegroundPromptMaterialization::blurredImage(image, 3);
    EXPECT_EQ(blurred.size(), image.size());
    EXPECT_LT(qAlpha(blurred.pixel(10, 10)), 255);
    EXPECT_GT(qAlpha(blurred.pixel(11, 10)), 0);
    EXPECT_GT(qRed(blurred.pixel(11, 10)), 0);
    EXPECT_EQ(qGreen(blurred.pixel(11, 10)), 0);
}

namespace {

// Holds a visible marquee whose name is measured once; the tests derive their container widths
// from that measure, so they do not depend on the metrics of the installed font.
class MarqueeTest : public ::testing::Test {
public:
    MarqueeTest()
    {
        // The font has to be set before the width is read, because the measured text width depends
        // on it.
        marquee.setFont(AppFonts::font(9.4, QFont::DemiBold, FontDesign::rounded));
        marquee.setText(QStringLiteral("A rather long application name"));
        width = marquee.textWidth();
        marquee.setVisible(true);
    }
    // Declared before the marquee, so it exists when the marquee is built and is destroyed after
    // it.
    VirtualScheduler clock;
    CompactPromptMarqueeText marquee;
    double width = 0;
};

// The cycle covers the text plus a gap of 18 at 18 units per second, but takes no less than 2.4 s.
// A name 162 wide would need (162 + 18) / 18 = 10 s.
TEST_F(MarqueeTest, ANameThatDoesNotFitScrollsOneWidthPlusTheGapPerCycleAfterAWait)
{
    ASSERT_GT(width, 40);
    const double t0 = clock.now();
    marquee.setContainerWidth(width - 20);
    ASSERT_TRUE(marquee.canScroll());
    EXPECT_DOUBLE_EQ(marquee.cycleDuration(), std::max((width + 18) / 18, 2.4));
    // The wait is 0.7 s: at 0.69 s nothing moves and no frame ticks are requested, at 0.71 s both
    // have begun.
    clock.advance(0.69);
    EXPECT_FALSE(marquee.isAnimating());
    EXPECT_FALSE(FrameTicker::instance().contains(&marquee));
    clock.advance(0.02);
    ASSERT_TRUE(marquee.isAnimating());
    EXPECT_TRUE(FrameTicker::instance().contains(&marquee));
    // The offset counts from the moment the wait ended, not from the 0.71 s reached above.
    const double start = t0 + 0.7;
    clock.advanceTo(start + marquee.cycleDuration() / 2);
    EXPECT_NEAR(marquee.offset(), -(width + 18) / 2, 1e-6);
    // A cycle and a quarter wraps to a quarter: for a width of 162 the offset is -45, not -225.
    clock.advanceTo(start + marquee.cycleDuration() * 1.25);
    EXPECT_NEAR(marquee.offset(), -(width + 18) / 4, 1e-6);
}

// The minimum applies to names narrower than 2.4 × 18 - 18 = 25.2; no container width is needed
// for it.
TEST_F(MarqueeTest, AShortCycleLastsAtLeastTwoPointFourSeconds)
{
    marquee.setText(QStringLiteral("Mail"));
    EXPECT_DOUBLE_EQ(marquee.cycleDuration(), 2.4);
}

// An overflow of 2 is absorbed by scaling the still text to the container, whereas the other tests
// scroll with an overflow of 20.
TEST_F(MarqueeTest, SlightOverflowShrinksInsteadOfScrolling)
{
    marquee.setContainerWidth(width - 2);
    EXPECT_FALSE(marquee.canScroll());
    EXPECT_NEAR(marquee.stillScale(), (width - 2) / width, 1e-9);
    marquee.setContainerWidth(width);
    EXPECT_DOUBLE_EQ(marquee.stillScale(), 1);
    // Far too narrow while scrolling is not allowed: at most 70 %.
    marquee.setReduceMotion(true);
    marquee.setContainerWidth(width / 3);
    // Fitting a third of the width would take a scale of 0.33, so the lower limit of 0.7 applies.
    EXPECT_DOUBLE_EQ(marquee.stillScale(), 0.7);
    clock.advance(2);
    EXPECT_FALSE(marquee.isAnimating());
}

TEST_F(MarqueeTest, NoScrollUnderReduceMotionOrWhileHidden)
{
    marquee.setContainerWidth(width - 20);
    marquee.setReduceMotion(true);
    EXPECT_FALSE(marquee.canScroll());
    marquee.setReduceMotion(false);
    marquee.setVisible(false);
    EXPECT_FALSE(marquee.canScroll());
    clock.advance(2);
    EXPECT_FALSE(marquee.isAnimating());
    EXPECT_FALSE(FrameTicker::instance().contains(&marquee));
    // Hiding a scrolling name stops it at once.
    marquee.setVisible(true);
    // Showing the name again starts the 0.7 s wait afresh, and one second is enough to get past
    // it.
    clock.advance(1);
    ASSERT_TRUE(marquee.isAnimating());
    marquee.setVisible(false);
    EXPECT_FALSE(marquee.isAnimating());
    EXPECT_EQ(marquee.offset(), 0);
}

// Counted from the first new name, its restart is due at 0.7 s. The second name at 0.4 s moves
// that to 1.1 s, so the check at 0.8 s finds no motion and the one at 1.11 s does.
TEST_F(MarqueeTest, ANewNameSnapsBackAndOnlyTheNewestRestartStarts)
{
    marquee.setContainerWidth(width - 20);
    clock.advance(2);
    ASSERT_TRUE(marquee.isAnimating());
    EXPECT_LT(marquee.offset(), 0);
    marquee.setText(QStringLiteral("Another fairly long application name"));
    EXPECT_FALSE(marquee.isAnimating());
    EXPECT_EQ(marquee.offset(), 0);
    clock.advance(0.4);
    marquee.setText(QStringLiteral("Yet another fairly long application name"));
    clock.advance(0.4); // the first restart's time has passed
    EXPECT_FALSE(marquee.isAnimating());
    clock.advance(0.31);
    EXPECT_TRUE(marquee.isAnimating());
    // A name that fits: no restart pending at all.
    marquee.setText(QStringLiteral("Mail"));
    clock.advance(1);
    EXPECT_FALSE(marquee.isAnimating());
}

// Without an icon the prompt carries a null image. The icon's green of 160 is what the thresholds
// of the painting test are based on.
ForegroundAppPrompt samplePrompt(bool withIcon)
{
    ForegroundAppPrompt prompt{QStringLiteral("文本编辑器"), QStringLiteral("312 MB"), QImage()};
    if (withIcon) {
        prompt.icon = QImage(32, 32, QImage::Format_ARGB32_Premultiplied);
        prompt.icon.fill(QColor(40, 160, 90));
    }
    return prompt;
}

TEST(CapsulePromptView, ThePillIconSideFollowsTheHeightWithinTwelveAndEighteen)
{
    struct Case {
        double height;
        double side;
    };
    // 25 lies between the limits, 32 reaches the upper one and 18 the lower one.
    for (const Case c : {Case{25, 17}, Case{32, 18}, Case{18, 12}})
        EXPECT_DOUBLE_EQ(CompactCapsuleContentView::pillPromptIconSide(c.height), c.side) << c.height;
}

TEST(CapsulePromptView, PlacesThePromptBesideTheCameraOrAcrossThePill)
{
    VirtualScheduler clock;
    CompactCapsuleContentView view;
    view.setMode(Mode::status);
    view.setForegroundPrompt(samplePrompt(false));

    // With a notch the icon goes into the left zone and the name into the right one, leaving the
    // camera area free.
    view.setNotchGeometry(capsuletest::notchedCapsule().geometry);
    auto d = view.promptDrawing();
    ASSERT_TRUE(d.present);
    EXPECT_TRUE(d.sideZones);
    EXPECT_TRUE(d.leftZone.contains(d.icon));
    EXPECT_EQ(d.icon.size(), QSizeF(18, 18));
    EXPECT_DOUBLE_EQ(d.symbolPointSize, 15);
    EXPECT_TRUE(d.rightZone.contains(d.nameRect));
    EXPECT_TRUE(view.drawing().left.isEmpty()); // no side icons under the prompt

    NotchGeometry pill = capsuletest::pillCapsule().geometry;
    // At this height the icon side is 17, inside its limits, so the symbol size of 0.85 × 17 =
    // 14.45 shows the proportion; beside the notch the size is 15, not 0.85 × 18 = 15.3.
    pill.height = 25;
    view.setNotchGeometry(pill);
    d = view.promptDrawing();
    EXPECT_FALSE(d.sideZones);
    EXPECT_DOUBLE_EQ(d.icon.width(), 17);
    EXPECT_DOUBLE_EQ(d.symbolPointSize, 0.85 * 17);
    EXPECT_NEAR(d.nameRect.left() - d.icon.right(), 6, 1e-9);

    // Memory display swaps the name for a caption followed by the value, so the name rectangle
    // must become null.
    view.setForegroundPromptDisplayMode(ForegroundAppPromptDisplayMode::memoryUsage);
    d = view.promptDrawing();
    EXPECT_TRUE(d.nameRect.isNull());
    EXPECT_FALSE(d.captionRect.isEmpty());
    EXPECT_LT(d.captionRect.right(), d.valueRect.left());

    // Another mode than status shows no prompt.
    view.setMode(Mode::lyrics);
    EXPECT_FALSE(view.promptDrawing().present);
}

TEST(CapsulePromptView, PaintsThePromptMaterialisedWithItsProgress)
{
    VirtualScheduler clock;
    const capsuletest::Capsule capsule = capsuletest::notchedCapsule();
    CompactCapsuleContentView view;
    view.setMode(Mode::status);
    view.setNotchGeometry(capsule.geometry);
    view.resize(capsule.size.toSize());
    view.setForegroundPrompt(samplePrompt(true));
    // Painting over black means that bright green can come only from what the view draws.
    const auto render = [&view] {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        view.render(&image);
        return image;
    };
    const auto greenIn = [](const QImage &image, const QRectF &rect) {
        int count = 0;
        for (int y = int(rect.top()); y < int(rect.bottom()); ++y)
            for (int x = int(rect.left()); x < int(rect.right()); ++x)
                count += qGreen(image.pixel(x, y)) > 100 ? 1 : 0;
        return count;
    };
    // The layout rectangles are relative to the capsule, so they are shifted by its frame to match
    // pixels of the rendered widget.
    const QRectF icon = view.promptDrawing().icon.translated(view.capsuleFrame().topLeft());
    view.setForegroundPromptRevealProgress(0);
    EXPECT_EQ(greenIn(render(), icon), 0);
    view.setForegroundPromptRevealProgress(1);
    // The icon covers 18 × 18 = 324 pixels; the threshold of 250 leaves room for softened or
    // rounded edges.
    EXPECT_GT(greenIn(render(), icon), 250);
    view.setForegroundPromptRevealProgress(0.5);
    EXPECT_EQ(greenIn(render(), icon), 0); // half opacity: green at most 80
    // Half of 160 is about 80, so a centre above 40 proves that the icon is drawn faintly and not
    // missing.
    EXPECT_GT(qGreen(render().pixel(icon.center().toPoint())), 40);
}

} // namespace
