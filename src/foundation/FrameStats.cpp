#include "foundation/FrameStats.h"

#include "foundation/Scheduler.h"

#include <QFile>

#include <algorithm>
#include <ctime>

FrameStats *FrameStats::s_active = nullptr;

namespace {

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

constexpr double quietSeconds = 0.5;

} // namespace

FrameStats::FrameStats(QString path)
    : m_path(std::move(path))
{
}

void FrameStats::initializeFromEnvironment()
{
    const QString path = qEnvironmentVariable("TARROWIN_FRAME_STATS");
    if (path.isEmpty() || s_active)
        return;
    s_active = new FrameStats(path);
}

void FrameStats::tickStarted()
{
    ++m_ticks;
    if (m_tickCpu < 0)
        m_tickCpu = threadCpuSeconds();
}

void FrameStats::presentStarted()
{
    // A frame the clock started is counted from its tick: no clock to read
    // (reading a thread's CPU time is a system call).
    m_presentCpu = m_tickCpu >= 0 ? m_tickCpu : threadCpuSeconds();
}

void FrameStats::presentFinished()
{
    if (m_presentCpu < 0)
        return;
    const double now = threadCpuSeconds();
    // A frame the clock started includes the tick and the layout after it.
    const double start = m_tickCpu >= 0 ? std::min(m_tickCpu, m_presentCpu) : m_presentCpu;
    const double cost = now - start;
    m_tickCpu = -1;
    m_presentCpu = -1;
    ++m_frames;
    ++m_presented;
    m_total += cost;
    m_slowest = std::max(m_slowest, cost);
    m_lastPresent = Scheduler::instance().now();
    flushLater();
}

QString FrameStats::takeSummary()
{
    const QString line = QStringLiteral("frames=%1 ticks=%2 slowest_ms=%3 total_ms=%4")
                             .arg(m_frames)
                             .arg(m_ticks)
                             .arg(m_slowest * 1000, 0, 'f', 3)
                             .arg(m_total * 1000, 0, 'f', 3);
    m_frames = 0;
    m_ticks = 0;
    m_slowest = 0;
    m_total = 0;
    return line;
}

void FrameStats::flushLater()
{
    // One check per motion: the line is written once frames have stopped.
    if (m_flushPending)
        return;
    m_flushPending = true;
    Scheduler::instance().after(quietSeconds, nullptr, [this] { writeWhenQuiet(); });
}

void FrameStats::writeWhenQuiet()
{
    const double quiet = Scheduler::instance().now() - m_lastPresent;
    if (quiet < quietSeconds) {
        Scheduler::instance().after(quietSeconds - quiet, nullptr, [this] { writeWhenQuiet(); });
        return;
    }
    m_flushPending = false;
    QFile file(m_path);
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write(takeSummary().toUtf8() + '\n');
}
