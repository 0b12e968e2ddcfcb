/*
 * Decides which lyric texts are worth showing for a live track, by dropping lines that merely
 * repeat its title, artist or both. The plain resolve() works everything out on each call, while
 * the cache keeps the same steps' results and redoes only those whose input changed. Both go
 * through the same helpers, so a change to the rule there reaches the two alike.
 */
#include "island/views/CompactMusicPresentation.h"

#include "core/text/TextNormalization.h"

QString normalizedLyricText(const QString &text)
{
    return normalized(text);
}

QString CompactMusicPresentation::trackText(const QString &title, const QString &artist)
{
    if (!title.isEmpty() && !artist.isEmpty())
        return title + QStringLiteral(" - ") + artist;
    return title.isEmpty() ? artist : title;
}

namespace {

// Trims before joining, so blanks around the title or artist do not end up inside the combined
// name.
void compactTrackNames(const CompactMusicTrackSnapshot &track, QString (&names)[3])
{
    const QString title = track.title.trimmed();
    const QString artist = track.artist.trimmed();
    names[0] = normalized(title);
    names[1] = normalized(artist);
    names[2] = normalized(CompactMusicPresentation::trackText(title, artist));
}

// The lyric, unless it says no more than one of the names.
QString compactUsableLyric(const std::optional<QString> &lyric, const QString (&names)[3])
{
    // The loose form serves only the comparison; the lyric comes back trimmed but otherwise as
    // written. With title "Song" and artist "Band", the line "song - BAND" equals the combined
    // name and is dropped. An absent lyric ends up empty either way.
    const QString text = lyric.value_or(QString()).trimmed();
    const QString normal = normalized(text);
    for (const QString &name : names) {
        if (normal == name)
            return QString();
    }
    return text;
}

std::optional<CompactMusicPresentation> compactPresentation(bool showsLyrics, const QString &left,
                                                            const QString &right)
{
    // One usable side is enough: the other stays empty in the result, and the sides are not
    // swapped.
    if (!showsLyrics || (left.isEmpty() && right.isEmpty()))
        return std::nullopt;
    return CompactMusicPresentation{left, right, CompactMusicPresentation::WidthBasis::fixedLyrics, QString()};
}

} // namespace

std::optional<CompactMusicPresentation> CompactMusicPresentation::resolve(bool showsTrackName, bool showsLyrics,
                                                                          const CompactMusicTrackSnapshot &track,
                                                                          const std::optional<QString> &currentLyric,
                                                                          const std::optional<QString> &nextLyric)
{
    Q_UNUSED(showsTrackName);
    if (!track.isLive)
        return std::nullopt;
    QString names[3];
    compactTrackNames(track, names);
    return compactPresentation(showsLyrics, compactUsableLyric(currentLyric, names),
                               compactUsableLyric(nextLyric, names));
}

const QString &CompactMusicPresentationCache::usable(Lyric &slot, const std::optional<QString> &lyric)
{
    // The flag tells a slot never filled from one filled for an absent lyric, since both hold no
    // text.
    if (!slot.known || slot.text != lyric) {
        slot.known = true;
        slot.text = lyric;
        slot.usable = compactUsableLyric(lyric, m_names);
        ++m_normalizedTexts;
    }
    return slot.usable;
}

const std::optional<CompactMusicPresentation> &
CompactMusicPresentationCache::resolve(bool showsLyrics, const CompactMusicTrackSnapshot &track,
                                       const std::optional<QString> &currentLyric,
                                       const std::optional<QString> &nextLyric)
{
    // The result is returned by reference, so the empty answer needs a lasting object. Leaving
    // early also keeps the stored track, and the same song going live again costs no new work.
    static const std::optional<CompactMusicPresentation> none;
    if (!track.isLive)
        return none;
    const bool trackChanged = !m_hasTrack || m_track.title != track.title || m_track.artist != track.artist;
    if (trackChanged) {
        m_hasTrack = true;
        m_track = track;
        compactTrackNames(track, m_names);
        m_normalizedTexts += 3;
        // Whether a lyric is usable depends on the names, so an unchanged lyric must be judged
        // again for the new track.
        m_current.known = false;
        m_next.known = false;
        m_hasResult = false;
    }
    const bool lyricsChanged = !m_current.known || m_current.text != currentLyric || !m_next.known
        || m_next.text != nextLyric;
    // Switching lyrics on or off alone rebuilds the result from the filled slots, without
    // normalizing a text again.
    if (!m_hasResult || lyricsChanged || m_showsLyrics != showsLyrics) {
        const QString left = usable(m_current, currentLyric);
        const QString right = usable(m_next, nextLyric);
        m_result = compactPresentation(showsLyrics, left, right);
        m_showsLyrics = showsLyrics;
        m_hasResult = true;
    }
    // Refers to the stored member, so a later call can change what the caller sees through it.
    return m_result;
}
