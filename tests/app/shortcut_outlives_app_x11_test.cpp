// The application as built, on the X server, with a shortcut pinned to the
// island's card: a script that prints a line every second (into its run's
// output and into a file the test reads) and writes a last line from its
// TERM trap. Started with a click on the card's row, it goes on printing
// after the application is killed (SIGKILL: as a crash or the
// out-of-memory killer ends it); the next start shows it running, and a
// click on its row stops it there: its trap runs.

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/started_app_x11_support.h"
#include "shortcuts/ShortcutIconPreset.h"
#include "shortcuts/ShortcutItem.h"
#include "shortcuts/ShortcutsTestSupport.h"
#include "support/TestSupport.h"

namespace {

// The colour of the row's icon tile (the "play" preset), at its top left,
// where the tile's gradient starts: nothing else on the island is this pink.
const QColor tileColour = ShortcutIconPresets::color(ShortcutIconPreset::play);

// The centre of the tile's pixels in the upper half of `screen`, when there
// are enough of them to be the tile.
std::optional<QPoint> tileOn(const QImage &screen)
{
    qint64 x = 0, y = 0, count = 0;
    for (int row = 0; row < screen.height() / 2; ++row) {
        for (int column = 0; column < screen.width(); ++column) {
            const QColor p = screen.pixelColor(column, row);
            if (std::abs(p.red() - tileColour.red()) < 24 && std::abs(p.green() - tileColour.green()) < 24
                && std::abs(p.blue() - tileColour.blue()) < 24) {
                x += column;
                y += row;
                ++count;
            }
        }
    }
    if (count < 30)
        return std::nullopt;
    return QPoint(int(x / count), int(y / count));
}

int lineCount(const QString &path) { return int(TestSupport::readFile(path).count('\n')); }

using ShortcutOutlivesAppX11Test = StartedApp::StartedAppX11Test;

TEST_F(ShortcutOutlivesAppX11Test, AShortcutPrintsOnAfterTheApplicationIsKilledAndTheNextStartStopsIt)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString log = home.filePath(QStringLiteral("ticks"));
    const QString pids = home.filePath(QStringLiteral("pids"));
    const QString folder = home.filePath(QStringLiteral("config/com.personal.Tarrowin/shortcuts"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Each line goes to the run's standard output first: with nobody left
    // to read it, the script would die of SIGPIPE there.
    writeScript(folder + QStringLiteral("/ticker"),
                "trap 'echo trapped >> \"" + log.toUtf8() + "\"; exit 0' TERM\necho $$ >> '" + pids.toUtf8()
                    + "'\nwhile :; do echo tick; echo tick >> '" + log.toUtf8() + "'; sleep 1; done");
    QProcess lister;
    QProcessEnvironment environment = applicationEnvironment(home);
    lister.setProcessEnvironment(environment);
    lister.start(QStringLiteral(TARROWIN_SHORTCUTS_TOOL), {QStringLiteral("list"), QStringLiteral("--show-identifiers")});
    ASSERT_TRUE(lister.waitForFinished(TestSupport::eventBoundMs));
    const QList<ShortcutItem> listed = ShortcutListing::parse(lister.readAllStandardOutput());
    ASSERT_EQ(listed.size(), 1);
    const ShortcutItem ticker = listed.first();

    const QVariantMap values{
        {QStringLiteral("settings.showShortcutsModule"), true},
        {QStringLiteral("settings.showWeatherModule"), false},
        {QStringLiteral("settings.showImageCardModule"), false},
        {QStringLiteral("settings.showDeviceInfoModule"), false},
        {QStringLiteral("settings.shortcuts"), ShortcutSlotsCoding::encode({ticker, std::nullopt})},
        {QString::fromLatin1(ShortcutIconPresets::storageKey),
         QVariantMap{{ShortcutText::canonical(ticker.id), QStringLiteral("play")}}},
    };
    StartedProcesses started;
    // Every run of the script ends with the test, a second one started by
    // a failing restart too (before `started` ends what it noted).
    const auto endRuns = qScopeGuard([&] {
        for (const QByteArray &pid : TestSupport::readFile(pids).trimmed().split('\n'))
            if (pid.toLongLong() > 0)
                started.note(pid.toLongLong());
    });
    // Opens the island under the pointer and clicks the shortcut's row once
    // it shows, still, in two looks in a row.
    const auto clickTheRow = [&] {
        std::optional<QPoint> tile, before;
        int look = 0;
        const bool shown = waitWhileRunning([&] {
            const QImage screen = StartedApp::screenshot();
            before = std::exchange(tile, tileOn(screen));
            if (tile && before && (*tile - *before).manhattanLength() <= 1)
                return true;
            if (!screen.isNull() && !tile)
                StartedApp::movePointer(screen.width() / 2 + look++ % 2, 4);
            return false;
        });
        if (!shown)
            return false;
        StartedApp::movePointer(tile->x(), tile->y());
        return StartedApp::run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}) == 0;
    };

    start(home, values, false);
    ASSERT_TRUE(clickTheRow()) << "the shortcut's row never showed";
    ASSERT_TRUE(waitWhileRunning([&] { return lineCount(log) >= 2; })) << "the shortcut did not start";
    const QList<QByteArray> started1 = TestSupport::readFile(pids).trimmed().split('\n');
    ASSERT_EQ(started1.size(), 1);
    const qint64 script = started1.first().toLongLong();
    started.note(script);

    // Killed as a crash ends it: nothing of the application runs on.
    app.kill();
    ASSERT_TRUE(app.waitForFinished(TestSupport::eventBoundMs));
    const int printed = lineCount(log);
    EXPECT_TRUE(waitUntil([&] { return lineCount(log) >= printed + 4; }, TestSupport::eventBoundMs))
        << "the shortcut stopped printing with the application";
    EXPECT_TRUE(processRuns(script));

    // The next start shows it running: a click on its row stops it (a
    // row that did not know would start it a second time).
    start(home, values, false);
    ASSERT_TRUE(clickTheRow()) << "the shortcut's row never showed after the restart";
    EXPECT_TRUE(waitWhileRunning([&] { return TestSupport::readFile(log).endsWith("trapped\n"); }))
        << "the stop did not reach the run (its TERM trap did not run)";
    EXPECT_TRUE(waitUntil([&] { return !processRuns(script); }));
    EXPECT_EQ(TestSupport::readFile(pids).trimmed().split('\n').size(), 1) << "started twice";
    expectCleanQuit();
}

} // namespace
