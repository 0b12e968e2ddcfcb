/*
 * Paints shells into off-screen images and judges the pixels: fill, shadow and border per style,
 * the number of cached shadow templates, and how closely a shell from a stretched template matches
 * one painted in full. render() takes a style, phase and animation state through the frame
 * geometry into the painter and returns image and frame together, so checks can be placed relative
 * to the shell rectangle. The template cache and the memory budget outlive a single test; tests
 * that count templates therefore clear the cache first, and the one that changes the budget sets
 * it back.
 */
#include "foundation/MemoryBudget.h"
#include "island/geometry/IslandDesignTokens.h"
#include "island/geometry/IslandShapes.h"
#include "island/views/IslandShellGeometry.h"
#include "island/views/IslandShellPainter.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The frame's rectangles are in points while the image is addressed in device pixels, so a reader
// has to convert with the image's device pixel ratio.
struct Rendered {
    QImage image;
    IslandShellGeometry::Frame frame;
};

// Each call lays out the same scene, a 180 by 36 capsule and a 400 by 120 open shell in a host 500
// wide, so images differ only through the arguments. Fully open, the shell spans x 50 to 450 and y
// 0 to 120, which leaves 80 points below it for the shadow.
Rendered render(const IslandShellVisualStyle &style, IslandPresentationPhase phase, bool chrome,
                IslandShellAnimationState state = IslandShellAnimationState::open(), double dpr = 1)
{
    IslandShellGeometry::FrameInputs in;
    in.style = style;
    in.state = state;
    in.canvas.phase = phase;
    in.canvas.shellState = state;
    in.canvas.compact = QSizeF(180, 36);
    in.canvas.expanded = QSizeF(400, 120);
    in.hostWidth = 500;
    Rendered r;
    r.frame = IslandShellGeometry::frame(in);
    r.image = QImage(QSize(int(500 * dpr), int(200 * dpr)), QImage::Format_ARGB32_Premultiplied);
    // Has to come before the painter is created: it makes the painter work in points, so a ratio
    // of 2 puts the same scene on 1000 by 400 pixels.
    r.image.setDevicePixelRatio(dpr);
    // A new QImage holds undefined pixels, and the alpha checks need untouched areas to read 0.
    r.image.fill(Qt::transparent);
    QPainter painter(&r.image);
    IslandShellPainter::Chrome c;
    c.style = style;
    c.rendersChrome = chrome;
    c.phase = phase;
    c.morphProgress = state.morphProgress;
    c.compactSize = in.canvas.compact;
    IslandShellPainter::paint(painter, r.frame, c);
    return r;
}

int alphaAt(const QImage &image, double x, double y)
{
    // Positions come in as points: at a ratio of 2, the point (5, 195) is read from pixel (10,
    // 390).
    const double dpr = image.devicePixelRatio();
    return qAlpha(image.pixel(int(x * dpr), int(y * dpr)));
}

} // namespace

TEST(ShellPainterTest, FillShadowAndChromePerStyleAndPhase)
{
    struct Case {
        const char *name;
        IslandShellVisualStyle style;
        IslandPresentationPhase phase;
        bool chrome;
        bool shadowBelow;
        bool filled;
    };
    const Case cases[] = {
        {"notch, open", IslandShellGeometry::attachedNotchStyle(), IslandPresentationPhase::expanded, true, true, true},
        {"pill, open", IslandShellGeometry::floatingPillStyle(), IslandPresentationPhase::expanded, true, true, true},
        {"pill, collapsing", IslandShellGeometry::floatingPillStyle(), IslandPresentationPhase::collapsingShell, true,
         false, true},
        {"no chrome", IslandShellGeometry::attachedNotchStyle(), IslandPresentationPhase::expanded, false, false,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (double dpr : {1.0, 2.0}) {
            const Rendered r = render(c.style, c.phase, c.chrome, IslandShellAnimationState::open(), dpr);
            const QRectF shell = r.frame.shellRect;
            EXPECT_EQ(alphaAt(r.image, shell.center().x(), shell.center().y()), c.filled ? 255 : 0);
            // For the open shell this is the point (250, 124), just outside the outline. Alpha
            // above 0 shows that there is a shadow, and alpha below 128 that it is not the opaque
            // fill.
            const int below = alphaAt(r.image, shell.center().x(), shell.bottom() + 4);
            if (c.shadowBelow) {
                EXPECT_GT(below, 0);
                EXPECT_LT(below, 128);
            } else {
                EXPECT_EQ(below, 0);
            }
            EXPECT_EQ(alphaAt(r.image, 5, 195), 0);
        }
    }
    // The pictures kept for review show what they must: the island colour
    // inside the outline, its top edge (the notch's seam strip, the pill's
    // rounded corners and light border) and nothing beyond the shadow.
    const QColor panel = IslandDesignTokens::panelColor();
    // The colour channels may be off by the tolerance, but alpha must be exactly 255, so a
    // translucent pixel of the right colour does not pass.
    auto near = [](QRgb pixel, QColor colour, int tolerance) {
        return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
               && std::abs(qBlue(pixel) - colour.blue()) <= tolerance && qAlpha(pixel) == 255;
    };
    // Counts pixels with any alpha outside the shell rectangle widened by reach at the sides and
    // below. Just 1 point is granted above, because the shell hangs from the top edge. Pixel
    // indexes are divided by the ratio since the rectangle is in points.
    auto nothingFarOutside = [](const Rendered &r, double reach) {
        int drawn = 0;
        const double dpr = r.image.devicePixelRatio();
        const QRectF allowed = r.frame.shellRect.adjusted(-reach, -1, reach, reach);
        for (int y = 0; y < r.image.height(); ++y)
            for (int x = 0; x < r.image.width(); ++x)
                drawn += !allowed.contains(x / dpr, y / dpr) && qAlpha(r.image.pixel(x, y)) != 0;
        return drawn;
    };
    for (const double dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        const Rendered pill =
            render(IslandShellGeometry::floatingPillStyle(), IslandPresentationPhase::expanded, true, {}, dpr);
        const Rendered notch =
            render(IslandShellGeometry::attachedNotchStyle(), IslandPresentationPhase::expanded, true, {}, dpr);
        // Saved for one ratio only, as both would write to the same file names.
        if (dpr == 1.0) {
            pill.image.save(TestSupport::outputDirectory(QStringLiteral("island")) + QStringLiteral("/shell_pill_open.png"));
            notch.image.save(TestSupport::outputDirectory(QStringLiteral("island")) + QStringLiteral("/shell_notch_open.png"));
        }
        // Bringing both ratios to 500 by 200 makes pixel indexes equal to points, so the positions
        // below need no conversion.
        const QImage pillImage = pill.image.scaled(500, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage notchImage = notch.image.scaled(500, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QRectF p = pill.frame.shellRect;
        const QRectF n = notch.frame.shellRect;
        EXPECT_TRUE(near(pillImage.pixel(p.center().toPoint()), panel, 1));
        EXPECT_TRUE(near(notchImage.pixel(n.center().toPoint()), panel, 1));
        // The notch's top edge is filled from side to side (no seam).
        for (double x = n.left() + 2; x < n.right() - 2; x += 7)
            EXPECT_TRUE(near(notchImage.pixel(int(x), 0), panel, 1)) << x;
        // The pill: clear at its rounded corners, a light border along its
        // top edge, the island colour just inside.
        EXPECT_LT(qAlpha(pillImage.pixel(int(p.left()) + 1, int(p.top()) + 1)), 128);
        // A translucent white line over the panel colour lightens the pixel but leaves it opaque,
        // hence full alpha and a grey at least 5 levels above the panel's.
        const QRgb border = pillImage.pixel(int(p.center().x()), int(p.top()));
        EXPECT_EQ(qAlpha(border), 255);
        EXPECT_GT(qGray(border), qGray(panel.rgb()) + 4);
        EXPECT_TRUE(near(pillImage.pixel(int(p.center().x()), int(p.top()) + 3), panel, 1));
        // Nothing is drawn beyond the shadow's reach.
        EXPECT_EQ(nothingFarOutside(pill, 12 * 2 + 5), 0);
        // The reach is twice the shadow's radius plus its downward offset: 8 * 2 + 3 = 19 for the
        // notch, and 12 * 2 + 5 = 29 for the pill, whose offset of 4.8 is rounded up.
        EXPECT_EQ(nothingFarOutside(notch, 8 * 2 + 3), 0);
    }
}

TEST(ShellPainterTest, TheShadowIsBlurredOncePerOutline)
{
    // Templates left by earlier tests would be counted too, so the count starts from an empty
    // cache.
    IslandShellPainter::clearShadowCache();
    const auto style = IslandShellGeometry::floatingPillStyle();
    render(style, IslandPresentationPhase::expanded, true);
    EXPECT_EQ(IslandShellPainter::shadowCacheCount(), 1);
    render(style, IslandPresentationPhase::expanded, true);
    EXPECT_EQ(IslandShellPainter::shadowCacheCount(), 1);
    // Half progress changes the outline's size and corners, so the open shell's template cannot
    // serve and a second one joins it.
    render(style, IslandPresentationPhase::expandingShell, true, {0.5, 0.5, 0.5});
    EXPECT_EQ(IslandShellPainter::shadowCacheCount(), 2);
}

// A shell in motion needs a new template nearly every frame: only the few
// latest are kept, each made in the memory of one pushed out, and a shell
// drawn again after many others looks as it did the first time.
TEST(ShellPainterTest, AMorphKeepsFewTemplatesAndDrawsTheSameAfterIt)
{
    IslandShellPainter::clearShadowCache();
    const auto style = IslandShellGeometry::floatingPillStyle();
    const QImage first = render(style, IslandPresentationPhase::expanded, true).image;
    // Goes through 39 sizes, from progress 0.025 to 0.975, and alternates the ratio, 1 on odd
    // steps and 2 on even ones, so templates of different pixel sizes follow one another.
    for (int step = 1; step < 40; ++step) {
        const double p = step / 40.0;
        render(style, IslandPresentationPhase::expandingShell, true, {p, p, p}, step % 2 ? 1 : 2);
    }
    EXPECT_LE(IslandShellPainter::shadowCacheCount(), 8);
    // After so many other shells the first template is no longer among the few kept, so this image
    // comes from a new one and must match pixel for pixel. Leftovers in reused memory would show
    // up here.
    EXPECT_EQ(render(style, IslandPresentationPhase::expanded, true).image, first);
}

// The templates count in the application's memory budget: shrinking the
// budget (the island collapsed) lets go of them, and the shell is drawn the
// same from a template made again.
TEST(ShellPainterTest, TheTemplatesShrinkWithTheMemoryBudget)
{
    IslandShellPainter::clearShadowCache();
    const auto style = IslandShellGeometry::floatingPillStyle();
    const QImage first = render(style, IslandPresentationPhase::expanded, true).image;
    for (int step = 1; step < 6; ++step)
        render(style, IslandPresentationPhase::expandingShell, true, {step / 6.0, step / 6.0, step / 6.0});
    // Makes sure there is something to let go of. It stands before the budget is touched because a
    // failed ASSERT leaves the test at once, and the shared budget would keep the changed limit.
    ASSERT_GE(IslandShellPainter::shadowCacheCount(), 5);

    MemoryBudget &budget = MemoryBudget::shared();
    budget.setTrimFunction([] {});
    // With a limit of 0 no template may stay, so shrink() has to empty the cache and report an
    // amount above 0.
    budget.setLimit(0);
    EXPECT_GT(budget.shrink(), 0);
    EXPECT_EQ(IslandShellPainter::shadowCacheCount(), 0);
    // The budget is shared, so the default limit returns and the do-nothing trim function is taken
    // out for the tests that follow. The checks in between are EXPECTs, which carry on after a
    // failure, so these lines are still reached.
    budget.setLimit(MemoryBudget::defaultLimit);
    budget.setTrimFunction({});

    EXPECT_EQ(render(style, IslandPresentationPhase::expanded, true).image, first);
    EXPECT_EQ(IslandShellPainter::shadowCacheCount(), 1);
}

// A shell drawn from its stretched template looks as the same shell drawn
// whole: shadow blurred at full size, outline filled, border stroked. Sizes
// and positions fall between pixels, as while the shell moves.
TEST(ShellPainterTest, TheStretchedShellMatchesTheShellDrawnWhole)
{
    struct Case {
        const char *name;
        IslandShellVisualStyle style;
        IslandPresentationPhase phase;
        IslandShellAnimationState state;
    };
    // Uneven progress gives fractional sizes: at 0.37 and 0.52 the pill is 180 + 0.37 * 220 =
    // 261.4 wide and 36 + 0.52 * 84 = 79.68 high, so its edges fall between pixels.
    const Case cases[] = {
        {"notch, open", IslandShellGeometry::attachedNotchStyle(), IslandPresentationPhase::expanded,
         IslandShellAnimationState::open()},
        {"notch, opening", IslandShellGeometry::attachedNotchStyle(), IslandPresentationPhase::expandingShell,
         {0.63, 0.71, 0.58}},
        {"pill, open", IslandShellGeometry::floatingPillStyle(), IslandPresentationPhase::expanded,
         IslandShellAnimationState::open()},
        {"pill, opening", IslandShellGeometry::floatingPillStyle(), IslandPresentationPhase::expandingShell,
         {0.37, 0.52, 0.44}},
        {"pill, capsule", IslandShellGeometry::floatingPillStyle(), IslandPresentationPhase::collapsed, {}},
    };
    for (const Case &c : cases) {
        for (double dpr : {1.0, 2.0}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(dpr));
            const Rendered stretched = render(c.style, c.phase, true, c.state, dpr);
            // The second drawing reuses this frame, so a difference can come from the painting but
            // not from the layout.
            const IslandShellGeometry::Frame &frame = stretched.frame;

            QImage whole(stretched.image.size(), QImage::Format_ARGB32_Premultiplied);
            whole.setDevicePixelRatio(dpr);
            whole.fill(Qt::transparent);
            QPainter painter(&whole);
            const IslandShellGeometry::ShellShadow shadow = IslandShellGeometry::shadow(c.style, true, c.phase);
            QPointF origin;
            // The outline is moved by the shadow's offset before it is blurred, and shadowImage()
            // fills in origin, the place where the blurred image belongs.
            const QImage blurred =
                IslandShellPainter::shadowImage(frame.outline.translated(shadow.offset), shadow, dpr, &origin);
            painter.drawImage(origin, blurred);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(frame.outline, IslandDesignTokens::panelColor());
            if (c.style.isAttachedNotch()) {
                painter.fillRect(QRectF(frame.shellRect.left(), frame.shellRect.top(), frame.shellRect.width(), 1),
                                 IslandDesignTokens::panelColor());
            } else {
                const auto *pill = c.style.floatingPillValue();
                FloatingPillIslandShape shape;
                // The compact size must be the one render() uses: the corner radius starts from
                // half its height, so another value would give other corners.
                shape.cornerRadius = IslandShellGeometry::pillCornerRadius(frame.shellSize, QSizeF(180, 36),
                                                                           c.state.morphProgress,
                                                                           pill->expandedCornerRadius);
                shape.visibleSize = frame.shellSize;
                // A stroke lies half on each side of its path, so the 0.75 pen follows a path
                // inset by 0.375 and stays inside the filled outline.
                painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, float(pill->borderOpacity)), 0.75));
                painter.drawPath(shape.inset(0.375).path(frame.contentRect));
            }
            // Painting has to be finished before the image's pixels are read below.
            painter.end();

            int worst = 0;
            QPoint where;
            for (int y = 0; y < whole.height(); ++y) {
                for (int x = 0; x < whole.width(); ++x) {
                    const QRgb a = stretched.image.pixel(x, y);
                    const QRgb b = whole.pixel(x, y);
                    // The largest of the four channel differences counts, so an error in one
                    // channel is not hidden by averaging over the others.
                    const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                            std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                    if (d > worst) {
                        worst = d;
                        where = QPoint(x, y);
                    }
                }
            }
            // Two levels out of 255 are left for rounding between the two ways of drawing. The
            // reported position is in device pixels, not points.
            EXPECT_LE(worst, 2) << "at " << where.x() << "," << where.y();
        }
    }
}
