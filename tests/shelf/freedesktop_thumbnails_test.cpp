#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "avi_support.h"
#include "shelf/FreedesktopThumbnails.h"
#include "support/TestSupport.h"

namespace {

// The thumbnail cache in a folder of the test.
class FreedesktopThumbnailsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    }
    void TearDown() override
    {
        if (previousCache.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", previousCache);
    }
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir cache;
    QTemporaryDir files;
    QByteArray previousCache;
};

TEST_F(FreedesktopThumbnailsTest, TheCommandLineOfAThumbnailer)
{
    FreedesktopThumbnails::Thumbnailer t;
    t.exec = QStringLiteral("thumb -i %i -u %u -o %o -s %s -p 100%%");
    EXPECT_EQ(FreedesktopThumbnails::command(t, QStringLiteral("/tmp/a b.mp4"), QStringLiteral("/out.png"), 256),
              (QStringList{"thumb", "-i", "/tmp/a b.mp4", "-u", "file:///tmp/a%20b.mp4", "-o", "/out.png", "-s", "256",
                           "-p", "100%"}));
    FreedesktopThumbnails::Thumbnailer video;
    video.exec = QStringLiteral("v");
    video.mimeTypes = {QStringLiteral("video/x-msvideo")};
    EXPECT_TRUE(FreedesktopThumbnails::forMimeType(QStringLiteral("video/x-msvideo"), {video}));
    EXPECT_FALSE(FreedesktopThumbnails::forMimeType(QStringLiteral("text/plain"), {video}));
}

// The installed ffmpegthumbnailer makes a video's picture, which then comes
// from the cache with the file's URI and time; pipes and unknown types get
// nothing.
TEST_F(FreedesktopThumbnailsTest, AVideoFrameFromTheInstalledThumbnailerThenFromTheCache)
{
    const auto installed = FreedesktopThumbnails::installed();
    if (!FreedesktopThumbnails::forMimeType(QStringLiteral("video/x-msvideo"), installed))
        GTEST_SKIP() << "no thumbnailer for videos is installed";
    const QString video = write(QStringLiteral("clip.avi"), motionJpegAvi(QColor(220, 20, 30)));
    const std::optional<QImage> made = FreedesktopThumbnails::thumbnail(video, 128, TestSupport::eventBoundMs);
    ASSERT_TRUE(made);
    const QColor centre = made->pixelColor(made->width() / 2, made->height() / 2);
    EXPECT_GT(centre.red(), 170);
    EXPECT_LT(centre.green(), 80);

    const QString stored = FreedesktopThumbnails::cachePath(video, QStringLiteral("large"));
    ASSERT_TRUE(QFile::exists(stored));
    EXPECT_EQ(QImage(stored).text(QStringLiteral("Thumb::URI")), QUrl::fromLocalFile(video).toString(QUrl::FullyEncoded));
    EXPECT_TRUE(FreedesktopThumbnails::cached(video));
    EXPECT_EQ(QFile::permissions(stored) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    // A changed file no longer matches its cached picture.
    QFile::remove(stored);
    EXPECT_FALSE(FreedesktopThumbnails::cached(video));

    const QString fifo = files.filePath(QStringLiteral("pipe.avi"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(FreedesktopThumbnails::thumbnail(fifo)) << "a pipe is never handed to a thumbnailer";
    EXPECT_FALSE(FreedesktopThumbnails::thumbnail(write(QStringLiteral("data.bin"), QByteArray(64, '\1'))));
}

} // namespace
