#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

#include "support/TestCompositor.h"
#include "support/TestSupport.h"

namespace {

// The windows of this process's X connection that are mapped: the marker
// the wait maps, were it left behind, would be one.
int mappedWindowsOfOurs()
{
    xcb_connection_t *c = X11::connection();
    const xcb_setup_t *setup = xcb_get_setup(c);
    const uint32_t base = setup->resource_id_base;
    const uint32_t mask = setup->resource_id_mask;
    int count = 0;
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
    if (!tree)
        return -1;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if ((children[i] & ~mask) != base)
            continue;
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr), &std::free);
        if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED)
            ++count;
    }
    return count;
}

// Pixels of the screen's bottom-left corner, where the wait's marker
// shows, in one of the marker's colours.
int markerPixelsShown()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QImage corner = QGuiApplication::primaryScreen()->grabWindow(0, 0, screen.height() - 4, 4, 4).toImage();
    int count = 0;
    for (int y = 0; y < corner.height(); ++y) {
        for (int x = 0; x < corner.width(); ++x) {
            const QRgb pixel = corner.pixel(x, y) & 0xffffff;
            count += pixel == (qRgb(0xe0, 0x20, 0x60) & 0xffffff) || pixel == (qRgb(0x20, 0xe0, 0x60) & 0xffffff);
        }
    }
    return count;
}

// The wait leaves nothing on the screen for a later picture to show: no
// marker colour in the corner and no window of ours left mapped, whether
// or not a compositor paints the screen.
TEST(ScreenPaintedX11, TheWaitLeavesNoMarkerOnTheScreen)
{
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "with a compositor" : "without a compositor");
        const std::unique_ptr<TestCompositor> compositor = TestCompositor::startedIf(composited);
        ASSERT_TRUE(TestCompositor::isRunningIf(composited)) << "picom did not start";
        const int mapped = mappedWindowsOfOurs();
        ASSERT_GE(mapped, 0);
        for (int wait = 0; wait < 3; ++wait) { // each wait uses another colour
            ASSERT_TRUE(waitForScreenPainted()) << wait;
            EXPECT_EQ(mappedWindowsOfOurs(), mapped) << wait;
            EXPECT_EQ(markerPixelsShown(), 0) << wait;
        }
    }
}

} // namespace
