/*
 * Gives tests their common ground: folders and environment cut off from the user's, file reads and
 * writes, waits for conditions and pooled work, and measures of what a widget drew. The isolation
 * works through environment variables, so it must run before the code under test looks its folders
 * up. The waits answer with a bool and leave failing the test to the caller.
 */
#include "support/TestSupport.h"

#include "foundation/WorkThreads.h"

#include <QDeadlineTimer>
#include <QThreadPool>

#include <QAction>
#include <QImage>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <limits>

double TestSupport::timeFactor()
{
    // Read once, at the first call, so later changes of the variable have no effect. Text that is
    // no number, or a value below 1, counts as 1; 500 is cut to 100.
    static const double factor = [] {
        bool ok = false;
        const double value = qEnvironmentVariable("TARROWIN_TEST_TIME_FACTOR").toDouble(&ok);
        return ok && value >= 1 ? std::min(value, 100.0) : 1.0;
    }();
    return factor;
}

int TestSupport::scaledMs(int ms)
{
    // Capped while still a double, since converting one beyond int's range is undefined:
    // 2000000000 at factor 2 gives 2147483647.
    return int(std::min<double>(ms * timeFactor(), std::numeric_limits<int>::max()));
}

void TestSupport::isolateXdgFolders(const QString &root)
{
    const QString base = root.isEmpty() ? QDir::tempPath() : root;
    for (const char *sub : {"config", "data", "cache", "state", "runtime", "Documents"})
        QDir(base).mkpath(QString::fromLatin1(sub));
    // The runtime folder is the user's alone, as the rules ask.
    QFile::setPermissions(base + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // HOME too, so that nothing derived from it (Documents, autostart) can
    // reach the real user's files.
    qputenv("HOME", QFile::encodeName(base));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(base + QStringLiteral("/cache")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(base + QStringLiteral("/state")));
    // No socket of the machine's own session (sound server, keyring) is found.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base + QStringLiteral("/runtime")));
}

QString TestSupport::outputDirectory(const QString &subfolder)
{
    QString root = qEnvironmentVariable("TARROWIN_TEST_OUTPUT");
    if (root.isEmpty())
        root = QDir::tempPath() + QStringLiteral("/tarrowin-test-output");
    const QString path = root + QLatin1Char('/') + subfolder;
    QDir().mkpath(path);
    return path;
}

// An empty result can mean an empty file or one that could not be opened.
QByteArray TestSupport::readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void TestSupport::writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

bool TestSupport::waitFor(const std::function<bool()> &condition, int boundMs)
{
    return QTest::qWaitFor(condition, boundMs);
}

// Two phases: up to `limit` seconds are played as fast as `play` runs, then the played clock
// follows the real one. A `limit` of 0 goes straight to the second. Real time bounds both.
bool TestSupport::playUntil(const std::function<bool()> &condition, const std::function<void(double)> &play,
                            double limit, double frame)
{
    QElapsedTimer real;
    real.start();
    double played = 0;
    qint64 followedMs = -1;
    while (!condition()) {
        if (real.elapsed() > eventBoundMs)
            return condition();
        // The tolerance keeps rounding in the sum from adding a sliver of a step. A limit of 0.1
        // with frames of 0.04 plays 0.04, 0.04 and 0.02.
        if (played < limit - 1e-9) {
            const double step = std::min(frame, limit - played);
            play(step);
            played += step;
            continue;
        }
        // Late: the clock moves only as far as the real one has.
        if (followedMs < 0)
            followedMs = real.elapsed();
        // At 1/60 a frame falls due after 17 whole milliseconds. Time beyond a frame stays owed,
        // so a stall is caught up by several frames in a row.
        const double due = double(real.elapsed() - followedMs) / 1000.0;
        if (due >= frame) {
            play(frame);
            followedMs += qint64(frame * 1000);
        } else {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QTest::qWait(1);
        }
    }
    return true;
}

// The largest lightness difference (0 to 255) at one pixel, not an average. Images of different
// sizes give 0, and so do hues of equal lightness, such as pure red against pure blue.
int TestSupport::inkContrast(const QImage &with, const QImage &without, const QRect &area)
{
    if (with.size() != without.size())
        return 0;
    const QRect box = area.isEmpty() ? with.rect() : area & with.rect();
    int contrast = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                contrast = std::max(contrast,
                                    std::abs(with.pixelColor(x, y).lightness() - without.pixelColor(x, y).lightness()));
    return contrast;
}

// Draws the menu with and without the icon, so that only the icon's own pixels differ. The icon is
// put back before the comparison.
int TestSupport::menuIconContrast(QMenu &menu, QAction *action)
{
    menu.ensurePolished();
    menu.resize(menu.sizeHint());
    const QImage drawn = menu.grab().toImage();
    const QIcon icon = action->icon();
    action->setIcon(QIcon());
    menu.resize(menu.sizeHint());
    const QImage bare = menu.grab().toImage();
    action->setIcon(icon);
    return inkContrast(drawn, bare, menu.actionGeometry(action));
}

QStringList TestSupport::threadIds()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

bool TestSupport::waitForBackgroundWork(int boundMs)
{
    const QDeadlineTimer deadline = boundMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(boundMs);
    QThreadPool &global = *QThreadPool::globalInstance();
    QThreadPool &work = WorkThreads::pool();
    // Both waits share one bound: if the first uses 700 of 1000 ms, the second gets 300.
    const auto left = [&deadline] { return deadline.isForever() ? -1 : int(deadline.remainingTime()); };
    for (;;) {
        const bool globalDone = global.waitForDone(left());
        const bool workDone = work.waitForDone(left());
        // Work finishing in one pool may have started more in the other, so both must be idle in
        // the same pass.
        if (globalDone && workDone && global.activeThreadCount() == 0 && work.activeThreadCount() == 0)
            return true;
        if (deadline.hasExpired())
            return false;
    }
}
