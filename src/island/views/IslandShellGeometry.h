#pragma once

#include "island/geometry/IslandShellLayout.h"
#include "island/geometry/IslandShellReach.h"
#include "island/model/IslandModelTypes.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The island shell's geometry for one moment: how large the outline is for
// a progress state, the canvas the content is laid out in, the outline path
// in either style, the shadow, whether content is clipped to the outline and
// where everything sits in the view that hosts the shell (the shadow room,
// overshoot and hover swell in IslandShellReach). Pure functions of their
// inputs; nothing is cached.
namespace IslandShellGeometry {

// Content overflowing the shell by more than this is not clipped.
inline constexpr double clipOverflowLimit = 0.5;

// The two fixed styles of the shell.
IslandShellVisualStyle attachedNotchStyle();  // shadow 0.18, radius 8
IslandShellVisualStyle floatingPillStyle();   // corners 26, border 0.14, shadow 0.24, radius 12
// The floating pill exactly for a live island on a screen without a usable
// notch; the notch style otherwise (every settings preview included).
IslandShellVisualStyle visualStyle(bool enablesLiveServices, bool usesFloatingPillShell);

// The outline's size for progress `state` between the capsule `compact` and
// the open size `expanded`. The capsule's hover scale applies only while
// `phase` is collapsed.
QSizeF shellSize(const IslandShellAnimationState &state, QSizeF compact, QSizeF expanded,
                 IslandPresentationPhase phase, double scaleX, double scaleY);

// What the canvas depends on.
struct CanvasInputs {
    IslandPresentationPhase phase = IslandPresentationPhase::collapsed;
    IslandHoverPhase hoverPhase = IslandHoverPhase::idle;
    // The view model's own progress state (not the keyframe value).
    IslandShellAnimationState shellState;
    QSizeF compact;
    QSizeF expanded;
    double scaleX = 1;
    double scaleY = 1;
    std::optional<QSizeF> tabTransitionCanvasSize;
    friend bool operator==(const CanvasInputs &, const CanvasInputs &) = default;
};
// The frame the content is laid out in: the collapsed shell (with hover
// room while the pointer plays with it), the largest the opening spring
// reaches while opening, the tab-transition canvas or the open size after.
QSizeF canvasSize(const CanvasInputs &inputs);

// The pill's corner radius: from half the capsule's shorter side at morph 0
// to `expandedCornerRadius` at morph 1, never below 1 nor above half the
// shell's shorter side.
double pillCornerRadius(QSizeF shell, QSizeF compact, double morphProgress, double expandedCornerRadius);

// The outline of a `shell`-sized island hanging from the top centre of
// `frame`, in the frame's coordinates.
QPainterPath outlinePath(const IslandShellVisualStyle &style, QSizeF shell, QSizeF compact, double morphProgress,
                         const QRectF &frame);

// The shell's shadow; invisible without chrome and while the shell collapses.
struct ShellShadow {
    QColor color;
    double radius = 0;
    QPointF offset;

    bool isVisible() const { return color.isValid() && color.alpha() > 0 && radius >= 0; }
    friend bool operator==(const ShellShadow &, const ShellShadow &) = default;
};
ShellShadow shadow(const IslandShellVisualStyle &style, bool rendersChrome, IslandPresentationPhase phase);

// Content is clipped to the outline (and only the outline takes hits) while
// it overflows the shell by no more than half a point.
bool clipsToShape(double overflowHeight);

// Everything the shell view needs for one frame, in the coordinates of the
// view that hosts it (its top edge is the panel's top edge).
struct Frame {
    QSizeF shellSize;     // S
    QSizeF canvasSize;    // K
    double overflow = 0;  // O
    QRectF outerRect;     // (K.w + shadow room) × (K.h + shadow room + O), top-centred
    QRectF contentRect;   // K.w × (K.h + O), top-centred
    QRectF shellRect;     // S, top-centred
    QRectF capsuleRect;   // the capsule size, top-centred
    QPainterPath outline; // the outline in host coordinates
    bool clips = true;
    // Where the shell takes the pointer: the outline, or the whole content
    // rectangle while content overflows.
    QPainterPath hitShape;
};

struct FrameInputs {
    IslandShellVisualStyle style = attachedNotchStyle();
    IslandShellAnimationState state; // the state the outline follows
    CanvasInputs canvas;
    double overflowHeight = 0;
    double hostWidth = 0;
    friend bool operator==(const FrameInputs &, const FrameInputs &) = default;
};
Frame frame(const FrameInputs &inputs);

} // namespace IslandShellGeometry
