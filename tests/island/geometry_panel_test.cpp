#include "island/geometry/CapsuleLyricsLayout.h"
#include "island/geometry/IslandFileDropLayout.h"
#include "island/geometry/IslandPanelGeometry.h"
#include "island/geometry/IslandPointerGeometry.h"
#include "island/geometry/IslandShellLayout.h"
#include "island/geometry/NotchGeometryProvider.h"
#include "island/views/IslandShellGeometry.h"

#include "geometry_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace geometry_test;
namespace G = IslandPanelGeometry;

namespace {

constexpr double kPanelNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const QRectF macFrame(0, 0, 1512, 982);

TEST(IslandPanelGeometryTest, ScreenClassesAndTheirCapsuleSizes)
{
    struct Case {
        const char *name;
        ScreenDescription screen;
        IslandScreenClass screenClass;
        CompactCapsuleMetrics expected;
    };
    const Case cases[] = {
        {"plain screen", screen({0, 0, 1440, 900}), IslandScreenClass::plainScreen,
         {{80, 21.5}, {184, 21.5}, {314, 21.5}}},
        {"plain screen at scale 1 with a 37 point band", screen({0, 0, 1920, 1080}, 1, 37),
         IslandScreenClass::plainScreen, {{80, 33}, {184, 33}, {314, 33}}},
        {"narrow cut-out 90 wide", centredNotch(90, 32), IslandScreenClass::narrowCutout,
         {{120, 27}, {218, 27}, {460, 27}}},
        {"narrow cut-out 119 wide", centredNotch(119, 32), IslandScreenClass::narrowCutout,
         {{137, 27}, {247, 27}, {460, 27}}},
        {"wide notch 200 × 32 at 2x", centredNotch(200, 32), IslandScreenClass::wideNotch,
         {{220, 33}, {328, 33}, {460, 33}}},
        {"wide notch 200 × 32 at 1x", centredNotch(200, 32, macFrame, 1), IslandScreenClass::wideNotch,
         {{220, 34}, {328, 34}, {460, 34}}},
        {"wide notch 32.3 high at 2x", centredNotch(200, 32.3), IslandScreenClass::wideNotch,
         {{220, 33.5}, {328, 33.5}, {460, 33.5}}},
        {"wide notch 400 wide", centredNotch(400, 32), IslandScreenClass::wideNotch,
         {{420, 33}, {528, 33}, {480, 33}}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(G::screenClass(&c.screen), c.screenClass) << c.name;
        EXPECT_EQ(G::usesFloatingPillShape(&c.screen), c.screenClass != IslandScreenClass::wideNotch) << c.name;
        const std::optional<CompactCapsuleMetrics> m = G::compactCapsuleMetrics(&c.screen, 460);
        ASSERT_TRUE(m.has_value()) << c.name;
        EXPECT_EQ(*m, c.expected) << c.name;
    }
    EXPECT_EQ(G::compactCapsuleMetrics(nullptr, 460), std::nullopt);
    EXPECT_TRUE(G::usesFloatingPillShape(nullptr));
    // The wide-notch sizes asked of a plain screen are the plain sizes.
    const ScreenDescription plain = screen({0, 0, 1440, 900});
    EXPECT_EQ(G::classicNotchCompactCapsuleMetrics(plain, 2, 460), *G::compactCapsuleMetrics(&plain, 460));
}

TEST(IslandPanelGeometryTest, LyricsCapsuleWidths)
{
    struct Case {
        const char *name;
        double setting;
        double maximum;
        double expected;
    };
    const Case pill[] = {
        {"400 or less", 300, 1000, 280}, {"the default", 460, 1000, 314}, {"500", 500, 1000, 336},
        {"650", 650, 1000, 420},         {"beyond 650", 1000, 1000, 420}, {"not finite", kPanelNaN, 1000, 314},
        {"infinite", kInf, 1000, 314},   {"capped by the maximum", 650, 300, 300},
        {"a maximum below 180", 650, 100, 180}, {"a maximum that is not a number", 650, kPanelNaN, 180},
    };
    for (const Case &c : pill)
        EXPECT_DOUBLE_EQ(CapsuleLyricsLayout::continuousPillWidth(c.setting, c.maximum), c.expected) << c.name;

    struct NotchCase {
        const char *name;
        double cameraWidth;
        double screenWidth;
        double setting;
        double expected;
    };
    const NotchCase notch[] = {
        {"the setting", 200, 1512, 500, 500},
        {"not finite counts as 460", 200, 1512, kPanelNaN, 460},
        {"300 counts as 400", 200, 1512, 300, 400},
        {"700 counts as 650", 200, 1512, 700, 650},
        {"at least the camera + 80", 500, 1512, 460, 580},
        {"at most 62 % of the screen", 200, 600, 650, 372},
    };
    for (const NotchCase &c : notch)
        EXPECT_DOUBLE_EQ(G::compactLyricsWidth(c.cameraWidth, c.screenWidth, c.setting), c.expected) << c.name;
}

TEST(IslandPanelGeometryTest, ExpandedWidthLimitPerScreen)
{
    EXPECT_DOUBLE_EQ(G::expandedWidthCap(1560), 900);
    EXPECT_DOUBLE_EQ(G::expandedWidthCap(1561), 1020);
    EXPECT_DOUBLE_EQ(G::expandedWidthCap(2399), 1020);
    EXPECT_DOUBLE_EQ(G::expandedWidthCap(2400), 1120);

    struct Case {
        const char *name;
        ScreenDescription screen;
        double expected;
    };
    ScreenDescription dockedLeft = screen({0, 0, 1000, 700});
    dockedLeft.visibleFrame = QRectF(100, 0, 900, 676);
    const Case cases[] = {
        {"1560 wide: capped at 900", screen({0, 0, 1560, 1000}), 900},
        {"1561 wide: capped at 1020", screen({0, 0, 1561, 1000}), 1020},
        {"2400 wide: capped at 1120", screen({0, 0, 2400, 1350}), 1120},
        {"1000 wide: floored to the pixel grid", screen({0, 0, 1000, 700}), 879.5},
        {"1000 wide at 1x", screen({0, 0, 1000, 700}, 1), 879},
        {"the visible width counts", dockedLeft, 784.5},
        {"a notch: the narrower side less its reserve", centredNotch(200, 32), 877.5},
        {"a tiny screen: at least 1", screen({0, 0, 60, 60}), 1},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(G::expandedWidthLimit(c.screen), c.expected) << c.name;
}

TEST(IslandPanelGeometryTest, ResolvedNotchGeometry)
{
    struct Case {
        const char *name;
        std::optional<ScreenDescription> screen;
        QSizeF capsule;
        NotchGeometry expected;
    };
    const Case cases[] = {
        {"no screen", std::nullopt, {300, 24}, {false, 0, 150, 300, 24, true}},
        {"plain screen", screen({0, 0, 1440, 900}), {184, 21.5}, {false, 0, 92, 184, 21.5, true}},
        {"wide notch", centredNotch(200, 32), {328, 33}, {true, 200, 64, 328, 33, false}},
        {"narrow cut-out", centredNotch(90, 32), {218, 27}, {true, 90, 64, 218, 27, true}},
        {"housing wider than the capsule", centredNotch(200, 32), {120, 33}, {true, 120, 0, 120, 33, false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(G::resolvedNotchGeometry(c.screen ? &*c.screen : nullptr, c.capsule), c.expected) << c.name;
}

TEST(IslandPanelGeometryTest, EnvelopeHoldsEveryStateAndTheChooserCanvas)
{
    SettingsFixture s; // 900 × 170.8 home, 900 × 400 other tabs
    EXPECT_EQ(G::panelEnvelopeSize(*s, {300, 24}, 0), QSizeF(989.5, 456));
    // While open, the content's overflow is added to the open height.
    EXPECT_EQ(G::panelEnvelopeSize(*s, {300, 24}, 50), QSizeF(989.5, 506));

    // A narrow width limit lets the chooser's canvas decide the width.
    s->island().setExpandedWidthLimit(300);
    struct Case {
        QSizeF capsule;
        IslandBounceLevel bounce;
    };
    const Case cases[] = {{{300, 24}, IslandBounceLevel::standard},
                          {{80, 21.5}, IslandBounceLevel::lively},
                          {{700, 200}, IslandBounceLevel::subtle},
                          {{0, 0}, IslandBounceLevel::standard}};
    for (const Case &c : cases) {
        s->island().setBounceLevel(c.bounce);
        const QSizeF envelope = G::panelEnvelopeSize(*s, c.capsule, 0);
        const QSizeF swollen(c.capsule.width() * 1.08, c.capsule.height() * 1.04);
        const QSizeF canvas = IslandFileDropLayout::openingCanvasSize(swollen, c.bounce);
        EXPECT_GE(envelope.width(), canvas.width() + 40) << c.capsule.width();
        EXPECT_GE(envelope.height(), canvas.height() + 40) << c.capsule.width();
        EXPECT_GE(envelope.width(), swollen.width() + 40) << c.capsule.width();
    }
    s->island().setBounceLevel(IslandBounceLevel::standard);
    EXPECT_NEAR(G::panelEnvelopeSize(*s, {300, 24}, 0).width(), 324 + 236 * 1.028 + 40, 1e-9);
}

// The panel window and the area that takes the pointer are sized for the
// shell as the shell view draws it: the largest frame (shadow room
// included) of any tab while the spring overshoots, and of the swollen
// capsule, is exactly what the panel holds.
TEST(IslandPanelGeometryTest, PanelAndPointerAreaAreSizedForTheShellAsDrawn)
{
    SettingsFixture s;
    const QSizeF capsule(300, 24);
    auto drawnFrame = [&](IslandPresentationPhase phase, IslandHoverPhase hover, QSizeF expanded, double scaleX,
                          double scaleY) {
        IslandShellGeometry::FrameInputs in;
        in.state = IslandShellAnimationState::closed();
        in.canvas.phase = phase;
        in.canvas.hoverPhase = hover;
        in.canvas.compact = capsule;
        in.canvas.expanded = expanded;
        in.canvas.scaleX = scaleX;
        in.canvas.scaleY = scaleY;
        in.hostWidth = 2000;
        return IslandShellGeometry::frame(in);
    };

    QSizeF largestOpening;
    for (IslandTopTab tab : allIslandTopTabs) {
        SCOPED_TRACE(int(tab));
        const QSizeF open = IslandShellLayout::contentSize(*s, tab);
        const IslandShellGeometry::Frame opening =
            drawnFrame(IslandPresentationPhase::expandingShell, IslandHoverPhase::expanded, open, 1, 1);
        largestOpening = largestOpening.expandedTo(opening.outerRect.size());

        IslandPointerGeometry::ShellState state;
        state.presentationPhase = IslandPresentationPhase::expandingShell;
        state.compactCapsuleSize = capsule;
        state.selectedTabContentSize = open;
        const QRectF panel(0, 0, 2000, 1000);
        EXPECT_EQ(IslandPointerGeometry::currentInteractiveShellRect(panel, state).size(), opening.canvasSize)
            << "the pointer's area while the spring overshoots is the drawn canvas";
    }
    const QSizeF envelope = G::panelEnvelopeSize(*s, capsule, 0);
    // The panel holds the widest and tallest opening shell, no more.
    EXPECT_EQ(envelope.width(), largestOpening.width());
    EXPECT_EQ(envelope.height(), largestOpening.height());

    const IslandShellGeometry::Frame swollen =
        drawnFrame(IslandPresentationPhase::collapsed, IslandHoverPhase::preview, capsule, 1, 1);
    EXPECT_GE(envelope.width(), swollen.outerRect.width());
    EXPECT_GE(envelope.height(), swollen.outerRect.height());
    // The widest open island a narrow screen allows opens within its margins.
    const ScreenDescription plain = screen({0, 0, 900, 700});
    const double limit = G::expandedWidthLimit(plain);
    s->island().setExpandedWidthLimit(limit);
    const QSizeF open = IslandShellLayout::contentSize(*s, IslandTopTab::home);
    ASSERT_EQ(open.width(), limit);
    const double drawn =
        drawnFrame(IslandPresentationPhase::expandingShell, IslandHoverPhase::expanded, open, 1, 1).outerRect.width();
    EXPECT_LE(drawn, plain.visibleFrame.width() - 32 + 1e-9);
    EXPECT_GT(drawn, plain.visibleFrame.width() - 32 - 1) << "the limit leaves no more than a pixel unused";
}

TEST(IslandPanelGeometryTest, FloatingPillPlacementOnAPlainScreen)
{
    // 1440 × 900 at 2x with a 24-point band: the pill's top inset is 1.5.
    const ScreenDescription plain = screen({0, 0, 1440, 900});
    ScreenDescription narrowVisible = plain;
    narrowVisible.visibleFrame = QRectF(0, 0, 800, 876);
    ScreenDescription noVisible = plain;
    noVisible.visibleFrame = QRectF(0, 0, 0, 876);
    const ScreenDescription secondary = screen({1440, 100, 1920, 1080}, 1, 30);

    struct Case {
        const char *name;
        const ScreenDescription *screen;
        QSizeF size;
        double position;
        QRectF expected;
    };
    const Case cases[] = {
        {"centred (225.25 → 225.5, halves away from zero)", &plain, {989.5, 456}, 0.5,
         {225.5, 442.5, 989.5, 456}},
        {"position 0: on the visible frame's left edge", &plain, {300, 21.5}, 0, {0, 877, 300, 21.5}},
        {"position 1: on its right edge", &plain, {300, 21.5}, 1, {1140, 877, 300, 21.5}},
        {"−0.3 behaves as 0", &plain, {300, 21.5}, -0.3, {0, 877, 300, 21.5}},
        {"1.7 behaves as 1", &plain, {300, 21.5}, 1.7, {1140, 877, 300, 21.5}},
        {"not a number behaves as 0", &plain, {300, 21.5}, kPanelNaN, {0, 877, 300, 21.5}},
        {"size raised to device pixels", &plain, {100.2, 30.1}, 0.25, {310, 868, 100.5, 30.5}},
        {"wider than the visible frame: centred on it (−94.75 → −95)", &narrowVisible, {989.5, 456}, 0,
         {-95, 442.5, 989.5, 456}},
        {"no visible frame: the full frame", &noVisible, {300, 21.5}, 1, {1140, 877, 300, 21.5}},
        {"a second screen at 1x", &secondary, {300, 26}, 0.5, {2250, 1152, 300, 26}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(G::panelRect(c.screen, c.size, c.position), c.expected) << c.name;

    EXPECT_EQ(G::panelRect(nullptr, {300, 24}, 0.5), QRectF(0, 0, 300, 24));
}

TEST(IslandPanelGeometryTest, CutOutAndNotchPlacement)
{
    // Narrow cut-out 90 wide centred at 756: the pill is centred on the
    // camera, whatever the position setting; the top inset is 2.5 at m 32.
    const ScreenDescription narrow = centredNotch(90, 32);
    EXPECT_EQ(G::panelRect(&narrow, {300, 27}, 0), QRectF(606, 952.5, 300, 27));
    EXPECT_EQ(G::panelRect(&narrow, {300, 27}, 1), QRectF(606, 952.5, 300, 27));
    const ScreenDescription offCentre = notched(macFrame, 300, 90, 32);
    EXPECT_EQ(G::panelRect(&offCentre, {300, 27}, 0.5), QRectF(195, 952.5, 300, 27));
    // Near the edge the pill stays on the visible frame.
    const ScreenDescription atEdge = notched(macFrame, 10, 90, 32);
    EXPECT_EQ(G::panelRect(&atEdge, {300, 27}, 0.5).x(), 0);

    // Wide notch: centred on the housing (261.25 → 261.5), the top edge two
    // device pixels above the screen's top.
    const ScreenDescription wide = centredNotch(200, 32);
    const QRectF r = G::panelRect(&wide, {989.5, 456}, 0);
    EXPECT_EQ(r, QRectF(261.5, 527, 989.5, 456));
    EXPECT_DOUBLE_EQ(r.y() + r.height(), 982 + 1);
    const ScreenDescription wide1x = centredNotch(200, 32, macFrame, 1);
    const QRectF r1 = G::panelRect(&wide1x, {989, 456}, 0);
    EXPECT_DOUBLE_EQ(r1.y() + r1.height(), 982 + 2);
    EXPECT_DOUBLE_EQ(r1.x(), 262); // 261.5 → 262
}

// The panel frame as the placement rules state it, step by step and with its
// own rounding: sizes up to whole device pixels, then nearest(v) = v × s to
// the nearest integer, halves away from zero, divided by s.
struct RuleFrame {
    double s;
    double nearest(double v) const
    {
        const double d = v * s;
        return (d < 0 ? -std::floor(-d + 0.5) : std::floor(d + 0.5)) / s;
    }
    double up(double v) const { return std::ceil(v * s) / s; }

    // A pill at position p of the area, t under the screen's top edge.
    QRectF pill(const ScreenDescription &screen, QSizeF size, double p, double t) const
    {
        const double w = up(size.width());
        const double h = up(size.height());
        const QRectF a = screen.visibleFrame.width() > 0 ? screen.visibleFrame : screen.frame;
        const double half = std::min(a.width() / 2, w / 2);
        const double centre =
            std::clamp(a.left() + std::clamp(p, 0.0, 1.0) * a.width(), a.left() + half, a.right() - half);
        return {nearest(centre - w / 2), nearest(screen.frame.bottom() - t - h), w, h};
    }
    // Hugging a notch centred at `housingCentre`: the top edge two device
    // pixels above the screen's.
    QRectF notch(const ScreenDescription &screen, QSizeF size, double housingCentre) const
    {
        const double w = up(size.width());
        const double h = up(size.height());
        return {nearest(housingCentre - w / 2), std::ceil(screen.frame.bottom() * s) / s + 2 / s - h, w, h};
    }
};

::testing::AssertionResult onDevicePixels(const QRectF &r, double s)
{
    for (const double v : {r.x(), r.y(), r.width(), r.height()}) {
        if (std::abs(v * s - std::round(v * s)) > 1e-9)
            return ::testing::AssertionFailure() << v << " is not on the grid of scale " << s;
    }
    return ::testing::AssertionSuccess();
}

TEST(IslandPanelGeometryTest, PanelFramesLieOnTheDevicePixelGridAtEveryScale)
{
    struct Case {
        const char *name;
        ScreenDescription screen;
        QSizeF size;
        double position;
        // The frame x the rules give, worked out by hand.
        double x;
    };
    const QRectF hd(0, 0, 1920, 1080);
    ScreenDescription narrowVisible = screen(hd, 2);
    narrowVisible.visibleFrame = QRectF(0, 0, 800, 1056);
    const Case pills[] = {
        {"1x: 465.5 → 466", screen(hd, 1), {989, 456}, 0.5, 466},
        {"2x: 465.5 stays, 931 device pixels", screen(hd, 2), {989, 456}, 0.5, 465.5},
        {"2x: width 905.1 → 905.5, 507.25 → 507.5", screen(hd, 2), {905.1, 65.3}, 0.5, 507.5},
        {"1.5x: width 989 → 989⅓, x 465⅓", screen(hd, 1.5), {989, 456}, 0.5, 698 / 1.5},
        {"1.5x: at the left edge", screen(hd, 1.5), {300.2, 24}, 0, 0},
        {"2x: wider than the area, −94.75 → −95", narrowVisible, {989.5, 456}, 0, -95},
        {"1x: wider than the area, −95", [&] {
             ScreenDescription d = narrowVisible;
             d.backingScaleFactor = 1;
             return d;
         }(), {989.5, 456}, 0, -95},
    };
    for (const Case &c : pills) {
        SCOPED_TRACE(c.name);
        const double s = c.screen.backingScaleFactor;
        const double t =
            NotchGeometryProvider::nonNotchedMenuBarPillMetrics(NotchGeometryProvider::menuBarHeight(&c.screen), s)
                .topInset;
        const QRectF expected = RuleFrame{s}.pill(c.screen, c.size, c.position, t);
        const QRectF r = G::panelRect(&c.screen, c.size, c.position);
        EXPECT_DOUBLE_EQ(expected.x(), c.x);
        EXPECT_DOUBLE_EQ(r.x(), expected.x());
        EXPECT_DOUBLE_EQ(r.y(), expected.y());
        EXPECT_DOUBLE_EQ(r.width(), expected.width());
        EXPECT_DOUBLE_EQ(r.height(), expected.height());
        EXPECT_TRUE(onDevicePixels(r, s));
    }

    // Wide notches 200 wide centred at 756 of a 1512-point screen.
    for (const double s : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(s);
        const ScreenDescription wide = centredNotch(200, 32, macFrame, s);
        for (const QSizeF size : {QSizeF(989.5, 456), QSizeF(220.3, 73.1), QSizeF(328, 73)}) {
            const QRectF expected = RuleFrame{s}.notch(wide, size, 756);
            const QRectF r = G::panelRect(&wide, size, 0);
            EXPECT_DOUBLE_EQ(r.x(), expected.x()) << size.width();
            EXPECT_DOUBLE_EQ(r.y(), expected.y()) << size.width();
            EXPECT_DOUBLE_EQ(r.width(), expected.width()) << size.width();
            EXPECT_DOUBLE_EQ(r.height(), expected.height()) << size.width();
            EXPECT_TRUE(onDevicePixels(r, s));
        }
    }
}

TEST(IslandPanelGeometryTest, ChooserFrameOnlyGrowsThePanel)
{
    const ScreenDescription plain = screen({0, 0, 1440, 900});
    const QSizeF canvas(567.28, 178.888);
    const QRectF big = G::panelRect(&plain, {989.5, 456}, 0.5);
    EXPECT_EQ(G::fileDropChooserPanelRect(&plain, big, canvas, 0.5), big);
    const QRectF small = G::panelRect(&plain, {364, 65}, 0.5);
    const QRectF grown = G::fileDropChooserPanelRect(&plain, small, canvas, 0.5);
    EXPECT_EQ(grown.size(), QSizeF(607.5, 219));
    EXPECT_DOUBLE_EQ(grown.y() + grown.height(), small.y() + small.height());
}

TEST(IslandPanelGeometryTest, PreferredScreenChoice)
{
    auto withId = [](const char *id) {
        ScreenDescription d = screen({0, 0, 1440, 900});
        d.displayIdentifier = QString::fromLatin1(id);
        return d;
    };
    const QList<ScreenDescription> screens = {withId(""), withId("AAA"), withId("BBB"), withId("BBB")};
    struct Case {
        const char *name;
        int main;
        const char *preferred;
        std::optional<qsizetype> expected;
    };
    const Case cases[] = {
        {"the stored display", 0, "BBB", 2},
        {"an empty preference: the main screen", 1, "", 1},
        {"an empty preference never matches an unknown screen", 3, "", 3},
        {"a display that is not connected: the main screen", 1, "CCC", 1},
        {"no main screen: the first one", -1, "CCC", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(G::preferredScreenIndex(screens, c.main, QString::fromLatin1(c.preferred)), c.expected) << c.name;
    EXPECT_EQ(G::preferredScreenIndex({}, 0, QStringLiteral("AAA")), std::nullopt);
}

} // namespace
