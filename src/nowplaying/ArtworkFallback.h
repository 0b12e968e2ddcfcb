#pragma once

#include "core/playback/PlaybackSnapshot.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "nowplaying/ArtworkDownload.h"

// Finds artwork for a published track that has none of its own (or only a
// web address of one): one search of the iTunes Search API per track, the
// best-matching result's cover fetched at 600 × 600, kept in memory for the
// last 8 tracks so a track that comes back shows its cover at once.
//
// Downloads accept only http and https, only 2xx replies, search replies
// up to 1 MiB and images up to 5 MiB; only bytes that decode as a picture
// are kept or published, so an error page never replaces a good cover nor
// blocks the next attempt beyond the usual once-per-track rule. At most one
// lookup runs; a new track cancels the running one. Main thread only.
class ArtworkFallback final : public QObject {
    Q_OBJECT
public:
    static constexpr int cacheLimit = 8;
    static constexpr const char *baseUrlKey = "nowPlaying.artworkSearchBaseURL";
    static QUrl defaultBaseUrl() { return QUrl(QStringLiteral("https://itunes.apple.com")); }

    struct Track {
        QString trackName;
        QString artistName;
        QString collectionName;
        QString artworkUrl100;
    };

    explicit ArtworkFallback(QObject *parent = nullptr);
    ~ArtworkFallback() override;

    // Where searches go: the scheme, host and port of this address, path "/search".
    void setBaseUrl(const QUrl &url) { m_baseUrl = url; }
    QUrl baseUrl() const { return m_baseUrl; }

    // Trimmed, normalised title|artist|album of a live track with a title
    // (not the idle one) and an artist or an album; else nothing.
    static std::optional<QString> lookupKey(const PlaybackSnapshot &snapshot);
    // The search address for a track, or nothing when the term is empty.
    static std::optional<QUrl> searchUrl(const QUrl &baseUrl, const QString &title, const QString &artist,
                                         const QString &album);
    // The results of a reply; nothing when the reply does not decode (any
    // result lacking a key or holding a non-text value fails the reply).
    static std::optional<std::vector<Track>> decodeResults(const QByteArray &json);
    static int score(const Track &track, const QString &title, const QString &artist, const QString &album);
    // The 600-pixel address of the best result (stable among equal scores).
    static std::optional<QUrl> bestArtworkUrl(const std::vector<Track> &results, const QString &title,
                                              const QString &artist, const QString &album);
    static QString rewrittenArtworkAddress(const QString &address);

    // The snapshot with the cached cover put in, when it has no file or
    // image artwork, its key exists and the cache holds bytes for it.
    PlaybackSnapshot withCachedArtwork(const PlaybackSnapshot &snapshot) const;
    // Starts a lookup when the snapshot needs one (see the class notes).
    // `onFound(key, bytes)` runs on the main thread after bytes were stored.
    void loadIfNeeded(const PlaybackSnapshot &snapshot);
    std::function<void(const QString &key, const QByteArray &bytes)> onFound;

    // Cancels the running lookup and forgets the last key (the cache stays).
    void stop();

    bool isLookingUp() const { return bool(m_download); }
    QString lastLookupKey() const { return m_lastKey; }
    int cachedCount() const { return int(m_cache.size()); }
    bool hasCached(const QString &key) const;
    int lookupsStarted() const { return m_lookupsStarted; }

private:
    void fetched(quint64 generation, const QString &key, const QString &title, const QString &artist,
                 const QString &album, std::optional<QByteArray> body);
    void store(const QString &key, const QByteArray &bytes);

    QUrl m_baseUrl = defaultBaseUrl();
    QString m_lastKey;
    quint64 m_generation = 0;
    QPointer<ArtworkDownload> m_download;
    // Oldest first; the entry just stored is never the one evicted.
    std::vector<std::pair<QString, QByteArray>> m_cache;
    int m_lookupsStarted = 0;
};
