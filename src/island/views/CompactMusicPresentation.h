#pragma once

#include <QString>

#include <optional>

// The facts about the current track that the capsule's music text uses.
struct CompactMusicTrackSnapshot {
    bool isLive = false;
    QString title;
    QString artist;

    friend bool operator==(const CompactMusicTrackSnapshot &, const CompactMusicTrackSnapshot &) = default;
};

// The capsule's music text: the current and the next lyric line.
struct CompactMusicPresentation {
    enum class WidthBasis { fixedLyrics, trackOrArtist };

    QString leftText;
    QString rightText;
    WidthBasis widthBasis = WidthBasis::fixedLyrics;
    QString leftFallbackText;

    friend bool operator==(const CompactMusicPresentation &, const CompactMusicPresentation &) = default;

    // "title - artist", or the one that is not empty, or empty.
    static QString trackText(const QString &title, const QString &artist);

    // What the capsule shows of a live track: its lyric lines, unless lyrics
    // are off or neither line says more than the title, the artist or both.
    // None for a track that is not live. The track name itself is never
    // shown (`showsTrackName` is false everywhere).
    static std::optional<CompactMusicPresentation> resolve(bool showsTrackName, bool showsLyrics,
                                                           const CompactMusicTrackSnapshot &track,
                                                           const std::optional<QString> &currentLyric,
                                                           const std::optional<QString> &nextLyric);
};

// `CompactMusicPresentation::resolve` for a view that asks again and again
// (on every layout pass and paint): the loose forms of the track's names are
// made once per change of the track, a lyric's once per change of it, and
// unchanged inputs give the stored answer at once.
class CompactMusicPresentationCache {
public:
    const std::optional<CompactMusicPresentation> &resolve(bool showsLyrics, const CompactMusicTrackSnapshot &track,
                                                           const std::optional<QString> &currentLyric,
                                                           const std::optional<QString> &nextLyric);
    // How many texts were brought to their loose form so far.
    int normalizedTextCount() const { return m_normalizedTexts; }

private:
    struct Lyric {
        bool known = false;
        std::optional<QString> text;
        QString usable;
    };
    const QString &usable(Lyric &slot, const std::optional<QString> &lyric);

    bool m_hasTrack = false;
    CompactMusicTrackSnapshot m_track;
    QString m_names[3]; // loose forms of the title, the artist, both
    Lyric m_current;
    Lyric m_next;
    bool m_hasResult = false;
    bool m_showsLyrics = false;
    std::optional<CompactMusicPresentation> m_result;
    int m_normalizedTexts = 0;
};

// Lyric texts compared loosely (the shared `normalized` form): runs of white space become one blank,
// "(", ")", "：", "（" and "）" become "-", everything lower case.
QString normalizedLyricText(const QString &text);
