#pragma once

#include "core/playback/PlaybackSnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QVariantMap>

#include <optional>

// The upcoming track the media adapter announces ("queue" lines).
struct MediaRemoteNextTrack {
    QString title;
    QString artist;
    QString album;
    double duration = 0;
    std::optional<QString> trackID;

    // None unless "title" is a text that is not blank.
    static std::optional<MediaRemoteNextTrack> fromPayload(const QJsonObject &payload);
    friend bool operator==(const MediaRemoteNextTrack &, const MediaRemoteNextTrack &) = default;
};

// What a "data" line says about the artwork.
struct MediaRemoteArtworkUpdate {
    enum class Kind { unchanged, clear, replace };
    Kind kind = Kind::unchanged;
    QByteArray data;

    // null clears; base64 text that decodes to bytes replaces them with the
    // downsampled picture; anything else leaves the artwork as it is.
    static MediaRemoteArtworkUpdate from(const std::optional<QJsonValue> &value);
};

// Splits the adapter's output into lines (byte 10). More than
// `maximumBufferedBytes` without a line break empties the buffer.
class MediaRemoteLineBuffer {
public:
    static constexpr qsizetype maximumBufferedBytes = 8 * 1024 * 1024;

    // Appends `bytes`; returns the complete, non-empty lines.
    QList<QByteArray> append(const QByteArray &bytes);
    void clear() { m_buffer.clear(); }
    qsizetype bufferedBytes() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
};

// The now-playing state built from the adapter's "data" and "queue" lines:
// full messages replace it, change messages ("diff") merge into it, the
// playback clock stays consistent across changes, artwork is remembered for
// the current track and the two before it. Not thread-safe: the bridge holds
// its lock around every call.
class MediaRemoteStreamState {
public:
    enum class Outcome { nothing, dataChanged, queueChanged };

    // One line read and prepared (JSON parsed, artwork decoded and shrunk)
    // without touching the state.
    struct Message {
        enum class Type { ignored, data, queue };
        Type type = Type::ignored;
        QJsonObject payload;
        bool isDiff = false;
        MediaRemoteArtworkUpdate artwork;
        std::optional<MediaRemoteNextTrack> nextTrack;
    };
    static Message parseLine(const QByteArray &line);
    // Applies a prepared message. `now` stamps change messages.
    Outcome applyMessage(const Message &message, const QDateTime &now);
    // Both steps at once.
    Outcome consumeLine(const QByteArray &line, const QDateTime &now) { return applyMessage(parseLine(line), now); }

    // Merges one "data" payload; true when what is published changed.
    bool apply(const QJsonObject &payload, bool isDiff, const MediaRemoteArtworkUpdate &artwork,
               const QDateTime &now);

    // The snapshot of the current state when its player is in `allowed`.
    std::optional<PlaybackSnapshot> snapshot(const QSet<QString> &allowed, const QDateTime &now) const;
    // The upcoming track while the current player is in the stored allowed set.
    std::optional<MediaRemoteNextTrack> nextTrack() const;

    void setAllowedBundleIdentifiers(const QSet<QString> &ids) { m_allowed = ids; }
    const QSet<QString> &allowedBundleIdentifiers() const { return m_allowed; }

    // Empties the state; with `clearArtworkCache` the earlier tracks' artwork too.
    void reset(bool clearArtworkCache);
    // Empties the state when it holds anything; true when it did.
    bool publishEmptyStateIfNeeded();

    const QVariantMap &values() const { return m_values; }
    const std::optional<QByteArray> &artworkData() const { return m_artworkData; }
    const std::optional<QString> &artworkTrackID() const { return m_artworkTrackID; }
    int artworkCacheSize() const { return int(m_artworkCache.size()); }

    // Track identity over a values dictionary.
    static std::optional<QString> metadataTrackKey(const QVariantMap &values);
    static std::optional<QString> trackID(const QVariantMap &values);
    // The adapter's artwork as a JPEG of at most 512 pixels on the long side
    // (quality 84, orientation applied); the bytes themselves when they do
    // not decode.
    static QByteArray downsampledArtworkData(const QByteArray &bytes);
    // Keeps "elapsedTime" the position at "timestamp" across a change message.
    static void updatePlaybackClock(QVariantMap &values, const QVariantMap &previous, const QJsonObject &delta,
                                    const QDateTime &now);

private:
    void cacheCurrentArtwork();
    std::optional<QByteArray> cachedArtwork(const std::optional<QString> &key) const;

    QSet<QString> m_allowed;
    QVariantMap m_values;
    std::optional<QByteArray> m_artworkData;
    std::optional<QString> m_artworkTrackID;
    std::optional<MediaRemoteNextTrack> m_nextTrack;
    QList<QPair<QString, QByteArray>> m_artworkCache;
};
