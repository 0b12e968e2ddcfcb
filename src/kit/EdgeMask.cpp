/*
 * Computes the fade as plain stops, turns them into a gradient and multiplies painted content by
 * it. Each step calls the one before, so the stop table alone decides the shape of the fade.
 */
#include "kit/EdgeMask.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

std::array<EdgeMaskStop, 6> horizontalEdgeMaskStops(HorizontalScrollEdges edges, double fadeFraction)
{
    // A fraction that is NaN or infinite counts as 0. The upper limit keeps f below 1 − f, so
    // positions never run backwards: 0.1 gives 0, 0.042, 0.1, 0.9, 0.958 and 1.
    const double f = std::clamp(std::isfinite(fadeFraction) ? fadeFraction : 0.0, 0.0, 0.45);
    const double b = 0.42 * f;
    const bool leading = edges.testFlag(HorizontalScrollEdge::leading);
    const bool trailing = edges.testFlag(HorizontalScrollEdge::trailing);
    return {{
        {0.0, leading ? 0.0 : 1.0},
        {b, leading ? 0.58 : 1.0},
        {f, 1.0},
        {1.0 - f, 1.0},
        {1.0 - b, trailing ? 0.58 : 1.0},
        {1.0, trailing ? 0.0 : 1.0},
    }};
}

QLinearGradient horizontalEdgeMask(HorizontalScrollEdges edges, double fadeFraction)
{
    QLinearGradient gradient(0, 0, 1, 0);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    QGradientStops stops;
    for (const EdgeMaskStop &stop : horizontalEdgeMaskStops(edges, fadeFraction)) {
        QColor white(Qt::white);
        white.setAlphaF(float(stop.opacity));
        // Stops at one position (a fraction of 0) meet in a hard edge; a
        // gradient keeps one colour per position, so keep the one that faces
        // the inside of the row.
        if (!stops.isEmpty() && stops.last().first >= stop.position) {
            // With a fraction of 0 the six stops shrink to two, both opaque, so nothing fades even
            // with both edges set.
            if (stop.position < 0.5)
                stops.last().second = white;
            continue;
        }
        stops.append({stop.position, white});
    }
    gradient.setStops(stops);
    return gradient;
}

void applyHorizontalEdgeMask(QPainter &painter, const QRectF &rect, HorizontalScrollEdges edges,
                             double fadeFraction)
{
    if (!edges || rect.isEmpty())
        return;
    painter.save();
    // DestinationIn keeps the painted pixels scaled by the brush's alpha; the white itself is
    // never seen.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.setPen(Qt::NoPen);
    painter.setBrush(horizontalEdgeMask(edges, fadeFraction));
    painter.drawRect(rect);
    painter.restore();
}
