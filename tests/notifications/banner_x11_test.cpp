/*
 * Puts the banner on a real X server and checks what only the server and the window manager can
 * show: the pixels on screen, where clicks and focus go, and how windows are stacked. Each test
 * brings up a window to lie behind the banner, shows the banner through its controller and waits
 * until its native window is viewable. Waits poll for a condition, because mapping, moving and
 * stacking happen in other processes. Where a banner must outlast slow steps, a virtual clock
 * created before it holds its time still.
 */
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "notifications/InAppNotificationBannerView.h"
#include "notifications/InAppNotificationWindowController.h"
#include "platform/linux/X11IslandPanelWindow.h"
#include "platform/x11_test_support.h"
#include "support/OtherProcess.h"
#include "support/TestCompositor.h"
#include "support/TestSupport.h"

#include <QPainter>

using namespace x11test;

namespace {

// Stands behind the banner: a press arrives here only if the banner's window let it through.
class PressCounter : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// The controller owns the panel, and the pointer here only borrows it, so it must not be used
// beyond the life of banners.
struct BannerOnScreen {
    InAppNotificationWindowController banners;
    X11IslandPanelWindow *panel = nullptr;

    // Must return void for the ASSERTs, which leave only this function: after a failure the
    // calling test goes on.
    void show()
    {
        // Stamped with the current time, since the controller refuses payloads that are too old or
        // have no valid time.
        banners.show({QStringLiteral("网络已恢复"), QStringLiteral("设备已重新连接到网络。"),
                      InAppNotificationKind::network, QDateTime::currentDateTime()});
        // Gives null if the controller made another kind of panel, for instance on a platform
        // other than xcb.
        panel = dynamic_cast<X11IslandPanelWindow *>(banners.panel());
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(waitFor([&] { return X11::isViewable(panel->nativeId()); }));
    }
};

} // namespace

// With and without a compositing manager: around the card's rounded outline
// the window behind shows unchanged (no box, no shadow), and the card itself
// hides what lies behind it (the same picture over white and over black,
// but for the card's faint translucency).
TEST(BannerX11, TheCardHidesWhatIsBehindAndNothingElseWithOrWithoutACompositor)
{
    ASSERT_TRUE(X11::isAvailable()) << "needs the xcb platform";
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "with a compositor" : "without a compositor");
        // Lives for one pass of the loop, and the pass without a compositor comes first.
        const std::unique_ptr<TestCompositor> compositor = TestCompositor::startedIf(composited);
        ASSERT_TRUE(TestCompositor::isRunningIf(composited)) << "picom did not start";
        // Time stands still between calls to advance(), so the banner cannot slide out while the
        // screen is being grabbed.
        VirtualScheduler clock(true, QDateTime::currentDateTime());
        InAppNotificationWindowController banners;
        banners.show({QStringLiteral("网络已恢复"), QStringLiteral("设备已重新连接到网络。"),
                      InAppNotificationKind::network, clock.wallClock()});
        auto *panel = dynamic_cast<X11IslandPanelWindow *>(banners.panel());
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(waitFor([&] { return X11::isViewable(panel->nativeId()); }));
        // A little past the slide-in, so the panel is at rest and fully opaque; during the slide
        // the backdrop would shine through and the frame would still move.
        clock.advance(InAppNotificationWindowController::slideInDuration + 0.1);
        ASSERT_EQ(banners.bannerOpacity(), 1);
        const QRect frame = panel->frame();
        ASSERT_EQ(frame.size(), QSize(356, 88));

        TestBackdrop backdrop;
        backdrop.setWindowFlag(Qt::FramelessWindowHint);
        // Only 20 are added above, less than the 28 the banner keeps from the top of the available
        // area, so the backdrop stays within it.
        backdrop.setGeometry(frame.adjusted(-60, -20, 60, 60));
        backdrop.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop, TestSupport::eventBoundMs));
        // The backdrop was mapped after the banner and may lie on top of it.
        panel->orderFront();
        const QImage overWhite = grabSettledScreenArea(frame);
        backdrop.colour = Qt::black;
        backdrop.update();
        const QImage overBlack = grabSettledScreenArea(frame);
        const QString folder = TestSupport::outputDirectory(QStringLiteral("banners"));
        overWhite.save(folder + (composited ? QStringLiteral("/x11-over-white-compositor.png") : QStringLiteral("/x11-over-white.png")));
        overBlack.save(folder + (composited ? QStringLiteral("/x11-over-black-compositor.png") : QStringLiteral("/x11-over-black.png")));

        const QPainterPath outline = InAppNotificationBannerView::outline();
        int leaking = 0, boxed = 0, inside = 0;
        for (int y = 0; y < overWhite.height(); ++y) {
            for (int x = 0; x < overWhite.width(); ++x) {
                const QPointF at(x + 0.5, y + 0.5);
                const QRgb white = overWhite.pixel(x, y), black = overBlack.pixel(x, y);
                // A square of 6 around the pixel's centre sorts the pixels: clear of the outline,
                // wholly inside, or touching the edge. Edge pixels blend with the backdrop and
                // count for neither side.
                const QRectF probe(at - QPointF(3, 3), QSizeF(6, 6));
                if (!outline.intersects(probe)) {
                    // Well outside the outline: the backdrop itself.
                    boxed += std::min({qRed(white), qGreen(white), qBlue(white)}) < 250
                             || std::max({qRed(black), qGreen(black), qBlue(black)}) > 5;
                } else if (outline.contains(probe)) {
                    ++inside;
                    // Between white and black a pixel differs by 255 times the share of the
                    // backdrop that shows through, so a limit of 16 allows about 6 percent.
                    leaking += std::abs(qRed(white) - qRed(black)) > 16 || std::abs(qGreen(white) - qGreen(black)) > 16
                               || std::abs(qBlue(white) - qBlue(black)) > 16;
                }
            }
        }
        // At least 24920 of the 31328 pixels must have been compared, so an empty or misplaced
        // outline cannot pass with zero leaks.
        EXPECT_GT(inside, 356 * 70);
        EXPECT_EQ(boxed, 0) << "outside the card";
        EXPECT_EQ(leaking, 0) << "inside the card";
    }
}

TEST(BannerX11, TakesNoFocusAndLetsClicksThrough)
{
    ASSERT_TRUE(X11::isAvailable()) << "needs the xcb platform";
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    PressCounter behind;
    behind.setWindowFlag(Qt::FramelessWindowHint);
    // Reaches 300 to either side and 300 down, so the banner, 178 to either side and ending at 28
    // + 88 = 116, lies wholly over it.
    behind.setGeometry(QRect(area.center().x() - 300, area.top(), 600, 300));
    behind.show();
    ASSERT_TRUE(waitFor([&] { return isManaged(behind.winId()) && X11::isViewable(behind.winId()); }));

    BannerOnScreen b;
    b.show();
    const QRect frame = b.panel->frame();
    EXPECT_EQ(frame.size(), QSize(356, 88));
    EXPECT_EQ(frame.center().x(), area.center().x());
    // There is no virtual clock here, so the slide-in runs in real time and the top edge has to be
    // waited for.
    ASSERT_TRUE(waitFor([&] { return b.panel->frame().top() == area.top() + 28; }));

    // Read again after the slide, since the frame taken above may still be on its way.
    const QPoint middle = b.panel->frame().center();
    // The click goes through the X server like a user's, so the server itself decides which window
    // receives it.
    run("xdotool", {"mousemove", QString::number(middle.x()), QString::number(middle.y()), "click", "1"});
    EXPECT_TRUE(waitFor([&] { return behind.presses == 1; }));
    // The window manager has handled the click (and focused the panel, had
    // it wanted to), and its answer is handled here.
    ASSERT_TRUE(windowManagerAnswered());
    ASSERT_TRUE(handledSentEvents());
    // value(0) gives 0 for an empty list, so having no active window passes too.
    EXPECT_NE(X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW").value(0), xcb_window_t(b.panel->nativeId()));
    EXPECT_FALSE(QGuiApplication::focusWindow() && QGuiApplication::focusWindow()->winId() == b.panel->nativeId());
}

TEST(BannerX11, ShowsOverAFullScreenWindow)
{
    ASSERT_TRUE(X11::isAvailable()) << "needs the xcb platform";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The full-screen window carries the id of another process, so the window manager sees it as a
    // different application's.
    OtherProcess player;
    ASSERT_TRUE(player.running());
    ForeignWindow video(screen, player.pid());
    ASSERT_TRUE(waitFor([&] { return isManaged(video.id()); }));
    video.setState("_NET_WM_STATE_FULLSCREEN", true);
    // Window managers may raise a full-screen window above panels only while it is active, so the
    // banner waits until that has happened.
    video.activate();
    ASSERT_TRUE(waitFor([&] {
        return X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW").value(0) == video.id();
    }, TestSupport::eventBoundMs));

    // The banner's time on screen runs on the virtual clock: it stays up
    // however long a busy machine takes to stack it.
    VirtualScheduler clock(true, QDateTime::currentDateTime());
    BannerOnScreen b;
    b.show();
    roundTrip();
    EXPECT_TRUE(waitFor([&] {
        // Compare the server's own stacking of the root's children.
        xcb_connection_t *c = X11::connection();
        // The server lists children from bottom to top, so a higher index means nearer to the
        // viewer.
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, X11::rootWindow()), nullptr);
        // No reply counts as not yet, and the next poll asks again.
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
            // Looks one level down, which is enough for a window placed directly in a frame. XCB
            // replies are allocated with malloc and belong to the caller, hence the free.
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
        // children points into the reply, so it can be freed only after the loop.
        std::free(tree);
        // Both windows must have been found; otherwise an index of -1 for the video would make any
        // banner look higher.
        return bannerIndex >= 0 && videoIndex >= 0 && bannerIndex > videoIndex;
    }, TestSupport::eventBoundMs));
    // Over the full-screen window while the banner is still up.
    EXPECT_TRUE(b.banners.isPresenting());
}
