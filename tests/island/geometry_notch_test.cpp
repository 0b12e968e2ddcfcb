/*
 * Checks the screen geometry under the island with made-up screens, then with the screens Qt
 * reports. The first tests feed screen descriptions to NotchGeometryProvider and compare pill
 * metrics, camera housing, menu bar height and cutout kind with worked numbers. The next ones pin
 * how display identifiers are formed and how Qt's y-down coordinates map to a y-up plane whose
 * origin is the primary screen's bottom-left corner. The last test joins these parts: what
 * QtScreenSource reports must agree with the coordinate space, the identifier function and the
 * cutout rule. The tests share no mutable state, so their order does not matter.
 */
#include "island/geometry/NotchGeometryProvider.h"
#include "platform/ScreenDescription.h"
#include "platform/linux/QtScreenSource.h"

#include "geometry_test_support.h"

#include <QGuiApplication>
#include <QScreen>
#include <QUuid>

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

using namespace geometry_test;
using NotchGeometryProvider::PillMetrics;

namespace {

// NaN compares false with everything, itself included, so a plain range check can let it through;
// the case using it expects the same fallback as a scale of 0.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NotchGeometryProviderTest, PillMetricsFollowTheMenuBarAndThePixelGrid)
{
    // `centred` chooses which of the two metric functions the row runs through; `menuBar` is in
    // points and `scale` in device pixels per point.
    struct Case {
        const char *name;
        bool centred;
        double menuBar;
        double scale;
        PillMetrics expected;
    };
    // The insets match half the height left over, rounded to the pixel grid. For 24 @2 the pill is
    // 21.5, leaving 2.5; half is 1.25 points or 2.5 pixels, which rounds to 3 pixels, hence 1.5.
    // For centred 29 @1, 5 is left and 2.5 becomes 3.
    const Case cases[] = {
        {"plain 24 @2 (halves away from zero)", false, 24, 2, {21.5, 1.5}},
        {"plain 24 @1", false, 24, 1, {22, 1}},
        {"plain 37 @2", false, 37, 2, {33.5, 2}},
        {"plain scale 0, bar 10 → scale 1, bar 20", false, 10, 0, {18, 1}},
        {"plain not a number → scale 1, bar 20", false, kNaN, kNaN, {18, 1}},
        {"centred 32 @2", true, 32, 2, {27, 2.5}},
        {"centred scale 0, bar 10 → scale 1, bar 20", true, 10, 0, {18, 1}},
        {"centred 30 @1 uses the 26 minimum", true, 30, 1, {26, 2}},
        {"centred 29 @1 uses the 18 minimum", true, 29, 1, {24, 3}},
    };
    for (const Case &c : cases) {
        const PillMetrics m = c.centred ? NotchGeometryProvider::menuBarCenteredPillMetrics(c.menuBar, c.scale)
                                        : NotchGeometryProvider::nonNotchedMenuBarPillMetrics(c.menuBar, c.scale);
        EXPECT_DOUBLE_EQ(m.height, c.expected.height) << c.name;
        EXPECT_DOUBLE_EQ(m.topInset, c.expected.topInset) << c.name;
    }
}

TEST(NotchGeometryProviderTest, CameraHousingComesOnlyFromTwoAuxiliaryAreasWithARealGap)
{
    const QRectF frame(0, 0, 1512, 982);
    // Builds a screen without a menu bar band whose two areas touch the top edge. The plane's y
    // points up, so an area 32 high starts at 982 - 32 = 950. The housing is the gap from
    // `leftMaxX` to `rightMinX`.
    auto withAreas = [&](double leftMaxX, double rightMinX, double height, double scale = 2) {
        ScreenDescription d = screen(frame, scale, 0);
        d.auxiliaryTopLeftArea = QRectF(0, 982 - height, leftMaxX, height);
        d.auxiliaryTopRightArea = QRectF(rightMinX, 982 - height, 1512 - rightMinX, height);
        return d;
    };
    struct Case {
        const char *name;
        ScreenDescription screen;
        std::optional<QRectF> expected;
    };
    // An inset alone says nothing about where a housing would sit horizontally, so it must not
    // yield one.
    ScreenDescription insetOnly = screen(frame, 2, 32);
    insetOnly.topSafeAreaInset = 32;
    ScreenDescription leftOnly = withAreas(656, 856, 32);
    leftOnly.auxiliaryTopRightArea.reset();

    // Expected rectangles have y 0, although the areas themselves start near 950: the result is
    // not in the areas' plane. Edges are rounded one by one and the width follows: at scale 2,
    // 655.3 becomes 655.5 and 855.8 becomes 856, giving 200.5. A gap has to exceed one point to
    // count.
    const Case cases[] = {
        {"no areas, whatever the inset", insetOnly, std::nullopt},
        {"one area only", leftOnly, std::nullopt},
        {"a notch 200 wide, 32 high", withAreas(656, 856, 32), QRectF(656, 0, 200, 32)},
        {"edges rounded to the pixel grid", withAreas(655.3, 855.8, 32), QRectF(655.5, 0, 200.5, 32)},
        {"a gap of half a point is none", withAreas(700, 700.5, 32), std::nullopt},
        {"a gap of exactly one point is none", withAreas(700, 701, 32), std::nullopt},
        {"a gap of one and a half points counts", withAreas(700, 701.5, 32), QRectF(700, 0, 1.5, 32)},
        {"overlapping areas are none", withAreas(760, 750, 32), std::nullopt},
        {"height raised to a device pixel", withAreas(656, 856, 32.3), QRectF(656, 0, 200, 32.5)},
        {"height at least 24", withAreas(656, 856, 20), QRectF(656, 0, 200, 24)},
        {"no reported height and no band: 24", withAreas(656, 856, 0), QRectF(656, 0, 200, 24)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NotchGeometryProvider::cameraSafeRegionRect(&c.screen), c.expected) << c.name;
    }
    EXPECT_EQ(NotchGeometryProvider::cameraSafeRegionRect(nullptr), std::nullopt);

    // With no reported height the menu bar band above the visible frame is used.
    ScreenDescription banded = withAreas(656, 856, 0);
    // The visible frame ends at 945 and the frame at 982, so the band is 37, above the minimum of
    // 24 that would otherwise hide where the height came from.
    banded.visibleFrame = QRectF(0, 0, 1512, 982 - 37);
    EXPECT_EQ(NotchGeometryProvider::cameraSafeRegionRect(&banded), QRectF(656, 0, 200, 37));
}

TEST(NotchGeometryProviderTest, MenuBarHeightPrefersReportedHeightsThenTheBand)
{
    // Both sources are present here, and the inset of 10 must not win over the band of 25 merely
    // because it is reported.
    ScreenDescription insetAndBand = screen({0, 0, 1440, 900}, 2, 25);
    insetAndBand.topSafeAreaInset = 10;
    ScreenDescription notch = centredNotch(200, 37);
    ScreenDescription safeInset = screen({0, 0, 1440, 900}, 2, 0);
    safeInset.topSafeAreaInset = 32;

    // The rows point at the descriptions, which therefore have to outlive the table; a null
    // pointer stands for having no screen.
    struct Case {
        const char *name;
        const ScreenDescription *screen;
        double expected;
    };
    const ScreenDescription band15 = screen({0, 0, 1440, 900}, 2, 15);
    const ScreenDescription band24 = screen({0, 0, 1440, 900}, 2, 24);
    const ScreenDescription noBand = screen({0, 0, 1440, 900}, 2, 0);
    // 24 is both the fallback and the floor: a band of 15 is raised to it, while reported heights
    // of 32 and 37 pass unchanged.
    const Case cases[] = {
        {"no screen", nullptr, 24},
        {"a 15 point band only", &band15, 24},
        {"a 24 point band", &band24, 24},
        {"no band at all", &noBand, 24},
        {"a safe-area inset", &safeInset, 32},
        {"a small inset gives way to the band", &insetAndBand, 25},
        {"auxiliary areas' height", &notch, 37},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(NotchGeometryProvider::menuBarHeight(c.screen), c.expected) << c.name;
}

TEST(NotchGeometryProviderTest, CutoutKindFollowsTheHousingWidth)
{
    // The widths 90 and 120 bracket the switch from pill to notch without fixing the exact limit
    // between them. A missing screen and one without a housing both give none.
    const ScreenDescription plain = screen({0, 0, 1440, 900});
    const ScreenDescription narrow = centredNotch(90, 32);
    const ScreenDescription justWide = centredNotch(120, 32);
    EXPECT_EQ(NotchGeometryProvider::cutoutKind(nullptr), ScreenCutoutKind::none);
    EXPECT_EQ(NotchGeometryProvider::cutoutKind(&plain), ScreenCutoutKind::none);
    EXPECT_EQ(NotchGeometryProvider::cutoutKind(&narrow), ScreenCutoutKind::dynamicIslandPill);
    EXPECT_EQ(NotchGeometryProvider::cutoutKind(&justWide), ScreenCutoutKind::classicNotch);
}

TEST(DisplayIdentifierTest, IsAStableNameBasedUuidOrEmpty)
{
    const QString id =
        displayIdentifierFor(QStringLiteral("DEL"), QStringLiteral("U2720Q"), QStringLiteral("7XK9"), QStringLiteral("DP-1"));
    // 36 characters are 32 hex digits and four hyphens, so the braces QUuid writes by default must
    // be absent. Its default text is also lower case, which the next check rules out.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    // A version 5 UUID is a hash of its input, with no random part, so the same screen gets the
    // same id in a later run.
    EXPECT_EQ(QUuid(id).version(), QUuid::Sha1);
    EXPECT_EQ(id, displayIdentifierFor(QStringLiteral("DEL"), QStringLiteral("U2720Q"), QStringLiteral("7XK9"),
                                       QStringLiteral("DP-1")));
    // One changed character in the serial number is enough to tell two screens of the same model
    // apart.
    EXPECT_NE(id, displayIdentifierFor(QStringLiteral("DEL"), QStringLiteral("U2720Q"), QStringLiteral("7XK8"),
                                       QStringLiteral("DP-1")));
    // A described screen keeps its id on another connector.
    EXPECT_EQ(id, displayIdentifierFor(QStringLiteral("DEL"), QStringLiteral("U2720Q"), QStringLiteral("7XK9"),
                                       QStringLiteral("HDMI-2")));
    // The fields do not run into each other.
    EXPECT_NE(displayIdentifierFor(QStringLiteral("AB"), QStringLiteral("C"), {}, {}),
              displayIdentifierFor(QStringLiteral("A"), QStringLiteral("BC"), {}, {}));
    // Nothing known: no identifier, so no stored preference can match.
    EXPECT_EQ(displayIdentifierFor({}, {}, {}, {}), QString());
    // Fields holding only white space count as empty, the connector's name included.
    EXPECT_EQ(displayIdentifierFor(QStringLiteral(" "), {}, QStringLiteral("\t"), QStringLiteral(" ")), QString());
    // One field is enough.
    EXPECT_FALSE(displayIdentifierFor({}, {}, QStringLiteral("123"), {}).isEmpty());
}

// A screen without EDID (no maker, model or serial) is told by its
// connector: an id of its own, never "" (the picker's automatic entry), the
// same at each reading, another on another connector, and never the id of a
// described screen whose fields spell the connector's name.
TEST(DisplayIdentifierTest, AScreenWithoutEdidIsNamedByItsConnector)
{
    const QString hdmi = displayIdentifierFor({}, {}, {}, QStringLiteral("HDMI-1"));
    EXPECT_FALSE(hdmi.isEmpty());
    EXPECT_EQ(QUuid(hdmi).version(), QUuid::Sha1);
    // A blank maker must not turn this into a described screen, or the id would change with the
    // padding.
    EXPECT_EQ(hdmi, displayIdentifierFor(QStringLiteral(" "), {}, {}, QStringLiteral("HDMI-1")));
    EXPECT_NE(hdmi, displayIdentifierFor({}, {}, {}, QStringLiteral("HDMI-2")));
    // The name is tried in each descriptive field in turn, with the connector also present, so the
    // kind of source must be part of what is hashed.
    for (const auto &[m, n, s] : {std::tuple{"HDMI-1", "", ""}, std::tuple{"", "HDMI-1", ""},
                                  std::tuple{"", "", "HDMI-1"}})
        EXPECT_NE(hdmi, displayIdentifierFor(QLatin1String(m), QLatin1String(n), QLatin1String(s),
                                             QStringLiteral("HDMI-1")));
}

TEST(ScreenCoordinateSpaceTest, FlipsAboutThePrimaryScreensBottomLeftCorner)
{
    // Primary 1920 × 1080 at Qt's origin, a second screen above it and a
    // third to its left.
    const ScreenCoordinateSpace space(QRectF(0, 0, 1920, 1080));
    struct Case {
        const char *name;
        QRectF qt;
        QRectF plane;
    };
    // A rectangle is placed by its bottom edge: plane y = 1080 - (Qt y + height). The band gives
    // 1080 - 24 = 1056, the screen above 1080 - 0 = 1080, and the left one 1080 - (56 + 1024) = 0.
    const Case cases[] = {
        {"the primary screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
        {"a menu bar band at the top", {0, 0, 1920, 24}, {0, 1056, 1920, 24}},
        {"a screen above", {0, -900, 1440, 900}, {0, 1080, 1440, 900}},
        {"a screen to the left", {-1280, 56, 1280, 1024}, {-1280, 0, 1280, 1024}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(space.fromQt(c.qt), c.plane) << c.name;
        EXPECT_EQ(space.toQt(c.plane), c.qt) << c.name;
    }
    // A point has no height to subtract, so y simply becomes 1080 - y; fractions survive, as
    // 1079.25 gives 0.75.
    EXPECT_EQ(space.fromQt(QPointF(0, 0)), QPointF(0, 1080));
    EXPECT_EQ(space.fromQt(QPointF(960, 1080)), QPointF(960, 0));
    EXPECT_EQ(space.toQt(QPointF(960.5, 1079.25)), QPointF(960.5, 0.75));

    // The primary screen need not sit at Qt's origin.
    const ScreenCoordinateSpace shifted(QRectF(1280, 100, 1920, 1080));
    // Here the plane's origin is Qt's (1280, 1180), so x shifts by 1280 and y becomes 1180 - y.
    EXPECT_EQ(shifted.fromQt(QRectF(1280, 100, 1920, 1080)), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(shifted.fromQt(QPointF(1280, 100)), QPointF(0, 1080));
    // A point outside the primary screen goes to (-1262.75, 1183.5) and back without clamping or
    // rounding.
    EXPECT_EQ(shifted.toQt(shifted.fromQt(QPointF(17.25, -3.5))), QPointF(17.25, -3.5));
}

TEST(QtScreenSourceTest, DescribesQtsScreensInTheIslandPlaneWithoutHousing)
{
    QtScreenSource source;
    const QList<ScreenDescription> screens = source.screens();
    // These are assertions that stop the test, because the index is used to reach into the list
    // below.
    ASSERT_EQ(screens.size(), QGuiApplication::screens().size());
    ASSERT_FALSE(screens.isEmpty());
    ASSERT_GE(source.mainScreenIndex(), 0);

    const QScreen *primary = QGuiApplication::primaryScreen();
    const ScreenDescription &main = screens.at(source.mainScreenIndex());
    // The primary screen's frame starts at (0, 0) wherever Qt places it on the desktop, since its
    // own corner defines the plane.
    EXPECT_EQ(main.frame, QRectF(QPointF(0, 0), QSizeF(primary->geometry().size())));
    // The available area leaves out panels and docks; converting it through the source's own space
    // checks that both use the same origin.
    EXPECT_EQ(main.visibleFrame, source.coordinateSpace().fromQt(QRectF(primary->availableGeometry())));
    EXPECT_DOUBLE_EQ(main.backingScaleFactor, primary->devicePixelRatio());
    EXPECT_FALSE(main.auxiliaryTopLeftArea.has_value());
    EXPECT_FALSE(main.auxiliaryTopRightArea.has_value());
    EXPECT_EQ(main.topSafeAreaInset, 0);
    // The order is maker, model, serial number, connector; swapping two fields would give a
    // different id and lose stored preferences.
    EXPECT_EQ(main.displayIdentifier, displayIdentifierFor(primary->manufacturer(), primary->model(),
                                                           primary->serialNumber(), primary->name()));
    EXPECT_EQ(NotchGeometryProvider::cutoutKind(&main), ScreenCutoutKind::none);
}

} // namespace
