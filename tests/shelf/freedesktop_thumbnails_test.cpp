#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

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
    const std::optional<QImage> made = FreedesktopThumbnails::thumbnail(video, 128);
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

// Kills (by their ids) the processes this one started.
void killChildren()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QByteArray &child : TestSupport::readFile(tasks.filePath(task + QStringLiteral("/children"))).split(' '))
            if (const qint64 pid = child.trimmed().toLongLong(); pid > 0)
                ::kill(pid_t(pid), SIGKILL);
}

// A thumbnailer is bounded by the processor time it uses, not by the
// clock: one that waits (for a slow disk, for the processor on a crowded
// machine) twice its bound of processor time still gives its picture; one
// that spins is killed once it used its bound, and the call returns.
// Before, a thumbnailer still running after the bound on the clock was
// killed: at load 60 a video needing half a second kept its icon.
TEST_F(FreedesktopThumbnailsTest, AThumbnailerIsBoundedByItsProcessorTimeNotByTheClock)
{
    const double bound = 1;
    FreedesktopThumbnails::setCpuBoundSeconds(bound);
    const auto restore = qScopeGuard([] { FreedesktopThumbnails::setCpuBoundSeconds(0); });
    QImage green(32, 24, QImage::Format_RGB32);
    green.fill(Qt::green);
    const QString picture = files.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(green.save(picture));
    // The first data folder's thumbnailers come first.
    const QString thumbnailers =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/thumbnailers");
    ASSERT_TRUE(QDir().mkpath(thumbnailers));
    const auto restoreThumbnailers = qScopeGuard([thumbnailers] { QDir(thumbnailers).removeRecursively(); });
    const struct {
        const char *name;
        QByteArray script;
        bool pictured;
    } cases[] = {
        {"waits", "sleep " + QByteArray::number(2 * bound) + "\ncp '" + QFile::encodeName(picture) + "' \"$2\"\n", true},
        {"spins", "while :; do :; done\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString program = files.filePath(QString::fromLatin1(c.name));
        TestSupport::writeFile(program, "#!/bin/sh\n" + c.script);
        ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        TestSupport::writeFile(thumbnailers + QStringLiteral("/test.thumbnailer"),
                               "[Thumbnailer Entry]\nExec=" + QFile::encodeName(program)
                                   + " %i %o\nMimeType=video/x-msvideo;\n");
        const QString video = write(QString::fromLatin1(c.name) + QStringLiteral(".avi"), motionJpegAvi(Qt::red));
        std::atomic_bool returned{false};
        std::optional<QImage> made;
        std::thread reading([&] {
            made = FreedesktopThumbnails::thumbnail(video, 128);
            returned = true;
        });
        const bool ended = TestSupport::waitFor([&] { return returned.load(); });
        if (!ended)
            killChildren();
        reading.join();
        ASSERT_TRUE(ended) << "the thumbnailer was never ended";
        ASSERT_EQ(made.has_value(), c.pictured);
        if (made) {
            EXPECT_EQ(made->pixelColor(made->width() / 2, made->height() / 2), QColor(Qt::green));
        }
    }
}

} // namespace
