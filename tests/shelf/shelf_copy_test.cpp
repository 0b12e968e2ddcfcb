/*
 * Copies real files, folders, links and pipes into a shelf folder and checks which name each gets,
 * which parts of it survive and how a failure is worded. The plain tests feed tables to functions
 * that work mainly on names, paths, numbers or message lists. The CopyFixture tests each build
 * their sources in src(), call ShelfCopy and then inspect shelf() on disk. Some of them lower a
 * process-wide limit for a single call and put it back before they check the outcome, since the
 * rest of the program shares that limit.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/filedata/FileDataAccess.h"
#include "shelf/FileCategory.h"
#include "shelf/StagingFileItem.h"
#include "shelf/FileImportResult.h"
#include "shelf/ShelfCopy.h"
#include "shelf/ShelfPaths.h"
#include "support/TestSupport.h"

TEST(ShelfPathsTest, NumberedNames)
{
    // The number goes in front of the last extension only, so "x.tar.gz" becomes "x.tar (2).gz". A
    // leading dot (".profile") and a final dot ("trailing.") start no extension, and there the
    // number goes at the very end.
    const struct {
        const char *name;
        int n;
        const char *expected;
    } cases[] = {
        {"a.txt", 3, "a (3).txt"},
        {"README", 2, "README (2)"},
        {"x.tar.gz", 2, "x.tar (2).gz"},
        {".profile", 2, ".profile (2)"},
        {"trailing.", 2, "trailing. (2)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShelfPaths::numberedName(c.name, c.n), QString::fromUtf8(c.expected)) << c.name;
}

TEST(FileDataAccessTest, ContainmentResolvesLinksAndRespectsNameBoundaries)
{
    QTemporaryDir dir;
    const QString a = dir.path() + "/a";
    QDir().mkpath(a + "/b/inner");
    QDir().mkpath(a + "/bc");
    // The link lies outside a/b but points into it, so its text alone would say "outside" and only
    // resolving it says "inside".
    ASSERT_EQ(::symlink(QFile::encodeName(a + "/b/inner").constData(), QFile::encodeName(dir.path() + "/link").constData()), 0);

    EXPECT_TRUE(FileDataAccess::contains(a + "/b", a + "/b"));
    EXPECT_TRUE(FileDataAccess::contains(a + "/b/inner", a + "/b"));
    // The last part does not exist yet. A destination has to be judged before it is created, so
    // resolving must cope with a missing end.
    EXPECT_TRUE(FileDataAccess::contains(a + "/b/inner/not-yet.txt", a + "/b"));
    // "/a/bc" begins with the characters of "/a/b" without being inside it. A bare prefix
    // comparison would get this wrong; the match has to end at a slash.
    EXPECT_FALSE(FileDataAccess::contains(a + "/bc", a + "/b"));
    EXPECT_TRUE(FileDataAccess::contains(dir.path() + "/link", a + "/b")) << "a link resolving inside counts as inside";
    EXPECT_TRUE(FileDataAccess::contains(a + "/b/../b/inner", a + "/b"));
    // The root already ends in a slash. Adding another to form the prefix would give "//", which
    // no ordinary path starts with, so it needs care of its own.
    EXPECT_TRUE(FileDataAccess::contains(a, "/"));
}

TEST(FileImportResultTest, Messages)
{
    FileImportResult r;
    // With nothing to report there is no message at all, rather than an empty one; a caller has to
    // test the result before reading it.
    EXPECT_FALSE(r.alreadyInStagingMessage());
    EXPECT_FALSE(r.failureMessage());

    r.alreadyInStagingNames = {"a"};
    EXPECT_EQ(*r.alreadyInStagingMessage(), QString::fromUtf8("“a”已经在文档（FileData）中，无需重复存入。"));
    r.alreadyInStagingNames = {"a", "b", "c"};
    EXPECT_EQ(*r.alreadyInStagingMessage(), QString::fromUtf8("“a、b、c”已经在文档（FileData）中，无需重复存入。"));
    // Up to three names are listed in full. From the fourth on, the first three stand for the rest
    // and the total is added: four names give "a、b、c" and the count 4.
    r.alreadyInStagingNames = {"a", "b", "c", "d"};
    EXPECT_EQ(*r.alreadyInStagingMessage(), QString::fromUtf8("“a、b、c”等 4 个文件已经在文档（FileData）中，无需重复存入。"));
    r.alreadyInStagingNames = {"a", "b", "c", "d", "e"};
    EXPECT_EQ(*r.alreadyInStagingMessage(), QString::fromUtf8("“a、b、c”等 5 个文件已经在文档（FileData）中，无需重复存入。"));

    // A lone failure is shown word for word. From two on, the count leads and at most three texts
    // follow, so five failures read as "5", then 1, 2 and 3.
    r.failures = {"x：坏了"};
    EXPECT_EQ(*r.failureMessage(), QString::fromUtf8("x：坏了"));
    r.failures = {"1", "2"};
    EXPECT_EQ(*r.failureMessage(), QString::fromUtf8("2 个文件未能导入：1、2"));
    r.failures = {"1", "2", "3", "4", "5"};
    EXPECT_EQ(*r.failureMessage(), QString::fromUtf8("5 个文件未能导入：1、2、3"));
}

TEST(FileCategoryTest, SizesAndCategories)
{
    // The unit is chosen from the exact byte count before rounding. 1048575 is still below 1024 *
    // 1024, so it stays in KB, and 1023.999 rounds to "1024.0 KB". Negative sizes fall into the
    // plain byte form.
    const std::pair<qint64, const char *> sizes[] = {
        {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"},
        {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}, {1073741824, "1.0 GB"}, {-5, "-5 B"},
    };
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(StagingFileItem::formatSize(bytes), QString::fromLatin1(text)) << bytes;

    // The flag marks a folder and outweighs the type: "image/png" with true is other. Source code
    // and office files count as documents, while archives and unknown types end in other.
    const std::tuple<const char *, bool, FileCategory> categories[] = {
        {"image/png", false, FileCategory::image},
        {"image/png", true, FileCategory::other},
        {"video/mp4", false, FileCategory::video},
        {"audio/mpeg", false, FileCategory::audio},
        {"text/plain", false, FileCategory::document},
        {"text/x-c++src", false, FileCategory::document},
        {"application/pdf", false, FileCategory::document},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", false, FileCategory::document},
        {"application/zip", false, FileCategory::other},
        {"application/x-no-such-type", false, FileCategory::other},
    };
    for (const auto &[type, isDir, expected] : categories)
        EXPECT_EQ(FileCategories::category(QString::fromLatin1(type), isDir), expected) << type;
}

namespace {
// Source and shelf are sibling folders in a temporary folder made anew for each test, so names
// taken in one test cannot shift the numbering in another.
struct CopyFixture : ::testing::Test {
    QTemporaryDir dir;
    QString src() const { return dir.path() + "/src"; }
    QString shelf() const { return dir.path() + "/shelf"; }
    void SetUp() override
    {
        QDir().mkpath(src());
        QDir().mkpath(shelf());
    }
};

TEST_F(CopyFixture, NeverOverwritesAndTakesTheNextFreeName)
{
    TestSupport::writeFile(src() + "/a.txt", "new");
    TestSupport::writeFile(shelf() + "/a.txt", "old");
    TestSupport::writeFile(shelf() + "/a (2).txt", "old2");
    // Both "a.txt" and "a (2).txt" are taken, so the search has to go past the first numbered name
    // and stop at 3.
    const auto outcome = ShelfCopy::copyIntoFolder(src() + "/a.txt", shelf());
    ASSERT_TRUE(outcome.ok) << outcome.errorDescription.toStdString();
    EXPECT_EQ(outcome.destinationPath, shelf() + "/a (3).txt");
    EXPECT_EQ(TestSupport::readFile(shelf() + "/a.txt"), "old");
    EXPECT_EQ(TestSupport::readFile(shelf() + "/a (2).txt"), "old2");
    EXPECT_EQ(TestSupport::readFile(shelf() + "/a (3).txt"), "new");
    EXPECT_EQ(TestSupport::readFile(src() + "/a.txt"), "new") << "the source stays";
    // Hidden entries are counted too, because a leftover working item could have a name starting
    // with a dot. Three means the two old files and the new one.
    EXPECT_EQ(QDir(shelf()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3)
        << "no temporary item is left behind";
}

TEST_F(CopyFixture, FolderCopyKeepsLinksAsLinksAndSkipsPipes)
{
    const QString folder = src() + "/folder";
    TestSupport::writeFile(folder + "/sub/file.txt", "content");
    TestSupport::writeFile(dir.path() + "/secret.txt", "outside");
    // The target is an absolute path outside the copied folder. Following the link would pull the
    // content of secret.txt into the shelf.
    ASSERT_EQ(::symlink(QFile::encodeName(dir.path() + "/secret.txt").constData(),
                        QFile::encodeName(folder + "/escape").constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/pipe").constData(), 0600), 0);
    // An existing folder of the same name is not merged into; the copy takes the next number, just
    // as a file does.
    QDir().mkpath(shelf() + "/folder");

    const auto outcome = ShelfCopy::copyIntoFolder(folder, shelf());
    ASSERT_TRUE(outcome.ok) << outcome.errorDescription.toStdString();
    EXPECT_EQ(outcome.destinationPath, shelf() + "/folder (2)");
    EXPECT_EQ(TestSupport::readFile(outcome.destinationPath + "/sub/file.txt"), "content");
    const QFileInfo link(outcome.destinationPath + "/escape");
    EXPECT_TRUE(link.isSymLink()) << "links inside a copied folder are copied, not followed";
    // A pipe inside a folder is left out and the copy still succeeds, unlike a pipe dropped on its
    // own, which is refused.
    EXPECT_FALSE(QFileInfo::exists(outcome.destinationPath + "/pipe"));
}

TEST_F(CopyFixture, FailedCopyLeavesNothingThatLooksComplete)
{
    // A file-size limit makes the second file's copy fail, even for root.
    const QString folder = src() + "/big";
    TestSupport::writeFile(folder + "/a-small.txt", "ok");
    // 64 KiB is well above the 4096-byte limit set below, while the two bytes of a-small.txt fit.
    // The copy therefore fails inside the folder, not at its start.
    TestSupport::writeFile(folder + "/b-large.bin", QByteArray(64 * 1024, 'x'));
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit limited = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without special rights.
    limited.rlim_cur = 4096;
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the copy can report.
    auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const auto outcome = ShelfCopy::copyIntoFolder(folder, shelf());
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.errorDescription.isEmpty());
    // The whole folder must be gone, even if a-small.txt had already been copied: a folder holding
    // only some of its files would pass for a finished copy.
    EXPECT_TRUE(QDir(shelf()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(CopyFixture, ATopLevelPipeIsRefusedWithoutHanging)
{
    // Opening a pipe for reading blocks until somebody writes to it, and nobody does here. The
    // kind of item must be found out before a plain open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(src() + "/fifo").constData(), 0600), 0);
    const auto outcome = ShelfCopy::copyIntoFolder(src() + "/fifo", shelf());
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(QDir(shelf()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// lstat looks at the item itself, not at a link's target. The mask drops the file type and keeps
// the permission, set-ID and sticky bits.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// A failed ASSERT leaves only this helper, not the test that called it, so the caller reads the
// mode back with modeOf.
void setMode(const QString &path, mode_t mode)
{
    // chmod, not open(): a set-group-ID bit survives only when set explicitly.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

TEST_F(CopyFixture, OnlyPermissionBitsAreCopiedNeverSetIdOrStickyBits)
{
    const struct {
        mode_t mode;
        bool folder;
    } cases[] = {
        {04755, false}, {02755, false}, {01755, false}, {06777, false}, {0640, false},
        {04755, true}, {02775, true}, {01777, true}, {0750, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::oct << c.mode << (c.folder ? " folder" : " file"));
        const QString item = src() + (c.folder ? "/folder" : "/program");
        if (c.folder) {
            TestSupport::writeFile(item + "/inner", "x");
            setMode(item + "/inner", 06755);
        } else {
            TestSupport::writeFile(item, "#!/bin/sh\n");
        }
        // The mode is set after the content is written, because writing to a file can clear its
        // set-ID bits.
        setMode(item, c.mode);
        ASSERT_EQ(modeOf(item), c.mode) << "the source really carries the bits";

        const auto outcome = ShelfCopy::copyIntoFolder(item, shelf());
        ASSERT_TRUE(outcome.ok) << outcome.errorDescription.toStdString();
        // A file at 06777 must arrive as 0777 and a folder at 02775 as 0775. The full 0777 also
        // shows that the umask has no say: 022 would have cut it to 0755. A folder gets owner
        // access on top, which the folder rows here already have.
        EXPECT_EQ(modeOf(outcome.destinationPath), (c.mode & 0777) | (c.folder ? 0700 : 0));
        if (c.folder) {
            EXPECT_EQ(modeOf(outcome.destinationPath + "/inner"), mode_t(0755));
        }
        setMode(item, 0700);
        // Just one of these two removals takes effect, depending on whether the item is a folder
        // or a file. Source and shelf both start empty in the next row.
        QDir(item).removeRecursively();
        QFile::remove(item);
        QDir(shelf()).removeRecursively();
        QDir().mkpath(shelf());
    }
}

TEST(ShelfPathsTest, CleanNativePaths)
{
    // The cleaning works on the text, so the paths need not exist. ".." cannot climb above "/",
    // but at the start of a relative path it stays, as there is nothing to cancel. Bytes that are
    // not UTF-8 pass through unchanged.
    const std::pair<const char *, const char *> cases[] = {
        {"/a/dir2/", "/a/dir2"}, {"/a/dir2//", "/a/dir2"}, {"/a//b/./c", "/a/b/c"}, {"/a/b/../c", "/a/c"},
        {"/", "/"}, {"//", "/"}, {"/..", "/"}, {"a/b/", "a/b"}, {"../x", "../x"}, {"/a/\xff\xfe/", "/a/\xff\xfe"},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(ShelfCopy::cleanNativePath(path), QByteArray(expected)) << path;
}

TEST(ShelfPathsTest, NumberedNamesStayWithinTheNameLimit)
{
    const QByteArray longStem(251, 'x'); // with ".txt", a name of the largest size
    const QByteArray wideStem = QString(83, QChar(0x6587)).toUtf8(); // 249 bytes of "文"
    // When the result would pass 255 bytes, the stem is shortened and the number and extension
    // stay whole: 247 + 4 + 4 = 255 for " (2)", and 243 + 8 + 4 for " (10000)". The wide stem is
    // two bytes over but loses a whole three-byte character, giving 246 + 8 = 254. In the last row
    // the extension itself fills the name, so it is cut like a stem and the number goes at the
    // end.
    const struct {
        QByteArray name;
        int n;
        QByteArray expected;
    } cases[] = {
        {"a.txt", 2, "a (2).txt"},
        {".profile", 2, ".profile (2)"},
        {QByteArray(246, 'x') + ".txt", 2, QByteArray(246, 'x') + " (2).txt"},
        {longStem + ".txt", 2, QByteArray(247, 'x') + " (2).txt"},
        {longStem + ".txt", 10000, QByteArray(243, 'x') + " (10000).txt"},
        {wideStem + ".txt", 2, QString(82, QChar(0x6587)).toUtf8() + " (2).txt"},
        {"a." + QByteArray(253, 'e'), 2, "a." + QByteArray(249, 'e') + " (2)"},
    };
    for (const auto &c : cases) {
        const QByteArray numbered = ShelfCopy::numberedNativeName(c.name, c.n, 255);
        EXPECT_EQ(numbered, c.expected) << c.name.constData();
        EXPECT_LE(numbered.size(), 255);
    }
}

TEST_F(CopyFixture, DroppedPathsAreCleanedAndKeepTheirBytes)
{
    // A folder holding a folder of its own name: "dir2/" must not become "dir2/dir2".
    TestSupport::writeFile(src() + "/dir2/top.txt", "outer");
    TestSupport::writeFile(src() + "/dir2/dir2/inner.txt", "inner");
    // Neither byte is valid UTF-8 here, so a trip through QString would change the name. The file
    // is made with open() for the same reason.
    const QByteArray odd = QFile::encodeName(src()) + "/caf\xe9-\xff.txt";
    ASSERT_EQ(::close(::open(odd.constData(), O_CREAT | O_WRONLY, 0644)), 0);
    const QByteArray longName = QByteArray(251, 'n') + ".txt";
    TestSupport::writeFile(src() + "/" + QString::fromLatin1(longName), "long");

    // The rows build on each other, as the shelf is not emptied between them. Three spellings of
    // one folder must all come out as "dir2" and take the next number each time. The 255-byte name
    // fits as it is the first time and has to be shortened the second.
    const struct {
        QByteArray path;
        QByteArray expectedName;
    } cases[] = {
        {QFile::encodeName(src()) + "/dir2/", "dir2"},
        {QFile::encodeName(src()) + "/dir2", "dir2 (2)"},
        {QFile::encodeName(src()) + "/./dir2//", "dir2 (3)"},
        {odd, "caf\xe9-\xff.txt"},
        {QFile::encodeName(src()) + "/" + longName, longName},
        {QFile::encodeName(src()) + "/" + longName, QByteArray(247, 'n') + " (2).txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toPercentEncoding("/").constData());
        const auto outcome = ShelfCopy::copyNativePathIntoFolder(c.path, shelf());
        ASSERT_TRUE(outcome.ok) << outcome.errorDescription.toStdString();
        struct stat st {};
        EXPECT_EQ(::lstat(QByteArray(QFile::encodeName(shelf()) + "/" + c.expectedName).constData(), &st), 0);
    }
    // top.txt directly under the first copy proves that the outer folder was taken, not the inner
    // one of the same name.
    EXPECT_EQ(TestSupport::readFile(shelf() + "/dir2/top.txt"), "outer");
    EXPECT_EQ(TestSupport::readFile(shelf() + "/dir2/dir2/inner.txt"), "inner");
    // QDir cannot remove a name that is not UTF-8.
    ::unlink(odd.constData());
    ::unlink(QByteArray(QFile::encodeName(shelf()) + "/caf\xe9-\xff.txt").constData());
}

TEST_F(CopyFixture, SystemErrorsAreToldInTheAppsLanguage)
{
    // EMFILE and ENFILE share one text, since the difference means nothing to a user. A code
    // without a text of its own, such as EXFULL, is shown by its number.
    const std::pair<int, const char *> cases[] = {
        {EMFILE, "打开的文件过多。"}, {ENFILE, "打开的文件过多。"}, {ENOSPC, "磁盘空间不足。"},
        {EIO, "读写文件时出错。"}, {EXFULL, "系统错误（代码 54）。"},
    };
    for (const auto &[error, text] : cases)
        EXPECT_EQ(ShelfCopy::describeError(error), QString::fromUtf8(text)) << error;

    // Out of file descriptors for real: the folder cannot be opened.
    TestSupport::writeFile(src() + "/a.txt", "x");
    // dup returns the lowest free descriptor number, which then serves as the limit. If 0 to 6 are
    // open, it gives 7, and a limit of 7 allows just 0 to 6: open files keep working, but the next
    // open fails with EMFILE.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    struct rlimit old {};
    ::getrlimit(RLIMIT_NOFILE, &old);
    struct rlimit limited = old;
    limited.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limited), 0);
    const auto outcome = ShelfCopy::copyIntoFolder(src() + "/a.txt", shelf());
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.errorDescription, QString::fromUtf8("打开的文件过多。"));
}

} // namespace
