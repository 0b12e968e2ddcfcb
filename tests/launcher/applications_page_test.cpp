/*
 * Checks the applications page on a list of twenty entries, or eighty where the grid must scroll:
 * filtering, ordering, reveal, scroll bar, keyboard, launching, dragging and slot geometry. The
 * fixture wires a provider, a page and a recording opener together. Tests then change the provider
 * or call the page, and read the result from the page's visible items, its layout, the stored
 * defaults or rendered pixels. Time passes only when a test advances the virtual clock, so reveals
 * and automatic scrolling can be checked at exact moments. Changes to the provider reach the page
 * without any further call.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QLineEdit>
#include <QStyleOptionSlider>
#include <QScrollBar>
#include <QTemporaryDir>

#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "kit/IslandCorners.h"
#include "kit/ThinScrollBar.h"
#include "kit/grid/EdgeAutoScrollController.h"
#include "kit/grid/GridRevealScheduler.h"
#include "launcher/ApplicationsGridArea.h"
#include "launcher/ApplicationsGridView.h"
#include "platform/testing/RecordingApplicationOpener.h"
#include "support/UnseenFrames.h"

namespace {
// Builds an entry whose id, unless one is given, comes from its name: "app00" becomes
// "/apps/app00.desktop". Tests that look a cell up by id rely on that form, and entries sharing a
// name need explicit ids to stay distinct.
ApplicationItem pageItem(const QString &name, const QString &id = {})
{
    ApplicationItem i;
    i.id = id.isEmpty() ? "/apps/" + name + ".desktop" : id;
    i.name = name;
    i.phoneticSortName = name;
    i.catalogIdentity = "bundle:" + i.id;
    i.entry.name = name;
    i.entry.exec = "true";
    i.folderClass = DesktopEntryIndex::FolderClass::applications;
    return i;
}

// Members are destroyed in reverse order, so the page goes before the provider it was built on,
// and the provider before the defaults it refers to. Keep that order when adding members.
struct PageFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<VirtualScheduler> clock;
    std::unique_ptr<ApplicationsProvider> provider;
    std::unique_ptr<ApplicationsGridView> page;
    RecordingApplicationOpener opener;
    int launches = 0;
    QStringList alerts;

    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        // Neither the provider nor the page is handed this clock, yet advancing it drives the
        // page's timed work. It is therefore made before both.
        clock = std::make_unique<VirtualScheduler>();
        provider = std::make_unique<ApplicationsProvider>(QStringList{}, *defaults);
        QList<ApplicationItem> items;
        for (int i = 0; i < 20; ++i)
            items << pageItem(QString("app%1").arg(i, 2, 10, QChar('0')));
        provider->setApplications(items);
        ApplicationsGridView::Hooks hooks;
        hooks.onLaunchApp = [this] { ++launches; };
        hooks.opener = &opener;
        // Each alert appends three strings (title, message, button), so the second one starts at
        // index 3 and the third at index 6.
        hooks.presentAlert = [this](const QString &t, const QString &m, const QString &b) { alerts << t << m << b; };
        // 760 points wide: seven columns.
        page = std::make_unique<ApplicationsGridView>(*provider, false, 760, hooks);
        page->resize(760, 440);
        page->show();
        // Lets the staggered first reveal run out, so each test starts from a settled page.
        clock->advance(1);
    }
    // Names in the order the page shows them, after the query, hiding, pins and sorting have been
    // applied.
    QStringList visibleNames() const
    {
        QStringList out;
        for (const auto &i : page->visibleItems())
            out << i.name;
        return out;
    }
};

TEST_F(PageFixture, SearchMatchesTheDisplayNameOnly)
{
    // Seven columns is a precondition for the index arithmetic in the keyboard, drag and slot
    // tests.
    ASSERT_EQ(page->layout().metrics().columnCount, 7);
    // A query of blanks counts as no query, so all twenty entries stay.
    page->setSearchText("   ");
    EXPECT_EQ(page->visibleItems().size(), 20);
    // Matching ignores case: app10 to app19 are the ten hits.
    page->setSearchText("APP1");
    EXPECT_EQ(page->visibleItems().size(), 10);
    page->setSearchText("apps/"); // part of the path only
    EXPECT_TRUE(page->visibleItems().isEmpty());
}

TEST_F(PageFixture, CustomOrderQueryAndPins)
{
    provider->reorderApplications(19, 0, provider->applications()); // app19 first
    EXPECT_EQ(visibleNames().first(), "app19");
    page->setSearchText("app1");
    // Were the custom order still applied under a query, app19 would lead these ten matches.
    EXPECT_EQ(visibleNames().first(), "app10"); // a query sorts by the chosen order
    page->setSearchText("");
    EXPECT_EQ(visibleNames().first(), "app19");
    provider->togglePin(provider->applications()[5]); // app04 after the move
    // A pin outranks the custom order: app04 moves ahead of app19, which was dragged to the front.
    EXPECT_EQ(visibleNames().mid(0, 2), (QStringList{"app04", "app19"}));
    page->chooseSort(ApplicationSortOption::recent); // the same option again still clears
    EXPECT_FALSE(defaults->contains("ApplicationsCustomOrder"));
    page->chooseSort(ApplicationSortOption::size);
    // Sorting by size needs sizes that are not there yet; loading has begun by the time chooseSort
    // returns, without the clock moving.
    EXPECT_TRUE(provider->isLoadingSizes());
}

TEST_F(PageFixture, HiddenDuplicatesAndTooltips)
{
    auto items = provider->applications();
    items << pageItem("Same", "/a/same.desktop") << pageItem("same", "/b/same.desktop");
    provider->setApplications(items);
    // Names are compared without regard to case and reported in lower case, so "Same" and "same"
    // give a single member.
    EXPECT_EQ(page->duplicateNames(page->visibleItems()), QSet<QString>{"same"});
    // With two entries of the same name, the tooltip shows the path, which tells them apart.
    EXPECT_EQ(page->gridArea()->toolTipFor("/a/same.desktop"), "/a/same.desktop");
    provider->setHidden(true, items[0]);
    EXPECT_FALSE(visibleNames().contains("app00"));
    page->setShowsHiddenApplications(true);
    EXPECT_TRUE(visibleNames().contains("app00"));

    bool cut = false;
    // The second argument receives whether the name had to be shortened; the result has at most
    // two lines in both cases here.
    EXPECT_EQ(ApplicationsGridArea::nameLines("Mail", &cut), QStringList{"Mail"});
    EXPECT_FALSE(cut);
    const auto lines = ApplicationsGridArea::nameLines(QString("Extraordinarily Long Application Name That Wraps").repeated(2), &cut);
    EXPECT_TRUE(cut);
    EXPECT_EQ(lines.size(), 2);
}

TEST_F(PageFixture, FirstFillRevealsStaggeredThenAtOnce)
{
    // Shown with twenty cells: revealed 0.018 s apart, all by 0.32 s.
    ApplicationsGridView fresh(*provider, false, 760, {});
    fresh.resize(760, 440);
    fresh.show();
    EXPECT_TRUE(fresh.revealScheduler().isRevealing());
    // Just past one step of 0.018 s: the cells due at 0 and at 0.018 s are out, the third is not.
    clock->advance(0.0181);
    EXPECT_EQ(fresh.revealScheduler().revealedIDs().size(), 2);
    // This makes 0.3481 s in all, beyond even nineteen full steps (19 × 0.018 = 0.342 s).
    clock->advance(0.33);
    EXPECT_EQ(fresh.revealScheduler().revealedIDs().size(), 20);
    auto items = provider->applications();
    items << pageItem("zz-new");
    // The first fill is over, so the newcomer is revealed with no stagger; the clock is
    // deliberately not advanced before the check.
    provider->setApplications(items);
    EXPECT_TRUE(fresh.revealScheduler().isRevealed("/apps/zz-new.desktop")); // at once
}

TEST_F(PageFixture, EdgeFade)
{
    // The fraction times the height gives the fade's depth in points. The three checks fit a fifth
    // of the height, capped at 18 points: 50 gives 10, 300 would give 60 but stops at 18, and a
    // height below one point still gives 0.2.
    EXPECT_DOUBLE_EQ(ApplicationsGridArea::edgeFadeFraction(50) * 50, 10);
    EXPECT_DOUBLE_EQ(ApplicationsGridArea::edgeFadeFraction(300) * 300, 18);
    EXPECT_DOUBLE_EQ(ApplicationsGridArea::edgeFadeFraction(0.5), 0.2);
    EXPECT_FALSE(page->layout().hasBottomOverflow()); // three rows fit
    // Three rows 102 points apart below a 6 point inset need about 312 points, more than 260, so
    // the last row now runs past the bottom.
    page->resize(760, 260);
    EXPECT_FALSE(page->layout().hasTopOverflow());
    EXPECT_TRUE(page->layout().hasBottomOverflow());
    page->gridArea()->verticalScrollBar()->setValue(20);
    EXPECT_TRUE(page->layout().hasTopOverflow());
}

TEST_F(PageFixture, TheGridsScrollBarIsThinWithoutArrowsOnTheIslandsBlack)
{
    page->resize(760, 260); // the rows overflow
    // Delivers pending events, so the bar's visibility and geometry are settled before they are
    // read.
    QCoreApplication::processEvents();
    auto *bar = qobject_cast<ThinScrollBar *>(page->gridArea()->verticalScrollBar());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->tone(), ThinScrollBar::Tone::island);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_LE(bar->width(), ThinScrollBar::metrics(ThinScrollBar::Tone::island).thickness);
    // The option is filled by hand because QScrollBar's own initStyleOption is protected.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.pageStep = bar->pageStep();
    for (auto arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
        EXPECT_TRUE(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar).isEmpty());

    // Drawn over the island's black, the track stays black; only the faint
    // knob shows.
    QImage shot(page->size(), QImage::Format_ARGB32_Premultiplied);
    // Rendering with DrawChildren alone leaves out the page's window background, so this black
    // fill stays wherever nothing is painted.
    shot.fill(Qt::black);
    page->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRect onPage(bar->mapTo(page.get(), QPoint(0, 0)), bar->size());
    const QRectF knob = bar->knobRect().translated(onPage.topLeft());
    ASSERT_FALSE(knob.isEmpty());
    int lit = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence the inclusive
    // bounds.
    for (int y = onPage.top(); y <= onPage.bottom(); ++y) {
        for (int x = onPage.left(); x <= onPage.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Pixels are tested at their centres against the knob grown by one point, so its
            // softened edge is not counted as track.
            if (knob.adjusted(-1, -1, 1, 1).contains(QPointF(x + 0.5, y + 0.5)))
                EXPECT_LT(c.lightness(), 80) << x << "," << y;
            else if (c.lightness() > 8)
                ++lit;
        }
    }
    EXPECT_EQ(lit, 0) << "the track is drawn";

    // At the end of the list the knob stays above the island's rounded
    // bottom corner, which the grid's bottom right meets.
    bar->setValue(bar->maximum());
    // The knob has moved with the value, so its rectangle is read again, this time in the grid
    // area's coordinates.
    const QRectF lastKnob = bar->knobRect().translated(bar->mapTo(page->gridArea(), QPoint(0, 0)));
    EXPECT_LE(lastKnob.bottom(), page->gridArea()->height() - IslandCorners::openBottomRadius);
}

TEST_F(PageFixture, KeyboardSelectionAndLaunch)
{
    const auto ids = [&] { return page->keyboardSelection().value_or(""); };
    const auto visible = page->visibleItems();
    // With nothing selected, the first Right picks cell 0, so four presses end at cell 3.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(page->handleKey(Qt::Key_Right));
        EXPECT_EQ(ids(), visible[i].id);
    }
    page->handleKey(Qt::Key_Left);
    page->handleKey(Qt::Key_Left);
    EXPECT_EQ(ids(), visible[1].id);
    page->handleKey(Qt::Key_Right);
    page->handleKey(Qt::Key_Down);
    // From cell 2, Down adds a row of seven: 9. Two more reach 16 and then 23, which is held at
    // 19; three Ups give 12, 5 and then 0 instead of -2.
    EXPECT_EQ(ids(), visible[9].id);
    page->handleKey(Qt::Key_Down);
    page->handleKey(Qt::Key_Down);
    EXPECT_EQ(ids(), visible[19].id); // clamped to the last
    page->handleKey(Qt::Key_Up);
    page->handleKey(Qt::Key_Up);
    page->handleKey(Qt::Key_Up);
    EXPECT_EQ(ids(), visible[0].id);
    EXPECT_FALSE(page->handleKey(Qt::Key_A));

    page->setSearchText("app0");
    EXPECT_FALSE(page->keyboardSelection()); // typing clears the selection
    // With no cell selected, Return opens the first match.
    EXPECT_TRUE(page->handleKey(Qt::Key_Return));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0].name, "app00");
    EXPECT_EQ(launches, 1);
    EXPECT_DOUBLE_EQ(provider->usageByApplicationID().value(visible[0].id).score, 1.5); // from a search

    EXPECT_TRUE(page->handleKey(Qt::Key_Escape));
    EXPECT_TRUE(page->searchText().isEmpty());
    EXPECT_FALSE(page->handleKey(Qt::Key_Escape)); // nothing left to clear: passed on
}

// The opener's result is set before each call. A failed open raises an alert, and neither calls
// the launch hook nor adds to the usage scores.
TEST_F(PageFixture, FailedLaunchIsRecordedNotCounted)
{
    opener.result = ApplicationOpener::Result::missingProgram;
    page->open(page->visibleItems()[3]);
    EXPECT_EQ(launches, 0);
    EXPECT_TRUE(provider->usageByApplicationID().isEmpty());
    EXPECT_EQ(alerts, (QStringList{"应用不可用", "\"app03\" 已被移动或删除。", "知道了"}));
    // An Exec line that cannot be read says so.
    opener.result = ApplicationOpener::Result::invalidCommand;
    page->open(page->visibleItems()[3]);
    // Comparing the whole remainder also shows that each failure raised exactly one alert.
    EXPECT_EQ(alerts.mid(3), (QStringList{"应用无法启动", "\"app03\" 的启动命令无法识别。", "知道了"}));
    // Neither the bus nor the Exec line could start it.
    opener.result = ApplicationOpener::Result::failed;
    page->open(page->visibleItems()[3]);
    EXPECT_EQ(alerts.mid(6), (QStringList{"应用无法启动", "\"app03\" 无法启动。", "知道了"}));
}

TEST_F(PageFixture, DragReordersTheLauncher)
{
    const QRectF g = page->layout().frame();
    ASSERT_GT(g.width(), 0);
    const auto visible = page->visibleItems();
    const QPointF first = page->layout().cellFrame(0)->center();
    const QPointF third = page->layout().cellFrame(2)->center();
    // The arguments are the item, the pointer's position and where the press began. This first
    // small move starts the drag, the next one carries it to cell 0.
    page->dragChanged(visible[2], third + QPointF(5, 0), third);
    page->dragChanged(visible[2], first, third);
    EXPECT_EQ(page->dropTargetIndex(), 0);
    // During the drag the new order is only a preview from displayedItems; the drop writes it to
    // the provider as the custom order.
    EXPECT_EQ(page->displayedItems(visible)[0].id, visible[2].id);
    page->handleDragEnd(visible[2], first);
    EXPECT_FALSE(page->isDraggingItem());
    EXPECT_EQ(provider->customApplicationOrder()->first(), visible[2].id);

    // Past the last cell: last. Outside the grid content: nothing moves.
    const auto now = page->visibleItems();
    // Cell 19 is the sixth in the third row (2 × 7 + 5), so 90 points to its right is the empty
    // seventh place.
    const QPointF last = page->layout().cellFrame(19)->center() + QPointF(90, 0);
    page->dragChanged(now[0], page->layout().cellFrame(0)->center(), page->layout().cellFrame(0)->center());
    page->handleDragEnd(now[0], last);
    EXPECT_EQ(page->visibleItems().last().id, now[0].id);
    const auto before = page->visibleItems();
    page->dragChanged(before[1], page->layout().cellFrame(1)->center(), page->layout().cellFrame(1)->center());
    page->handleDragEnd(before[1], QPointF(g.right() + 50, 10));
    EXPECT_EQ(page->visibleItems(), before);

    // The dragged application disappearing ends the drag.
    page->dragChanged(before[4], page->layout().cellFrame(4)->center(), page->layout().cellFrame(4)->center());
    auto items = provider->applications();
    items.removeIf([&](const ApplicationItem &i) { return i.id == before[4].id; });
    // No drag end is sent here: the new list alone must end the drag, as its item is gone.
    provider->setApplications(items);
    EXPECT_FALSE(page->isDraggingItem());
}

// As a hand drags: pressed on a cell, moved down to 20 points above the
// grid's bottom edge and held; the grid scrolls by itself on the clock, and
// back near the top it scrolls up again.
TEST_F(PageFixture, HoldingADraggedCellNearAnEdgeScrollsTheGrid)
{
    QList<ApplicationItem> items;
    // Eighty entries make twelve rows, enough to scroll the 390 points expected below without
    // reaching the end.
    for (int i = 0; i < 80; ++i)
        items << pageItem(QString("app%1").arg(i, 2, 10, QChar('0')));
    provider->setApplications(items);
    clock->advance(1);
    QWidget *viewport = page->gridArea()->viewport();
    QScrollBar *bar = page->gridArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 300) << "the content is taller than the area";
    ASSERT_EQ(bar->value(), 0);
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        // A move carries no button of its own, since none changed state; the held one is passed in
        // buttons. A release passes none there, as the button is already up.
        QMouseEvent event(type, at, viewport->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    const QPointF start = page->layout().cellFrame(1)->center();
    const double h = viewport->height();
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPointF(0, 10), Qt::LeftButton);
    ASSERT_TRUE(page->isDraggingItem());
    // Kept from before the scrolling starts, to show that cells passing under a still pointer do
    // not change the target.
    const std::optional<int> target = page->dropTargetIndex();
    send(QEvent::MouseMove, QPointF(start.x(), h - 20), Qt::LeftButton);
    EXPECT_TRUE(page->autoScrollController().isScrolling());
    clock->advance(0.5); // 780 points a second
    // 0.5 s at 780 points a second is 390; the tolerance of 20 is about 0.026 s of scrolling.
    EXPECT_NEAR(bar->value(), 390, 20);
    EXPECT_EQ(page->dropTargetIndex(), target) << "the target waits while the grid scrolls";

    send(QEvent::MouseMove, QPointF(start.x(), 50), Qt::LeftButton);
    EXPECT_EQ(page->autoScrollController().direction(), EdgeAutoScrollController::ScrollDirection::up);
    // The pointer is 50 points from the edge rather than 20, so scrolling is slower: 0.25 s × 420
    // = 105 points back.
    clock->advance(0.25); // 420 points a second
    EXPECT_NEAR(bar->value(), 390 - 105, 20);
    // The remaining 285 points take about 0.7 s at this speed, so two seconds surely reach the
    // top, with the button still held.
    clock->advance(2);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(page->autoScrollController().isScrolling()) << "stopped at the top";

    send(QEvent::MouseButtonRelease, QPointF(start.x(), 50), Qt::NoButton);
    EXPECT_FALSE(page->isDraggingItem());
    EXPECT_FALSE(page->autoScrollController().isScrolling());
}

// The loading arc turns only while it can be seen: not in a minimised or
// unmapped island, nor with the page hidden or cut away.
TEST_F(PageFixture, TheLoadingArcTurnsOnlyWhereItCanBeSeen)
{
    QWidget window;
    window.resize(800, 480);
    auto *holder = new QWidget(&window);
    holder->setGeometry(0, 0, 800, 480);
    page->setParent(holder);
    // The fixture's unique_ptr owns the page, but a parent widget deletes its children. The guard
    // detaches the page before the window is destroyed, on an early return too; without it the
    // page would be deleted twice.
    const auto giveBack = qScopeGuard([&] { page->setParent(nullptr); });
    page->setGeometry(10, 10, 760, 440);
    // Changing a widget's parent hides it, so it has to be shown again.
    page->show();
    window.show();
    page->gridArea()->setLoading(true);
    UnseenFrames::expectFramesOnlyInSight(*clock, *page);
}

TEST_F(PageFixture, SlotGeometry)
{
    const QRectF g = page->layout().frame();
    const AdaptiveGridMetrics m = page->layout().metrics();
    EXPECT_EQ(page->layout().slotAt(QPointF(g.left() + 10, 20)), std::nullopt); // the left inset
    // Half a column and 200 points past the seventh column's start still gives column 6: the
    // column is clamped to the last.
    EXPECT_EQ(page->layout().slotAt(QPointF(g.left() + 24 + 6.5 * m.itemPitch + 200, g.top() + 10)), 6);
    // Row 5, column 0 is 5 × 7 = 35 although only twenty entries exist, so a caller must limit the
    // result to the list itself.
    EXPECT_EQ(page->layout().slotAt(QPointF(g.left() + 30, g.top() + 6 + 102 * 5)), 35); // beyond the count
    // Cell 8 is row 1, column 1: one pitch right of the 24 point inset and one 102 point row below
    // the 6 point one, with the 82 point wide cell centred in its column.
    EXPECT_EQ(page->layout().cellFrame(8)->topLeft(),
              QPointF(g.left() + 24 + m.itemPitch + (m.itemWidth - 82) / 2, g.top() + 6 + 102));
}

} // namespace
