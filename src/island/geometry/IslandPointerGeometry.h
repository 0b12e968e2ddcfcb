#pragma once

#include "island/model/IslandModelTypes.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Where the island is under the pointer. Unless a function says "widget",
// points and rectangles are in the island's screen coordinates (y grows
// upward, see ScreenCoordinateSpace), and a rectangle contains the points on
// its lower and left edges but not those on its upper and right edges.
namespace IslandPointerGeometry {

// Tolerances around the island, the tab-transition rectangles and the
// file-drop chooser after a drop.
inline constexpr double islandTolerance = 2;
inline constexpr double tabTransitionTolerance = 4;
inline constexpr double fileDropSuppressionTolerance = 8;
// Half the width of the corridor's segment through the pointer's origin.
inline constexpr double corridorHalfWidth = 8;
// The top band of the panel that drag images never rise into.
inline constexpr double dragImageTopBand = 46;

// `r` contains `p` (lower and left edges in, upper and right edges out).
bool contains(const QRectF &r, const QPointF &p);
// `r` grown by `d` on every side.
QRectF grown(const QRectF &r, double d);

// The rectangle of `size` hanging from the top edge of `panelFrame`,
// centred horizontally.
QRectF topCentredRect(const QRectF &panelFrame, QSizeF size);

// The same in widget coordinates (y grows downward): hanging from the top
// of `bounds`.
QRectF topCentredWidgetRect(const QRectF &bounds, QSizeF size);

// What the pointer tests need of the island's state.
struct ShellState {
    IslandPresentationPhase presentationPhase = IslandPresentationPhase::collapsed;
    bool isFileDropChooserVisible = false;
    QSizeF compactCapsuleSize;
    // IslandShellLayout::contentSize of the selected tab.
    QSizeF selectedTabContentSize;
    // Set while a tab switch animates.
    std::optional<QSizeF> tabTransitionCanvasSize;
    double expandedContentOverflowHeight = 0;
    // A floating panel that belongs to the island (screen coordinates).
    std::optional<QRectF> externalInteractiveFrame;
};

// The top-centred rectangle of `size`, extended downward by the content's
// overflow while the island is not collapsed.
QRectF interactiveShellRect(const QRectF &panelFrame, QSizeF size, const ShellState &state);

// The rectangle the visible island occupies now: the chooser's 560 × 176
// while it shows; the capsule while collapsed; the selected tab's shell with
// the opening overshoot (IslandShellReach) while the shell grows or its content
// loads; else the tab-transition canvas or the selected tab's shell.
QRectF currentInteractiveShellRect(const QRectF &panelFrame, const ShellState &state);

// Where a file drag may open the chooser: the current shell rectangle, while
// collapsed (chooser hidden) widened by 12 on each side and lengthened by 24
// downward.
QRectF fileDropActivationRect(const QRectF &panelFrame, const ShellState &state);

// The area the pointer must leave after a drop closed the island before the
// capsule reacts to hover again: the chooser's rectangle grown by 8
// (576 × 192).
QRectF fileDropHoverSuppressionRect(const QRectF &panelFrame);

// Files page: a drop at `point` (widget coordinates) lands in the shelf when
// it lies in `shell` below its top band of `topInset`.
bool filePageAcceptsDrop(const QRectF &shell, const QPointF &point, double topInset);

// A drag image frame (widget coordinates) moved down so that it never rises
// into the top 46 of `bounds`.
QRectF dragImageFrame(const QRectF &frame, const QRectF &bounds);

// The pointer's hold on the open island while the shell changes size on a
// tab switch.
struct TabTransitionOwnership {
    QPointF origin;
    QRectF targetRect; // the new shell, grown by 4

    friend bool operator==(const TabTransitionOwnership &, const TabTransitionOwnership &) = default;
};

// Starts the hold when the pointer lies on the old shell (`retaining`, grown
// by 4) but not on the new one (`target`, grown by 4); none otherwise.
std::optional<TabTransitionOwnership> beginTabTransitionPointerOwnership(const QPointF &pointer,
                                                                         const QRectF &retaining,
                                                                         const QRectF &target);

// Whether `p` lies in the trapezoid between a 16-wide segment through
// `origin`, parallel to the near edge of `targetRect`, and that edge
// (boundary included). False when `origin` lies inside `targetRect`.
bool tabTransitionIntentCorridorContains(const QPointF &p, const QPointF &origin, const QRectF &targetRect);

// The hold keeps the island open: the pointer has not reached the target
// yet and is still inside the corridor. When false, the hold ends.
bool tabTransitionHolds(const QPointF &p, const TabTransitionOwnership &ownership);

} // namespace IslandPointerGeometry

// The capsule's outline for hit testing: the floating pill (corner radius
// half the smaller side) or the notch outline at morph 0, built once per
// capsule size and outline kind and answered from the cache after that.
class CompactCapsuleOutline {
public:
    // The outline in the capsule's own rectangle (0, 0, w, h), y downward.
    static QPainterPath buildPath(QSizeF capsuleSize, bool floatingPill);

    // The cached outline of `capsuleSize` and kind.
    const QPainterPath &path(QSizeF capsuleSize, bool floatingPill);

    // Whether `screenPoint` lies on the capsule top-centred in `panelFrame`
    // (island screen coordinates).
    bool contains(const QPointF &screenPoint, const QRectF &panelFrame, QSizeF capsuleSize, bool floatingPill);

    // The same in widget coordinates: the capsule top-centred in `bounds`.
    bool containsInWidget(const QPointF &point, const QRectF &bounds, QSizeF capsuleSize, bool floatingPill);

private:
    struct Key {
        QSizeF size;
        bool floatingPill = false;
        bool operator==(const Key &other) const
        {
            return size.width() == other.size.width() && size.height() == other.size.height() &&
                   floatingPill == other.floatingPill;
        }
    };
    std::optional<Key> m_key;
    QPainterPath m_path;
};

namespace IslandPointerGeometry {

// Whether the pointer `p` is on the island: the capsule outline while
// collapsed; otherwise the external interactive frame (grown by 2), the
// whole panel (grown by 2) while content overflows below the shell, or the
// current shell rectangle (grown by 2).
bool isPointerInsidePanel(const QPointF &p, const QRectF &panelFrame, const ShellState &state,
                          CompactCapsuleOutline &outline, bool floatingPill);

} // namespace IslandPointerGeometry
