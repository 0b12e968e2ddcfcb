/*
 * Runs the island panel against a live X server and window manager and checks the outcome largely
 * from outside, through xprop, xwininfo, xdotool and raw xcb queries. The fixture sets up a 400 x
 * 136 panel whose drawn, clickable and outlined area is one capsule, and leaves showing it to the
 * test. Changes arrive asynchronously, so tests poll with waitFor until a state appears; to show
 * that something did not happen, they first wait for the window manager to answer and then look
 * once.
 */
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/shape.h>

#include "platform/AlertPresenter.h"
#include "platform/linux/X11IslandPanelWindow.h"
#include "platform/x11_test_support.h"

using namespace x11test;

namespace {

// Counts left presses; stands for the window behind the island or the
// island's content.
class PressCounter : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    // Counts a press of any button. The base handler is not called, as it would ignore the event
    // and let it travel on to a parent widget.
    void mousePressEvent(QMouseEvent *) override { ++presses; }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::black);
        p.setPen(Qt::NoPen);
        // On the 400 x 136 content this leaves x 100 to 300 and y 0 to 36, the same area as
        // capsule(), so what is drawn matches what takes clicks.
        p.drawRoundedRect(QRectF(rect()).adjusted(100, 0, -100, -100), 18, 18);
    }
};

QPainterPath capsule()
{
    // A 200 x 36 capsule at the top centre of a 400 x 136 panel.
    QPainterPath path;
    path.addRoundedRect(QRectF(100, 0, 200, 36), 18, 18);
    return path;
}

class IslandPanelX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs with a null panel.
        ASSERT_TRUE(X11::isAvailable()) << "needs the xcb platform";
        panel = std::make_unique<X11IslandPanelWindow>();
        content = new PressCounter;
        panel->setContentWidget(content);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        panelFrame = QRect(screen.center().x() - 200, screen.top(), 400, 136);
        panel->setLevel(WindowLevel::islandPanel);
        panel->setCollectionBehavior(PanelCollection::overFullScreen);
        panel->setFrame(panelFrame, false);
        // Input and outline are separate shapes: the first decides where clicks land, the second
        // where the window is cut. Both use panel coordinates, not screen ones.
        panel->setInputShape(capsule());
        panel->setOutlineShape(capsule());
    }

    void showPanel()
    {
        panel->orderFront();
        ASSERT_TRUE(waitFor([&] { return isManaged(panel->nativeId()) && X11::isViewable(panel->nativeId()); }));
    }

    QString props(const QString &name) { return run(QStringLiteral("xprop"), {"-id", hexId(panel->nativeId()), name}); }

    std::unique_ptr<X11IslandPanelWindow> panel;
    PressCounter *content = nullptr;
    QRect panelFrame;
};

TEST_F(IslandPanelX11Test, AdvertisesPanelHintsToTheWindowManager)
{
    showPanel();
    const QString state = props("_NET_WM_STATE");
    EXPECT_TRUE(state.contains("_NET_WM_STATE_SKIP_TASKBAR")) << state.toStdString();
    EXPECT_TRUE(state.contains("_NET_WM_STATE_SKIP_PAGER")) << state.toStdString();
    EXPECT_TRUE(state.contains("_NET_WM_STATE_ABOVE")) << state.toStdString();
    // 4294967295 is 0xFFFFFFFF, which in the window manager hints standard means the window is on
    // all desktops.
    EXPECT_TRUE(props("_NET_WM_DESKTOP").contains("4294967295"));
    const QString type = props("_NET_WM_WINDOW_TYPE");
    EXPECT_TRUE(type.contains("_NET_WM_WINDOW_TYPE_NOTIFICATION")) << type.toStdString();
    EXPECT_TRUE(type.contains("ON_SCREEN_DISPLAY")) << "stays over full-screen windows";
    EXPECT_TRUE(props("WM_HINTS").contains("input or input focus: False"));
    const QString info = run("xwininfo", {"-id", hexId(panel->nativeId())});
    EXPECT_TRUE(info.contains("Map State: IsViewable"));
    EXPECT_TRUE(info.contains(QStringLiteral("Width: %1").arg(panelFrame.width())));

    // Giving way to full-screen windows drops the over-full-screen type only.
    panel->setCollectionBehavior(PanelCollection::belowFullScreen);
    // xprop reads over a connection of its own, so the changed properties have to reach the server
    // before it looks.
    roundTrip();
    EXPECT_FALSE(props("_NET_WM_WINDOW_TYPE").contains("ON_SCREEN_DISPLAY"));
    EXPECT_TRUE(props("_NET_WM_STATE").contains("_NET_WM_STATE_SKIP_TASKBAR"));
}

TEST_F(IslandPanelX11Test, StaysShownOnEveryWorkspace)
{
    showPanel();
    run("xdotool", {"set_desktop", "1"});
    // Needs a second desktop. The switch is the window manager's work, so the root property is
    // polled until it names the new one.
    ASSERT_TRUE(waitFor([] { return X11::cardinal(X11::rootWindow(), "_NET_CURRENT_DESKTOP") == 1u; }));
    EXPECT_TRUE(X11::isViewable(panel->nativeId()));
    EXPECT_TRUE(panel->isOnActiveSpace());
    run("xdotool", {"set_desktop", "0"});
    ASSERT_TRUE(waitFor([] { return X11::cardinal(X11::rootWindow(), "_NET_CURRENT_DESKTOP") == 0u; }));
    EXPECT_TRUE(panel->isOnActiveSpace());
    panel->orderOut();
    EXPECT_FALSE(panel->isOnActiveSpace());
}

TEST_F(IslandPanelX11Test, StandsAboveNormalWindowsAndTheDesktopPanel)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const OtherProcess desktopPanel;
    const OtherProcess editorApplication;
    // The bar is 28 pixels high at the very top, where the 36 pixel capsule also sits, so the two
    // overlap and stacking decides which is seen.
    ForeignWindow topBar(QRect(screen.left(), screen.top(), screen.width(), 28), desktopPanel.pid(),
                         "_NET_WM_WINDOW_TYPE_DOCK");
    ForeignWindow editor(QRect(screen.left() + 50, screen.top() + 40, 900, 600), editorApplication.pid());
    ASSERT_TRUE(waitFor([&] { return isManaged(topBar.id()) && isManaged(editor.id()); }));
    showPanel();
    editor.activate();
    ASSERT_TRUE(waitFor([&] {
        return X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW").value(0) == editor.id();
    }));
    // The window manager has raised the editor by now.
    ASSERT_TRUE(windowManagerAnswered());
    EXPECT_GT(stackingIndex(panel->nativeId()), stackingIndex(editor.id()));
    EXPECT_GT(stackingIndex(panel->nativeId()), stackingIndex(topBar.id()));
}

TEST_F(IslandPanelX11Test, ClicksOnTransparentPartsReachTheWindowBehind)
{
    PressCounter behind;
    behind.setWindowFlag(Qt::FramelessWindowHint);
    // Reaches 100 pixels past the panel on the left and right and 200 below, so a point anywhere
    // in the panel also lies over this window.
    behind.setGeometry(panelFrame.adjusted(-100, 0, 100, 200));
    behind.show();
    ASSERT_TRUE(waitFor([&] { return isManaged(behind.winId()) && X11::isViewable(behind.winId()); }));
    showPanel();
    ASSERT_TRUE(waitFor([&] { return stackingIndex(panel->nativeId()) > stackingIndex(behind.winId()); }));

    // A transparent corner of the panel: the click lands behind it.
    const QPoint corner = panelFrame.topLeft() + QPoint(20, 100);
    run("xdotool", {"mousemove", QString::number(corner.x()), QString::number(corner.y()), "click", "1"});
    // Waiting for the press behind comes first, so the zero below is read after the click was
    // delivered, not before.
    EXPECT_TRUE(waitFor([&] { return behind.presses == 1; }));
    EXPECT_EQ(content->presses, 0);

    // The capsule itself takes the click, without taking the focus.
    const QPoint onCapsule = panelFrame.topLeft() + QPoint(200, 18);
    run("xdotool", {"mousemove", QString::number(onCapsule.x()), QString::number(onCapsule.y()), "click", "1"});
    EXPECT_TRUE(waitFor([&] { return content->presses == 1; }));
    EXPECT_EQ(behind.presses, 1);
    // The window manager has handled the click: had it focused the panel,
    // the server would give it the keyboard now.
    ASSERT_TRUE(windowManagerAnswered());
    EXPECT_FALSE(hasInputFocus(panel->nativeId()));
    EXPECT_NE(X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW").value(0), xcb_window_t(panel->nativeId()));
}

// The reply is allocated by xcb and belongs to the caller, who must free it; it is null when the
// request fails.
xcb_shape_query_extents_reply_t *extents(quintptr window)
{
    xcb_connection_t *c = X11::connection();
    return xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, xcb_window_t(window)), nullptr);
}

TEST_F(IslandPanelX11Test, ClipsToTheOutlineWithOrWithoutACompositorAndAsksForNoShadow)
{
    showPanel();
    ASSERT_FALSE(panel->isCompositing()) << "the test display runs no compositor";
    xcb_shape_query_extents_reply_t *shape = extents(panel->nativeId());
    ASSERT_NE(shape, nullptr);
    EXPECT_TRUE(shape->bounding_shaped);
    EXPECT_EQ(QRect(shape->bounding_shape_extents_x, shape->bounding_shape_extents_y,
                    shape->bounding_shape_extents_width, shape->bounding_shape_extents_height),
              QRect(100, 0, 200, 36));
    std::free(shape);
    EXPECT_EQ(X11::cardinal(xcb_window_t(panel->nativeId()), "_COMPTON_SHADOW"), std::optional<quint32>(0))
        << "a compositor draws no shadow around the panel";

    // A compositing manager takes the _NET_WM_CM_S<n> selection: the window
    // stays cut to the outline, one device pixel wider for the soft edge, so
    // the compositor's shadow cannot fall around the clear rest of it.
    xcb_connection_t *c = X11::connection();
    // An input-only window is never drawn; it exists just to own the selection, as a running
    // compositor would.
    const xcb_window_t owner = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, X11::rootWindow(), -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(X11::defaultScreenNumber());
    xcb_set_selection_owner(c, owner, X11::atom(selection.constData()), XCB_CURRENT_TIME);
    xcb_flush(c);
    EXPECT_TRUE(waitFor([&] { return panel->isCompositing(); }));
    // The capsule spans x 100 to 300 and y 0 to 36. One pixel more on each side gives 99 to 301,
    // so 202 wide; above there is no window left to grow into, so the height gains one pixel only,
    // 37. A reply is fetched and freed on each poll.
    EXPECT_TRUE(waitFor([&] {
        xcb_shape_query_extents_reply_t *now = extents(panel->nativeId());
        const bool grown = now && now->bounding_shaped
                           && QRect(now->bounding_shape_extents_x, now->bounding_shape_extents_y,
                                    now->bounding_shape_extents_width, now->bounding_shape_extents_height)
                                  == QRect(99, 0, 202, 37);
        std::free(now);
        return grown;
    }));

    // Destroying the owner makes the server clear the selection, which is how a compositor that
    // quits looks to the panel.
    xcb_destroy_window(c, owner);
    xcb_flush(c);
    EXPECT_TRUE(waitFor([&] { return !panel->isCompositing(); }));
    shape = extents(panel->nativeId());
    EXPECT_TRUE(shape->bounding_shaped);
    EXPECT_EQ(shape->bounding_shape_extents_width, 200);
    std::free(shape);
}

TEST_F(IslandPanelX11Test, AlertsStandAboveTheIsland)
{
    showPanel();
    QMessageBox box(QMessageBox::Information, QString(), QStringLiteral("未检测到可用显示器"));
    AlertPresenter::elevateAboveIsland(&box);
    box.open();
    ASSERT_TRUE(waitFor([&] { return isManaged(box.winId()) && X11::isViewable(box.winId()); }));
    ASSERT_TRUE(waitFor([&] { return stackingIndex(box.winId()) > stackingIndex(panel->nativeId()); }));
    // Raising the island again does not bury the alert.
    panel->orderFront();
    roundTrip();
    ASSERT_TRUE(windowManagerAnswered());
    // Checked once and not polled: the order already held before orderFront, so waitFor would pass
    // on the old state.
    EXPECT_GT(stackingIndex(box.winId()), stackingIndex(panel->nativeId()));
    box.close();
}

} // namespace
