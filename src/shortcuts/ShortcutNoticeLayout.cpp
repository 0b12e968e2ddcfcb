#include "shortcuts/ShortcutNoticeLayout.h"

#include "core/text/TextNormalization.h"

#include <QFontMetricsF>

#include <algorithm>
#include <optional>
#include <utility>

namespace ShortcutNoticeLayout {
namespace {
constexpr int maxLines = 2;
const QChar ellipsis(0x2026);

// The store's own words in its notices, never broken across lines.
const QString keptWords[] = {QStringLiteral("执行失败"), QStringLiteral("运行失败")};
const QString failedWords = QStringLiteral("执行失败。");

// One line: [start, end) of the text.
using Span = std::pair<int, int>;

// Where a line may break: `words` between two words, `anywhere` wherever
// the line rules allow (inside a word too), both in increasing order.
struct BreakPoints {
    QList<int> words;
    QList<int> anywhere;
};

// Chinese quotes open and close as brackets do: a line may end after a
// closing one and start with an opening one (the line rules of ICU 72 keep
// both to their neighbours, not knowing which way a quote faces).
QList<int> quoteBreaks(const QString &text)
{
    static const QString noBreakBefore = QStringLiteral("。，、；：？！）」』”…");
    static const QString noBreakAfter = QStringLiteral("（「『“");
    QList<int> found;
    for (int at = 1; at < text.size(); ++at) {
        const QChar before = text.at(at - 1), after = text.at(at);
        if ((before == u'”' && !noBreakBefore.contains(after)) || (after == u'“' && !noBreakAfter.contains(before)))
            found.append(at);
    }
    return found;
}

BreakPoints breakPoints(const QString &text)
{
    QList<int> allowed = lineBreakBoundaries(text);
    allowed += quoteBreaks(text);
    std::sort(allowed.begin(), allowed.end());
    allowed.erase(std::unique(allowed.begin(), allowed.end()), allowed.end());
    const QList<int> wordStarts = wordBoundaries(text);
    // The inside of each kept word, [first, last] break positions.
    QList<Span> kept;
    for (const QString &word : keptWords)
        for (qsizetype from = text.indexOf(word); from >= 0; from = text.indexOf(word, from + word.size()))
            kept.append({int(from) + 1, int(from + word.size()) - 1});
    std::sort(kept.begin(), kept.end());
    // All three lists are in increasing order.
    BreakPoints points;
    auto word = wordStarts.cbegin();
    auto keep = kept.cbegin();
    for (int at : std::as_const(allowed)) {
        while (keep != kept.cend() && keep->second < at)
            ++keep;
        if (keep != kept.cend() && keep->first <= at)
            continue; // inside a kept word
        points.anywhere.append(at);
        while (word != wordStarts.cend() && *word < at)
            ++word;
        if (word != wordStarts.cend() && *word == at)
            points.words.append(at);
    }
    return points;
}

// The lines of `text` (at most `most`), each ending at the farthest break
// that fits: between words, else where the line rules allow, else after
// any character (a path wider than the line). Line separators end lines.
QList<Span> lineSpans(const QString &text, const QFontMetricsF &metrics, double width, int most)
{
    const BreakPoints points = breakPoints(text);
    const auto fits = [&](int start, int end) {
        int last = end;
        while (last > start && text.at(last - 1).isSpace())
            --last;
        return metrics.horizontalAdvance(text.mid(start, last - start)) <= width + 0.01;
    };
    // The farthest point of `candidates` inside (start, limit) that fits.
    const auto farthest = [&](const QList<int> &candidates, int start, int limit) {
        int best = -1;
        for (int at : candidates) {
            if (at <= start)
                continue;
            if (at >= limit || !fits(start, at))
                break;
            best = at;
        }
        return best;
    };
    QList<Span> spans;
    int start = 0;
    while (start < text.size() && spans.size() < most) {
        int paragraphEnd = int(text.indexOf(QChar::LineSeparator, start));
        if (paragraphEnd < 0)
            paragraphEnd = int(text.size());
        while (start < paragraphEnd && text.at(start).isSpace())
            ++start;
        if (start == paragraphEnd) { // a blank line takes no line
            start = paragraphEnd + 1;
            continue;
        }
        if (fits(start, paragraphEnd)) {
            spans.append({start, paragraphEnd});
            start = paragraphEnd + 1;
            continue;
        }
        int end = farthest(points.words, start, paragraphEnd);
        if (end < 0)
            end = farthest(points.anywhere, start, paragraphEnd);
        if (end < 0) {
            end = start + 1;
            for (int at = start + 1; at < paragraphEnd; ++at) {
                if (text.at(at).isLowSurrogate() || text.at(at).isMark())
                    continue;
                if (!fits(start, at))
                    break;
                end = at;
            }
            while (end < paragraphEnd && (text.at(end).isLowSurrogate() || text.at(end).isMark()))
                ++end;
        }
        spans.append({start, end});
        start = end;
    }
    return spans;
}

QString piece(const QString &text, const Span &span)
{
    QString line = text.mid(span.first, span.second - span.first);
    line.replace(QChar::LineSeparator, u' ');
    return line.simplified();
}

// The lines when the whole text fits in two; nothing otherwise.
std::optional<QStringList> wholeLines(const QString &text, const QFontMetricsF &metrics, double width)
{
    const QList<Span> spans = lineSpans(text, metrics, width, maxLines + 1);
    if (spans.size() > maxLines)
        return std::nullopt;
    if (!spans.isEmpty()) {
        // Only blanks may be left after the last line.
        const int rest = spans.last().second;
        if (!text.mid(rest).trimmed().isEmpty())
            return std::nullopt;
    }
    QStringList lines;
    for (const Span &span : spans)
        lines.append(piece(text, span));
    return lines;
}

// The last name quoted (“…”) after the notice's "执行失败。" (after its
// start when it has none): its start and end, the quotes left out.
std::optional<Span> missingName(const QString &text)
{
    const qsizetype failure = text.indexOf(failedWords);
    const qsizetype from = failure >= 0 ? failure + failedWords.size() : 0;
    const qsizetype open = text.lastIndexOf(u'“');
    if (open < from)
        return std::nullopt;
    const qsizetype close = text.indexOf(u'”', open + 1);
    if (close < 0 || close == open + 1)
        return std::nullopt;
    return Span{int(open + 1), int(close)};
}

// Shorter forms of a path, longest first: it keeps its first folder and
// fewer and fewer of its last parts ("/opt/…/bin/editor", then
// "/opt/…/editor"), then the last part alone ("…/editor"): what is missing
// is named last.
QStringList shorterPaths(const QString &name)
{
    QStringList forms;
    const QStringList parts = name.split(u'/');
    if (parts.size() < 2 || parts.last().isEmpty())
        return forms;
    // "/opt/a/b/c": "", "opt", "a", "b", "c"; the first folder is kept.
    const int head = name.startsWith(u'/') ? 2 : 1;
    for (int tail = int(parts.size()) - head - 1; tail >= 1; --tail)
        forms.append(parts.mid(0, head).join(u'/') + u'/' + ellipsis + u'/' + parts.mid(parts.size() - tail).join(u'/'));
    forms.append(ellipsis + u'/' + parts.last());
    return forms;
}

// The text with its missing name shortened until it fits in two lines.
std::optional<QStringList> withShortenedName(const QString &text, const QFontMetricsF &metrics, double width)
{
    const std::optional<Span> name = missingName(text);
    if (!name)
        return std::nullopt;
    const QString before = text.left(name->first);
    const QString after = text.mid(name->second);
    const auto tryName = [&](const QString &shown) { return wholeLines(before + shown + after, metrics, width); };
    QString shortest = text.mid(name->first, name->second - name->first);
    for (const QString &form : shorterPaths(shortest)) {
        if (auto lines = tryName(form))
            return lines;
        shortest = form;
    }
    // Its start kept: the widest cut that fits.
    if (!tryName(ellipsis))
        return std::nullopt;
    double low = 0, high = metrics.horizontalAdvance(shortest);
    QString best = ellipsis;
    for (int step = 0; step < 12 && high - low > 0.5; ++step) {
        const double mid = (low + high) / 2;
        QString cut = metrics.elidedText(shortest, Qt::ElideRight, mid);
        if (cut.isEmpty())
            cut = ellipsis;
        if (tryName(cut)) {
            best = cut;
            low = mid;
        } else {
            high = mid;
        }
    }
    return tryName(best);
}
} // namespace

QString withLineSeparators(const QString &source)
{
    QString text = source;
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    for (QChar &c : text)
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator)
            c = QChar::LineSeparator;
    return text;
}

QStringList lines(const QString &message, const QFont &font, double width)
{
    const QString text = withLineSeparators(message);
    const QFontMetricsF metrics(font);
    if (auto whole = wholeLines(text, metrics, width))
        return *whole;
    if (auto shortened = withShortenedName(text, metrics, width))
        return *shortened;
    const QList<Span> spans = lineSpans(text, metrics, width, 1);
    if (spans.isEmpty())
        return {};
    QString rest = text.mid(spans.first().second);
    rest.replace(QChar::LineSeparator, u' ');
    // What does not fit gives way at its end: the detail's start says what
    // failed.
    const QStringList shown{piece(text, spans.first()), metrics.elidedText(rest.simplified(), Qt::ElideRight, width)};
    // The first line holds "执行失败。": the second goes on with why.
    const qsizetype failure = text.indexOf(failedWords);
    if (failure < 0 || spans.first().second >= failure + failedWords.size())
        return shown;
    // A long name met a long error: the name is shortened in its middle (its
    // start and end kept) so that the first line ends in "执行失败。", and
    // the second keeps the error's start.
    const qsizetype open = text.indexOf(u'“');
    const qsizetype close = text.lastIndexOf(u'”', failure);
    QString head = failedWords;
    if (open >= 0 && close > open && close + 1 == failure) {
        const QString frame = QStringLiteral("“”") + failedWords;
        const QString name = piece(text, {int(open + 1), int(close)});
        const double room = width - metrics.horizontalAdvance(text.left(open) + frame);
        QString cut = room > 0 ? metrics.elidedText(name, Qt::ElideMiddle, room) : QString();
        if (cut.isEmpty())
            cut = ellipsis;
        head = text.left(open).simplified() + u'“' + cut + u'”' + failedWords;
    }
    QString detail = text.mid(failure + failedWords.size());
    detail.replace(QChar::LineSeparator, u' ');
    detail = detail.simplified();
    QStringList result{head};
    if (!detail.isEmpty())
        result.append(metrics.elidedText(detail, Qt::ElideRight, width));
    return result;
}

} // namespace ShortcutNoticeLayout
