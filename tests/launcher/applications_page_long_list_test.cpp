#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>

#include "core/settings/IslandSettings.h"
#include "foundation/FrameTicker.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "kit/grid/GridRevealScheduler.h"
#include "launcher/ApplicationsGridArea.h"
#include "launcher/ApplicationsGridView.h"
#include "launcher/ApplicationsProvider.h"
#include "launcher/quickapps/QuickAppsSettingsView.h"
#include "launcher/quickapps/QuickAppsStore.h"
#include "platform/testing/FakeLoginItemService.h"

// The applications tab over a long list: the cells in view are built as the
// tab opens, the others a slice per frame once the first reveal has run;
// every entry is searched, hit and drawn alike whether its cell is built or
// not.
namespace {

constexpr int entryCount = 1500;

ApplicationItem entry(int i)
{
    ApplicationItem item;
    item.name = QStringLiteral("Entry %1").arg(i, 4, 10, QChar('0'));
    item.id = QStringLiteral("/apps/entry%1.desktop").arg(i);
    item.phoneticSortName = item.name;
    item.catalogIdentity = "bundle:" + item.id;
    item.entry.name = item.name;
    item.entry.exec = QStringLiteral("true");
    item.folderClass = DesktopEntryIndex::FolderClass::applications;
    return item;
}

class LongListPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        QList<ApplicationItem> items;
        for (int i = 0; i < entryCount; ++i)
            items << entry(i);
        provider.setApplications(items);
    }
    std::unique_ptr<ApplicationsGridView> open()
    {
        // 760 points wide: seven columns; about four rows in view.
        auto page = std::make_unique<ApplicationsGridView>(provider, false, 760, ApplicationsGridView::Hooks{});
        page->resize(760, 440);
        page->show();
        return page;
    }
    void frame() { clock.advance(FrameTicker::instance().frameInterval()); }
    // Runs frames until every cell is built (one cell a frame at least).
    bool buildAll(ApplicationsGridArea &grid)
    {
        for (int i = 0; i < 2 * entryCount && grid.isBuildingCells(); ++i)
            frame();
        return !grid.isBuildingCells();
    }
    static QImage shot(QWidget &page)
    {
        QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        page.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    static int litPixels(const QImage &image, const QRect &area)
    {
        int lit = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixelColor(x, y).lightness() > 60)
                    ++lit;
        return lit;
    }

    QTemporaryDir dir;
    VirtualScheduler clock;
    UserDefaults defaults{dir.filePath("defaults.json")};
    ApplicationsProvider provider{QStringList{}, defaults};
};

TEST_F(LongListPage, OpeningBuildsTheCellsInViewThenTheRestAFewAFrame)
{
    auto page = open();
    ApplicationsGridArea &grid = *page->gridArea();
    const int inView = int(grid.slotsInView(1).size());
    ASSERT_GT(inView, 0);
    ASSERT_LT(inView, 60);
    EXPECT_EQ(grid.builtCellCount(), inView);
    EXPECT_TRUE(grid.isBuildingCells());

    // The first reveal's frames are left to the cells in view.
    for (int i = 0; i < 60 && page->revealScheduler().isRevealing(); ++i) {
        frame();
        if (page->revealScheduler().isRevealing()) {
            ASSERT_EQ(grid.builtCellCount(), inView);
        }
    }
    ASSERT_FALSE(page->revealScheduler().isRevealing());
    EXPECT_EQ(page->revealScheduler().revealedIDs().size(), entryCount);

    // Then a slice a frame.
    EXPECT_LE(grid.builtCellCount(), inView + ApplicationsGridArea::cellsPerSlice);
    const int before = grid.builtCellCount();
    frame();
    EXPECT_GT(grid.builtCellCount(), before);
    EXPECT_LE(grid.builtCellCount(), before + ApplicationsGridArea::cellsPerSlice);
    ASSERT_TRUE(buildAll(grid));
    EXPECT_EQ(grid.builtCellCount(), entryCount);
    EXPECT_FALSE(FrameTicker::instance().contains(&grid)) << "the frames stop once every cell is built";

    // A page that goes away stops building.
    auto other = open();
    ASSERT_TRUE(other->gridArea()->isBuildingCells());
    other->hide();
    EXPECT_FALSE(other->gridArea()->isBuildingCells());
}

TEST_F(LongListPage, AQueryTypedAtOnceFindsAnEntryNotYetBuiltAndRevealsIt)
{
    auto page = open();
    ApplicationsGridArea &grid = *page->gridArea();
    const ApplicationItem last = provider.applications().last();
    ASSERT_FALSE(grid.isCellBuilt(last.id));

    page->setSearchText(last.name);
    ASSERT_EQ(page->visibleItems().size(), 1);
    EXPECT_EQ(page->visibleItems().first().id, last.id);
    EXPECT_TRUE(grid.isCellBuilt(last.id));
    const QRectF cell = *page->layout().cellFrame(0);
    EXPECT_EQ(grid.itemAt(cell.center()), last.id);
    EXPECT_EQ(grid.itemAt(cell.center() + QPointF(cell.width() + 20, 0)), std::nullopt);

    // It appears as every cell does: from nothing, with the reveal.
    const QRect onPage = cell.translated(grid.mapTo(page.get(), QPoint(0, 0))).toAlignedRect();
    EXPECT_EQ(litPixels(shot(*page), onPage), 0) << "shown before its reveal";
    clock.advance(1);
    EXPECT_GT(litPixels(shot(*page), onPage), 20) << "its name is never drawn";
    EXPECT_TRUE(page->handleKey(Qt::Key_Right));
    EXPECT_EQ(page->keyboardSelection(), last.id);
}

TEST_F(LongListPage, TheGridLooksTheSameBeforeAndAfterItsCellsAreBuilt)
{
    // The cells' area, without the scroll bar.
    const auto cells = [](ApplicationsGridView &page) {
        QWidget *viewport = page.gridArea()->viewport();
        return shot(page).copy(
            QRect(viewport->mapTo(&page, QPoint(0, 0)), viewport->size()).adjusted(0, 0, -16, 0));
    };
    const auto scrollTo = [](ApplicationsGridView &page, double fraction) {
        QScrollBar *bar = page.gridArea()->verticalScrollBar();
        bar->setValue(int(bar->maximum() * fraction));
    };
    // One page whose cells were all built before it scrolls...
    auto built = open();
    ASSERT_TRUE(buildAll(*built->gridArea()));
    clock.advance(1);
    const QImage top = cells(*built);
    EXPECT_GT(litPixels(top, top.rect()), 500) << "the names are drawn";
    scrollTo(*built, 0.25);
    clock.advance(1);
    const QImage quarter = cells(*built);
    scrollTo(*built, 0.5);
    clock.advance(1);
    const QImage middle = cells(*built);
    built.reset();

    // ... one scrolled before its first reveal: the cells come as they
    // scroll into view and are revealed with the others...
    auto early = open();
    const int inView = int(early->gridArea()->slotsInView(1).size());
    scrollTo(*early, 0.25);
    EXPECT_LE(early->gridArea()->builtCellCount(), 3 * inView);
    clock.advance(1);
    EXPECT_EQ(cells(*early), quarter);
    scrollTo(*early, 0);
    EXPECT_EQ(cells(*early), top);
    early.reset();

    // ... and one scrolled after it, before the slices reach the cells:
    // they stand revealed at once.
    auto late = open();
    while (late->revealScheduler().isRevealing())
        frame();
    frame();
    scrollTo(*late, 0.5);
    const int slot = late->gridArea()->slotsInView().first();
    EXPECT_TRUE(late->gridArea()->isCellBuilt(late->visibleItems().at(slot).id));
    EXPECT_LT(late->gridArea()->builtCellCount(), slot) << "the slices built the middle already";
    EXPECT_EQ(cells(*late), middle);
}

QStringList idsOf(const QList<ApplicationItem> &items)
{
    QStringList ids;
    for (const ApplicationItem &item : items)
        ids << item.id;
    return ids;
}

// Typing filters the list the page keeps sorted: the matches stand exactly
// where sorting them alone puts them, and a key never sorts the whole list
// again; what the order reads (the list, the pins, the sort) sorts it once.
TEST_F(LongListPage, TypingFiltersTheSortedListWithoutSortingItAgain)
{
    // Names in another order than the list's, one launched, one pinned, and
    // a run of equal names that keeps the list's order.
    QList<ApplicationItem> items;
    for (int i = 0; i < entryCount; ++i) {
        ApplicationItem item = entry(i);
        item.name = item.phoneticSortName = i % 100 == 7 ? QStringLiteral("Twin")
                                                         : QStringLiteral("Entry %1").arg((i * 7919) % entryCount);
        if (i % 3 == 0)
            item.folderClass = DesktopEntryIndex::FolderClass::system;
        item.size = (i * 31) % 97;
        items << item;
    }
    provider.setApplications(items);
    provider.recordLaunch(items[900], false);
    provider.togglePin(items[1200]);
    auto page = open();
    const auto sortedAlone = [&](const QString &typed) {
        const QString query = typed.trimmed();
        QList<ApplicationItem> kept;
        for (const ApplicationItem &item : provider.applications())
            if (query.isEmpty() || item.name.contains(query, Qt::CaseInsensitive))
                kept << item;
        std::stable_sort(kept.begin(), kept.end(),
                         [&](const ApplicationItem &a, const ApplicationItem &b) { return page->sortItems(a, b); });
        return idsOf(kept);
    };
    const QStringList queries{"e", "en", "ENTRY 1", "entry 12", "entry 12 ", "entry 1", "twin", "  ", "t", ""};
    const auto typeAll = [&] {
        for (const QString &query : queries) {
            page->setSearchText(query);
            ASSERT_EQ(idsOf(page->visibleItems()), sortedAlone(query)) << qPrintable(query);
        }
    };
    const int sorts = page->sortCount();
    typeAll();
    EXPECT_EQ(idsOf(page->visibleItems()).first(), items[1200].id) << "pinned first";
    EXPECT_EQ(idsOf(page->visibleItems()).at(1), items[900].id) << "then the launched one";
    EXPECT_EQ(page->sortCount(), sorts) << "a key sorted the whole list again";

    for (const ApplicationSortOption option : {ApplicationSortOption::name, ApplicationSortOption::size,
                                               ApplicationSortOption::creationDate, ApplicationSortOption::recent}) {
        const int before = page->sortCount();
        page->chooseSort(option);
        EXPECT_EQ(page->sortCount(), before + 1);
        typeAll();
        EXPECT_EQ(page->sortCount(), before + 1);
    }
    // A pin, and a new list, are sorted in once.
    provider.togglePin(items[5]);
    EXPECT_EQ(idsOf(page->visibleItems()).first(), items[5].id);
    items.removeAt(1200);
    provider.setApplications(items);
    const int before = page->sortCount();
    typeAll();
    EXPECT_EQ(page->sortCount(), before);
}

// A key that changes a long list moves, with the animation, only the cells
// the view shows (before or after); the others stand at their slots at once,
// and those that leave outside the view vanish at once, kept for their
// entries' return.
TEST_F(LongListPage, AChangedListMovesOnlyTheCellsInView)
{
    QList<ApplicationItem> items;
    for (int i = 0; i < 5000; ++i)
        items << entry(i);
    provider.setApplications(items);
    auto page = open();
    ApplicationsGridArea &grid = *page->gridArea();
    for (int i = 0; i < 10000 && grid.isBuildingCells(); ++i)
        frame();
    ASSERT_EQ(grid.builtCellCount(), 5000);
    clock.advance(1);
    ASSERT_EQ(FrameTicker::instance().subscriberCount(), 0);
    const int inView = int(grid.slotsInView(1).size());

    // "Entry 0000" and the rest of the first rows leave: every other cell
    // moves up.
    page->setSearchText(QStringLiteral("entry 4"));
    ASSERT_EQ(page->visibleItems().size(), 1000);
    const int moving = FrameTicker::instance().subscriberCount();
    EXPECT_GT(moving, 0) << "the cells in view move";
    // (Those bound for the rows just below the view overshoot into it.)
    EXPECT_LE(moving, 8 * inView) << "cells out of view move too";
    clock.advance(1);
    EXPECT_EQ(FrameTicker::instance().subscriberCount(), 0);

    // Every cell ends at its slot: the grid looks as a page opened on that
    // query does, at the top and further down.
    const auto cells = [](ApplicationsGridView &page, double fraction) {
        QScrollBar *bar = page.gridArea()->verticalScrollBar();
        bar->setValue(int(bar->maximum() * fraction));
        QWidget *viewport = page.gridArea()->viewport();
        return shot(page).copy(
            QRect(viewport->mapTo(&page, QPoint(0, 0)), viewport->size()).adjusted(0, 0, -16, 0));
    };
    auto fresh = open();
    fresh->setSearchText(QStringLiteral("entry 4"));
    clock.advance(1);
    for (const double fraction : {0.0, 0.5, 1.0}) {
        const QImage expected = cells(*fresh, fraction);
        EXPECT_GT(litPixels(expected, expected.rect()), 500);
        EXPECT_EQ(cells(*page, fraction), expected) << fraction;
    }

    EXPECT_GT(grid.builtCellCount(), 4900) << "the cells that left out of view are kept";

    // Back to the whole list, from the top: the kept cells come back as a
    // new page's do.
    grid.verticalScrollBar()->setValue(0);
    page->setSearchText(QString());
    EXPECT_LE(FrameTicker::instance().subscriberCount(), 8 * inView);
    clock.advance(1);
    fresh = open();
    for (int i = 0; i < 10000 && fresh->gridArea()->isBuildingCells(); ++i)
        frame();
    clock.advance(1);
    for (const double fraction : {0.0, 0.1, 1.0})
        EXPECT_EQ(cells(*page, fraction), cells(*fresh, fraction)) << fraction;
}

// The settings window's "应用" page lists the island's provider: one set of
// folder watchers, kept while either page browses.
TEST(SharedLauncherModel, TheSettingsPageAndTheApplicationsTabBrowseOneProvider)
{
    QTemporaryDir dir;
    VirtualScheduler clock;
    QDir().mkpath(dir.filePath("apps"));
    UserDefaults defaults(dir.filePath("defaults.json"));
    FakeLoginItemService loginItems;
    IslandSettings settings(defaults, loginItems);
    QuickAppsStore store(defaults);
    ApplicationsProvider provider(QStringList{dir.filePath("apps")}, defaults);

    QuickAppsSettingsView settingsPage(settings, store, &provider);
    settingsPage.resize(800, 700);
    settingsPage.show();
    EXPECT_EQ(&settingsPage.provider(), &provider);
    const QStringList watched = provider.watchedPaths();
    ASSERT_FALSE(watched.isEmpty());

    auto tab = std::make_unique<ApplicationsGridView>(provider, false, 760, ApplicationsGridView::Hooks{});
    tab->resize(760, 440);
    tab->show();
    EXPECT_EQ(provider.watchedPaths(), watched);

    // The settings page goes away: the open tab still sees the folders.
    settingsPage.hide();
    EXPECT_TRUE(provider.isBrowsing());
    EXPECT_EQ(provider.watchedPaths(), watched);
    settingsPage.show();
    tab.reset();
    EXPECT_TRUE(provider.isBrowsing());
    settingsPage.hide();
    EXPECT_FALSE(provider.isBrowsing());
    EXPECT_TRUE(provider.watchedPaths().isEmpty());

    // Without one given, the page browses a provider of its own.
    QuickAppsSettingsView own(settings, store);
    own.resize(800, 700);
    own.show();
    EXPECT_NE(&own.provider(), &provider);
    EXPECT_TRUE(own.provider().isBrowsing());
    EXPECT_FALSE(provider.isBrowsing());
    own.hide();
    EXPECT_FALSE(own.provider().isBrowsing());
}

} // namespace
