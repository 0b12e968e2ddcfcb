/*
 * Turns lyric texts into timed lines, and shifts or merges finished lists. The text parsers share
 * one path: the text is cut into trimmed lines, regexes or a tag scanner pick out the times,
 * strict number parsing refuses malformed values, and a stable sort puts the lines in order. Line
 * times are in milliseconds, but resolveTimeTags() works in seconds and parseQQ() converts them.
 * The only lasting state is the set of regexes, each built on first use.
 */
#include "lyrics/LyricsParser.h"

#include "core/text/IcuRegex.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const IcuRegex &timeRegex()
{
    static const IcuRegex regex(QStringLiteral("\\[(\\d+):(\\d+(?:\\.\\d+)?)\\]"));
    return regex;
}

// Group 1 is the whole run of leading tags, group 2 the words up to "【", group 3 the translation.
// "[00:01][00:05]a【b】" gives two tags, "a" and "b". The lookahead refuses a line whose tags are
// followed by another "[", and backing off to fewer tags cannot get round it, since a "[" follows
// there too.
const IcuRegex &qqLineRegex()
{
    static const IcuRegex regex(
        QStringLiteral("^((?:\\[[+-]?\\d+:\\d+(?:\\.\\d+)?\\])+)(?!\\[)([^【\\n\\r]*)(?:【(.*)】)?"),
        IcuRegex::AnchorsMatchLines);
    return regex;
}

// Group 1 is the line's start and group 3 its body; the length in group 2 must be present but is
// not read.
const IcuRegex &netEaseWordLineRegex()
{
    static const IcuRegex regex(QStringLiteral("^\\[(\\d+),(\\d+)\\](.*)$"));
    return regex;
}

// The third number must be there but is not captured. A unit's text runs up to the next "(", so
// "(1200,300,0)Hel(1500,200,0)lo" yields "Hel" and "lo".
const IcuRegex &netEaseWordUnitRegex()
{
    static const IcuRegex regex(QStringLiteral("\\((\\d+),(\\d+),\\d+\\)([^(]*)"));
    return regex;
}

// The tag must stand alone on its line, in upper or lower case, with an optional sign.
const IcuRegex &offsetRegex()
{
    static const IcuRegex regex(QStringLiteral("^\\[offset:\\s*([+-]?\\d+)\\s*\\]$"),
                                IcuRegex::CaseInsensitive | IcuRegex::AnchorsMatchLines);
    return regex;
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case 0x0B:
    case 0x0C:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isHorizontalSpace(QChar c)
{
    return c.isSpace() && !isLineBreak(c);
}

QStringView trimmedSpaces(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isHorizontalSpace(text[from]))
        ++from;
    while (to > from && isHorizontalSpace(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

// Escaped "\n" become line breaks; the text is trimmed, split at line
// breaks, each line trimmed of spaces; empty lines are dropped.
QList<QStringView> preparedLines(const QString &text, QString &storage)
{
    // The returned views point into storage, so the caller must keep it alive and unchanged while
    // it uses them.
    storage = text;
    storage.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    storage = storage.trimmed();
    QList<QStringView> lines;
    const QStringView all(storage);
    qsizetype start = 0;
    // Running one step past the end closes a last line that has no line break after it.
    for (qsizetype i = 0; i <= all.size(); ++i) {
        if (i == all.size() || isLineBreak(all[i])) {
            const QStringView line = trimmedSpaces(all.mid(start, i - start));
            if (!line.isEmpty())
                lines.append(line);
            start = i + 1;
        }
    }
    return lines;
}

void sortByStart(QList<LyricLine> &lines)
{
    std::stable_sort(lines.begin(), lines.end(),
                     [](const LyricLine &a, const LyricLine &b) { return a.startTimeMS < b.startTimeMS; });
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Whole numbers in [+-]digits form within 64 bits.
std::optional<qint64> integerValue(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        if (!isAsciiDigit(text[i]))
            return std::nullopt;
        const int digit = text[i].unicode() - u'0';
        // Tests for overflow before multiplying. 922337203685477580 may still take a 7, which
        // gives the 64-bit maximum, but an 8 is refused. The magnitude is built as a positive
        // number, so the lowest 64-bit value is refused as well.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

} // namespace

// Checks the form by hand and leaves only the conversion to Qt. Digits on both sides of the point
// are counted together, so "5." and ".5" pass while "." fails; an "e" without digits after it
// fails too.
std::optional<double> LyricsParser::decimalValue(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && isAsciiDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && isAsciiDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        qsizetype exponentDigits = 0;
        while (i < n && isAsciiDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;
    bool ok = false;
    const double value = text.toString().toDouble(&ok);
    // Well-formed text can still be too large for a double, such as "1e999".
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Takes the first two non-empty pieces between colons as minutes and seconds and ignores what
// follows. "01:02.5" gives (1 * 60 + 2.5) * 1000 = 62500.
std::optional<double> LyricsParser::parseTimeTag(QStringView tag)
{
    QStringView pieces[2];
    int count = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= tag.size() && count < 2; ++i) {
        if (i == tag.size() || tag[i] == u':') {
            if (i > start)
                pieces[count++] = tag.mid(start, i - start);
            start = i + 1;
        }
    }
    if (count < 2)
        return std::nullopt;
    const std::optional<double> minutes = decimalValue(pieces[0]);
    const std::optional<double> seconds = decimalValue(pieces[1]);
    if (!minutes || !seconds)
        return std::nullopt;
    const double ms = (*minutes * 60 + *seconds) * 1000;
    if (!std::isfinite(ms))
        return std::nullopt;
    return ms;
}

// Reads time tags until the first bracket that is not one; that bracket stays in the words.
// "[00:10][00:20]la" gives "la" at 10000 and at 20000. A line without a leading time tag or
// without words gives nothing.
QList<LyricLine> LyricsParser::parseLRCLine(QStringView line)
{
    if (!line.startsWith(u'['))
        return {};
    const qsizetype close = line.indexOf(u']');
    if (close < 0)
        return {};
    const std::optional<double> first = parseTimeTag(line.mid(1, close - 1));
    if (!first)
        return {};
    QList<double> times{*first};
    QStringView rest = line.mid(close + 1).trimmed();
    while (rest.startsWith(u'[')) {
        const qsizetype end = rest.indexOf(u']');
        if (end < 0)
            break;
        const std::optional<double> time = parseTimeTag(rest.mid(1, end - 1));
        if (!time)
            break;
        times.append(*time);
        rest = rest.mid(end + 1).trimmed();
    }
    const QString words = rest.trimmed().toString();
    if (words.isEmpty())
        return {};
    QList<LyricLine> lines;
    lines.reserve(times.size());
    for (double time : times) {
        LyricLine lyric;
        lyric.startTimeMS = time;
        lyric.words = words;
        lines.append(std::move(lyric));
    }
    return lines;
}

QList<LyricLine> LyricsParser::parseNetEase(const QString &text)
{
    QString storage;
    QList<LyricLine> result;
    for (const QStringView line : preparedLines(text, storage)) {
        // A line bracketed from end to end goes on only if it holds a time tag: "[by:x]" stops
        // here, while "[00:10][chorus]" passes and keeps "[chorus]" as its words.
        if (line.startsWith(u'[') && line.endsWith(u']') && !line.contains(u"]:")) {
            const QString copy = line.toString();
            if (!timeRegex().containsMatchIn(copy))
                continue;
        }
        result.append(parseLRCLine(line));
    }
    sortByStart(result);
    return result;
}

// Times are already in milliseconds. "[1000,500](1000,200,0)Hi(1200,300,0) you" becomes one line
// at 1000 with the words "Hi you" and two units.
QList<LyricLine> LyricsParser::parseNetEaseWord(const QString &text)
{
    QString storage;
    QList<LyricLine> result;
    for (const QStringView view : preparedLines(text, storage)) {
        const QString line = view.toString();
        IcuRegex::Matcher lineMatch(netEaseWordLineRegex(), line);
        if (!lineMatch.matchesWhole())
            continue;
        const std::optional<double> lineStart = decimalValue(lineMatch.capturedView(1));
        if (!lineStart)
            continue;
        const QString body = lineMatch.captured(3);
        QList<LyricTimedUnit> units;
        QString joined;
        IcuRegex::Matcher unitMatch(netEaseWordUnitRegex(), body);
        while (unitMatch.findNext()) {
            const std::optional<double> start = decimalValue(unitMatch.capturedView(1));
            const std::optional<double> duration = decimalValue(unitMatch.capturedView(2));
            const QString unitText = unitMatch.captured(3);
            // A skipped unit is left out of both the words and the units, so the words are exactly
            // the unit texts joined. They are stored untrimmed for the same reason.
            if (!start || !duration || unitText.isEmpty())
                continue;
            joined += unitText;
            units.append(LyricTimedUnit{unitText, *start, *duration});
        }
        if (units.isEmpty() || joined.trimmed().isEmpty())
            continue;
        LyricLine lyric;
        lyric.startTimeMS = *lineStart;
        lyric.words = joined;
        lyric.timedUnits = std::move(units);
        result.append(std::move(lyric));
    }
    sortByStart(result);
    return result;
}

// Finds tags anywhere in the text and skips one whose numbers do not parse; "[01:02.5]" gives
// 62.5.
QList<double> LyricsParser::resolveTimeTags(const QString &text)
{
    QList<double> times;
    IcuRegex::Matcher match(timeRegex(), text);
    while (match.findNext()) {
        const std::optional<double> minutes = decimalValue(match.capturedView(1));
        const std::optional<double> seconds = decimalValue(match.capturedView(2));
        if (!minutes || !seconds)
            continue;
        times.append(*minutes * 60 + *seconds);
    }
    return times;
}

QList<LyricLine> LyricsParser::parseQQ(const QString &text)
{
    QString storage;
    QList<LyricLine> result;
    for (const QStringView view : preparedLines(text, storage)) {
        const QString line = view.toString();
        IcuRegex::Matcher match(qqLineRegex(), line);
        if (!match.findNext())
            continue;
        const QList<double> times = resolveTimeTags(match.captured(1));
        const QString words = match.capturedView(2).trimmed().toString();
        std::optional<QString> translation;
        if (match.hasGroup(3)) {
            const QString trimmed = match.capturedView(3).trimmed().toString();
            if (!trimmed.isEmpty())
                translation = trimmed;
        }
        // A line with only a translation is kept, with empty words; a blank "【 】" counts as no
        // translation.
        if (words.isEmpty() && !translation)
            continue;
        // Each tag gets its own line with the same words and translation, so a repeated chorus
        // appears at every one of its times.
        for (double time : times) {
            LyricLine lyric;
            lyric.startTimeMS = time * 1000;
            lyric.words = words;
            lyric.translation = translation;
            result.append(std::move(lyric));
        }
    }
    sortByStart(result);
    return result;
}

QList<LyricLine> LyricsParser::applyingOffset(const QString &text, const QList<LyricLine> &lines)
{
    IcuRegex::Matcher match(offsetRegex(), text);
    // Only the first offset tag counts. If it is absent, out of range or zero, the lines come back
    // as they are, ids included.
    if (!match.findNext())
        return lines;
    const std::optional<qint64> parsed = integerValue(match.capturedView(1));
    if (!parsed || *parsed == 0)
        return lines;
    const double offset = double(*parsed);
    QList<LyricLine> shifted;
    shifted.reserve(lines.size());
    for (const LyricLine &line : lines) {
        LyricLine moved = line;
        moved.id = QUuid::createUuid();
        // An offset of -500 moves 2000 to 1500 and 300 to 0; a positive one makes lines later.
        // Word units move by the same amount and keep their durations.
        moved.startTimeMS = std::max(line.startTimeMS + offset, 0.0);
        if (moved.timedUnits) {
            for (LyricTimedUnit &unit : *moved.timedUnits)
                unit.startTimeMS = std::max(unit.startTimeMS + offset, 0.0);
        }
        shifted.append(std::move(moved));
    }
    return shifted;
}

// Both lists must be sorted by start. Each original line comes out once, in order, and a
// translation line is used at most once. With a threshold of 100, originals at 1000 and 5000 and
// translations at 1040, 3000 and 5020 pair 1000 with 1040, pass over 3000, then pair 5000 with
// 5020.
QList<LyricLine> LyricsParser::merge(const QList<LyricLine> &original, const QList<LyricLine> &translation,
                                     double thresholdMS)
{
    QList<LyricLine> result;
    result.reserve(original.size());
    qsizetype i = 0;
    qsizetype j = 0;
    while (j < original.size()) {
        if (i >= translation.size()) {
            for (; j < original.size(); ++j)
                result.append(original[j]);
            break;
        }
        const double f = original[j].startTimeMS;
        const double g = translation[i].startTimeMS;
        // The first translation within the threshold is taken, not the nearest, and it replaces a
        // translation the line already had.
        if (std::abs(f - g) < thresholdMS) {
            LyricLine line = original[j];
            line.translation = translation[i].words;
            result.append(std::move(line));
            ++i;
            ++j;
        } else if (f < g) {
            result.append(original[j]);
            ++j;
        } else {
            ++i;
        }
    }
    return result;
}
