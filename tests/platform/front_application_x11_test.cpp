#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/linux/X11FrontApplicationSource.h"
#include "platform/linux/X11WindowManagerObserver.h"
#include "platform/x11_test_support.h"
#include "support/OtherProcess.h"
#include "support/TestSupport.h"

using namespace x11test;

namespace {

bool activeIs(const ForeignWindow &window)
{
    return X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW").value(0) == window.id();
}

TEST(FrontApplicationX11, TakesTheActiveWindowsOwnIconAndClass)
{
    X11FrontApplicationSource source;
    OtherProcess application;
    ASSERT_TRUE(application.running());
    ForeignWindow window(QRect(120, 120, 300, 200), application.pid());
    window.setWindowClass("icontest", "IconTest");
    QList<quint32> icon = {3, 2};
    for (int i = 0; i < 6; ++i)
        icon.append(0xff00ff00u);
    window.setIconData(icon);
    ASSERT_TRUE(waitFor([&] { return isManaged(window.id()); }));
    window.activate();
    ASSERT_TRUE(waitFor([&] { return activeIs(window); }));
    roundTrip();
    const QImage image = source.frontWindowIcon();
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(2, 1), 0xff00ff00u);
    const std::optional<FrontApplication> front = source.frontApplication();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->name, QStringLiteral("IconTest"));

    // (Malformed icons are covered by WindowIconData's own test: openbox
    // replaces an icon it cannot read with its default one.)
}

// A window of ours taking the front (a click on the island, the settings
// window) leaves the application the user worked in as the front one.
TEST(FrontApplicationX11, OurOwnWindowsLeaveTheFrontToTheApplicationTheyCover)
{
    X11FrontApplicationSource source;
    OtherProcess application;
    ASSERT_TRUE(application.running());
    ForeignWindow editor(QRect(140, 140, 300, 200), application.pid());
    editor.setWindowClass("editor", "Editor");
    ASSERT_TRUE(waitFor([&] { return isManaged(editor.id()); }));
    editor.activate();
    ASSERT_TRUE(waitFor([&] { return activeIs(editor); }));
    roundTrip();
    ASSERT_TRUE(source.frontApplication().has_value());
    EXPECT_EQ(source.frontApplication()->name, QStringLiteral("Editor"));

    QWidget own;
    own.setWindowTitle(QStringLiteral("ours"));
    own.setGeometry(200, 200, 240, 160);
    own.show();
    own.activateWindow();
    ASSERT_TRUE(waitFor([&] {
        return X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW").value(0) == xcb_window_t(own.winId());
    }));
    roundTrip();
    const std::optional<FrontApplication> front = source.frontApplication();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->name, QStringLiteral("Editor")) << "our own window counted as the front application";
}

// A copy is credited to the application it came from: the front one when
// a client of its own (a hidden window, as toolkits use) owns the
// clipboard; another application's own window names it when that one
// copied; a script's xclip, showing no window, is no application.
TEST(FrontApplicationX11, TheClipboardsOwnerNamesTheCopysApplication)
{
    X11FrontApplicationSource source;
    OtherProcess terminalProcess;
    OtherProcess viewerProcess;
    ASSERT_TRUE(terminalProcess.running());
    ASSERT_TRUE(viewerProcess.running());
    ForeignWindow terminal(QRect(140, 140, 300, 200), terminalProcess.pid());
    terminal.setWindowClass("terminal", "Terminal");
    ForeignWindow viewer(QRect(500, 140, 300, 200), viewerProcess.pid());
    viewer.setWindowClass("viewer", "Viewer");
    ASSERT_TRUE(waitFor([&] { return isManaged(terminal.id()) && isManaged(viewer.id()); }));
    // What the source says while the terminal is in front: the window
    // manager may still be handing the focus on from an earlier test's
    // windows, so a read counts only when the terminal was active before
    // and after it.
    const auto readInFront = [&](const auto &read) {
        decltype(read()) value;
        EXPECT_TRUE(waitFor([&] {
            if (!activeIs(terminal)) {
                terminal.activate();
                return false;
            }
            value = read();
            return activeIs(terminal);
        })) << "the terminal never stayed in front";
        return value;
    };
    const auto ownerApplication = [&source] { return source.clipboardOwnerApplication(); };

    terminal.ownSelectionWithHiddenWindow("CLIPBOARD");
    roundTrip();
    std::optional<FrontApplication> owner = readInFront(ownerApplication);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->name, QStringLiteral("Terminal"));

    viewer.ownSelectionWithHiddenWindow("CLIPBOARD");
    roundTrip();
    const xcb_window_t viewersCopy = X11::selectionOwner("CLIPBOARD");
    owner = readInFront(ownerApplication);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->name, QStringLiteral("Viewer")) << "the application in front did not copy";

    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("text"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("from a script");
    file.close();
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i"), text});
    ASSERT_TRUE(xclip.waitForFinished(TestSupport::eventBoundMs)); // it serves on in the background
    // xclip takes the clipboard from the viewer's window in its own time
    // (after the command returned, in its background process).
    ASSERT_TRUE(waitFor([viewersCopy] {
        const xcb_window_t owner = X11::selectionOwner("CLIPBOARD");
        return owner != XCB_WINDOW_NONE && owner != viewersCopy && !X11::isOwnWindow(owner);
    }));
    roundTrip();
    EXPECT_EQ(readInFront(ownerApplication), std::nullopt) << "credited to the terminal in front";
    const std::optional<FrontApplication> front = readInFront([&source] { return source.frontApplication(); });
    ASSERT_TRUE(front);
    EXPECT_EQ(front->name, QStringLiteral("Terminal"));
    // xclip ends when another client takes the clipboard.
    terminal.ownSelectionWithHiddenWindow("CLIPBOARD");
}

} // namespace
