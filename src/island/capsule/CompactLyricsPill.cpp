/*
 * Derives the lyrics pill's sizes from its height and paints the level bars and the cover
 * placeholder. The functions keep no changing state: levels come from a time passed in, barHeight
 * turns them into pixels and paintBars centres the result, so a caller repaints with a newer time
 * to get motion.
 */
#include "island/capsule/CompactLyricsPill.h"

#include "kit/AppColor.h"
#include "kit/SymbolRegistry.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace CompactLyricsPill {

Metrics metrics(double height)
{
    // Padding depends on the artwork size, so that is clamped first. Height 32 gives artwork 22,
    // bars 14 and padding (32 − 22) / 2 + 3 = 8; height 20 gives 14, 8.8 and 6.
    Metrics m;
    m.artworkSize = std::min(std::max(height - 6, 13.0), 22.0);
    m.barMaxHeight = std::min(std::max(0.44 * height, 8.0), 14.0);
    m.horizontalPadding = std::max(std::min((height - m.artworkSize) * 0.5 + 3, 10.0), 6.0);
    return m;
}

double artworkCornerRadius(double size)
{
    return std::max(std::min(0.28 * size, 6.0), 3.5);
}

double fallbackFontSize(double lyricFontSize)
{
    return std::min(lyricFontSize, 11.0);
}

bool barsAnimate(bool playing, bool visible, bool reduceMotion)
{
    return playing && visible && !reduceMotion;
}

double referenceSeconds(const QDateTime &time)
{
    // Built once; the difference is whole milliseconds, and times before the reference come out
    // negative.
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return reference.msecsTo(time) / 1000.0;
}

std::array<double, 3> barLevels(bool animating, double t)
{
    if (!animating)
        return {0.4, 0.72, 0.5};
    // Maps a sine from −1..1 to 0.28..1. The differing speeds and phases keep the three bars from
    // moving in step.
    auto level = [](double s) { return (s + 1) * 0.5 * 0.72 + 0.28; };
    return {level(std::sin(4.6 * t)), level(std::sin(5.4 * t + 1.9)), level(std::sin(4.1 * t + 3.5))};
}

double barHeight(double level, double maximum)
{
    return std::max(maximum * std::min(std::max(level, 0.24), 1.0), minimumBarHeight);
}

QColor barColor(bool playing)
{
    return playing ? QColor::fromRgbF(0.24f, 0.90f, 0.52f, 0.88f) : whiteColor(0.38);
}

void paintBars(QPainter &painter, const QRectF &rect, const std::array<double, 3> &levels, double maximum,
               bool playing)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(barColor(playing));
    // 3 × 2 + 2 × 1.8 = 9.6, which fits the 10-wide stack.
    const double total = 3 * barWidth + 2 * barSpacing;
    double x = rect.center().x() - total / 2;
    for (double level : levels) {
        const double h = barHeight(level, maximum);
        painter.drawRoundedRect(QRectF(x, rect.center().y() - h / 2, barWidth, h), barWidth / 2, barWidth / 2);
        x += barWidth + barSpacing;
    }
    painter.restore();
}

void paintArtworkPlaceholder(QPainter &painter, const QRectF &rect, bool isLive)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, whiteColor(isLive ? 0.18f : 0.10f));
    gradient.setColorAt(1, whiteColor(isLive ? 0.08f : 0.04f));
    // Fills the plain rectangle; rounded corners need a clip set by the caller.
    painter.fillRect(rect, gradient);
    const double side = rect.width() * 0.5;
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(side, rect.center()), QStringLiteral("music.note"),
                          whiteColor(isLive ? 0.8f : 0.45f));
    painter.restore();
}

} // namespace CompactLyricsPill
