/*
 * Carries a player's status through one line of text: record writes the fields in a fixed order
 * and parse reads them back by position, so the two must change together. Values that do not
 * survive the trip fall back rather than fail: bad numbers become 0 and a missing title gets a
 * placeholder. Artwork travels as a plain path or address and becomes a typed source in parse,
 * while musicArtwork builds one straight from an art URL for an existing snapshot. The functions
 * share no state beyond the separator.
 */
#include "nowplaying/PlayerStatusRecord.h"

#include "core/text/TextNormalization.h"

#include <QUrl>

#include <cmath>

namespace PlayerStatusRecord {

namespace {

// Fifteen significant digits keep fractions without binary noise, so 215.04 is written as
// "215.04". NaN and infinity are written as 0.
QString numberText(double seconds)
{
    return QString::number(std::isfinite(seconds) ? seconds : 0, 'g', 15);
}

bool isTaken(const QString &text)
{
    return !text.trimmed().isEmpty();
}

// Casting a double outside the qint64 range is undefined, so larger values are printed directly as
// decimals. 215.6 gives "216".
QString roundedText(double seconds)
{
    const double rounded = std::round(seconds);
    if (std::fabs(rounded) < 9e18)
        return QString::number(static_cast<qint64>(rounded));
    return QString::number(rounded, 'f', 0);
}

} // namespace

// The state is compared in lower case, so "Playing" passes. The empty text returned for other
// states splits into a single field, which parse rejects.
QString record(const QString &appName, const MediaPlayerStatus &status, const QString &artworkField)
{
    const QString state = status.playbackStatus.toLower();
    if (state != QLatin1String("playing") && state != QLatin1String("paused"))
        return QString();
    const QChar sep(separator);
    const QStringList fields = {appName,
                                state,
                                status.title,
                                status.artists.join(QStringLiteral(", ")),
                                status.album,
                                numberText(status.lengthSeconds),
                                numberText(status.positionSeconds),
                                artworkField};
    return fields.join(sep);
}

// The comma is replaced before conversion, so "3,5" gives 3.5, while "1,234.5" becomes "1.234.5",
// fails to convert and gives 0.
double number(const QString &field)
{
    QString text = field;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

QString trackIdentifier(const QString &appName, const QString &title, const QString &artist, const QString &album,
                        double duration)
{
    return QStringList{normalized(appName), normalized(title), normalized(artist), normalized(album),
                       roundedText(duration)}
        .join(QLatin1Char('|'));
}

// The "http" prefix test admits https too. The id goes only to file sources; a remote one is built
// from its address alone.
std::optional<PlaybackArtworkSource> artworkSource(const QString &value, const QString &id)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty() && url.scheme().startsWith(QLatin1String("http")))
        return PlaybackArtworkSource::remote(url);
    if (text.startsWith(QLatin1Char('/')))
        return PlaybackArtworkSource::file(QUrl::fromLocalFile(text), id);
    return std::nullopt;
}

// Converting to a path matters because artworkSource accepts a leading "/" but not a "file:"
// address.
QString artworkField(const QString &artUrl)
{
    const QUrl url(artUrl.trimmed());
    if (url.isLocalFile())
        return url.toLocalFile();
    return artUrl;
}

std::optional<PlaybackSnapshot> parse(const QString &record)
{
    const QStringList fields = record.split(QChar(separator));
    if (fields.size() < 7)
        return std::nullopt;
    PlaybackSnapshot s;
    s.appName = fields[0];
    const QString state = fields[1].toLower();
    s.state = state == QLatin1String("playing") ? PlaybackState::playing
        : state == QLatin1String("paused")      ? PlaybackState::paused
                                                : PlaybackState::idle;
    s.title = fields[2].isEmpty() ? QStringLiteral("未命名媒体") : fields[2];
    s.artist = fields[3];
    s.album = fields[4];
    s.duration = number(fields[5]);
    s.elapsed = number(fields[6]);
    // Computed after the title fallback, so an untitled track is identified by the placeholder
    // title.
    const QString id = trackIdentifier(s.appName, s.title, s.artist, s.album, s.duration);
    if (fields.size() >= 8)
        s.artworkSource = artworkSource(fields[7], id);
    // Blank artist or album is left out, so no stray separator appears; with both blank, the state
    // supplies the text.
    QStringList parts;
    if (isTaken(s.artist))
        parts << s.artist;
    if (isTaken(s.album))
        parts << s.album;
    if (!parts.isEmpty())
        s.detail = parts.join(QStringLiteral(" · "));
    else if (s.state == PlaybackState::playing)
        s.detail = QStringLiteral("正在播放");
    else if (s.state == PlaybackState::paused)
        s.detail = QStringLiteral("已暂停");
    else
        s.detail = QStringLiteral("当前播放");
    s.isLive = true;
    return s;
}

QString musicArtworkKey(const PlaybackSnapshot &snapshot)
{
    return snapshot.title + QLatin1Char('|') + snapshot.artist + QLatin1Char('|') + snapshot.album;
}

// Both local forms, a file URL and a bare path, get the same key, so the id does not depend on how
// the player writes the location.
std::optional<PlaybackArtworkSource> musicArtwork(const QString &artUrl, const PlaybackSnapshot &snapshot)
{
    const QString text = artUrl.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text);
    if (url.isLocalFile())
        return PlaybackArtworkSource::file(url, musicArtworkKey(snapshot));
    if (text.startsWith(QLatin1Char('/')))
        return PlaybackArtworkSource::file(QUrl::fromLocalFile(text), musicArtworkKey(snapshot));
    if (url.isValid() && url.scheme().startsWith(QLatin1String("http")))
        return PlaybackArtworkSource::remote(url);
    return std::nullopt;
}

} // namespace PlayerStatusRecord
