// The clipboard popup on a real X server with a window manager, when
// another window takes the keyboard from it.

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "clipboard/ClipboardAutoPaster.h"
#include "clipboard/ClipboardPopupWindowController.h"
#include "clipboard/ClipboardStore.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/PointerMonitor.h"
#include "platform/linux/QtScreenSource.h"
#include "platform/testing/FakeSystemClipboard.h"
#include "platform/x11_test_support.h"
#include "support/TestSupport.h"

namespace {

// The popup stays open when another window takes the keyboard (a window
// that opens, a window chosen from a task list): only a press elsewhere
// closes it, and a press still does.
TEST(ClipboardPopupKeyboardX11, ThePopupStaysOpenWhenAnotherWindowTakesTheKeyboard)
{
    VirtualScheduler clock;
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    FakeSystemClipboard clipboard;
    ClipboardStore store(dir.filePath(QStringLiteral("ClipboardHistory")), defaults, ClipboardStore::Services{&clipboard});
    store.recordText(QStringLiteral("a record"), {}, {}, std::nullopt, std::nullopt, clock.wallClock());
    QtScreenSource screens;
    std::unique_ptr<AutoPasteService> desktop = AutoPasteService::create();
    ClipboardAutoPaster autoPaster(*desktop);
    ClipboardPopupWindowController controller(
        store, defaults,
        ClipboardPopupWindowController::Services{&screens, nullptr, [] { return PointerMonitor::create(); },
                                                 &autoPaster});
    const auto waitFor = [&clock](const std::function<bool()> &condition) {
        return x11test::waitFor([&] {
            clock.runPending();
            return condition();
        });
    };

    controller.show();
    ASSERT_TRUE(waitFor([&] { return controller.isPanelVisible() && x11test::hasInputFocus(controller.panel()->winId()); }));
    ASSERT_TRUE(waitFor([&] { return controller.panel()->isActiveWindow(); }));

    // Another application's window opens and takes the keyboard (chosen
    // as from a task list).
    QProcess other;
    other.start(QStringLiteral(TARROWIN_CLIPBOARD_PASTE_TARGET_HELPER), {QStringLiteral("edit")});
    x11test::run(QStringLiteral("xdotool"),
                 {"search", "--sync", "--name", "^paste target$", "windowactivate", "--sync"});
    QByteArray said;
    ASSERT_TRUE(waitFor([&] {
        said += other.readAllStandardOutput();
        return said.contains("ready ");
    })) << said.toStdString();
    // The panel has heard that it lost the keyboard, and what that
    // scheduled has run.
    ASSERT_TRUE(waitFor([&] { return !controller.panel()->isActiveWindow(); }));
    ASSERT_TRUE(x11test::handledSentEvents([&] { clock.runPending(); }));
    clock.runPending();
    EXPECT_TRUE(controller.isPanelVisible()) << "hidden when the other window took the keyboard";

    // A press on the empty desktop closes it.
    const QPoint empty = QGuiApplication::primaryScreen()->geometry().bottomRight() - QPoint(20, 20);
    ASSERT_FALSE(controller.panel()->frameGeometry().contains(empty));
    x11test::run(QStringLiteral("xdotool"),
                 {"mousemove", QString::number(empty.x()), QString::number(empty.y()), "click", "1"});
    EXPECT_TRUE(waitFor([&] { return !controller.isPanelVisible(); }));

    other.closeWriteChannel();
    if (!other.waitForFinished(TestSupport::eventBoundMs))
        other.kill();
    controller.hide();
    store.shutdown();
}

} // namespace
