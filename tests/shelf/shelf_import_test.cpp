/*
 * Drops lists of URLs on the shelf through ShelfImport and checks the copies on disk together with
 * the reported counts, names and failures. The fixture first has the documents folder authorised,
 * and the resulting location is what the imports and FileDataAccess::open work from. Sources lie
 * in a temporary folder, while the shelf root lies under the documents folder and is deleted after
 * each test. Further tests skip the import and check which folders can be authorised and why
 * opening one fails.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/filedata/FileDataAccess.h"
#include "shelf/ShelfImport.h"
#include "support/TestSupport.h"

namespace {
struct ImportFixture : ::testing::Test {
    QTemporaryDir dir;
    QString documents;
    FileDataLocation location;
    QString root;

    void SetUp() override
    {
        documents = FileDataLocation::documentsDirectory();
        QDir().mkpath(documents);
        FileDataError error;
        // The flag asks for the default mode, in which choosing the documents folder leads to
        // Tarrowin/FileData below it. SetUp itself does not create that root; tests that need it
        // filled write into it.
        auto authorised = FileDataAccess::authorizedSelection(documents, true, &error);
        ASSERT_TRUE(authorised) << error.localizedDescription().toStdString();
        location = *authorised;
        root = documents + "/Tarrowin/FileData";
    }
    // The root is outside the temporary folder, so it is not removed along with it. Files left
    // there would change the numbers that later tests expect.
    void TearDown() override { QDir(documents + "/Tarrowin").removeRecursively(); }
    QUrl file(const QString &name, const QByteArray &content = "x")
    {
        const QString path = dir.path() + "/" + name;
        TestSupport::writeFile(path, content);
        return QUrl::fromLocalFile(path);
    }
};

TEST_F(ImportFixture, EmptyDropCreatesTheRootAndReportsNothing)
{
    // Removed first, so that the folder found afterwards must come from the import, even though
    // there was nothing to copy.
    QDir(root).removeRecursively();
    const auto result = ShelfImport::importFilesToStaging({}, location);
    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_EQ(result.importedCount, 0);
    EXPECT_TRUE(result.failures.isEmpty());
    EXPECT_TRUE(result.alreadyInStagingNames.isEmpty());
    EXPECT_FALSE(result.requiresAuthorization);
}

TEST_F(ImportFixture, CopiesInDropOrderWithNumberedNamesAndReportsEachOutcome)
{
    TestSupport::writeFile(root + "/a.txt", "old");
    TestSupport::writeFile(root + "/a (2).txt", "old");
    TestSupport::writeFile(root + "/sub/inside.txt", "in");
    // The link is outside the shelf but its target is inside, so dropping it counts as dropping
    // something already stored.
    ASSERT_EQ(::symlink(QFile::encodeName(root + "/sub/inside.txt").constData(),
                        QFile::encodeName(dir.path() + "/link-into-shelf").constData()), 0);

    // The seven URLs split into two copies, two items already stored and three failures. README
    // comes last on purpose: it arrives only if the failures before it do not stop the rest.
    const QList<QUrl> drop = {
        file("a.txt", "new"),
        QUrl::fromLocalFile(root + "/sub/inside.txt"),
        QUrl::fromLocalFile(dir.path() + "/link-into-shelf"),
        QUrl::fromLocalFile(root),
        QUrl::fromLocalFile(dir.path() + "/vanished.txt"),
        QUrl("https://example.invalid/remote.txt"),
        file("README"),
    };
    const auto result = ShelfImport::importFilesToStaging(drop, location);
    EXPECT_EQ(result.importedCount, 2);
    EXPECT_EQ(TestSupport::readFile(root + "/a (3).txt"), "new");
    EXPECT_EQ(TestSupport::readFile(root + "/a.txt"), "old");
    EXPECT_TRUE(QFileInfo::exists(root + "/README"));
    // The link is reported under its own name, the one the user dropped, not under its target's.
    EXPECT_EQ(result.alreadyInStagingNames, (QStringList{"inside.txt", "link-into-shelf"}));
    ASSERT_EQ(result.failures.size(), 3);
    // The shelf root lies within itself as far as containment goes, yet it is reported as a
    // failure and not as already stored. Failures keep the order of the drop, so the root comes
    // before vanished.txt.
    EXPECT_EQ(result.failures[0], QString::fromUtf8("无法将“FileData”复制到自身或其子目录。"));
    EXPECT_TRUE(result.failures[1].startsWith(QString::fromUtf8("vanished.txt：")));
    EXPECT_FALSE(result.requiresAuthorization);
}

TEST_F(ImportFixture, UnauthorisedLocationAsksForAuthorisationAndTouchesNothing)
{
    // The default location carries no authorisation. The one failure speaks of the FileData folder
    // and not of a.txt, and the flag sets this case apart from ordinary failures, which leave it
    // false.
    const auto result = ShelfImport::importFilesToStaging({file("a.txt")}, FileDataLocation::defaultLocation());
    EXPECT_TRUE(result.requiresAuthorization);
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(result.failures[0].startsWith(QString::fromUtf8("无法创建 FileData 文件夹：请先授权")));
    EXPECT_EQ(result.importedCount, 0);
}

TEST_F(ImportFixture, DefaultModeTakesOnlyTheDocumentsFolders)
{
    FileDataError error;
    // Choosing Tarrowin instead of its parent must lead to the same root, so just "FileData"
    // remains to be appended. Paths are compared after resolving, as a link on the way would make
    // equal folders look different.
    auto viaTarrowin = FileDataAccess::authorizedSelection(documents + "/Tarrowin", true, &error);
    ASSERT_TRUE(viaTarrowin);
    EXPECT_EQ(viaTarrowin->relativeSubpath, QString("FileData"));
    EXPECT_FALSE(viaTarrowin->usesDocumentsFolder);
    EXPECT_EQ(FileDataAccess::open(*viaTarrowin)->root, FileDataAccess::resolvedPath(root));

    EXPECT_TRUE(location.usesDocumentsFolder);
    EXPECT_EQ(FileDataAccess::open(location)->root, FileDataAccess::resolvedPath(root));

    QDir().mkpath(dir.path() + "/Downloads");
    EXPECT_FALSE(FileDataAccess::authorizedSelection(dir.path() + "/Downloads", true, &error));
    EXPECT_EQ(error.kind, FileDataLocationError::invalidDefaultSelection);

    // The folder refused a moment ago is accepted once the default mode is off, and it becomes the
    // root itself with nothing appended.
    auto custom = FileDataAccess::authorizedSelection(dir.path() + "/Downloads", false, &error);
    ASSERT_TRUE(custom);
    EXPECT_EQ(FileDataAccess::open(*custom)->root, FileDataAccess::resolvedPath(dir.path() + "/Downloads"));
}

TEST_F(ImportFixture, OpeningFailsForMissingFoldersAndEscapingSubpaths)
{
    FileDataError error;
    EXPECT_FALSE(FileDataAccess::open(FileDataLocation::defaultLocation(), &error));
    EXPECT_EQ(error.kind, FileDataLocationError::authorizationRequired);

    FileDataLocation escaping = location;
    escaping.usesDocumentsFolder = false;
    // Two levels up from the chosen folder is outside it, and opening has to refuse that even
    // though the folder itself is authorised.
    escaping.relativeSubpath = QStringLiteral("../..");
    EXPECT_FALSE(FileDataAccess::open(escaping, &error));
    EXPECT_EQ(error.kind, FileDataLocationError::outsideSelectedFolder);

    FileDataLocation gone = location;
    // The bookmark holds the folder's native path. A folder that is gone gives the same error as
    // one that was never authorised, so the user is asked to choose again.
    gone.bookmark = QFile::encodeName(dir.path() + "/no-such-folder");
    EXPECT_FALSE(FileDataAccess::open(gone, &error));
    EXPECT_EQ(error.kind, FileDataLocationError::authorizationRequired);
}

TEST_F(ImportFixture, DroppedUrlsKeepTheirBytesAndLoseTheirTrailingSlash)
{
    TestSupport::writeFile(dir.path() + "/dir2/top.txt", "outer");
    TestSupport::writeFile(dir.path() + "/dir2/dir2/inner.txt", "inner");
    TestSupport::writeFile(dir.path() + "/dir3/x.txt", "x");
    const QByteArray odd = QFile::encodeName(dir.path()) + "/caf\xe9.txt";
    ASSERT_EQ(::close(::open(odd.constData(), O_CREAT | O_WRONLY, 0644)), 0);
    // As a drop delivers them: percent-encoded URL text.
    const auto url = [](const QByteArray &nativePath) {
        // Slashes stay as they are and other special bytes are escaped, so the byte e9 travels as
        // %E9. That is not valid UTF-8, and decoding it to a QString would lose it.
        return QUrl::fromEncoded("file://" + nativePath.toPercentEncoding("/"));
    };

    const auto result = ShelfImport::importFilesToStaging(
        {url(QFile::encodeName(dir.path()) + "/dir2/"), url(QFile::encodeName(dir.path()) + "/dir3"), url(odd),
         QUrl("file://elsewhere.invalid/etc/hostname")},
        location);
    // Three local items are copied. The fourth URL names a host, so its path must not be looked up
    // on this machine, even if such a file exists here.
    EXPECT_EQ(result.importedCount, 3);
    EXPECT_EQ(TestSupport::readFile(root + "/dir2/top.txt"), "outer");
    EXPECT_EQ(TestSupport::readFile(root + "/dir2/dir2/inner.txt"), "inner");
    EXPECT_EQ(TestSupport::readFile(root + "/dir3/x.txt"), "x");
    struct stat st {};
    EXPECT_EQ(::lstat(QByteArray(QFile::encodeName(root) + "/caf\xe9.txt").constData(), &st), 0) << "the name's own bytes";
    // QDir cannot remove a name that is not UTF-8.
    ::unlink(odd.constData());
    ::unlink(QByteArray(QFile::encodeName(root) + "/caf\xe9.txt").constData());
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(result.failures[0].endsWith(QString::fromUtf8("：不是本地文件。"))) << result.failures[0].toStdString();
}

} // namespace
