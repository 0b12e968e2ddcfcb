/*
 * Pins down with worked numbers how island settings become shell geometry and module order. The
 * settings tests share one pattern: build a SettingsFixture over its own empty defaults file,
 * change settings through it, then ask IslandShellLayout again and compare. Rows of a table run
 * against the same fixture, so a setting stays in force until a later row or step overwrites it.
 * The shape metrics and visual style tests use plain values and need no settings.
 */
#include "island/geometry/IslandShellLayout.h"

#include "geometry_test_support.h"

#include <gtest/gtest.h>

#include <limits>

using namespace geometry_test;
using M = IslandPanelModule;

namespace {

constexpr double kShellNaN = std::numeric_limits<double>::quiet_NaN();

// Writes all eight switches, not just the listed ones, so nothing shown by an earlier table row
// survives. An empty list hides every module. A new module needs a line here and an entry in
// allModules.
void showOnly(IslandSettings &s, const QList<M> &modules)
{
    s.home().setShowWeatherModule(modules.contains(M::weather));
    s.home().setShowTodoModule(modules.contains(M::todo));
    s.home().setShowMediaModule(modules.contains(M::media));
    s.home().setShowQuickAppsModule(modules.contains(M::quickApps));
    s.home().setShowShortcutsModule(modules.contains(M::shortcuts));
    s.home().setShowImageCardModule(modules.contains(M::imageCard));
    s.home().setShowDeviceInfoModule(modules.contains(M::deviceInfo));
    s.home().setShowMirrorModule(modules.contains(M::mirror));
}

// The sequence matters: it is the order expected when nothing is stored, and the order in which
// modules missing from a stored list are appended.
const QList<M> allModules = {M::weather, M::todo,      M::media,      M::quickApps,
                             M::shortcuts, M::imageCard, M::deviceInfo, M::mirror};

TEST(IslandShellLayoutTest, TopInsetFollowsTheNotchHeight)
{
    struct Case {
        double notchHeight;
        double inset;
    };
    // Up to and including 0.5 the height counts as no notch and gives 34. Above that the values
    // fit the height rounded up plus 8, with a minimum of 38: 30.2 gives 31 + 8 = 39 and 37.5
    // gives 38 + 8 = 46, while 0.6 would give only 9 and so gets 38.
    const Case cases[] = {{0, 34}, {0.4, 34}, {0.5, 34}, {0.6, 38}, {30.2, 39}, {32, 40}, {37.5, 46}};
    SettingsFixture s;
    for (const Case &c : cases) {
        s->island().setExpandedTopNotchHeight(c.notchHeight);
        EXPECT_DOUBLE_EQ(IslandShellLayout::expandedTopInset(*s), c.inset) << c.notchHeight;
    }
}

TEST(IslandShellLayoutTest, ModuleOrderSkipsUnknownAndRepeatedTextsAndAppendsTheRest)
{
    struct Case {
        const char *name;
        QStringList stored;
        QList<M> expected;
    };
    // In the second row "clock" is skipped and the second "media" ignored, leaving media, weather;
    // the six others follow in default order. In the third row the capital letter and the leading
    // space each prevent a match, so only mirror counts as stored.
    const Case cases[] = {
        {"nothing stored", {}, allModules},
        {"unknown and repeated texts",
         {"media", "clock", "weather", "media"},
         {M::media, M::weather, M::todo, M::quickApps, M::shortcuts, M::imageCard, M::deviceInfo, M::mirror}},
        {"raw texts match exactly", {"Media", " todo", "mirror"},
         {M::mirror, M::weather, M::todo, M::media, M::quickApps, M::shortcuts, M::imageCard, M::deviceInfo}},
    };
    SettingsFixture s;
    showOnly(*s, allModules);
    for (const Case &c : cases) {
        s->home().setModuleOrder(c.stored);
        EXPECT_EQ(IslandShellLayout::orderedModules(*s), c.expected) << c.name;
        EXPECT_EQ(IslandShellLayout::visibleModules(*s), c.expected) << c.name;
    }
    // The stored order is still that of the last row, where mirror comes first, so mirror is
    // expected ahead of weather although the default order has it last.
    showOnly(*s, {M::mirror, M::weather});
    EXPECT_EQ(IslandShellLayout::visibleModules(*s), (QList<M>{M::mirror, M::weather}));
    showOnly(*s, {});
    EXPECT_TRUE(IslandShellLayout::visibleModules(*s).isEmpty());
}

TEST(IslandShellLayoutTest, RowAndHomeWidths)
{
    EXPECT_DOUBLE_EQ(IslandShellLayout::moduleRowWidth({}, QuickAppsColumnCount::two), 0);
    EXPECT_DOUBLE_EQ(IslandShellLayout::moduleRowWidth({M::media}, QuickAppsColumnCount::two), 240);
    // The third quick apps column adds 30 to the row: 1406 becomes 1436.
    EXPECT_DOUBLE_EQ(IslandShellLayout::moduleRowWidth(allModules, QuickAppsColumnCount::two), 1406);
    EXPECT_DOUBLE_EQ(IslandShellLayout::moduleRowWidth(allModules, QuickAppsColumnCount::three), 1436);

    SettingsFixture s;
    struct Case {
        const char *name;
        QList<M> shown;
        QuickAppsColumnCount columns;
        double homeWidth;
    };
    // The home width is the row width plus 48, but at least 900: 1406 + 48 = 1454 and 1436 + 48 =
    // 1484.
    const Case cases[] = {
        {"no modules: the island width", {}, QuickAppsColumnCount::two, 900},
        {"a short row: at least 900", {M::weather, M::media}, QuickAppsColumnCount::two, 900},
        {"all eight, two columns", allModules, QuickAppsColumnCount::two, 1454},
        {"all eight, three columns", allModules, QuickAppsColumnCount::three, 1484},
    };
    for (const Case &c : cases) {
        showOnly(*s, c.shown);
        s->home().setQuickAppsColumnCount(c.columns);
        EXPECT_DOUBLE_EQ(IslandShellLayout::effectiveIslandWidth(*s), c.homeWidth) << c.name;
        EXPECT_DOUBLE_EQ(IslandShellLayout::contentSize(*s, IslandTopTab::home).width(), c.homeWidth) << c.name;
    }
    // Without modules a wider base width counts.
    showOnly(*s, {});
    s->island().setIslandWidth(1000);
    EXPECT_DOUBLE_EQ(IslandShellLayout::effectiveIslandWidth(*s), 1000);
}

TEST(IslandShellLayoutTest, ContentSizePerTabWithHeightAndWidthLimit)
{
    SettingsFixture s; // defaults: weather, image card and device info shown
    const double home = 170.8;
    EXPECT_EQ(IslandShellLayout::contentSize(*s, IslandTopTab::home), QSizeF(900, home));
    for (IslandTopTab tab : {IslandTopTab::applications, IslandTopTab::files, IslandTopTab::clipboard})
        EXPECT_EQ(IslandShellLayout::contentSize(*s, tab), QSizeF(900, 400));

    // A notch height of 32 raises the top inset from 34 to 40, and both heights grow by the same
    // 6: 170.8 to 176.8 and 400 to 406.
    s->island().setExpandedTopNotchHeight(32);
    EXPECT_NEAR(IslandShellLayout::effectiveIslandHeight(*s), 176.8, 1e-9);
    EXPECT_EQ(IslandShellLayout::contentSize(*s, IslandTopTab::files), QSizeF(900, 406));

    // The limit wins over the 900 that every tab had before, home included.
    s->island().setExpandedWidthLimit(700);
    for (IslandTopTab tab : allIslandTopTabs)
        EXPECT_DOUBLE_EQ(IslandShellLayout::contentSize(*s, tab).width(), 700);

    // The body height below the inset: 165 up to an island height of 237.8,
    // then 0.82 × height − 30 up to 240.
    struct Case {
        double islandHeight;
        double body;
    };
    // The values fit 0.82 × height held between 195 and 240, less 30. For 240 that is 196.8 − 30 =
    // 166.8; for 400 the product 328 is cut to 240, giving 210; for 100 the product 82 is raised
    // to 195, giving 165.
    const Case heights[] = {{100, 165}, {237.8, 165}, {240, 166.8}, {400, 210}};
    // Back to the 34 inset, which the 4 in the expected total relies on; with the notch height of
    // 32 still set, the total would be 6 larger.
    s->island().setExpandedTopNotchHeight(0);
    for (const Case &c : heights) {
        s->island().setIslandHeight(c.islandHeight);
        EXPECT_NEAR(IslandShellLayout::effectiveIslandHeight(*s), 4 + c.body, 1e-9) << c.islandHeight;
    }
}

TEST(IslandShellLayoutTest, ShellShapeMetricsMorphFromCapsuleToOpenIsland)
{
    using IslandShellLayout::ShellShapeMetrics;
    struct Case {
        const char *name;
        QSizeF shell;
        QSizeF compact;
        double progress;
        ShellShapeMetrics expected;
    };
    // Progress blends linearly between the capsule and open outlines, so halfway the shoulder
    // width is (30 + 56) / 2 = 43. Small sizes reduce the values: for the 80 × 21.5 capsule the
    // shoulder is 80 / 4 = 20 wide and 0.44 × 21.5 = 9.46 deep. In the 60 × 10 shell the open
    // radius of 20 drops to half the height, 5. A NaN that reached the result would fail
    // EXPECT_NEAR, as comparisons with NaN are false.
    const Case cases[] = {
        {"capsule outline at 0", {900, 170.8}, {300, 24}, 0, {30, 10, 10, 10}},
        {"open outline at 1", {900, 170.8}, {300, 24}, 1, {56, 17, 10, 20}},
        {"halfway", {900, 170.8}, {300, 24}, 0.5, {43, 13.5, 10, 15}},
        {"2 counts as 1", {900, 170.8}, {300, 24}, 2, {56, 17, 10, 20}},
        {"−1 counts as 0", {900, 170.8}, {300, 24}, -1, {30, 10, 10, 10}},
        {"not a number counts as 0", {900, 170.8}, {300, 24}, kShellNaN, {30, 10, 10, 10}},
        {"a small capsule", {80, 21.5}, {80, 21.5}, 0, {20, 9.46, 10, 10}},
        {"the shell limits everything", {60, 10}, {300, 24}, 1, {20, 5.5, 10, 5}},
        {"a flat capsule keeps a radius of 1", {200, 6}, {200, 6}, 0, {30, 2.64, 10, 1}},
    };
    for (const Case &c : cases) {
        const ShellShapeMetrics m = IslandShellLayout::shellShapeMetrics(c.shell, c.compact, c.progress);
        EXPECT_NEAR(m.shoulderWidth, c.expected.shoulderWidth, 1e-9) << c.name;
        EXPECT_NEAR(m.shoulderDepth, c.expected.shoulderDepth, 1e-9) << c.name;
        EXPECT_NEAR(m.sideInset, c.expected.sideInset, 1e-9) << c.name;
        EXPECT_NEAR(m.bottomCornerRadius, c.expected.bottomCornerRadius, 1e-9) << c.name;
    }
}

TEST(IslandShellLayoutTest, SavingTheVisibleOrderKeepsHiddenSlots)
{
    SettingsFixture s;
    const QStringList full = {"weather", "todo", "media", "quickApps", "shortcuts", "imageCard", "deviceInfo", "mirror"};
    struct Case {
        const char *name;
        QList<M> shown;
        QStringList stored;
        QList<M> newOrder;
        QStringList expected; // empty: nothing is written
    };
    const Case cases[] = {
        {"two visible swap, hidden ones stay", {M::weather, M::media}, full, {M::media, M::weather},
         {"media", "todo", "weather", "quickApps", "shortcuts", "imageCard", "deviceInfo", "mirror"}},
        {"one visible module missing", {M::weather, M::media}, full, {M::media}, {}},
        {"a hidden module instead of a visible one", {M::weather, M::media}, full, {M::media, M::todo}, {}},
        {"a repeat instead of a visible one", {M::weather, M::media}, full, {M::media, M::media}, {}},
        {"unknown stored texts are dropped", {M::todo, M::mirror}, {"mirror", "bogus", "todo"},
         {M::todo, M::mirror},
         {"todo", "mirror", "weather", "media", "quickApps", "shortcuts", "imageCard", "deviceInfo"}},
        {"nothing visible, empty order", {}, {"media"}, {},
         {"media", "weather", "todo", "quickApps", "shortcuts", "imageCard", "deviceInfo", "mirror"}},
    };
    for (const Case &c : cases) {
        showOnly(*s, c.shown);
        // Each row starts from its own stored list, so an order saved by the previous row has no
        // effect.
        s->home().setModuleOrder(c.stored);
        IslandShellLayout::saveVisibleModuleOrder(c.newOrder, *s);
        const QStringList expected = c.expected.isEmpty() ? c.stored : c.expected;
        EXPECT_EQ(s->home().moduleOrder(), expected) << c.name;
        // Reads the defaults store directly, to show that the order was persisted and not just
        // held in the settings object.
        EXPECT_EQ(s.defaults->stringArrayValue(QStringLiteral("settings.moduleOrder")), expected) << c.name;
    }
}

TEST(IslandShellVisualStyleTest, ComparesByCaseAndPayload)
{
    const auto notch = IslandShellVisualStyle::attachedNotch(0.3, 12);
    const auto pill = IslandShellVisualStyle::floatingPill(28, 0.1, 0.3, 12);
    EXPECT_EQ(notch, IslandShellVisualStyle::attachedNotch(0.3, 12));
    EXPECT_NE(notch, IslandShellVisualStyle::attachedNotch(0.3, 13));
    EXPECT_NE(pill, IslandShellVisualStyle::floatingPill(28, 0.2, 0.3, 12));
    EXPECT_NE(notch, pill);
    // ASSERT rather than EXPECT: a failure ends the test here, before the next line dereferences
    // the payload pointer, which is null for the other case.
    ASSERT_TRUE(pill.isFloatingPill());
    EXPECT_EQ(pill.floatingPillValue()->expandedCornerRadius, 28);
    EXPECT_EQ(notch.floatingPillValue(), nullptr);
}

} // namespace
