#pragma once

#include <QList>
#include <QRectF>

#include <memory>

// One window as the full-screen test sees it. Bounds are in Qt's global
// logical coordinates (origin at the top left, y downward).
struct ScreenWindowInfo {
    qint64 processId = -1;
    QRectF bounds;
    // An ordinary application window (not a dock, desktop, notification...).
    bool isNormalLayer = true;
    // The window manager reports the window as full screen.
    bool isFullScreenState = false;
};

// Answers whether an application has a full-screen window on a screen.
class FullScreenDetector {
public:
    virtual ~FullScreenDetector() = default;

    // The windows shown on the current workspace, topmost last.
    virtual QList<ScreenWindowInfo> onScreenWindows() const = 0;

    // Largest difference (in points) between a window's bounds and the
    // screen's frame that still counts as covering the screen.
    static constexpr double tolerance = 4.0;

    // Whether `window` belongs to `processId`, is an ordinary window and
    // covers `screenFrame`: each of x, y, width and height within the
    // tolerance, or in the window manager's full-screen state with its
    // centre on that screen.
    static bool coversScreen(const ScreenWindowInfo &window, qint64 processId, const QRectF &screenFrame);

    bool hasFullScreenWindow(qint64 processId, const QRectF &screenFrame) const;

    // The platform's detector (the X11 client list on Linux; none elsewhere).
    static std::unique_ptr<FullScreenDetector> create();
};
