// The application as built, on the X server, with its shelf folder on a
// network mount whose every status, listing, open and read answers 20 ms
// late and is kept by no cache (sshfs or NFS over a distant link), holding
// three hundred files: while the files tab lists them, and while another
// program writes a picture into the folder, the test pings the
// application's window. Its main thread never waits on that mount (no ping
// waits as long as looking up a hundred files there would take), and the
// written picture shows as the newest tile.
// Before, the shown folder's watch was set up on the main thread: the
// folder, its parent and each listed file looked up on the mount, again at
// each change (12 s with nothing answered, twice).

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "app/ping_watch_x11_support.h"
#include "app/started_app_x11_support.h"
#include "support/SlowFolder.h"
#include "support/TestSupport.h"

namespace SlowFolderListing {

// Each status, listing, open, read and write on the mount answers this late.
constexpr int delayMs = 20;
constexpr int fileCount = 300;
// Longer than any answer of a main thread that touches no file there, on a
// crowded machine (stretched as the run's bounds are); far shorter than
// looking up the files (a watch set up on the main thread held it 19 s).
const double noStallMs = TestSupport::scaledMs(100 * delayMs);
// The first file's tile, from the panel's top centre (it follows the send
// cell).
constexpr int firstCellDx = -244;
constexpr int cellY = 140;

class SlowFolderListingX11Test : public StartedApp::StartedAppX11Test {
protected:
    // How many pixels of the first tile's picture are mostly `channel`
    // (0 red, 2 blue).
    int firstTilePixels(int channel) const
    {
        const QImage screen = StartedApp::screenshot();
        const QRect tile(frame.center().x() + firstCellDx - 16, frame.top() + cellY - 28, 32, 32);
        int count = 0;
        for (int y = tile.top(); y <= tile.bottom(); ++y)
            for (int x = tile.left(); x <= tile.right(); ++x) {
                if (!screen.rect().contains(x, y))
                    continue;
                const QRgb pixel = screen.pixel(x, y);
                const int values[3] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
                const int others = std::max(values[(channel + 1) % 3], values[(channel + 2) % 3]);
                count += values[channel] > 150 && others < 90 ? 1 : 0;
            }
        return count;
    }

    QTemporaryDir home;
};

TEST_F(SlowFolderListingX11Test, AFolderOfManyFilesOnASlowMountNeverHoldsTheIsland)
{
#ifndef TARROWIN_SLOW_FOLDER
    GTEST_SKIP() << "built without libfuse3 (libfuse3-dev): no slow folder";
#else
    ASSERT_TRUE(home.isValid());
    const QString source = home.filePath(QStringLiteral("source"));
    ASSERT_TRUE(QDir().mkpath(source));
    // Notes from hours ago, and a red picture from a minute ago: the newest,
    // the first tile.
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < fileCount - 1; ++i) {
        const QString path = source + QStringLiteral("/note-%1.txt").arg(i, 3, 10, QLatin1Char('0'));
        TestSupport::writeFile(path, QByteArrayLiteral("note"));
        QFile note(path);
        ASSERT_TRUE(note.open(QIODevice::ReadWrite));
        ASSERT_TRUE(note.setFileTime(now.addSecs(-3600 - 60 * i), QFileDevice::FileModificationTime));
    }
    QImage red(160, 120, QImage::Format_RGB32);
    red.fill(QColor(220, 30, 30));
    ASSERT_TRUE(red.save(source + QStringLiteral("/red.png")));
    {
        QFile picture(source + QStringLiteral("/red.png"));
        ASSERT_TRUE(picture.open(QIODevice::ReadWrite));
        ASSERT_TRUE(picture.setFileTime(now.addSecs(-60), QFileDevice::FileModificationTime));
    }

    const SlowFolder slow(QStringLiteral(TARROWIN_SLOW_FOLDER), source, home.filePath(QStringLiteral("shelf")), delayMs,
                          {.slowMetadata = true, .writable = true});
    if (!slow.failure().isEmpty())
        GTEST_SKIP() << "no slow folder: " << slow.failure().toStdString();
    // Pinged from the click on the files tab on: the listing arrives later.
    std::unique_ptr<StartedApp::PingWatch> pings;
    ASSERT_NO_FATAL_FAILURE(startOnTheShelf(home, slow.path(), [&] {
        if (!pings) {
            const xcb_window_t pinged = StartedApp::pingableWindow(app.processId());
            if (pinged != XCB_WINDOW_NONE)
                pings = std::make_unique<StartedApp::PingWatch>(pinged);
        }
        return firstTilePixels(0) > 200;
    }));
    ASSERT_TRUE(pings) << "no window of the application takes _NET_WM_PING";
    ASSERT_TRUE(waitWhileRunning([&] { return pings->answered() > 0; })) << "the window never answered a ping";
    EXPECT_LT(pings->longestMs(), noStallMs) << "the main thread waited on the mount while the folder was listed";

    // Another program saves a picture into the folder, through the mount.
    QImage blue(160, 120, QImage::Format_RGB32);
    blue.fill(QColor(30, 30, 220));
    ASSERT_TRUE(blue.save(slow.path() + QStringLiteral("/blue.png")));
    const bool shown = waitWhileRunning([&] { return firstTilePixels(2) > 200; });
    if (!shown)
        StartedApp::screenshot().save(TestSupport::outputDirectory(QStringLiteral("app"))
                                      + QStringLiteral("/slow-folder-listing.png"));
    ASSERT_TRUE(shown) << "the written picture never showed as the newest tile";
    EXPECT_LT(pings->longestMs(), noStallMs) << "the main thread waited on the mount after the folder changed";
    EXPECT_GT(pings->answered(), 20);
    ASSERT_NO_FATAL_FAILURE(expectCleanQuit());
#endif
}

} // namespace SlowFolderListing
