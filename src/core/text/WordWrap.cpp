/*
 * Wraps text greedily: each paragraph, cut at line feeds, is used up from its start, and each line
 * takes the farthest break that still fits. Breaks between words are tried first, then any break
 * the line rules allow, then any character. Widths are measured without trailing spaces, so a
 * space hanging over the edge never forces a break.
 */
#include "core/text/WordWrap.h"

#include "core/text/TextNormalization.h"

#include <algorithm>

namespace WordWrap {

QStringList lines(const QString &text, const std::function<double(const QString &)> &advance, double width)
{
    QStringList result;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        const QList<int> anywhere = lineBreakBoundaries(paragraph);
        const QList<int> words = wordBoundaries(paragraph);
        // The intersection needs both lists in increasing order, which is how the boundary
        // functions return them.
        QList<int> between; // where a line may end and a word starts
        std::set_intersection(anywhere.cbegin(), anywhere.cend(), words.cbegin(), words.cend(),
                              std::back_inserter(between));
        const auto lineOf = [&](int start, int end) {
            int last = end;
            while (last > start && paragraph.at(last - 1).isSpace())
                --last;
            return paragraph.mid(start, last - start);
        };
        // The 0.01 absorbs rounding in summed advances: at width 100 a piece measuring 100.005
        // still fits.
        const auto fits = [&](int start, int end) { return advance(lineOf(start, end)) <= width + 0.01; };
        // The farthest of `candidates` after `start` that fits, or -1.
        const auto farthest = [&](const QList<int> &candidates, int start) {
            int best = -1;
            for (int at : candidates) {
                if (at <= start)
                    continue;
                // Stops at the first candidate that is too wide, taking it that longer pieces are
                // not narrower.
                if (!fits(start, at))
                    break;
                best = at;
            }
            return best;
        };
        int start = 0;
        const int size = int(paragraph.size());
        // A blank line stays a line of its own: "a\n\nb" gives three lines.
        if (size == 0)
            result.append(QString());
        while (start < size) {
            int end = fits(start, size) ? size : farthest(between, start);
            if (end < 0)
                end = farthest(anywhere, start);
            if (end < 0) { // one character at least, whole with its marks
                end = start + 1;
                while (end < size && (paragraph.at(end).isLowSurrogate() || paragraph.at(end).isMark()))
                    ++end;
                // `end` moves only to places where a new character starts, so surrogate pairs and
                // marks stay together. Stopping short of `size` is enough, as the whole rest was
                // already found too wide.
                for (int at = end + 1; at < size && fits(start, at); ++at) {
                    if (!paragraph.at(at).isLowSurrogate() && !paragraph.at(at).isMark())
                        end = at;
                }
            }
            result.append(lineOf(start, end));
            start = end;
            // Spaces at a break belong to neither line. This runs only after a line was taken, so
            // a paragraph's own indent is kept.
            while (start < size && paragraph.at(start).isSpace())
                ++start;
        }
    }
    return result;
}

} // namespace WordWrap
