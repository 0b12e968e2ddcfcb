#pragma once

#include "island/views/IslandShellGeometry.h"

#include <QColor>
#include <QImage>

class QPainter;

// Paints one frame of the island shell: the shadow, the outline filled with
// the island colour, and the style's chrome (the one-point strip that hides
// the seam under the notch, or the pill's hairline border).
//
// The shadow of an outline is blurred once per outline and reused while the
// shell stands still; while it moves, the blur runs on a reduced image (a
// shadow has no sharp detail), so a frame stays cheap at any size.
namespace IslandShellPainter {

struct Chrome {
    IslandShellVisualStyle style = IslandShellGeometry::attachedNotchStyle();
    bool rendersChrome = true;
    IslandPresentationPhase phase = IslandPresentationPhase::collapsed;
    // The morph progress the outline was built with (the pill border follows it).
    double morphProgress = 0;
    QSizeF compactSize;
};

void paint(QPainter &painter, const IslandShellGeometry::Frame &frame, const Chrome &chrome);

// The shadow alone (exposed for the benchmark and the tests).
void paintShadow(QPainter &painter, const QPainterPath &outline, const IslandShellGeometry::ShellShadow &shadow);

// The blurred alpha of `outline` as an image of the painter's pixel ratio:
// black, the shadow's opacity, `blurRadius` points of blur. `origin`
// receives where its top-left corner goes (before the shadow's offset).
QImage shadowImage(const QPainterPath &outline, const IslandShellGeometry::ShellShadow &shadow,
                   double devicePixelRatio, QPointF *origin);

int shadowCacheCount();
void clearShadowCache();

} // namespace IslandShellPainter
