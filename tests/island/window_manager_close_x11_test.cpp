#include "typing_x11_support.h"

#include <QApplication>
#include <QSignalSpy>

// The window manager's close on the island (Alt+F4 while a page's search
// field has the keyboard), on the X server with openbox: the island is
// never closed for good. An open island closes to its capsule, a pinned one
// stays open with the keyboard; either way the panel stays and the island
// opens on the pointer again.
namespace {

class WindowManagerCloseX11Test : public TypingX11Fixture {};

TEST_F(WindowManagerCloseX11Test, AltF4LeavesTheIslandInPlace)
{
    QLineEdit *field = searchApplications(QStringLiteral("org.example.MarkerPad.desktop"),
                                          "[Desktop Entry]\nType=Application\nName=Marker Pad\nExec=true\n", "Marker");
    ASSERT_TRUE(field);
    QSignalSpy closes(controller->panel(), &IslandPanelWindow::closeRequested);
    for (const bool pinned : {true, false}) {
        SCOPED_TRACE(pinned ? "pinned" : "not pinned");
        if (vm().hoverPin().isPinned() != pinned)
            vm().hoverPin().togglePin();
        ASSERT_TRUE(waitForKeyboardFocus(field)) << keyboardState(field);
        const qsizetype before = closes.count();
        xdotool({"key", "alt+F4"});
        ASSERT_TRUE(waitFor([&] { return closes.count() == before + 1 || !controller->panel()->isVisible(); }))
            << "the window manager's close never came";
        ASSERT_TRUE(controller->panel()->isVisible()) << "the window manager closed the island";
        if (pinned) {
            // Open still, and the keys go on into the search.
            EXPECT_EQ(vm().presentationPhase(), IslandPresentationPhase::expanded);
            typeOn(field);
            continue;
        }
        ASSERT_TRUE(playUntil([&] { return vm().presentationPhase() == IslandPresentationPhase::collapsed; }))
            << "the island did not close to its capsule";
        EXPECT_TRUE(waitFor([&] { return controller->panel()->isShownOnScreen(); }));
        // The pointer leaves and comes back: the island opens again.
        moveMouseTo(QPointF(300, 700), 2);
        openIsland();
        EXPECT_TRUE(waitForOpenIslandOnScreen());
    }
    // Quitting (the island's menu, a termination signal) first closes every
    // window and is refused when one stays: the island takes that close.
    QApplication::closeAllWindows();
    EXPECT_FALSE(controller->panel()->isVisible()) << "the island refused the application's quit";
}

} // namespace
