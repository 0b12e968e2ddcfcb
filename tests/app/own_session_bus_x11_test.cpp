// The application started without a session bus, on a machine with the
// desktop's services (portals, keyring): a GTK editor that a shortcut
// opened keeps the application's own bus after the application quit, and
// once the editor has ended, nothing of the bus is left.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>

#include "app/own_bus_support.h"
#include "app/shortcut_row_x11_support.h"
#include "app/started_app_x11_support.h"
#include "shortcuts/ShortcutsTestSupport.h"
#include "support/TestSupport.h"

namespace {

using OwnSessionBusX11Test = StartedApp::StartedAppX11Test;

TEST_F(OwnSessionBusX11Test, AGtkEditorAShortcutOpenedKeepsTheBusUntilItEnds)
{
    if (QStandardPaths::findExecutable(QStringLiteral("mousepad")).isEmpty())
        GTEST_SKIP() << "mousepad is not installed";
    OwnBus::BusFreeHome home(QStringLiteral("xcb"));
    ASSERT_TRUE(home.home.isValid());
    const QString pids = home.home.filePath(QStringLiteral("pids"));
    const QString text = home.home.filePath(QStringLiteral("note.txt"));
    TestSupport::writeFile(text, "a note\n");
    const QString config = home.home.filePath(QStringLiteral("config/com.personal.Tarrowin"));
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/shortcuts")));
    writeScript(config + QStringLiteral("/shortcuts/note"),
                "echo $$ >> '" + pids.toUtf8() + "'\nexec mousepad '" + text.toUtf8() + "'");
    const std::optional<QVariantMap> pinned = ShortcutRow::pinnedShortcutSettings(home.environment);
    ASSERT_TRUE(pinned.has_value()) << "the shortcut was not listed";
    TestSupport::writeFile(config + QStringLiteral("/defaults.json"), UserDefaults::encode(*pinned));

    startApplication(app, home.environment);
    ASSERT_TRUE(ShortcutRow::click([&](const std::function<bool()> &condition) { return waitWhileRunning(condition); }))
        << "the shortcut's row never showed";
    ASSERT_TRUE(waitWhileRunning([&] { return !TestSupport::readFile(pids).isEmpty(); })) << "the shortcut did not start";
    const pid_t editor = pid_t(TestSupport::readFile(pids).trimmed().toLongLong());
    const QByteArray address = home.busAddress();
    ASSERT_FALSE(address.isEmpty());
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return !OwnBus::runs(editor) || OwnBus::busNameOwned(address, QStringLiteral("org.xfce.mousepad"));
    }));
    ASSERT_TRUE(OwnBus::runs(editor)) << "the editor ended at its start";
    const pid_t keeper = home.keeper();
    ASSERT_NE(keeper, 0);

    // Quit as from the island's menu: the keeper keeps the bus for the
    // editor.
    expectCleanQuit();
    ASSERT_TRUE(TestSupport::waitFor([&] { return OwnBus::waitsFor(keeper, editor) || !OwnBus::runs(keeper); }))
        << "the keeper never waited for the editor";
    EXPECT_TRUE(OwnBus::runs(keeper)) << "the keeper ended with the application";
    EXPECT_TRUE(OwnBus::busNameOwned(address, QStringLiteral("org.xfce.mousepad"))) << "the editor lost its bus";
    EXPECT_TRUE(OwnBus::runs(editor)) << "the editor ended with the application";

    // The editor closed: the bus goes with every service it started.
    ::kill(editor, SIGTERM);
    const QList<pid_t> left = home.processesLeft();
    EXPECT_TRUE(left.isEmpty()) << "the bus outlived its last user: " << OwnBus::describe(left).toStdString();
    EXPECT_EQ(OwnBus::mountsUnder(home.runtime), QStringList()) << "a file system of the bus's services stayed mounted";
}

} // namespace
