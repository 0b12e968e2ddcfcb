#include "island/typing_x11_support.h"

#include "clipboard/ClipboardPopupView.h"
#include "clipboard/ClipboardPopupWindowController.h"
#include "island/views/IslandTopBarButtons.h"
#include "platform/PointerMonitor.h"
#include "platform/linux/X11Connection.h"
#include "settingswindow/SettingsWindow.h"
#include "settingswindow/SettingsWindowController.h"

#include <QProcess>

// The keyboard between the application's own windows, on the X server with
// openbox and another program's window behind: the pinned island's search
// has the keyboard, the Super+V popup or the settings window takes it, and
// once that window closes (Escape, a record chosen, the window's close
// button) what the user types goes on into the island's search, not into
// the window behind.
namespace {

class OwnWindowsKeysX11Test : public TypingX11Fixture {
protected:
    void SetUp() override
    {
        TypingX11Fixture::SetUp();
        useClipboardTab({"first record", "second record"});
        makeSettingsPresenter = [this](IslandWindowController &island) -> std::unique_ptr<SettingsPresenter> {
            SettingsWindowServices services;
            services.quickApps = &pageStores->quickApps;
            services.shortcuts = &pageStores->shortcuts;
            auto settings = std::make_unique<SettingsWindowController>(
                island.settings(), &island.viewModel().playbackProvider(), &island.viewModel().lyricsProvider(),
                screens, services);
            settingsWindow = settings.get();
            return settings;
        };
        // Another program's window, which had the keyboard before the island.
        xterm.start(QStringLiteral("xterm"), {QStringLiteral("-geometry"), QStringLiteral("120x50+0+0"),
                                              QStringLiteral("-e"), QStringLiteral("cat")});
        xdotool({"search", "--sync", "--onlyvisible", "--class", "XTerm", "windowactivate", "--sync", "%1"});
    }
    void TearDown() override
    {
        popup.reset();
        xterm.kill();
        xterm.waitForFinished(TestSupport::eventBoundMs);
        TypingX11Fixture::TearDown();
    }

    // The island pinned open on its applications tab, "Marker" typed into
    // its search field, which has the keyboard.
    QLineEdit *typeIntoPinnedIsland()
    {
        QLineEdit *field = searchApplications(QStringLiteral("org.example.MarkerPad.desktop"),
                                              "[Desktop Entry]\nType=Application\nName=Marker Pad\nExec=true\n",
                                              "Marker");
        if (!field)
            return nullptr;
        vm().hoverPin().togglePin();
        EXPECT_TRUE(vm().hoverPin().isPinned());
        EXPECT_TRUE(waitForKeyboardFocus(field)) << keyboardState(field);
        return field;
    }

    std::unique_ptr<ClipboardPopupWindowController> popup;
    SettingsWindowController *settingsWindow = nullptr;
    QProcess xterm;
};

TEST_F(OwnWindowsKeysX11Test, AfterTheClipboardPopupTheKeysGoOnIntoTheIslandsSearch)
{
    QLineEdit *field = typeIntoPinnedIsland();
    ASSERT_TRUE(field);
    popup = std::make_unique<ClipboardPopupWindowController>(
        *store, *defaults,
        ClipboardPopupWindowController::Services{&screens, nullptr, [] { return PointerMonitor::create(); },
                                                 autoPaster.get()});
    // Leaving it with Escape, and choosing a record with Return.
    for (const char *key : {"Escape", "Return"}) {
        SCOPED_TRACE(key);
        // Super+V's popup.
        popup->show();
        ASSERT_TRUE(waitFor([&] { return popup->isPanelVisible() && popup->panel()->isActiveWindow(); }));
        ASSERT_TRUE(waitForKeyboardFocus(popup->view()->searchField()));
        xdotool({"key", key});
        ASSERT_TRUE(waitFor([&] { return !popup->isPanelVisible(); })) << "the popup stayed";
        ASSERT_TRUE(vm().hoverPin().isPinned());
        typeOn(field);
    }
}

TEST_F(OwnWindowsKeysX11Test, AfterTheSettingsWindowIsClosedByItsCloseButtonTheKeysGoOnIntoTheIslandsSearch)
{
    QLineEdit *field = typeIntoPinnedIsland();
    ASSERT_TRUE(field);
    // The island's gear opens the settings window, which takes the keyboard.
    QWidget *gear = expanded()->settingsButton();
    moveMouseTo(globalCentre(gear), 2);
    click();
    ASSERT_TRUE(playUntil([&] { return settingsWindow && settingsWindow->isWindowVisible(); }));
    SettingsWindow *window = settingsWindow->window();
    const auto id = xcb_window_t(window->winId());
    const auto active = [] {
        const QList<xcb_window_t> windows = X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW");
        return windows.isEmpty() ? xcb_window_t(XCB_WINDOW_NONE) : windows.first();
    };
    ASSERT_TRUE(playUntil([&] { return !settingsWindow->isRevealing() && active() == id && window->isActiveWindow(); }))
        << "active " << active() << ", the settings window " << id << ", the island "
        << xcb_window_t(root().window()->winId()) << "; revealing " << settingsWindow->isRevealing();
    ASSERT_TRUE(waitForKeyboardFocus(window));
    // The close button at the right end of the window manager's title bar.
    ASSERT_TRUE(playUntil([&] { return window->frameGeometry().top() < window->geometry().top(); }));
    const QRect frame = window->frameGeometry();
    const int title = window->geometry().top() - frame.top();
    moveMouseTo(QPointF(frame.right() - title / 2, frame.top() + title / 2), 2);
    click();
    ASSERT_TRUE(playUntil([&] { return !settingsWindow->isWindowVisible(); })) << "the close button did not close it";
    ASSERT_TRUE(vm().hoverPin().isPinned());
    // The window manager hands the keyboard back to the island.
    ASSERT_TRUE(waitForKeyboardFocus(field)) << keyboardState(field);
    typeOn(field);
}

} // namespace
