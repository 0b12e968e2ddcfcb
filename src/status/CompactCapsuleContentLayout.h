#pragma once

#include "core/settings/SettingsHomeSideIcon.h"

#include <QColor>
#include <QString>

#include <optional>

// The layout decisions of the collapsed capsule's content: which layout a
// screen gets, where the two side zones lie, what each side icon draws, the
// meter bars and the capsule's own network figures. Lengths are points in the
// capsule's coordinates (x from its left edge). Pure functions.
namespace CompactCapsuleContentLayout {

// The two zones left and right of the camera.
enum class SideZone { left, right };
// What the zones hold: the status icons or the lyric lines.
enum class SideZonePlacement { status, lyrics };

// A horizontal span of the capsule.
struct SideRegion {
    double start = 0;
    double end = 0;

    double width() const { return end - start; }
    double midX() const { return (start + end) / 2; }
    // The frame width a zone's content gets: never below 1.
    double frameWidth() const { return width() > 1 ? width() : 1; }

    friend bool operator==(const SideRegion &, const SideRegion &) = default;
};

// The capsule's measures, as the screen's notch geometry gives them.
struct CapsuleMeasures {
    bool hasNotch = false;
    double cameraZoneWidth = 0;
    double sideWidth = 0;
    double totalWidth = 0;
    double height = 0;
};

// Side zones around the camera when the screen has a notch or a camera zone
// wider than half a point; otherwise the content runs across a floating pill.
bool usesSideZoneLayout(const CapsuleMeasures &measures);

// The inset of the status contents from the capsule's outer edges.
double statusOuterContentInset(double totalWidth, double sideWidth);
double outerInset(SideZonePlacement placement, double totalWidth, double sideWidth);
SideRegion sideRegion(SideZone zone, SideZonePlacement placement, const CapsuleMeasures &measures);

// ---- side icons in a side zone -----------------------------------------------

enum class SideStatusContent {
    clear,         // nothing
    meter,         // label, text and bar (cpu, memory, disk)
    network,       // upload over download
    symbolAndText, // symbol, then the status text
};
SideStatusContent sideStatusContent(SettingsHomeSideIcon icon, bool isMuted);

// "CPU", "MEM" or "DSK"; empty for other icons.
QString meterLabel(SettingsHomeSideIcon icon);

inline constexpr double meterBarWidth = 34;
inline constexpr double meterBarHeight = 2.5;
inline constexpr double meterMinimumFill = 4;
// The status text without "%" as a share of 100, within 0…1 (0 when it is not
// a number or not above 0).
double meterFillFraction(const QString &statusText);
// max(barWidth × fraction, 4).
double meterFillWidth(const QString &statusText, double barWidth = meterBarWidth);

// ---- the floating pill ---------------------------------------------------------

// Whether a side shows on the pill: not `none`, and `mute` only while muted.
bool isShownOnPill(SettingsHomeSideIcon icon, bool isMuted);

enum class PillStatusContent { both, leftOnly, rightOnly, idleDot };
PillStatusContent pillStatusContent(SettingsHomeSideIcon left, SettingsHomeSideIcon right, bool isMuted);

inline constexpr double pillHorizontalInset = 10;
inline constexpr double pillItemSpacing = 8;
inline constexpr double pillDividerWidth = 0.75;
double pillDividerHeight(double height);
double idleDotDiameter(double height);
// Symbol size of the "symbol and text" variant on the pill.
double pillSymbolSize(double height);

// ---- network figures -----------------------------------------------------------

enum class SpeedTextStyle { sideZone, pill };
// "1K/s", "1.0M/s", "2.0G/s" in a side zone; the same without "/s" on the pill.
QString compactShortSpeedText(quint64 bytesPerSecond, SpeedTextStyle style);

// Green of the upload arrow.
QColor uploadColor();

// ---- lyric lines ----------------------------------------------------------------

// Whether a lyric line is drawn as playing: the playback plays and the line
// being sung is the line's own (both absent counts as the same).
bool lyricLineIsPlaying(bool isPlaying, std::optional<int> activeLyricSourceIndex,
                        std::optional<int> lineSourceIndex);

} // namespace CompactCapsuleContentLayout
