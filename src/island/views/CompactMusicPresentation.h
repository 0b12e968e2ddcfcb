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
