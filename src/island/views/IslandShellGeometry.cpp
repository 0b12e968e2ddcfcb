/*
 * Computes the island's shell size, canvas, outline, shadow and hit area from animation progress
 * and presentation phase. The functions keep no state; frame() ties them together, sizing shell
 * and canvas first and then deriving the rectangles, outline and hit shape from them. The canvas
 * is sized apart from the shell, so in most phases it stays put while the shell animates inside
 * it. Rectangles are centred on the host's width and start at its top edge.
 */
#include "island/views/IslandShellGeometry.h"

#include "island/geometry/IslandShapes.h"
#include "kit/AppColor.h"

#include <algorithm>
#include <cmath>

namespace IslandShellGeometry {

using IslandShellReach::heightOvershootLimit;
using IslandShellReach::hoverSwellX;
using IslandShellReach::hoverSwellY;
using IslandShellReach::shadowRoom;
using IslandShellReach::widthOvershootLimit;

namespace {

// NaN needs its own test because std::clamp would pass it through; infinities clamp to 0 or 1.
double clampedUnit(double v)
{
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

} // namespace

IslandShellVisualStyle attachedNotchStyle()
{
    return IslandShellVisualStyle::attachedNotch(0.18, 8);
}

IslandShellVisualStyle floatingPillStyle()
{
    return IslandShellVisualStyle::floatingPill(26, 0.14, 0.24, 12);
}

IslandShellVisualStyle visualStyle(bool enablesLiveServices, bool usesFloatingPillShell)
{
    return enablesLiveServices && usesFloatingPillShell ? floatingPillStyle() : attachedNotchStyle();
}

// Width interpolates up to progress 1 and beyond that scales the expanded width, capped at the
// overshoot limit. From 200 to 600, progress 0.5 gives 400, and both formulas give 600 at 1, so
// there is no jump. Zero, negative or non-finite progress gives the compact width.
QSizeF shellSize(const IslandShellAnimationState &state, QSizeF compact, QSizeF expanded,
                 IslandPresentationPhase phase, double scaleX, double scaleY)
{
    const double wp = finiteOr(state.widthProgress, 0);
    double width;
    if (wp <= 0)
        width = compact.width();
    else if (wp <= 1)
        width = compact.width() + (expanded.width() - compact.width()) * wp;
    else if (wp <= widthOvershootLimit)
        width = expanded.width() * wp;
    else
        width = expanded.width() * widthOvershootLimit;

    const double hp = std::clamp(finiteOr(state.heightProgress, 0), 0.0, heightOvershootLimit);
    const double height =
        hp <= 1 ? compact.height() + (expanded.height() - compact.height()) * hp : expanded.height() * hp;

    // The scale factors count only while collapsed; other phases ignore them.
    if (phase == IslandPresentationPhase::collapsed)
        return {width * scaleX, height * scaleY};
    return {width, height};
}

QSizeF canvasSize(const CanvasInputs &in)
{
    switch (in.phase) {
    case IslandPresentationPhase::collapsed: {
        QSizeF size = shellSize(in.shellState, in.compact, in.expanded, in.phase, in.scaleX, in.scaleY);
        // Room for the full hover swell is reserved as soon as hovering starts, so the growing
        // shell does not resize the canvas at each step.
        if (in.hoverPhase != IslandHoverPhase::idle) {
            size.setWidth(std::max(size.width(), in.compact.width() * hoverSwellX));
            size.setHeight(std::max(size.height(), in.compact.height() * hoverSwellY));
        }
        return size;
    }
    case IslandPresentationPhase::expandingShell:
    case IslandPresentationPhase::loadingContent:
        // Sized for the largest overshoot, so a shell springing past its expanded size still fits.
        return {in.expanded.width() * widthOvershootLimit, in.expanded.height() * heightOvershootLimit};
    case IslandPresentationPhase::expanded:
    case IslandPresentationPhase::hidingContent:
    case IslandPresentationPhase::collapsingShell:
        return in.tabTransitionCanvasSize.value_or(in.expanded);
    }
    return in.expanded;
}

// Blends from half the compact's shorter side to the expanded radius. A 200 by 40 compact with
// radius 26 gives 23 halfway, but a shell still 40 high caps it at 20. The cap comes last, so it
// wins over the minimum of 1.
double pillCornerRadius(QSizeF shell, QSizeF compact, double morphProgress, double expandedCornerRadius)
{
    const double r0 = std::min(compact.width(), compact.height()) / 2;
    const double r = std::max(r0 + clampedUnit(morphProgress) * (expandedCornerRadius - r0), 1.0);
    return std::min(r, std::min(shell.width(), shell.height()) / 2);
}

QPainterPath outlinePath(const IslandShellVisualStyle &style, QSizeF shell, QSizeF compact, double morphProgress,
                         const QRectF &frame)
{
    if (const auto *pill = style.floatingPillValue()) {
        FloatingPillIslandShape shape;
        shape.cornerRadius = pillCornerRadius(shell, compact, morphProgress, pill->expandedCornerRadius);
        shape.visibleSize = shell;
        return shape.path(frame);
    }
    const auto metrics = IslandShellLayout::shellShapeMetrics(shell, compact, morphProgress);
    return DynamicIslandShape::fromMetrics(metrics, shell).path(frame);
}

ShellShadow shadow(const IslandShellVisualStyle &style, bool rendersChrome, IslandPresentationPhase phase)
{
    if (!rendersChrome || phase == IslandPresentationPhase::collapsingShell)
        return {QColor(Qt::transparent), 0, QPointF()};
    if (const auto *pill = style.floatingPillValue()) {
        // The downward offset follows the blur: radius 12 gives 4.8, while radii below 7.5 get the
        // minimum of 3.
        return {blackColor(pill->shadowOpacity), pill->shadowRadius,
                QPointF(0, std::max(0.4 * pill->shadowRadius, 3.0))};
    }
    const auto *notch = style.attachedNotchValue();
    return {blackColor(notch->shadowOpacity), notch->shadowRadius, QPointF(0, 3)};
}

bool clipsToShape(double overflowHeight)
{
    // Written as a negation so that NaN, like an overflow exactly at the limit, still clips.
    return !(overflowHeight > clipOverflowLimit);
}

Frame frame(const FrameInputs &in)
{
    Frame f;
    const CanvasInputs &c = in.canvas;
    f.shellSize = shellSize(in.state, c.compact, c.expanded, c.phase, c.scaleX, c.scaleY);
    f.canvasSize = canvasSize(c);
    f.overflow = std::max(finiteOr(in.overflowHeight, 0), 0.0);
    f.clips = clipsToShape(f.overflow);

    const double centre = in.hostWidth / 2;
    const QSizeF K = f.canvasSize;
    // The shadow room is split between left and right but lies wholly below, since the top stays
    // at 0.
    f.outerRect = QRectF(centre - (K.width() + shadowRoom) / 2, 0, K.width() + shadowRoom,
                         K.height() + shadowRoom + f.overflow);
    f.contentRect = QRectF(centre - K.width() / 2, 0, K.width(), K.height() + f.overflow);
    f.shellRect = IslandShapeGeometry::visibleRect(f.contentRect, f.shellSize, 0);
    f.capsuleRect = QRectF(centre - c.compact.width() / 2, 0, c.compact.width(), c.compact.height());
    f.outline = outlinePath(in.style, f.shellSize, c.compact, in.state.morphProgress, f.contentRect);
    if (f.clips) {
        f.hitShape = f.outline;
    } else {
        // Unclipped content reaches past the outline, so the whole content rectangle, overflow
        // included, takes hits.
        f.hitShape.addRect(f.contentRect);
    }
    return f;
}

} // namespace IslandShellGeometry
