/*
 * Tests reading and writing small data files on a real temporary folder, with pipes, links,
 * devices and refused writes. The reading half checks that whatever is no regular file within the
 * limit is refused and can be moved aside. The writing half checks that a write either replaces
 * the entry whole or leaves the old one, with an errno value as the result and 0 for success. The
 * helpers look at entries without following links, because several tests turn on whether the link
 * or its target was touched.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/SafeDataFile.h"
#include "support/RefusedWrites.h"
#include "support/TestSupport.h"

namespace {
QString safeDataFileScratch(const QTemporaryDir &dir, const char *name)
{
    return dir.filePath(QString::fromLatin1(name));
}
} // namespace

TEST(SafeDataFile, ReadsRegularFilesAndRefusesPipesDevicesFoldersAndOversizedFilesWithoutBlocking)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString regular = safeDataFileScratch(dir, "data.json");
    {
        QFile f(regular);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"a\":1}");
    }
    const QString pipe = safeDataFileScratch(dir, "pipe.json");
    // A plain open for reading waits on a pipe until a writer comes, and none does here, so a
    // reader that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = safeDataFileScratch(dir, "zero.json");
    // The device never reports an end, so reading until the end of the file would not return.
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zero).constData()), 0);
    const QString linkToRegular = safeDataFileScratch(dir, "link.json");
    ASSERT_EQ(::symlink(QFile::encodeName(regular).constData(), QFile::encodeName(linkToRegular).constData()), 0);
    const QString folder = safeDataFileScratch(dir, "folder.json");
    ASSERT_TRUE(QDir().mkpath(folder));

    using S = SafeDataFile::ReadResult::Status;
    // The regular file holds 7 bytes: a limit of 100 reads it, also through the link, and a limit
    // of 3 refuses it.
    const struct {
        QString path;
        qint64 limit;
        S status;
    } cases[] = {
        {regular, 100, S::read},
        {linkToRegular, 100, S::read},
        {regular, 3, S::refused},
        {pipe, 100, S::refused},
        {zero, 1 << 20, S::refused},
        {folder, 100, S::refused},
        {safeDataFileScratch(dir, "absent.json"), 100, S::missing},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const SafeDataFile::ReadResult r = SafeDataFile::read(c.path, c.limit);
        EXPECT_EQ(r.status, c.status);
        if (c.status == S::read) {
            EXPECT_EQ(r.bytes, QByteArray("{\"a\":1}"));
        }
        // openRegular must agree with read: null stands for both refused and missing.
        EXPECT_EQ(SafeDataFile::openRegular(c.path, c.limit) != nullptr, c.status == S::read);
    }

    // A refused entry is moved aside as it is (the link, not /dev/zero).
    const SafeDataFile::LoadResult kept = SafeDataFile::readOrKeepAside(zero, 1 << 20);
    EXPECT_FALSE(kept.found);
    EXPECT_FALSE(kept.blocked);
    ASSERT_FALSE(kept.keptAsidePath.isEmpty());
    EXPECT_TRUE(kept.keptAsidePath.startsWith(zero + ".damaged-"));
    EXPECT_EQ(QFileInfo(kept.keptAsidePath).symLinkTarget(), QStringLiteral("/dev/zero"));
    // QFileInfo::exists follows links and /dev/zero exists, so false here means that the link
    // itself has left the path.
    EXPECT_FALSE(QFileInfo::exists(zero));
}

TEST(SafeDataFile, PlainNames)
{
    // Dots matter only when they make up the whole name: "..x" is an ordinary file name, while
    // ".." is the parent folder.
    for (const char *good : {"a.png", "..x", "x..", "名字 1.txt"})
        EXPECT_TRUE(SafeDataFile::isPlainName(QString::fromUtf8(good))) << good;
    for (const char *bad : {"", ".", "..", "../x", "a/b", "/etc/passwd", "../../Documents/x"})
        EXPECT_FALSE(SafeDataFile::isPlainName(QString::fromUtf8(bad))) << bad;
    // System calls end a path at the first zero character, so this name would reach them as "a".
    EXPECT_FALSE(SafeDataFile::isPlainName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
}

namespace {
// Hidden must be among the filters: temporary files begin with a dot, and without it the check for
// leftovers would pass unseen.
QStringList safeWriteEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives the permission bits of the entry itself, or 0 when there is none.
mode_t safeWriteMode(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Sets both times into the past. With AT_SYMLINK_NOFOLLOW a link is aged itself, not its target.
void safeWriteAge(const QString &path, qint64 seconds)
{
    const timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}
} // namespace

TEST(SafeDataFile, AWriteTheDiskRefusesKeepsTheOldFileAndSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    ASSERT_EQ(SafeDataFile::write(path, "old contents, kept"), 0);
    // Small and large files, refused at once and part-way through (the
    // write that reaches the limit is cut short, the next one fails).
    const struct {
        rlim_t limit;
        qsizetype size;
    } cases[] = {{0, 100}, {0, 16000}, {10, 228}, {4096, 12000}, {10, 17000}, {1 << 20, 3 << 20}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", " << c.size << " bytes");
        int error = 0;
        {
            // The limit lasts as long as this object. The inner block ends it before the checks
            // below, and only the write under test runs under it.
            RefusedWrites refused(c.limit);
            if (!refused.active())
                GTEST_SKIP() << "the file-size limit cannot be set here";
            error = SafeDataFile::write(path, QByteArray(c.size, 'x'));
        }
        // EFBIG is what the system reports for a write past the file-size limit, so the cause must
        // come through unchanged.
        EXPECT_EQ(error, EFBIG);
        EXPECT_FALSE(SafeDataFile::errorText(error).isEmpty());
        EXPECT_EQ(TestSupport::readFile(path), QByteArray("old contents, kept"));
        EXPECT_EQ(safeWriteEntries(dir.path()), QStringList{"state.json"}) << "no temporary file is left";
    }
    // The same path takes a write again once the limit is gone.
    EXPECT_EQ(SafeDataFile::write(path, "new"), 0);
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("new"));
}

TEST(SafeDataFile, WritesReplaceTheEntryWithTheGivenModeAndMakePrivateFolders)
{
    QTemporaryDir dir;
    // Missing folders are made private; the file gets exactly its mode.
    const QString deep = dir.filePath("data/com.example/history.json");
    ASSERT_EQ(SafeDataFile::write(deep, "{}", 0600), 0);
    EXPECT_EQ(safeWriteMode(dir.filePath("data")), mode_t(0700));
    EXPECT_EQ(safeWriteMode(dir.filePath("data/com.example")), mode_t(0700));
    EXPECT_EQ(safeWriteMode(deep), mode_t(0600));
    // The mode comes from the argument, not from the file being replaced, which had 0600.
    ASSERT_EQ(SafeDataFile::write(deep, "{}", 0644), 0);
    EXPECT_EQ(safeWriteMode(deep), mode_t(0644));

    // A link at the path is replaced, its target never written.
    const QString target = dir.filePath("target.txt");
    TestSupport::writeFile(target, "theirs");
    const QString link = dir.filePath("link.json");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(SafeDataFile::write(link, "ours"), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(TestSupport::readFile(link), QByteArray("ours"));
    EXPECT_EQ(TestSupport::readFile(target), QByteArray("theirs"));

    // Keeping what is there, and folders that must exist.
    EXPECT_EQ(SafeDataFile::write(target, "x", 0600, SafeDataFile::Existing::keep), EEXIST);
    EXPECT_EQ(TestSupport::readFile(target), QByteArray("theirs"));
    // With mustExist a missing folder is an error, and it must not be made on the way to failing.
    EXPECT_EQ(SafeDataFile::write(dir.filePath("gone/x.ics"), "x", 0600, SafeDataFile::Existing::keep,
                                  SafeDataFile::Folders::mustExist),
              ENOENT);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("gone")));

    // A file where a folder should be.
    EXPECT_NE(SafeDataFile::write(target + "/x.json", "x"), 0);
    // The folders between are made as well; a/b stands for them in the mode check.
    EXPECT_EQ(SafeDataFile::makePrivateFolder(dir.filePath("a/b/c")), 0);
    EXPECT_EQ(safeWriteMode(dir.filePath("a/b")), mode_t(0700));
    EXPECT_EQ(SafeDataFile::makePrivateFolder(target), ENOTDIR);
}

TEST(SafeDataFile, StaleTemporaryFilesOfKilledWritesAreRemoved)
{
    QTemporaryDir dir;
    const struct {
        const char *name;
        qint64 age;
        bool removed;
    } cases[] = {
        {".history.json.tmp-1f2e3d4c5b6a7988", SafeDataFile::staleTemporarySeconds + 60, true},
        {".history.json.tmp-00aa", SafeDataFile::staleTemporarySeconds - 60, false}, // a write may still run
        {"defaults.json.Ab3dE9", SafeDataFile::staleTemporarySeconds + 60, true},    // accepted by the caller
        {"defaults.json.Ab3dE", SafeDataFile::staleTemporarySeconds + 60, false},
        {"history.json", 10 * SafeDataFile::staleTemporarySeconds, false},
        {".history.json.tmp-xyz", 10 * SafeDataFile::staleTemporarySeconds, false},
    };
    // A hidden name counts when hex digits follow ".tmp-": "00aa" fits but is a minute too young,
    // "xyz" does not fit however old it is.
    for (const auto &c : cases) {
        TestSupport::writeFile(dir.filePath(c.name), "x");
        safeWriteAge(dir.filePath(c.name), c.age);
    }
    // A link of the right name is never followed nor removed.
    const QString link = dir.filePath(".outside.tmp-abc");
    // "abc" is valid hex and the link is old, so being a link is all that protects it.
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath("history.json")).constData(), QFile::encodeName(link).constData()), 0);
    safeWriteAge(link, 10 * SafeDataFile::staleTemporarySeconds);

    // The caller can accept further names. This one wants six characters after the prefix, so
    // "Ab3dE9" goes and "Ab3dE" stays.
    const int removed = SafeDataFile::removeStaleTemporaries(dir.path(), [](const QString &name) {
        return name.startsWith("defaults.json.") && name.size() == int(std::strlen("defaults.json.")) + 6;
    });
    EXPECT_EQ(removed, 2);
    for (const auto &c : cases)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(c.name)), !c.removed) << c.name;
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}
