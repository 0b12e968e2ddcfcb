#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "foundation/FrameStats.h"
#include "foundation/Scheduler.h"

namespace {

QStringList lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// One line per motion, written once frames have stopped for half a second:
// presented frames, clock ticks (a tick without a repaint is not a frame).
TEST(FrameStatsTest, WritesOneSummaryPerMotionOnceFramesStop)
{
    VirtualScheduler clock;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("frames.txt"));
    FrameStats stats(path);
    const auto motion = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            stats.tickStarted();
            if (i % 2 == 0)
                stats.tickStarted(); // two ticks before one repaint
            stats.presentStarted();
            stats.presentFinished();
            clock.advance(1.0 / 60);
        }
    };
    motion(3);
    clock.advance(0.4);
    EXPECT_TRUE(lines(path).isEmpty()) << "still inside the quiet time";
    clock.advance(0.2);
    motion(2);
    clock.advance(2);
    const QStringList written = lines(path);
    ASSERT_EQ(written.size(), 2);
    EXPECT_TRUE(written[0].startsWith(QLatin1String("frames=3 ticks=5 slowest_ms="))) << written[0].toStdString();
    EXPECT_TRUE(written[1].startsWith(QLatin1String("frames=2 ticks=3 slowest_ms="))) << written[1].toStdString();
    // A present that never started (a repaint outside the hooks) counts nothing.
    stats.presentFinished();
    EXPECT_TRUE(stats.takeSummary().startsWith(QLatin1String("frames=0 ticks=0 ")));
    EXPECT_EQ(stats.framesPresented(), 5) << "the running count outlives the summaries";
}
