#pragma once

#include "island/views/IslandShellGeometry.h"

#include <QColor>
#include <QImage>

class QPainter;

// Paints one frame of the island shell: the shadow, the outline filled with
// the island colour, and the style's chrome (the one-point strip that hides
// the seam under the notch, or the pill's hairline border).
//
// Shadow, fill and border are drawn into a small template once per corner
// shape, in device pixels: the outline with its straight edges shortened to
// a few pixels. A frame of any size draws that template with one pixel
// column and row of the straight edges repeated, as plain blits, so a shell
// that only changes size blurs and rasterises nothing, and no frame scales
// an image or hands work to other threads.
namespace IslandShellPainter {

struct Chrome {
    IslandShellVisualStyle style = IslandShellGeometry::attachedNotchStyle();
    bool rendersChrome = true;
    IslandPresentationPhase phase = IslandPresentationPhase::collapsed;
    // The morph progress the outline was built with (the pill border follows it).
    double morphProgress = 0;
    QSizeF compactSize;
    // Off where nothing beyond the outline can be seen (a window cut to it).
    bool drawsShadow = true;

    friend bool operator==(const Chrome &, const Chrome &) = default;
};

void paint(QPainter &painter, const IslandShellGeometry::Frame &frame, const Chrome &chrome);

// The shadow alone (exposed for the benchmark and the tests).
void paintShadow(QPainter &painter, const QPainterPath &outline, const IslandShellGeometry::ShellShadow &shadow);

// The shadow of `outline` blurred whole, without stretching, at
// `devicePixelRatio` (what the stretched drawing must look like). `origin`
// receives where its top-left corner goes (before the shadow's offset).
QImage shadowImage(const QPainterPath &outline, const IslandShellGeometry::ShellShadow &shadow,
                   double devicePixelRatio, QPointF *origin);

// The number of templates currently cached.
int shadowCacheCount();
void clearShadowCache();

} // namespace IslandShellPainter
