/*
 * Checks how a path becomes the card's list of pictures, using real files in a temporary folder.
 * The cases cover listing a folder or a single file, resolving the path from its two sources, and
 * shuffling the list into a pass. Each test sets up its own input and carries no state over to the
 * next.
 */
#include "island/views/ImageCardSourceAccess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The one byte written is no valid picture, so what imagePaths accepts is accepted by name and
// file type, not by content. A failed open ends only this helper, and the calling test goes on.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

} // namespace

TEST(ImageCardSource, AFolderListsItsVisiblePicturesInNumericNameOrder)
{
    QTemporaryDir dir;
    for (const char *name : {"img10.png", "img2.jpg", "img1.PNG", ".hidden.png", "notes.txt", "x.webp"})
        touch(dir.filePath(QString::fromLatin1(name)));
    QDir(dir.path()).mkdir(QStringLiteral("sub.png"));
    touch(dir.filePath(QStringLiteral("sub.png/inner.png")));
    // The FIFO and the folder above both carry a picture's suffix, so a check on names alone would
    // list them.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.png"))).constData(), 0600), 0);

    const QStringList paths = ImageCardSourceAccess::imagePaths(dir.path());
    QStringList names;
    for (const QString &path : paths)
        names.append(QFileInfo(path).fileName());
    EXPECT_EQ(names, (QStringList{QStringLiteral("img1.PNG"), QStringLiteral("img2.jpg"), QStringLiteral("img10.png"),
                                  QStringLiteral("x.webp")}));
}

TEST(ImageCardSource, ASingleFileCountsOnlyWhenItIsARegularPicture)
{
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("a.png")));
    touch(dir.filePath(QStringLiteral("a.txt")));
    const QString fifo = dir.filePath(QStringLiteral("x.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(ImageCardSourceAccess::imagePaths(dir.filePath(QStringLiteral("a.png"))).size(), 1);
    EXPECT_TRUE(ImageCardSourceAccess::imagePaths(dir.filePath(QStringLiteral("a.txt"))).isEmpty());
    EXPECT_TRUE(ImageCardSourceAccess::imagePaths(fifo).isEmpty()) << "a FIFO never blocks the load";
    EXPECT_TRUE(ImageCardSourceAccess::imagePaths(dir.filePath(QStringLiteral("missing.png"))).isEmpty());
}

TEST(ImageCardSource, ThePathComesFromTheBookmarkElseTheTrimmedPath)
{
    EXPECT_EQ(ImageCardSourceAccess::resolvePath(QStringLiteral(" /a \n"), {}), QStringLiteral("/a"));
    // The bookmark bytes are themselves a path here, and they win over a path that is also set.
    EXPECT_EQ(ImageCardSourceAccess::resolvePath(QStringLiteral("/a"), QByteArray("/b")), QStringLiteral("/b"));
    EXPECT_FALSE(ImageCardSourceAccess::resolvePath(QStringLiteral("  "), {}));
}

TEST(ImageCardSource, ANewPassNeverStartsWithThePictureOnScreen)
{
    const QStringList paths{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // The order is random, so one call proves little: a plain shuffle of three would put "a" first
    // about one time in three, and 200 rounds make that show.
    for (int i = 0; i < 200; ++i) {
        const QStringList pass = ImageCardSourceAccess::nextPass(paths, QStringLiteral("a"));
        ASSERT_EQ(pass.size(), 3);
        EXPECT_NE(pass.first(), QStringLiteral("a"));
        QStringList sorted = pass;
        sorted.sort();
        EXPECT_EQ(sorted, paths);
    }
    // A single picture leaves no other to start with, so the rule gives way and the picture comes
    // again.
    EXPECT_EQ(ImageCardSourceAccess::nextPass({QStringLiteral("a")}, QStringLiteral("a")), QStringList{QStringLiteral("a")});
}
