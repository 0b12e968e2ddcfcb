#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include "shelf/FolderSize.h"
#include "support/TestSupport.h"

namespace {

// What a folder holds is summed through its sub-folders, hidden files
// included; a link adds nothing and is not followed; a huge tree is
// measured only up to the limit and then says "at least".
TEST(FolderSize, SumsTheTreeWithoutFollowingLinksAndStopsAtTheLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString top = dir.filePath(QStringLiteral("top"));
    TestSupport::writeFile(top + "/a.txt", QByteArray(1000, 'a'));
    TestSupport::writeFile(top + "/.hidden", QByteArray(24, 'h'));
    TestSupport::writeFile(top + "/sub/deeper/b.bin", QByteArray(2000, 'b'));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    TestSupport::writeFile(elsewhere + "/big.bin", QByteArray(50000, 'x'));
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(top + "/link").constData()), 0);
    ASSERT_EQ(::symlink("a.txt", QFile::encodeName(top + "/a-link").constData()), 0);

    const FolderSize::Total total = FolderSize::measure(QFile::encodeName(top));
    EXPECT_EQ(total.bytes, 3024);
    EXPECT_TRUE(total.complete);
    EXPECT_EQ(FolderSize::text(total), QStringLiteral("3.0 KB"));

    // Seven entries in all; four are read.
    const FolderSize::Total partial = FolderSize::measure(QFile::encodeName(top), nullptr, 4);
    EXPECT_FALSE(partial.complete);
    EXPECT_LT(partial.bytes, 3024);
    EXPECT_TRUE(FolderSize::text(partial).startsWith(QStringLiteral("超过 ")));

    const std::atomic_bool cancelled{true};
    EXPECT_FALSE(FolderSize::measure(QFile::encodeName(top), &cancelled).complete);
    EXPECT_FALSE(FolderSize::measure(QFile::encodeName(dir.filePath(QStringLiteral("none")))).complete);
}

} // namespace
