// The application as built, on the X server, with a shortcut pinned to the
// island's card: a script that prints a line every second (into its run's
// output and into a file the test reads) and writes a last line from its
// TERM trap. Started with a click on the card's row, it goes on printing
// after the application is killed (SIGKILL: as a crash or the
// out-of-memory killer ends it); the next start shows it running, and a
// click on its row stops it there: its trap runs.

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/shortcut_row_x11_support.h"
#include "app/started_app_x11_support.h"
#include "shortcuts/ShortcutsTestSupport.h"
#include "support/TestSupport.h"

namespace {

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
    const std::optional<QVariantMap> pinned = ShortcutRow::pinnedShortcutSettings(applicationEnvironment(home));
    ASSERT_TRUE(pinned.has_value()) << "the shortcut was not listed";
    const QVariantMap &values = *pinned;
    StartedProcesses started;
    // Every run of the script ends with the test, a second one started by
    // a failing restart too (before `started` ends what it noted).
    const auto endRuns = qScopeGuard([&] {
        for (const QByteArray &pid : TestSupport::readFile(pids).trimmed().split('\n'))
            if (pid.toLongLong() > 0)
                started.note(pid.toLongLong());
    });
    const auto clickTheRow = [&] {
        return ShortcutRow::click([&](const std::function<bool()> &condition) { return waitWhileRunning(condition); });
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
