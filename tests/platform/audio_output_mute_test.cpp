/*
 * Points the PulseAudio mute control at a socket path that does not exist and follows its retries
 * on a virtual clock. Each failed connection schedules one retry, which the test makes due by
 * advancing the clock, until the attempts are used up. The output must read as unmuted throughout.
 */
#include "support/TestSupport.h"
#include "foundation/Scheduler.h"
#include "platform/linux/PulseAudioOutputMute.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Waits for libpulse's thread to report back (an event, not a delay).
bool waitFor(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(TestSupport::eventBoundMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

TEST(PulseAudioOutputMute, WithoutAServerItReadsUnmutedAndRetriesABoundedNumberOfTimes)
{
    // Created before the mute object, which is never handed it: the retries are seen through this
    // clock's pending count.
    VirtualScheduler clock;
    PulseAudioOutputMute mute("unix:/nonexistent/tarrowin-test/native");
    QSignalSpy mutedChanges(&mute, &AudioOutputMute::mutedChanged);

    std::vector<double> retryDelays;
    for (int attempt = 1; attempt <= PulseAudioOutputMute::maximumReconnectAttempts; ++attempt) {
        ASSERT_TRUE(waitFor([&] { return clock.pendingCount() == 1; })) << "attempt " << attempt;
        EXPECT_EQ(mute.reconnectAttempts(), attempt);
        retryDelays.push_back(clock.nextDueTime() - clock.now());
        // Advancing by exactly the delay makes the retry due at once, so the whole 1 + 2 + 4 + 8 +
        // 16 = 31 passes without real waiting.
        clock.advance(retryDelays.back());
    }
    // The last retry failed as well: nothing more is scheduled.
    ASSERT_TRUE(waitFor([&] { return !mute.isConnected() && mute.reconnectAttempts() == 5; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(clock.pendingCount(), 0);
    EXPECT_EQ(retryDelays, (std::vector<double>{1, 2, 4, 8, 16}));

    EXPECT_FALSE(mute.isMuted());
    mute.setMuted(true); // no device: nothing happens
    QCoreApplication::processEvents();
    EXPECT_FALSE(mute.isMuted());
    EXPECT_EQ(mutedChanges.count(), 0);
}

} // namespace
