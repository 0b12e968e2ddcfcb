/*
 * Moves real files to the Trash through FreedesktopTrash::moveToTrash and checks on disk what a
 * desktop tool would need to bring them back. Each item leaves its content in files/ and a
 * .trashinfo record in info/, and the two are matched by the name that the returned trashedPath
 * ends in. The helpers handle paths as bytes through plain system calls, while run() drives the
 * trash-cli commands for listing and restoring. The first test makes the round trip with awkward
 * names, the second covers name clashes and a source that does not exist.
 */
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QDateTime>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/FreedesktopTrash.h"
#include "support/TestSupport.h"

namespace {

QByteArray trashFolder()
{
    return QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) + "/Trash";
}

// Byte paths: names that are not UTF-8 survive only as bytes.
void writeBytes(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failed ASSERT returns from this helper only, so the calling test goes on. It also needs
    // the function to return void.
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}
// One read of at most 4096 bytes, enough for the short contents and records here; anything longer
// would be cut. A file that cannot be opened gives "<missing>", so a comparison fails with a
// readable value, and a failed read gives empty bytes.
QByteArray readBytes(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return "<missing>";
    QByteArray data(4096, '\0');
    const ssize_t n = ::read(fd, data.data(), size_t(data.size()));
    ::close(fd);
    return data.left(n < 0 ? 0 : n);
}
bool existsBytes(const QByteArray &path)
{
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return ::lstat(path.constData(), &st) == 0;
}
// Gives what follows "key=" on the first line that starts with it, or empty bytes if none does.
// For "Path=/a/b" and the key "Path" it skips five bytes and returns "/a/b".
QByteArray infoLine(const QByteArray &record, const QByteArray &key)
{
    for (const QByteArray &line : record.split('\n'))
        if (line.startsWith(QByteArray(key + '=')))
            return line.mid(key.size() + 1);
    return {};
}

QString run(const QString &program, const QStringList &arguments, const QByteArray &input, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GIO_USE_VFS"), QStringLiteral("local"));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForStarted(TestSupport::eventBoundMs))
        return QStringLiteral("<not started>");
    process.write(input);
    // The end of input lets a program that reads until then finish instead of waiting for more.
    process.closeWriteChannel();
    process.waitForFinished(TestSupport::eventBoundMs);
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

} // namespace

// What the desktop's tools restore is what was trashed, byte for byte: the
// record's path is percent-encoded, it has a deletion date, and an item of a
// name already in the Trash gets a record of its own.
TEST(FreedesktopTrashOnDisk, ItemsComeBackUnderTheirOwnNames)
{
    if (QStandardPaths::findExecutable(QStringLiteral("trash-restore")).isEmpty())
        GTEST_SKIP() << "trash-cli is not installed";
    struct Case {
        const char *label;
        QByteArray name;
        bool utf8; // trash-cli works on text; the rest goes through GIO
    } cases[] = {
        {"percent", "rate 100%41.txt", true},
        {"spaces", "  two  spaces .txt", true},
        {"newline", "line\nbreak.txt", true},
        {"plus and hash", "a+b#c?d&e.txt", true},
        {"not UTF-8", "caf\xe9 \xff.txt", false},
    };
    QTemporaryDir root;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A folder for each case keeps the restore below to a single candidate.
        const QByteArray folder = QFile::encodeName(root.path()) + "/case" + QByteArray::number(++n);
        ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
        const QByteArray path = folder + '/' + c.name;
        const QByteArray content = QByteArray("content of ") + c.label;
        writeBytes(path, content);

        const FreedesktopTrash::Result result = FreedesktopTrash::moveToTrash(path);
        // Fatal, because everything below relies on trashedPath.
        ASSERT_EQ(result.error, 0) << std::strerror(result.error);
        EXPECT_FALSE(existsBytes(path));
        EXPECT_EQ(readBytes(result.trashedPath), content);
        const QByteArray trashedName = result.trashedPath.mid(result.trashedPath.lastIndexOf('/') + 1);
        const QByteArray record = readBytes(trashFolder() + "/info/" + trashedName + ".trashinfo");
        EXPECT_TRUE(record.startsWith("[Trash Info]\n")) << record.constData();
        const QByteArray recordedPath = infoLine(record, "Path");
        // Decoding once must give the path back. A percent sign left bare would show here:
        // "100%41" would decode to "100A", whereas "100%2541" decodes to "100%41".
        EXPECT_EQ(QByteArray::fromPercentEncoding(recordedPath), path);
        // A raw newline would end the Path line early and cut the name.
        EXPECT_FALSE(recordedPath.contains('\n') || recordedPath.contains(' '));
        EXPECT_TRUE(QDateTime::fromString(QString::fromLatin1(infoLine(record, "DeletionDate")),
                                          QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                        .isValid());

        if (c.utf8) {
            const QString listed = run(QStringLiteral("trash-list"), {}, {}, root.path());
            EXPECT_TRUE(listed.contains(QString::fromUtf8(path))) << listed.toStdString();
            // The "0" answers the tool's question about which item to restore: the first, and the
            // only one trashed from this folder.
            const QString out = run(QStringLiteral("trash-restore"), {QFile::decodeName(folder)}, "0\n", root.path());
            EXPECT_EQ(readBytes(path), content) << out.toStdString();
        } else {
            // trash-cli works on text: it lists the item (U+FFFD where the
            // name does not decode) but cannot give the bytes back. What the
            // record says is the path byte for byte, so a restore by it (as a
            // file manager that reads the entry's bytes does) brings back the
            // very name.
            const QString listed = run(QStringLiteral("trash-list"), {}, {}, root.path());
            // The byte E9 opens a multi-byte sequence that the space breaks off, and FF is never
            // valid in UTF-8, so each becomes one U+FFFD.
            EXPECT_TRUE(listed.contains(QString::fromUtf8(folder) + QStringLiteral("/caf\uFFFD \uFFFD.txt")))
                << listed.toStdString();
            ASSERT_EQ(::rename(result.trashedPath.constData(), QByteArray::fromPercentEncoding(recordedPath).constData()), 0);
            EXPECT_EQ(readBytes(path), content);
        }
    }
}

TEST(FreedesktopTrashOnDisk, ASecondItemOfTheSameNameReplacesNothing)
{
    QTemporaryDir root;
    const QByteArray first = QFile::encodeName(root.path()) + "/twin.txt";
    const QByteArray second = QFile::encodeName(root.path()) + "/sub/twin.txt";
    ASSERT_TRUE(QDir().mkpath(root.path() + "/sub"));
    writeBytes(first, "first");
    writeBytes(second, "second");
    // A stray item in files/ without a record is left alone too.
    const FreedesktopTrash::Result a = FreedesktopTrash::moveToTrash(first);
    const FreedesktopTrash::Result b = FreedesktopTrash::moveToTrash(second);
    ASSERT_EQ(a.error, 0);
    ASSERT_EQ(b.error, 0);
    EXPECT_NE(a.trashedPath, b.trashedPath);
    EXPECT_EQ(readBytes(a.trashedPath), "first");
    EXPECT_EQ(readBytes(b.trashedPath), "second");
    const QByteArray bName = b.trashedPath.mid(b.trashedPath.lastIndexOf('/') + 1);
    // The record found under the second item's name in the Trash must lead to sub/twin.txt, not to
    // the first twin's folder.
    EXPECT_EQ(QByteArray::fromPercentEncoding(infoLine(readBytes(trashFolder() + "/info/" + bName + ".trashinfo"), "Path")),
              second);

    // This name is taken in files/ but has no record in info/. Choosing a name by the records
    // alone would find "stray.txt" free and overwrite the content.
    writeBytes(trashFolder() + "/files/stray.txt", "stray");
    const QByteArray third = QFile::encodeName(root.path()) + "/stray.txt";
    writeBytes(third, "third");
    const FreedesktopTrash::Result c = FreedesktopTrash::moveToTrash(third);
    ASSERT_EQ(c.error, 0);
    EXPECT_EQ(readBytes(trashFolder() + "/files/stray.txt"), "stray");
    EXPECT_EQ(readBytes(c.trashedPath), "third");

    // A missing source is reported through the error field, as an errno value.
    EXPECT_EQ(FreedesktopTrash::moveToTrash(QFile::encodeName(root.path()) + "/gone").error, ENOENT);
}
