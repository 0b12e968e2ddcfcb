/*
 * Drives the files page through its public surface and checks what a user would see: content
 * states, placeholders, reveal timing, navigation, toolbar, keys, mouse, trash and the
 * authorisation card. Tests put real files under the fixture's root, let the provider list them,
 * and then act through the page, its widgets or the provider. Two things have to move before a
 * result can be read: the hand-driven clock, which releases delayed work such as navigation, and
 * the provider's load, which settle waits for. So the usual order is act, advance the clock,
 * settle, check. The fixture's opener, alerts and trash record what they are asked, so outcomes
 * are read from their lists.
 */
#include "FilesPageFixture.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QGraphicsEffect>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolTip>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "avi_support.h"
#include "foundation/AppIdentity.h"
#include "kit/Theme.h"
#include "kit/grid/GridRevealScheduler.h"
#include "platform/testing/FakeAppearanceSource.h"
#include "shelf/FreedesktopThumbnails.h"
#include "shelf/page/FilePreviewOverlay.h"
#include "shelf/page/FilesGridArea.h"
#include "shelf/page/FilesPageStates.h"
#include "shelf/page/FilesToolbar.h"
#include "support/LayoutCheck.h"
#include "support/PaintedText.h"
#include "support/TestSupport.h"

namespace {

using Content = FilesGridView::Content;
using Placeholder = FilesGridView::Placeholder;

TEST_F(FilesPageFixture, ProgressShowsOnlyBeforeTheFirstContent)
{
    // The file exists before the page does, but nothing is loaded yet, so showing the page starts
    // the first load and the progress view has something to wait for.
    file("a.txt");
    FilesGridView &p = makePage(true, false);
    p.show();
    EXPECT_TRUE(provider->isLoading());
    EXPECT_EQ(p.content(), Content::progress);
    EXPECT_TRUE(p.progressView()->isVisible());
    ASSERT_TRUE(settle(*provider));
    EXPECT_EQ(p.content(), Content::main);
    EXPECT_TRUE(p.hasShownFileContent());
    // Settling the provider does not move the clock, so the fade still stands at its first value
    // here; the half second below carries it to the end.
    EXPECT_EQ(p.directoryContentOpacity(), 0) << "the fade-in starts on the next turn";
    scheduler.advance(0.5);
    EXPECT_DOUBLE_EQ(p.directoryContentOpacity(), 1);

    // The page has shown files by now, so this second load must not bring the progress view back,
    // although the provider reports loading just as it did the first time.
    provider->load();
    EXPECT_TRUE(provider->isLoading());
    EXPECT_EQ(p.content(), Content::main) << "a reload keeps the grid";
    ASSERT_TRUE(settle(*provider));
}

TEST_F(FilesPageFixture, AFailedLoadShowsTheErrorRowWithRetry)
{
    // The page must first stand in a good folder and then fail there. Navigating straight to a
    // missing folder would test a different path.
    const QString gone = folder("Gone");
    FilesGridView &p = makePage();
    p.navigateToDirectory(gone);
    // Navigation waits about 0.12 s on the clock before it reaches the provider, so 0.2 s is
    // enough to start the load that settle then waits for.
    scheduler.advance(0.2);
    ASSERT_TRUE(settle(*provider));
    ASSERT_TRUE(QDir(gone).removeRecursively());
    // A plain file now has the folder's path, so the path still exists but listing it as a
    // directory fails.
    TestSupport::writeFile(gone, "now a file");
    ASSERT_TRUE(loadAndSettle());
    ASSERT_TRUE(p.showsErrorRow());
    EXPECT_TRUE(p.errorRow()->isVisible());
    // The cast is unchecked: it holds only as long as the page's error row is a FilesErrorRow.
    auto *row = static_cast<FilesErrorRow *>(p.errorRow());
    EXPECT_EQ(row->text(), *provider->loadError());
    EXPECT_EQ(p.placeholder(), Placeholder::none) << "no placeholder while an error shows";
    EXPECT_TRUE(row->retryButton()->isEnabled());
    row->retryButton()->click();
    EXPECT_TRUE(provider->isLoading());
    EXPECT_FALSE(row->retryButton()->isEnabled()) << "disabled while loading";
    // Lets the retried load finish, so that it is not still running when the test ends.
    ASSERT_TRUE(settle(*provider));
}

TEST_F(FilesPageFixture, PlaceholdersFollowTheirOrder)
{
    // The root holds no files yet, so the page starts with the empty-folder placeholder; each
    // later step changes one cause and checks which placeholder wins.
    FilesGridView &p = makePage();
    EXPECT_EQ(p.placeholder(), Placeholder::emptyDirectory);
    file("a.txt");
    file("b.png");
    ASSERT_TRUE(loadAndSettle());
    EXPECT_EQ(p.placeholder(), Placeholder::none);

    // Neither a.txt nor b.png contains zzz. The folder has files but the filter leaves none, which
    // is a different placeholder from an empty folder.
    provider->setSearchText("zzz");
    EXPECT_EQ(p.placeholder(), Placeholder::emptySearch);
    p.clearFilters();
    EXPECT_EQ(provider->searchText(), "");
    EXPECT_EQ(p.placeholder(), Placeholder::none);

    provider->setCategory(FileCategory::video);
    EXPECT_EQ(p.placeholder(), Placeholder::emptySearch) << "a category that matches nothing";
    // Sets a search text on top of the video category, so that one clearFilters call has to reset
    // both of them and not just the text.
    provider->setSearchText("a");
    p.clearFilters();
    EXPECT_EQ(provider->searchText(), "");
    EXPECT_EQ(provider->category(), FileCategory::all);

    // With both files taken off the list there is no filter to blame, so the page offers to show
    // the removed ones instead of calling the folder empty.
    for (const StagingFileItem &item : provider->files())
        p.setRemovedFromList(item, true);
    EXPECT_EQ(p.placeholder(), Placeholder::showRemoved);
    FilesPlaceholderView *view = p.gridArea()->placeholderView();
    EXPECT_TRUE(view->isVisible());
    ASSERT_EQ(view->kind(), FilesPlaceholderView::Kind::showRemoved);
    view->button()->click();
    EXPECT_TRUE(provider->showsRemovedFiles());
    EXPECT_EQ(p.placeholder(), Placeholder::none);
    // Both entries are back in the filtered list though they are still marked as removed, because
    // the provider now shows removed files.
    EXPECT_EQ(provider->filteredFiles().size(), 2);
}

TEST_F(FilesPageFixture, TheStaggeredRevealRunsOnceThenCellsRevealTogether)
{
    // Thirty cells are more than the stagger can serve one by one: at 0.018 s apart the last would
    // come at 29 × 0.018 = 0.522 s, past the 0.32 s limit checked below.
    for (int i = 0; i < 30; ++i)
        file(QString("f%1.txt").arg(i, 2, 10, QChar('0')));
    // Loading before the page is made gives the page its files from the start, so the content
    // needs no fade-in and only the cells are staggered.
    ASSERT_TRUE(loadAndSettle());
    FilesGridView &p = makePage(true, false);
    p.show();
    const QStringList ids = provider->filteredFileIDs();
    EXPECT_TRUE(p.revealScheduler().hasStaggeredInitialLoad());
    EXPECT_DOUBLE_EQ(p.directoryContentOpacity(), 1) << "files were there: visible at once";
    GridRevealScheduler &reveal = p.revealScheduler();
    // advanceTo takes absolute clock times, so the checks below are offsets from this moment,
    // taken before any reveal step has run.
    const double start = scheduler.now();
    scheduler.runPending();
    EXPECT_TRUE(reveal.isRevealed(ids[0]));
    EXPECT_FALSE(reveal.isRevealed(ids[1]));
    // Half a millisecond past the first step: cell 1 is due at 0.018 s and cell 2 not before 0.036
    // s.
    scheduler.advanceTo(start + 0.0185);
    EXPECT_TRUE(reveal.isRevealed(ids[1]));
    EXPECT_FALSE(reveal.isRevealed(ids[2])) << "0.018 steps";
    // Cell 17 is due at 17 × 0.018 = 0.306 s. Cell 18 would be due at 0.324 s, so it is the first
    // one that the 0.32 s limit brings forward.
    scheduler.advanceTo(start + 0.3065);
    EXPECT_TRUE(reveal.isRevealed(ids[17]));
    EXPECT_FALSE(reveal.isRevealed(ids[18]));
    // Just before the limit the last cell is still hidden, and one millisecond later all thirty
    // are shown, which pins the limit between the two times.
    scheduler.advanceTo(start + 0.3195);
    EXPECT_FALSE(reveal.isRevealed(ids[29]));
    scheduler.advanceTo(start + 0.3205);
    EXPECT_EQ(reveal.revealedIDs().size(), 30) << "everything by 0.32 s";
    ASSERT_TRUE(settle(*provider));

    file("new.txt");
    ASSERT_TRUE(loadAndSettle());
    // Runs only what is due now, without moving the clock, so a new cell that waited for a stagger
    // step would still be hidden at the next check.
    scheduler.runPending();
    EXPECT_EQ(reveal.revealedIDs().size(), 31) << "later changes reveal all at once";
    EXPECT_FALSE(reveal.isRevealing());
}

TEST_F(FilesPageFixture, TwoNavigationsWithin120MsReachOnlyTheSecond)
{
    const QString a = folder("A"), b = folder("B");
    FilesGridView &p = makePage();
    QStringList visited;
    QObject::connect(provider.get(), &FileDataProvider::currentDirectoryChanged, provider.get(),
                     [&] { visited << provider->currentDirectoryPath(); });
    // The second call restarts the wait. A is asked for at 0 and B at 0.06 s, so B is due at 0.18
    // s. At 0.179 s, well past A's own 0.12 s, nothing has been visited, which shows that A was
    // dropped; at 0.181 s only B arrives.
    p.navigateToDirectory(a);
    scheduler.advance(0.06);
    p.navigateToDirectory(b);
    scheduler.advance(0.119);
    EXPECT_TRUE(visited.isEmpty());
    scheduler.advance(0.002);
    ASSERT_TRUE(settle(*provider));
    EXPECT_EQ(visited, QStringList{b});
    // The trailing slash makes a different string for the same folder, so this checks that the
    // page compares folders and not raw text.
    p.navigateToDirectory(b + "/");
    scheduler.advance(0.5);
    EXPECT_EQ(visited, QStringList{b}) << "the folder already shown: nothing";
}

TEST_F(FilesPageFixture, ADirectoryChangeClearsSelectionAndPreviewAndCancelsADrag)
{
    folder("Sub");
    file("a.txt", "hello");
    FilesGridView &p = makePage();
    const auto a = visible("a.txt");
    ASSERT_TRUE(a);
    p.selectFile(*a);
    EXPECT_TRUE(key(Qt::Key_Space));
    ASSERT_TRUE(p.previewFile());
    // The preview is closed before the drag starts and opened again once it runs, so both are live
    // when the navigation comes.
    p.setPreviewFile(std::nullopt);
    const QRectF frame = frameOf("a.txt");
    // Ten pixels from the press point is far enough for the gesture to count as a drag; the
    // assertion below makes sure of it, or the cancel check would prove nothing.
    p.drag().dragGestureChanged(frame.center(), frame.center() + QPointF(10, 0));
    ASSERT_TRUE(p.drag().isDraggingFile());
    p.setPreviewFile(*a);
    p.navigateToDirectory(root + "/Sub");
    // Checked before the clock moves. The drag ends with the request itself, while the selection
    // and preview are checked after the folder has really changed.
    EXPECT_FALSE(p.drag().isDraggingFile()) << "navigation cancels the drag at once";
    scheduler.advance(0.13);
    ASSERT_TRUE(settle(*provider));
    EXPECT_TRUE(p.selectedFileIDs().isEmpty());
    EXPECT_FALSE(p.previewFile());
}

TEST_F(FilesPageFixture, ToolbarFormAndBreadcrumb)
{
    // The toolbar changes form at 760: 759 is the widest compact one and 760 the narrowest full
    // one.
    EXPECT_TRUE(FilesGridView::isCompactToolbar(759));
    EXPECT_FALSE(FilesGridView::isCompactToolbar(760));
    // The breadcrumb gets what the fixed parts leave. Compact: 759 − 244 = 515. Full: 760 − 458 =
    // 302, so it is narrower just after the change. At 300 the sum gives 56, which the minimum
    // lifts to 180.
    EXPECT_EQ(FilesGridView::breadcrumbWidth(759), 759 - 132 - 80 - 24 - 8);
    EXPECT_EQ(FilesGridView::breadcrumbWidth(760), 760 - 230 - 176 - 36 - 16);
    EXPECT_EQ(FilesGridView::breadcrumbWidth(300), 180) << "never narrower than 180";

    const auto seg = [](const QString &t) { return FilePathSegment{t, QUrl::fromLocalFile("/r/" + t)}; };
    // The pure function first, without widgets. No segments means the root is active; one segment
    // is the current folder alone; further ancestors go into the menu and the last segment stays
    // the current one.
    const auto atRoot = FilesGridView::breadcrumb({});
    EXPECT_TRUE(atRoot.rootActive);
    EXPECT_TRUE(atRoot.menu.isEmpty());
    EXPECT_FALSE(atRoot.current);
    const auto one = FilesGridView::breadcrumb({seg("A")});
    EXPECT_FALSE(one.rootActive);
    EXPECT_TRUE(one.menu.isEmpty());
    EXPECT_EQ(one.current, seg("A"));
    const auto three = FilesGridView::breadcrumb({seg("A"), seg("B"), seg("C")});
    EXPECT_EQ(three.menu, (QList<FilePathSegment>{seg("A"), seg("B")})) << "top first";
    EXPECT_EQ(three.current, seg("C"));

    const QString deep = folder("A/B/C");
    FilesGridView &p = makePage();
    FilesToolbar *bar = p.toolbar();
    EXPECT_TRUE(bar->rootButton()->isActive());
    EXPECT_FALSE(bar->ancestorsButton()->isVisibleTo(bar));
    EXPECT_FALSE(bar->currentButton()->isVisibleTo(bar));
    EXPECT_TRUE(bar->isCompact()) << "800 − 60 wide";
    p.navigateToDirectory(deep);
    scheduler.advance(0.13);
    ASSERT_TRUE(settle(*provider));
    EXPECT_FALSE(bar->rootButton()->isActive());
    EXPECT_TRUE(bar->ancestorsButton()->isVisibleTo(bar));
    EXPECT_EQ(bar->currentButton()->text(), "C");
    // The menu is built without a parent, so the test owns it and must delete it; the unique_ptr
    // does so.
    std::unique_ptr<QMenu> menu(bar->buildAncestorsMenu(nullptr));
    // For A/B/C the menu holds A and B only, as C has its own button. The second entry, B, is
    // triggered below and must lead to A/B.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "A");
    menu->actions()[1]->trigger();
    scheduler.advance(0.13);
    ASSERT_TRUE(settle(*provider));
    EXPECT_EQ(provider->currentDirectoryPath(), root + "/A/B");
    bar->rootButton()->click();
    scheduler.advance(0.13);
    ASSERT_TRUE(settle(*provider));
    EXPECT_EQ(provider->currentDirectoryPath(), root);

    p.resize(789, 520); // toolbar 729 wide
    EXPECT_TRUE(bar->isCompact());
    EXPECT_FALSE(bar->categoryButton()->showsTitle());
    EXPECT_EQ(bar->searchField()->width(), 132);
    // The toolbar is 60 narrower than the page, so 820 gives exactly 760, the smallest width with
    // the full form and its wider search field.
    p.resize(820, 520);
    EXPECT_EQ(bar->searchField()->width(), 230);
    EXPECT_EQ(bar->sortButton()->width(), 88);
    // Both toolbar forms, deep in the folders, in the island's default and
    // narrowest page.
    p.navigateToDirectory(deep);
    scheduler.advance(0.13);
    ASSERT_TRUE(settle(*provider));
    // Less the 60 of margin, the toolbar is 840, 729 and 640 wide at these sizes: one full form
    // and two compact ones.
    EXPECT_TRUE(LayoutCheck::clean(&p, {QSize(900, 366), QSize(789, 366), QSize(700, 366)}));
}

// The folder's full path is the breadcrumb's tooltip, not the toolbar's:
// the search field, the gap before it and the menus tell no path.
TEST_F(FilesPageFixture, OnlyTheBreadcrumbShowsTheFolderPathAsItsTooltip)
{
    const QString one = folder("Inbox");
    FilesGridView &p = makePage();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    p.navigateToDirectory(one);
    scheduler.advance(0.13);
    ASSERT_TRUE(settle(*provider));
    FilesToolbar *bar = p.toolbar();
    // Points below are in the toolbar's own coordinates, taken from the laid-out geometry after
    // the navigation, when the current folder's button has its place.
    const QRect search = bar->searchField()->geometry();
    const QRect crumb = bar->currentButton()->geometry();
    struct Case {
        const char *where;
        QPoint at;
        bool showsPath;
    };
    const Case cases[] = {
        {"root entry", bar->rootButton()->geometry().center(), true},
        {"current folder", crumb.center(), true},
        {"separator", QPoint(bar->rootButton()->geometry().right() + 6, crumb.center().y()), true},
        {"search field", search.center(), false},
        {"search field's edge", QPoint(search.left() + 4, search.center().y()), false},
        {"gap before the search field", QPoint(search.left() - 6, search.center().y()), false},
        {"category menu", bar->categoryButton()->geometry().center(), false},
    };
    const QString other = QStringLiteral("another tooltip");
    for (const Case &c : cases) {
        // A tooltip up before: the path replaces it or it stays.
        QToolTip::showText(bar->mapToGlobal(QPoint(0, 0)), other, bar);
        ASSERT_EQ(QToolTip::text(), other);
        // As the application sends it: to the widget under the pointer,
        // passed up to its parents until one takes it.
        QWidget *under = bar->childAt(c.at);
        // childAt returns null where no child lies, as in a bare gap; the toolbar itself is then
        // the widget under the pointer.
        QWidget *target = under ? under : bar;
        // The event carries the position twice, in the target's coordinates and on the screen. A
        // wrong local point could pick another part of the toolbar.
        QHelpEvent help(QEvent::ToolTip, target->mapFrom(bar, c.at), bar->mapToGlobal(c.at));
        QApplication::sendEvent(target, &help);
        // Text alone is not enough: a hidden tooltip and the earlier text left standing both count
        // as showing no path.
        const bool showsPath = QToolTip::isVisible() && QToolTip::text() == provider->currentDirectoryPath();
        EXPECT_EQ(showsPath, c.showsPath) << c.where << " tooltip: " << QToolTip::text().toStdString();
    }
    QToolTip::hideText();
}

// Another program takes the shown folder away: the page says so at once
// (no quiet spell on the clock), instead of listing what was there.
TEST_F(FilesPageFixture, AShownFolderMovedOrDeletedElsewhereShowsTheErrorRowAtOnce)
{
    // The target of the move lies outside the root, so the moved folder is nowhere under the tree
    // the page shows.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    struct Case {
        const char *program;
        QStringList arguments;
    };
    // Real programs make the change, so the page can learn of it only through the file system: one
    // case moves the folder away whole, the other deletes it with its contents.
    const Case cases[] = {
        {"mv", {root + "/Shown", elsewhere.path() + "/Shown"}},
        {"rm", {"-r", root + "/Shown"}},
    };
    for (const Case &c : cases) {
        const QString shown = folder("Shown");
        file("Shown/kept.txt", "kept");
        FilesGridView &p = makePage();
        p.navigateToDirectory(shown);
        scheduler.advance(0.13);
        ASSERT_TRUE(settle(*provider));
        ASSERT_EQ(listedNames(), QStringList{"kept.txt"});
        ASSERT_FALSE(p.showsErrorRow());
        // The change must come after the watch is in place, or there would be no notice to wait
        // for and the test would fail by chance.
        ASSERT_TRUE(QTest::qWaitFor([&] { return provider->watchesDirectory(); }, TestSupport::eventBoundMs));
        ASSERT_EQ(QProcess::execute(QString::fromLatin1(c.program), c.arguments), 0) << c.program;
        // The notice comes through the event loop; the clock stands still.
        EXPECT_TRUE(QTest::qWaitFor([&] { return p.showsErrorRow(); }, TestSupport::eventBoundMs)) << c.program;
        EXPECT_TRUE(listedNames().isEmpty()) << c.program << ": the old entries are gone";
        EXPECT_TRUE(provider->loadError().value_or(QString()).contains("Shown")) << c.program;
        // The page goes before the provider returns to the root, so the next round starts with a
        // new page on a provider that is no longer in the error state.
        page.reset();
        QDir(elsewhere.path() + "/Shown").removeRecursively();
        provider->goToDirectory(QUrl::fromLocalFile(root));
        ASSERT_TRUE(settle(*provider));
    }
}

TEST_F(FilesPageFixture, SortAndCategoryMenusActOnTheModel)
{
    file("a.txt");
    FilesGridView &p = makePage();
    std::unique_ptr<QMenu> sort(p.toolbar()->buildSortMenu(nullptr));
    QStringList titles;
    for (QAction *a : sort->actions())
        titles << a->text();
    // The triggers below go by position, so this list also guards them: index 2 is the size entry.
    EXPECT_EQ(titles, (QStringList{"名称", "日期", "大小", "类型"}));
    sort->actions()[2]->trigger();
    EXPECT_EQ(provider->sortOption(), FileSortOption::size);
    EXPECT_EQ(p.toolbar()->sortButton()->title(), "大小");
    std::unique_ptr<QMenu> category(p.toolbar()->buildCategoryMenu(nullptr));
    ASSERT_EQ(category->actions().size(), 8);
    category->actions()[1]->trigger();
    EXPECT_EQ(provider->category(), FileCategory::image);
    EXPECT_EQ(p.toolbar()->categoryButton()->accessibleName(), "分类：图片");
    // The last of the eight entries is not a category like the image entry at index 1: it turns on
    // the display of removed files.
    category->actions()[7]->trigger();
    EXPECT_TRUE(provider->showsRemovedFiles());
}

// Every item's symbol in both toolbar menus shows on the menu's ground, in
// either scheme (the menus are light in the light scheme).
TEST_F(FilesPageFixture, ToolbarMenuIconsShowOnTheMenuInEitherScheme)
{
    FakeAppearanceSource appearance(ColorSchemePreference::light);
    Theme::instance();
    FilesGridView &p = makePage();
    for (const ColorSchemePreference scheme : {ColorSchemePreference::light, ColorSchemePreference::dark}) {
        appearance.setColorSchemePreference(scheme);
        // Both menus are built again after each change of scheme, so their icons and ground belong
        // to the scheme under test.
        std::unique_ptr<QMenu> sort(p.toolbar()->buildSortMenu(nullptr));
        std::unique_ptr<QMenu> category(p.toolbar()->buildCategoryMenu(nullptr));
        for (QMenu *menu : {sort.get(), category.get()})
            for (QAction *action : menu->actions()) {
                if (action->icon().isNull())
                    continue;
                EXPECT_GT(TestSupport::menuIconContrast(*menu, action), 120)
                    << action->text().toStdString() << (scheme == ColorSchemePreference::dark ? " dark" : " light");
            }
    }
}

TEST_F(FilesPageFixture, SpaceAndEscape)
{
    file("a.txt", "x", 1000);
    file("b.txt", "x", 2000);
    provider->setSortOption(FileSortOption::name);
    FilesGridView &p = makePage();
    EXPECT_FALSE(key(Qt::Key_Space)) << "nothing selected";
    EXPECT_FALSE(key(Qt::Key_Escape)) << "no preview open";
    p.selectFile(*visible("b.txt"));
    // The second argument marks the key as a repeat. With a file selected the page takes it, so
    // that it goes nowhere else, but only a first press may open the preview.
    EXPECT_TRUE(key(Qt::Key_Space, true)) << "a repeat is consumed";
    EXPECT_FALSE(p.previewFile()) << "and opens nothing";
    EXPECT_TRUE(key(Qt::Key_Space));
    ASSERT_TRUE(p.previewFile());
    EXPECT_EQ(p.previewFile()->name, "b.txt");
    EXPECT_FALSE(key(Qt::Key_A)) << "other keys pass while the card is open";
    EXPECT_TRUE(key(Qt::Key_Space, true));
    EXPECT_TRUE(p.previewFile()) << "a held Space does not toggle it closed";
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_FALSE(p.previewFile());

    p.setSearchFocused(true);
    EXPECT_FALSE(key(Qt::Key_Space)) << "Space types into the search field";
    p.setSearchFocused(false);
    // A text field in a window of its own, not the page's search field: the page has to ask the
    // application where the focus is. The check runs only if the platform really gave the field
    // the focus.
    QLineEdit elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    elsewhere.setFocus();
    if (QApplication::focusWidget() == &elsewhere) {
        EXPECT_FALSE(key(Qt::Key_Space)) << "a focused text field anywhere";
    }
}

// A held Space opens the preview once, told by the key's own presses and
// releases with their server times as the window gets them, whether or not
// the platform flagged them as repeats: X repeats a held key as a release
// and a press at the same time (or, asked for detectable repeats, as
// presses alone). Letting go and pressing again closes it.
TEST_F(FilesPageFixture, AHeldSpaceOpensThePreviewOnceWhateverTheRepeatFlags)
{
    file("a.txt");
    FilesGridView &p = makePage();
    p.selectFile(*visible("a.txt"));
    p.activateWindow();
    QApplication::setActiveWindow(&p);
    // Without an active window the key events would not be treated as the page's own, so the test
    // has nothing to say there and is skipped.
    if (!p.isActiveWindow())
        GTEST_SKIP() << "the platform gives no active window";
    QList<bool> shown;
    // Records each change of the preview as open or closed, so a quick open and close would show
    // up too, not just the final state.
    QObject::connect(&p, &FilesGridView::previewFileChanged, &p, [&] { shown << p.previewFile().has_value(); });
    const auto send = [&](QEvent::Type type, quint64 time) {
        // The repeat flag is left at its default of false on purpose, so the page can tell a
        // repeat only by the order and times of the events. They go to the window handle, as the
        // platform delivers them, not to a widget.
        QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, 65, 32, 0, QStringLiteral(" "));
        space.setTimestamp(time);
        QApplication::sendEvent(p.windowHandle(), &space);
    };
    struct Case {
        const char *name;
        bool releases; // the server sends a release before each repeat
    };
    // The time runs on through both cases and never goes back, as a server's clock would.
    quint64 t = 1000;
    for (const Case &c : {Case{"release and press pairs", true}, Case{"presses alone", false}}) {
        SCOPED_TRACE(c.name);
        shown.clear();
        send(QEvent::KeyPress, t);
        t += 660;
        // The press at 1000 is held for 660 ms, then repeats every 40 ms: 1660, 1700 and so on to
        // 2420. With pairs, the release and the press carry the same time, which marks them as a
        // repeat.
        for (int i = 0; i < 20; ++i, t += 40) {
            if (c.releases)
                send(QEvent::KeyRelease, t);
            send(QEvent::KeyPress, t);
        }
        EXPECT_EQ(shown, QList<bool>{true}) << "the repeats toggle the preview";
        // The real release comes at 2460 with no press at that time. The next press, at 2550, is
        // therefore a new one and closes the preview.
        send(QEvent::KeyRelease, t);
        send(QEvent::KeyPress, t + 90);
        send(QEvent::KeyRelease, t + 150);
        t += 1000;
        EXPECT_EQ(shown, (QList<bool>{true, false})) << "a new press closes it";
    }
}

TEST_F(FilesPageFixture, ARightClickSelectsTheFileItsMenuActsOn)
{
    file("a.txt", "x", 1000);
    file("b.txt", "x", 2000);
    provider->setSortOption(FileSortOption::name);
    FilesGridView &p = makePage();
    // Another file is selected first, so the test can tell whether the right click moved the
    // selection or the menu just acted on the old one.
    p.selectFile(*visible("a.txt"));
    QWidget *viewport = p.gridArea()->viewport();
    const QPoint at = frameOf("b.txt").center().toPoint();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    EXPECT_EQ(p.selectedFileIDs(), QSet<QString>{root + "/b.txt"}) << "the highlight stayed on a.txt";
    // The event has returned and the menu is still up, so the page must open it without blocking;
    // it is found as the application's active popup.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    menu->actions().first()->trigger(); // "从列表移除"
    // Triggering an action from code does not close its menu, so the test does it.
    menu->close();
    EXPECT_TRUE(provider->removedFileIDs().contains(root + "/b.txt"));
    EXPECT_FALSE(provider->removedFileIDs().contains(root + "/a.txt"));
}

TEST_F(FilesPageFixture, AFirstClickInAWindowThatTakesNoFocusSelectsWithoutAskingForActivation)
{
    // The island leaves the keyboard alone until something needs it; a Qt
    // warning about asking it for activation fails the test by itself.
    file("a.txt", "x", 1000);
    FilesGridView &p = makePage(true, false);
    // Set before the first show, because changing the flags of a visible window hides it.
    p.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    p.show();
    // The click goes to the middle of a cell, so the file must be listed and laid out before its
    // frame is asked for.
    settle(*provider);
    scheduler.runPending();
    QWidget *viewport = p.gridArea()->viewport();
    const QPointF at = frameOf("a.txt").center();
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    EXPECT_EQ(p.selectedFileIDs(), QSet<QString>{root + "/a.txt"});
    // With no request recorded the index is −1, and value() then gives a default of false, so the
    // check fails cleanly instead of reading outside the list.
    EXPECT_EQ(keyboardRequests.value(keyboardRequests.size() - 1), true) << "the island is asked for the keyboard";
}

TEST_F(FilesPageFixture, TheKeyFilterTakesOnlyUnmodifiedKeysOfItsWindow)
{
    file("a.txt");
    FilesGridView &p = makePage();
    p.selectFile(*visible("a.txt"));
    p.activateWindow();
    QApplication::setActiveWindow(&p);
    if (!p.isActiveWindow())
        GTEST_SKIP() << "the platform gives no active window";
    // Shift changes the meaning of the key, so this press must pass the filter without effect; the
    // same key without a modifier opens the preview below.
    QKeyEvent shiftSpace(QEvent::KeyPress, Qt::Key_Space, Qt::ShiftModifier, " ");
    QApplication::sendEvent(&p, &shiftSpace);
    EXPECT_FALSE(p.previewFile());
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(&p, &space);
    EXPECT_TRUE(p.previewFile());
}

TEST_F(FilesPageFixture, DoubleClicksOpenFoldersPreviewOrTheDefaultApplication)
{
    folder("Sub");
    TestSupport::writeFile(root + "/pic.png", QByteArray());
    {
        // The empty file is replaced by a real image that can be decoded, since the overlay is
        // checked for showing an image.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(root + "/pic.png");
    }
    file("data.bin", "\x01\x02");
    FilesGridView &p = makePage();
    const auto pic = visible("pic.png");
    ASSERT_TRUE(pic);
    ASSERT_TRUE(pic->isPreviewable);
    p.cellDoubleClicked(*pic);
    ASSERT_TRUE(p.previewFile());
    EXPECT_EQ(p.previewOverlay()->shownKind(), FilePreviewKind::image);
    p.setPreviewFile(std::nullopt);

    // This file has no preview, so the double click hands it to the default application. The
    // opener is told to fail, so that the error alert can be checked as well.
    opener.succeeds = false;
    p.cellDoubleClicked(*visible("data.bin"));
    EXPECT_EQ(opener.opened, QStringList{root + "/data.bin"});
    // The alert does not come up inside the click but with the work due next, so it is read after
    // that has run.
    scheduler.runPending();
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].messageText, "文件操作失败");
    EXPECT_EQ(alerts.shown[0].informativeText, "无法打开“data.bin”。");
    EXPECT_EQ(alerts.shown[0].buttonTitle, "知道了");
    EXPECT_FALSE(p.fileOperationError()) << "dismissing clears it";

    p.cellDoubleClicked(*visible("Sub"));
    EXPECT_EQ(p.selectedFileIDs(), QSet<QString>{root + "/Sub"});
    scheduler.advance(0.13);
    ASSERT_TRUE(settle(*provider));
    EXPECT_EQ(provider->currentDirectoryPath(), root + "/Sub");

    // A folder whose name is not UTF-8 opens too, by its bytes.
    ASSERT_EQ(::mkdir(QByteArray(QFile::encodeName(root) + "/Sub/Dossi\xe9").constData(), 0755), 0);
    TestSupport::writeFile(root + "/Sub/inner.txt", "x");
    // The inner file is written under a normal path and then renamed into the folder, for the same
    // reason. The hex escape ends at the slash, which is not a hex digit.
    ASSERT_EQ(::rename(QFile::encodeName(root + "/Sub/inner.txt").constData(),
                       QByteArray(QFile::encodeName(root) + "/Sub/Dossi\xe9/inner.txt").constData()), 0);
    provider->load();
    ASSERT_TRUE(settle(*provider));
    // The bad byte is listed as the replacement character, so the name alone no longer says which
    // folder it is; opening it has to rely on the item's URL.
    const auto odd = visible("Dossi" + QString(QChar::ReplacementCharacter));
    ASSERT_TRUE(odd);
    p.cellDoubleClicked(*odd);
    scheduler.advance(0.13);
    ASSERT_TRUE(settle(*provider));
    EXPECT_EQ(provider->loadError(), std::nullopt);
    // Compared in encoded form, where the byte stays visible as %E9; as decoded text the two could
    // not be told apart from a wrongly converted name.
    EXPECT_EQ(provider->currentDirectory().toEncoded(), QUrl::fromLocalFile(root).toEncoded() + "/Sub/Dossi%E9");
    EXPECT_TRUE(visible("inner.txt")) << "its entries are listed";
}

TEST_F(FilesPageFixture, TrashAsksFirstAndOnlyAConfirmationMovesTheFile)
{
    file("a.txt");
    FilesGridView &p = makePage();
    trash->answersAtOnce = true;
    // The first question is answered with no, as the fake does not confirm until it is told to
    // below; no request may reach the trash.
    p.requestTrash(*visible("a.txt"));
    scheduler.runPending();
    ASSERT_EQ(alerts.confirmations.size(), 1);
    EXPECT_EQ(alerts.confirmations[0].messageText, "移到回收站？");
    EXPECT_EQ(alerts.confirmations[0].informativeText, "“a.txt”将移出 FileData，并可从回收站恢复。");
    EXPECT_EQ(alerts.confirmations[0].confirmTitle, "移到回收站");
    EXPECT_EQ(alerts.confirmations[0].cancelTitle, "取消");
    EXPECT_TRUE(trash->requests.isEmpty()) << "cancelled";
    alerts.confirms = true;
    p.requestTrash(*visible("a.txt"));
    scheduler.runPending();
    // After the confirmation the request arrives through the event loop, so running the clock's
    // due work is not enough and the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !trash->requests.isEmpty(); }, TestSupport::eventBoundMs));
    ASSERT_EQ(trash->requests.size(), 1);
    EXPECT_EQ(trash->requests[0].path, root + "/a.txt");
}

// The page goes while its trash question is up (the island closed under
// the alert): the confirmed answer is still carried out, and a failure is
// still said, in the files page's own alert.
TEST_F(FilesPageFixture, AConfirmedTrashIsCarriedOutAndAFailureSaidAfterThePageWent)
{
    // Answers the question after the page is gone, as a user answers an
    // alert that outlived the island.
    struct PageClosingAlerts final : AlertPresenter {
        // Runs inside the confirmation call, before it returns. The page's own code that asked is
        // still on the stack then, so what follows the answer must not touch the page.
        std::function<void()> whileAsked;
        QList<AlertContent> shown;
        void runModal(const AlertContent &alert) override { shown.append(alert); }
        bool runConfirmation(const ConfirmationContent &) override
        {
            whileAsked();
            return true;
        }
    };
    struct Case {
        const char *name;
        std::optional<QString> failure;
    };
    for (const Case &c : {Case{"moved", std::nullopt}, Case{"refused", QStringLiteral("磁盘已满")}}) {
        SCOPED_TRACE(c.name);
        file("a.txt");
        // The page keeps only a pointer to this presenter, and the failure alert uses it after the
        // page is gone, so it must live until the end of the round.
        PageClosingAlerts closing;
        closing.whileAsked = [this] { page.reset(); };
        FilesGridView::Hooks hooks;
        hooks.alerts = &closing;
        page = std::make_unique<FilesGridView>(*provider, location, true, hooks);
        page->resize(800, 520);
        page->show();
        ASSERT_TRUE(settle(*provider));
        scheduler.runPending();
        trash->requests.clear();
        trash->answersAtOnce = true;
        // An outcome holds either the place in the trash or the reason of the failure, which the
        // alert's text must contain.
        trash->answer = c.failure ? Trash::Outcome{QString(), c.failure} : Trash::Outcome{QStringLiteral("/trash/a.txt"), {}};
        page->requestTrash(*visible("a.txt"));
        scheduler.runPending();
        // Shows that the question was really asked and took the page with it; otherwise the checks
        // below would pass without testing the case.
        ASSERT_EQ(page, nullptr);
        ASSERT_EQ(trash->requests.size(), 1) << "the confirmed trash was dropped with the page";
        EXPECT_EQ(trash->requests[0].path, root + "/a.txt");
        if (c.failure) {
            ASSERT_EQ(closing.shown.size(), 1) << "the failure went unsaid";
            EXPECT_EQ(closing.shown[0].messageText, QString::fromUtf8("文件操作失败"));
            EXPECT_TRUE(closing.shown[0].informativeText.contains(*c.failure));
        } else {
            EXPECT_TRUE(closing.shown.isEmpty());
        }
    }
}

TEST_F(FilesPageFixture, TheAuthorisationCardCallsBack)
{
    // Access is taken away twice over: the folder is gone and the location has no bookmark left to
    // find it by.
    QDir(root).removeRecursively();
    FileDataLocation unauthorised = location;
    unauthorised.bookmark.reset();
    provider->useLocation(unauthorised);
    // The page takes a location of its own when it is made, so the fixture's copy must match the
    // one the provider was given.
    location = unauthorised;
    FilesGridView &p = makePage();
    ASSERT_EQ(p.content(), Content::authorization);
    EXPECT_TRUE(p.authorizationCard()->isVisible());
    EXPECT_LE(p.authorizationCard()->cardRect().width(), 488);
    EXPECT_TRUE(LayoutCheck::clean(&p, {QSize(900, 366), QSize(700, 366)}));
    p.authorizationCard()->defaultButton()->click();
    p.authorizationCard()->chooseButton()->click();
    // In click order: the default button asks with true, the choose button with false, so swapped
    // buttons would fail.
    EXPECT_EQ(authorizationRequests, (QList<bool>{true, false}));
}

} // namespace
