#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include "notifications/InAppNotificationWindowController.h"
#include "platform/linux/X11IslandPanelWindow.h"
#include "platform/x11_test_support.h"

using namespace x11test;

namespace {

class PressCounter : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

struct BannerOnScreen {
    InAppNotificationWindowController banners;
    X11IslandPanelWindow *panel = nullptr;

    void show()
    {
        banners.show({QStringLiteral("网络已恢复"), QStringLiteral("设备已重新连接到网络。"),
                      InAppNotificationKind::network, QDateTime::currentDateTime()});
        panel = dynamic_cast<X11IslandPanelWindow *>(banners.panel());
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(waitFor([&] { return X11::isViewable(panel->nativeId()); }));
    }
};

} // namespace

TEST(BannerX11, TakesNoFocusAndLetsClicksThrough)
{
    ASSERT_TRUE(X11::isAvailable()) << "needs the xcb platform";
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    PressCounter behind;
    behind.setWindowFlag(Qt::FramelessWindowHint);
    behind.setGeometry(QRect(area.center().x() - 300, area.top(), 600, 300));
    behind.show();
    ASSERT_TRUE(waitFor([&] { return isManaged(behind.winId()) && X11::isViewable(behind.winId()); }));

    BannerOnScreen b;
    b.show();
    const QRect frame = b.panel->frame();
    EXPECT_EQ(frame.size(), QSize(356, 88));
    EXPECT_EQ(frame.center().x(), area.center().x());
    ASSERT_TRUE(waitFor([&] { return b.panel->frame().top() == area.top() + 28; }));

    const QPoint middle = b.panel->frame().center();
    run("xdotool", {"mousemove", QString::number(middle.x()), QString::number(middle.y()), "click", "1"});
    EXPECT_TRUE(waitFor([&] { return behind.presses == 1; }));
    roundTrip();
    QTest::qWait(100); // let the window manager answer the click if it wanted to focus
    EXPECT_NE(X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW").value(0), xcb_window_t(b.panel->nativeId()));
    EXPECT_FALSE(QGuiApplication::focusWindow() && QGuiApplication::focusWindow()->winId() == b.panel->nativeId());
}

TEST(BannerX11, ShowsOverAFullScreenWindow)
{
    ASSERT_TRUE(X11::isAvailable()) << "needs the xcb platform";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ForeignWindow video(screen, 5151);
    ASSERT_TRUE(waitFor([&] { return isManaged(video.id()); }));
    video.setState("_NET_WM_STATE_FULLSCREEN", true);
    video.activate();
    ASSERT_TRUE(waitFor([&] {
        return X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW").value(0) == video.id();
    }, 10000));

    BannerOnScreen b;
    b.show();
    roundTrip();
    QElapsedTimer shownFor;
    shownFor.start();
    EXPECT_TRUE(waitFor([&] {
        // Compare the server's own stacking of the root's children.
        xcb_connection_t *c = X11::connection();
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, X11::rootWindow()), nullptr);
        if (!tree)
            return false;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        int bannerIndex = -1;
        int videoIndex = -1;
        // The window manager may reparent either window into a frame.
        const auto holds = [&](xcb_window_t top, xcb_window_t window) {
            if (top == window)
                return true;
            bool found = false;
            if (xcb_query_tree_reply_t *sub = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr)) {
                const xcb_window_t *grand = xcb_query_tree_children(sub);
                for (int j = 0; j < xcb_query_tree_children_length(sub); ++j)
                    found = found || grand[j] == window;
                std::free(sub);
            }
            return found;
        };
        for (int i = 0; i < count; ++i) {
            if (holds(children[i], xcb_window_t(b.panel->nativeId())))
                bannerIndex = i;
            if (holds(children[i], xcb_window_t(video.id())))
                videoIndex = i;
        }
        std::free(tree);
        return bannerIndex >= 0 && videoIndex >= 0 && bannerIndex > videoIndex;
    }, 10000));
    // Over the full-screen window while the banner is still up.
    EXPECT_LT(shownFor.elapsed(), 4000);
    EXPECT_TRUE(b.banners.isPresenting());
}
