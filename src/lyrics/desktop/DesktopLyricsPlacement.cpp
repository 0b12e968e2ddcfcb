/*
 * Computes where the desktop lyrics panel goes and how big it is, as free functions without state
 * of their own. A starting origin comes from defaultOrigin or savedOrigin, and resizedFrame works
 * out a new frame when the content width or line count changes, passing it through clampedOrigin
 * before returning it. Stored positions are normalised to a 260-tall panel, so saveOrigin and
 * savedOrigin need the height of the panel the origin belongs to.
 */
#include "lyrics/desktop/DesktopLyricsPlacement.h"

#include "foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace DesktopLyricsPlacement {

double panelHeight(DesktopLyricsLineCount count)
{
    return count == DesktopLyricsLineCount::three ? 188 : 260;
}

double stackHeight(DesktopLyricsLineCount count)
{
    return count == DesktopLyricsLineCount::three ? 108 : 180;
}

Presentation presentation(bool isIslandEnabled, bool isLive, bool showDesktopLyrics, LyricsPresentationMode mode)
{
    // All three switches must be on before the mode counts. Capsule mode then leaves the switch
    // and ends in hidden as well.
    if (!(isIslandEnabled && isLive && showDesktopLyrics))
        return Presentation::hidden;
    switch (mode) {
    case LyricsPresentationMode::desktop:
        return Presentation::desktop;
    case LyricsPresentationMode::menuBar:
        return Presentation::menuBar;
    case LyricsPresentationMode::capsule:
        break;
    }
    return Presentation::hidden;
}

// With y growing upward, the top positions subtract the panel's height from maxY. A 400 x 188
// panel at topRight of a 1000 x 800 frame at (0, 0) gets x = 1000 - 400 - 28 = 572 and y = 800 -
// 188 - 28 = 584.
QPointF defaultOrigin(DesktopLyricsPosition position, QSizeF size, const QRectF &f)
{
    const double w = size.width();
    const double h = size.height();
    const double minX = f.x(), maxX = f.x() + f.width(), midX = f.x() + f.width() / 2;
    const double minY = f.y(), maxY = f.y() + f.height();
    switch (position) {
    case DesktopLyricsPosition::topLeft:
        return {minX + margin, maxY - h - margin};
    case DesktopLyricsPosition::topCenter:
        return {midX - w / 2, maxY - h - margin};
    case DesktopLyricsPosition::topRight:
        return {maxX - w - margin, maxY - h - margin};
    case DesktopLyricsPosition::bottomLeft:
        return {minX + margin, minY + margin};
    case DesktopLyricsPosition::bottomCenter:
        return {midX - w / 2, minY + margin};
    case DesktopLyricsPosition::bottomRight:
        return {maxX - w - margin, minY + margin};
    }
    return {minX + margin, minY + margin};
}

// Both indices are range-checked, so -1 or an index past the list falls through to the next
// choice. The pointer leads into `screens` and holds only while that list is unchanged.
const ScreenDescription *Screens::preferredOrMain() const
{
    if (preferred >= 0 && preferred < screens.size())
        return &screens.at(preferred);
    if (main >= 0 && main < screens.size())
        return &screens.at(main);
    return nullptr;
}

QPointF clampedOrigin(QPointF origin, QSizeF size, const Screens &screens)
{
    const QRectF proposed(origin, size);
    const ScreenDescription *chosen = nullptr;
    for (const ScreenDescription &s : screens.screens) {
        if (s.frame.contains(proposed.center())) {
            chosen = &s;
            break;
        }
    }
    // With the centre on no screen, the first screen in list order that overlaps wins, not the one
    // with the largest overlap.
    if (!chosen) {
        for (const ScreenDescription &s : screens.screens) {
            if (s.frame.intersects(proposed)) {
                chosen = &s;
                break;
            }
        }
    }
    if (!chosen)
        chosen = screens.preferredOrMain();
    if (!chosen)
        return origin;
    const QRectF &v = chosen->visibleFrame;
    // The upper limit is applied last and wins when the panel is larger than the visible frame:
    // 1200 wide in a frame from 0 to 1000 gives x = -200.
    double x = std::max(origin.x(), v.x());
    x = std::min(x, v.x() + v.width() - size.width());
    double y = std::max(origin.y(), v.y());
    y = std::min(y, v.y() + v.height() - size.height());
    return {x, y};
}

std::optional<QPointF> savedOrigin(const UserDefaults &defaults, double height)
{
    const auto x = defaults.doubleValue(QLatin1String(originXKey));
    const auto y = defaults.doubleValue(QLatin1String(originYKey));
    if (!x || !y)
        return std::nullopt;
    // The stored y is that of a 260-tall panel with the same centre. A stored 100 becomes 100 +
    // (260 - 188) / 2 = 136 for a 188-tall panel, and saveOrigin takes the same 36 off again.
    return QPointF(*x, *y + (normalizedHeight - height) / 2);
}

void saveOrigin(UserDefaults &defaults, QPointF origin, double height)
{
    defaults.setDouble(QLatin1String(originXKey), origin.x());
    defaults.setDouble(QLatin1String(originYKey), origin.y() - (normalizedHeight - height) / 2);
}

void eraseOrigin(UserDefaults &defaults)
{
    defaults.remove(QLatin1String(originXKey));
    defaults.remove(QLatin1String(originYKey));
}

QRectF hoverRegion(const QRectF &panel, DesktopLyricsLineCount count)
{
    const double band = std::min(stackHeight(count), panel.height());
    return {panel.x(), panel.y() + panel.height() / 2 - band / 2, panel.width(), band};
}

std::optional<QRectF> resizedFrame(const QRectF &current, double contentWidth, std::optional<double> availableWidth,
                                   DesktopLyricsLineCount count, DesktopLyricsPosition position,
                                   std::optional<QPointF> savedOriginForNewHeight, const Screens &screens)
{
    const double available = availableWidth.value_or(contentWidth);
    // The content width, at least 80, is capped by the available width less 56, and that cap stays
    // at 120 or more. Content 900 wide on an 800-wide screen gives 744.
    const double w = std::min(std::max(available - 56, 120.0), std::max(contentWidth, 80.0));
    const double h = panelHeight(count);
    if (std::abs(current.width() - w) <= 0.5 && current.height() == h)
        return std::nullopt;

    double x = current.x();
    // The edge or centre named by the position stays put while the width changes. A right-hand
    // panel at x = 500 shrinking from 400 to 300 moves to x = 600.
    switch (position) {
    case DesktopLyricsPosition::topLeft:
    case DesktopLyricsPosition::bottomLeft:
        x = current.x();
        break;
    case DesktopLyricsPosition::topCenter:
    case DesktopLyricsPosition::bottomCenter:
        x = current.center().x() - w / 2;
        break;
    case DesktopLyricsPosition::topRight:
    case DesktopLyricsPosition::bottomRight:
        x = current.x() + current.width() - w;
        break;
    }
    double y = current.y();
    if (current.height() != h) {
        // Just the y of the saved origin is used, and just when the height changes; x still
        // follows the rule above.
        if (savedOriginForNewHeight) {
            y = savedOriginForNewHeight->y();
        } else {
            // y is the lower edge, so a top position has to move it to keep the upper edge: y =
            // 500 growing from 188 to 260 becomes 428.
            const bool top = position == DesktopLyricsPosition::topLeft || position == DesktopLyricsPosition::topCenter
                || position == DesktopLyricsPosition::topRight;
            y = top ? current.y() + current.height() - h : current.y();
        }
    }
    return QRectF(clampedOrigin({x, y}, {w, h}, screens), QSizeF(w, h));
}

} // namespace DesktopLyricsPlacement
