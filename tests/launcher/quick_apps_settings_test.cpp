/*
 * Tests the quick apps settings page from its text and geometry rules up to whole widgets. The
 * fixture stores a list of quick apps, fills a provider with installed applications and builds a
 * model over both; the cards watch that model, so a change made through it or through the settings
 * shows up in them at once. Applications and quick apps are matched by path. Dragging runs on a
 * virtual clock that decides when a hold at the pager's edge turns the page.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/settings/IslandSettings.h"
#include "foundation/AnimatedValue.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "kit/AppButton.h"
#include "kit/grid/GridDragHelpers.h"
#include "kit/settings/EmptyStateView.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/SettingsSliderRow.h"
#include "launcher/ApplicationsProvider.h"
#include "launcher/quickapps/QuickAppsPickerCard.h"
#include "launcher/quickapps/QuickAppsSettingsModel.h"
#include "launcher/quickapps/QuickAppsSettingsView.h"
#include "launcher/quickapps/QuickAppsShelfCard.h"
#include "support/TestSupport.h"
#include "platform/testing/FakeLoginItemService.h"

namespace L = QuickAppsSettingsLayout;
using Dir = QuickAppDragPageDirection;

namespace {

// Call setUp() before touching store or model, which are null until then. It may be called again
// within a test, but it replaces both, so cards built on the old model must be gone first.
class QuickAppsSettingsTest : public ::testing::Test {
protected:
    QuickAppsSettingsTest()
        : defaults(dir.filePath("defaults.json"))
        , diagnosticsDefaults(dir.filePath("diagnostics.json"))
        , diagnostics(diagnosticsDefaults)
        , settings(defaults, loginItems)
        , provider(QStringList{dir.filePath("apps")}, defaults)
    {
    }

    // `stored` quick apps (paths app0 …) and `installed` applications.
    void setUp(int stored, int installed = 0, QuickAppsColumnCount columns = QuickAppsColumnCount::two)
    {
        QJsonArray array;
        for (int i = 0; i < stored; ++i) {
            QJsonObject o;
            o.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces));
            o.insert("name", QString("App %1").arg(i));
            o.insert("applicationPath", path(i));
            o.insert("order", i);
            array.append(o);
        }
        // Written before the store is constructed, because the store takes its items from this
        // key.
        defaults.setData(QuickAppsStore::storageKey, QJsonDocument(array).toJson());
        settings.home().setQuickAppsColumnCount(columns);
        store = std::make_unique<QuickAppsStore>(defaults, &diagnostics);
        QList<ApplicationItem> apps;
        // Installed applications use the same path(i) as the stored ones, so with 18 stored and 20
        // installed the first 18 are already quick apps.
        for (int i = 0; i < installed; ++i)
            apps << application(i);
        provider.setApplications(apps);
        model = std::make_unique<QuickAppsSettingsModel>(*store, settings, provider);
        // The flag is looked up through the lambda and not copied, so a test can switch reduced
        // motion on after the model exists.
        model->setReduceMotionSource([this] { return reduceMotion; });
        // A fixed rate keeps the page spring independent of the display the tests run on.
        model->setRefreshRateSource([] { return 60.0; });
    }

    // The path lies in the folder the provider was given. Its apps part is also what the search
    // test uses to show that paths are not searched.
    QString path(int i) const { return dir.filePath(QString("apps/app%1.desktop").arg(i)); }
    ApplicationItem application(int i, const QString &name = {}) const
    {
        ApplicationItem item;
        // Id and url are both the path, which is what ties an application to its stored quick app.
        item.id = path(i);
        item.url = path(i);
        item.name = name.isEmpty() ? QString("App %1").arg(i) : name;
        item.folderClass = DesktopEntryIndex::FolderClass::user;
        return item;
    }
    QStringList storedNames() const
    {
        QStringList names;
        for (const QuickAppItem &item : store->items())
            names << item.name;
        return names;
    }

    // Construction follows this order, so the folder comes before the files inside it, and the
    // defaults and settings before the provider, store and model that use them.
    QTemporaryDir dir;
    VirtualScheduler clock;
    UserDefaults defaults;
    UserDefaults diagnosticsDefaults;
    AppDiagnosticStore diagnostics;
    FakeLoginItemService loginItems;
    IslandSettings settings;
    ApplicationsProvider provider;
    std::unique_ptr<QuickAppsStore> store;
    std::unique_ptr<QuickAppsSettingsModel> model;
    bool reduceMotion = false;
};

TEST(QuickAppsSettingsLayoutTest, ShelfHeaderBadgeBarAndFooter)
{
    struct Case {
        int stored;
        QuickAppsColumnCount columns;
        const char *pinned;
        const char *pages;
        const char *badge;
        bool warns;
        // The share of the capacity in use, held at 1 once the shelf is over-full: 5 of 16 gives
        // 0.3125, while 18 of 16 still gives 1.
        double fill;
        // Null means that no footer is expected, which is different from an empty one.
        const char *footer;
    };
    // With 18 stored and two columns, 16 are shown and the other 2 are kept, so the pinned count
    // stops at 16 and the footer names the 2. Switching to three columns shows all 18 and the
    // footer goes away. Five apps take two pages of four but one page of six.
    const Case cases[] = {
        {0, QuickAppsColumnCount::two, "已固定 0 / 16", "· 1 / 4 页", "还可添加 16 个", false, 0, nullptr},
        {5, QuickAppsColumnCount::two, "已固定 5 / 16", "· 2 / 4 页", "还可添加 11 个", false, 5.0 / 16, nullptr},
        {16, QuickAppsColumnCount::two, "已固定 16 / 16", "· 4 / 4 页", "已达上限", true, 1, nullptr},
        {18, QuickAppsColumnCount::two, "已固定 16 / 16", "· 4 / 4 页", "已达上限", true, 1,
         "当前展示前 16 个应用，另有 2 个已保留，切回 3 列后可继续显示。"},
        {0, QuickAppsColumnCount::three, "已固定 0 / 18", "· 1 / 3 页", "还可添加 18 个", false, 0, nullptr},
        {5, QuickAppsColumnCount::three, "已固定 5 / 18", "· 1 / 3 页", "还可添加 13 个", false, 5.0 / 18, nullptr},
        {16, QuickAppsColumnCount::three, "已固定 16 / 18", "· 3 / 3 页", "还可添加 2 个", false, 16.0 / 18, nullptr},
        {18, QuickAppsColumnCount::three, "已固定 18 / 18", "· 3 / 3 页", "已达上限", true, 1, nullptr},
    };
    for (const Case &c : cases) {
        // The stored count alone appears in a failure message, and it occurs once for each column
        // count.
        SCOPED_TRACE(c.stored);
        const auto s = L::shelfSummary(c.stored, c.columns);
        EXPECT_EQ(s.pinnedText, QString::fromUtf8(c.pinned));
        EXPECT_EQ(s.pagesText, QString::fromUtf8(c.pages));
        EXPECT_EQ(s.badgeText, QString::fromUtf8(c.badge));
        EXPECT_EQ(s.badgeWarns, c.warns);
        EXPECT_DOUBLE_EQ(s.fill, c.fill);
        // Presence is compared first, so the text is read only where a footer is expected.
        EXPECT_EQ(s.footer.has_value(), c.footer != nullptr);
        if (c.footer) {
            EXPECT_EQ(*s.footer, QString::fromUtf8(c.footer));
        }
    }
}

TEST(QuickAppsSettingsLayoutTest, PickerSubtitlesWidthClassAndSpring)
{
    using F = DesktopEntryIndex::FolderClass;
    // The app's own position decides first: place 3 of 16 is pinned, place 17 is reserved even
    // though the shelf is full. Only an app without a place can be told that the limit is reached,
    // and the folder class is used when nothing else applies.
    EXPECT_EQ(L::pickerSubtitle(3, 16, false, F::system), QString("已固定 · #3"));
    EXPECT_EQ(L::pickerSubtitle(17, 16, true, F::system), QString("已保留 · #17"));
    EXPECT_EQ(L::pickerSubtitle(std::nullopt, 16, true, F::system), QString("已达上限"));
    EXPECT_EQ(L::pickerSubtitle(std::nullopt, 16, false, F::system), QString("系统"));
    EXPECT_EQ(L::pickerSubtitle(std::nullopt, 16, false, F::applications), QString("应用"));
    EXPECT_EQ(L::pickerSubtitle(std::nullopt, 16, false, F::user), QString("用户"));

    // Both starting states are tried to show that the switch at 750 does not depend on the current
    // layout, while a width of 0 keeps whatever is in use.
    for (bool current : {false, true}) {
        EXPECT_FALSE(L::usesThreePickerColumns(749, current));
        EXPECT_TRUE(L::usesThreePickerColumns(750, current));
        EXPECT_EQ(L::usesThreePickerColumns(0, current), current);
    }

    // The response grows as the refresh rate falls: 0.28 at 120, a third at 60 and 0.34 at 30. The
    // value at 60 is compared with a tolerance because a third has no exact binary form.
    EXPECT_NEAR(L::pageSpringResponse(60), 1.0 / 3, 1e-9);
    EXPECT_DOUBLE_EQ(L::pageSpringResponse(120), 0.28);
    EXPECT_DOUBLE_EQ(L::pageSpringResponse(30), 0.34);

    // Cells and edge zones of the pager.
    EXPECT_DOUBLE_EQ(L::previewCellWidth(600, 4), 144);
    EXPECT_DOUBLE_EQ(L::edgeZone(600, 4), 36);
    // Three gaps of 8 come off the width first: (300 - 24) / 4 = 69, just as (600 - 24) / 4 = 144.
    EXPECT_DOUBLE_EQ(L::previewCellWidth(300, 4), 69);
    // Half the width does not mean half the zone, which would be 18; it stays at 20.
    EXPECT_DOUBLE_EQ(L::edgeZone(300, 4), 20);
    // Six columns in no width at all would come out negative without a lower limit.
    EXPECT_GE(L::previewCellWidth(0, 6), 1);
}

TEST_F(QuickAppsSettingsTest, FilterSearchAndEmptyStates)
{
    setUp(0, 3);
    provider.setApplications({application(0, "Firefox"), application(1, "Files"), application(2, "Terminal")});
    // Asks the model again on each call, so it reflects the search text and filter set just
    // before.
    const auto names = [&] {
        QStringList out;
        for (const ApplicationItem &app : model->filteredApplications(model->slotIndexByPath()))
            out << app.name;
        return out;
    };
    EXPECT_EQ(names(), (QStringList{"Firefox", "Files", "Terminal"}));
    model->setSearchText("fI");
    EXPECT_EQ(names(), (QStringList{"Firefox", "Files"})); // case ignored, name only
    model->setSearchText("   ");
    EXPECT_EQ(names().size(), 3); // spaces only: everything
    model->setSearchText("apps"); // in every path, in no name
    EXPECT_TRUE(names().isEmpty());

    model->setSearchText({});
    model->setFilter(QuickAppPickerFilter::selected);
    EXPECT_TRUE(names().isEmpty());
    // Terminal is not a quick app yet, so toggling adds it and the selected filter then finds it
    // by its path.
    model->toggleApp(application(2, "Terminal"));
    EXPECT_EQ(names(), QStringList{"Terminal"});
    // Search and filter apply together: Firefox matches the text but is not pinned, so nothing is
    // left.
    model->setSearchText("fire");
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(L::emptyState(model->filter()).title, QString("尚未固定任何应用"));
    // Resets both at once; clearing the search alone would still leave the selected filter on.
    model->showAll();
    EXPECT_TRUE(model->searchText().isEmpty());
    EXPECT_EQ(model->filter(), QuickAppPickerFilter::all);
    EXPECT_EQ(L::emptyState(QuickAppPickerFilter::all).title, QString("没有找到匹配的应用"));
}

TEST_F(QuickAppsSettingsTest, PickerCardShowsEmptyStatesWithAndWithoutShowAll)
{
    setUp(0, 0);
    QuickAppsPickerCard card(*model);
    card.resize(600, 300);
    // Built on an empty list, the card has its empty state from the start, without waiting for a
    // change.
    ASSERT_NE(card.emptyState(), nullptr);
    EXPECT_EQ(card.emptyState()->titleLabel()->text(), QString("没有找到匹配的应用"));
    EXPECT_EQ(card.showAllButton(), nullptr); // nothing to undo

    // The card follows the provider directly, with no events processed in between.
    provider.setApplications({application(0, "Firefox")});
    EXPECT_EQ(card.emptyState(), nullptr);
    EXPECT_EQ(card.countLabel()->text(), QString("1"));

    // Typing in the field drives the model's search, and with that there is something for the
    // show-all button to undo.
    card.searchField()->setText("zzz");
    ASSERT_NE(card.emptyState(), nullptr);
    ASSERT_NE(card.showAllButton(), nullptr);
    EXPECT_FALSE(card.clearSearchButton()->isHidden());
    card.showAllButton()->click();
    // The reset travels back from the model into the field, so the two do not drift apart.
    EXPECT_EQ(card.searchField()->text(), QString());
    EXPECT_EQ(card.emptyState(), nullptr);

    model->setFilter(QuickAppPickerFilter::selected);
    ASSERT_NE(card.emptyState(), nullptr);
    EXPECT_EQ(card.emptyState()->titleLabel()->text(), QString("尚未固定任何应用"));
    // The filter on its own, with no search text, is also enough to offer the button.
    EXPECT_NE(card.showAllButton(), nullptr);

    // The width probe: 749 two columns, 750 three, 0 unchanged.
    card.applyMeasuredWidth(750);
    EXPECT_TRUE(card.usesThreePickerColumns());
    card.applyMeasuredWidth(0);
    // A width of 0 says nothing about the space available, so the three columns chosen at 750
    // stay.
    EXPECT_TRUE(card.usesThreePickerColumns());
    card.applyMeasuredWidth(749);
    EXPECT_FALSE(card.usesThreePickerColumns());
    EXPECT_EQ(card.grid()->columns(), 2);
}

TEST_F(QuickAppsSettingsTest, FullShelfBlocksOthersAndKeepsReservedOnes)
{
    // Two columns hold 16, so grid indexes 0 to 15 are shown on the shelf, 16 and 17 are stored
    // but reserved, and 18 and 19 are not stored and find it full.
    setUp(18, 20);
    QuickAppsPickerCard card(*model);
    card.resize(600, 800);
    const QuickAppsPickerGrid &grid = *card.grid();
    ASSERT_EQ(grid.applications().size(), 20);
    // The subtitle counts from 1 while the grid index counts from 0, hence #3 for index 2.
    EXPECT_EQ(grid.subtitle(2), QString("已固定 · #3"));
    EXPECT_EQ(grid.subtitle(16), QString("已保留 · #17"));
    EXPECT_EQ(grid.subtitle(17), QString("已保留 · #18"));
    EXPECT_EQ(grid.subtitle(19), QString("已达上限"));
    // A blocked card is dimmed; a reserved one keeps full opacity because it can still be acted
    // on.
    EXPECT_DOUBLE_EQ(grid.cardOpacity(19), 0.45);
    EXPECT_DOUBLE_EQ(grid.cardOpacity(17), 1.0);

    // A click on a blocked card does nothing; a reserved one can be removed.
    const auto click = [&](int index) {
        // Events go straight to the grid in its own coordinates, so the card does not have to be
        // shown.
        const QPointF at = grid.cardRect(index).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(card.grid(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(card.grid(), &release);
    };
    click(19);
    // The shelf is full, so the click adds nothing; index 19 also has nothing to remove.
    EXPECT_EQ(store->items().size(), 18);
    click(17);
    EXPECT_EQ(store->items().size(), 17);
    model->setFilter(QuickAppPickerFilter::selected);
    // The selected filter covers everything stored, the remaining reserved app included, and not
    // just the 16 on show.
    EXPECT_EQ(card.grid()->applications().size(), 17);
}

TEST_F(QuickAppsSettingsTest, TogglingAddsShowsTheLastPageAndRemoves)
{
    setUp(4, 20);
    model->toggleApp(application(4));
    EXPECT_EQ(store->items().size(), 5);
    // The new app has index 4, and 4 / 4 = 1 is its page; the model moves there so that the
    // addition can be seen.
    EXPECT_EQ(model->currentPage(), 1); // the fifth with two columns
    model->toggleApp(application(4));    // already a quick app: removed
    EXPECT_EQ(store->items().size(), 4);
    EXPECT_EQ(model->currentPage(), 0); // the second page went away

    // Twelve more apps bring the four up to 16. The last has index 15, so the page shown is 15 / 4
    // = 3.
    for (int i = 4; i < 16; ++i)
        model->toggleApp(application(i));
    EXPECT_EQ(store->items().size(), 16);
    EXPECT_EQ(model->currentPage(), 3);
    model->toggleApp(application(16)); // the seventeenth with two columns
    EXPECT_EQ(store->items().size(), 16);
    // Raises the capacity from 16 to 18 and cuts the pages from four to three, so page index 3 has
    // to move to 2.
    settings.home().setQuickAppsColumnCount(QuickAppsColumnCount::three);
    EXPECT_EQ(model->currentPage(), 2); // three pages now
    // The same call that was refused with two columns now succeeds, as the refusal depends on the
    // current capacity.
    model->toggleApp(application(16));
    EXPECT_EQ(store->items().size(), 17);
}

TEST_F(QuickAppsSettingsTest, PagingAndSwipes)
{
    setUp(9);
    // Nine apps and the slot for adding are ten slots, which take three pages of four.
    EXPECT_EQ(model->pageCount(), 3);
    // Requests beyond either end must not leave the model on a page that does not exist.
    model->goToPage(3);
    model->goToPage(-1);
    EXPECT_EQ(model->currentPage(), 0);
    model->goToPreviousPage();
    EXPECT_EQ(model->currentPage(), 0);
    // The distance must exceed 28, so exactly 28 does nothing. A negative distance is a swipe to
    // the left and goes to the next page.
    model->horizontalSwipe(-28);
    EXPECT_EQ(model->currentPage(), 0);
    model->horizontalSwipe(-40);
    EXPECT_EQ(model->currentPage(), 1);
    model->horizontalSwipe(40);
    EXPECT_EQ(model->currentPage(), 0);
    model->goToPage(2);
    // Page 2 is the last, so going on neither wraps round nor leaves the range.
    model->goToNextPage();
    EXPECT_EQ(model->currentPage(), 2);

    // The page spring, and none under reduce motion.
    EXPECT_EQ(model->pageOffset().lastAnimation().kind(), Animation::Kind::Spring);
    reduceMotion = true;
    model->goToPage(0);
    // With reduced motion the offset is at its final value as soon as goToPage() returns.
    EXPECT_FALSE(model->pageOffset().isAnimating());
    EXPECT_DOUBLE_EQ(model->pageOffset().value(), 0);
}

TEST_F(QuickAppsSettingsTest, HoveredIndexAndEdgeZones)
{
    setUp(6);
    // Pager 600: cells 144 with gaps of 8.
    EXPECT_EQ(model->hoveredItemIndex(10, 600), 0);
    // The first cell covers 0 to 144 and the second starts at 152, so 148 belongs to neither.
    EXPECT_EQ(model->hoveredItemIndex(148, 600), std::nullopt); // the gap after the first
    EXPECT_EQ(model->hoveredItemIndex(160, 600), 1);
    EXPECT_EQ(model->hoveredItemIndex(-50, 600), 0);            // clamped
    model->goToPage(1);
    // The page adds its four earlier slots: 4 + 1 = 5, the sixth and last app.
    EXPECT_EQ(model->hoveredItemIndex(160, 600), 5);
    // 320 falls in the third cell, 304 to 448, which would be index 6; only six apps exist, so
    // there is no item there.
    EXPECT_EQ(model->hoveredItemIndex(320, 600), std::nullopt); // an empty slot
    // The zone is 36 wide at this width and includes its edge. On the right it starts at 600 - 36
    // = 564.
    EXPECT_EQ(model->dragPageTurnDirection(36, 600), Dir::previous);
    EXPECT_EQ(model->dragPageTurnDirection(37, 600), std::nullopt);
    EXPECT_EQ(model->dragPageTurnDirection(564, 600), Dir::next);
    EXPECT_EQ(model->dragPageTurnDirection(700, 600), Dir::next); // beyond the pager
    // At a width of 300 the zone is 20, so the limit moves with the pager and is not a fixed 36.
    EXPECT_EQ(model->dragPageTurnDirection(20, 300), Dir::previous);
    EXPECT_EQ(model->dragPageTurnDirection(21, 300), std::nullopt);
}

TEST_F(QuickAppsSettingsTest, EdgeTurnAfterDelayWithGuardAndSwapAcrossPages)
{
    setUp(12);
    // Taken before the drag, as the checks at the end compare the new order with this one.
    const QList<QuickAppItem> before = store->items();
    const double w = 600;
    model->updateQuickAppDrag(before[1], 1, {160, 30}, w);
    EXPECT_EQ(model->draggedItemID(), before[1].id);
    EXPECT_EQ(model->dragTargetVisualIndex(), 1);

    // 590 lies past 564, so the wait for a turn begins. Nothing turns yet; the direction is only a
    // candidate.
    model->updateQuickAppDrag(before[1], 1, {590, 30}, w); // the right edge zone
    EXPECT_EQ(model->dragPageTurnCandidate(), Dir::next);
    // The two steps enclose the delay: no turn after 0.27 seconds, a turn by 0.29.
    clock.advance(0.27);
    EXPECT_EQ(model->currentPage(), 0);
    clock.advance(0.02);
    EXPECT_EQ(model->currentPage(), 1);
    // The pointer has not moved, but 590 is in the fourth cell and page 1 begins at index 4, so
    // the target becomes 4 + 3 = 7.
    EXPECT_EQ(model->dragTargetVisualIndex(), 7); // recomputed on the new page
    // Still in the zone: the next turn is held back by the guard.
    clock.advance(0.3);
    EXPECT_EQ(model->currentPage(), 1);
    // Leaving the zone and coming back turns again.
    model->updateQuickAppDrag(before[1], 1, {300, 30}, w);
    // Leaving the zone cancels the waiting turn, so coming back starts the delay from the
    // beginning.
    EXPECT_FALSE(model->isDragPageTurnPending());
    model->updateQuickAppDrag(before[1], 1, {590, 30}, w);
    clock.advance(0.29);
    // By now more than 0.45 seconds have passed since the last turn, so the guard no longer holds
    // this one back.
    EXPECT_EQ(model->currentPage(), 2);

    // Back to page 2 (index 1): held back within 0.45 s of the last turn.
    model->updateQuickAppDrag(before[1], 1, {10, 30}, w);
    clock.advance(0.29);
    EXPECT_EQ(model->currentPage(), 2);
    model->updateQuickAppDrag(before[1], 1, {300, 30}, w);
    // Spends time outside the zone, so the guard has expired by the time the next delay of 0.29
    // seconds runs out.
    clock.advance(0.2);
    model->updateQuickAppDrag(before[1], 1, {10, 30}, w);
    clock.advance(0.29);
    EXPECT_EQ(model->currentPage(), 1);
    // Dropped on its second tile: a swap across pages.
    model->endQuickAppDrag({160, 30}, w);
    // 160 is the second cell of page 1, index 4 + 1 = 5. The dragged app and the one there trade
    // places.
    EXPECT_EQ(store->items()[5].id, before[1].id);
    EXPECT_EQ(store->items()[1].id, before[5].id);
    EXPECT_EQ(model->currentPage(), 1);
    // Ending the drag clears its state, and the preview returns to the origin for the next drag.
    EXPECT_FALSE(model->draggedItemID());
    EXPECT_EQ(model->dragPreviewPosition().location(), QPointF(0, 0));
}

TEST_F(QuickAppsSettingsTest, DropsThatChangeNothingAndLeavingMidDrag)
{
    setUp(6);
    const QList<QuickAppItem> before = store->items();
    // The stored data is kept as well as the items, to show that these drops leave the saved list
    // as it was.
    const auto stored = defaults.dataValue(QuickAppsStore::storageKey);
    struct Case {
        const char *name;
        double x;
    };
    // The negative x is no position; it marks the case that changes page before dropping.
    for (const Case &c : {Case{"gap", 148}, Case{"own cell", 160}, Case{"empty slot on page 2", -1}}) {
        SCOPED_TRACE(c.name);
        model->goToPage(0);
        model->updateQuickAppDrag(before[1], 1, {160, 30}, 600);
        if (c.x < 0) {
            model->goToPage(1);
            // 470 is in the fourth cell of page 1, index 7, while the last app is at 5, so there
            // is nothing to swap with.
            model->endQuickAppDrag({470, 30}, 600);
        } else {
            model->endQuickAppDrag({c.x, 30}, 600);
        }
        EXPECT_EQ(store->items(), before);
        EXPECT_FALSE(model->draggedItemID());
    }
    EXPECT_EQ(defaults.dataValue(QuickAppsStore::storageKey), stored);

    // The page goes away mid-drag: the drag ends, nothing reorders, the
    // pending edge turn never happens.
    model->goToPage(0);
    model->updateQuickAppDrag(before[0], 0, {590, 30}, 600);
    EXPECT_TRUE(model->isDragPageTurnPending());
    model->resetQuickAppDrag();
    // A full second is well past the turn delay, so a turn that was still waiting would have
    // happened by now.
    clock.advance(1);
    EXPECT_EQ(model->currentPage(), 0);
    EXPECT_EQ(store->items(), before);
}

TEST_F(QuickAppsSettingsTest, ShelfCardShowsPagesControlsAndFooter)
{
    {
    // This block and the next end the card's life before setUp() replaces the model it was built
    // on.
    setUp(5);
    QuickAppsShelfCard card(*model);
    card.resize(640, 400);
    EXPECT_EQ(card.pinnedLabel()->text(), QString("已固定 5 / 16"));
    // Five apps make two pages, and the controls appear only when there is something to page
    // through.
    EXPECT_FALSE(card.pageControls()->isHidden());
    ASSERT_EQ(card.dots().size(), 2);
    EXPECT_EQ(card.dots()[1]->accessibleName(), QString("第 2 页"));
    EXPECT_EQ(card.pagePositionLabel()->text(), QString("第 1 / 2 页"));
    EXPECT_FALSE(card.previousButton()->isEnabled());
    card.dots()[1]->click();
    // Dots act through the model, and the label and buttons then follow the model's page.
    EXPECT_EQ(model->currentPage(), 1);
    EXPECT_EQ(card.pagePositionLabel()->text(), QString("第 2 / 2 页"));
    EXPECT_FALSE(card.nextButton()->isEnabled());
    EXPECT_FALSE(card.showsFooter());
    }
    {
    setUp(18);
    QuickAppsShelfCard full(*model);
    EXPECT_TRUE(full.showsFooter());
    EXPECT_EQ(full.badge()->title(), QString("已达上限"));
    EXPECT_TRUE(full.fillWarns());
    // The existing card has to react to the setting: all 18 fit now, so no app is left for the
    // footer to mention.
    settings.home().setQuickAppsColumnCount(QuickAppsColumnCount::three);
    EXPECT_FALSE(full.showsFooter());
    EXPECT_EQ(full.pinnedLabel()->text(), QString("已固定 18 / 18"));
    }
    // Also puts the column count back to its default of two, which the 16 in the badge below
    // depends on.
    setUp(0);
    QuickAppsShelfCard empty(*model);
    EXPECT_TRUE(empty.pageControls()->isHidden());
    EXPECT_EQ(empty.badge()->title(), QString("还可添加 16 个"));
    EXPECT_DOUBLE_EQ(empty.fillFraction(), 0);
}

TEST_F(QuickAppsSettingsTest, PagerTileDragStartsAtFivePointsAndSwipesElsewhere)
{
    setUp(5);
    QuickAppsShelfPager pager(*model);
    pager.resize(600, int(L::previewPageHeight));
    // Qt expects a move event to name no button as its cause, while the buttons held go in the
    // separate set.
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, pager.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(&pager, &e);
    };
    const QPointF tile = pager.slotRect(0, 1).center();
    send(QEvent::MouseButtonPress, tile, Qt::LeftButton);
    // Four points are still taken for a click that slipped; the drag starts at the fifth.
    send(QEvent::MouseMove, tile + QPointF(4, 0), Qt::LeftButton);
    EXPECT_FALSE(model->draggedItemID());
    send(QEvent::MouseMove, tile + QPointF(5, 0), Qt::LeftButton);
    EXPECT_TRUE(model->draggedItemID());
    // Moves 60 points to the left, which would be far enough for a swipe if the press had not
    // begun on a tile.
    send(QEvent::MouseMove, tile + QPointF(-60, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, tile + QPointF(-60, 0), Qt::NoButton);
    EXPECT_FALSE(model->draggedItemID());
    EXPECT_EQ(model->currentPage(), 0); // a tile drag never pages by swiping

    // From the empty third slot of page 2: 18 points leftwards is a swipe
    // that the 28-point rule ignores, 40 turns back.
    model->goToPage(1);
    const QPointF empty = pager.slotRect(0, 2).center();
    send(QEvent::MouseButtonPress, empty, Qt::LeftButton);
    // A press and a release are enough for a swipe: the distance between them is +40, and to the
    // right means back.
    send(QEvent::MouseButtonRelease, empty + QPointF(40, 0), Qt::NoButton);
    EXPECT_EQ(model->currentPage(), 0);
}

TEST_F(QuickAppsSettingsTest, ClearAlertNamesEveryStoredApp)
{
    // Callable without a view, so the wording can be checked with a count that has nothing to do
    // with the store.
    EXPECT_EQ(QuickAppsSettingsView::clearMessage(17),
              QString("将从灵动岛快捷应用栏中移除全部 17 个应用，不会卸载本机应用。"));
    setUp(18);
    // The view makes a model of its own, so the page is read from view.model() below and not from
    // the fixture's model.
    QuickAppsSettingsView view(settings, *store, &provider);
    view.resize(800, 700);
    EXPECT_TRUE(view.clearButton()->isEnabled());
    // Returns with the question still open, which allows the test to look at the dialog and press
    // its buttons.
    view.requestClear();
    ASSERT_NE(view.clearConfirmation(), nullptr);
    // All 18 stored apps are counted, including the two that two columns do not show, because
    // clearing removes those as well.
    EXPECT_TRUE(view.clearConfirmation()->text().contains("18 个应用"));
    // Looked up by its label, as the dialog holds other buttons that must not be pressed by
    // mistake.
    QAbstractButton *clear = nullptr;
    for (QAbstractButton *button : view.clearConfirmation()->buttons())
        if (button->text() == QString("清空"))
            clear = button;
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(view.clearConfirmation()->buttonRole(clear), QMessageBox::DestructiveRole);
    clear->click();
    // The click empties the store before it returns, and with nothing left to clear the button on
    // the page goes off.
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_FALSE(view.clearButton()->isEnabled());
    EXPECT_EQ(view.model().currentPage(), 0);
}

} // namespace
