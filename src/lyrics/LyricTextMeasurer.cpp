/*
 * Measures lyric lines with Qt fonts and turns a playback time into a revealed width. layout()
 * sets a line as one unbroken text line and records where each timed unit starts and how wide it
 * is; revealedWidth() later combines those offsets with the line's reveal state. Results are kept
 * in function-local static caches without locking, so callers must stay on one thread.
 */
#include "lyrics/LyricTextMeasurer.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// The unit ranges belong to the key, since the same text split differently needs different unit
// offsets.
struct LayoutKey {
    QString text;
    QString fontKey;
    double fontSize = 0;
    QList<LyricTextRange> ranges;
    friend bool operator==(const LayoutKey &, const LayoutKey &) = default;
};

size_t qHash(const LayoutKey &key, size_t seed = 0)
{
    QtPrivate::QHashCombine hash;
    seed = hash(seed, key.text);
    seed = hash(seed, key.fontKey);
    seed = hash(seed, key.fontSize);
    for (const LyricTextRange &r : key.ranges) {
        seed = hash(seed, r.lower);
        seed = hash(seed, r.upper);
    }
    return seed;
}

QHash<QString, double> &widthCache()
{
    static QHash<QString, double> cache;
    return cache;
}

QHash<LayoutKey, LyricTextLayout> &layoutCache()
{
    static QHash<LayoutKey, LyricTextLayout> cache;
    return cache;
}

// Gives whole sizes a decimal part: 14 becomes "14.0", while 13.5 and exponent forms stay as they
// are.
QString sizeText(double size)
{
    QString text = QString::number(size, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && std::isfinite(size))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

double LyricTextLayout::revealedWidth(double t, const EstimatedLyricLine &line) const
{
    const LyricRevealState state = line.revealState(t);
    if (state.isComplete)
        return totalWidth;
    double w = 0;
    for (const LyricUnitLayout &unit : units) {
        if (unit.range.upper <= state.revealedLength)
            w = std::max(w, unit.minX + unit.width);
    }
    // The active unit adds its sung share. With finished units ending at 20 and an active unit
    // that starts at 20, is 30 wide and half sung, the result is 35.
    if (state.activeRange) {
        for (const LyricUnitLayout &unit : units) {
            if (unit.range == *state.activeRange) {
                w = std::max(w, unit.minX + unit.width * state.activeProgress);
                break;
            }
        }
    }
    if (!(w > 0))
        w = 0;
    return std::min(w, totalWidth);
}

namespace LyricTextMeasurer {

QFont systemFont(double size, QFont::Weight weight, FontDesign design)
{
    return AppFonts::font(size, weight, design);
}

LyricTextLayout layout(const EstimatedLyricLine &line, double fontSize, QFont::Weight weight, FontDesign design)
{
    const QFont font = systemFont(fontSize, weight, design);
    LayoutKey key{line.text, font.key(), fontSize, {}};
    key.ranges.reserve(line.units.size());
    for (const EstimatedLyricUnit &unit : line.units)
        key.ranges.append(unit.range);
    auto &cache = layoutCache();
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;

    QTextLayout textLayout(line.text, font);
    textLayout.beginLayout();
    QTextLine textLine = textLayout.createLine();
    // The very large width keeps the text from wrapping, so the offsets read below lie on this one
    // line.
    if (textLine.isValid())
        textLine.setLineWidth(1e6);
    textLayout.endLayout();

    LyricTextLayout result;
    const double natural = textLine.isValid() ? textLine.naturalTextWidth() : 0;
    result.totalWidth = std::max(std::ceil(natural), 1.0);
    const int length = int(line.text.size());
    for (const EstimatedLyricUnit &unit : line.units) {
        // Offsets are clamped before Qt is asked, but the stored range stays as given, because
        // revealedWidth() matches it against the active range.
        const int lower = std::clamp(unit.range.lower, 0, length);
        const int upper = std::clamp(unit.range.upper, 0, length);
        const double minX = textLine.isValid() ? textLine.cursorToX(lower) : 0;
        const double maxX = textLine.isValid() ? textLine.cursorToX(upper) : 0;
        // In right-to-left text x falls as the offset grows; the difference is then held at 0.
        result.units.append({unit.range, minX, std::max(maxX - minX, 0.0)});
    }
    // Emptying comes before the insert, so the count never passes the limit.
    if (cache.size() >= cacheLimit)
        cache.clear();
    cache.insert(key, result);
    return result;
}

// The text comes last, so a "|" inside it cannot be mistaken for a separator.
QString widthKey(const QString &text, double fontSize, FontDesign design)
{
    return sizeText(fontSize) + QLatin1Char('|')
        + (design == FontDesign::rounded ? QStringLiteral("rounded") : QStringLiteral("standard")) + QLatin1Char('|')
        + text;
}

double width(const QString &text, double fontSize, FontDesign design)
{
    const QString key = widthKey(text, fontSize, design);
    auto &cache = widthCache();
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const QFont font = systemFont(fontSize, QFont::DemiBold, design);
    const double value = std::ceil(QFontMetricsF(font).horizontalAdvance(text));
    if (cache.size() >= cacheLimit)
        cache.clear();
    cache.insert(key, value);
    return value;
}

int widthCacheCount()
{
    return int(widthCache().size());
}

int layoutCacheCount()
{
    return int(layoutCache().size());
}

void resetCaches()
{
    widthCache().clear();
    layoutCache().clear();
}

} // namespace LyricTextMeasurer
