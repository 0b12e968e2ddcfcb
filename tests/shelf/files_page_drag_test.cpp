/*
 * Drives the grid's drag handling over real files in a temporary root and checks what each gesture
 * leads to: a selection, a move into a folder, a send or a drag out to another application.
 * Gestures reach the drag object in two ways, as mouse events on the grid's viewport or as direct
 * calls with a start and a current point. Both go through the page, so a test calls makePage()
 * before either. Outcomes are read from the drag's own state, the disk, and the fixture's
 * recording sender and drag starter. Animations move only when a test advances the scheduler's
 * clock.
 */
#include "FilesPageFixture.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QScrollBar>

#include "shelf/page/FilesGridArea.h"
#include "support/TestSupport.h"

namespace {

// Two folders and two text files, sorted by name. Tests that need a longer list add files before
// they make the page.
struct FilesDragFixture : FilesPageFixture {
    void SetUp() override
    {
        FilesPageFixture::SetUp();
        folder("Folder");
        folder("Other");
        file("a.txt", "alpha");
        file("b.txt", "beta");
        provider->setSortOption(FileSortOption::name);
    }
    // Delivers the event synchronously, so its effects can be checked on the next line. The button
    // is the left one for moves too; `buttons` is the state after the event, hence NoButton for a
    // release.
    void mouse(QEvent::Type type, const QPointF &at, Qt::MouseButtons buttons)
    {
        QWidget *viewport = page->gridArea()->viewport();
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
    // Takes the entry up and carries it to `to`. The first change, 5 points to the right, passes
    // the 4-point threshold; the second keeps the same start, so it continues that gesture. The
    // gesture is left open: the caller ends it, or the system drag takes it over.
    void startDrag(const QString &name, const QPointF &to)
    {
        const QPointF start = frameOf(name).center();
        page->drag().dragGestureChanged(start, start + QPointF(5, 0));
        page->drag().dragGestureChanged(start, to);
    }
};

TEST_F(FilesDragFixture, UnderFourPointsThePressOnlySelects)
{
    FilesGridView &p = makePage();
    const QPointF at = frameOf("a.txt").center();
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    EXPECT_EQ(p.selectedFileIDs(), QSet<QString>{root + "/a.txt"}) << "selected on press";
    // The distance is measured straight: 2.5 across and 2.5 down is about 3.54, under 4, though
    // the two sum to 5.
    mouse(QEvent::MouseMove, at + QPointF(2.5, 2.5), Qt::LeftButton);
    EXPECT_FALSE(p.drag().isDraggingFile());
    mouse(QEvent::MouseButtonRelease, at + QPointF(2.5, 2.5), Qt::NoButton);
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    // Exactly 4 points is enough to start the drag.
    mouse(QEvent::MouseMove, at + QPointF(4, 0), Qt::LeftButton);
    EXPECT_TRUE(p.drag().isDraggingFile());
    EXPECT_EQ(p.drag().dragSourceFile()->name, "a.txt");
    mouse(QEvent::MouseButtonRelease, at + QPointF(4, 0), Qt::NoButton);
    EXPECT_FALSE(p.drag().isDraggingFile()) << "released over no folder: cancelled";
    EXPECT_TRUE(QFileInfo::exists(root + "/a.txt"));
}

// Whether a gesture may drag is decided by where it starts. The refusal lasts until the gesture
// ends, and only then is the next start judged afresh.
TEST_F(FilesDragFixture, AGestureStartingOffTheCellsIsIgnoredToItsEnd)
{
    FilesGridView &p = makePage();
    const QRectF a = frameOf("a.txt");
    // Cell 0 is the inline send cell, which is no entry and so cannot be dragged.
    const QRectF send = *p.geometry().cellFrame(0);
    const QPointF starts[] = {send.center(), QPointF(10, 40), a.topRight() + QPointF(5, 0), QPointF(400, 400)};
    for (const QPointF &start : starts) {
        // 6 points is past the drag threshold, so only the start point can be the reason that
        // nothing is dragged.
        p.drag().dragGestureChanged(start, start + QPointF(6, 0));
        EXPECT_TRUE(p.drag().ignoresCurrentDragGesture()) << start.x() << "," << start.y();
        p.drag().dragGestureChanged(start, a.center());
        EXPECT_FALSE(p.drag().isDraggingFile()) << "even when it later crosses an entry";
        p.drag().dragGestureEnded(a.center());
        EXPECT_FALSE(p.drag().ignoresCurrentDragGesture());
    }
}

// The zone that keeps a target is larger than the one that takes it, so a pointer trembling at the
// border does not make the highlight flicker.
TEST_F(FilesDragFixture, AFolderIsEnteredInItsMiddleAndKeptInALargerZone)
{
    FilesGridView &p = makePage();
    const QRectF f = frameOf("Folder");
    const QPointF c = f.center();
    // The entry zone reaches 24 points to each side of the centre and 23 up and down, so 25 is
    // just outside.
    startDrag("a.txt", c + QPointF(25, 0));
    EXPECT_FALSE(p.drag().moveToFolderTargetID()) << "outside the middle 48 × 46";
    struct Step {
        QPointF offset;
        bool target;
    };
    // The steps run in order, each starting from the target the one before left. The keep zone
    // reaches 32 across and 31 down: {0, 30} is kept because the folder is already the target,
    // while {0, 24}, nearer the centre, is refused because {33, 0} had just lost it.
    const Step steps[] = {
        {{23, 0}, true},   // entered
        {{31, 0}, true},   // kept within 64 × 62
        {{0, 30}, true},
        {{33, 0}, false},  // left the keep zone
        {{0, 24}, false},  // not re-entered below ±23
        {{0, 22}, true},
        {{0, -32}, false},
    };
    for (const Step &s : steps) {
        p.drag().dragGestureChanged(frameOf("a.txt").center(), c + s.offset);
        EXPECT_EQ(p.drag().moveToFolderTargetID().has_value(), s.target) << s.offset.x() << "," << s.offset.y();
    }
    // The last step left the folder without the target, so it is entered again before the release.
    p.drag().dragGestureChanged(frameOf("a.txt").center(), c);
    p.drag().dragGestureEnded(c);
    EXPECT_FALSE(p.drag().isDraggingFile());
    // The move finishes after the release returns, so the file is waited for; its absence from the
    // root then shows it was moved, not copied.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(root + "/Folder/a.txt"); }, TestSupport::eventBoundMs));
    EXPECT_FALSE(QFileInfo::exists(root + "/a.txt"));
}

TEST_F(FilesDragFixture, CanMoveNeverIntoItselfOrASubFolder)
{
    // Only the path and the directory flag are set; the paths under /r need not exist.
    const auto item = [](const QString &path, bool dir) {
        StagingFileItem i;
        i.id = path;
        i.isDirectory = dir;
        return i;
    };
    struct Case {
        std::optional<StagingFileItem> item;
        StagingFileItem folder;
        bool expected;
    };
    // /r/FG begins with the same letters as /r/F but is its sibling, so comparing bare prefixes
    // would wrongly refuse it. Moving a sub-folder up into its parent is allowed.
    const Case cases[] = {
        {std::nullopt, item("/r/F", true), false},
        {item("/r/a.txt", false), item("/r/F", true), true},
        {item("/r/a.txt", false), item("/r/b.txt", false), false},
        {item("/r/F", true), item("/r/F", true), false},
        {item("/r/F", true), item("/r/F/Sub", true), false},
        {item("/r/F", true), item("/r/F/Sub/Deeper", true), false},
        {item("/r/F", true), item("/r/FG", true), true},
        {item("/r/F/Sub", true), item("/r/F", true), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FilesGridDrag::canMove(c.item, c.folder), c.expected)
            << (c.item ? c.item->id.toStdString() : "none") << " → " << c.folder.id.toStdString();

    FilesGridView &p = makePage();
    // The pointer is at the folder's very centre, inside the entry zone, so only the rule above
    // keeps it from becoming the target.
    startDrag("Folder", frameOf("Folder").center());
    EXPECT_FALSE(p.drag().moveToFolderTargetID()) << "a folder over itself";
    p.drag().dragGestureEnded(frameOf("Folder").center());
    EXPECT_TRUE(QFileInfo(root + "/Folder").isDir());
}

TEST_F(FilesDragFixture, AFolderLosesItsTargetLookOnceAFileWasDroppedOnIt)
{
    FilesGridView &p = makePage();
    QWidget *viewport = p.gridArea()->viewport();
    // All four entries' pictures must be in first, or one arriving later would change the folder's
    // look between the two grabs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.gridArea()->loadedArtworkCount() >= 4; }, TestSupport::eventBoundMs));
    scheduler.advance(2);
    // The folder's picture, above its name (whose text the move may change).
    const auto folderPicture = [&] {
        return viewport->grab(frameOf("Folder").adjusted(0, 0, 0, -30).toAlignedRect()).toImage();
    };
    const QImage before = folderPicture();
    startDrag("b.txt", frameOf("Folder").center());
    ASSERT_TRUE(p.drag().moveToFolderTargetID());
    scheduler.advance(1);
    ASSERT_NE(folderPicture(), before) << "the folder shows it takes the file";
    p.drag().dragGestureEnded(frameOf("Folder").center());
    // The move ends in its own time and the cell leaves by animation, so the clock is advanced a
    // little on each poll.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            scheduler.advance(0.05);
            return !visible("b.txt");
        },
        TestSupport::eventBoundMs));
    scheduler.advance(2);
    EXPECT_EQ(folderPicture(), before) << "the folder looks as before the drag";
}

TEST_F(FilesDragFixture, TheSendCellClearsTheFolderHighlightAndSendsOnDrop)
{
    FilesGridView &p = makePage();
    startDrag("a.txt", frameOf("Folder").center());
    ASSERT_TRUE(p.drag().moveToFolderTargetID());
    const QPointF send = p.geometry().cellFrame(0)->center();
    p.drag().dragGestureChanged(frameOf("a.txt").center(), send);
    EXPECT_TRUE(p.drag().isSendTargeted());
    EXPECT_FALSE(p.drag().moveToFolderTargetID());
    p.drag().dragGestureEnded(send);
    ASSERT_EQ(sender.sent.size(), 1);
    EXPECT_EQ(sender.sent[0], QList<QUrl>{QUrl::fromLocalFile(root + "/a.txt")});
    EXPECT_FALSE(p.drag().isDraggingFile());
    EXPECT_FALSE(p.drag().isSendTargeted());

    // Released outside the grid and off the send cell: nothing, even right after targeting it.
    startDrag("b.txt", send);
    ASSERT_TRUE(p.drag().isSendTargeted());
    // The release point decides, not the last target: the send cell was still targeted, yet the
    // count of sends stays at 1.
    p.drag().dragGestureEnded(QPointF(-5, 2000));
    EXPECT_EQ(sender.sent.size(), 1);
}

TEST_F(FilesDragFixture, CarryingAFileFarEnoughPastThreeEdgesDragsItOut)
{
    FilesGridView &p = makePage();
    QList<std::pair<bool, std::optional<QString>>> told;
    p.externalDragController().onDragStateChanged = [&](bool on, std::optional<QString> name) { told.append({on, name}); };
    const QSizeF area = p.geometry().areaSize();
    ASSERT_GT(area.width(), 0);
    struct Case {
        QPointF point;
        bool out;
    };
    // The file must be more than 28 points past the left, right or bottom edge: -28 stays in the
    // grid, -29 goes out.
    const Case cases[] = {
        {{-28, 50}, false},
        {{-29, 50}, true},
        {{area.width() + 29, 50}, true},
        {{area.width() + 28, 50}, false},
        {{200, area.height() + 29}, true},
        {{200, -500}, false}, // the top never
    };
    int drags = 0;
    for (const Case &c : cases) {
        // Each round needs a finished gesture before it: the case that stays in ends it by a
        // release, the one that goes out by the end of the system drag.
        startDrag("a.txt", c.point);
        if (c.out)
            ++drags;
        EXPECT_EQ(starter.urls.size(), drags) << c.point.x() << "," << c.point.y();
        if (c.out) {
            // The system drag runs on after the gesture handed it the file.
            EXPECT_FALSE(p.drag().isDraggingFile());
            EXPECT_TRUE(p.drag().ignoresCurrentDragGesture());
            EXPECT_TRUE(p.externalDragController().isDragging());
            EXPECT_TRUE(p.externalDragController().holdsDirectoryAccess());
            starter.finish();
            EXPECT_FALSE(p.drag().ignoresCurrentDragGesture()) << "the drag took the release";
            EXPECT_FALSE(p.externalDragController().isDragging());
            EXPECT_FALSE(p.externalDragController().holdsDirectoryAccess());
        } else {
            EXPECT_TRUE(p.drag().isDraggingFile());
            p.drag().dragGestureEnded(c.point);
        }
    }
    ASSERT_EQ(starter.urls.size(), 3);
    EXPECT_EQ(starter.urls[0], QList<QUrl>{QUrl::fromLocalFile(root + "/a.txt")});
    EXPECT_EQ(starter.internalIDs[0], root + "/a.txt");
    EXPECT_EQ(starter.texts[0], root + "/a.txt");
    EXPECT_EQ(starter.pictureSize, QSizeF(44, 44));
    // The hot spot is the centre of the 44-point picture.
    EXPECT_EQ(starter.hotSpot, QPoint(22, 22));
    // Three drags out, each told once at its start with the name and once at its end without one.
    ASSERT_EQ(told.size(), 6);
    EXPECT_EQ(told[0], (std::pair<bool, std::optional<QString>>{true, QString("a.txt")}));
    EXPECT_EQ(told[1], (std::pair<bool, std::optional<QString>>{false, std::nullopt}));
    EXPECT_TRUE(QFileInfo::exists(root + "/a.txt")) << "a drag out copies";
}

TEST_F(FilesDragFixture, ADragOutOutlivesItsPageAndHoldsTheFolderToItsEnd)
{
    FilesGridView &p = makePage();
    // No picture is being read (which holds the folder too).
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.gridArea()->loadedArtworkCount() >= 4; }, TestSupport::eventBoundMs));
    // A weak pointer does not keep the access alive itself, so its expiry shows when the last
    // holder let go.
    const std::weak_ptr<FileDataAccess> access = provider->directoryAccess();
    ASSERT_FALSE(access.expired());
    QList<bool> told;
    p.externalDragController().onDragStateChanged = [&](bool on, std::optional<QString>) { told << on; };
    startDrag("a.txt", QPointF(-40, 50));
    ASSERT_EQ(starter.running.size(), 1);
    // The island closes while the drag runs: the page and its shelf model go.
    page.reset();
    provider.reset();
    EXPECT_FALSE(access.expired()) << "the drag keeps the folder open for the receiver";
    starter.finish();
    EXPECT_TRUE(access.expired()) << "and lets it go when it ends";
    // With the page gone, the end of the drag is no longer told. `p` must not be used after the
    // reset.
    EXPECT_EQ(told, QList<bool>{true});
}

TEST_F(FilesDragFixture, TheFloatingSendCellShowsOnlyDuringAnInGridDragWhenScrolledOut)
{
    for (int i = 0; i < 40; ++i)
        file(QString("n%1.txt").arg(i, 2, 10, QChar('0')));
    FilesGridView &p = makePage();
    QScrollBar *bar = p.gridArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100);
    bar->setValue(100);
    EXPECT_TRUE(p.geometry().isInlineSendCellScrolledOut());
    EXPECT_FALSE(p.drag().shouldShowFloatingSendCell()) << "no drag";
    const QString name = provider->filteredFiles().at(8).name;
    startDrag(name, frameOf(name).center() + QPointF(10, 0));
    ASSERT_TRUE(p.drag().isDraggingFile());
    EXPECT_TRUE(p.drag().shouldShowFloatingSendCell());
    // The drop target moves along with the cell that is shown.
    EXPECT_EQ(p.drag().sendTargetFrame(), p.geometry().floatingSendFrame());
    const QPointF floating = p.geometry().floatingSendFrame().center();
    p.drag().dragGestureChanged(frameOf(name).center(), floating);
    EXPECT_TRUE(p.drag().isSendTargeted());
    p.drag().dragGestureEnded(floating);
    ASSERT_EQ(sender.sent.size(), 1);
    EXPECT_EQ(sender.sent[0][0].fileName(), name);
    // The inline cell is still scrolled out here; the end of the drag alone hides the floating
    // one.
    EXPECT_FALSE(p.drag().shouldShowFloatingSendCell());
    bar->setValue(0);
    EXPECT_FALSE(p.geometry().isInlineSendCellScrolledOut());
}

TEST_F(FilesDragFixture, OnlyTheVisibleRowsHoldCellsAndArtwork)
{
    for (int i = 0; i < 200; ++i)
        file(QString("m%1.txt").arg(i, 3, 10, QChar('0')));
    FilesGridView &p = makePage();
    const int built = p.gridArea()->builtCellIDs().size();
    EXPECT_GT(built, 0);
    EXPECT_LT(built, 60) << "only rows in and near view exist";
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.gridArea()->loadedArtworkCount() >= built; }, TestSupport::eventBoundMs));
    QScrollBar *bar = p.gridArea()->verticalScrollBar();
    // Steps of 200 bring the rows between into view on the way, so their cells get built and have
    // artwork to release.
    for (int y = 0; y <= bar->maximum(); y += 200)
        bar->setValue(y);
    // The loop can stop short of the end: with a maximum of 1050 its last value is 1000.
    bar->setValue(bar->maximum());
    // There are 204 entries, so artwork kept for every row passed could go well over 60.
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.gridArea()->loadedArtworkCount() <= 60; }, TestSupport::eventBoundMs))
        << "artwork of cells that left is released";
}

} // namespace
