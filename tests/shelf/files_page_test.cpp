#include "FilesPageFixture.h"

#include <QGraphicsEffect>
#include <QHelpEvent>
#include <QProcess>
#include <QToolTip>
#include "avi_support.h"
#include "foundation/AppIdentity.h"
#include "shelf/FreedesktopThumbnails.h"
#include "support/TestSupport.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QSignalSpy>

#include <fcntl.h>
#include <unistd.h>

#include <QLineEdit>
#include <QContextMenuEvent>
#include <QMenu>
#include <QThreadPool>
#include <QLabel>
#include <QBuffer>
#include <QMouseEvent>

#include "kit/grid/GridRevealScheduler.h"
#include "shelf/page/FilePreviewOverlay.h"
#include "shelf/page/FilesGridArea.h"
#include "shelf/page/FilesPageStates.h"
#include "shelf/page/FilesToolbar.h"
#include "kit/Theme.h"
#include "platform/testing/FakeAppearanceSource.h"
#include "support/LayoutCheck.h"
#include "support/PaintedText.h"
#include "support/TestSupport.h"

namespace {

using Content = FilesGridView::Content;
using Placeholder = FilesGridView::Placeholder;

TEST_F(FilesPageFixture, ProgressShowsOnlyBeforeTheFirstContent)
{
    file("a.txt");
    FilesGridView &p = makePage(true, false);
    p.show();
    EXPECT_TRUE(provider->isLoading());
    EXPECT_EQ(p.content(), Content::progress);
    EXPECT_TRUE(p.progressView()->isVisible());
    ASSERT_TRUE(settle(*provider));
    EXPECT_EQ(p.content(), Content::main);
    EXPECT_TRUE(p.hasShownFileContent());
    EXPECT_EQ(p.directoryContentOpacity(), 0) << "the fade-in starts on the next turn";
    scheduler.advance(0.5);
    EXPECT_DOUBLE_EQ(p.directoryContentOpacity(), 1);

    provider->load();
    EXPECT_TRUE(provider->isLoading());
    EXPECT_EQ(p.content(), Content::main) << "a reload keeps the grid";
    ASSERT_TRUE(settle(*provider));
}

TEST_F(FilesPageFixture, AFailedLoadShowsTheErrorRowWithRetry)
{
    const QString gone = folder("Gone");
    FilesGridView &p = makePage();
    p.navigateToDirectory(gone);
    scheduler.advance(0.2);
    ASSERT_TRUE(settle(*provider));
    ASSERT_TRUE(QDir(gone).removeRecursively());
    TestSupport::writeFile(gone, "now a file");
    ASSERT_TRUE(loadAndSettle());
    ASSERT_TRUE(p.showsErrorRow());
    EXPECT_TRUE(p.errorRow()->isVisible());
    auto *row = static_cast<FilesErrorRow *>(p.errorRow());
    EXPECT_EQ(row->text(), *provider->loadError());
    EXPECT_EQ(p.placeholder(), Placeholder::none) << "no placeholder while an error shows";
    EXPECT_TRUE(row->retryButton()->isEnabled());
    row->retryButton()->click();
    EXPECT_TRUE(provider->isLoading());
    EXPECT_FALSE(row->retryButton()->isEnabled()) << "disabled while loading";
    ASSERT_TRUE(settle(*provider));
}

TEST_F(FilesPageFixture, PlaceholdersFollowTheirOrder)
{
    FilesGridView &p = makePage();
    EXPECT_EQ(p.placeholder(), Placeholder::emptyDirectory);
    file("a.txt");
    file("b.png");
    ASSERT_TRUE(loadAndSettle());
    EXPECT_EQ(p.placeholder(), Placeholder::none);

    provider->setSearchText("zzz");
    EXPECT_EQ(p.placeholder(), Placeholder::emptySearch);
    p.clearFilters();
    EXPECT_EQ(provider->searchText(), "");
    EXPECT_EQ(p.placeholder(), Placeholder::none);

    provider->setCategory(FileCategory::video);
    EXPECT_EQ(p.placeholder(), Placeholder::emptySearch) << "a category that matches nothing";
    provider->setSearchText("a");
    p.clearFilters();
    EXPECT_EQ(provider->searchText(), "");
    EXPECT_EQ(provider->category(), FileCategory::all);

    for (const StagingFileItem &item : provider->files())
        p.setRemovedFromList(item, true);
    EXPECT_EQ(p.placeholder(), Placeholder::showRemoved);
    FilesPlaceholderView *view = p.gridArea()->placeholderView();
    EXPECT_TRUE(view->isVisible());
    ASSERT_EQ(view->kind(), FilesPlaceholderView::Kind::showRemoved);
    view->button()->click();
    EXPECT_TRUE(provider->showsRemovedFiles());
    EXPECT_EQ(p.placeholder(), Placeholder::none);
    EXPECT_EQ(provider->filteredFiles().size(), 2);
}

TEST_F(FilesPageFixture, TheStaggeredRevealRunsOnceThenCellsRevealTogether)
{
    for (int i = 0; i < 30; ++i)
        file(QString("f%1.txt").arg(i, 2, 10, QChar('0')));
    ASSERT_TRUE(loadAndSettle());
    FilesGridView &p = makePage(true, false);
    p.show();
    const QStringList ids = provider->filteredFileIDs();
    EXPECT_TRUE(p.revealScheduler().hasStaggeredInitialLoad());
    EXPECT_DOUBLE_EQ(p.directoryContentOpacity(), 1) << "files were there: visible at once";
    GridRevealScheduler &reveal = p.revealScheduler();
    const double start = scheduler.now();
    scheduler.runPending();
    EXPECT_TRUE(reveal.isRevealed(ids[0]));
    EXPECT_FALSE(reveal.isRevealed(ids[1]));
    scheduler.advanceTo(start + 0.0185);
    EXPECT_TRUE(reveal.isRevealed(ids[1]));
    EXPECT_FALSE(reveal.isRevealed(ids[2])) << "0.018 steps";
    scheduler.advanceTo(start + 0.3065);
    EXPECT_TRUE(reveal.isRevealed(ids[17]));
    EXPECT_FALSE(reveal.isRevealed(ids[18]));
    scheduler.advanceTo(start + 0.3195);
    EXPECT_FALSE(reveal.isRevealed(ids[29]));
    scheduler.advanceTo(start + 0.3205);
    EXPECT_EQ(reveal.revealedIDs().size(), 30) << "everything by 0.32 s";
    ASSERT_TRUE(settle(*provider));

    file("new.txt");
    ASSERT_TRUE(loadAndSettle());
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
    p.navigateToDirectory(a);
    scheduler.advance(0.06);
    p.navigateToDirectory(b);
    scheduler.advance(0.119);
    EXPECT_TRUE(visited.isEmpty());
    scheduler.advance(0.002);
    ASSERT_TRUE(settle(*provider));
    EXPECT_EQ(visited, QStringList{b});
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
    p.setPreviewFile(std::nullopt);
    const QRectF frame = frameOf("a.txt");
    p.drag().dragGestureChanged(frame.center(), frame.center() + QPointF(10, 0));
    ASSERT_TRUE(p.drag().isDraggingFile());
    p.setPreviewFile(*a);
    p.navigateToDirectory(root + "/Sub");
    EXPECT_FALSE(p.drag().isDraggingFile()) << "navigation cancels the drag at once";
    scheduler.advance(0.13);
    ASSERT_TRUE(settle(*provider));
    EXPECT_TRUE(p.selectedFileIDs().isEmpty());
    EXPECT_FALSE(p.previewFile());
}

TEST_F(FilesPageFixture, ClicksPassThroughTheClosingPreviewToTheGrid)
{
    file("a.txt", "hello");
    file("b.txt", "world");
    provider->setSortOption(FileSortOption::name);
    FilesGridView &p = makePage();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    p.selectFile(*visible("a.txt"));
    ASSERT_TRUE(key(Qt::Key_Space));
    scheduler.advance(1);
    ASSERT_TRUE(p.previewOverlay()->isVisible());
    ASSERT_TRUE(key(Qt::Key_Escape));
    scheduler.advance(0.05);
    ASSERT_TRUE(p.previewOverlay()->isVisible()) << "the card is still fading out";
    // A click on a file beneath the fading card, through the window as the
    // pointer gives it.
    const QPoint at = p.gridArea()->viewport()->mapTo(&p, frameOf("b.txt").center().toPoint());
    QTest::mouseClick(p.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(p.selectedFileIDs(), QSet<QString>{root + "/b.txt"});
}

// The card comes and goes scaled from 0.92 about its centre and faded,
// its buttons and content drawn with it: a button never shows brighter
// than the card it sits on allows.
TEST_F(FilesPageFixture, ThePreviewCardScalesAndFadesWithItsButtons)
{
    file("a.txt", "hello");
    FilesGridView &p = makePage();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    FilePreviewOverlay *overlay = p.previewOverlay();
    QWidget *card = overlay->card();
    const auto render = [&] {
        QImage image(p.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        p.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    // The brightest point of a widget's place on the page.
    const auto brightest = [&](const QImage &image, QWidget *widget) {
        const QRect at(widget->mapTo(&p, QPoint(0, 0)), widget->size());
        int most = 0;
        for (int y = at.top(); y <= at.bottom(); ++y)
            for (int x = at.left(); x <= at.right(); ++x)
                most = std::max(most, qGray(image.pixel(x, y)));
        return most;
    };
    // The toolbar's search field, undimmed: how far the backdrop has come
    // is read from how much it darkens it (black at 60 % when open).
    QWidget *beneath = p.toolbar()->searchField();
    const int undimmed = brightest(render(), beneath);
    ASSERT_GT(undimmed, 100);
    struct Frame {
        double opacity;
        double scale;
        double backdrop; // 0…1, read from the picture
        int openBrightness;
        int closeBrightness;
    };
    const auto frame = [&] {
        const QImage image = render();
        return Frame{overlay->cardOpacity(), overlay->cardScale(),
                     (1 - double(brightest(image, beneath)) / undimmed) / 0.6, brightest(image, overlay->openButton()),
                     brightest(image, overlay->closeButton())};
    };
    // Each frame: the card's look follows the backdrop's, and the buttons
    // are drawn no brighter than the card allows of their open brightness.
    const auto checkFollows = [&](const Frame &f, const Frame &open, const char *when) {
        EXPECT_NEAR(f.scale, FilePreviewOverlay::hiddenScale + (1 - FilePreviewOverlay::hiddenScale) * f.opacity, 0.002)
            << when;
        EXPECT_NEAR(f.opacity, f.backdrop, 0.05) << when << ": the card fades with the backdrop";
        for (QWidget *part : {static_cast<QWidget *>(overlay->openButton()), static_cast<QWidget *>(overlay->closeButton()),
                              overlay->contentView()})
            EXPECT_TRUE(part && card->isAncestorOf(part)) << when << ": drawn as part of the card";
        EXPECT_LE(f.openBrightness, f.backdrop * open.openBrightness + 12) << when << " at " << f.backdrop;
        EXPECT_LE(f.closeBrightness, f.backdrop * open.closeBrightness + 12) << when << " at " << f.backdrop;
    };

    p.selectFile(*visible("a.txt"));
    ASSERT_TRUE(key(Qt::Key_Space));
    const Frame opening = frame();
    EXPECT_DOUBLE_EQ(opening.scale, FilePreviewOverlay::hiddenScale);
    EXPECT_DOUBLE_EQ(opening.opacity, 0);
    scheduler.advance(0.06);
    const Frame openingMiddle = frame();
    EXPECT_GT(openingMiddle.opacity, 0.1);
    EXPECT_LT(openingMiddle.opacity, 0.9);
    scheduler.advance(1);
    const Frame open = frame();
    EXPECT_DOUBLE_EQ(open.opacity, 1);
    EXPECT_DOUBLE_EQ(open.scale, 1);
    EXPECT_FALSE(card->graphicsEffect()->isEnabled()) << "the open card draws as it is";
    EXPECT_GT(open.openBrightness, 60);
    EXPECT_GT(open.closeBrightness, 60);
    checkFollows(opening, open, "opening");
    checkFollows(openingMiddle, open, "halfway open");

    ASSERT_TRUE(key(Qt::Key_Escape));
    const Frame closing = frame();
    EXPECT_DOUBLE_EQ(closing.opacity, 1);
    checkFollows(closing, open, "closing");
    EXPECT_FALSE(overlay->holdsAccess()) << "the folder is let go at once";
    QList<Frame> closingFrames;
    for (int i = 0; i < 5; ++i) {
        scheduler.advance(0.04);
        closingFrames << frame();
        checkFollows(closingFrames.last(), open, "closing");
    }
    EXPECT_LT(closingFrames.last().opacity, 0.5);
    EXPECT_GT(closingFrames.last().opacity, 0.0);
    EXPECT_TRUE(overlay->isVisible()) << "still fading";
    scheduler.advance(1);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_DOUBLE_EQ(overlay->cardScale(), FilePreviewOverlay::hiddenScale);
    EXPECT_DOUBLE_EQ(overlay->cardOpacity(), 0);
    EXPECT_EQ(overlay->contentView(), nullptr) << "the content goes once the card has faded out";
}

// Space on what has no preview of its contents shows its large icon with
// kind and size; a file that cannot be opened shows the failure text.
TEST_F(FilesPageFixture, SpaceOnAFolderOrAnUnpreviewableFileShowsItsIconOrTheFailureText)
{
    folder("Projects");
    file("gone.txt", "soon gone");
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe").constData(), 0600), 0);
    FilesGridView &p = makePage();
    struct Case {
        const char *name;
        FilePreviewKind kind;
    };
    const Case cases[] = {{"Projects", FilePreviewKind::icon}, {"pipe", FilePreviewKind::icon},
                          {"gone.txt", FilePreviewKind::failure}};
    for (const Case &c : cases) {
        const auto item = visible(c.name);
        ASSERT_TRUE(item) << c.name;
        if (c.kind == FilePreviewKind::failure) {
            ASSERT_TRUE(QFile::remove(root + "/" + c.name)); // still listed, no longer there
        }
        p.selectFile(*item);
        ASSERT_TRUE(key(Qt::Key_Space)) << c.name;
        ASSERT_TRUE(p.previewFile()) << c.name;
        EXPECT_EQ(p.previewOverlay()->shownKind(), c.kind) << c.name;
        auto *label = qobject_cast<QLabel *>(p.previewOverlay()->contentView());
        if (c.kind == FilePreviewKind::failure) {
            ASSERT_TRUE(label) << c.name;
            EXPECT_EQ(label->text(), QString::fromUtf8("无法打开快速查看。"));
        } else {
            EXPECT_FALSE(label) << c.name << " shows its icon, kind and size";
            // A folder's listed size (0 B) is not what it holds: its kind alone.
            QString texts; // runs split where the font falls back
            for (const PaintedTextRun &run : PaintedText::record(p.previewOverlay()->contentView()).runs)
                texts += run.text;
            const QString caption = item->isDirectory
                                        ? item->kind
                                        : item->kind + QStringLiteral(" · ") + StagingFileItem::formatSize(item->size);
            EXPECT_EQ(texts, caption) << c.name;
        }
        ASSERT_TRUE(key(Qt::Key_Escape));
        scheduler.advance(1);
    }
}

TEST_F(FilesPageFixture, ThePreviewClosesWhenTheIslandStopsAcceptingTheKeyboard)
{
    file("a.txt", "hello");
    FilesGridView &p = makePage();
    p.selectFile(*visible("a.txt"));
    ASSERT_TRUE(key(Qt::Key_Space));
    ASSERT_TRUE(p.previewFile());
    EXPECT_TRUE(p.capturesKeys());
    EXPECT_EQ(keyboardRequests.value(keyboardRequests.size() - 1), true);
    p.setAcceptsKeyboard(false);
    EXPECT_FALSE(p.previewFile());
    EXPECT_EQ(p.selectedFileIDs().size(), 1) << "the selection stays";
    EXPECT_FALSE(p.capturesKeys());
    EXPECT_EQ(keyboardRequests.last(), false);
    p.setAcceptsKeyboard(true);
    EXPECT_FALSE(p.previewFile()) << "becoming true does nothing";
}

TEST_F(FilesPageFixture, ToolbarFormAndBreadcrumb)
{
    EXPECT_TRUE(FilesGridView::isCompactToolbar(759));
    EXPECT_FALSE(FilesGridView::isCompactToolbar(760));
    EXPECT_EQ(FilesGridView::breadcrumbWidth(759), 759 - 132 - 80 - 24 - 8);
    EXPECT_EQ(FilesGridView::breadcrumbWidth(760), 760 - 230 - 176 - 36 - 16);
    EXPECT_EQ(FilesGridView::breadcrumbWidth(300), 180) << "never narrower than 180";

    const auto seg = [](const QString &t) { return FilePathSegment{t, QUrl::fromLocalFile("/r/" + t)}; };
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
    std::unique_ptr<QMenu> menu(bar->buildAncestorsMenu(nullptr));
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
    p.resize(820, 520);
    EXPECT_EQ(bar->searchField()->width(), 230);
    EXPECT_EQ(bar->sortButton()->width(), 88);
    // Both toolbar forms, deep in the folders, in the island's default and
    // narrowest page.
    p.navigateToDirectory(deep);
    scheduler.advance(0.13);
    ASSERT_TRUE(settle(*provider));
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
        QWidget *target = under ? under : bar;
        QHelpEvent help(QEvent::ToolTip, target->mapFrom(bar, c.at), bar->mapToGlobal(c.at));
        QApplication::sendEvent(target, &help);
        const bool showsPath = QToolTip::isVisible() && QToolTip::text() == provider->currentDirectoryPath();
        EXPECT_EQ(showsPath, c.showsPath) << c.where << " tooltip: " << QToolTip::text().toStdString();
    }
    QToolTip::hideText();
}

// Another program takes the shown folder away: the page says so at once
// (no quiet spell on the clock), instead of listing what was there.
TEST_F(FilesPageFixture, AShownFolderMovedOrDeletedElsewhereShowsTheErrorRowAtOnce)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    struct Case {
        const char *program;
        QStringList arguments;
    };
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
        ASSERT_EQ(QProcess::execute(QString::fromLatin1(c.program), c.arguments), 0) << c.program;
        // The notice comes through the event loop; the clock stands still.
        EXPECT_TRUE(QTest::qWaitFor([&] { return p.showsErrorRow(); }, TestSupport::eventBoundMs)) << c.program;
        EXPECT_TRUE(listedNames().isEmpty()) << c.program << ": the old entries are gone";
        EXPECT_TRUE(provider->loadError().value_or(QString()).contains("Shown")) << c.program;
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
    EXPECT_EQ(titles, (QStringList{"名称", "日期", "大小", "类型"}));
    sort->actions()[2]->trigger();
    EXPECT_EQ(provider->sortOption(), FileSortOption::size);
    EXPECT_EQ(p.toolbar()->sortButton()->title(), "大小");
    std::unique_ptr<QMenu> category(p.toolbar()->buildCategoryMenu(nullptr));
    ASSERT_EQ(category->actions().size(), 8);
    category->actions()[1]->trigger();
    EXPECT_EQ(provider->category(), FileCategory::image);
    EXPECT_EQ(p.toolbar()->categoryButton()->accessibleName(), "分类：图片");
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
    QLineEdit elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    elsewhere.setFocus();
    if (QApplication::focusWidget() == &elsewhere) {
        EXPECT_FALSE(key(Qt::Key_Space)) << "a focused text field anywhere";
    }
}

TEST_F(FilesPageFixture, ARightClickSelectsTheFileItsMenuActsOn)
{
    file("a.txt", "x", 1000);
    file("b.txt", "x", 2000);
    provider->setSortOption(FileSortOption::name);
    FilesGridView &p = makePage();
    p.selectFile(*visible("a.txt"));
    QWidget *viewport = p.gridArea()->viewport();
    const QPoint at = frameOf("b.txt").center().toPoint();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    EXPECT_EQ(p.selectedFileIDs(), QSet<QString>{root + "/b.txt"}) << "the highlight stayed on a.txt";
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    menu->actions().first()->trigger(); // "从列表移除"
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
    p.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    p.show();
    settle(*provider);
    scheduler.runPending();
    QWidget *viewport = p.gridArea()->viewport();
    const QPointF at = frameOf("a.txt").center();
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    EXPECT_EQ(p.selectedFileIDs(), QSet<QString>{root + "/a.txt"});
    EXPECT_EQ(keyboardRequests.value(keyboardRequests.size() - 1), true) << "the island is asked for the keyboard";
}

TEST_F(FilesPageFixture, SpacePreviewsTheFirstSelectedInDisplayOrder)
{
    file("a.txt");
    file("b.txt");
    provider->setSortOption(FileSortOption::name);
    FilesGridView &p = makePage();
    p.selectFile(*visible("b.txt"));
    provider->setSortOption(FileSortOption::name); // the selection survives a re-sort
    ASSERT_TRUE(key(Qt::Key_Space));
    EXPECT_EQ(p.previewFile()->name, "b.txt");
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
    QKeyEvent shiftSpace(QEvent::KeyPress, Qt::Key_Space, Qt::ShiftModifier, " ");
    QApplication::sendEvent(&p, &shiftSpace);
    EXPECT_FALSE(p.previewFile());
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(&p, &space);
    EXPECT_TRUE(p.previewFile());
}

// A video gets the picture of the system's thumbnailer in place of the icon.
TEST_F(FilesPageFixture, APreviewedVideoShowsItsThumbnailInsteadOfTheIcon)
{
    if (!FreedesktopThumbnails::forMimeType(QStringLiteral("video/x-msvideo"), FreedesktopThumbnails::installed()))
        GTEST_SKIP() << "no thumbnailer for videos is installed";
    TestSupport::writeFile(root + "/clip.avi", motionJpegAvi(QColor(30, 200, 40)));
    FilesGridView &p = makePage();
    const auto clip = visible("clip.avi");
    ASSERT_TRUE(clip);
    QSignalSpy shown(p.previewOverlay(), &FilePreviewOverlay::thumbnailShown);
    p.setPreviewFile(*clip);
    EXPECT_EQ(p.previewOverlay()->shownKind(), FilePreviewKind::icon) << "the icon until the picture is there";
    ASSERT_TRUE(shown.wait(TestSupport::eventBoundMs));
    EXPECT_EQ(p.previewOverlay()->shownKind(), FilePreviewKind::thumbnail);
    p.setPreviewFile(std::nullopt);

    // Its cell shows the same picture in place of the generic icon.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clip->artwork->thumbnail().has_value(); }, TestSupport::eventBoundMs))
        << "the cell has no picture";
    const QImage picture = *clip->artwork->thumbnail();
    EXPECT_EQ(picture.deviceIndependentSize(), QSizeF(56, 42)) << "fitted into the cell's 56 points";
    const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    EXPECT_LT(std::abs(centre.green() - 200) + std::abs(centre.red() - 30) + std::abs(centre.blue() - 40), 40)
        << "the video's own frame, not an icon: " << centre.name().toStdString();
    EXPECT_EQ(clip->isPreviewable, false) << "still opened by its application";
}

// A picture is decoded off the main thread: its icon shows until then, the
// picture of a file no longer shown is dropped, and an undecodable one
// ends in the failure text.
TEST_F(FilesPageFixture, APictureIsDecodedOffTheMainThreadAndAStaleOneIsDropped)
{
    const auto writePicture = [&](const QString &name, const QColor &color) {
        QImage image(1600, 1200, QImage::Format_RGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(root + "/" + name));
    };
    writePicture("red.png", Qt::red);
    writePicture("blue.png", Qt::blue);
    {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(64, 64, QImage::Format_RGB32).save(&buffer, "PNG");
        TestSupport::writeFile(root + "/cut.png", png.left(60)); // a header, then nothing
    }
    FilesGridView &p = makePage();
    FilePreviewOverlay *overlay = p.previewOverlay();
    const auto centreColour = [&] {
        QWidget *content = overlay->contentView();
        return content ? content->grab().toImage().pixelColor(content->width() / 2, content->height() / 2)
                       : QColor();
    };
    QSignalSpy shown(overlay, &FilePreviewOverlay::pictureShown);
    p.setPreviewFile(*visible("red.png"));
    EXPECT_EQ(overlay->shownKind(), FilePreviewKind::image);
    EXPECT_NE(centreColour(), QColor(Qt::red)) << "decoded on the main thread";
    p.setPreviewFile(*visible("blue.png"));
    ASSERT_TRUE(shown.wait(60000));
    EXPECT_EQ(centreColour(), QColor(Qt::blue));
    // The red picture's decoding has ended and its result was delivered.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(centreColour(), QColor(Qt::blue)) << "the stale picture replaced the shown one";
    EXPECT_EQ(shown.size(), 1);

    p.setPreviewFile(*visible("cut.png"));
    ASSERT_EQ(overlay->shownKind(), FilePreviewKind::image) << "its header reads as a picture";
    ASSERT_TRUE(shown.wait(60000));
    EXPECT_EQ(overlay->shownKind(), FilePreviewKind::failure);
    auto *label = qobject_cast<QLabel *>(overlay->contentView());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromUtf8("无法打开快速查看。"));
    p.setPreviewFile(std::nullopt);
}

// A thumbnailer that takes its time (here: until the test lets it read)
// holds threads of the previews' own, never of Qt's global pool, which
// painting waits for.
TEST_F(FilesPageFixture, PreviewsWhoseThumbnailerHangsLeaveQtsGlobalPoolFree)
{
    QTemporaryDir scratch;
    const QString gate = scratch.filePath("gate");
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    const QString thumbnailer = AppIdentity::xdgDataHome() + "/thumbnailers/tarrowin-test-slow.thumbnailer";
    TestSupport::writeFile(thumbnailer, "[Thumbnailer Entry]\nTryExec=dd\nExec=dd if=" + QFile::encodeName(gate)
                                            + " of=%o status=none\nMimeType=application/octet-stream;\n");
    // Open ends for writing: a thumbnailer reads on (and waits) while one
    // is open; closing them all gives it the end of the file (no picture).
    QList<int> writers;
    const auto release = [&gate, &writers] {
        for (const int fd : std::as_const(writers))
            ::close(fd);
        writers.clear();
        for (int i = 0; i < 100; ++i) {
            const int fd = ::open(QFile::encodeName(gate).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                break;
            ::close(fd);
        }
    };
    const auto cleanUp = qScopeGuard([&] {
        // A thumbnailer still queued opens the pipe later: release it too.
        for (int round = 0; round < 300; ++round) {
            release();
            if (FreedesktopThumbnails::pool().waitForDone(200))
                break;
        }
        QFile::remove(thumbnailer);
    });
    // A writer opens the pipe without blocking only while a thumbnailer has
    // it open for reading; the writer is kept open, so it keeps waiting.
    const auto thumbnailerWaits = [&gate, &writers] {
        const int fd = ::open(QFile::encodeName(gate).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            writers.append(fd);
        return fd >= 0;
    };

    for (const char *name : {"a.bin", "b.bin", "c.bin"})
        file(QString::fromLatin1(name), QByteArray("\x01\x02\x03", 3));
    FilesGridView &p = makePage();
    for (const char *name : {"a.bin", "b.bin", "c.bin"}) {
        const auto item = visible(QString::fromLatin1(name));
        ASSERT_TRUE(item) << name;
        p.setPreviewFile(*item);
    }
    ASSERT_TRUE(QTest::qWaitFor(thumbnailerWaits, 60000)) << "a thumbnailer started";
    // Qt's pool finishes all it was given while the thumbnailers still wait.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    EXPECT_TRUE(thumbnailerWaits()) << "the thumbnailers never ran on Qt's global pool";
    p.setPreviewFile(std::nullopt);
}

// Names that are not UTF-8 preview as any other: the card reads the file by
// its bytes.
TEST_F(FilesPageFixture, FilesWhoseNamesAreNotUtf8ShowTheirPictureAndPreview)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    const auto writeNative = [&](const QByteArray &name, const QByteArray &bytes) {
        const QByteArray path = QFile::encodeName(root) + "/" + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    };
    writeNative("caf\xe9.png", png);
    writeNative("notes \xff.txt", "hello, shelf\n");
    FilesGridView &p = makePage();
    // The picture's tile shows its thumbnail, read by the name's bytes.
    std::optional<StagingFileItem> picture;
    for (const StagingFileItem &listed : provider->filteredFiles())
        if (listed.name.endsWith(QLatin1String(".png")))
            picture = listed;
    ASSERT_TRUE(picture && picture->artwork);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture->artwork->isLoaded(); }, TestSupport::eventBoundMs));
    ASSERT_TRUE(picture->artwork->thumbnail()) << "the tile shows the picture";
    EXPECT_EQ(picture->artwork->thumbnail()->pixelColor(4, 4), QColor(Qt::red));
    struct Case {
        const char *suffix;
        FilePreviewKind kind;
    };
    for (const Case &c : {Case{".png", FilePreviewKind::image}, Case{".txt", FilePreviewKind::text}}) {
        SCOPED_TRACE(c.suffix);
        std::optional<StagingFileItem> item;
        for (const StagingFileItem &listed : provider->filteredFiles())
            if (listed.name.endsWith(QLatin1String(c.suffix)))
                item = listed;
        ASSERT_TRUE(item);
        ASSERT_FALSE(item->nativePath.isEmpty()) << "listed by its bytes";
        QSignalSpy pictureShown(p.previewOverlay(), &FilePreviewOverlay::pictureShown);
        p.setPreviewFile(*item);
        ASSERT_TRUE(p.previewFile());
        if (c.kind == FilePreviewKind::image) {
            ASSERT_TRUE(pictureShown.wait(60000)) << "the picture is decoded";
        }
        EXPECT_EQ(p.previewOverlay()->shownKind(), c.kind);
        p.setPreviewFile(std::nullopt);
    }
}

TEST_F(FilesPageFixture, DoubleClicksOpenFoldersPreviewOrTheDefaultApplication)
{
    folder("Sub");
    TestSupport::writeFile(root + "/pic.png", QByteArray());
    {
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

    opener.succeeds = false;
    p.cellDoubleClicked(*visible("data.bin"));
    EXPECT_EQ(opener.opened, QStringList{root + "/data.bin"});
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
    ASSERT_EQ(::rename(QFile::encodeName(root + "/Sub/inner.txt").constData(),
                       QByteArray(QFile::encodeName(root) + "/Sub/Dossi\xe9/inner.txt").constData()), 0);
    provider->load();
    ASSERT_TRUE(settle(*provider));
    const auto odd = visible("Dossi" + QString(QChar::ReplacementCharacter));
    ASSERT_TRUE(odd);
    p.cellDoubleClicked(*odd);
    scheduler.advance(0.13);
    ASSERT_TRUE(settle(*provider));
    EXPECT_EQ(provider->loadError(), std::nullopt);
    EXPECT_EQ(provider->currentDirectory().toEncoded(), QUrl::fromLocalFile(root).toEncoded() + "/Sub/Dossi%E9");
    EXPECT_TRUE(visible("inner.txt")) << "its entries are listed";
}

TEST_F(FilesPageFixture, TrashAsksFirstAndOnlyAConfirmationMovesTheFile)
{
    file("a.txt");
    FilesGridView &p = makePage();
    trash->answersAtOnce = true;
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !trash->requests.isEmpty(); }, TestSupport::eventBoundMs));
    ASSERT_EQ(trash->requests.size(), 1);
    EXPECT_EQ(trash->requests[0].path, root + "/a.txt");
}

TEST_F(FilesPageFixture, TheAuthorisationCardCallsBack)
{
    QDir(root).removeRecursively();
    FileDataLocation unauthorised = location;
    unauthorised.bookmark.reset();
    provider->useLocation(unauthorised);
    location = unauthorised;
    FilesGridView &p = makePage();
    ASSERT_EQ(p.content(), Content::authorization);
    EXPECT_TRUE(p.authorizationCard()->isVisible());
    EXPECT_LE(p.authorizationCard()->cardRect().width(), 488);
    EXPECT_TRUE(LayoutCheck::clean(&p, {QSize(900, 366), QSize(700, 366)}));
    p.authorizationCard()->defaultButton()->click();
    p.authorizationCard()->chooseButton()->click();
    EXPECT_EQ(authorizationRequests, (QList<bool>{true, false}));
}

} // namespace
