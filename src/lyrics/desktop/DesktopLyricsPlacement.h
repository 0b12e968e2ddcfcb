#pragma once

#include "core/settings/SettingsEnums.h"
#include "platform/ScreenDescription.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

class UserDefaults;

// Where the desktop lyrics panel goes, in the island's screen plane (y grows
// upward; a rectangle's y is its lower edge). Pure, so every rule is tested
// without a window.
namespace DesktopLyricsPlacement {

inline constexpr double margin = 28;
inline constexpr double normalizedHeight = 260;
inline constexpr const char *originXKey = "desktopLyrics.windowOrigin.x";
inline constexpr const char *originYKey = "desktopLyrics.windowOrigin.y";

// 188 for three lines, 260 for five.
double panelHeight(DesktopLyricsLineCount count);
// 108 for three lines, 180 for five.
double stackHeight(DesktopLyricsLineCount count);

// Where the lyrics show outside the capsule.
enum class Presentation { hidden, desktop, menuBar };
Presentation presentation(bool isIslandEnabled, bool isLive, bool showDesktopLyrics, LyricsPresentationMode mode);

QPointF defaultOrigin(DesktopLyricsPosition position, QSizeF size, const QRectF &visibleFrame);

// The screens and which one the panel prefers (its own, else the pointer's,
// else the main one; -1 for none).
struct Screens {
    QList<ScreenDescription> screens;
    int preferred = -1;
    int main = -1;
    const ScreenDescription *preferredOrMain() const;
};
// Keeps a rectangle of `size` at `origin` inside the visible frame of the
// screen holding its centre, else touching it, else the preferred or main
// screen; unchanged with no screen.
QPointF clampedOrigin(QPointF origin, QSizeF size, const Screens &screens);

// The stored position, converted for a panel `height` tall (both keys must
// be there), writing it, and erasing it.
std::optional<QPointF> savedOrigin(const UserDefaults &defaults, double height);
void saveOrigin(UserDefaults &defaults, QPointF origin, double height);
void eraseOrigin(UserDefaults &defaults);

// The band in which the pointer hides the lyrics: the panel's full width,
// min(stack height, panel height) tall, centred vertically.
QRectF hoverRegion(const QRectF &panelFrame, DesktopLyricsLineCount count);

// The frame after the content width or line count changed, or none when the
// panel keeps its frame. `availableWidth` is the visible width of the
// panel's screen (none without a screen).
std::optional<QRectF> resizedFrame(const QRectF &current, double contentWidth, std::optional<double> availableWidth,
                                   DesktopLyricsLineCount count, DesktopLyricsPosition position,
                                   std::optional<QPointF> savedOriginForNewHeight, const Screens &screens);

} // namespace DesktopLyricsPlacement
