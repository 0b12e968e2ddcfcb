// The settings window on a real X server with a window manager (openbox),
// driven by xdotool; every delay of the window's own runs on the virtual clock.
#include <gtest/gtest.h>

#include <QCursor>
#include <QPointer>
#include <QApplication>
#include <QMenu>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include "foundation/FrameTicker.h"
#include "kit/KitEnvironment.h"
#include "kit/settings/SettingsMenuPicker.h"
#include "platform/linux/X11Connection.h"
#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/SettingsRootView.h"
#include "settingswindow/SettingsSidebar.h"
#include "settingswindow/SettingsWindowController.h"
#include "settingswindow/SettingsWindowGeometry.h"
#include "settingswindow/general/GeneralSettingsView.h"
#include "settings_window_support.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

namespace {

// Starts xdotool and blocks until it ends or eventBoundMs passes, then returns what it printed.
// waitForFinished() does not run Qt's event loop, so the input it sends reaches the windows only
// once the test waits again. The exit code is not looked at, which is why callers wait for the
// effect they need instead of trusting the call.
QString xdotoolOutput(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(TestSupport::eventBoundMs);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Holds one controller built over a fresh SettingsFixture for the length of a test. Two kinds of
// time meet here: the X server and the window manager answer in real time, while the controller's
// own delays pass when f.clock is advanced. The helpers below move both together.
class SettingsWindowX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but gtest still runs TearDown, where resetting
        // the empty pointer does nothing.
        ASSERT_TRUE(X11::isAvailable()) << "needs the xcb platform";
        controller = std::make_unique<SettingsWindowController>(*f.settings, nullptr, nullptr, f.screens, f.services());
    }
    void TearDown() override
    {
        // The controller goes first, while the clock and settings it was built over still stand.
        // The events its going leaves behind are then handled here and do not reach the next test.
        controller.reset();
        QCoreApplication::processEvents();
    }

    // Polls until the condition holds, handling real events between the rounds, and returns false
    // on time-out. The condition runs many times, so it must bear being repeated. How much virtual
    // time passes depends on the number of rounds, not on timeoutMs, so a check that needs an
    // exact virtual time must advance the clock itself.
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = TestSupport::eventBoundMs)
    {
        return QTest::qWaitFor(
            [&] {
                // The window's own waits (the reveal loop) run on the
                // virtual clock: let it move a little each round.
                f.clock.advance(0.005);
                return condition();
            },
            timeoutMs);
    }

    // Runs the window's animation to its end on the virtual clock.
    void runAnimation()
    {
        // The cap of 60 frames ends the loop even if the animation does not, and the caller's next
        // check then fails instead of the test hanging. The real 5 ms after each frame let the
        // window manager's answers to the new geometry come in before the next step.
        for (int i = 0; i < 60 && controller->isZoomAnimating(); ++i) {
            f.clock.advance(FrameTicker::instance().frameInterval());
            QTest::qWait(5);
        }
    }

    // The primary screen without the space that panels reserve, which is the area the tests expect
    // a maximised or centred frame to be measured against.
    QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // Takes `at` in the widget's own coordinates and turns it into screen coordinates for xdotool.
    // The place is worked out at the call, so the widget must already be laid out and shown. With
    // a repeat of 2 the presses come 60 ms apart, well inside Qt's usual double-click interval, so
    // Qt sees a double click.
    void click(QWidget *widget, QPoint at, int repeat = 1)
    {
        const QPoint global = widget->mapToGlobal(at);
        xdotoolOutput({"mousemove", QString::number(global.x()), QString::number(global.y())});
        xdotoolOutput({"click", "--repeat", QString::number(repeat), "--delay", "60", "1"});
    }

    void screenshot(const QString &name)
    {
        // grab() has Qt paint the widget into a pixmap instead of copying the screen, so the
        // window manager's frame is not in the picture and windows lying above do not cover it.
        // The layout check is an EXPECT: a bad layout is reported under the picture's name and the
        // test goes on.
        const QImage image = controller->window()->grab().toImage();
        image.save(TestSupport::outputDirectory(QStringLiteral("settingswindow")) + QLatin1Char('/') + name);
        EXPECT_TRUE(LayoutCheck::clean(controller->window(), {controller->window()->size()})) << name.toStdString();
    }

    // Declared before the controller, so it is destroyed after it: the controller is given
    // references to these settings and screens.
    SettingsFixture f;
    std::unique_ptr<SettingsWindowController> controller;
};

// Another window is made active first, so the settings window has to take the activation from it
// and does not simply get it as the one window there.
TEST_F(SettingsWindowX11Test, OpensOverAnotherActiveWindowOnThePointersScreen)
{
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.resize(400, 300);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitFor([&] { return other.isActiveWindow(); }));
    controller->show(SettingsPage::general, false);
    // Being active is not enough: the window is transparent while the reveal loop runs, so the
    // opacity is read after the loop has ended.
    ASSERT_TRUE(waitFor([&] { return controller->window()->isActiveWindow() && !controller->isRevealing(); }));
    EXPECT_EQ(controller->window()->windowOpacity(), 1.0);
    // screenAt() gives null when the pointer lies on no screen, hence the check before it is used.
    QScreen *pointerScreen = QGuiApplication::screenAt(QCursor::pos());
    ASSERT_TRUE(pointerScreen);
    EXPECT_TRUE(pointerScreen->geometry().contains(controller->frame().center()));
}

TEST_F(SettingsWindowX11Test, TheFirstOpeningIsCentredOnTheFrameTheWindowManagerGives)
{
    controller->show(SettingsPage::general, false);
    ASSERT_TRUE(waitFor([&] { return controller->window()->isActiveWindow() && !controller->isRevealing(); }));
    // Centred before the window manager framed it, then again on the real frame.
    ASSERT_TRUE(waitFor([&] {
        // The frame and the client geometry are equal until the window manager adds its
        // decorations, so a difference shows that the window has been framed. The size is that of
        // the whole frame: with a title bar around it, the client area must be smaller than
        // defaultSize.
        return controller->frame() != controller->window()->geometry() &&
               controller->frame().size() == SettingsWindowGeometry::defaultSize;
    })) << qPrintable(QStringLiteral("frame %1,%2 %3x%4, client %5,%6 %7x%8")
                          .arg(controller->frame().x()).arg(controller->frame().y())
                          .arg(controller->frame().width()).arg(controller->frame().height())
                          .arg(controller->window()->geometry().x()).arg(controller->window()->geometry().y())
                          .arg(controller->window()->geometry().width()).arg(controller->window()->geometry().height()));
    const QRect frame = controller->frame();
    // One pixel of slack, because an odd remainder cannot be split evenly: a 980 wide frame in a
    // 1921 wide area leaves 941 pixels for its two sides.
    EXPECT_LE(std::abs(frame.center().x() - available().center().x()), 1) << frame.x();
    EXPECT_LE(std::abs(frame.center().y() - available().center().y()), 1) << frame.y();
}

// The desktops are read from the properties the window manager keeps on the X server, not from Qt,
// so the test sees where the window really is.
TEST_F(SettingsWindowX11Test, PresentingAgainBringsTheWindowToTheCurrentDesktop)
{
    const auto desktopOf = [](xcb_window_t window) { return X11::cardinal(window, "_NET_WM_DESKTOP"); };
    const auto currentDesktop = [] { return X11::cardinal(X11::rootWindow(), "_NET_CURRENT_DESKTOP"); };
    controller->show(SettingsPage::general, false);
    ASSERT_TRUE(waitFor([&] { return controller->window()->isActiveWindow() && !controller->isRevealing(); }));
    // On the xcb platform winId() is the X window's own id, so it can be used to read the window's
    // properties directly.
    const xcb_window_t id = xcb_window_t(controller->window()->winId());
    ASSERT_TRUE(waitFor([&] { return desktopOf(id) == currentDesktop(); }));
    const quint32 start = currentDesktop().value_or(0);
    // Picks a desktop that differs from the current one: from 0 it goes to 1, from 1 to 2 and from
    // 2 to 1. The window manager must have that desktop, or the wait after the switch fails.
    const quint32 other = start == 1 ? 2 : 1;
    xdotoolOutput({"set_desktop", QString::number(other)});
    ASSERT_TRUE(waitFor([&] { return currentDesktop() == other; }));
    // Checked before the second show(), since otherwise a window that merely followed the switch
    // would pass the test too.
    EXPECT_EQ(desktopOf(id), start) << "switching desktops leaves the window where it was";

    controller->show(SettingsPage::home, false);
    EXPECT_TRUE(waitFor([&] { return desktopOf(id) == other; }));
    // The current desktop belongs to the X server and outlives this test, so it is put back for
    // the tests that run after it.
    xdotoolOutput({"set_desktop", QString::number(start)});
    waitFor([&] { return currentDesktop() == start; });
}

TEST_F(SettingsWindowX11Test, ResizingStopsAtTheMinimum)
{
    controller->show(SettingsPage::home, false);
    ASSERT_TRUE(waitFor([&] { return controller->window()->isActiveWindow(); }));
    const QString id = QString::number(controller->window()->winId());
    const QSize before = controller->window()->size();
    // The size is asked for from outside the program, so it passes through the window manager as a
    // user's resize would. 300 × 200 lies below the minimum of 780 × 560 in both directions, so
    // both limits are tried at once.
    xdotoolOutput({"windowsize", id, "300", "200"});
    // The window manager sizes the window in its own time: the check waits
    // until the window has its new size.
    ASSERT_TRUE(waitFor([&] { return controller->window()->size() != before; }))
        << "the window was never resized from " << before.width() << "x" << before.height();
    EXPECT_GE(controller->window()->width(), 780);
    EXPECT_GE(controller->window()->height(), 560);
}

// The frame to come back to must be noted after the window manager has framed the window. Noted
// earlier, it would lack the decorations, and the widths compared at the end would differ.
TEST_F(SettingsWindowX11Test, DoubleClickOnTheStripMaximisesAndRestores)
{
    controller->show(SettingsPage::general, false);
    ASSERT_TRUE(waitFor([&] { return controller->window()->isActiveWindow(); }));
    // The restored frame is the one the window manager gave the window.
    ASSERT_TRUE(waitFor([&] {
        return controller->frame() != controller->window()->geometry()
               && controller->frame().size() == SettingsWindowGeometry::defaultSize;
    })) << "the window manager never framed the window";
    const QRect restored = controller->frame();
    QWidget *strip = controller->rootView()->sidebar()->titleStrip();
    click(strip, QPoint(96, 19), 2);
    // This wait itself moves the clock by 5 ms a round, yet it can catch the animation running:
    // the animation lasts longer than 0.11 s of virtual time, which is more than 20 rounds.
    ASSERT_TRUE(waitFor([&] { return controller->isZoomAnimating(); }));
    runAnimation();
    // The window manager settles the final geometry in real time, so the width is waited for and
    // may be 2 pixels off. The height is read once the width has arrived.
    ASSERT_TRUE(waitFor([&] { return std::abs(controller->frame().width() - available().width()) <= 2; }));
    EXPECT_LE(std::abs(controller->frame().height() - available().height()), 2);
    screenshot(QStringLiteral("general_maximised.png"));

    click(strip, QPoint(96, 19), 2);
    ASSERT_TRUE(waitFor([&] { return controller->isZoomAnimating(); }));
    runAnimation();
    ASSERT_TRUE(waitFor([&] { return std::abs(controller->frame().width() - restored.width()) <= 2; }));
    // The layout tier is locked while the zoom animates. It must be free again afterwards, or the
    // window would keep one layout whatever its size.
    EXPECT_FALSE(controller->editorModel()->lockedLayoutTier());
}

// The QPointer turns null when the model is deleted, which tells a new model from the old one
// shown again.
TEST_F(SettingsWindowX11Test, ClosingAndShowingBuildsANewModelOnTheAskedPage)
{
    controller->show(SettingsPage::home, false);
    ASSERT_TRUE(waitFor([&] { return controller->window() && controller->window()->isVisible(); }));
    QPointer<SettingsEditorModel> first = controller->editorModel();
    controller->window()->close();
    ASSERT_TRUE(waitFor([&] { return !controller->window(); }));
    controller->show(SettingsPage::music, false);
    ASSERT_TRUE(waitFor([&] { return controller->window() && controller->window()->isVisible(); }));
    // Carries out any deleteLater() still queued, so the check that the old model is gone does not
    // depend on how many event rounds the waits happened to run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_EQ(controller->rootView()->currentPageKind(), SettingsPage::music);
}

// Goes through one whole search with the mouse and keyboard: the collapsed sidebar opens again
// from a click on its search field, the typed text gives results, and a click on a result changes
// the page and empties the search.
TEST_F(SettingsWindowX11Test, CollapseSearchAndPickAResult)
{
    controller->show(SettingsPage::home, false);
    ASSERT_TRUE(waitFor([&] { return controller->window()->isActiveWindow(); }));
    SettingsSidebar *sidebar = controller->rootView()->sidebar();
    click(sidebar->collapseButton(), QPoint(20, 16));
    ASSERT_TRUE(waitFor([&] { return sidebar->isCollapsed(); }));
    // A virtual second lets whatever the sidebar still times run out, and the real 100 ms give Qt
    // time to lay out and paint before the picture is taken.
    f.clock.advance(1);
    QTest::qWait(100);
    screenshot(QStringLiteral("sidebar_collapsed.png"));
    click(sidebar->searchField(), QPoint(24, 14));
    ASSERT_TRUE(waitFor([&] { return !sidebar->isCollapsed(); }));
    f.clock.advance(1);
    // xdotool types into whatever has the keyboard, so the field must have the focus before the
    // first letter is sent.
    ASSERT_TRUE(waitFor([&] { return sidebar->searchField()->lineEdit()->hasFocus(); }));
    xdotoolOutput({"type", "--delay", "40", "app"});
    // The row count is awaited exactly because the quick apps result is taken as the last row. A
    // search that matched another page as well could put a different row there.
    ASSERT_TRUE(waitFor([&] { return sidebar->resultRows().size() == 2; }));
    QTest::qWait(100);
    screenshot(QStringLiteral("search_results.png"));
    SettingsSearchResultRow *quickApps = sidebar->resultRows().last();
    click(quickApps, QPoint(60, 20));
    ASSERT_TRUE(waitFor([&] { return controller->editorModel()->selectedSettingsPage() == SettingsPage::quickApps; }));
    EXPECT_TRUE(sidebar->searchText().isEmpty());
}

// Typing into the sidebar's search goes on after a pick in the general
// page's 目标显示器 picker and after Escape in its menu: the click gave the
// picker the keyboard, and nothing gave it back (the page then makes the
// section again for the new choice, picker and all).
TEST_F(SettingsWindowX11Test, TheSearchTypesOnAfterTheDisplayPicker)
{
    controller->show(SettingsPage::general, false);
    ASSERT_TRUE(waitFor([&] { return controller->window()->isActiveWindow() && !controller->isRevealing(); }));
    QLineEdit *search = controller->rootView()->sidebar()->searchField()->lineEdit();
    click(search, search->rect().center());
    ASSERT_TRUE(waitFor([&] { return search->hasFocus(); }));
    xdotoolOutput({"type", "--delay", "40", "abc"});
    ASSERT_TRUE(waitFor([&] { return search->text() == QLatin1String("abc"); }));
    // Looks the picker up anew at each use. A pick makes the page build its section again, so a
    // pointer kept from before the pick could point at a deleted picker.
    const auto picker = [&]() -> SettingsMenuPicker * {
        auto *page = controller->window()->findChild<GeneralSettingsView *>();
        return page ? page->displayPicker() : nullptr;
    };
    ASSERT_TRUE(picker());
    struct Case {
        const char *what;
        int pick; // -1: Escape
    };
    QString expected = QStringLiteral("abc");
    char letter = 'd';
    // The order matters: picking entry 1 first makes the later pick of entry 0 a real change, and
    // Escape in between must leave the choice alone. One letter is typed after each case, so the
    // search grows from "abc" to "abcd", "abcde" and "abcdef".
    for (const Case &c : {Case{"a pick", 1}, Case{"Escape", -1}, Case{"another pick", 0}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(waitFor([&] { return picker() && picker()->isVisible(); }));
        // The page scrolled to the picker, as the wheel does.
        for (QWidget *up = picker()->parentWidget(); up; up = up->parentWidget()) {
            // Climbs the parents to the nearest scroll area and scrolls that one. A click works on
            // screen positions, so it would miss a picker that is scrolled out of view.
            if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                scroll->ensureWidgetVisible(picker());
                break;
            }
        }
        ASSERT_TRUE(waitFor([&] { return !picker()->visibleRegion().isEmpty(); })) << "the picker shows";
        click(picker(), picker()->rect().center());
        QMenu *menu = nullptr;
        ASSERT_TRUE(waitFor([&] {
            menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            // Qt can name the popup before the X server has shown it. Waiting for the exposed
            // window keeps the next click or key from arriving too early.
            return menu && menu->isVisible() && menu->windowHandle() && menu->windowHandle()->isExposed();
        })) << "the menu opens";
        // The menu may be deleted as it closes, so it is watched through a QPointer: deleted or
        // merely hidden, both count as closed.
        QPointer<QMenu> open = menu;
        // Read before the pick, since the picker may be replaced by it. For Escape the index is
        // -1, value() gives an empty entry, and the result is not used.
        const QString value = picker()->entries().value(c.pick).value;
        if (c.pick < 0) {
            xdotoolOutput({"key", "Escape"});
        } else {
            // The menu's actions are taken to stand in the same order as the picker's entries, so
            // one index serves both.
            QAction *action = menu->actions().value(c.pick);
            ASSERT_TRUE(action);
            click(menu, menu->actionGeometry(action).center());
        }
        ASSERT_TRUE(waitFor([&] { return !open || !open->isVisible(); })) << "the menu closes";
        if (c.pick >= 0) {
            EXPECT_EQ(f.settings->island().preferredDisplayID(), value);
        }
        xdotoolOutput({"type", "--delay", "40", QString(QChar(letter))});
        expected += QChar(letter++);
        EXPECT_TRUE(waitFor([&] { return search->text() == expected; }))
            << "the search holds " << search->text().toStdString() << "; the focus is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        // The cursor must be at the end too. Had the returning focus selected the text or moved
        // the cursor, the next letter would replace the text or land inside it.
        EXPECT_EQ(search->cursorPosition(), expected.size());
    }
}

// A screen that tells no maker, model or serial (no EDID: Xvfb's screen tells
// none, as a projector behind a converter) is chosen in the general page's
// display picker and stays chosen, also when the page is made again: its id
// was "", the automatic entry's, so the choice fell back to 自动.
TEST(GeneralDisplayPickerX11Test, AScreenWithoutEdidCanBeChosen)
{
    ASSERT_TRUE(X11::isAvailable()) << "needs the xcb platform";
    SettingsFixture f;
    const QScreen *primary = QGuiApplication::primaryScreen();
    // A precondition of the test: on a screen that tells its maker, model or serial, the id would
    // not be empty in the first place and the test would prove nothing.
    ASSERT_TRUE(primary->manufacturer().isEmpty() && primary->model().isEmpty() && primary->serialNumber().isEmpty())
        << "the screen tells its EDID";
    const QList<ScreenDescription> screens = f.screens.screens();
    ASSERT_FALSE(screens.isEmpty());
    const ScreenDescription screen = screens.first();
    GeneralSettingsView page(*f.settings, f.screens);
    // Entry 0 is the automatic choice and the screens follow it, so with one screen there are two
    // entries and choose(1) takes the first screen.
    ASSERT_EQ(page.displayPicker()->entries().size(), screens.size() + 1);
    page.displayPicker()->choose(1);
    EXPECT_FALSE(f.settings->island().preferredDisplayID().isEmpty());
    EXPECT_EQ(f.settings->island().preferredDisplayID(), screen.displayIdentifier);
    // The section is made again for the new choice: its new picker.
    const SettingsMenuPicker *picker = page.displayPicker();
    EXPECT_EQ(picker->currentIndex(), 1);
    EXPECT_EQ(picker->entries().value(picker->currentIndex()).title, screen.name);
    // Made again (a restart): still that screen, neither 自动 nor a
    // disconnected one.
    GeneralSettingsView again(*f.settings, f.screens);
    // The second page shares nothing with the first but the settings and screens, so its choice
    // must come from the stored id. The unchanged entry count shows that no extra entry was added
    // for a screen held to be missing.
    EXPECT_EQ(again.displayPicker()->currentIndex(), 1);
    EXPECT_EQ(again.displayPicker()->entries().size(), screens.size() + 1);
}

} // namespace
