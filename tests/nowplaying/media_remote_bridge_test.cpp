/*
 * Runs the media bridge against real child processes, with a small shell script standing in for
 * the adapter. The bridge reads JSON lines from the running adapter, turns them into a snapshot,
 * and schedules a restart with a growing delay when the process ends; separate one-shot runs send
 * commands and report success. Process starts and exits take real time and are waited for, while
 * restart delays are only recorded and fired by hand, and the one-shot time limit follows the
 * virtual clock.
 */
#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/Scheduler.h"
#include "nowplaying/MediaRemoteStreamBridge.h"
#include "nowplaying/nowplaying_support.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

#include <signal.h>

namespace {

// One JSON message on one line. It holds no single quotes, so the scripts can echo it between
// them.
const QByteArray qqLine = R"({"type":"data","payload":{"bundleIdentifier":"qqmusic","title":"Song","playing":true}})";

// A bridge whose adapter is a small shell script in a temporary folder.
class MediaRemoteBridgeTest : public ::testing::Test {
protected:
    // The bridge gets the address of the timer. The timer is declared before the bridge, so it is
    // destroyed after it and the pointer stays valid throughout.
    MediaRemoteBridgeTest() { bridge.setRestartTimer(&timer); }
    // The path is the same on every call, so a later script takes the place of the earlier one.
    QString script(const QByteArray &body) { return writeScript(folder.filePath(QStringLiteral("adapter")), body); }
    // Turns the real event loop so that process output and exits arrive, and on each poll also
    // runs work that is due on the virtual clock. It gives up after the shared time limit and
    // returns false.
    bool waitFor(const std::function<bool()> &condition)
    {
        return QTest::qWaitFor(
            [&] {
                clock.runPending();
                return condition();
            }, TestSupport::eventBoundMs);
    }
    std::optional<PlaybackSnapshot> shown() { return bridge.snapshot({QStringLiteral("qqmusic")}, QDateTime::currentDateTimeUtc()); }

    VirtualScheduler clock;
    QTemporaryDir folder;
    RecordingRestartTimer timer;
    MediaRemoteStreamBridge bridge;
};

TEST_F(MediaRemoteBridgeTest, RestartsBackOffAndADataChangeResetsTheDelay)
{
    // A clean exit without output still counts as an ended stream: it is restarted, and as no data
    // came, the delay keeps growing.
    bridge.setAdapterProgram(script("exit 0\n"));
    bridge.configure(true, {QStringLiteral("qqmusic")});
    bridge.configure(true, {QStringLiteral("qqmusic")}); // no second process
    const std::vector<double> expected = {1, 2, 4, 8, 15, 15};
    for (size_t i = 1; i <= expected.size(); ++i) {
        // One more delay is recorded after each run ends. The last one is left unfired, so a
        // restart is still pending for the second half.
        ASSERT_TRUE(waitFor([&] { return timer.delays().size() == i; })) << i;
        if (i < expected.size())
            timer.fire();
    }
    EXPECT_EQ(timer.delays(), expected);

    // The next run says something: the delay starts again at 1 s.
    bridge.setAdapterProgram(script("echo '" + qqLine + "'\n"));
    timer.fire();
    ASSERT_TRUE(waitFor([&] { return timer.delays().size() == expected.size() + 1; }));
    EXPECT_EQ(timer.delays().back(), 1);
    ASSERT_TRUE(shown());
    // The snapshot outlives the process that delivered it.
    EXPECT_EQ(shown()->title, QStringLiteral("Song"));
}

TEST_F(MediaRemoteBridgeTest, EnabledWithAnEmptySetPublishesTheEmptyState)
{
    // exec replaces the shell with sleep, so the process id belongs to the sleeping process itself
    // and ending it leaves no child behind.
    bridge.setAdapterProgram(script("echo '" + qqLine + "'\nexec sleep 30\n"));
    QSignalSpy updates(&bridge, &MediaRemoteStreamBridge::streamDidUpdate);
    bridge.configure(true, {QStringLiteral("qqmusic")});
    ASSERT_TRUE(waitFor([&] { return shown().has_value() && bridge.isRunning(); }));
    const qint64 pid = bridge.adapterProcessId();
    const int before = updates.count();
    bridge.configure(true, {});
    // An update the first line started may still be on its way: wait for
    // the one that empties the state.
    EXPECT_TRUE(waitFor([&] { return updates.count() > before && !shown() && !bridge.isRunning(); }));
    EXPECT_FALSE(shown());
    EXPECT_FALSE(bridge.isRunning());
    // Signal 0 delivers nothing and only tests whether the process exists. An ended child counts
    // as existing until it has been reaped, so this waits for that too.
    EXPECT_TRUE(waitFor([&] { return ::kill(pid_t(pid), 0) != 0; })) << "the adapter is gone";
}

TEST_F(MediaRemoteBridgeTest, AStopCancelsAPendingRestart)
{
    bridge.setAdapterProgram(script("exit 3\n"));
    bridge.configure(true, {QStringLiteral("qqmusic")});
    ASSERT_TRUE(waitFor([&] { return timer.isPending(); }));
    bridge.configure(false, {QStringLiteral("qqmusic")});
    ASSERT_TRUE(waitFor([&] { return !timer.isPending(); }));
    // Still the single delay from the first exit: the stop neither scheduled another restart nor
    // left the attempt count raised.
    EXPECT_EQ(timer.delays().size(), 1u);
    EXPECT_EQ(bridge.restartAttempt(), 0);
}

TEST_F(MediaRemoteBridgeTest, ALaunchFailureIsRecordedAndRetried)
{
    bridge.setAdapterProgram(writeScript(folder.filePath(QStringLiteral("adapter")), ""));
    // An interpreter that does not exist: the program cannot start.
    QFile file(bridge.adapterProgram());
    // Opening for writing empties the file but keeps its permissions, so the start fails on the
    // interpreter line.
    file.open(QIODevice::WriteOnly);
    file.write("#!/nonexistent/interpreter\n");
    file.close();
    bridge.configure(true, {QStringLiteral("qqmusic")});
    ASSERT_TRUE(waitFor([&] { return timer.delays().size() == 1; }));
    const auto error = AppDiagnosticStore::shared().lastError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->module, QStringLiteral("媒体播放"));
    EXPECT_EQ(error->summary, QStringLiteral("启动媒体监听桥接失败"));
}

TEST_F(MediaRemoteBridgeTest, OneShotsReportTheExitAndAHungOneIsKilledAtThreeSeconds)
{
    const QString pidFile = folder.filePath(QStringLiteral("pid"));
    // With "send" the script exits with its second argument as the code. Any other command writes
    // its process id to the file and then hangs.
    bridge.setAdapterProgram(script("[ \"$1\" = send ] && exit \"$2\"\necho $$ > '" + pidFile.toUtf8()
                                    + "'\nexec sleep 30\n"));
    // Empty means not reported yet, which keeps a missing answer apart from a failure.
    std::vector<std::optional<bool>> results(3);
    bridge.runOneShot({QStringLiteral("send"), QStringLiteral("0")}, &bridge, [&](bool ok) { results[0] = ok; });
    bridge.runOneShot({QStringLiteral("send"), QStringLiteral("1")}, &bridge, [&](bool ok) { results[1] = ok; });
    ASSERT_TRUE(waitFor([&] { return results[0] && results[1]; }));
    EXPECT_TRUE(*results[0]);
    EXPECT_FALSE(*results[1]);

    bridge.runOneShot({QStringLiteral("seek"), QStringLiteral("5")}, &bridge, [&](bool ok) { results[2] = ok; });
    // The process id in the file shows that the script is running before the clock moves towards
    // the 3 s limit.
    ASSERT_TRUE(waitFor([&] { return !TestSupport::readFile(pidFile).isEmpty(); }));
    const pid_t pid = TestSupport::readFile(pidFile).trimmed().toInt();
    clock.advance(2.9);
    EXPECT_FALSE(results[2]);
    clock.advance(0.1);
    ASSERT_TRUE(results[2]);
    EXPECT_FALSE(*results[2]);
    EXPECT_TRUE(waitFor([&] { return ::kill(pid, 0) != 0; })) << "no process is left behind";

    // Starts as true, so the false below can only come from the callback.
    bool missing = true;
    bridge.setAdapterProgram(folder.filePath(QStringLiteral("missing")));
    bridge.runOneShot({QStringLiteral("send"), QStringLiteral("2")}, &bridge, [&](bool ok) { missing = ok; });
    clock.runPending();
    EXPECT_FALSE(missing);
}

TEST(MediaRemoteBridgeSeekTest, SeekPositionsAreWholeMicroseconds)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Seconds × 1,000,000, rounded: 0.0000025 s is 2.5 and becomes 3. Negative values and NaN give
    // 0, and values too large for a signed 64-bit number stop at its maximum.
    const struct {
        double seconds;
        const char *text;
    } cases[] = {{-5, "0"},           {0.000125, "125"}, {0.0000025, "3"},
                 {83.25, "83250000"}, {std::nan(""), "0"}, {-inf, "0"},
                 {inf, "9223372036854775807"}, {1e300, "9223372036854775807"}};
    for (const auto &c : cases)
        EXPECT_EQ(MediaRemoteStreamBridge::seekMicrosecondsText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

} // namespace
