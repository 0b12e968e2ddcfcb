/*
 * Turns the adapter's output into a now-playing state that can be read as a playback snapshot.
 * Bytes are split into lines, each line is parsed and its picture shrunk without touching the
 * state, and the prepared message is then merged in. Merging compares the track identity before
 * and after: for the same track a change message carries the playback clock on, for another track
 * the artwork is swapped through a small cache and the announced next track is dropped. The values
 * and the artwork are stored apart and joined when a snapshot is made. The stored allowed set
 * decides what a merge reports, so it has to be set before messages are applied.
 */
#include "nowplaying/MediaRemoteStreamState.h"

#include "foundation/ShownTextCap.h"
#include "nowplaying/SystemNowPlayingMetadataParser.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonDocument>

#include <cmath>

namespace {

constexpr int artworkMaxPixelSize = 512;
constexpr int artworkJpegQuality = 84;
constexpr int artworkCacheCapacity = 2;

// No conversion takes place: a number or any other type under `key` counts as missing. An empty
// text is returned as it is, so callers that need content test for it themselves.
std::optional<QString> stringValue(const QVariantMap &values, const QString &key)
{
    const auto it = values.constFind(key);
    if (it == values.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

QString trimmedOrEmpty(const QVariantMap &values, const QString &key)
{
    return stringValue(values, key).value_or(QString()).trimmed();
}

// Spaces are not trimmed here, so a text of blanks still counts as a value.
std::optional<QString> nonEmptyString(const QJsonObject &object, const char *key)
{
    const QJsonValue v = object.value(QLatin1String(key));
    if (v.isString() && !v.toString().isEmpty())
        return v.toString();
    return std::nullopt;
}

QVariant plain(const QJsonValue &value)
{
    return value.toVariant();
}

const QString keyBundle = QStringLiteral("bundleIdentifier");
const QString keyTitle = QStringLiteral("title");
const QString keyPlaying = QStringLiteral("playing");
const QString keyRate = QStringLiteral("playbackRate");
const QString keyElapsed = QStringLiteral("elapsedTime");
const QString keyTimestamp = QStringLiteral("timestamp");
const QString keyArtwork = QStringLiteral("artworkData");

} // namespace

// ---------------------------------------------------------------------------

std::optional<MediaRemoteNextTrack> MediaRemoteNextTrack::fromPayload(const QJsonObject &payload)
{
    const QJsonValue title = payload.value(QLatin1String("title"));
    // Trimming serves the test alone; the stored title keeps its outer spaces.
    if (!title.isString() || title.toString().trimmed().isEmpty())
        return std::nullopt;
    MediaRemoteNextTrack track;
    track.title = title.toString();
    track.artist = payload.value(QLatin1String("artist")).toString();
    track.album = payload.value(QLatin1String("album")).toString();
    // A missing duration, one that is not a number and one that is not finite all end up as 0.
    const double duration = payload.value(QLatin1String("duration")).toDouble(0);
    track.duration = std::isfinite(duration) ? duration : 0;
    // Same order of preference as trackID(), but without its fallback: with neither identifier
    // present the field stays empty.
    track.trackID = nonEmptyString(payload, "uniqueIdentifier");
    if (!track.trackID)
        track.trackID = nonEmptyString(payload, "contentItemIdentifier");
    return track;
}

MediaRemoteArtworkUpdate MediaRemoteArtworkUpdate::from(const std::optional<QJsonValue> &value)
{
    if (!value)
        return {};
    if (value->isNull())
        return {Kind::clear, {}};
    if (!value->isString())
        return {};
    // fromBase64 skips characters it does not know instead of failing, so an empty result is the
    // sign of unusable text. Bytes that are no picture still count as a replacement, because the
    // downsampling hands them back unchanged.
    const QByteArray bytes = QByteArray::fromBase64(value->toString().toLatin1());
    if (bytes.isEmpty())
        return {};
    return {Kind::replace, MediaRemoteStreamState::downsampledArtworkData(bytes)};
}

QList<QByteArray> MediaRemoteLineBuffer::append(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    m_buffer.append(bytes);
    if (m_buffer.size() > maximumBufferedBytes) {
        m_buffer.clear();
        return lines;
    }
    // With "ab\n\ncd" buffered, the first pass takes "ab", the second finds a break at its own
    // start and skips the empty line, and the third finds none. The first 4 bytes are then removed
    // and "cd" waits for the next call.
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n', start);
        if (end < 0)
            break;
        if (end > start)
            lines << m_buffer.mid(start, end - start);
        start = end + 1;
    }
    // One removal after the loop moves the unfinished rest once, not once for each line.
    if (start > 0)
        m_buffer.remove(0, start);
    return lines;
}

// ---------------------------------------------------------------------------

QByteArray MediaRemoteStreamState::downsampledArtworkData(const QByteArray &bytes)
{
    QBuffer input;
    input.setData(bytes);
    if (!input.open(QIODevice::ReadOnly))
        return bytes;
    QImageReader reader(&input);
    reader.setAutoTransform(true);
    // Where the format tells its size up front, the reader is asked to scale while decoding, so a
    // large picture need not be held in full. 2048 x 1024 becomes 512 x 256.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > artworkMaxPixelSize || size.height() > artworkMaxPixelSize))
        reader.setScaledSize(size.scaled(artworkMaxPixelSize, artworkMaxPixelSize, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return bytes;
    // Catches pictures whose size was not known before decoding and which were therefore read at
    // full size.
    if (image.width() > artworkMaxPixelSize || image.height() > artworkMaxPixelSize)
        image = image.scaled(artworkMaxPixelSize, artworkMaxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no transparency, so the alpha channel is dropped before writing.
    if (image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_RGB32);
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(artworkJpegQuality);
    if (!writer.write(image))
        return bytes;
    return output.data();
}

// Joins player, title, artist and album into a fallback identity. Player and title are required; a
// missing artist or album leaves an empty slot, so "a.b" with " Song " alone gives "a.b|Song||".
// Trimming keeps a change in outer spaces from looking like a new track.
std::optional<QString> MediaRemoteStreamState::metadataTrackKey(const QVariantMap &values)
{
    const std::optional<QString> bundle = stringValue(values, keyBundle);
    if (!bundle || bundle->isEmpty())
        return std::nullopt;
    const std::optional<QString> title = stringValue(values, keyTitle);
    if (!title || title->trimmed().isEmpty())
        return std::nullopt;
    return QStringList{*bundle, title->trimmed(), trimmedOrEmpty(values, QStringLiteral("artist")),
                       trimmedOrEmpty(values, QStringLiteral("album"))}
        .join(QLatin1Char('|'));
}

// The result can change in the middle of a track, from the metadata key to a real identifier once
// the adapter sends one. That is why apply() compares the metadata key as well.
std::optional<QString> MediaRemoteStreamState::trackID(const QVariantMap &values)
{
    for (const QString &key : {QStringLiteral("uniqueIdentifier"), QStringLiteral("contentItemIdentifier")}) {
        const std::optional<QString> id = stringValue(values, key);
        if (id && !id->isEmpty())
            return id;
    }
    return metadataTrackKey(values);
}

MediaRemoteStreamState::Message MediaRemoteStreamState::parseLine(const QByteArray &line)
{
    Message message;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    // A new message has the type `ignored`, so each early return here yields one that
    // applyMessage() skips. An unknown type ends the same way, though its payload is filled in.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return message;
    const QJsonObject object = document.object();
    const QJsonValue type = object.value(QLatin1String("type"));
    const QJsonValue payload = object.value(QLatin1String("payload"));
    if (!type.isString() || !payload.isObject())
        return message;
    message.payload = payload.toObject();
    // The texts as far as they can be shown (the adapter cuts them already).
    for (const char *key : {"title", "artist", "album"}) {
        // Has to come before the branches below, so that the next track, the stored values and the
        // keys built from them all use the same shortened text.
        const auto it = message.payload.find(QLatin1String(key));
        if (it != message.payload.end() && it->isString() && it->toString().size() > ShownTextCap::maximumLength)
            *it = ShownTextCap::capped(it->toString());
    }
    if (type.toString() == QLatin1String("queue")) {
        message.type = Message::Type::queue;
        message.nextTrack = MediaRemoteNextTrack::fromPayload(message.payload);
    } else if (type.toString() == QLatin1String("data")) {
        message.type = Message::Type::data;
        const QJsonValue diff = object.value(QLatin1String("diff"));
        // A missing or non-boolean "diff" makes this a full message, which replaces the stored
        // values.
        message.isDiff = diff.isBool() && diff.toBool();
        const auto artwork = message.payload.constFind(keyArtwork);
        // Keeps an absent key, which leaves the artwork alone, apart from an explicit null, which
        // asks to clear it.
        message.artwork = MediaRemoteArtworkUpdate::from(artwork == message.payload.constEnd()
                                                             ? std::nullopt
                                                             : std::optional<QJsonValue>(*artwork));
    }
    return message;
}

MediaRemoteStreamState::Outcome MediaRemoteStreamState::applyMessage(const Message &message, const QDateTime &now)
{
    switch (message.type) {
    case Message::Type::ignored:
        return Outcome::nothing;
    case Message::Type::queue:
        // Compares the optionals as a whole: a repeated announcement is no change, while going
        // from a track to none is one.
        if (message.nextTrack == m_nextTrack)
            return Outcome::nothing;
        // Stored whichever player is current; nextTrack() checks the player when it is read.
        m_nextTrack = message.nextTrack;
        return Outcome::queueChanged;
    case Message::Type::data:
        return apply(message.payload, message.isDiff, message.artwork, now) ? Outcome::dataChanged : Outcome::nothing;
    }
    return Outcome::nothing;
}

bool MediaRemoteStreamState::apply(const QJsonObject &payload, bool isDiff, const MediaRemoteArtworkUpdate &artwork,
                                   const QDateTime &now)
{
    // Taken before the merge, because both the identity comparison and the clock need the values
    // as they were.
    const QVariantMap previous = m_values;
    const std::optional<QString> previousBundle = stringValue(previous, keyBundle);
    const std::optional<QString> previousID = trackID(previous);
    const std::optional<QString> previousKey = metadataTrackKey(previous);

    if (!isDiff)
        m_values.clear();
    for (auto it = payload.constBegin(); it != payload.constEnd(); ++it) {
        // The picture arrives already decoded in `artwork`; leaving the raw text out keeps
        // `m_values` small to copy.
        if (it.key() == keyArtwork)
            continue;
        // In a change message null deletes a key: {"artist": null} drops the artist and leaves the
        // other values alone.
        if (it.value().isNull())
            m_values.remove(it.key());
        else
            m_values.insert(it.key(), plain(it.value()));
    }

    const std::optional<QString> bundle = stringValue(m_values, keyBundle);
    const std::optional<QString> id = trackID(m_values);
    const std::optional<QString> key = metadataTrackKey(m_values);
    const bool sameKey = previousKey && key && *previousKey == *key;

    bool trackChanged = false;
    // Either test is enough. If the id goes from "a.b|Song||" to "123" because an identifier
    // arrived late, the ids differ but the metadata keys match, so it is still the same track. A
    // first message with a player differs from the empty state and counts as a new track.
    if ((id == previousID && bundle == previousBundle) || sameKey) {
        // A full message brings its own position and time, so nothing is carried over from the old
        // values.
        if (isDiff)
            updatePlaybackClock(m_values, previous, payload, now);
    } else {
        trackChanged = true;
        // Must run before the artwork members are overwritten, as it files the outgoing picture
        // under the old track's key.
        cacheCurrentArtwork();
        std::optional<QByteArray> cached = cachedArtwork(id);
        if (!cached)
            cached = cachedArtwork(key);
        m_artworkData = cached;
        // The metadata key is the preferred label and the id stands in when there is none. The
        // replace case below follows the same rule, so a picture can be found again under either.
        m_artworkTrackID = cached ? (key ? key : id) : std::nullopt;
        // The announced track followed the old one; a new "queue" line has to name the next.
        m_nextTrack.reset();
    }

    const bool usable = bundle.has_value() && !trimmedOrEmpty(m_values, keyTitle).isEmpty();
    switch (artwork.kind) {
    case MediaRemoteArtworkUpdate::Kind::replace:
        m_artworkData = artwork.data;
        m_artworkTrackID = key ? key : id;
        break;
    case MediaRemoteArtworkUpdate::Kind::clear:
        // A clear for an unchanged track that has a player and a title is ignored and the picture
        // stays. With a new track it also drops the one just taken from the cache.
        if (trackChanged || !usable) {
            m_artworkData.reset();
            m_artworkTrackID.reset();
        }
        break;
    case MediaRemoteArtworkUpdate::Kind::unchanged:
        break;
    }

    if (bundle && m_allowed.contains(*bundle) && usable)
        return true;
    // A player that is not allowed, or a state without a title, is still reported when there was a
    // player or an identity before, so that listeners learn that the earlier one is gone.
    return previousBundle.has_value() || previousID.has_value();
}

// Fills in what a change message left out. It first brings "playing" and "playbackRate" into
// agreement, then accepts a position that was sent, and otherwise works one out from the old
// values.
void MediaRemoteStreamState::updatePlaybackClock(QVariantMap &values, const QVariantMap &previous,
                                                 const QJsonObject &delta, const QDateTime &now)
{
    using namespace SystemNowPlayingMetadataParser;
    const QVariant previousRateValue = previous.value(keyRate);
    const bool previousHasRate = previous.contains(keyRate);
    // A whole JSON number may be held as an integer and a fraction as a double, so all these types
    // count as a rate.
    const bool rateIsNumber = previousRateValue.typeId() == QMetaType::Double
        || previousRateValue.typeId() == QMetaType::Int || previousRateValue.typeId() == QMetaType::LongLong;
    const double previousRate = rateIsNumber ? numberValue(previousRateValue) : 1.0;
    const QVariant previousPlayingValue = previous.value(keyPlaying);
    // Without a "playing" flag a positive rate means playing, but only a rate that was really
    // there: the assumed 1.0 does not count.
    const bool previousPlaying = previousPlayingValue.typeId() == QMetaType::Bool
        ? previousPlayingValue.toBool()
        : (previousRate > 0 && previousHasRate);

    const QJsonValue deltaRate = delta.value(keyRate);
    const bool deltaHasRateNumber = deltaRate.isDouble();
    // A rate sent alone also decides the flag: 0 means paused, 1 or 0.5 means playing.
    if (deltaHasRateNumber && !delta.contains(keyPlaying))
        values.insert(keyPlaying, deltaRate.toDouble() > 0);

    const QVariant nowPlayingValue = values.value(keyPlaying);
    const bool nowPlaying = nowPlayingValue.typeId() == QMetaType::Bool && nowPlayingValue.toBool();
    const QJsonValue deltaPlaying = delta.value(keyPlaying);
    // Playback resumed without a new rate; the old 0 would otherwise stay and hold the position
    // still.
    if (nowPlaying && deltaPlaying.isBool() && deltaPlaying.toBool() && !delta.contains(keyRate)
        && previousRate <= 0)
        values.insert(keyRate, 1.0);

    // A new position without its own time is stamped with `now`; paired with the old timestamp it
    // would be read as a position from the past.
    if (delta.value(keyElapsed).isDouble()) {
        if (!delta.value(keyTimestamp).isString())
            values.insert(keyTimestamp, now);
        return;
    }
    // Neither the playing state nor the rate changed, so the old pair of position and time still
    // describes the playback.
    if (previousPlaying == nowPlaying && !deltaHasRateNumber)
        return;
    const std::optional<QString> bundle = stringValue(previous, keyBundle);
    if (!bundle)
        return;
    const auto deltaStamp = delta.constFind(keyTimestamp);
    QDateTime moment = deltaStamp == delta.constEnd() ? now : dateValue(plain(*deltaStamp)).value_or(now);
    // A stamp in the future would place the position ahead of the time that has really passed.
    if (moment > now)
        moment = now;
    // The old values and the old playing state go in, because the time up to `moment` ran under
    // them. Position and `moment` are stored together, as each is meaningless without the other.
    if (const auto snapshot = SystemNowPlayingMetadataParser::snapshot(previous, *bundle, previousPlaying, moment)) {
        values.insert(keyElapsed, snapshot->elapsed);
        values.insert(keyTimestamp, moment);
    }
}

void MediaRemoteStreamState::cacheCurrentArtwork()
{
    if (!m_artworkTrackID || !m_artworkData)
        return;
    const QString id = *m_artworkTrackID;
    // Removing an older entry first keeps each key unique. With B, A cached, leaving C gives C, B
    // and drops A; leaving A gives A, B.
    m_artworkCache.removeIf([&id](const QPair<QString, QByteArray> &entry) { return entry.first == id; });
    m_artworkCache.prepend({id, *m_artworkData});
    while (m_artworkCache.size() > artworkCacheCapacity)
        m_artworkCache.removeLast();
}

// A hit stays where it is in the list; the order changes when a track is left, not when its
// picture is looked up.
std::optional<QByteArray> MediaRemoteStreamState::cachedArtwork(const std::optional<QString> &key) const
{
    if (!key)
        return std::nullopt;
    for (const auto &entry : m_artworkCache) {
        if (entry.first == *key)
            return entry.second;
    }
    return std::nullopt;
}

std::optional<PlaybackSnapshot> MediaRemoteStreamState::snapshot(const QSet<QString> &allowed,
                                                                 const QDateTime &now) const
{
    const std::optional<QString> bundle = stringValue(m_values, keyBundle);
    if (!bundle || !allowed.contains(*bundle))
        return std::nullopt;
    // The picture joins a copy, so the stored values stay free of it.
    QVariantMap info = m_values;
    if (m_artworkData)
        info.insert(keyArtwork, *m_artworkData);
    const QVariant playing = m_values.value(keyPlaying);
    // An unknown playing state is passed on as unknown, not as paused.
    const std::optional<bool> isPlaying =
        playing.typeId() == QMetaType::Bool ? std::optional<bool>(playing.toBool()) : std::nullopt;
    return SystemNowPlayingMetadataParser::snapshot(info, *bundle, isPlaying, now);
}

std::optional<MediaRemoteNextTrack> MediaRemoteStreamState::nextTrack() const
{
    const std::optional<QString> bundle = stringValue(m_values, keyBundle);
    if (!bundle || !m_allowed.contains(*bundle))
        return std::nullopt;
    return m_nextTrack;
}

// The allowed set survives a reset, as it is a setting and not part of the playback.
void MediaRemoteStreamState::reset(bool clearArtworkCache)
{
    m_values.clear();
    m_artworkData.reset();
    m_artworkTrackID.reset();
    m_nextTrack.reset();
    if (clearArtworkCache)
        m_artworkCache.clear();
}

bool MediaRemoteStreamState::publishEmptyStateIfNeeded()
{
    // A stored next track alone does not count: without a player in the values nextTrack() returns
    // none anyway.
    if (m_values.isEmpty() && !m_artworkData)
        return false;
    // The cache is kept, so a track that comes back can show its picture at once.
    reset(false);
    return true;
}
