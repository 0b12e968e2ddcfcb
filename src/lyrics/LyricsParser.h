#pragma once

#include "lyrics/LyricsModels.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Turns the lyric texts of the web services into lines sorted by start
// (stable). Pure functions; malformed input gives fewer or no lines.
// Every line made here has a fresh id and no source.
class LyricsParser {
public:
    LyricsParser() = delete;

    // Line-timed lyrics, one or more time tags per line.
    static QList<LyricLine> parseNetEase(const QString &text);
    // Word-timed lines "[start,duration](start,duration,0)text(…)text".
    static QList<LyricLine> parseNetEaseWord(const QString &text);
    // QQ Music lines with an optional translation in 【】.
    static QList<LyricLine> parseQQ(const QString &text);
    // Shifts the lines by the text's "[offset:±ms]" tag, times clamped at 0.
    static QList<LyricLine> applyingOffset(const QString &text, const QList<LyricLine> &lines);
    // Attaches each translation line to the main line whose start differs
    // by less than `thresholdMS`, walking both lists once.
    static QList<LyricLine> merge(const QList<LyricLine> &original, const QList<LyricLine> &translation,
                                  double thresholdMS);

    // One text line to lines (one per time tag).
    static QList<LyricLine> parseLRCLine(QStringView line);
    // The text between "[" and "]" to milliseconds.
    static std::optional<double> parseTimeTag(QStringView tag);
    // Every "[mm:ss.xx]" in the text, in seconds.
    static QList<double> resolveTimeTags(const QString &text);
    // A decimal number (sign, digits, fraction, exponent) and nothing else;
    // "inf", "nan", hex and surrounding space are refused.
    static std::optional<double> decimalValue(QStringView text);
};
