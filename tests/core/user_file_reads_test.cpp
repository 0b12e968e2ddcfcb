// Reads of the user's files for display, as a slow disk makes them wait:
// here each read waits on a semaphore the test releases, as a read on a
// slow mount waits for its network.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

#include "core/filedata/UserFileReads.h"
#include "support/TestSupport.h"

namespace {

// A disk that answers when the test lets it.
struct SlowDisk {
    QSemaphore started;
    QSemaphore answer;
    // A read: says it began, waits for the disk, gives `value`.
    auto read(int value)
    {
        return [this, value](const UserFileReads::Ticket &) {
            started.release();
            answer.acquire();
            return value;
        };
    }
};

// What reached the main thread.
struct Received : QObject {
    QList<int> values;
    QList<bool> onMainThread;
    void deliver(int value)
    {
        values << value;
        onMainThread << (QThread::currentThread() == QCoreApplication::instance()->thread());
    }
};

void settle()
{
    ASSERT_TRUE(UserFileReads::waitUntilIdle(TestSupport::eventBoundMs));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

TEST(UserFileReads, AReadRunsOffTheMainThreadAndNeverOnQtsGlobalPoolAndDeliversOnTheMainThread)
{
    SlowDisk disk;
    Received received;
    std::atomic_bool onGlobalPool{true};
    UserFileReads::start(
        &received,
        [&](const UserFileReads::Ticket &) {
            onGlobalPool = QThreadPool::globalInstance()->contains(QThread::currentThread());
            return QThread::currentThread() == QCoreApplication::instance()->thread() ? -1 : 7;
        },
        [&](int value) { received.deliver(value); });
    settle();
    EXPECT_FALSE(onGlobalPool);
    EXPECT_EQ(received.values, QList<int>{7});
    EXPECT_EQ(received.onMainThread, QList<bool>{true});
}

// A read dropped while it waits on its disk delivers nothing when the disk
// answers; one dropped before it started never starts; one whose receiver
// went delivers nothing.
TEST(UserFileReads, AReadNobodyWantsDeliversNothing)
{
    SlowDisk disk;
    Received received;
    auto *gone = new Received;
    QList<UserFileReads::Ticket> reads;
    for (int i = 0; i < UserFileReads::width; ++i) {
        Received *receiver = i == 1 ? gone : &received;
        reads << UserFileReads::start(receiver, disk.read(10 + i), [receiver](int v) { receiver->deliver(v); });
    }
    ASSERT_TRUE(disk.started.tryAcquire(UserFileReads::width, TestSupport::eventBoundMs));
    // Every thread waits on the disk: this one cannot have started.
    std::atomic_int startedLater{0};
    const UserFileReads::Ticket later = UserFileReads::start(
        &received,
        [&](const UserFileReads::Ticket &) {
            ++startedLater;
            return 3;
        },
        [&](int v) { received.deliver(v); });
    later.drop();
    delete gone;
    reads[0].drop();
    disk.answer.release(UserFileReads::width);
    settle();
    std::sort(received.values.begin(), received.values.end());
    EXPECT_EQ(received.values, (QList<int>{12, 13})) << "only the reads still wanted deliver";
    EXPECT_EQ(startedLater, 0) << "a read dropped before it started ran";
}

// Reads left waiting on a disk that does not answer, and dropped, take no
// place from a read asked for afterwards.
TEST(UserFileReads, ReadsDroppedWhileTheirDiskHangsLeaveRoomForTheNextRead)
{
    SlowDisk disk;
    Received received;
    QList<UserFileReads::Ticket> hung;
    for (int i = 0; i < UserFileReads::width + 2; ++i)
        hung << UserFileReads::start(&received, disk.read(100 + i), [&](int v) { received.deliver(v); });
    ASSERT_TRUE(disk.started.tryAcquire(UserFileReads::width, TestSupport::eventBoundMs));
    for (const UserFileReads::Ticket &ticket : std::as_const(hung))
        ticket.drop();
    UserFileReads::start(
        &received, [](const UserFileReads::Ticket &) { return 5; }, [&](int v) { received.deliver(v); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.values.isEmpty(); }, TestSupport::eventBoundMs))
        << "the read waited behind the hung ones";
    EXPECT_EQ(received.values, QList<int>{5});
    EXPECT_EQ(UserFileReads::stillReading(), UserFileReads::width) << "the hung reads still wait on their disk";
    disk.answer.release(UserFileReads::width + 2);
    settle();
    EXPECT_EQ(received.values, QList<int>{5});
    EXPECT_EQ(UserFileReads::stillReading(), 0);
}

// A read the user waits for goes before the reads made ahead of time.
TEST(UserFileReads, AReadTheUserWaitsForGoesBeforeReadsMadeAhead)
{
    SlowDisk disk;
    Received received;
    for (int i = 0; i < UserFileReads::width; ++i)
        UserFileReads::start(&received, disk.read(0), [](int) {}, UserFileReads::Urgency::ahead);
    ASSERT_TRUE(disk.started.tryAcquire(UserFileReads::width, TestSupport::eventBoundMs));
    QList<int> order;
    for (int i = 1; i <= 3; ++i)
        UserFileReads::start(
            &received, [i](const UserFileReads::Ticket &) { return i; }, [&](int v) { order << v; },
            UserFileReads::Urgency::ahead);
    UserFileReads::start(
        &received, [](const UserFileReads::Ticket &) { return 9; }, [&](int v) { order << v; });
    // One thread comes free: it takes the queued reads one after the other.
    disk.answer.release(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 4; }, TestSupport::eventBoundMs));
    EXPECT_EQ(order, (QList<int>{9, 1, 2, 3}));
    disk.answer.release(UserFileReads::width - 1);
    settle();
}

// Quitting: once closed, nothing starts and nothing is delivered, and the
// program ends at once while a read still waits on a disk that never
// answers. (In a process of its own: closing is for good.)
TEST(UserFileReadsDeathTest, QuittingNeverWaitsForARead)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SlowDisk disk;
            Received received;
            UserFileReads::start(&received, disk.read(1), [&](int v) { received.deliver(v); });
            if (!disk.started.tryAcquire(1, TestSupport::eventBoundMs))
                std::_Exit(3);
            QElapsedTimer closing;
            closing.start();
            UserFileReads::close();
            const UserFileReads::Ticket afterClose = UserFileReads::start(
                &received, [](const UserFileReads::Ticket &) { return 2; }, [&](int v) { received.deliver(v); });
            QCoreApplication::processEvents();
            if (closing.elapsed() > 1000 || !afterClose.isDropped() || !received.values.isEmpty()
                || UserFileReads::stillReading() != 1)
                std::_Exit(4);
            std::exit(0); // the read still waits on its disk
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
