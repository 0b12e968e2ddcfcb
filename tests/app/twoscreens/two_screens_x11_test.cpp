// Two screens side by side on the X server, with a window manager: the left
// one the primary, the right one chosen for the island. The windows the
// user opens come up on the screen they belong to.

#include <QApplication>
#include <QDir>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/AppDelegate.h"
#include "clipboard/ClipboardAutoPaster.h"
#include "clipboard/ClipboardPopupPlacement.h"
#include "clipboard/ClipboardPopupView.h"
#include "clipboard/ClipboardPopupWindowController.h"
#include "clipboard/ClipboardStore.h"
#include "core/settings/HomeSettings.h"
#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "island/model/IslandViewModel.h"
#include "island/views/TodoCardFeed.h"
#include "island/window/IslandWindowController.h"
#include "platform/IslandPanelWindow.h"
#include "platform/PointerMonitor.h"
#include "platform/linux/ICalReminderStore.h"
#include "platform/linux/QtScreenSource.h"
#include "platform/linux/X11Connection.h"
#include "platform/testing/FakeSystemClipboard.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "support/TestSupport.h"
#include "todo/reminderpanel/NewReminderPanelPresenter.h"

namespace {

class TwoScreensX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(X11::isAvailable()) << "needs the xcb platform";
        const QList<QScreen *> screens = QGuiApplication::screens();
        ASSERT_EQ(screens.size(), 2) << "the display has two monitors";
        left = QGuiApplication::primaryScreen()->geometry();
        right = (screens.at(0) == QGuiApplication::primaryScreen() ? screens.at(1) : screens.at(0))->geometry();
        ASSERT_GT(right.left(), left.left()) << "the primary screen is the left one";
    }

    // Waits (running the virtual clock's due work and letting it move on)
    // for `condition`.
    bool waitFor(const std::function<bool()> &condition)
    {
        return QTest::qWaitFor(
            [&] {
                clock.advance(0.01);
                return condition();
            },
            TestSupport::eventBoundMs);
    }

    static void xdotool(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        process.waitForFinished(TestSupport::eventBoundMs);
    }

    // Where the server has the pointer.
    static QPoint pointerLocation()
    {
        xcb_connection_t *c = X11::connection();
        xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, X11::rootWindow()), nullptr);
        const QPoint p = reply ? QPoint(reply->root_x, reply->root_y) : QPoint();
        std::free(reply);
        return p;
    }
    // Moves the mouse to `p` in a few device motions, as a hand does.
    void moveMouseTo(QPoint p)
    {
        for (int i = 4; i >= 1; --i) {
            const QPoint from = pointerLocation();
            const QPoint step = (p - from) / i;
            xdotool({"mousemove_relative", "--", QString::number(step.x()), QString::number(step.y())});
            ASSERT_TRUE(waitFor([&] { return pointerLocation() == from + step; }));
        }
    }
    // The window the X server sends the keyboard to.
    static xcb_window_t inputFocus()
    {
        xcb_connection_t *c = X11::connection();
        xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
        std::free(reply);
        return focus;
    }
    static void x11test_roundTrip()
    {
        if (xcb_connection_t *c = X11::connection())
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    bool hasKeyboard(QWidget *window)
    {
        return waitFor([&] { return window->isActiveWindow() && inputFocus() == xcb_window_t(window->winId()); });
    }

    VirtualScheduler clock;
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    QRect left;
    QRect right;
};

// With the island on the right screen, the to-do card's "+" opens its panel
// under the island there, and the panel takes the keyboard there.
TEST_F(TwoScreensX11Test, TheNewReminderPanelOpensUnderTheIslandOnItsScreen)
{
    // The user's reminders in a folder of their own.
    QTemporaryDir reminders;
    ASSERT_TRUE(QDir().mkpath(reminders.filePath(QStringLiteral("tasks"))));
    UserDefaults::standard().setString(ICalReminderStore::folderKey, reminders.path());
    const auto forget = qScopeGuard([] { UserDefaults::standard().remove(ICalReminderStore::folderKey); });
    RecordingAlertPresenter alerts;
    IslandWindowController::Environment env;
    env.defaults = &defaults;
    env.alerts = &alerts;
    env.setUpDesktopLyrics = [](IslandWindowController &) {};
    AppDelegate delegate(nullptr, std::move(env));
    struct Quit {
        AppDelegate &delegate;
        ~Quit() { delegate.applicationWillTerminate(); }
    } quit{delegate};
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    IslandWindowController &island = delegate.islandWindowController();
    IslandPanelWindow *panel = island.panel();
    ASSERT_TRUE(panel);
    // The to-do card on the home tab.
    island.settings().home().setShowTodoModule(true);

    // 目标显示器: the right screen.
    QtScreenSource screens;
    QString rightScreen;
    for (const ScreenDescription &screen : screens.screens())
        if (screens.coordinateSpace().toQt(screen.frame).toRect() == right)
            rightScreen = screen.displayIdentifier;
    ASSERT_FALSE(rightScreen.isEmpty());
    island.settings().island().setPreferredDisplayID(rightScreen);
    ASSERT_TRUE(waitFor([&] { return panel->isShownOnScreen() && right.contains(panel->frame().center()); }));

    // The pointer comes to rest on the capsule: the island opens on its home tab.
    moveMouseTo(QPoint(300, 700));
    const QRect frame = panel->frame();
    const QSizeF capsule = island.viewModel().capsule().compactCapsuleSize();
    moveMouseTo(QPoint(frame.center().x(), frame.top() + int(capsule.height() / 2)));
    ASSERT_TRUE(waitFor([&] {
        return island.viewModel().presentationPhase() == IslandPresentationPhase::expanded
            && island.viewModel().contentRevealProgress() == 1;
    })) << "the island did not open";
    TodoAddButton *add = nullptr;
    ASSERT_TRUE(waitFor([&] {
        add = panel->contentWidget()->findChild<TodoAddButton *>();
        return add && add->isVisible();
    })) << "the to-do card shows no \"+\"; buttons " << panel->contentWidget()->findChildren<TodoAddButton *>().size()
         << ", tab " << int(island.viewModel().selectedTopTab()) << ", cards "
         << panel->contentWidget()->findChildren<QWidget *>(QStringLiteral("TodoScheduleCard")).size();
    const QPoint plus = add->mapToGlobal(add->rect().center());
    moveMouseTo(plus);
    ASSERT_TRUE(waitFor([&] { return QApplication::widgetAt(plus) == add; }));
    xdotool({"click", "1"});

    NewReminderEditorPanel *editor = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<NewReminderEditorPanel *>(window); found && found->isVisible())
                editor = found;
        return editor != nullptr;
    })) << "no new-reminder panel opened";
    EXPECT_TRUE(right.contains(editor->frameGeometry()))
        << "the panel is at " << editor->frameGeometry().x() << "," << editor->frameGeometry().y();
    // Its top edge 18 points under the island's bottom, in the screen's middle.
    EXPECT_NEAR(editor->frameGeometry().center().x(), right.center().x(), 1);
    EXPECT_GT(editor->frameGeometry().top(), frame.top());
    EXPECT_TRUE(hasKeyboard(editor)) << "the panel does not have the keyboard";
    editor->close();
}

// The Super+V popup comes up on the pointer's screen until the user moves
// it: where the window manager maps it is no place of the user's. Moved by
// its header with the pointer, it stays where the user put it.
TEST_F(TwoScreensX11Test, TheClipboardPopupOpensOnThePointersScreenUntilTheUserMovesIt)
{
    FakeSystemClipboard clipboard;
    ClipboardStore store(dir.filePath(QStringLiteral("ClipboardHistory")), defaults, ClipboardStore::Services{&clipboard});
    store.recordText(QStringLiteral("a record"), {}, {}, std::nullopt, std::nullopt, clock.wallClock());
    QtScreenSource screens;
    std::unique_ptr<AutoPasteService> desktop = AutoPasteService::create();
    ClipboardAutoPaster autoPaster(*desktop);
    ClipboardPopupWindowController popup(
        store, defaults,
        ClipboardPopupWindowController::Services{&screens, nullptr, [] { return PointerMonitor::create(); },
                                                 &autoPaster});
    const auto saved = [&] {
        return defaults.dataValue(QString::fromLatin1(ClipboardPopupPlacement::defaultsKey)).has_value();
    };
    // Shows it with the pointer at `at`; its frame once it has the keyboard.
    const auto openWithPointerAt = [&](QPoint at) {
        moveMouseTo(at);
        popup.show();
        EXPECT_TRUE(waitFor([&] {
            return popup.isPanelVisible() && X11::isViewable(xcb_window_t(popup.panel()->winId()));
        }));
        // What the window manager does as it maps the panel has reached it.
        x11test_roundTrip();
        QCoreApplication::processEvents();
        clock.runPending();
        return popup.panel()->frameGeometry();
    };
    // As the hot key closes it.
    const auto close = [&] {
        popup.hide();
        ASSERT_TRUE(waitFor([&] { return !X11::isViewable(xcb_window_t(popup.panel()->winId())); }));
    };

    for (const QRect &screen : {left, right}) {
        const QRect frame = openWithPointerAt(screen.center() + QPoint(100, 300));
        EXPECT_TRUE(screen.contains(frame)) << "at " << frame.x() << "," << frame.y();
        close();
        clock.advance(ClipboardPopupWindowController::placementSaveDelay);
        EXPECT_FALSE(popup.savedPlacement()) << "a placement nobody chose";
        EXPECT_FALSE(saved());
    }

    // The user drags it by its header, 300 to the left and 100 down.
    const QRect before = openWithPointerAt(right.center() + QPoint(100, 300));
    QWidget *header = popup.view()->childAt(QPoint(ClipboardPopupWindowController::panelWidth / 2, 9));
    ASSERT_TRUE(header);
    moveMouseTo(header->mapToGlobal(header->rect().center()));
    xdotool({"mousedown", "1"});
    moveMouseTo(pointerLocation() + QPoint(-300, 100));
    xdotool({"mouseup", "1"});
    const QRect moved = before.translated(-300, 100);
    ASSERT_TRUE(waitFor([&] { return popup.panel()->frameGeometry() == moved && saved(); }))
        << "at " << popup.panel()->frameGeometry().x() << "," << popup.panel()->frameGeometry().y();
    close();
    // It opens there again, wherever the pointer is.
    EXPECT_EQ(openWithPointerAt(left.center()), moved);
    close();
    store.shutdown();
}

} // namespace
