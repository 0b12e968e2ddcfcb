#pragma once

#include <QFlags>
#include <QLinearGradient>
#include <QRectF>

#include <array>

class QPainter;

// The edges of a horizontally scrolling area beyond which more content
// lies: none, either or both.
enum class HorizontalScrollEdge { leading = 1, trailing = 2 };
Q_DECLARE_FLAGS(HorizontalScrollEdges, HorizontalScrollEdge)
Q_DECLARE_OPERATORS_FOR_FLAGS(HorizontalScrollEdges)

// One stop of the edge mask: a position along the width (0 = leading edge)
// and how much of the content shows there (0 hides, 1 shows).
struct EdgeMaskStop {
    double position = 0;
    double opacity = 1;
    bool operator==(const EdgeMaskStop &) const = default;
};

// The mask that fades the faded edges of a row: `fadeFraction` is the part
// of the width each fade takes (clamped to 0…0.45; b = 0.42 × f). Six stops:
// at 0 hidden when `leading` is set, at b 0.58, at f and 1 − f fully shown,
// at 1 − b 0.58 and at 1 hidden when `trailing` is set; an edge that is not
// set shows fully. Without edges the mask shows everything.
std::array<EdgeMaskStop, 6> horizontalEdgeMaskStops(HorizontalScrollEdges edges, double fadeFraction);

// The same mask as a gradient from the leading to the trailing edge of
// whatever it fills (object-bounding coordinates), white with the stops'
// opacities: white shows, clear hides.
QLinearGradient horizontalEdgeMask(HorizontalScrollEdges edges, double fadeFraction);

// Multiplies what `painter` has drawn inside `rect` by the mask laid
// across that rectangle (the painter's device must have an alpha channel).
// Does nothing when no edge is set.
void applyHorizontalEdgeMask(QPainter &painter, const QRectF &rect, HorizontalScrollEdges edges,
                             double fadeFraction);
