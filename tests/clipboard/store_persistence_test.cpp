/*
 * Checks how the clipboard history is saved, loaded and repaired in a real folder. A store reads
 * its history while it is being built, so tests put files in place before make(), and a restart is
 * played by destroying one store and making another. Changes are written once the hand-stepped
 * clock passes a delay, or at shutdown(); waitForBackgroundWork() has to return before the disk is
 * looked at. Write failures come from a file-size limit that lasts as long as a RefusedWrites
 * object, and the store's answer to them is watched through its signal, the diagnostics and the
 * files.
 */
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

#include "clipboard/ClipboardHistoryFiles.h"
#include "clipboard/ClipboardText.h"
#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/FailedWriteRetry.h"
#include "store_support.h"
#include "support/RefusedWrites.h"
#include "support/TestSupport.h"

namespace {

// A history file that is there but cannot be read (as on a failing disk).
std::optional<QByteArray> unreadableFile(const QString &)
{
    // Passed to make() in place of the normal file reader. The real file stays intact, so a backup
    // can still be compared with the original bytes.
    return std::nullopt;
}

// The number goes into both the text and the content hash, so records with different numbers are
// not duplicates of each other. createdAt can be replaced to make a record that does not parse.
QJsonObject textRecord(int i, const char *createdAt = "2026-03-01T09:30:00Z")
{
    return {{"id", ClipboardItem::idText(QUuid::createUuid())},
            {"kind", "text"},
            {"createdAt", createdAt},
            {"isPinned", false},
            {"textContent", QStringLiteral("t%1").arg(i)},
            {"contentHash", QStringLiteral("txt:%1").arg(i)}};
}

void writeHistory(ClipboardStoreFixture &f, const QByteArray &bytes)
{
    QDir().mkpath(f.storage());
    TestSupport::writeFile(f.historyFile(), bytes);
}

void writeOldFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    TestSupport::writeFile(path, "x");
    QFile file(path);
    file.open(QIODevice::ReadWrite);
    // The time is set after the content, since writing would renew it, and through an open file,
    // which setFileTime() needs. An hour is old enough for the cleanup to treat the file as left
    // over.
    file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
}

// Matches case exactly and leaves out hidden files, so names that merely resemble a backup are not
// counted.
QStringList backups(const ClipboardStoreFixture &f)
{
    return QDir(f.storage()).entryList({QStringLiteral("history.corrupted-*.json")}, QDir::Files | QDir::CaseSensitive,
                                       QDir::Name);
}

TEST(ClipboardPersistence, PartlyDamagedHistoryKeepsGoodRecordsAndBacksUpWithoutPruning)
{
    ClipboardStoreFixture f;
    QJsonArray array;
    for (int i = 0; i < 8; ++i)
        array.append(textRecord(i));
    // After both insertions the list has ten entries, with the damaged ones at 3 and 6: one lacks
    // its fields, the other has a date that cannot be parsed. The eight others must survive.
    array.insert(3, QJsonObject{{"kind", "text"}});
    array.insert(6, textRecord(99, "not a date"));
    writeHistory(f, QJsonDocument(array).toJson());
    writeOldFile(f.storage() + "/images/ORPHAN.png");
    auto store = f.make();
    store->waitForBackgroundWork();
    EXPECT_EQ(store->items().size(), 8);
    EXPECT_EQ(backups(f).size(), 1);
    // The orphan is old enough to be removed, yet it stays: a record that could not be read may be
    // the one that names it.
    EXPECT_EQ(f.entries("images"), QStringList{"ORPHAN.png"});
    EXPECT_EQ(fileMode(f.storage() + "/" + backups(f).first()), 0600);
}

TEST(ClipboardPersistence, CompleteHistoryPrunesOldOrphansOnly)
{
    ClipboardStoreFixture f;
    QJsonArray array{textRecord(1)};
    QJsonObject image{{"id", "AAAAAAAA-0000-0000-0000-000000000001"}, {"kind", "image"},
                      {"createdAt", "2026-03-01T09:30:00Z"}, {"isPinned", true},
                      {"imageFileName", "KEPT.png"}, {"contentHash", "img:1"}};
    array.append(image);
    // The same kind of record, but no file GONE.png is ever written. Such a record is dropped
    // without counting as damage, so no backup appears.
    QJsonObject missing = image;
    missing["imageFileName"] = "GONE.png";
    missing["contentHash"] = "img:2";
    array.append(missing);
    writeHistory(f, QJsonDocument(array).toJson());
    writeOldFile(f.storage() + "/images/KEPT.png");
    writeOldFile(f.storage() + "/images/ORPHAN.png");
    writeOldFile(f.storage() + "/images/.hidden");
    writeOldFile(f.storage() + "/representations/OLD.rtf");
    // No record names this file either, but its time is fresh. A picture may reach the disk before
    // the history that refers to it, so age decides and not the missing record alone.
    TestSupport::writeFile(f.storage() + "/images/NEW.png", "written moments ago, as by a running store");
    auto store = f.make();
    store->waitForBackgroundWork();
    EXPECT_EQ(store->items().size(), 2); // the record without its picture is dropped
    EXPECT_TRUE(backups(f).isEmpty());
    EXPECT_EQ(f.entries("images"), (QStringList{"KEPT.png", "NEW.png"}));
    EXPECT_TRUE(f.entries("representations").isEmpty());
}

TEST(ClipboardPersistence, DamagedFilesAreKeptAsideAndOnlyTheNewestThreeBackupsStay)
{
    ClipboardStoreFixture f;
    // Valid JSON, but an object where a list is expected, so it counts as damaged.
    writeHistory(f, "{}");
    TestSupport::writeFile(f.storage() + "/history.corrupted-19990101-000000-AAAAAA.JSON", "upper case");
    TestSupport::writeFile(f.storage() + "/.history.corrupted-19990101-000000-BBBBBB.json", "hidden");
    writeOldFile(f.storage() + "/history.corrupted-20000101-000000-CCCCCC.json");
    // Each start finds the same damaged file, because nothing is recorded that would replace it.
    // Together with the backup from 2000 that makes more than three, and the one with the oldest
    // name has to go. The two look-alikes are neither counted nor deleted.
    for (int start = 0; start < 4; ++start) {
        auto store = f.make();
        EXPECT_TRUE(store->items().isEmpty());
        // Gives a history write time to run, in case loading asked for one; the file must still
        // hold {} at the end.
        f.scheduler.advance(1);
    }
    const QStringList kept = backups(f);
    EXPECT_EQ(kept.size(), 3);
    EXPECT_FALSE(kept.contains("history.corrupted-20000101-000000-CCCCCC.json"));
    EXPECT_TRUE(QFileInfo::exists(f.storage() + "/history.corrupted-19990101-000000-AAAAAA.JSON"));
    EXPECT_TRUE(QFileInfo::exists(f.storage() + "/.history.corrupted-19990101-000000-BBBBBB.json"));
    EXPECT_EQ(TestSupport::readFile(f.historyFile()), QByteArray("{}"));
}

TEST(ClipboardPersistence, UnreadableHistoryIsKeptAside)
{
    ClipboardStoreFixture f;
    const QByteArray original = QJsonDocument(QJsonArray{textRecord(1)}).toJson();
    writeHistory(f, original);
    auto store = f.make(unreadableFile);
    EXPECT_TRUE(store->items().isEmpty());
    ASSERT_EQ(backups(f).size(), 1);
    EXPECT_EQ(TestSupport::readFile(f.storage() + "/" + backups(f).first()), original);
    // With the old bytes kept aside, the store may write a new history over the file.
    EXPECT_TRUE(store->canWriteHistory());
}

// The user learns that the history could not be read and where the old
// file was kept; a good history records nothing.
TEST(ClipboardPersistence, AHistoryThatCouldNotBeReadIsReportedWithWhereItWasKept)
{
    const QByteArray good = QJsonDocument(QJsonArray{textRecord(1), textRecord(2)}).toJson();
    QJsonArray partly{textRecord(1), QJsonObject{{"kind", "text"}}};
    const struct {
        const char *name;
        QByteArray bytes;
        bool unreadable;
        const char *summaryStart; // empty: nothing is recorded
        // The backup's name lies between the two parts. It differs from run to run, so the
        // expected text is put together below.
        const char *summaryEnd;
        qsizetype itemsLeft;
    } cases[] = {
        {"garbage", "\x01garbage{[", false, "剪贴板历史无法读取，已保留为 ", "，当前历史为空", 0},
        {"not a list", "{}", false, "剪贴板历史无法读取，已保留为 ", "，当前历史为空", 0},
        {"unreadable", good, true, "剪贴板历史无法读取，已保留为 ", "，当前历史为空", 0},
        {"some records damaged", QJsonDocument(partly).toJson(), false,
         "剪贴板历史中有无法读取的记录，已保留为 ", "，已读取其余记录", 1},
        {"good", good, false, "", "", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardStoreFixture f;
        writeHistory(f, c.bytes);
        const QDateTime before = f.scheduler.wallClock().addSecs(-60);
        // The diagnostic store is shared by all cases, so an older entry is planted as a marker.
        // If loading reports nothing, it is still the last error; its time, a minute back, lets a
        // real report replace it.
        AppDiagnosticStore::shared().record("earlier", "an earlier failure", std::nullopt, before);
        auto store = c.unreadable ? f.make(unreadableFile) : f.make();
        store->waitForBackgroundWork();
        EXPECT_EQ(store->items().size(), c.itemsLeft);
        const auto error = AppDiagnosticStore::shared().lastError();
        ASSERT_TRUE(error.has_value());
        if (!*c.summaryStart) {
            EXPECT_EQ(error->module, "earlier") << error->summary.toStdString();
            EXPECT_TRUE(backups(f).isEmpty());
            continue;
        }
        ASSERT_EQ(backups(f).size(), 1);
        const QString kept = backups(f).first();
        EXPECT_EQ(error->module, QStringLiteral("剪贴板"));
        EXPECT_EQ(error->summary, QString::fromUtf8(c.summaryStart) + kept + QString::fromUtf8(c.summaryEnd));
        EXPECT_EQ(error->detail, f.storage() + "/" + kept);
        EXPECT_EQ(TestSupport::readFile(f.storage() + "/" + kept), c.bytes);
    }
}

TEST(ClipboardPersistence, BurstsAreWrittenOnceAfterTheLastChange)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    // A burst shorter than the longest wait between writes.
    for (int i = 0; i < 8; ++i) {
        store->recordText(QString::number(i), {}, {}, std::nullopt, std::nullopt, f.scheduler.wallClock());
        // 0.1 s is shorter than the delay, and each new record restarts it, so no file appears
        // during the burst.
        f.scheduler.advance(0.1);
        store->waitForBackgroundWork();
        EXPECT_FALSE(QFileInfo::exists(f.historyFile())) << i;
    }
    // Counted from the start of the burst, the last record was made at 0.7 s and the clock now
    // stands at 0.8 s. Another 0.125 s brings it to 0.225 s after the last change, past the delay.
    f.scheduler.advance(0.125);
    store->waitForBackgroundWork();
    ASSERT_TRUE(QFileInfo::exists(f.historyFile()));
    EXPECT_EQ(QJsonDocument::fromJson(TestSupport::readFile(f.historyFile())).array().size(), 8);
    EXPECT_EQ(fileMode(f.storage()), 0700);
    EXPECT_EQ(fileMode(f.historyFile()), 0600);
}

TEST(ClipboardPersistence, QuittingRightAfterAChangeWritesIt)
{
    ClipboardStoreFixture f;
    {
        auto store = f.make();
        store->recordText("last words", {}, {}, std::nullopt, std::nullopt, f.scheduler.wallClock());
        // Less than the write delay, so the record can reach the disk only through shutdown().
        f.scheduler.advance(0.1);
        store->shutdown();
    }
    auto again = f.make();
    EXPECT_EQ(texts(again->items()), QStringList{"last words"});
}

TEST(ClipboardPersistence, RecordsReadBackInOrderWithWholeSeconds)
{
    ClipboardStoreFixture f;
    {
        auto store = f.make();
        // The two times are 09:30:00.250 and 09:30:00.750. Saving drops the fractions, so both
        // read back as 09:30:00 and the order after the restart must come from the order of the
        // records in the file.
        const QDateTime t = QDateTime(QDate(2026, 3, 1), QTime(9, 30, 0, 750), Qt::UTC);
        store->recordText("older", {}, {}, std::nullopt, std::nullopt, t.addMSecs(-500));
        store->recordText("newer", {}, {}, std::nullopt, std::nullopt, t);
        store->shutdown();
    }
    auto again = f.make();
    ASSERT_EQ(again->items().size(), 2);
    EXPECT_EQ(texts(again->items()), (QStringList{"newer", "older"}));
    EXPECT_EQ(again->items().first().createdAt, QDateTime(QDate(2026, 3, 1), QTime(9, 30, 0), Qt::UTC));
}

TEST(ClipboardPersistence, WithoutAStorageFolderTheHistoryLivesInMemory)
{
    ClipboardStoreFixture f;
    // Built directly instead of through make(), because make() would give it the fixture's folder.
    ClipboardStore store(QString(), f.defaults, {&f.clipboard, nullptr, nullptr, nullptr});
    store.recordText("x", {}, "<b>x</b>", std::nullopt, std::nullopt, f.scheduler.wallClock());
    store.shutdown();
    EXPECT_EQ(store.items().size(), 1);
    // HTML is kept in a file of its own, so without a folder the item has no file name for it.
    EXPECT_FALSE(store.items().first().htmlFileName);
    EXPECT_FALSE(QFileInfo::exists(f.storage()));
}

} // namespace

TEST(ClipboardPersistence, AHistoryWriteTheDiskRefusesKeepsTheOldFileAndIsReported)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    QStringList failures;
    QObject::connect(store.get(), &ClipboardStore::historyWriteFailed,
                     [&failures](const QString &message) { failures.append(message); });
    for (int i = 0; i < 3; ++i)
        store->recordText(QStringLiteral("kept %1").arg(i), {}, {}, std::nullopt, std::nullopt,
                          f.scheduler.wallClock());
    f.scheduler.advance(1.0);
    store->waitForBackgroundWork();
    // Compared byte for byte later: a refused write must leave this file untouched, not merely
    // readable.
    const QByteArray before = TestSupport::readFile(f.historyFile());
    ASSERT_EQ(QJsonDocument::fromJson(before).array().size(), 3);

    {
        // A full disk: the written part of a small history (a few hundred
        // bytes, far below any write buffer) is refused.
        RefusedWrites refused(16);
        if (!refused.active())
            GTEST_SKIP() << "the file-size limit cannot be set here";
        // Two writes are refused one after the other, but the failure is signalled once; a write
        // that succeeds makes the next failure news again.
        for (int i = 0; i < 2; ++i) {
            store->recordText(QStringLiteral("lost %1").arg(i), {}, {}, std::nullopt, std::nullopt,
                              f.scheduler.wallClock());
            f.scheduler.advance(1.0);
            store->waitForBackgroundWork();
        }
    }
    EXPECT_EQ(TestSupport::readFile(f.historyFile()), before) << "the old history is kept whole";
    ASSERT_EQ(failures.size(), 1) << "said once while the writes keep failing";
    EXPECT_TRUE(failures.first().contains(f.historyFile())) << failures.first().toStdString();
    EXPECT_EQ(QDir(f.storage()).entryList(QDir::Files | QDir::Hidden).filter(".tmp-"), QStringList());

    // Room again: the next change writes everything, and a later failure is
    // said again.
    store->recordText("back", {}, {}, std::nullopt, std::nullopt, f.scheduler.wallClock());
    f.scheduler.advance(1.0);
    store->waitForBackgroundWork();
    // Three kept, two lost and one more make six: the file is written from the full list in
    // memory, so nothing refused earlier is missing.
    EXPECT_EQ(QJsonDocument::fromJson(TestSupport::readFile(f.historyFile())).array().size(), 6);
    {
        RefusedWrites refused(0);
        store->recordText("lost again", {}, {}, std::nullopt, std::nullopt, f.scheduler.wallClock());
        f.scheduler.advance(1.0);
        store->waitForBackgroundWork();
    }
    EXPECT_EQ(failures.size(), 2);
}

// Copies made while the disk is full (a text and a picture) are kept, are
// written once there is room again (by the retry a while later, or at quit)
// and read back after a restart; the user is told once.
TEST(ClipboardPersistence, CopiesMadeWhileTheDiskIsFullAreWrittenOnceThereIsRoom)
{
    for (const bool atQuit : {false, true}) {
        SCOPED_TRACE(atQuit ? "room again at quit" : "room again while running");
        ClipboardStoreFixture f;
        const QByteArray png = pngBytes(7, 5);
        {
            auto store = f.make();
            store->start();
            QStringList failures;
            QObject::connect(store.get(), &ClipboardStore::historyWriteFailed,
                             [&failures](const QString &message) { failures.append(message); });
            // What the user is shown: the failures the diagnostics record.
            QStringList shown;
            // The diagnostic store outlives this block and the handler writes to a local list, so
            // the connection is kept in order to cut it before the list goes away.
            const QMetaObject::Connection diagnostics =
                QObject::connect(&AppDiagnosticStore::shared(), &AppDiagnosticStore::didChange, [&shown] {
                    if (const auto error = AppDiagnosticStore::shared().lastError())
                        shown.append(error->module + QStringLiteral(" ") + error->summary);
                });
            store->recordText("before", {}, {}, std::nullopt, std::nullopt, f.scheduler.wallClock());
            f.scheduler.advance(1.0);
            store->waitForBackgroundWork();
            {
                RefusedWrites refused(16);
                if (!refused.active())
                    GTEST_SKIP() << "the file-size limit cannot be set here";
                store->recordText("while full", {}, {}, std::nullopt, std::nullopt, f.scheduler.wallClock());
                f.scheduler.advance(1.0);
                // The picture comes in through the clipboard, and its own file is refused as well
                // as the history. The store must hold on to the bytes until both can be written.
                f.clipboard.copy({{"image/png", png}});
                f.scheduler.runPending();
                QCoreApplication::sendPostedEvents(); // the read of the copy comes back
                store->waitForBackgroundWork();
                f.scheduler.advance(1.0);
                store->waitForBackgroundWork();
                // Lets retries come due while writes are still refused; they must not report the
                // failure again.
                f.scheduler.advance(FailedWriteRetry::longestWait);
                store->waitForBackgroundWork();
            }
            ASSERT_EQ(store->items().size(), 3) << "the copies are kept";
            EXPECT_EQ(store->items().first().kind, ClipboardItemKind::image);
            EXPECT_EQ(failures.size(), 1) << "said once while the writes keep failing";
            EXPECT_EQ(shown.count(QStringLiteral("剪贴板 保存剪贴板历史失败")), 1) << shown.join(", ").toStdString();
            EXPECT_EQ(QJsonDocument::fromJson(TestSupport::readFile(f.historyFile())).array().size(), 1);
            if (atQuit) {
                store->shutdown();
            } else {
                // No new record is made here, so only the pending retry can bring the file up to
                // three.
                f.scheduler.advance(FailedWriteRetry::longestWait);
                store->waitForBackgroundWork();
                EXPECT_EQ(QJsonDocument::fromJson(TestSupport::readFile(f.historyFile())).array().size(), 3)
                    << "written without another copy";
                store->stop();
            }
            EXPECT_EQ(failures.size(), 1);
            QObject::disconnect(diagnostics);
        }
        auto again = f.make();
        ASSERT_EQ(again->items().size(), 3);
        EXPECT_EQ(texts(again->items()).mid(1), (QStringList{"while full", "before"}));
        const ClipboardItem image = again->items().first();
        ASSERT_EQ(image.kind, ClipboardItemKind::image);
        // Decoding the file and finding 7 by 5 shows that the real picture was written, not just a
        // record naming it.
        EXPECT_EQ(QImage(again->imagesDirectory() + "/" + *image.imageFileName).size(), QSize(7, 5));
    }
}

// A copy made while the disk is full is written within a second of the
// disk having room again, however long it was full, and while it is full
// nothing is written or tried: only the disk's room is looked at.
TEST(ClipboardPersistence, ACopyMadeOnAFullDiskIsWrittenWithinASecondOfRoomComingBack)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    store->start();
    store->recordText("before", {}, {}, std::nullopt, std::nullopt, f.scheduler.wallClock());
    f.scheduler.advance(1.0);
    store->waitForBackgroundWork();
    // Atomic, so that the source below may be called from another thread while the test changes or
    // reads them.
    std::atomic<bool> full = true;
    std::atomic<int> looks = 0;
    FailedWriteRetry::setFreeBytesSourceForTesting([&](const QString &folder) -> std::optional<qint64> {
        if (folder == f.storage())
            ++looks;
        return full ? qint64(0) : qint64(1) << 40;
    });
    const auto seconds = [&](int count) {
        for (int second = 0; second < count; ++second) {
            // One second at a time, with the background work finished in between, so a look at the
            // disk can arrange the next one before the clock moves on. A single jump of 615 s
            // would not give it that chance.
            f.scheduler.advance(1.0);
            store->waitForBackgroundWork();
        }
    };
    const auto writtenRecords = [&] {
        return QJsonDocument::fromJson(TestSupport::readFile(f.historyFile())).array().size();
    };

    // A picture copied on a full disk, which stays full for ten minutes and more.
    {
        RefusedWrites refused(16);
        if (!refused.active())
            GTEST_SKIP() << "the file-size limit cannot be set here";
        f.clipboard.copy({{"image/png", pngBytes(7, 5)}});
        f.scheduler.runPending();
        QCoreApplication::sendPostedEvents(); // the read of the copy comes back
        store->waitForBackgroundWork();
        ASSERT_EQ(store->items().size(), 2);
        seconds(615);
        // 615 seconds pass and 600 looks are enough; the slack covers the time before the store
        // starts waiting for room.
        EXPECT_GE(looks.load(), 600) << "the disk's room is looked at each second";
    }
    full = false;
    seconds(1);
    EXPECT_EQ(writtenRecords(), 2) << "written within a second of the room coming back, without another copy";
    const ClipboardItem image = store->items().first();
    ASSERT_EQ(image.kind, ClipboardItemKind::image);
    EXPECT_EQ(QImage(store->imagesDirectory() + "/" + *image.imageFileName).size(), QSize(7, 5));

    // A text copied on a full disk; for a minute the disk still says it is
    // full, and a write tried meanwhile would go through.
    full = true;
    {
        RefusedWrites refused(16);
        store->recordText("while full", {}, {}, std::nullopt, std::nullopt, f.scheduler.wallClock());
        // Long enough for the first write to be tried and refused, which is what sets the store
        // waiting for room.
        seconds(2);
    }
    const QByteArray refusedOnce = TestSupport::readFile(f.historyFile());
    // The limit is gone, so a write would now succeed; the unchanged bytes show that the store
    // goes by the reported room.
    seconds(60);
    EXPECT_EQ(TestSupport::readFile(f.historyFile()), refusedOnce) << "nothing is tried while the disk is full";
    full = false;
    seconds(1);
    EXPECT_EQ(writtenRecords(), 3);
    // The source is static and holds references to locals of this test, so it must be taken out
    // before they go.
    FailedWriteRetry::setFreeBytesSourceForTesting({});
    store->stop();
}

// A history write killed half-way leaves its temporary file beside the
// history: removed by the next run once it is stale (at the start, or with
// the first write when no history was written yet); a fresh one may be
// another instance's write under way and stays.
TEST(ClipboardPersistence, TemporaryFilesOfKilledHistoryWritesAreRemovedOnceStale)
{
    for (const bool historyWritten : {true, false}) {
        SCOPED_TRACE(historyWritten ? "beside the history, at the start" : "before any history, with the first write");
        ClipboardStoreFixture f;
        if (historyWritten) {
            auto store = f.make();
            store->recordText("kept", {}, {}, std::nullopt, std::nullopt, f.scheduler.wallClock());
            store->shutdown();
        }
        // In the second case no store has run yet, so the folder may not exist.
        QDir().mkpath(f.storage());
        const QString stale = f.storage() + "/.history.json.tmp-3fa9c1";
        const QString fresh = f.storage() + "/.history.json.tmp-77b0e2";
        TestSupport::writeFile(stale, "[{\"id\":");
        TestSupport::writeFile(fresh, "[{\"id\":");
        // Access time and modification time, both an hour back. Only the stale file gets them; the
        // fresh one keeps the time it was written.
        const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(stale).constData(), old, 0), 0);

        auto store = f.make();
        store->waitForBackgroundWork();
        EXPECT_EQ(texts(store->items()), historyWritten ? QStringList{"kept"} : QStringList{});
        if (!historyWritten) {
            store->recordText("first", {}, {}, std::nullopt, std::nullopt, f.scheduler.wallClock());
            f.scheduler.advance(1.0);
            store->waitForBackgroundWork();
        }
        EXPECT_FALSE(QFileInfo::exists(stale));
        EXPECT_TRUE(QFileInfo::exists(fresh)) << "a write that may still run";
    }
}

TEST(ClipboardPersistence, TheDataFolderIsMadePrivate)
{
    QTemporaryDir dir;
    // As under $XDG_DATA_HOME: neither the application's folder nor the
    // history's exists yet.
    const QString storage = dir.filePath("data/com.personal.Tarrowin/ClipboardHistory");
    // Creates the missing parents as well. The application's own folder must be closed to others
    // too, not just the innermost one.
    ASSERT_TRUE(ClipboardHistoryFiles::ensurePrivateDirectory(storage));
    EXPECT_EQ(fileMode(QFileInfo(storage).path()), 0700) << "the application's data folder";
    EXPECT_EQ(fileMode(storage), 0700);
}

TEST(ClipboardPersistence, LoadingCutsOverlongTextsAndKeepsAnOversizedFileAside)
{
    // A record longer than any capture keeps is cut as a capture would.
    {
        ClipboardStoreFixture f;
        QJsonObject longRecord = textRecord(1);
        // The character is a single UTF-16 unit, so size() matches the character count used for
        // the limit.
        longRecord["textContent"] = QString(ClipboardText::maxTextCharacters + 5000, QChar(u'长'));
        writeHistory(f, QJsonDocument(QJsonArray{longRecord, textRecord(2)}).toJson());
        auto store = f.make();
        ASSERT_EQ(store->items().size(), 2);
        // Both records carry the same time, so the test does not rely on their order. The short
        // text "t2" has two characters, so anything longer is the record that was cut.
        const ClipboardItem &cut = store->items().at(0).textContent->size() > 2 ? store->items().at(0)
                                                                                 : store->items().at(1);
        EXPECT_EQ(cut.textContent->size(), ClipboardText::maxTextCharacters);
        EXPECT_TRUE(cut.isTextCut);
        EXPECT_TRUE(backups(f).isEmpty()) << "a long record is no damage";
    }
    // A file larger than any history is kept aside unread (moved, never
    // copied), and the history starts empty and is written anew.
    {
        ClipboardStoreFixture f;
        QDir().mkpath(f.storage());
        {
            QFile huge(f.historyFile());
            ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
            ASSERT_TRUE(huge.write("[") == 1);
            // One byte over the limit. The file is extended without writing its content, so it
            // takes almost no disk space where sparse files are supported.
            ASSERT_TRUE(huge.resize(ClipboardHistoryFiles::maximumHistoryFileSize + 1)); // sparse
        }
        auto store = f.make();
        EXPECT_TRUE(store->items().isEmpty());
        ASSERT_EQ(backups(f).size(), 1);
        EXPECT_EQ(QFileInfo(f.storage() + "/" + backups(f).first()).size(),
                  ClipboardHistoryFiles::maximumHistoryFileSize + 1);
        EXPECT_TRUE(store->canWriteHistory());
        store->recordText("new", {}, {}, std::nullopt, std::nullopt, f.scheduler.wallClock());
        f.scheduler.advance(1.0);
        store->waitForBackgroundWork();
        EXPECT_EQ(QJsonDocument::fromJson(TestSupport::readFile(f.historyFile())).array().size(), 1);
    }
}
