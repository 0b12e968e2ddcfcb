/*
 * Exercises a typed key-value store kept in one JSON file: loading, assigning, delayed writing and
 * recovery after failures. A typical test puts something at the path, builds a store over it,
 * assigns values and lets the write happen, either through flush or by moving the virtual clock.
 * It then builds a second store over the same path, which stands for the next start of the
 * program, or reads the raw bytes. Loading can itself change the folder, since an entry that can't
 * be used is moved aside and stale temporary files are deleted.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <functional>
#include <ctime>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "foundation/FailedWriteRetry.h"
#include "foundation/SafeDataFile.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "support/RefusedWrites.h"
#include "support/TestSupport.h"

namespace {
struct DefaultsFixture : ::testing::Test {
    // Takes over as the process scheduler before the test body builds its store, so delayed writes
    // wait until the test moves time. It also outlives every store local to the body.
    VirtualScheduler clock;
    QTemporaryDir dir;
    // The "sub" folder does not exist at first, so a first write has to make it.
    QString path() const { return dir.path() + "/sub/defaults.json"; }
};

// A JSON array nested `depth` deep around `inner`.
QByteArray nestedText(int depth, const QByteArray &inner = "\"x\"")
{
    // A depth of 2 gives [["x"]].
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

// The same shape as nestedText, as values: the loop wraps from the inside out, one list a round,
// so the depth counts the lists around the innermost value.
QVariant nestedList(int depth, const QVariant &inner = QStringLiteral("x"))
{
    QVariant value = inner;
    for (int i = 0; i < depth; ++i)
        value = QVariantList{value};
    return value;
}

TEST_F(DefaultsFixture, TypedValuesSurviveARestartAndStayDistinct)
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    {
        UserDefaults d(path());
        // The number 3 and the text "3" look alike, so the pair shows that the type is stored with
        // the value and not worked out from its looks.
        d.setInteger("int", 3);
        d.setString("text", "3");
        d.setBool("flag", false);
        d.setDouble("half", 0.5);
        d.setDouble("whole", 650.0);
        // The length is given because the first byte is zero; without it the array would end there
        // and be empty.
        d.setData("blob", QByteArray("\x00\x01\xff", 3));
        d.setDate("when", when);
        d.setStringArray("list", {"a", "b"});
        d.setDictionary("dict", {{"k", 1}, {"bytes", QByteArray("xy")}});
        // Writes at once, without waiting for the scheduler. The block then ends this store, so
        // the one below can know the values from the file alone.
        EXPECT_TRUE(d.flush());
    }
    UserDefaults d(path());
    EXPECT_EQ(d.integerValue("int"), 3);
    // A value of another type gives an empty optional rather than a converted one, so a caller
    // can't mistake "3" for 3.
    EXPECT_FALSE(d.stringValue("int").has_value());
    EXPECT_EQ(d.stringValue("text"), QString("3"));
    EXPECT_FALSE(d.integerValue("text").has_value());
    EXPECT_EQ(d.boolValue("flag"), false);
    EXPECT_FALSE(d.doubleValue("flag").has_value()) << "a Boolean is not a number";
    EXPECT_EQ(d.doubleValue("half"), 0.5);
    // 0.5 is not rounded to fit an integer.
    EXPECT_FALSE(d.integerValue("half").has_value());
    EXPECT_EQ(d.doubleValue("whole"), 650.0);
    EXPECT_EQ(d.dataValue("blob"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(d.dateValue("when"), when);
    EXPECT_EQ(d.stringArrayValue("list"), (QStringList{"a", "b"}));
    ASSERT_TRUE(d.dictionaryValue("dict").has_value());
    // Bytes inside a dictionary come back as bytes, so the tagging must reach into containers and
    // not stop at the top level.
    EXPECT_EQ(d.dictionaryValue("dict")->value("bytes").toByteArray(), QByteArray("xy"));
    EXPECT_FALSE(d.boolValue("missing").has_value());
}

TEST_F(DefaultsFixture, FileFormatIsPlainJsonWithTaggedDataAndDates)
{
    UserDefaults d(path());
    d.setData("blob", "hi");
    d.setDate("when", QDateTime::fromSecsSinceEpoch(10, Qt::UTC));
    d.setStringArray("AppleLanguages", {"zh-Hans"});
    d.flush();
    const QByteArray json = TestSupport::readFile(path());
    // "aGk=" is the Base64 form of "hi"; the date is stored as seconds since 1970.
    EXPECT_TRUE(json.contains("\"$data\": \"aGk=\"")) << json.constData();
    EXPECT_TRUE(json.contains("\"$date\": 10")) << json.constData();
    // Neither the group nor others may read the settings.
    EXPECT_EQ(QFileInfo(path()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    // Indented as Qt indents a document, as the files already stored are.
    const QJsonObject asQtWritesIt{{"blob", QJsonObject{{"$data", "aGk="}}},
                                   {"when", QJsonObject{{"$date", 10}}},
                                   {"AppleLanguages", QJsonArray{"zh-Hans"}}};
    // Compared byte for byte, so the key order counts too: QJsonObject sorts its keys, which puts
    // "AppleLanguages" first although it was set last.
    EXPECT_EQ(json, QJsonDocument(asQtWritesIt).toJson(QJsonDocument::Indented));
}

TEST_F(DefaultsFixture, MalformedDocumentsAreStillKeptAside)
{
    // Each text breaks the grammar in some way, or is no object at the top. The two with 5000
    // brackets matter most: one lacks its last bracket and one closes with braces, so the
    // structure has to be checked even at depths where the value is not built. The same depth
    // closed properly is not damage, as a later test shows.
    const QByteArray documents[] = {
        "{\"a\": [1,]}",
        "{\"a\": 01}",
        "{\"a\": 1.}",
        "{\"a\": -}",
        "{\"a\": \"\\u12\"}",
        "{\"a\": \"\\q\"}",
        "{\"a\": \"tab\there\"}",
        "{\"a\": tru}",
        "{\"a\": 1} x",
        "{\"a\" 1}",
        "{\"a\": 1,}",
        "{a: 1}",
        "[1]",
        "{\"a\": [1}",
        "{\"a\": {\"b\"}}",
        "{\"a\": " + nestedText(5000).chopped(1) + "}",
        "{\"a\": " + QByteArray(5000, '[') + QByteArray(5000, '}') + "}",
        "",
    };
    for (const QByteArray &document : documents) {
        SCOPED_TRACE(document.left(60).constData());
        // A fresh folder for each document, so the copies set aside don't pile up in one place.
        QTemporaryDir config;
        const QString p = config.path() + "/defaults.json";
        TestSupport::writeFile(p, document);
        UserDefaults d(p);
        EXPECT_FALSE(d.damagedFileBackupPath().isEmpty());
        EXPECT_TRUE(d.keys().isEmpty());
    }
    // Byte order mark and space around the object are fine.
    TestSupport::writeFile(path(), "\xEF\xBB\xBF \n{ \"a\" :\t[ ] , \"b\":{ } }\n\n");
    UserDefaults d(path());
    EXPECT_TRUE(d.damagedFileBackupPath().isEmpty());
    EXPECT_EQ(d.keys(), (QStringList{"a", "b"}));
}

TEST_F(DefaultsFixture, AssignmentsPersistOnTheNextTurnOnceForABurst)
{
    UserDefaults d(path());
    int writes = 0;
    // Counts announcements, not files: each assignment is announced at once, while the file does
    // not exist until the clock turns.
    QObject::connect(&d, &UserDefaults::valueChanged, [&] { ++writes; });
    for (int i = 0; i < 60; ++i)
        d.setDouble("x", i);
    EXPECT_EQ(writes, 60);
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_TRUE(d.hasUnsavedChanges());
    clock.runPending();
    EXPECT_FALSE(d.hasUnsavedChanges());
    UserDefaults reread(path());
    // The loop ends at 59, and the one write after the burst must carry that last value.
    EXPECT_EQ(reread.doubleValue("x"), 59.0);
}

TEST_F(DefaultsFixture, ReassertingTheStoredValuesWritesNothing)
{
    {
        UserDefaults d(path());
        d.setBool("flag", true);
        d.setStringArray("AppleLanguages", {"zh-Hans"});
        d.setDouble("x", 2.5);
        d.setInteger("n", 2);
        ASSERT_TRUE(d.flush());
    }
    // The inode number tells whether the file was replaced. A write puts a new file in place of
    // the old one, so it would show even if the contents were the same.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &before), 0);

    // A later start sets the same values again: the file is not replaced.
    UserDefaults d(path());
    int announced = 0;
    QObject::connect(&d, &UserDefaults::valueChanged, [&] { ++announced; });
    d.setBool("flag", true);
    d.setStringArray("AppleLanguages", {"zh-Hans"});
    d.setDouble("x", 2.5);
    d.setInteger("n", 2);
    // Listeners hear of an assignment even when the value is equal; only the write is spared.
    EXPECT_EQ(announced, 4);
    EXPECT_FALSE(d.hasUnsavedChanges());
    clock.runPending();
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was written again";

    // Another value, or the same number as another type, is written.
    const struct { const char *what; std::function<void()> set; } changes[] = {
        {"another value", [&] { d.setBool("flag", false); }},
        {"a double where an integer was", [&] { d.setDouble("n", 2.0); }},
    };
    // "n" holds the integer 2 at this point. 2.0 is equal as a number but differs in type, and
    // that alone must cause a write.
    for (const auto &change : changes) {
        SCOPED_TRACE(change.what);
        change.set();
        EXPECT_TRUE(d.hasUnsavedChanges());
        // A whole second is longer than the least time between two writes, so the change can't
        // still be waiting when it is checked.
        clock.advance(1.0);
        EXPECT_FALSE(d.hasUnsavedChanges());
    }
    UserDefaults reread(path());
    EXPECT_EQ(reread.boolValue("flag"), false);
    EXPECT_EQ(reread.doubleValue("n"), 2.0);
}

TEST_F(DefaultsFixture, AStreamOfChangesIsWrittenAtMostFourTimesASecond)
{
    UserDefaults d(path());
    // This write happens at time 0 and starts the interval that the next change has to wait out.
    d.setDouble("x", 1);
    clock.runPending();
    EXPECT_FALSE(d.hasUnsavedChanges()) << "the first change after a quiet spell is written at once";
    clock.advance(1.0 / 60);
    d.setDouble("x", 2);
    clock.advance(1.0 / 60);
    EXPECT_TRUE(d.hasUnsavedChanges());
    // advanceTo takes a point on the clock, not a span. The first write was at 0, so the second
    // falls due exactly when the interval has passed, although its change was made at 1/60.
    clock.advanceTo(UserDefaults::minimumWriteInterval);
    EXPECT_FALSE(d.hasUnsavedChanges());
    EXPECT_EQ(UserDefaults(path()).doubleValue("x"), 2.0);
}

TEST_F(DefaultsFixture, DamagedFileIsKeptAsideAndNeverOverwritten)
{
    TestSupport::writeFile(path(), "{ not json");
    UserDefaults d(path());
    EXPECT_TRUE(d.keys().isEmpty());
    ASSERT_FALSE(d.damagedFileBackupPath().isEmpty());
    EXPECT_EQ(TestSupport::readFile(d.damagedFileBackupPath()), QByteArray("{ not json"));
    d.setBool("a", true);
    d.flush();
    EXPECT_EQ(TestSupport::readFile(d.damagedFileBackupPath()), QByteArray("{ not json"));
    const auto entries = QDir(dir.path() + "/sub").entryList(QDir::Files);
    // The two are the new defaults.json and the copy set aside; a second copy would make three.
    EXPECT_EQ(entries.size(), 2);
}

TEST_F(DefaultsFixture, RemoveAndCrashFlush)
{
    UserDefaults d(path());
    d.setBool("a", true);
    d.setBool("b", true);
    d.remove("a");
    // Saves without a turn of the scheduler, which a crashing program would not get. "a" was set
    // and removed before any write, so it must not show up in the file.
    EXPECT_TRUE(d.flushFromCrashHandler());
    UserDefaults reread(path());
    EXPECT_FALSE(reread.contains("a"));
    EXPECT_EQ(reread.boolValue("b"), true);
}

// What lies at the defaults path before loading, and the kind of entry that
// must be found moved aside afterwards.
struct HostileEntry {
    const char *name;
    // The scratch folder holds the targets of links, so they lie outside the settings folder.
    std::function<void(const QString &path, const QString &scratch)> make;
    // For links this is S_IFLNK: it shows that the link was moved, not what it points to.
    mode_t movedType;
};

// Looks at the entry itself and not through a link. 0 means that nothing is there, which no real
// file type equals.
mode_t entryType(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & S_IFMT;
}

void makeSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // sun_path is a short fixed array. The path must fit with a byte to spare, since the zeroed
    // rest of the structure ends it.
    ASSERT_LT(size_t(native.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    // Binding is what creates the entry in the folder.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd); // the socket file stays
}

void makeLink(const QString &target, const QString &path)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
}

void makeSparseFile(const QString &path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Growing the file sets its length without writing data, so on file systems with holes even 64
    // MiB takes up hardly any space.
    ASSERT_TRUE(file.resize(size));
}

TEST_F(DefaultsFixture, WhatIsNotASmallRegularFileIsSetAsideUnreadAndNeverBlocksLoading)
{
    // The entries range from ones that would block a reader or feed it without end to a file a
    // single byte past the limit. Each also comes with the type it must still have after being
    // moved.
    const HostileEntry cases[] = {
        {"named pipe", [](const QString &p, const QString &) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }, S_IFIFO},
        {"link to a named pipe",
         [](const QString &p, const QString &scratch) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(scratch + "/pipe").constData(), 0600), 0);
             makeLink(scratch + "/pipe", p);
         },
         S_IFLNK},
        {"link to an endless device", [](const QString &p, const QString &) { makeLink("/dev/zero", p); }, S_IFLNK},
        {"socket", [](const QString &p, const QString &) { makeSocket(p); }, S_IFSOCK},
        {"folder", [](const QString &p, const QString &) { ASSERT_TRUE(QDir().mkpath(p)); }, S_IFDIR},
        {"file past the size limit",
         [](const QString &p, const QString &) { makeSparseFile(p, UserDefaults::maximumFileSize + 1); }, S_IFREG},
        {"link to a file past the size limit",
         [](const QString &p, const QString &scratch) {
             makeSparseFile(scratch + "/huge.json", 64LL * 1024 * 1024);
             makeLink(scratch + "/huge.json", p);
         },
         S_IFLNK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir config;
        QTemporaryDir scratch;
        const QString path = config.path() + "/defaults.json";
        c.make(path, scratch.path());
        // A failed ASSERT inside a helper leaves only that helper, so the test has to look for it
        // here; otherwise the store would be tried on an entry that was never made.
        if (::testing::Test::HasFatalFailure())
            return;

        UserDefaults d(path);
        EXPECT_TRUE(d.keys().isEmpty());
        ASSERT_FALSE(d.damagedFileBackupPath().isEmpty());
        EXPECT_EQ(entryType(d.damagedFileBackupPath()), c.movedType) << "the entry itself is kept aside";
        // Loading alone has cleared the path; no write was needed for it.
        EXPECT_EQ(entryType(path), mode_t(0));

        d.setBool("a", true);
        EXPECT_TRUE(d.flush());
        // The next write makes a regular file at the freed path and leaves the entry set aside as
        // it was.
        EXPECT_EQ(entryType(path), mode_t(S_IFREG));
        EXPECT_EQ(entryType(d.damagedFileBackupPath()), c.movedType) << "never overwritten";
        EXPECT_EQ(UserDefaults(path).boolValue("a"), true);
    }
}

TEST_F(DefaultsFixture, ALinkedFileIsReadButReplacedNotWrittenThrough)
{
    QTemporaryDir elsewhere;
    const QString target = elsewhere.path() + "/target.json";
    TestSupport::writeFile(target, "{\"a\": true}");
    // A link can't be made in a folder that does not exist, and nothing has written here yet.
    QDir().mkpath(dir.path() + "/sub");
    makeLink(target, path());

    UserDefaults d(path());
    EXPECT_EQ(d.boolValue("a"), true);
    d.setBool("b", true);
    ASSERT_TRUE(d.flush());
    // The write put a file where the link was. That file holds "a", read through the link, as well
    // as the new "b".
    EXPECT_EQ(entryType(path()), mode_t(S_IFREG));
    EXPECT_EQ(TestSupport::readFile(target), QByteArray("{\"a\": true}")) << "the target outside is untouched";
    const UserDefaults reread(path());
    EXPECT_EQ(reread.boolValue("a"), true);
    EXPECT_EQ(reread.boolValue("b"), true);
}

TEST_F(DefaultsFixture, FailedWritesAreAnnouncedOncePerRunAndRetriedWithTheNextChange)
{
    // Each way blocks the write and can be undone; the first works for root too.
    struct Way {
        const char *name;
        std::function<void(const QString &path)> block;
        std::function<void(const QString &path)> unblock;
        // Permission bits don't hold root back, so this way of blocking would not block there.
        bool needsNonRoot;
    };
    // Blocking works on the place rather than the data: a file can't be renamed over a folder, and
    // no new file can be made in a folder without write permission.
    const Way ways[] = {
        {"a folder took the file's place",
         [](const QString &p) { QFile::remove(p); QDir().mkpath(p); },
         [](const QString &p) { QDir().rmdir(p); }, false},
        {"read-only settings folder",
         [](const QString &p) { QFile::setPermissions(QFileInfo(p).path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner); },
         [](const QString &p) { QFile::setPermissions(QFileInfo(p).path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); },
         true},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        if (way.needsNonRoot && ::geteuid() == 0)
            continue; // root writes into read-only folders
        QTemporaryDir config;
        const QString p = config.path() + "/defaults.json";
        UserDefaults d(p);
        QStringList failures;
        QObject::connect(&d, &UserDefaults::persistenceFailed, [&](const QString &m) { failures.append(m); });
        // A first good write, so the failures below start from a saved state and are counted as a
        // run of their own.
        d.setInteger("n", 0);
        clock.runPending();
        ASSERT_FALSE(d.hasUnsavedChanges());

        way.block(p);
        // The changes are a second apart, so each gets its own attempt to write and its own
        // failure, yet one message is expected for all three.
        for (int i = 1; i <= 3; ++i) {
            d.setInteger("n", i);
            clock.advance(1.0);
        }
        EXPECT_TRUE(d.hasUnsavedChanges());
        ASSERT_EQ(failures.size(), 1) << "said once while the writes keep failing";
        EXPECT_TRUE(failures.first().contains(p)) << failures.first().toStdString();

        way.unblock(p);
        d.setInteger("n", 4);
        clock.advance(1.0);
        EXPECT_FALSE(d.hasUnsavedChanges());
        EXPECT_EQ(UserDefaults(p).integerValue("n"), 4);

        // The save of 4 ended the first run of failures, so this one begins a second run and
        // brings the count to 2.
        way.block(p);
        d.setInteger("n", 5);
        clock.advance(1.0);
        EXPECT_EQ(failures.size(), 2) << "the first failure after a success is said again";
        // Also needed for tidying up: files can't be deleted from a folder that is still
        // read-only.
        way.unblock(p);
    }
}

// A change made while the disk refuses every write is written on its own
// once the disk takes writes again, with no other change and no quit: within
// a second of the room coming back while the room was what lacked, and
// within the longest wait when the disk refused for another cause. The
// failure is said once, with the disk's own reason.
TEST_F(DefaultsFixture, AChangeMadeWhileTheDiskRefusesIsWrittenOnceItTakesWritesAgain)
{
    struct Case {
        const char *name;
        bool roomShownMissing; // the disk says it is full
        double writtenWithin;  // seconds after the disk takes writes again
    };
    // The clock is shared by both rounds, so the waits below are spans added to wherever it
    // stands.
    for (const Case &c : {Case{"a full disk", true, FailedWriteRetry::lookInterval},
                          Case{"a disk refusing with room", false, FailedWriteRetry::longestWait}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir config;
        const QString p = config.path() + "/defaults.json";
        UserDefaults d(p);
        QStringList failures;
        QObject::connect(&d, &UserDefaults::persistenceFailed, [&](const QString &m) { failures.append(m); });
        d.setBool("settings.isIslandEnabled", true);
        ASSERT_TRUE(d.flush());
        bool full = c.roomShownMissing;
        // Stands in for asking the disk: 0 bytes free while `full` is set, else 2^40. It reads
        // `full` by reference, so the test can bring the room back later without setting a new
        // source.
        FailedWriteRetry::setFreeBytesSourceForTesting([&full](const QString &) -> std::optional<qint64> {
            return full ? qint64(0) : qint64(1) << 40;
        });
        {
            // Makes the writes themselves fail, whatever the free space is said to be. That gives
            // the second case its shape: plenty of room reported and still no write.
            RefusedWrites refused;
            if (!refused.active())
                GTEST_SKIP() << "the file size limit could not be lowered";
            d.setBool("settings.isIslandEnabled", false);
            clock.runPending();
            EXPECT_TRUE(d.hasUnsavedChanges());
            // Refused for ten minutes.
            clock.advance(600);
            EXPECT_TRUE(d.hasUnsavedChanges());
        }
        // Set once the limit above has ended, so when room is seen again a write can succeed as
        // well.
        full = false;
        // No change is made here; moving the clock is all that happens. After ten minutes of
        // failures the second case has reached its longest wait, so one such span must contain the
        // next attempt.
        clock.advance(c.writtenWithin);
        EXPECT_FALSE(d.hasUnsavedChanges());
        EXPECT_EQ(UserDefaults(p).boolValue("settings.isIslandEnabled"), false);
        ASSERT_EQ(failures.size(), 1) << "said once";
        EXPECT_TRUE(failures.first().contains(SafeDataFile::errorText(EFBIG))) << failures.first().toStdString();
        // The file here is tiny, so the message must not blame its size.
        EXPECT_FALSE(failures.first().contains(QStringLiteral("16 MB"))) << failures.first().toStdString();
        // An empty function takes the test's source away again; it refers to `full`, which ends
        // with this round.
        FailedWriteRetry::setFreeBytesSourceForTesting({});
    }
}

// The cost of trying again stays bounded: while the disk has no room
// nothing is written, only its room looked at; a write that fails with
// room enough waits twice as long each time, up to the longest wait.
TEST(FailedWriteRetry, LooksEachSecondWhileTheRoomLacksAndWaitsLongerWhenRoomIsNotTheCause)
{
    FailedWriteRetry retry;
    // ENOSPC means that the room is lacking, so the answer is the short interval for looking, not
    // a step of the growing wait.
    EXPECT_EQ(retry.failed(ENOSPC), FailedWriteRetry::lookInterval);
    // The argument says whether there is room: without it nothing is tried, with it the write goes
    // ahead.
    EXPECT_FALSE(retry.shouldWrite(false));
    EXPECT_TRUE(retry.shouldWrite(true));
    QList<double> waits;
    for (int i = 0; i < 7; ++i)
        waits << retry.failed(EDQUOT);
    // The first wait is 1 although a failure came before it, so that ENOSPC did not count as a
    // step. Each wait doubles until 32 would follow 16, which is cut to 30 and stays there.
    EXPECT_EQ(waits, QList<double>({1, 2, 4, 8, 16, 30, 30}));
    // The room lacking again: looked at each second, and a write that then
    // fails with room enough starts the waits anew.
    EXPECT_FALSE(retry.shouldWrite(false));
    EXPECT_EQ(retry.failed(EACCES), FailedWriteRetry::lookInterval);
    EXPECT_EQ(retry.failed(EACCES), 2);
    // A success starts the waits anew too; without it the next would be 4.
    retry.succeeded();
    EXPECT_EQ(retry.failed(EROFS), FailedWriteRetry::lookInterval);

    // The room asked of a folder not made yet is that of the folder above.
    QTemporaryDir dir;
    EXPECT_TRUE(FailedWriteRetry::hasRoom(dir.filePath("not/made/yet"), 1));
    // 2^62 bytes is more than a disk has free, so the answer must be no, even though the folder
    // asked about does not exist.
    EXPECT_FALSE(FailedWriteRetry::hasRoom(dir.filePath("not/made/yet"), qint64(1) << 62));
}

TEST_F(DefaultsFixture, UndecodableTaggedValuesKeepTheirJsonUntilTheAppWritesThem)
{
    // "!!!" and "%%" are not Base64, and the second text starts well but ends in a letter outside
    // it. The dates lie far beyond what a 64-bit count of milliseconds can hold. The last two hide
    // the bad value inside a list and an object, where the outer value must be kept too.
    const char *values[] = {
        R"({"$data": "!!!"})",
        R"({"$data": "aGk=\u00e9"})",
        R"({"$date": 1e308})",
        R"({"$date": -1e308})",
        R"([1, {"$data": "%%"}])",
        R"({"inner": {"$date": 1e300}, "fine": 2})",
    };
    for (const char *value : values) {
        SCOPED_TRACE(value);
        const QByteArray original = QByteArray("{\"odd\": ") + value + ", \"kept\": 1}";
        TestSupport::writeFile(path(), original);
        // Compared as parsed JSON, so the check is about the value and not its spelling.
        const QJsonValue expected = QJsonDocument::fromJson(original).object().value("odd");
        {
            UserDefaults d(path());
            EXPECT_TRUE(d.damagedFileBackupPath().isEmpty());
            EXPECT_FALSE(d.dataValue("odd").has_value());
            EXPECT_FALSE(d.dateValue("odd").has_value());
            EXPECT_FALSE(d.integerValue("odd").has_value()) << "never a number made up from the date";
            // Changing another key forces the file to be written, which is when an undecodable
            // value could get lost.
            d.setBool("other", true);
            ASSERT_TRUE(d.flush());
        }
        QJsonObject onDisk = QJsonDocument::fromJson(TestSupport::readFile(path())).object();
        EXPECT_EQ(onDisk.value("odd"), expected);
        EXPECT_EQ(onDisk.value("kept"), QJsonValue(1));
        {
            UserDefaults d(path());
            // An assignment by the app does replace the odd value: it is kept until then, not
            // locked.
            d.setString("odd", "now mine");
            ASSERT_TRUE(d.flush());
        }
        EXPECT_EQ(UserDefaults(path()).stringValue("odd"), QString("now mine"));
        {
            // The block before replaced the odd value, so the original goes back before removal is
            // tried.
            TestSupport::writeFile(path(), original);
            UserDefaults d(path());
            d.remove("odd");
            ASSERT_TRUE(d.flush());
        }
        EXPECT_FALSE(QJsonDocument::fromJson(TestSupport::readFile(path())).object().contains("odd"));
    }
}

// Cuts out the raw text of one top-level member, or gives nothing when the key is absent. It leans
// on the layout: the next member starts after a comma, a line break and exactly four spaces, and
// the last one ends before the final brace. Deeper members are indented by eight or more, so they
// don't end the cut early. A value to be tested must not contain that sequence itself.
QByteArray memberAsWritten(const QByteArray &file, const QByteArray &key)
{
    const QByteArray label = "\"" + key + "\": ";
    const qsizetype at = file.indexOf(label);
    if (at < 0)
        return {};
    const qsizetype start = at + label.size();
    qsizetype end = file.indexOf(",\n    \"", start);
    if (end < 0)
        end = file.lastIndexOf("\n}");
    return file.mid(start, end - start);
}

// A settings file another version of the app left behind: the app's own
// keys and five it does not know, each nested 1,000 deep (about 12 KB).
// Before, a start and a quit wrote it back as 20 MB of indentation, which
// the next start set aside as damaged: every setting lost.
TEST_F(DefaultsFixture, DeeplyNestedUnknownValuesStayAsTheyWereAndTheFileStaysSmallAndReadable)
{
    QByteArray file = "{\n    \"AppleLanguages\": [\n        \"en\"\n    ],\n"
                      "    \"settings.hoverExpansionDelay\": 0.8,\n"
                      "    \"settings.imageCardPath\": \"/home/user/Pictures/Wallpapers/island.png\",\n"
                      "    \"settings.language\": \"english\",\n"
                      "    \"settings.moduleOrder\": [\n        \"todo\",\n        \"weather\",\n        \"custom\"\n    ],\n"
                      "    \"settings.showTodoModule\": true";
    QList<QByteArray> deep;
    for (int i = 0; i < 5; ++i) {
        // 1000 brackets on each side and a short object make about 2 KB, so five of them come to
        // some 10 KB of the file.
        deep << nestedText(1000, "{\"layout\": \"grid " + QByteArray::number(i) + "\", \"weight\": 0.25}");
        file += ",\n    \"zz.future.layout" + QByteArray::number(i) + "\": " + deep.last();
    }
    file += ",\n    \"zz.future.note\": \"" + QByteArray(1500, 'n') + "\"\n}\n";
    // These two checks guard the test's own input: a file of another size would no longer stand
    // for the case described above.
    ASSERT_GT(file.size(), 11 * 1024);
    ASSERT_LT(file.size(), 13 * 1024);
    QDir().mkpath(QFileInfo(path()).path());
    TestSupport::writeFile(path(), file);

    {
        UserDefaults start(path());
        EXPECT_TRUE(start.damagedFileBackupPath().isEmpty());
        EXPECT_EQ(start.stringValue("settings.language"), QString("english"));
        EXPECT_FALSE(start.object("zz.future.layout0").isValid()) << "damaged input is not built";
        start.setStringArray("AppleLanguages", {"zh-Hans"}); // every start writes the language list
        start.setBool("settings.showPinButton", false);
        ASSERT_TRUE(start.flush()); // quit
    }
    const QByteArray written = TestSupport::readFile(path());
    // Indented at four spaces a level, the brackets of one value would need 2 x 4 x (1 + 2 + ... +
    // 1000), about 4 MB, and five values 20 MB. Staying under twice the input shows that the
    // values were copied, not laid out anew.
    EXPECT_LT(written.size(), 1024 * 1024);
    EXPECT_LT(written.size(), 2 * file.size());

    UserDefaults next(path());
    EXPECT_TRUE(next.damagedFileBackupPath().isEmpty());
    EXPECT_EQ(next.stringArrayValue("AppleLanguages"), QStringList{"zh-Hans"});
    EXPECT_EQ(next.doubleValue("settings.hoverExpansionDelay"), 0.8);
    EXPECT_EQ(next.stringValue("settings.imageCardPath"), QString("/home/user/Pictures/Wallpapers/island.png"));
    EXPECT_EQ(next.stringValue("settings.language"), QString("english"));
    EXPECT_EQ(next.stringArrayValue("settings.moduleOrder"), (QStringList{"todo", "weather", "custom"}));
    EXPECT_EQ(next.boolValue("settings.showTodoModule"), true);
    EXPECT_EQ(next.boolValue("settings.showPinButton"), false);
    EXPECT_EQ(next.stringValue("zz.future.note"), QString(1500, 'n'));
    // Compared inside EXPECT_TRUE, so a failure prints the number of the value instead of
    // thousands of brackets.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(memberAsWritten(written, "zz.future.layout" + QByteArray::number(i)) == deep.at(i)) << i;
}

// Values of keys the app does not change are written back byte for byte,
// however they were formatted; a value nested past the limit is damaged
// input (not read, kept as it is, replaced only when the app assigns the
// key), and the rest of the file is read.
TEST_F(DefaultsFixture, ValuesTheAppDoesNotChangeAreWrittenBackAsTheyWere)
{
    const int cap = UserDefaults::maximumNesting;
    // The depths lie on both sides of the limit: one below and exactly at it are read, one above
    // is not. Lists and objects count alike. The odd spacing, the escapes and 2.50 would all
    // change if a value were parsed and printed again.
    const struct {
        const char *what;
        QByteArray value;
        bool readable;
    } cases[] = {
        {"a text", "\"caf\\u00e9 \\\"x\\\"\"", true},
        {"a compact object", "{\"b\":1,\"a\":[1,2,{\"c\":null}]}", true},
        {"an oddly spaced list", "[ 1 ,\t2.50 ,\n  -3e2 ]", true},
        {"an empty object", "{}", true},
        {"nested just under the limit", nestedText(cap - 1), true},
        {"nested at the limit", nestedText(cap), true},
        {"objects nested at the limit",
         QByteArray().append(QByteArray("{\"k\": ").repeated(cap)).append("1").append(QByteArray("}").repeated(cap)),
         true},
        {"nested just over the limit", nestedText(cap + 1), false},
        {"nested past what Qt reads", nestedText(5000), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray original = "{\"odd\": " + c.value + ", \"kept\": 1}";
        TestSupport::writeFile(path(), original);
        QVariant read;
        {
            UserDefaults d(path());
            EXPECT_TRUE(d.damagedFileBackupPath().isEmpty());
            EXPECT_EQ(d.integerValue("kept"), 1);
            // For a value nested too deep this is an invalid QVariant, while its neighbour "kept"
            // is read as usual.
            read = d.object("odd");
            EXPECT_EQ(read.isValid() || c.value == "null", c.readable);
            d.setBool("other", true);
            ASSERT_TRUE(d.flush());
        }
        const QByteArray written = TestSupport::readFile(path());
        // The raw bytes must match, also for the values that could not be read.
        EXPECT_TRUE(memberAsWritten(written, "odd") == c.value) << written.left(400).constData();
        EXPECT_EQ(memberAsWritten(written, "other"), QByteArray("true"));
        {
            UserDefaults d(path());
            EXPECT_TRUE(d.damagedFileBackupPath().isEmpty());
            // The second start sees what the first one saw: the same value, or again an invalid
            // one.
            EXPECT_EQ(d.object("odd"), read);
            EXPECT_EQ(d.boolValue("other"), true);
            d.setString("odd", "now mine");
            ASSERT_TRUE(d.flush());
        }
        EXPECT_EQ(UserDefaults(path()).stringValue("odd"), QString("now mine"));
        // "now mine" has replaced the value, so the original is put back before removal is tried.
        TestSupport::writeFile(path(), original);
        {
            UserDefaults d(path());
            d.remove("odd");
            ASSERT_TRUE(d.flush());
        }
        // Searched in the raw text, because a value too deep to read would look absent through the
        // store even if it were still in the file.
        EXPECT_FALSE(TestSupport::readFile(path()).contains("\"odd\"")) << "removed";
    }
}

// What the app assigns is written indented as before; a value nested past
// the limit is refused (the next start would not read it) and the key keeps
// what it had.
TEST_F(DefaultsFixture, AssignedValuesAreIndentedAndOnlyUpToTheNestingLimit)
{
    const int cap = UserDefaults::maximumNesting;
    UserDefaults d(path());
    d.setStringArray("list", {"a"});
    d.setArray("deepest", nestedList(cap).toList());
    d.setArray("too deep", {QStringLiteral("kept")});
    // One level too many: this assignment is refused, and the list set just before stays.
    d.setArray("too deep", nestedList(cap + 1).toList());
    // Refused as well, but this key had no earlier value, so it must not exist afterwards.
    d.setObject("too deep as object", nestedList(cap + 1));
    // Data is written as an object of its own: one level more.
    d.setDictionary("data at the limit", {{"d", nestedList(cap - 2, QByteArray("hi"))}, {"blob", QByteArray("hi")}});
    // The dictionary is one level, the lists are cap - 1 and the tagged data is one more: cap + 1,
    // so it is refused. With cap - 2 lists the sum above is exactly the limit.
    d.setDictionary("data past the limit", {{"d", nestedList(cap - 1, QByteArray("hi"))}});
    ASSERT_TRUE(d.flush());
    EXPECT_EQ(d.arrayValue("too deep"), QVariantList{QStringLiteral("kept")});
    EXPECT_FALSE(d.contains("too deep as object"));
    EXPECT_FALSE(d.contains("data past the limit"));

    // Keys are written in sorted order, so the file begins with "data at the limit" although other
    // keys were set first, and "blob" comes before "d" within it.
    const QByteArray written = TestSupport::readFile(path());
    EXPECT_TRUE(written.startsWith("{\n    \"data at the limit\": {\n        \"blob\": {\n            \"$data\": \"aGk=\"\n"))
        << written.left(200).constData();
    EXPECT_TRUE(written.contains("\n    \"list\": [\n        \"a\"\n    ],\n")) << written.constData();
    UserDefaults reread(path());
    EXPECT_EQ(reread.object("deepest"), nestedList(cap));
    EXPECT_EQ(reread.object("data at the limit"), d.object("data at the limit"));
    EXPECT_EQ(reread.arrayValue("too deep"), QVariantList{QStringLiteral("kept")});
}

// The bytes are read back before they replace the file: what the next
// start would set aside is not written, the old file stays and the failure
// is said.
TEST_F(DefaultsFixture, AFileTheNextStartWouldRefuseIsNeverWritten)
{
    UserDefaults d(path());
    d.setInteger("n", 1);
    ASSERT_TRUE(d.flush());
    const QByteArray before = TestSupport::readFile(path());
    QStringList failures;
    QObject::connect(&d, &UserDefaults::persistenceFailed, [&](const QString &m) { failures.append(m); });

    // Base64 makes 13 MB of data more than the file may hold.
    d.setData("blob", QByteArray(13 * 1024 * 1024, 'x'));
    // A small change beside the large one. The file is written as a whole, so this one is held
    // back too and a new store still reads 1.
    d.setInteger("n", 2);
    EXPECT_FALSE(d.flush());
    // The old file must be untouched to the byte, not merely readable.
    EXPECT_EQ(TestSupport::readFile(path()), before);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains(path())) << failures.first().toStdString();
    EXPECT_TRUE(d.hasUnsavedChanges()) << "tried again with the next change";
    EXPECT_EQ(UserDefaults(path()).integerValue("n"), 1);

    // Without the large value the file fits again, and the waiting change of "n" goes out with
    // this flush.
    d.remove("blob");
    EXPECT_TRUE(d.flush());
    EXPECT_EQ(UserDefaults(path()).integerValue("n"), 2);
}

TEST_F(DefaultsFixture, TemporaryFilesOfKilledWritesAreRemovedAtStartOnceStale)
{
    QDir().mkpath(QFileInfo(path()).path());
    {
        UserDefaults d(path());
        // A good file beside the leftovers, so the later check can tell that the cleaning left it
        // alone.
        d.setInteger("n", 1);
        ASSERT_TRUE(d.flush());
    }
    const QString folder = QFileInfo(path()).path();
    // What killed writes left: this version's hidden files and the
    // "defaults.json.XXXXXX" of earlier ones; and a write of another
    // instance still running (fresh).
    const struct {
        const char *name;
        bool stale;
    } leftovers[] = {{"defaults.json.a8Kq2Z", true},
                     {".defaults.json.tmp-9c1f00aa77", true},
                     {"defaults.json.Zz09Ab", false},
                     {"defaults.json.damaged-20260101-000000", true}};
    // The copy of a damaged file shares its prefix with the older temporary names and is aged like
    // them, so the different ending of its name must be what saves it.
    for (const auto &l : leftovers) {
        const QString p = folder + "/" + l.name;
        // Cut short in the middle of a value, as an interrupted write would leave it; taken for
        // the settings, it would not give 1.
        TestSupport::writeFile(p, "{\"n\": ");
        if (l.stale) {
            // An hour back, which must be past the age at which a temporary file counts as stale.
            // The fresh one keeps the time it was just written.
            const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(p).constData(), old, 0), 0);
        }
    }
    // Building the store is enough to clean the folder; nothing is assigned or flushed.
    UserDefaults restarted(path());
    EXPECT_EQ(restarted.integerValue("n"), 1);
    EXPECT_FALSE(QFileInfo::exists(folder + "/defaults.json.a8Kq2Z"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/.defaults.json.tmp-9c1f00aa77"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/defaults.json.Zz09Ab")) << "a write that may still run";
    EXPECT_TRUE(QFileInfo::exists(folder + "/defaults.json.damaged-20260101-000000")) << "a kept damaged file";
    EXPECT_TRUE(QFileInfo::exists(path()));
}
} // namespace
