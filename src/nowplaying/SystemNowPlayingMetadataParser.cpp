/*
 * Builds a playback snapshot from a loosely typed dictionary. The helpers look up a value under
 * alternative keys and reduce it to text, a finite number or a date, so snapshot works with
 * checked values. It first rejects unknown players and untitled tracks, then settles whether the
 * track plays, advances the position to the given time and limits it to the duration. The current
 * time is passed in, so equal input gives an equal result.
 */
#include "nowplaying/SystemNowPlayingMetadataParser.h"

#include <cmath>

namespace SystemNowPlayingMetadataParser {

namespace {

// Text of any other type is not converted: a number stored as the title counts as no title.
QString trimmedText(const std::optional<QVariant> &v)
{
    if (!v || v->typeId() != QMetaType::QString)
        return QString();
    return v->toString().trimmed();
}

// Booleans are left out on purpose of the switch, so numberValue gives 0 for true rather than 1.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<QVariant> value(const QVariantMap &info, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const auto it = info.constFind(QString::fromLatin1(key));
        if (it != info.constEnd())
            return *it;
    }
    return std::nullopt;
}

double numberValue(const std::optional<QVariant> &v)
{
    if (!v)
        return 0;
    double number = 0;
    if (isNumber(*v)) {
        number = v->toDouble();
    } else if (v->typeId() == QMetaType::QString) {
        bool ok = false;
        number = v->toString().toDouble(&ok);
        if (!ok)
            return 0;
    } else {
        return 0;
    }
    return std::isfinite(number) ? number : 0;
}

std::optional<QDateTime> dateValue(const std::optional<QVariant> &v)
{
    if (!v)
        return std::nullopt;
    if (v->typeId() == QMetaType::QDateTime) {
        const QDateTime date = v->toDateTime();
        return date.isValid() ? std::optional(date) : std::nullopt;
    }
    if (v->typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = v->toString();
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid())
        date = QDateTime::fromString(text, Qt::ISODate);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

// Gives nothing when the identifier maps to no player name or the trimmed title is empty; other
// missing fields only leave empty texts or zeros.
std::optional<PlaybackSnapshot> snapshot(const QVariantMap &info, const QString &bundleIdentifier,
                                         std::optional<bool> isPlaying, const QDateTime &now)
{
    const QString appName = PlaybackPlayerIdentifiers::appName(bundleIdentifier);
    if (appName.isEmpty())
        return std::nullopt;
    const QString title = trimmedText(value(info, Keys::title));
    if (title.isEmpty())
        return std::nullopt;
    const QString artist = trimmedText(value(info, Keys::artist));
    const QString album = trimmedText(value(info, Keys::album));
    double duration = numberValue(value(info, Keys::duration));
    double elapsed = std::max(0.0, numberValue(value(info, Keys::elapsedTime)));

    const std::optional<QVariant> rateValue = value(info, Keys::playbackRate);
    double rate = 0;
    bool playing = false;
    // A player said to be playing without a rate is taken to run at normal speed, so its position
    // still advances.
    if (!rateValue && isPlaying == true) {
        rate = 1;
        playing = true;
    } else {
        rate = numberValue(rateValue);
        // An explicit playing flag wins over the rate. With the flag true and a rate of 0, the
        // state is playing but the position stands still.
        playing = isPlaying ? *isPlaying : rate > 0.001;
    }
    if (playing) {
        if (const auto stamp = dateValue(value(info, Keys::timestamp))) {
            // A stamp later than now counts as no time passed. With elapsed 30, rate 2 and a stamp
            // 5 seconds old, the position becomes 40.
            const double seconds = std::max(0.0, double(stamp->msecsTo(now)) / 1000.0);
            elapsed += std::max(0.0, rate) * seconds;
            if (!std::isfinite(elapsed))
                elapsed = 0;
        }
    }
    duration = std::max(0.0, duration);
    // A duration of 0 means the length is unknown, so the position is then not limited. With a
    // duration of 240, a position of 250 becomes 240.
    if (duration > 0 && elapsed > duration)
        elapsed = duration;

    PlaybackSnapshot s;
    s.appName = appName;
    s.state = playing ? PlaybackState::playing : PlaybackState::paused;
    s.title = title;
    s.artist = artist;
    s.album = album;
    QStringList parts;
    if (!artist.isEmpty())
        parts << artist;
    if (!album.isEmpty())
        parts << album;
    s.detail = !parts.isEmpty() ? parts.join(QStringLiteral(" · "))
        : playing               ? QStringLiteral("正在播放")
                                : QStringLiteral("已暂停");
    const std::optional<QVariant> artwork = value(info, Keys::artworkData);
    // Only a non-empty byte array counts as artwork; text under the same key is ignored.
    if (artwork && artwork->typeId() == QMetaType::QByteArray && !artwork->toByteArray().isEmpty()) {
        s.artworkSource = PlaybackArtworkSource::imageData(
            artwork->toByteArray(), QStringList{bundleIdentifier, title, artist, album}.join(QLatin1Char('|')));
    }
    s.duration = duration;
    s.elapsed = elapsed;
    s.isLive = true;
    return s;
}

} // namespace SystemNowPlayingMetadataParser
