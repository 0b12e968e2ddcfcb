/*
 * Computes where the collapsed capsule's content lies and what each side draws, from the capsule's
 * measures and the chosen icons. In the side zone layout an outer inset feeds sideRegion, which
 * cuts the capsule into a span on each side of the camera. On the pill, the visibility of both
 * icons together picks one arrangement. No state is kept, so the functions can be called in any
 * order.
 */
#include "status/CompactCapsuleContentLayout.h"

#include <algorithm>
#include <cmath>

namespace CompactCapsuleContentLayout {

bool usesSideZoneLayout(const CapsuleMeasures &measures)
{
    return measures.hasNotch || measures.cameraZoneWidth > 0.5;
}

double statusOuterContentInset(double totalWidth, double sideWidth)
{
    double a = 0;
    double b = 0;
    // A negative side width leaves both candidates at 0, so there is no inset.
    if (sideWidth >= 0) {
        const double limit = std::max(sideWidth - 1, 0.0);
        a = std::max(std::min({totalWidth * 0.25, 10.0, limit}), 0.0);
        // The larger candidate wins: with a total of 300, a side of 30 gives max(10, 7.8) = 10,
        // and a side of 60 gives max(10, 15.6) = 15.6. The shared limit leaves at least one point
        // of a side wider than 1.
        b = std::min(0.26 * sideWidth, limit);
    }
    return std::max(a, b);
}

double outerInset(SideZonePlacement placement, double totalWidth, double sideWidth)
{
    if (placement == SideZonePlacement::status)
        return statusOuterContentInset(totalWidth, sideWidth);
    return std::min(std::max(sideWidth - 1, 0.0), 14.0);
}

SideRegion sideRegion(SideZone zone, SideZonePlacement placement, const CapsuleMeasures &measures)
{
    const double w = measures.totalWidth;
    const double c = measures.cameraZoneWidth;
    const double inset = outerInset(placement, w, measures.sideWidth);
    double start = 0;
    double end = 0;
    if (zone == SideZone::left) {
        start = std::max(inset, 0.0);
        // A negative camera width would push the two zones across each other, so both then meet at
        // the centre. For a total of 300, a camera of 100 and an inset of 26, the left zone is 26
        // to 100 and the right one 200 to 274.
        end = c < 0 ? w / 2 : w / 2 - c / 2;
    } else {
        start = c < 0 ? w / 2 : std::max(w / 2 + c / 2, 0.0);
        end = w - inset;
    }
    start = std::min(start, w);
    // An inset that reaches past the camera edge would turn the span around; the end is held at
    // least one point after the start. The capsule's width has the last word, so a start at the
    // right edge still gives a width of 0.
    end = std::min(std::max(end, start + 1), w);
    return {start, end};
}

SideStatusContent sideStatusContent(SettingsHomeSideIcon icon, bool isMuted)
{
    switch (icon) {
    case SettingsHomeSideIcon::none:
        return SideStatusContent::clear;
    case SettingsHomeSideIcon::mute:
        return isMuted ? SideStatusContent::symbolAndText : SideStatusContent::clear;
    case SettingsHomeSideIcon::cpu:
    case SettingsHomeSideIcon::memory:
    case SettingsHomeSideIcon::disk:
        return SideStatusContent::meter;
    case SettingsHomeSideIcon::network:
        return SideStatusContent::network;
    default:
        return SideStatusContent::symbolAndText;
    }
}

QString meterLabel(SettingsHomeSideIcon icon)
{
    switch (icon) {
    case SettingsHomeSideIcon::cpu:
        return QStringLiteral("CPU");
    case SettingsHomeSideIcon::memory:
        return QStringLiteral("MEM");
    case SettingsHomeSideIcon::disk:
        return QStringLiteral("DSK");
    default:
        return {};
    }
}

double meterFillFraction(const QString &statusText)
{
    bool ok = false;
    // Works on a copy because remove() edits in place; "45%" becomes 45 and then 0.45.
    const double value = QString(statusText).remove(QLatin1Char('%')).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return 0;
    return std::min(value / 100.0, 1.0);
}

double meterFillWidth(const QString &statusText, double barWidth)
{
    // The minimum applies to an empty or unreadable text too: on a 34 point bar "45%" fills 15.3,
    // while "5%" would give 1.7 and is drawn as 4.
    return std::max(barWidth * meterFillFraction(statusText), meterMinimumFill);
}

bool isShownOnPill(SettingsHomeSideIcon icon, bool isMuted)
{
    if (icon == SettingsHomeSideIcon::none)
        return false;
    if (icon == SettingsHomeSideIcon::mute)
        return isMuted;
    return true;
}

PillStatusContent pillStatusContent(SettingsHomeSideIcon left, SettingsHomeSideIcon right, bool isMuted)
{
    const bool showsLeft = isShownOnPill(left, isMuted);
    const bool showsRight = isShownOnPill(right, isMuted);
    if (showsLeft && showsRight)
        return PillStatusContent::both;
    if (showsLeft)
        return PillStatusContent::leftOnly;
    if (showsRight)
        return PillStatusContent::rightOnly;
    // Reached when neither side shows, for example with `mute` on one side while unmuted and
    // `none` on the other.
    return PillStatusContent::idleDot;
}

double pillDividerHeight(double height)
{
    // Proportional between the bounds: a height of 24 gives 10.56.
    return std::min(std::max(height * 0.44, 8.0), 13.0);
}

double idleDotDiameter(double height)
{
    return std::min(std::max(height * 0.16, 4.0), 5.0);
}

double pillSymbolSize(double height)
{
    return std::min(std::max(height * 0.5, 10.5), 14.0);
}

QString compactShortSpeedText(quint64 bytesPerSecond, SpeedTextStyle style)
{
    const double b = double(bytesPerSecond);
    const bool perSecond = style == SpeedTextStyle::sideZone;
    // Units are decimal and chosen before rounding: 1,500,000 gives "1.5M/s" in a side zone.
    if (bytesPerSecond >= 1'000'000'000)
        return QString::asprintf(perSecond ? "%.1fG/s" : "%.1fG", b / 1e9);
    if (bytesPerSecond >= 1'000'000)
        return QString::asprintf(perSecond ? "%.1fM/s" : "%.1fM", b / 1e6);
    return QString::asprintf(perSecond ? "%.0fK/s" : "%.0fK", b / 1e3);
}

QColor uploadColor()
{
    return QColor::fromRgbF(0.30f, 0.93f, 0.42f, 1.0f);
}

bool lyricLineIsPlaying(bool isPlaying, std::optional<int> activeLyricSourceIndex,
                        std::optional<int> lineSourceIndex)
{
    // Comparing the optionals directly means an absent index never matches a present one, not even
    // 0.
    return isPlaying && activeLyricSourceIndex == lineSourceIndex;
}

} // namespace CompactCapsuleContentLayout
