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

std::optional<CompactMusicPresentation> CompactMusicPresentation::resolve(bool showsTrackName, bool showsLyrics,
                                                                          const CompactMusicTrackSnapshot &track,
                                                                          const std::optional<QString> &currentLyric,
                                                                          const std::optional<QString> &nextLyric)
{
    Q_UNUSED(showsTrackName);
    if (!track.isLive)
        return std::nullopt;
    const QString title = track.title.trimmed();
    const QString artist = track.artist.trimmed();
    const QString both = trackText(title, artist);
    const QString names[] = {normalized(title), normalized(artist), normalized(both)};
    auto usable = [&names](const std::optional<QString> &lyric) {
        const QString text = lyric.value_or(QString()).trimmed();
        const QString normal = normalized(text);
        for (const QString &name : names) {
            if (normal == name)
                return QString();
        }
        return text;
    };
    const QString left = usable(currentLyric);
    const QString right = usable(nextLyric);
    if (!showsLyrics || (left.isEmpty() && right.isEmpty()))
        return std::nullopt;
    return CompactMusicPresentation{left, right, WidthBasis::fixedLyrics, QString()};
}
