/*
 * Pure calculations on rectangles, with no state: they place and limit the window on a screen,
 * compare frames, choose the layout tier and give the steps of the zoom.
 */
#include "settingswindow/SettingsWindowGeometry.h"

#include <algorithm>
#include <cmath>

namespace SettingsWindowGeometry {

// With 960 x 540 available and borders of 2, 28, 2 and 2 there is room for 956 x 510, so the
// minimum becomes 780 x 510. The floor of 1 x 1 covers borders larger than the screen.
QSize minimumSizeWithin(const QRect &visibleFrame, const QMargins &decorations)
{
    if (visibleFrame.width() <= 0 || visibleFrame.height() <= 0)
        return minimumSize;
    const QSize room(visibleFrame.width() - decorations.left() - decorations.right(),
                     visibleFrame.height() - decorations.top() - decorations.bottom());
    return minimumSize.boundedTo(room).expandedTo(QSize(1, 1));
}

// A 980 x 680 window on (0, 0, 1920 x 1040) lands at x = 960 - 490 = 470 and y = 520 - 340 = 180.
QRect centeredFrame(QSize size, const std::optional<QRect> &visibleFrame)
{
    const int w = std::max(size.width(), minimumSize.width());
    const int h = std::max(size.height(), minimumSize.height());
    if (visibleFrame && visibleFrame->width() > 0 && visibleFrame->height() > 0) {
        const QRect &v = *visibleFrame;
        const int width = std::min(v.width(), w);
        const int height = std::min(v.height(), h);
        const double midX = v.x() + v.width() / 2.0;
        const double midY = v.y() + v.height() / 2.0;
        const int x = std::max(v.x(), int(std::floor(midX - width / 2.0)));
        const int y = std::max(v.y(), int(std::floor(midY - height / 2.0)));
        return {x, y, width, height};
    }
    return {0, 0, w, h};
}

bool isEffectivelyMaximized(const QRect &frame, const QRect &visibleFrame)
{
    return std::abs(frame.x() - visibleFrame.x()) <= maximizedTolerance
        && std::abs(frame.y() - visibleFrame.y()) <= maximizedTolerance
        && std::abs(frame.width() - visibleFrame.width()) <= maximizedTolerance
        && std::abs(frame.height() - visibleFrame.height()) <= maximizedTolerance;
}

QRect fittedFrame(const QRect &frame, const QRect &v)
{
    const double w = std::min<double>(v.width(), std::max(frame.width(), minimumSize.width()));
    const double h = std::min<double>(v.height(), std::max(frame.height(), minimumSize.height()));
    const double maxX = double(v.x()) + v.width();
    const double maxY = double(v.y()) + v.height();
    // The frame moves back by as much as it sticks out: 980 wide at x = 1500 on a 1920 screen goes
    // to 1920 - 980 = 940.
    const double x = std::min(std::max<double>(v.x(), maxX - w), std::max<double>(frame.x(), v.x()));
    const double y = std::min(std::max<double>(v.y(), maxY - h), std::max<double>(frame.y(), v.y()));
    return {int(std::floor(x)), int(std::floor(y)), int(std::floor(w)), int(std::floor(h))};
}

SettingsLayoutTier tierForWidth(double width)
{
    // The negated comparison catches a width that is not a number as well as a negative one.
    if (!(width >= 0) || width < SettingsLayout::regularMinimumWidth)
        return SettingsLayoutTier::compact;
    if (width < SettingsLayout::expandedMinimumWidth)
        return SettingsLayoutTier::regular;
    return SettingsLayoutTier::expanded;
}

// Halfway in time, e = 1 - 0.5³ = 0.875, so a width going from 980 to 1920 is 1802.5, rounded to
// 1803. At progress 1 the result is exactly the target.
QRect interpolatedFrame(const QRect &start, const QRect &target, double progress)
{
    const double p = std::clamp(progress, 0.0, 1.0);
    const double e = 1 - std::pow(1 - p, 3);
    auto mix = [e](int a, int b) { return int(std::round(a + (b - a) * e)); };
    return {mix(start.x(), target.x()), mix(start.y(), target.y()), mix(start.width(), target.width()),
            mix(start.height(), target.height())};
}

} // namespace SettingsWindowGeometry
