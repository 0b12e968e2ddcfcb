/*
 * Exercises moving shelf entries into folders, sending them to the trash and dragging them out,
 * from bare path rules to the bytes left on disk. The fixture tests write real files under root,
 * load the listing, then call the provider, whose callback puts the outcome into a shared
 * optional. Some refusals are there when the call returns; work on disk has to be waited for.
 * Trash requests go to a recorder that the test finishes by hand, except in the two tests that
 * drop it and rebuild the provider to use the desktop's Trash.
 */
#include "ShelfModelFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include "platform/testing/RecordingDragDataServer.h"
#include "shelf/ShelfMove.h"
#include "shelf/page/ExternalFileDragController.h"
#include "support/TestSupport.h"

namespace {
// Builds an item from a path alone, with the path as its id. Nothing is read from disk, so a test
// can name a target that is not listed or does not exist.
StagingFileItem entry(const QString &path, bool isDirectory)
{
    StagingFileItem item;
    item.id = path;
    item.name = QFileInfo(path).fileName();
    item.url = QUrl::fromLocalFile(path);
    item.isDirectory = isDirectory;
    return item;
}

QString trashHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
}
} // namespace

// The paths under /r need not exist: the two paths and the two folder flags decide. /r/F may go
// into /r/FG although one path begins with the other's text, so a bare prefix comparison would
// refuse too much; the match has to end at a separator.
TEST(ShelfMoveRules, FoldersNeverGoIntoThemselvesOrOntoFiles)
{
    struct Case {
        const char *item;
        bool itemIsFolder;
        const char *target;
        bool targetIsFolder;
        bool allowed;
    } cases[] = {
        {"/r/a.txt", false, "/r/F", true, true},
        {"/r/F", true, "/r/G", true, true},
        {"/r/F", true, "/r/F", true, false},
        {"/r/F", true, "/r/F/sub", true, false},
        {"/r/F", true, "/r/F/sub/deeper", true, false},
        {"/r/F", true, "/r/FG", true, true},
        {"/r/a.txt", false, "/r/b.txt", false, false},
        {"/r/F", true, "/r/b.txt", false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FileDataProvider::canMove(entry(c.item, c.itemIsFolder), entry(c.target, c.targetIsFolder)), c.allowed)
            << c.item << " -> " << c.target;
}

// A clash is settled by numbering the newcomer from 2 upwards until a name is free. With
// report.pdf and report (2).pdf in Box, the arriving file becomes report (3).pdf. The number goes
// before the suffix, or at the end when there is none, as in README (2).
TEST_F(ShelfModelFixture, MovesTakeTheNextFreeNameAndNeverOverwrite)
{
    file("report.pdf", "new");
    file("README", "readme");
    file("Box/report.pdf", "old 1");
    file("Box/report (2).pdf", "old 2");
    file("Box/README", "old readme");
    ASSERT_TRUE(loadAndSettle());

    auto moved = waitFor(move("report.pdf", "Box"));
    ASSERT_TRUE(moved && moved->succeeded) << moved->message.value_or("").toStdString();
    EXPECT_EQ(TestSupport::readFile(root + "/Box/report (3).pdf"), "new");
    EXPECT_EQ(TestSupport::readFile(root + "/Box/report.pdf"), "old 1");
    EXPECT_EQ(TestSupport::readFile(root + "/Box/report (2).pdf"), "old 2");
    EXPECT_FALSE(QFileInfo::exists(root + "/report.pdf"));

    moved = waitFor(move("README", "Box"));
    ASSERT_TRUE(moved && moved->succeeded);
    EXPECT_EQ(TestSupport::readFile(root + "/Box/README (2)"), "readme");
    EXPECT_EQ(TestSupport::readFile(root + "/Box/README"), "old readme");
    EXPECT_EQ(listedNames(), QStringList{"Box"}) << "moved items leave the list without a reload";
}

TEST_F(ShelfModelFixture, RefusedMovesTellWhyAndChangeNothing)
{
    folder("F/sub");
    file("a.txt");
    ASSERT_TRUE(loadAndSettle());
    // Copies, not pointers into the listing: both are used again after a.txt is deleted and by a
    // second provider that has listed nothing.
    const StagingFileItem f = *item("F");
    const StagingFileItem a = *item("a.txt");
    // The callback may run after the calling statement has ended, so each lambda holds a share of
    // the slot. The next three refusals are read without a wait: they are decided before moveFile
    // returns, and value() would throw if they were not.
    auto result = std::make_shared<std::optional<FileOperationResult>>();
    provider->moveFile(f, f, [result](FileOperationResult r) { *result = r; });
    EXPECT_EQ(result->value().message, "无法将“F”移动到“F”。");
    provider->moveFile(f, entry(root + "/F/sub", true), [result](FileOperationResult r) { *result = r; });
    EXPECT_EQ(result->value().message, "无法将“F”移动到“sub”。");
    provider->moveFile(f, a, [result](FileOperationResult r) { *result = r; });
    EXPECT_EQ(result->value().message, "无法将“F”移动到“a.txt”。");

    // Without the reset the wait would find the previous refusal still in the slot.
    result->reset();
    // A file into a folder passes the rule on kinds, so this gets as far as the check that the
    // target lies inside root, which root's own parent does not.
    provider->moveFile(a, entry(QFileInfo(root).path(), true), [result](FileOperationResult r) { *result = r; });
    EXPECT_EQ(waitFor(result)->message, "目标路径超出了 FileData 目录。");

    result->reset();
    QFile::remove(root + "/a.txt");
    provider->moveFile(a, f, [result](FileOperationResult r) { *result = r; });
    EXPECT_EQ(waitFor(result)->message, "源文件或目标文件夹不存在。");
    // A failed move leaves the listing alone: a.txt is still in it although the file is gone from
    // disk, and no custom order was started.
    EXPECT_EQ(listedNames().size(), 2);
    EXPECT_TRUE(provider->customFileOrder().isEmpty());

    FileDataProvider unopened(services());
    result->reset();
    unopened.moveFile(a, f, [result](FileOperationResult r) { *result = r; });
    EXPECT_EQ(result->value().message, "请先授权 FileData 目录。");
}

// One move touches two orders: the folder left behind gets one made of its remaining entries, and
// the destination's stored order gets the moved path at its end.
TEST_F(ShelfModelFixture, AMoveGivesTheFolderACustomOrderAndExtendsTheDestinationsOnce)
{
    file("one.txt", "1", 1700000300);
    file("two.txt", "2", 1700000200);
    file("three.txt", "3", 1700000100);
    folder("Box");
    file("Box/inside.txt");
    // Set last, since writing inside.txt renews the folder's own modification time and would bring
    // Box to the front of the date sort.
    ShelfModelFixture::setModificationTime(root + "/Box", 1700000000);
    // The destination already lists a stale entry under the moved file's new path.
    QVariantMap stored{{root + "/Box", QStringList{root + "/Box/two.txt", root + "/Box/inside.txt"}}};
    defaults->setData(FileDataProvider::customOrderKey, QJsonDocument::fromVariant(stored).toJson());
    ASSERT_TRUE(loadAndSettle());
    ASSERT_EQ(visibleNames(), (QStringList{"one.txt", "two.txt", "three.txt", "Box"}));
    QStringList remaining;
    for (const QString &name : listedNames())
        if (name != "two.txt")
            remaining << root + "/" + name;

    auto moved = waitFor(move("two.txt", "Box"));
    ASSERT_TRUE(moved && moved->succeeded);
    // The remaining entries in the model's own order.
    EXPECT_EQ(provider->customFileOrder().value(root), remaining);
    // The stale entry is taken out before the path is appended: [two, inside] becomes [inside,
    // two], not [two, inside, two].
    EXPECT_EQ(provider->customFileOrder().value(root + "/Box"),
              (QStringList{root + "/Box/inside.txt", root + "/Box/two.txt"}));
    const QJsonObject saved = QJsonDocument::fromJson(*defaults->dataValue(FileDataProvider::customOrderKey)).object();
    EXPECT_EQ(saved.keys(), (QStringList{root, root + "/Box"}));
    // The order holds until the user picks a sort.
    file("zzz-new.txt", "n", 1800000000);
    ASSERT_TRUE(loadAndSettle());
    QStringList expected;
    for (const QString &id : remaining)
        expected << QFileInfo(id).fileName();
    EXPECT_EQ(visibleNames(), expected + QStringList{"zzz-new.txt"});
    provider->setSortOption(FileSortOption::date);
    EXPECT_EQ(visibleNames().first(), "zzz-new.txt");
}

TEST_F(ShelfModelFixture, AMovedItemLeavesTheRemovedListAndAMoveAfterLeavingTheFolderTouchesNoList)
{
    file("hidden.txt");
    file("other.txt");
    folder("Box");
    ASSERT_TRUE(loadAndSettle());
    provider->setRemovedFromList(true, root + "/hidden.txt");
    provider->setShowsRemovedFiles(true);
    auto moved = waitFor(move("hidden.txt", "Box"));
    ASSERT_TRUE(moved && moved->succeeded);
    EXPECT_TRUE(provider->removedFileIDs().isEmpty());
    EXPECT_EQ(*defaults->stringArrayValue(FileDataProvider::removedFilePathsKey), QStringList());

    const QStringList rootOrder = provider->customFileOrder().value(root);
    // Started but not waited for, so the provider has settled in Box before the result is read.
    // The order saved for root still names other.txt, so an update made on completion would show
    // up as a difference.
    auto pending = move("other.txt", "Box");
    provider->goToDirectory(QUrl::fromLocalFile(root + "/Box"));
    ASSERT_TRUE(settle(*provider));
    moved = waitFor(pending);
    ASSERT_TRUE(moved && moved->succeeded);
    EXPECT_EQ(provider->customFileOrder().value(root), rootOrder) << "the folder left behind keeps its order";
    EXPECT_EQ(provider->currentDirectoryPath(), root + "/Box");
}

// Each request waits in the recorder until finish ends it by its position: 0 and 1 are a.txt, 2 is
// b.txt, 3 is a.txt again. The outcome pairs a resulting path with an error text. An error text is
// quoted in the message, neither of the two gives the general failure message, and a path means
// success.
TEST_F(ShelfModelFixture, TrashOutcomesAndTheirTexts)
{
    file("a.txt");
    file("b.txt");
    folder("Sub");
    ASSERT_TRUE(loadAndSettle());
    auto result = std::make_shared<std::optional<FileOperationResult>>();
    auto keep = [result](FileOperationResult r) { *result = r; };

    // Not in the current listing, so it is refused before a request reaches the trash.
    provider->trashFile(entry(root + "/Sub/x.txt", false), keep);
    EXPECT_EQ(result->value().message, "无法访问“x.txt”。");
    EXPECT_TRUE(trash->requests.isEmpty());

    provider->trashFile(*item("a.txt"), keep);
    ASSERT_EQ(trash->requests.size(), 1);
    EXPECT_EQ(trash->requests[0].path, root + "/a.txt");
    trash->finish(0, {QString(), QStringLiteral("权限不足")});
    EXPECT_EQ(result->value().message, "无法将“a.txt”移到回收站：权限不足");
    provider->trashFile(*item("a.txt"), keep);
    trash->finish(1, {QString(), std::nullopt});
    EXPECT_EQ(result->value().message, "系统未能将“a.txt”移到回收站。");
    EXPECT_EQ(listedNames().size(), 3);

    // A hidden entry trashed loses its stored entry; the list reloads.
    provider->setRemovedFromList(true, root + "/b.txt");
    provider->trashFile(*item("b.txt"), keep);
    // The test takes the file away itself, in place of a real trash; otherwise the reload would
    // list it again.
    QFile::remove(root + "/b.txt");
    // Read just before finish, so a difference of one shows a single reload, caused by the success
    // and not by the request.
    const quint64 generation = provider->loadGeneration();
    trash->finish(2, {"/trash/b.txt", std::nullopt});
    EXPECT_TRUE(result->value().succeeded);
    EXPECT_TRUE(provider->removedFileIDs().isEmpty());
    EXPECT_EQ(*defaults->stringArrayValue(FileDataProvider::removedFilePathsKey), QStringList());
    EXPECT_EQ(provider->loadGeneration(), generation + 1);
    ASSERT_TRUE(settle(*provider));
    EXPECT_FALSE(item("b.txt"));

    // Ending after the user opened a sub-folder: success, that list untouched.
    provider->trashFile(*item("a.txt"), keep);
    provider->goToDirectory(QUrl::fromLocalFile(root + "/Sub"));
    ASSERT_TRUE(settle(*provider));
    // Read once Sub has settled: if it stays the same, the late success did not reload a folder it
    // has nothing to do with.
    const quint64 subGeneration = provider->loadGeneration();
    trash->finish(3, {"/trash/a.txt", std::nullopt});
    EXPECT_TRUE(result->value().succeeded);
    EXPECT_EQ(provider->loadGeneration(), subGeneration);
    EXPECT_EQ(provider->currentDirectoryPath(), root + "/Sub");
}

TEST_F(ShelfModelFixture, TheDesktopTrashRecordsTheOriginalPathSoTheFileManagerCanRestoreIt)
{
    trash.reset(); // the desktop's own Trash
    provider = makeProvider();
    // The space matters: Path in a .trashinfo file is percent-encoded, so it holds keep%20me.txt
    // and must be decoded before it equals path.
    const QString path = file("keep me.txt", "precious");
    ASSERT_TRUE(loadAndSettle());
    auto result = std::make_shared<std::optional<FileOperationResult>>();
    provider->trashFile(*item("keep me.txt"), [result](FileOperationResult r) { *result = r; });
    ASSERT_TRUE(waitFor(result)->succeeded) << result->value().message.value_or("").toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(TestSupport::readFile(trashHome() + "/files/keep me.txt"), "precious");
    QSettings info(trashHome() + "/info/keep me.txt.trashinfo", QSettings::IniFormat);
    EXPECT_EQ(QUrl::fromPercentEncoding(info.value("Trash Info/Path").toByteArray()), path);
    EXPECT_TRUE(QDateTime::fromString(info.value("Trash Info/DeletionDate").toString(), Qt::ISODate).isValid());
    ASSERT_TRUE(settle(*provider));
    EXPECT_TRUE(provider->files().isEmpty());

    // GTEST_SKIP returns from the test, so the checks on the files themselves come first and run
    // without trash-cli too.
    if (QStandardPaths::findExecutable("trash-list").isEmpty())
        GTEST_SKIP() << "trash-cli is not installed";
    QProcess list;
    list.start("trash-list", QStringList());
    ASSERT_TRUE(list.waitForFinished(TestSupport::eventBoundMs));
    EXPECT_TRUE(list.readAllStandardOutput().contains(path.toUtf8())) << "listed by the desktop's tools";
    QProcess restore;
    restore.setWorkingDirectory(root);
    // Given a folder, trash-restore offers what was trashed from below it and asks for a number.
    // One file was trashed from root, so 0 picks it; closing the channel gives end of input should
    // the tool ask again.
    restore.start("trash-restore", {root});
    ASSERT_TRUE(restore.waitForStarted(TestSupport::eventBoundMs));
    restore.write("0\n");
    restore.closeWriteChannel();
    ASSERT_TRUE(restore.waitForFinished(TestSupport::eventBoundMs));
    EXPECT_EQ(TestSupport::readFile(path), "precious") << restore.readAll().toStdString();
}

// Calls the disk step directly, without a provider. The outcome names the path really used, so a
// caller need not work out the number, and a missing source comes back as a failure with a text.
TEST(ShelfMoveOnDisk, ClaimsAFreeNameAtomically)
{
    QTemporaryDir dir;
    TestSupport::writeFile(dir.path() + "/a.txt", "mine");
    TestSupport::writeFile(dir.path() + "/to/a.txt", "theirs");
    const ShelfMove::Outcome outcome = ShelfMove::moveIntoFolder(dir.path() + "/a.txt", dir.path() + "/to");
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.destinationPath, dir.path() + "/to/a (2).txt");
    EXPECT_EQ(TestSupport::readFile(dir.path() + "/to/a.txt"), "theirs");
    const ShelfMove::Outcome missing = ShelfMove::moveIntoFolder(dir.path() + "/nothing", dir.path() + "/to");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.errorDescription, "文件不存在。");
}

// A name that is not UTF-8 is listed (U+FFFD where it does not decode),
// dragged out and trashed by its own bytes.
TEST_F(ShelfModelFixture, ANameThatIsNotUtf8IsListedDraggedAndTrashedByItsBytes)
{
    trash.reset(); // the desktop's own Trash
    provider = makeProvider();
    file("plain.txt", "plain");
    // 0xE9 opens a multi-byte sequence in UTF-8 but a space follows it, and 0xFF occurs in no
    // UTF-8 text, so neither byte decodes.
    const QByteArray bytes = QFile::encodeName(root) + "/caf\xe9 \xff.txt";
    {
        // Plain POSIX calls, because a QString path could not carry these bytes to the file
        // system.
        const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "latin", 5), 5);
        ::close(fd);
    }
    ASSERT_TRUE(loadAndSettle());
    const StagingFileItem *odd = nullptr;
    for (const StagingFileItem &listed : provider->files())
        if (!listed.nativePath.isEmpty())
            odd = &listed;
    ASSERT_NE(odd, nullptr) << "listed";
    EXPECT_EQ(provider->files().size(), 2);
    // Each bad byte becomes one U+FFFD, so the shown name cannot be turned back into the real one.
    // nativePath and the percent-encoded URL keep the bytes.
    EXPECT_EQ(odd->name, QString::fromUtf8("caf\xef\xbf\xbd \xef\xbf\xbd.txt"));
    EXPECT_EQ(odd->nativePath, bytes);
    EXPECT_EQ(odd->size, 5);
    EXPECT_EQ(odd->kind, "文档");
    EXPECT_TRUE(odd->url.toEncoded().endsWith("/caf%E9%20%FF.txt")) << odd->url.toEncoded().constData();
    EXPECT_TRUE(odd->openableLocation().startsWith("file:///"));
    EXPECT_TRUE(item("plain.txt")->nativePath.isEmpty());

    // Dragged out: the URI list names the real bytes.
    std::unique_ptr<QMimeData> drag(ExternalFileDragController::mimeData(*odd));
    EXPECT_TRUE(drag->data("text/uri-list").contains("caf%E9%20%FF.txt")) << drag->data("text/uri-list").constData();

    auto result = std::make_shared<std::optional<FileOperationResult>>();
    provider->trashFile(*odd, [result](FileOperationResult r) { *result = r; });
    ASSERT_TRUE(waitFor(result)->succeeded) << result->value().message.value_or("").toStdString();
    struct stat st;
    EXPECT_NE(::lstat(bytes.constData(), &st), 0) << "gone from the shelf";
    EXPECT_EQ(::lstat(QByteArray(QFile::encodeName(trashHome()) + "/files/caf\xe9 \xff.txt").constData(), &st), 0)
        << "in the Trash under its own bytes";
    ASSERT_TRUE(settle(*provider));
    EXPECT_EQ(provider->files().size(), 1);
}

// Names that are not UTF-8 reach the file system by their bytes: a file
// moves into a folder, a folder opens (its entries listed, its breadcrumb
// and its icon right) and a file inside it moves on.
TEST_F(ShelfModelFixture, NamesThatAreNotUtf8MoveAndOpenByTheirBytes)
{
    const QByteArray base = QFile::encodeName(root);
    // ASSERT needs a void function, and a failure leaves only this lambda, not the test.
    const auto writeNative = [](const QByteArray &path, const QByteArray &bytes) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path.constData();
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    };
    const auto exists = [](const QByteArray &path) {
        struct stat st;
        return ::lstat(path.constData(), &st) == 0;
    };
    folder("Box");
    folder("Plain folder");
    ASSERT_EQ(::mkdir(QByteArray(base + "/Dossi\xe9").constData(), 0755), 0);
    ASSERT_EQ(::mkdir(QByteArray(base + "/Dossi\xe9/Inner").constData(), 0755), 0);
    writeNative(base + "/caf\xe9.txt", "latin");
    writeNative(base + "/Dossi\xe9/plain.txt", "inside");
    writeNative(base + "/Dossi\xe9/r\xe9sum\xe9.txt", "cv");
    ASSERT_TRUE(loadAndSettle());
    const QString replaced = QString(QChar::ReplacementCharacter);

    // A file whose name is not UTF-8 moves into a folder.
    auto moved = waitFor(move("caf" + replaced + ".txt", "Box"));
    ASSERT_TRUE(moved && moved->succeeded) << moved->message.value_or("").toStdString();
    EXPECT_TRUE(exists(base + "/Box/caf\xe9.txt"));
    EXPECT_FALSE(exists(base + "/caf\xe9.txt"));

    // The folder shows a folder's icon, as a plain one does.
    const StagingFileItem *odd = item("Dossi" + replaced);
    const StagingFileItem *plain = item("Plain folder");
    ASSERT_TRUE(odd && plain);
    EXPECT_TRUE(odd->isDirectory);
    provider->loadArtwork(*odd);
    provider->loadArtwork(*plain);
    // Icons arrive later; compared too early, an empty icon could stand against a real one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return odd->artwork->isLoaded() && plain->artwork->isLoaded(); },
                                TestSupport::eventBoundMs));
    EXPECT_EQ(odd->artwork->icon(), plain->artwork->icon()) << "a folder's icon, not a document's";

    // Opening it lists what is inside, by the bytes.
    provider->goToDirectory(odd->url);
    ASSERT_TRUE(settle(*provider));
    EXPECT_EQ(provider->loadError(), std::nullopt);
    const QByteArray rootUrl = QUrl::fromLocalFile(root).toEncoded();
    EXPECT_EQ(provider->currentDirectory().toEncoded(), rootUrl + "/Dossi%E9");
    QStringList names = listedNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"Inner", "plain.txt", "r" + replaced + "sum" + replaced + ".txt"}));
    // The root has no segment of its own, so one level down gives one: its title is the readable
    // form, its URL the exact one.
    const QList<FilePathSegment> segments = provider->pathSegments();
    ASSERT_EQ(segments.size(), 1);
    EXPECT_EQ(segments[0].title, "Dossi" + replaced);
    EXPECT_EQ(segments[0].url.toEncoded(), rootUrl + "/Dossi%E9");
    ASSERT_TRUE(item("plain.txt"));
    // plain.txt decodes without loss but its parent does not, so the path has to be built from the
    // folder's bytes.
    EXPECT_EQ(item("plain.txt")->fileSystemPath(), base + "/Dossi\xe9/plain.txt") << "a UTF-8 name in such a folder";

    // Inside it, files move on by their bytes.
    moved = waitFor(move("plain.txt", "Inner"));
    ASSERT_TRUE(moved && moved->succeeded) << moved->message.value_or("").toStdString();
    EXPECT_TRUE(exists(base + "/Dossi\xe9/Inner/plain.txt"));
    moved = waitFor(move("r" + replaced + "sum" + replaced + ".txt", "Inner"));
    ASSERT_TRUE(moved && moved->succeeded) << moved->message.value_or("").toStdString();
    EXPECT_TRUE(exists(base + "/Dossi\xe9/Inner/r\xe9sum\xe9.txt"));

    // A neighbour whose name reads the same is another folder.
    ASSERT_EQ(::mkdir(QByteArray(base + "/Dossi\xe8").constData(), 0755), 0);
    provider->goToDirectory(QUrl::fromEncoded(rootUrl + "/Dossi%E8"));
    ASSERT_TRUE(settle(*provider));
    EXPECT_EQ(provider->currentDirectory().toEncoded(), rootUrl + "/Dossi%E8");
    EXPECT_TRUE(provider->files().isEmpty());

    // And back up to the root by the breadcrumb's root.
    provider->goToDirectory(QUrl::fromLocalFile(root));
    ASSERT_TRUE(settle(*provider));
    EXPECT_TRUE(provider->pathSegments().isEmpty());
}

// The system's drag offers its data to the drag data server before it runs
// (a GTK 4 receiver asks the server for it) and tells it when it ended.
TEST_F(ShelfModelFixture, TheSystemDragOffersItsDataToTheDragDataServer)
{
    // Declared before the drag starter, which gets a pointer to it, and so destroyed after it.
    RecordingDragDataServer server;
    const std::unique_ptr<FileDragStarter> drags = FileDragStarter::create(&server);
    file("report.txt", "body");
    ASSERT_TRUE(loadAndSettle());
    const StagingFileItem *report = item("report.txt");
    ASSERT_TRUE(report);
    bool finished = false;
    drags->start(ExternalFileDragController::mimeData(*report), QPixmap(), QPoint(),
                 [&](Qt::DropAction) { finished = true; });
    ASSERT_EQ(server.offers.size(), 1);
    QHash<QByteArray, QByteArray> offered;
    for (const auto &[type, data] : server.offers.first())
        offered.insert(type, data);
    // Lines in text/uri-list end in CRLF, a single one included. The internal type carries the
    // bare path instead of a URL.
    EXPECT_EQ(offered.value("text/uri-list"), QUrl::fromLocalFile(root + "/report.txt").toEncoded() + "\r\n");
    EXPECT_EQ(offered.value(ExternalFileDragController::internalFileDragType), (root + "/report.txt").toUtf8());
    EXPECT_EQ(server.endedCount, 0);
    scheduler.advance(0); // no button is held here: the drag ends at once
    EXPECT_TRUE(finished);
    EXPECT_EQ(server.endedCount, 1);
}
