#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/SafeDataFile.h"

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
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = safeDataFileScratch(dir, "zero.json");
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zero).constData()), 0);
    const QString linkToRegular = safeDataFileScratch(dir, "link.json");
    ASSERT_EQ(::symlink(QFile::encodeName(regular).constData(), QFile::encodeName(linkToRegular).constData()), 0);
    const QString folder = safeDataFileScratch(dir, "folder.json");
    ASSERT_TRUE(QDir().mkpath(folder));

    using S = SafeDataFile::ReadResult::Status;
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
        EXPECT_EQ(SafeDataFile::openRegular(c.path, c.limit) != nullptr, c.status == S::read);
    }

    // A refused entry is moved aside as it is (the link, not /dev/zero).
    const SafeDataFile::LoadResult kept = SafeDataFile::readOrKeepAside(zero, 1 << 20);
    EXPECT_FALSE(kept.found);
    EXPECT_FALSE(kept.blocked);
    ASSERT_FALSE(kept.keptAsidePath.isEmpty());
    EXPECT_TRUE(kept.keptAsidePath.startsWith(zero + ".damaged-"));
    EXPECT_EQ(QFileInfo(kept.keptAsidePath).symLinkTarget(), QStringLiteral("/dev/zero"));
    EXPECT_FALSE(QFileInfo::exists(zero));
}

TEST(SafeDataFile, PlainNames)
{
    for (const char *good : {"a.png", "..x", "x..", "名字 1.txt"})
        EXPECT_TRUE(SafeDataFile::isPlainName(QString::fromUtf8(good))) << good;
    for (const char *bad : {"", ".", "..", "../x", "a/b", "/etc/passwd", "../../Documents/x"})
        EXPECT_FALSE(SafeDataFile::isPlainName(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(SafeDataFile::isPlainName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
}
