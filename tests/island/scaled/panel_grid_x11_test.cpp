// The island at twice the scale (QT_SCALE_FACTOR=2) on an X screen of
// 3840 × 2160 device pixels: 1920 × 1080 points, so a frame may lie on half
// a point, which is a whole device pixel.

#include <cmath>

#include <xcb/xcb.h>

#include "island/pointer_x11_support.h"
#include "platform/linux/X11IslandPanelWindow.h"

namespace {

// Set before the test main builds the application.
const bool twiceTheScale = qputenv("QT_SCALE_FACTOR", "2");

// The window's geometry as the X server has it, in device pixels of the root.
QRect serverGeometry(xcb_window_t window)
{
    xcb_connection_t *c = X11::connection();
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_translate_coordinates_reply_t *origin =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, X11::rootWindow(), 0, 0), nullptr);
    QRect result;
    if (geometry && origin)
        result = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    std::free(geometry);
    std::free(origin);
    return result;
}

class IslandPanelGridX11Test : public IslandX11Fixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(twiceTheScale);
        IslandX11Fixture::SetUp();
        QScreen *screen = QGuiApplication::primaryScreen();
        ASSERT_EQ(screen->devicePixelRatio(), 2) << "needs QT_SCALE_FACTOR=2";
        ASSERT_EQ(screen->geometry(), QRect(0, 0, 1920, 1080)) << "needs a screen of 3840 × 2160 device pixels";
    }

    xcb_window_t panelWindow()
    {
        auto *panel = dynamic_cast<X11IslandPanelWindow *>(controller->panel());
        return panel ? xcb_window_t(panel->nativeId()) : xcb_window_t(XCB_WINDOW_NONE);
    }

    // Where the panel should be in device pixels: its frame in points, twice.
    static QRect devicePixels(const QRectF &frame)
    {
        return QRect(int(std::lround(frame.x() * 2)), int(std::lround(frame.y() * 2)),
                     int(std::lround(frame.width() * 2)), int(std::lround(frame.height() * 2)));
    }

    // The pointer to device pixel `target` in `steps` device motions, each
    // seen by the island (in points) before the next.
    void moveMouseToDevicePixel(QPoint target, int steps = 3)
    {
        for (int i = steps; i >= 1; --i) {
            const QPoint from = mouseLocation();
            const QPoint step = from + (target - from) / i;
            xdotool({"mousemove_relative", "--", QString::number(step.x() - from.x()),
                     QString::number(step.y() - from.y())});
            EXPECT_TRUE(waitFor([&] { return pointer->position() == QPointF(step) / 2; }))
                << "pointer at " << step.x() << "," << step.y();
        }
        clock.runPending();
        QCoreApplication::processEvents();
        clock.runPending();
    }

    // Lets Qt handle what the server reported (ConfigureNotify and so on).
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            x11test_roundTrip();
            QTest::qWait(20);
            clock.runPending();
        }
    }
};

TEST_F(IslandPanelGridX11Test, APanelOnAHalfPointSitsOnItsOddDevicePixel)
{
    start();
    // A pill position that puts the envelope's left edge 0.4 point right of
    // a whole point: the nearest device pixel is the half point.
    const double w = std::ceil(controller->panelEnvelopeSize().width() * 2) / 2;
    const double k = std::floor(960 - w / 2);
    settings().island().setFloatingHorizontalPosition((k + 0.4 + w / 2) / 1920);
    clock.runPending();
    const QRectF frame = controller->panel()->exactFrame();
    EXPECT_DOUBLE_EQ(frame.x(), k + 0.5);
    EXPECT_DOUBLE_EQ(frame.width(), w);

    settle();
    const QRect device = serverGeometry(panelWindow());
    EXPECT_EQ(device, devicePixels(frame));
    EXPECT_EQ(device.x(), int(2 * k + 1));
    // Qt keeps it in whole points and leaves the window where it is.
    EXPECT_EQ(controller->panel()->frame().x(), int(k + 1));
    EXPECT_EQ(controller->panel()->exactFrame(), frame);

    // Next door on the whole point (the same whole-point frame for Qt) and back.
    settings().island().setFloatingHorizontalPosition((k + 1.1 + w / 2) / 1920);
    clock.runPending();
    settle();
    EXPECT_EQ(serverGeometry(panelWindow()).x(), int(2 * k + 2));
    settings().island().setFloatingHorizontalPosition((k + 0.4 + w / 2) / 1920);
    clock.runPending();
    settle();
    EXPECT_EQ(serverGeometry(panelWindow()).x(), int(2 * k + 1));

    // Switched off and on: shown again at the same device pixel.
    settings().general().setIsIslandEnabled(false);
    clock.runPending();
    settings().general().setIsIslandEnabled(true);
    clock.runPending();
    ASSERT_TRUE(waitFor([this] { return controller->panel()->isShownOnScreen(); }));
    settle();
    EXPECT_EQ(serverGeometry(panelWindow()), devicePixels(frame));
}

TEST_F(IslandPanelGridX11Test, TheCentredPanelOfA1920PointScreenAndHoverOnIt)
{
    start();
    settings().island().setFloatingHorizontalPosition(0.5);
    clock.runPending();
    settle();
    // The rule: x = nearest(960 − w / 2) on the grid of half points.
    const QRectF frame = controller->panel()->exactFrame();
    const double w = std::ceil(controller->panelEnvelopeSize().width() * 2) / 2;
    EXPECT_DOUBLE_EQ(frame.x(), std::floor((960 - w / 2) * 2 + 0.5) / 2);
    EXPECT_EQ(serverGeometry(panelWindow()), devicePixels(frame));

    // Resting on the capsule opens the island; leaving it closes it.
    const QRectF c = capsule();
    moveMouseToDevicePixel((c.center() * 2).toPoint());
    EXPECT_TRUE(tracker().isMouseInsidePanel());
    EXPECT_EQ(vm().hoverPin().hoverPhase(), IslandHoverPhase::preview);
    clock.advance(3);
    EXPECT_EQ(vm().presentationPhase(), IslandPresentationPhase::expanded);
    settle();
    EXPECT_EQ(serverGeometry(panelWindow()), devicePixels(controller->panel()->exactFrame()));
    moveMouseToDevicePixel(QPoint(600, 1400));
    clock.advance(3);
    EXPECT_EQ(vm().presentationPhase(), IslandPresentationPhase::collapsed);
}

} // namespace
