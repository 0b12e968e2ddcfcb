/*
 * Computes the file-drop chooser's geometry: the canvas its opening needs, its two cards, and the
 * card under a point. Cards are placed from the shell rectangle and share its coordinates, so a
 * point to be tested must use them too. Nothing is stored between calls.
 */
#include "island/geometry/IslandFileDropLayout.h"

#include <algorithm>

namespace IslandFileDropLayout {

namespace {

struct Factors {
    double width;
    double height;
};

Factors factorsFor(IslandBounceLevel bounce)
{
    switch (bounce) {
    case IslandBounceLevel::subtle:
        return {1.012, 1.008};
    case IslandBounceLevel::lively:
        return {1.047, 1.034};
    case IslandBounceLevel::standard:
        break;
    }
    return {1.028, 1.019};
}

// Going from 200 to 560 at factor 1.028 gives 200 + 360 * 1.028 = 570.08. When shrinking, the
// larger source wins, so the canvas holds both end sizes.
double overshootAxis(double source, double target, double factor)
{
    const double v = source + (target - source) * factor;
    return std::max(source, std::max(target, v));
}

// Card geometry inside the shell, relative to the shell's top-left corner.
constexpr double cardTop = 42;
constexpr double cardHeight = 92;
constexpr double sideMargin = 26;
constexpr double cardGap = 12;

double cardWidth(const QRectF &shell)
{
    // A shell 560 wide gives (560 - 52 - 12) / 2 = 248; the floor keeps the width positive in
    // narrow shells.
    return std::max((shell.width() - 2 * sideMargin - cardGap) / 2, 1.0);
}

// Closed containment (edges count as inside), unlike QRectF::contains for
// zero-sized rectangles.
bool containsClosed(const QRectF &r, const QPointF &p)
{
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

} // namespace

QSizeF openingCanvasSize(QSizeF source, IslandBounceLevel bounce)
{
    const Factors f = factorsFor(bounce);
    return {overshootAxis(source.width(), chooserWidth, f.width),
            overshootAxis(source.height(), chooserHeight, f.height)};
}

QRectF stagingCardRect(const QRectF &shell)
{
    return {shell.left() + sideMargin, shell.top() + cardTop, cardWidth(shell), cardHeight};
}

QRectF airDropCardRect(const QRectF &shell)
{
    const double c = cardWidth(shell);
    return {shell.left() + sideMargin + c + cardGap, shell.top() + cardTop, c, cardHeight};
}

std::optional<IslandFileDropTarget> targetAt(const QRectF &shell, const QPointF &point)
{
    if (shell.width() < chooserWidth || shell.height() < chooserHeight || !containsClosed(shell, point))
        return std::nullopt;
    // The gap keeps closed edges from matching both cards: in a 560-wide shell at left 0, this one
    // ends at 274, the other starts at 286.
    if (containsClosed(stagingCardRect(shell), point))
        return IslandFileDropTarget::staging;
    if (containsClosed(airDropCardRect(shell), point))
        return IslandFileDropTarget::airDrop;
    return std::nullopt;
}

} // namespace IslandFileDropLayout
