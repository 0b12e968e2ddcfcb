/*
 * Decides from window bounds and window-manager state whether a process fills a screen, stopping
 * at the first window that passes.
 */
#include "platform/FullScreenDetector.h"

#include <cmath>

bool FullScreenDetector::coversScreen(const ScreenWindowInfo &window, qint64 processId, const QRectF &screenFrame)
{
    if (window.processId != processId || !window.isNormalLayer)
        return false;
    const QRectF &b = window.bounds;
    // Strict comparison: with a tolerance of 4, a width off by 3.9 matches, one off by 4 does not.
    const bool matches = std::abs(b.width() - screenFrame.width()) < tolerance
                         && std::abs(b.height() - screenFrame.height()) < tolerance
                         && std::abs(b.left() - screenFrame.left()) < tolerance
                         && std::abs(b.top() - screenFrame.top()) < tolerance;
    if (matches)
        return true;
    // Full-screen bounds may differ from the frame, so the centre decides which screen the window
    // counts for.
    return window.isFullScreenState && !b.isEmpty() && screenFrame.contains(b.center());
}

bool FullScreenDetector::hasFullScreenWindow(qint64 processId, const QRectF &screenFrame) const
{
    const QList<ScreenWindowInfo> windows = onScreenWindows();
    for (const ScreenWindowInfo &window : windows) {
        if (coversScreen(window, processId, screenFrame))
            return true;
    }
    return false;
}
