/*
 * Restarts a real, installed Nautilus through the store and checks that its windows return to the
 * same folders. The process and the session bus run in real time, while the store's delays run on
 * a virtual clock, so the test waits for each real event and for the task it queues before moving
 * the clock. The test skips itself where Nautilus is not installed.
 */
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include "findermenu/FinderMenuStore.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "support/TestSupport.h"

namespace {

// Asks the bus whether the file manager's name has an owner. A failed call yields false, the
// default value of the reply.
bool fileManagerRuns()
{
    return QDBusConnection::sessionBus()
        .interface()
        ->isServiceRegistered(QString::fromLatin1(FinderMenuStore::fileManagerBusName))
        .value();
}

// The folders the running Nautilus's windows show, window by window.
QList<QStringList> shownFolders()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(FinderMenuStore::fileManagerBusName), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.FileManager1") << QStringLiteral("OpenWindowsWithLocations");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
    // A failed call looks the same as having no windows, which suits the callers that poll until
    // the expected folders appear.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    // The property arrives inside a variant, and its type, a map from window to folder list, is
    // still a QDBusArgument that has to be cast explicitly.
    const auto windows = qdbus_cast<QMap<QString, QStringList>>(
        reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>());
    QList<QStringList> sorted = windows.values();
    // The map is ordered by window key, which need not follow the order of opening, so sorting
    // makes the lists comparable before and after a restart.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

} // namespace

// Nautilus as installed, on this display and bus: the restart brings it
// back on the two folders its windows showed, not on the home folder.
TEST(NautilusRestartX11, TheInstalledNautilusComesBackOnTheFoldersItShowed)
{
    const QString nautilus = QStandardPaths::findExecutable(QStringLiteral("nautilus"));
    if (nautilus.isEmpty())
        GTEST_SKIP() << "nautilus is not installed";
    ASSERT_FALSE(fileManagerRuns()) << "a file manager of another test still runs";
    // Declared ahead of the store, so it is destroyed after it.
    VirtualScheduler clock;
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("first") && QDir(dir.path()).mkpath("second"));
    const QString first = QUrl::fromLocalFile(dir.filePath("first")).toString();
    const QString second = QUrl::fromLocalFile(dir.filePath("second")).toString();
    // One folder per window, already in the sorted order shownFolders returns.
    const QList<QStringList> windows = {{first}, {second}};
    ASSERT_TRUE(QProcess::startDetached(nautilus, {"--new-window", first, second}));
    // Cleans up on early returns from a failed ASSERT too. It is declared after dir, so Nautilus
    // quits before its folders are deleted, and the wait keeps the process from running on into
    // another test.
    struct QuitNautilus {
        QString program;
        ~QuitNautilus()
        {
            QProcess::execute(program, {"-q"});
            [[maybe_unused]] const bool gone = QTest::qWaitFor([] { return !fileManagerRuns(); }, TestSupport::eventBoundMs);
        }
    } quit{nautilus};
    // Both windows must be visible on the bus before the restart, or there would be no folders to
    // come back to.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownFolders() == windows; }, TestSupport::eventBoundMs))
        << "nautilus did not show the two folders";

    UserDefaults defaults(dir.filePath("defaults.json"));
    FinderMenuStore store(defaults);
    store.restartFinder();
    // Each step's next wait is one more task on the clock.
    int pendingBefore = clock.pendingCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManagerRuns(); }, TestSupport::eventBoundMs));
    // The name leaving the bus is not enough: the clock may move only once the store has queued
    // its next step, since a task queued after the advance would wait for time that no longer
    // passes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.pendingCount() >= pendingBefore + 1; }, TestSupport::eventBoundMs));
    clock.advance(FinderMenuStore::relaunchDelay);
    // Counted again because the relaunch task has just run and left the queue.
    pendingBefore = clock.pendingCount();
    ASSERT_TRUE(QTest::qWaitFor(fileManagerRuns, TestSupport::eventBoundMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.pendingCount() >= pendingBefore + 1; }, TestSupport::eventBoundMs));
    clock.advance(FinderMenuStore::resendDelay);
    EXPECT_FALSE(store.isRestartingFinder());
    ASSERT_TRUE(store.lastNotice());
    // The menu is said to be reloaded only when its module is installed
    // (the page's header says the same).
    EXPECT_EQ(store.lastNotice()->message, store.isExtensionEnabledInSystem()
                                               ? QStringLiteral("已重启文件管理器，右键扩展已重新载入。")
                                               : QStringLiteral("已重启文件管理器。"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownFolders() == windows; }, TestSupport::eventBoundMs))
        << "back on other folders";
}
