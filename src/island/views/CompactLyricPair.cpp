/*
 * Turns raw lyric lines into what is displayed: a pair for the capsule, or one line for the pill.
 * Both work on trimmed text, so a line of blanks counts as no line.
 */
#include "island/views/CompactLyricPair.h"

QString CompactLyricPair::displayText(const LyricLine &line)
{
    const QString words = line.words.trimmed();
    if (!words.isEmpty())
        return words;
    return line.translation.value_or(QString()).trimmed();
}

std::optional<CompactLyricPair> CompactLyricPair::resolve(std::optional<int> index, const QList<LyricLine> &lines)
{
    if (!index || *index < 0 || *index >= lines.size())
        return std::nullopt;
    QList<int> playable;
    for (int i = 0; i < lines.size(); ++i) {
        if (!displayText(lines.at(i)).isEmpty())
            playable.append(i);
    }
    int position = -1;
    for (int p = 0; p < playable.size() && playable.at(p) <= *index; ++p)
        position = p;
    if (position < 0)
        return std::nullopt;
    CompactLyricPair pair;
    // Clearing the lowest bit gives the even position that opens the pair, setting it gives the
    // partner: positions 2 and 3 both yield 2 and 3. With an odd number of such lines the last one
    // has no partner.
    pair.firstIndex = playable.at(position & ~1);
    const int second = position | 1;
    if (second < playable.size())
        pair.secondIndex = playable.at(second);
    return pair;
}

std::optional<CompactSingleLineLyric>
CompactSingleLineLyric::choose(const std::optional<CompactMusicPresentation> &presentation,
                               std::optional<int> activeLyricSourceIndex,
                               const std::optional<EstimatedLyricLine> &currentLyricTiming,
                               const std::optional<EstimatedLyricLine> &nextLyricTiming,
                               const CompactMusicTrackSnapshot &track)
{
    if (presentation) {
        const QString left = presentation->leftText.trimmed();
        const QString right = presentation->rightText.trimmed();
        // The sung line being the one the next timing belongs to means the singer has reached the
        // second line. If that line has no text, the first is still tried.
        if (activeLyricSourceIndex && nextLyricTiming && nextLyricTiming->sourceIndex == *activeLyricSourceIndex
            && !right.isEmpty())
            return CompactSingleLineLyric{right, nextLyricTiming, false};
        if (!left.isEmpty())
            return CompactSingleLineLyric{left, currentLyricTiming, false};
        if (!right.isEmpty())
            return CompactSingleLineLyric{right, nextLyricTiming, false};
    }
    // Reached only when neither side has text; the result then carries no timing, so nothing
    // drives a reveal.
    if (!track.isLive)
        return std::nullopt;
    const QString title = track.title.trimmed();
    const QString artist = track.artist.trimmed();
    const QString text = !title.isEmpty() && !artist.isEmpty() ? title + QStringLiteral(" · ") + artist
                                                                : (title.isEmpty() ? artist : title);
    if (text.isEmpty())
        return std::nullopt;
    return CompactSingleLineLyric{text, std::nullopt, true};
}
