#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Where the user left the clipboard popup. Geometry is in the island's
// screen coordinates (ScreenCoordinateSpace: origin at the bottom-left of
// the primary screen, y growing upward; a frame's origin is its bottom-left
// corner).
struct ClipboardPopupPlacement {
    double originX = 0;
    double originY = 0;
    // Position in the screen's usable area, 0 (left/bottom) to 1.
    double relativeX = 0.5;
    double relativeY = 0.62;
    // The screen's visible frame when captured.
    double screenVisibleWidth = 0;
    double screenVisibleHeight = 0;
    std::optional<quint32> screenDisplayID;

    static inline const char *defaultsKey = "tarrowin.clipboard.popupPlacement.v1";

    // JSON object; "screenDisplayID" is left out when absent.
    QByteArray toJson() const;
    // Nothing when a required number is missing or mistyped.
    static std::optional<ClipboardPopupPlacement> fromJson(const QByteArray &json);

    friend bool operator==(const ClipboardPopupPlacement &, const ClipboardPopupPlacement &) = default;
};

// One screen as the popup placement sees it.
struct ClipboardPopupScreenDescriptor {
    std::optional<quint32> displayID;
    QRectF frame;
    QRectF visibleFrame;

    // The display number of a screen: the first 32 bits of its display
    // identifier (a UUID text), else an FNV-1a hash of its output name, else
    // nothing.
    static std::optional<quint32> displayNumber(const QString &displayIdentifier, const QString &outputName);

    friend bool operator==(const ClipboardPopupScreenDescriptor &, const ClipboardPopupScreenDescriptor &) = default;
};

// The popup's geometry rules: pure functions.
namespace ClipboardPopupPlacementResolver {
constexpr double edgeInset = 12;
constexpr double defaultRelativeX = 0.5;
constexpr double defaultRelativeY = 0.62;
constexpr double sizeTolerance = 1;

// The visible frame inset by 12 on each side (the visible frame itself when
// that leaves nothing).
QRectF usableArea(const QRectF &visibleFrame);
QRectF defaultFrame(const QSizeF &panelSize, const QRectF &visibleFrame);
QRectF resolveFrame(const std::optional<ClipboardPopupPlacement> &savedPlacement, const QSizeF &panelSize,
                    const QList<ClipboardPopupScreenDescriptor> &screens,
                    const ClipboardPopupScreenDescriptor &fallbackScreen);
ClipboardPopupPlacement capture(const QRectF &frame, const ClipboardPopupScreenDescriptor &screen);
} // namespace ClipboardPopupPlacementResolver
