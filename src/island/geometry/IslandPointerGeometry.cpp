/*
 * Answers whether a pointer or a file drag is on the island, and where the island's rectangle lies
 * for such tests. ShellState drives currentInteractiveShellRect, on which the drop area and the
 * test for the open island build. While collapsed, the test goes through CompactCapsuleOutline,
 * which keeps the last outline it built. On a tab switch, beginTabTransitionPointerOwnership
 * records a hold, and tabTransitionHolds checks later pointer positions against it. Screen
 * rectangles have y growing upward, whereas widget rectangles and outline paths have it growing
 * downward.
 */
#include "island/geometry/IslandPointerGeometry.h"

#include "island/geometry/IslandFileDropLayout.h"
#include "island/geometry/IslandShapes.h"
#include "island/geometry/IslandShellLayout.h"
#include "island/geometry/IslandShellReach.h"

#include <algorithm>
#include <array>

namespace IslandPointerGeometry {

namespace {

double maxX(const QRectF &r)
{
    return r.x() + r.width();
}

double maxY(const QRectF &r)
{
    return r.y() + r.height();
}

// Twice the signed area of the triangle a, b, p; the sign tells on which side of the line a to b
// the point lies, and 0 means on the line. For a (0, 0), b (10, 0) and p (0, 5) it is 50.
double cross(const QPointF &a, const QPointF &b, const QPointF &p)
{
    return (b.x() - a.x()) * (p.y() - a.y()) - (b.y() - a.y()) * (p.x() - a.x());
}

// Inside or on the boundary: the three edge cross products never disagree
// in sign.
bool inTriangle(const QPointF &p, const QPointF &a, const QPointF &b, const QPointF &c)
{
    const double d1 = cross(a, b, p);
    const double d2 = cross(b, c, p);
    const double d3 = cross(c, a, p);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    // Only mixed signs put the point outside, so the corners may be given in either direction of
    // rotation.
    return !(negative && positive);
}

bool isOpening(IslandPresentationPhase phase)
{
    return phase == IslandPresentationPhase::expandingShell || phase == IslandPresentationPhase::loadingContent;
}

} // namespace

// QRectF::contains would also accept the upper and right edges. Leaving them out means that of two
// rectangles sharing an edge, only one claims a point on it, and an empty rectangle contains
// nothing.
bool contains(const QRectF &r, const QPointF &p)
{
    return p.x() >= r.x() && p.x() < maxX(r) && p.y() >= r.y() && p.y() < maxY(r);
}

QRectF grown(const QRectF &r, double d)
{
    return {r.x() - d, r.y() - d, r.width() + 2 * d, r.height() + 2 * d};
}

QRectF topCentredRect(const QRectF &panelFrame, QSizeF size)
{
    return {panelFrame.x() + panelFrame.width() / 2 - size.width() / 2, maxY(panelFrame) - size.height(), size.width(),
            size.height()};
}

QRectF topCentredWidgetRect(const QRectF &bounds, QSizeF size)
{
    return {bounds.x() + bounds.width() / 2 - size.width() / 2, bounds.y(), size.width(), size.height()};
}

QRectF interactiveShellRect(const QRectF &panelFrame, QSizeF size, const ShellState &state)
{
    QRectF r = topCentredRect(panelFrame, size);
    if (state.presentationPhase != IslandPresentationPhase::collapsed) {
        const double overflow = state.expandedContentOverflowHeight;
        // Lowering y and raising the height by the same amount keeps the upper edge in place. With
        // y = 500, height 300 and an overflow of 40, the result runs from 460 to 800 as its top.
        r = QRectF(r.x(), r.y() - overflow, r.width(), r.height() + overflow);
    }
    return r;
}

QRectF currentInteractiveShellRect(const QRectF &panelFrame, const ShellState &state)
{
    // The chooser is tested first because it replaces the shell in every phase, collapsed
    // included. Its rectangle takes no content overflow.
    if (state.isFileDropChooserVisible)
        return topCentredRect(panelFrame, IslandFileDropLayout::chooserShellSize());
    if (state.presentationPhase == IslandPresentationPhase::collapsed)
        return topCentredRect(panelFrame, state.compactCapsuleSize);
    // While opening, the area already has the spring's largest size, and a tab-transition canvas
    // is ignored.
    if (isOpening(state.presentationPhase)) {
        const QSizeF content = state.selectedTabContentSize;
        return interactiveShellRect(panelFrame, QSizeF(content.width() * IslandShellReach::widthOvershootLimit,
                                                           content.height() * IslandShellReach::heightOvershootLimit), state);
    }
    return interactiveShellRect(panelFrame, state.tabTransitionCanvasSize.value_or(state.selectedTabContentSize),
                                state);
}

QRectF fileDropActivationRect(const QRectF &panelFrame, const ShellState &state)
{
    const QRectF r = currentInteractiveShellRect(panelFrame, state);
    // Only y moves down, by as much as the height grows, so the upper edge stays at the panel's
    // top. A 184 × 32 capsule accepts drags over 208 × 56.
    if (state.presentationPhase == IslandPresentationPhase::collapsed && !state.isFileDropChooserVisible)
        return {r.x() - 12, r.y() - 24, r.width() + 24, r.height() + 24};
    return r;
}

// Takes no state on purpose of its use after closing: the area keeps the chooser's size even when
// the island is a capsule again.
QRectF fileDropHoverSuppressionRect(const QRectF &panelFrame)
{
    return grown(topCentredRect(panelFrame, IslandFileDropLayout::chooserShellSize()), fileDropSuppressionTolerance);
}

bool filePageAcceptsDrop(const QRectF &shell, const QPointF &point, double topInset)
{
    // In widget coordinates top() is the upper edge, and the inset line itself accepts. With the
    // shell's top at 10 and an inset of 40, y = 50 is taken and 49 is not.
    return shell.contains(point) && point.y() >= shell.top() + topInset;
}

QRectF dragImageFrame(const QRectF &frame, const QRectF &bounds)
{
    const double limit = bounds.top() + dragImageTopBand;
    // The frame is moved, not shrunk. With bounds starting at 0, a frame whose top is 20 moves
    // down by 26; one at 46 or lower, or one without height, stays as it is.
    if (frame.height() > 0 && frame.top() < limit)
        return frame.translated(0, limit - frame.top());
    return frame;
}

std::optional<TabTransitionOwnership> beginTabTransitionPointerOwnership(const QPointF &pointer,
                                                                         const QRectF &retaining,
                                                                         const QRectF &target)
{
    const QRectF r = grown(retaining, tabTransitionTolerance);
    const QRectF t = grown(target, tabTransitionTolerance);
    // A hold starts only where the old shell reaches past the new one. If the width shrinks from
    // 600 to 400, a pointer 250 from the centre at a height both shells cover is within 304 but
    // outside 204, so it starts. The stored target is already grown and must not be grown again.
    if (contains(r, pointer) && !contains(t, pointer))
        return TabTransitionOwnership{pointer, t};
    return std::nullopt;
}

bool tabTransitionIntentCorridorContains(const QPointF &p, const QPointF &o, const QRectF &t)
{
    const double h = corridorHalfWidth;
    std::array<QPointF, 4> q;
    // Left and right are tested before below and above, so an origin diagonal to the target uses a
    // vertical side. The four corners must run around the shape in order, because the split into
    // two triangles relies on it. From origin (100, 50) to a target spanning x 200 to 300 and y 0
    // to 100, the corridor at x = 150 covers y 21 to 79.
    if (o.x() < t.x())
        q = {QPointF(o.x(), o.y() - h), QPointF(o.x(), o.y() + h), QPointF(t.x(), maxY(t)), QPointF(t.x(), t.y())};
    else if (o.x() > maxX(t))
        q = {QPointF(o.x(), o.y() - h), QPointF(maxX(t), t.y()), QPointF(maxX(t), maxY(t)), QPointF(o.x(), o.y() + h)};
    else if (o.y() < t.y())
        q = {QPointF(o.x() - h, o.y()), QPointF(t.x(), t.y()), QPointF(maxX(t), t.y()), QPointF(o.x() + h, o.y())};
    else if (o.y() > maxY(t))
        q = {QPointF(o.x() - h, o.y()), QPointF(o.x() + h, o.y()), QPointF(maxX(t), maxY(t)), QPointF(t.x(), maxY(t))};
    else
        return false;
    return inTriangle(p, q[0], q[1], q[2]) || inTriangle(p, q[0], q[2], q[3]);
}

bool tabTransitionHolds(const QPointF &p, const TabTransitionOwnership &ownership)
{
    return !contains(ownership.targetRect, p) &&
           tabTransitionIntentCorridorContains(p, ownership.origin, ownership.targetRect);
}

bool isPointerInsidePanel(const QPointF &p, const QRectF &panelFrame, const ShellState &state,
                          CompactCapsuleOutline &outline, bool floatingPill)
{
    // Returns before the other areas are looked at: a collapsed island is hit by its outline
    // alone, without the tolerance of 2, so the empty corners beside the rounded shape do not
    // count.
    if (state.presentationPhase == IslandPresentationPhase::collapsed)
        return outline.contains(p, panelFrame, state.compactCapsuleSize, floatingPill);
    if (state.externalInteractiveFrame && contains(grown(*state.externalInteractiveFrame, islandTolerance), p))
        return true;
    if (state.expandedContentOverflowHeight > 0 && contains(grown(panelFrame, islandTolerance), p))
        return true;
    return contains(grown(currentInteractiveShellRect(panelFrame, state), islandTolerance), p);
}

} // namespace IslandPointerGeometry

QPainterPath CompactCapsuleOutline::buildPath(QSizeF capsuleSize, bool floatingPill)
{
    const QRectF rect(QPointF(0, 0), capsuleSize);
    QPainterPath path;
    if (floatingPill) {
        // Half the smaller side makes the short ends full semicircles: 184 × 32 gives a radius of
        // 16.
        const double radius = std::min(capsuleSize.width(), capsuleSize.height()) / 2;
        path = FloatingPillIslandShape{radius, capsuleSize, 0}.path(rect);
    } else {
        const auto metrics = IslandShellLayout::shellShapeMetrics(capsuleSize, capsuleSize, 0);
        path = DynamicIslandShape::fromMetrics(metrics, capsuleSize).path(rect);
    }
    // QPainterPath defaults to the odd-even rule, under which overlapping parts of an outline
    // could count as holes.
    path.setFillRule(Qt::WindingFill);
    return path;
}

// Holds a single entry, so alternating between two sizes rebuilds each time. The returned
// reference points at the member and its content changes with the next call for another key; copy
// the path to keep it.
const QPainterPath &CompactCapsuleOutline::path(QSizeF capsuleSize, bool floatingPill)
{
    const Key key{capsuleSize, floatingPill};
    // The key compares sizes exactly, whereas QSizeF's own equality is approximate, so even a tiny
    // size change gives a new outline.
    if (!m_key || !(*m_key == key)) {
        m_path = buildPath(capsuleSize, floatingPill);
        m_key = key;
    }
    return m_path;
}

bool CompactCapsuleOutline::contains(const QPointF &screenPoint, const QRectF &panelFrame, QSizeF capsuleSize,
                                     bool floatingPill)
{
    const QRectF rect = IslandPointerGeometry::topCentredRect(panelFrame, capsuleSize);
    if (!IslandPointerGeometry::contains(rect, screenPoint))
        return false;
    // Flips y into the outline's space by measuring down from the upper edge. For a rectangle with
    // y = 950 and height 32, a point at y = 975 becomes 7.
    const QPointF local(screenPoint.x() - rect.x(), rect.y() + rect.height() - screenPoint.y());
    return path(capsuleSize, floatingPill).contains(local);
}

bool CompactCapsuleOutline::containsInWidget(const QPointF &point, const QRectF &bounds, QSizeF capsuleSize,
                                             bool floatingPill)
{
    const QRectF rect = IslandPointerGeometry::topCentredWidgetRect(bounds, capsuleSize);
    if (!rect.contains(point))
        return false;
    // No flip is needed here, since widget coordinates and the outline both grow downward. The
    // cache is shared with contains, so both tests use the same outline.
    return path(capsuleSize, floatingPill).contains(point - rect.topLeft());
}
