/*
 * Checks when the clipboard store polls and what a preference change does to it. The tests step
 * the fixture's scheduler by hand, so they need no real waiting. A copy reaches items() in two
 * steps: a scheduler turn runs the poll, then posted events deliver what was read, so both must be
 * pumped before the list is checked. The last test covers the sleep monitor alone, with real D-Bus
 * messages and a real event loop.
 */
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/SleepMonitor.h"
#include "store_support.h"
#include "support/TestSupport.h"

namespace {

// The next poll is `interval` after now (the history write in between runs).
void expectNextPollAfter(ClipboardStoreFixture &f, double interval)
{
    // The time is taken before the clock moves, because the interval counts from the poll that has
    // just run. Stepping just past persistDelay lets the history write run first; otherwise
    // nextDueTime() could return that write instead of the poll.
    const double now = f.scheduler.now();
    f.scheduler.advance(ClipboardStore::persistDelay + 0.01);
    EXPECT_NEAR(f.scheduler.nextDueTime() - now, interval, 1e-9);
}

TEST(ClipboardStoreLifecycle, StartWhileDisabledStaysIdle)
{
    ClipboardStoreFixture f(false);
    ClipboardPreferences off;
    off.isEnabled = false;
    f.storePreferences(off);
    auto store = f.make();
    store->start();
    EXPECT_FALSE(store->isMonitoring());
    EXPECT_FALSE(store->hasPollTimer());
    f.clipboard.copyText("x");
    f.windowManager.activate(7);
    f.scheduler.advance(10);
    store->syncNow();
    EXPECT_TRUE(store->items().isEmpty());
}

TEST(ClipboardStoreLifecycle, StartingTwiceKeepsOneTimerAndOneObserver)
{
    ClipboardStoreFixture f(false);
    auto store = f.make();
    store->start();
    store->start();
    EXPECT_EQ(f.scheduler.pendingCount(), 1);
    f.windowManager.activate(7);
    EXPECT_EQ(f.scheduler.pendingCount(), 2); // the timer and one activity poll
}

TEST(ClipboardStoreLifecycle, WhatWasCopiedBeforeStartIsNotRecorded)
{
    ClipboardStoreFixture f;
    f.clipboard.copyText("before launch");
    auto store = f.make();
    // This copy comes after the store is built but before start(), so start() itself has to take
    // the current clipboard content as already seen.
    f.clipboard.copyText("while stopped");
    store->start();
    f.scheduler.advance(5);
    EXPECT_TRUE(store->items().isEmpty());
    f.clipboard.copyText("after start");
    f.scheduler.runPending();
    QCoreApplication::sendPostedEvents(); // the read of the copy comes back
    EXPECT_EQ(texts(store->items()), QStringList{"after start"});
}

TEST(ClipboardStoreLifecycle, ChangeReportsPollOnTheNextTurnWithoutAnyTimer)
{
    ClipboardStoreFixture f(true);
    auto store = f.make();
    store->start();
    EXPECT_FALSE(store->hasPollTimer());
    EXPECT_EQ(f.scheduler.pendingCount(), 0);
    f.clipboard.copyText("one");
    EXPECT_TRUE(store->items().isEmpty()); // not inside the report
    f.scheduler.runPending();
    QCoreApplication::sendPostedEvents(); // the read of the copy comes back
    EXPECT_EQ(texts(store->items()), QStringList{"one"});
    f.scheduler.advance(ClipboardStore::persistDelay);
    EXPECT_FALSE(store->hasPollTimer());
    EXPECT_EQ(f.scheduler.pendingCount(), 0);
}

TEST(ClipboardStoreLifecycle, FallbackIntervalFollowsIdleTime)
{
    // Idle times below zero count as zero, and the bounds 15 and 60 belong to the slower step:
    // 14.9 still gives 0.75, 15 gives 1.8.
    const std::pair<double, double> table[] = {{-5, 0.75}, {0, 0.75}, {14.9, 0.75}, {15, 1.8},
                                               {59.9, 1.8}, {60, 3.5}, {3600, 3.5}};
    for (const auto &[idle, interval] : table)
        EXPECT_EQ(ClipboardStore::pollInterval(idle), interval) << idle;

    // Without change reports the timer backs off while nothing happens.
    ClipboardStoreFixture f(false);
    auto store = f.make();
    store->start();
    QList<double> intervals;
    while (f.scheduler.now() < 70) {
        const double due = f.scheduler.nextDueTime();
        const double interval = due - f.scheduler.now();
        // Equal neighbours are folded into one entry, so only changes of pace are kept; the
        // comparison is fuzzy because due minus now carries rounding error. Twenty waits of 0.75 s
        // make 15 s of idle time and 25 of 1.8 s make another 45, so the 3.5 s step shows before
        // 70.
        if (intervals.isEmpty() || !qFuzzyCompare(intervals.last(), interval))
            intervals << interval;
        f.scheduler.advanceTo(due);
    }
    ASSERT_EQ(intervals.size(), 3);
    EXPECT_DOUBLE_EQ(intervals[0], 0.75);
    EXPECT_NEAR(intervals[1], 1.8, 1e-9);
    EXPECT_NEAR(intervals[2], 3.5, 1e-9);
    f.clipboard.copyText("a copy is activity");
    // The poll already scheduled may be up to 3.5 s away, so the loop steps from one due call to
    // the next. It ends with the clock at the poll that found the copy, where
    // expectNextPollAfter() starts to count.
    while (store->items().isEmpty()) {
        f.scheduler.advanceTo(f.scheduler.nextDueTime());
        QCoreApplication::sendPostedEvents();
    }
    expectNextPollAfter(f, 0.75);
}

TEST(ClipboardStoreLifecycle, SleepStopsPollingAndWakePollsAtOnce)
{
    ClipboardStoreFixture f(false);
    auto store = f.make();
    store->start();
    f.sleep.sleep();
    EXPECT_FALSE(store->hasPollTimer());
    f.clipboard.copyText("copied while asleep");
    f.windowManager.activate(3);
    f.scheduler.advance(30);
    EXPECT_TRUE(store->items().isEmpty());
    f.sleep.wake();
    // The clock is not advanced here, so the poll must be due at the moment of waking.
    f.scheduler.runPending();
    QCoreApplication::sendPostedEvents(); // the read of the copy comes back
    EXPECT_EQ(store->items().size(), 1);
    expectNextPollAfter(f, 0.75);
}

TEST(ClipboardStoreLifecycle, SyncNowPollsOnceWhenStoppedAndNeverWhenDisabled)
{
    ClipboardStoreFixture f(false);
    auto store = f.make();
    f.clipboard.copyText("a");
    // Unlike start(), syncNow() records a copy made before monitoring began, and it does so
    // without leaving a timer.
    store->syncNow();
    QCoreApplication::sendPostedEvents(); // the read of the copy comes back
    EXPECT_EQ(store->items().size(), 1);
    EXPECT_FALSE(store->hasPollTimer());
    ClipboardPreferences off = store->preferences();
    off.isEnabled = false;
    store->setPreferences(off);
    f.clipboard.copyText("b");
    store->syncNow();
    QCoreApplication::sendPostedEvents(); // the read of the copy comes back
    EXPECT_EQ(store->items().size(), 1);
}

TEST(ClipboardStoreLifecycle, PreferenceChangesSaveApplyAndNotify)
{
    ClipboardStoreFixture f(false);
    auto store = f.make();
    store->start();
    int notified = 0;
    store->onHotKeyPreferencesChanged = [&notified](const ClipboardPreferences &) { ++notified; };
    QSignalSpy saved(&f.defaults, &UserDefaults::valueChanged);

    store->setPreferences(store->preferences());
    ClipboardPreferences autoPasteOff = store->preferences();
    autoPasteOff.autoPasteOnSelect = false;
    store->setPreferences(autoPasteOff);
    // The store keeps autoPasteOnSelect true whatever is passed in. With that field put back, the
    // new preferences equal the old ones, so neither this call nor the unchanged one above saves
    // anything.
    EXPECT_TRUE(store->preferences().autoPasteOnSelect);
    EXPECT_EQ(saved.count(), 0);

    ClipboardPreferences concealed = store->preferences();
    concealed.ignoreConcealedContent = false;
    store->setPreferences(concealed);
    EXPECT_EQ(saved.count(), 1);
    // A change of ignoreConcealedContent is saved without calling the hot key callback, while the
    // change of isEnabled below does call it.
    EXPECT_EQ(notified, 0);

    ClipboardPreferences off = store->preferences();
    off.isEnabled = false;
    store->setPreferences(off);
    EXPECT_FALSE(store->isMonitoring());
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(ClipboardPreferences::read(f.defaults), off);

    ClipboardPreferences invalidKey = off;
    invalidKey.isEnabled = true;
    invalidKey.hotKey = {36, 0x1000};
    store->setPreferences(invalidKey);
    // Monitoring resumes without another start(). The hot key that is refused is replaced by the
    // default instead of failing the whole change.
    EXPECT_TRUE(store->isMonitoring());
    EXPECT_EQ(store->preferences().hotKey, ClipboardHotKey::defaultValue());
    EXPECT_EQ(notified, 2);
}

TEST(ClipboardStoreLifecycle, LoweringTheCapacityTrimsAndWrites)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    // Each record is one second newer than the one before, and the list is newest first. Cutting
    // to 20 therefore keeps 29 down to 10, and raising the limit later brings nothing back.
    for (int i = 0; i < 30; ++i)
        store->recordText(QString::number(i), {}, {}, std::nullopt, std::nullopt,
                          f.scheduler.wallClock().addSecs(i));
    f.scheduler.advance(1);
    store->waitForBackgroundWork();
    ClipboardPreferences smaller = store->preferences();
    smaller.maxHistoryCount = 20;
    store->setPreferences(smaller);
    EXPECT_EQ(store->items().size(), 20);
    EXPECT_EQ(store->items().first().textContent, QStringLiteral("29"));
    smaller.maxHistoryCount = 40;
    store->setPreferences(smaller);
    EXPECT_EQ(store->items().size(), 20);
}

// logind's PrepareForSleep from a fake logind on the test's session bus.
TEST(ClipboardSleepMonitor, FollowsPrepareForSleep)
{
    // The fake service needs a connection of its own: the monitor listens on the shared session
    // connection, and the signal has to travel through the bus to reach it.
    QDBusConnection logind = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-login1"));
    ASSERT_TRUE(logind.isConnected());
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    std::unique_ptr<SleepMonitor> monitor = SleepMonitor::create(QDBusConnection::sessionBus());
    QSignalSpy sleeping(monitor.get(), &SleepMonitor::willSleep);
    QSignalSpy waking(monitor.get(), &SleepMonitor::didWake);
    // logind sends true just before the system sleeps and false after it has resumed.
    const auto send = [&logind](bool value) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << value;
        logind.send(signal);
    };
    // A call on the same connection: the bus has the match rule after it.
    QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1"));
    send(true);
    EXPECT_TRUE(sleeping.wait(TestSupport::eventBoundMs));
    send(false);
    EXPECT_TRUE(waking.wait(TestSupport::eventBoundMs));
    logind.unregisterService(QStringLiteral("org.freedesktop.login1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-login1"));
}

} // namespace
