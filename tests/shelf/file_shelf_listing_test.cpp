/*
 * Checks how a shelf folder is listed and kept up to date, against real files on disk. Most tests
 * put files under the fixture's root, start a load on the provider and let the event loop run
 * until it settles, then read the items, the error or the authorisation state. The load generation
 * is the common yardstick: it shows whether a call started a load, and a result from an older
 * generation must not be applied. Folder watching uses real change notices, but its delay runs on
 * the fixture's scheduler, which moves only when a test advances it.
 */
#include "ShelfModelFixture.h"
#include "shelf/ShelfListing.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QSignalSpy>

#include <sys/stat.h>

#include <functional>

TEST(FileShelfKinds, KindTextsFollowTheMimeType)
{
    // The second row gives a folder an image type to show that the directory flag wins over the
    // type. An empty or unknown type falls back to the plain file text, and so do types such as
    // octet-stream and sharedlib, which name no kind a user would know.
    struct Case {
        const char *type;
        bool isDirectory;
        const char *kind;
    } cases[] = {
        {"inode/directory", true, "文件夹"},
        {"image/png", true, "文件夹"},
        {"", false, "文件"},
        {"application/x-no-such-type", false, "文件"},
        {"image/jpeg", false, "图片"},
        {"image/svg+xml", false, "图片"},
        {"video/mp4", false, "视频"},
        {"audio/mpeg", false, "音频"},
        {"application/pdf", false, "PDF"},
        {"text/plain", false, "文档"},
        {"text/x-c++src", false, "文档"},
        {"application/rtf", false, "文档"},
        {"text/html", false, "文档"},
        {"application/zip", false, "压缩包"},
        {"application/vnd.oasis.opendocument.text", false, "文档"},
        {"application/vnd.oasis.opendocument.spreadsheet", false, "文档"},
        {"application/vnd.oasis.opendocument.presentation", false, "文档"},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", false, "文档"},
        {"application/x-tar", false, "压缩包"},
        {"application/x-compressed-tar", false, "压缩包"},
        {"application/x-xz", false, "压缩包"},
        {"application/x-7z-compressed", false, "压缩包"},
        {"application/vnd.rar", false, "压缩包"},
        {"application/x-executable", false, "应用"},
        {"application/x-desktop", false, "应用"},
        {"application/vnd.appimage", false, "应用"},
        {"application/octet-stream", false, "文件"},
        {"application/json", false, "文档"},
        {"application/x-sharedlib", false, "文件"},
        {"application/x-shellscript", false, "文档"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShelfListing::kindString(c.type, c.isDirectory), QString::fromUtf8(c.kind)) << c.type;
}

TEST_F(ShelfModelFixture, DefaultLocationNeedsAuthorizationAndStartsNoLoad)
{
    // A separate provider that is never given a location here, so it stands at the default folder
    // before any authorisation.
    FileDataProvider fresh(services());
    EXPECT_EQ(fresh.currentDirectoryPath(), QDir::cleanPath(FileDataLocation::defaultLocation().url.toLocalFile()));
    QSignalSpy loading(&fresh, &FileDataProvider::isLoadingChanged);
    fresh.load();
    // Checked straight after load() with no waiting: the refusal is decided within the call, and
    // the loading flag never changes, not even briefly.
    EXPECT_TRUE(fresh.needsAuthorization());
    EXPECT_FALSE(fresh.isLoading());
    EXPECT_TRUE(fresh.files().isEmpty());
    EXPECT_EQ(loading.count(), 0) << "no task started";
}

TEST_F(ShelfModelFixture, ListsEntriesWithTheirValuesButNotDotFiles)
{
    // The bytes are no real JPEG and the suffix is in capitals, so the image type expected below
    // can only come from a name match that ignores case. The fixed time lets the date be compared
    // exactly.
    file("photo.JPG", QByteArray(2048, 'j'), 1700000000);
    file("notes", "abc");
    file(".hidden", "h");
    file("paper.pdf", "%PDF");
    folder("Projects");
    ASSERT_TRUE(loadAndSettle());
    EXPECT_FALSE(provider->loadError());
    EXPECT_TRUE(provider->hasDirectoryAccess());
    QStringList names = listedNames();
    // Sorted here because this test is not about the listing's order. The sort is case-sensitive,
    // which puts "Projects" before the lower-case names.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Projects", "notes", "paper.pdf", "photo.JPG"}));

    const StagingFileItem *photo = item("photo.JPG");
    EXPECT_EQ(photo->id, root + "/photo.JPG");
    EXPECT_EQ(photo->url, QUrl::fromLocalFile(root + "/photo.JPG"));
    EXPECT_EQ(photo->size, 2048);
    EXPECT_EQ(photo->date, QDateTime::fromSecsSinceEpoch(1700000000));
    EXPECT_EQ(photo->typeIdentifier, "image/jpeg");
    EXPECT_EQ(photo->kind, "图片");
    EXPECT_TRUE(photo->isPreviewable);
    EXPECT_TRUE(item("paper.pdf")->isPreviewable);

    const StagingFileItem *projects = item("Projects");
    EXPECT_TRUE(projects->isDirectory);
    EXPECT_EQ(projects->kind, "文件夹");
    // A folder reports 0 whatever size the file system gives for the directory entry.
    EXPECT_EQ(projects->size, 0);
    EXPECT_FALSE(projects->isPreviewable);

    const StagingFileItem *notes = item("notes");
    EXPECT_EQ(notes->typeIdentifier, "") << "by name only: the content is never read";
    EXPECT_EQ(notes->kind, "文件");
    EXPECT_FALSE(notes->isPreviewable);
}

TEST_F(ShelfModelFixture, OfTwoQuickLoadsOnlyTheSecondApplies)
{
    file("a.txt");
    QSignalSpy files(provider.get(), &FileDataProvider::filesChanged);
    // Both loads start before the event loop runs again, so the first is already outdated when its
    // result could be handled. The generation goes up by exactly one for the second call, and one
    // filesChanged in total shows that only one result was applied.
    provider->load();
    const quint64 first = provider->loadGeneration();
    provider->load();
    EXPECT_EQ(provider->loadGeneration(), first + 1);
    ASSERT_TRUE(settle(*provider));
    QTest::qWait(50); // a late first result would arrive meanwhile
    EXPECT_EQ(files.count(), 1);
    EXPECT_EQ(listedNames(), QStringList{"a.txt"});
}

TEST_F(ShelfModelFixture, ACancelledLoadAppliesNothing)
{
    file("a.txt");
    provider->load();
    provider->cancelLoading();
    // The flag drops within cancelLoading() itself. The wait after it gives the abandoned listing
    // time to finish, so that a result wrongly applied would show up in the checks below.
    EXPECT_FALSE(provider->isLoading());
    QTest::qWait(100);
    EXPECT_TRUE(provider->files().isEmpty());
    EXPECT_FALSE(provider->hasDirectoryAccess());
}

TEST_F(ShelfModelFixture, AFolderThatCannotBeReadGivesTheLoadErrorAndADiagnosticsRecord)
{
    const QString gone = folder("Gone");
    ASSERT_TRUE(loadAndSettle());
    // The folder is opened while it still exists, then a file of the same name takes its place.
    // The path is therefore present but is no folder, which gives a different reason from a
    // missing one. The root is still readable, so this is a load error and not a call for
    // authorisation.
    provider->goToDirectory(QUrl::fromLocalFile(gone));
    ASSERT_TRUE(settle(*provider));
    ASSERT_TRUE(QDir(gone).removeRecursively());
    TestSupport::writeFile(gone, "now a file");
    ASSERT_TRUE(loadAndSettle());
    ASSERT_TRUE(provider->loadError());
    EXPECT_EQ(*provider->loadError(), "无法读取“Gone”：路径中有一项不是文件夹。");
    EXPECT_FALSE(provider->needsAuthorization());
    EXPECT_TRUE(provider->files().isEmpty());
    const auto recorded = diagnostics->lastError();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->module, "文件");
    EXPECT_EQ(recorded->summary, "读取文件夹失败");
}

// A folder the user chose that is not there now (a share offline, a disk
// not mounted) is said to be out of reach, and stays the shelf's folder:
// nothing offers to authorise the default folder in its place. The default
// folder gone asks for the first authorisation again, which brings it back.
TEST_F(ShelfModelFixture, AChosenFolderOutOfReachIsSaidSoAndStaysChosen)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // Each case makes a folder unreachable in its own way through takeAway, which gets the
    // folder's path. The reason also picks the expected outcome: a text means a load error with
    // that ending, null means no error but a request for authorisation.
    struct Case {
        const char *name;
        bool chosen;
        std::function<void(const QString &)> takeAway;
        const char *reason; // null: the first authorisation is asked for
    };
    const Case cases[] = {
        {"gone", true, [](const QString &path) { QDir(path).removeRecursively(); },
         "文件夹不存在，或它所在的磁盘未连接。"},
        {"a file now", true,
         [](const QString &path) {
             QDir(path).removeRecursively();
             TestSupport::writeFile(path, "x");
         },
         "它不是文件夹。"},
        {"the default one gone", false, [](const QString &path) { QDir(path).removeRecursively(); }, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileDataLocation used = location;
        QString folderPath = root;
        if (c.chosen) {
            folderPath = elsewhere.filePath(QStringLiteral("Share"));
            ASSERT_TRUE(QDir().mkpath(folderPath));
            FileDataError error;
            // The flag is false for a folder picked elsewhere and true for the default one below.
            // The location that comes back, not the bare path, is what the provider is given and
            // what it must still hold after the failure.
            const auto chosen = FileDataAccess::authorizedSelection(folderPath, false, &error);
            ASSERT_TRUE(chosen) << error.localizedDescription().toStdString();
            used = *chosen;
        } else {
            // Confirmed as the folder itself, so that it can go.
            ASSERT_TRUE(QDir().mkpath(root));
            FileDataError error;
            const auto confirmed = FileDataAccess::authorizedSelection(root, true, &error);
            ASSERT_TRUE(confirmed) << error.localizedDescription().toStdString();
            used = *confirmed;
        }
        provider->useLocation(used);
        // A first load that works shows the folder was reachable, so the later outcome comes from
        // takeAway and not from a bad setup.
        ASSERT_TRUE(loadAndSettle());
        ASSERT_FALSE(provider->loadError());
        c.takeAway(folderPath);
        // Opened anew, as when the page comes back or the program starts.
        provider->cancelLoading();
        ASSERT_TRUE(loadAndSettle());
        EXPECT_TRUE(provider->files().isEmpty());
        EXPECT_EQ(provider->location(), used) << "the choice stays";
        if (c.reason) {
            EXPECT_FALSE(provider->needsAuthorization());
            // A missing error becomes an empty string and fails the comparison, instead of an
            // empty optional being read. The message names the full path here, while a failing
            // subfolder is named by its last part only.
            EXPECT_EQ(provider->loadError().value_or(QString()),
                      QStringLiteral("无法访问所选文件夹“") + folderPath + QStringLiteral("”：")
                          + QString::fromUtf8(c.reason));
            const auto recorded = diagnostics->lastError();
            ASSERT_TRUE(recorded);
            EXPECT_EQ(recorded->summary, "读取文件夹失败");
        } else {
            EXPECT_TRUE(provider->needsAuthorization());
            EXPECT_FALSE(provider->loadError());
        }
        // The "a file now" case leaves a file at the path, and a later case using the same "Share"
        // path could not create its folder over it. Where the folder is already gone this does
        // nothing.
        QFile::remove(folderPath);
    }
}

TEST_F(ShelfModelFixture, AReauthorisedRootMovesTheCurrentDirectory)
{
    folder("Sub");
    ASSERT_TRUE(loadAndSettle());
    // Standing in a subfolder first makes the move visible: a provider that kept its current
    // directory would still be in Sub after the new location is loaded.
    provider->goToDirectory(QUrl::fromLocalFile(root + "/Sub"));
    ASSERT_TRUE(settle(*provider));
    ASSERT_EQ(provider->currentDirectoryPath(), root + "/Sub");

    // Re-authorised: the same stored folder address, but the confirmed
    // folder's root is now another one.
    FileDataLocation moved = location;
    moved.usesDocumentsFolder = false;
    moved.relativeSubpath = QStringLiteral("Tarrowin/Other");
    provider->useLocation(moved);
    ASSERT_TRUE(loadAndSettle());
    EXPECT_FALSE(provider->loadError()) << provider->loadError().value_or("").toStdString();
    EXPECT_EQ(provider->currentDirectoryPath(), QDir::cleanPath(FileDataLocation::documentsDirectory() + "/Tarrowin/Other"));
    EXPECT_TRUE(QFileInfo(provider->currentDirectoryPath()).isDir()) << "the root is created";
}

TEST_F(ShelfModelFixture, NavigationStaysInsideTheRoot)
{
    folder("A/B");
    ASSERT_TRUE(loadAndSettle());
    EXPECT_TRUE(provider->pathSegments().isEmpty());

    // The third path begins with the root's own text and then climbs out through "..", so
    // comparing prefixes without resolving the path would let it in. A refused call leaves both
    // the directory and the generation as they were.
    for (const QString &outside : QStringList{QFileInfo(root).path(), "/tmp", root + "/../FileDataX"}) {
        const quint64 generation = provider->loadGeneration();
        provider->goToDirectory(QUrl::fromLocalFile(outside));
        EXPECT_EQ(provider->currentDirectoryPath(), root) << outside.toStdString();
        EXPECT_EQ(provider->loadGeneration(), generation);
    }

    // The trailing slash must not produce an empty last segment. Segments start below the root, so
    // root/A/B gives A and B, each with the address of its own folder, and the root itself gives
    // none.
    provider->goToDirectory(QUrl::fromLocalFile(root + "/A/B/"));
    ASSERT_TRUE(settle(*provider));
    const QList<FilePathSegment> segments = provider->pathSegments();
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments[0], (FilePathSegment{"A", QUrl::fromLocalFile(root + "/A")}));
    EXPECT_EQ(segments[1], (FilePathSegment{"B", QUrl::fromLocalFile(root + "/A/B")}));

    // The folder already shown, no load running: nothing, and the search stays.
    provider->setSearchText("x");
    const quint64 generation = provider->loadGeneration();
    provider->goToDirectory(QUrl::fromLocalFile(root + "/A/B"));
    EXPECT_EQ(provider->loadGeneration(), generation);
    EXPECT_EQ(provider->searchText(), "x");

    provider->goToDirectory(QUrl::fromLocalFile(root));
    // Moving to another folder clears the search within the call, before the new listing has
    // arrived.
    EXPECT_EQ(provider->searchText(), "");
    ASSERT_TRUE(settle(*provider));
    EXPECT_TRUE(provider->pathSegments().isEmpty());
}

TEST_F(ShelfModelFixture, AFileAnotherProcessCreatesAppearsAfterOneReload)
{
    ASSERT_TRUE(loadAndSettle());
    provider->setObservesDirectory(true);
    // Watching does not begin within the call that asks for it; a file created before it is in
    // place could go unnoticed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider->watchesDirectory(); }, TestSupport::eventBoundMs));
    const quint64 generation = provider->loadGeneration();
    ASSERT_EQ(QProcess::execute("touch", {root + "/from-elsewhere.txt"}), 0);
    // The change notice arrives through the event loop; the reload waits
    // for a quiet spell on the clock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.pendingCount() > 0; }, TestSupport::eventBoundMs));
    // The second file comes while the first reload is still waiting. The scheduler's clock has not
    // moved, so both changes fall into one quiet spell: at the interval less 0.01 nothing has
    // loaded, and 0.02 later, 0.01 past it, exactly one load has started.
    ASSERT_EQ(QProcess::execute("touch", {root + "/second.txt"}), 0);
    QTest::qWait(50);
    scheduler.advance(FileDataProvider::reloadQuietInterval - 0.01);
    EXPECT_EQ(provider->loadGeneration(), generation);
    scheduler.advance(0.02);
    EXPECT_EQ(provider->loadGeneration(), generation + 1);
    ASSERT_TRUE(settle(*provider));
    QStringList names = listedNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"from-elsewhere.txt", "second.txt"}));

    provider->setObservesDirectory(false);
    ASSERT_EQ(QProcess::execute("touch", {root + "/third.txt"}), 0);
    QTest::qWait(50);
    scheduler.advance(1);
    // Still the count from the single reload above: once observing is off, a new file starts no
    // load even when the clock moves on.
    EXPECT_EQ(provider->loadGeneration(), generation + 1);
}

// A listed file written in place by another program (a download growing,
// an editor writing over it) changes no entry of the folder; the listing
// still follows its size and date after a quiet spell.
TEST_F(ShelfModelFixture, AListedFileWrittenInPlaceShowsItsNewSize)
{
    // The old date is set on purpose, so that any write made during the test gives a later one.
    const QString path = file("download.part", QByteArray(10, 'x'), 1700000000);
    ASSERT_TRUE(loadAndSettle());
    provider->setObservesDirectory(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider->watchesDirectory(); }, TestSupport::eventBoundMs));
    ASSERT_TRUE(item("download.part"));
    EXPECT_EQ(item("download.part")->size, 10);
    const quint64 generation = provider->loadGeneration();
    {
        // The block closes the file, which flushes the data before the wait for the notice begins.
        // Appending 3990 bytes to the first 10 gives the 4000 expected after the reload.
        QFile grown(path);
        ASSERT_TRUE(grown.open(QIODevice::WriteOnly | QIODevice::Append));
        ASSERT_EQ(grown.write(QByteArray(3990, 'y')), 3990);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.pendingCount() > 0; }, TestSupport::eventBoundMs))
        << "the write was not noticed";
    scheduler.advance(FileDataProvider::reloadQuietInterval + 0.01);
    EXPECT_EQ(provider->loadGeneration(), generation + 1);
    ASSERT_TRUE(settle(*provider));
    ASSERT_TRUE(item("download.part"));
    EXPECT_EQ(item("download.part")->size, 4000);
    EXPECT_GT(item("download.part")->date.toSecsSinceEpoch(), 1700000000);
    provider->setObservesDirectory(false);
}

TEST_F(ShelfModelFixture, ArtworkLoadsForListedItemsAndIsDroppedForStaleOnes)
{
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.save(root + "/p.png");
    ASSERT_TRUE(loadAndSettle());
    const StagingFileItem *listed = item("p.png");
    ASSERT_TRUE(listed);
    provider->loadArtwork(*listed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed->artwork->isLoaded(); }, TestSupport::eventBoundMs));
    ASSERT_TRUE(listed->artwork->thumbnail());
    // The picture is fitted to a width of 56 with its proportions kept: 30 by 20 becomes 56 by
    // about 37.3, so small pictures are scaled up too. The size is compared in device-independent
    // units, which keeps the check the same on scaled screens.
    EXPECT_EQ(listed->artwork->thumbnail()->deviceIndependentSize(), QSizeF(56, 56 * 20.0 / 30));

    // Unloaded first, so that a loaded state at the end could only come from the second request.
    listed->artwork->unload();
    // Held by value because the reload below replaces the listing, and the final check should not
    // depend on a pointer into the old one.
    const StagingFileItem copy = *listed;
    provider->loadArtwork(copy);
    provider->load(); // a new generation: the answer is stale
    ASSERT_TRUE(settle(*provider));
    QTest::qWait(100);
    EXPECT_FALSE(copy.artwork->isLoaded());
}

