// The clipboard popup over another application while another window of
// ours is open: on a real X server with a window manager, the hot key's
// popup takes the keyboard and keeps it, whatever window of the application
// stands behind.

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "clipboard/ClipboardAutoPaster.h"
#include "clipboard/ClipboardHotKeyManager.h"
#include "clipboard/ClipboardPopupView.h"
#include "clipboard/ClipboardPopupWindowController.h"
#include "clipboard/ClipboardStore.h"
#include "foundation/UserDefaults.h"
#include "platform/testing/FakeFullScreenDetector.h"
#include "platform/testing/FakeIslandPanelWindow.h"
#include "platform/testing/FakeScreenSource.h"
#include "platform/testing/FakeWindowManagerObserver.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "support/TestSupport.h"
#include "settingswindow/SettingsWindowController.h"

namespace {

bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, TestSupport::eventBoundMs);
}

void xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(TestSupport::eventBoundMs);
}

} // namespace

TEST(ClipboardPopupFocusX11, SuperVOverAnotherApplicationKeepsTheKeyboardWithTheSettingsWindowOpen)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    FakeScreenSource screens;
    screens.setScreens({FakeScreenSource::plainScreen()});
    FakeWindowManagerObserver windowManager;
    FakeFullScreenDetector detector;
    RecordingAlertPresenter alerts;
    IslandWindowController::Environment env;
    env.defaults = &defaults;
    env.screens = &screens;
    env.makePanel = [] { return std::make_unique<FakeIslandPanelWindow>(); };
    env.windowManager = &windowManager;
    env.fullScreenDetector = &detector;
    env.alerts = &alerts;
    env.setUpDesktopLyrics = [](IslandWindowController &) {};
    // The settings window is the application's own.
    AppDelegate delegate(nullptr, std::move(env));
    struct Quit {
        AppDelegate &delegate;
        ~Quit() { delegate.applicationWillTerminate(); }
    } quit{delegate};
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    ClipboardPopupWindowController &popup = delegate.clipboardPopup();
    ASSERT_TRUE(waitFor([&] { return delegate.clipboardHotKeys().isRegistered(); }))
        << delegate.clipboardHotKeys().registrationError().value_or(QString()).toStdString();

    // The settings window open and active, then another application's
    // window (a stock xterm) in front of it with the keyboard.
    delegate.islandWindowController().openSettingsWindow(SettingsPage::clipboard, false);
    SettingsPresenter &settings = delegate.islandWindowController().settingsWindowController();
    ASSERT_TRUE(waitFor([&] { return settings.isWindowVisible() && QGuiApplication::focusWindow(); }));
    // The window's reveal has ended (it asks for the keyboard until it has it).
    auto *settingsWindow = dynamic_cast<SettingsWindowController *>(&settings);
    ASSERT_TRUE(settingsWindow);
    ASSERT_TRUE(waitFor([&] { return !settingsWindow->isRevealing(); }));
    QProcess xterm;
    xterm.start(QStringLiteral("xterm"), {QStringLiteral("-e"), QStringLiteral("cat")});
    // Whether the window manager hands a newly mapped window the keyboard
    // depends on how recently the settings window was used (focus-stealing
    // prevention): the xterm is activated as the user would, once shown.
    xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--class"), QStringLiteral("XTerm"), QStringLiteral("windowactivate"),
             QStringLiteral("--sync"), QStringLiteral("%1")});
    ASSERT_TRUE(waitFor([&] {
        const auto active = delegate.clipboardAutoPaster().service().activeWindow();
        return active && active->windowClass == QLatin1String("XTerm") && !QGuiApplication::focusWindow();
    }));

    xdotool({QStringLiteral("key"), QStringLiteral("super+v")});
    ASSERT_TRUE(waitFor([&] {
        return popup.isPanelVisible() && QGuiApplication::focusWindow() == popup.panel()->windowHandle();
    }));
    // What is typed next reaches the popup's search field: it kept the
    // keyboard through the activation.
    xdotool({QStringLiteral("type"), QStringLiteral("abc")});
    EXPECT_TRUE(waitFor([&] { return popup.view()->searchField()->text() == QStringLiteral("abc"); }))
        << popup.view()->searchField()->text().toStdString();
    EXPECT_TRUE(popup.isPanelVisible());
    EXPECT_EQ(QGuiApplication::focusWindow(), popup.panel()->windowHandle());
    EXPECT_TRUE(settings.isWindowVisible());

    popup.hide();
    xterm.kill();
    xterm.waitForFinished(TestSupport::eventBoundMs);
}
