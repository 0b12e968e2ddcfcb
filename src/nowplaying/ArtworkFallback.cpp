/*
 * Finds cover art for a playing track that has none or only a remote one. loadIfNeeded starts a
 * text search, fetched scores the results and downloads the best one's picture, and the bytes are
 * cached under the track's key before onFound is called. withCachedArtwork then fills later
 * snapshots from that cache. A generation counter ties each asynchronous step to the lookup that
 * started it, so a newer lookup or stop makes older answers fall away.
 */
#include "nowplaying/ArtworkFallback.h"

#include "core/text/TextNormalization.h"
#include "nowplaying/ArtworkDownload.h"
#include "nowplaying/PlaybackArtworkImageCache.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

#include <algorithm>

namespace {

QString trimmed(const QString &text)
{
    return text.trimmed();
}

bool containsEither(const QString &a, const QString &b)
{
    // Every string contains the empty string, so without this check a missing name would count as
    // a partial match.
    if (a.isEmpty() || b.isEmpty())
        return false;
    return a.contains(b) || b.contains(a);
}

bool needsArtwork(const PlaybackSnapshot &snapshot)
{
    // A remote source still counts as lacking artwork, so it can be replaced by cached bytes; a
    // source of another kind is left alone.
    return !snapshot.artworkSource || snapshot.artworkSource->kind == PlaybackArtworkSource::Kind::remote;
}

} // namespace

ArtworkFallback::ArtworkFallback(QObject *parent) : QObject(parent) {}

ArtworkFallback::~ArtworkFallback()
{
    stop();
}

std::optional<QString> ArtworkFallback::lookupKey(const PlaybackSnapshot &snapshot)
{
    const QString title = trimmed(snapshot.title);
    const QString artist = trimmed(snapshot.artist);
    const QString album = trimmed(snapshot.album);
    // A title alone is too vague to search for, so an artist or an album must come with it. Idle
    // and non-live snapshots never get a key.
    if (!snapshot.isLive || title.isEmpty() || title == PlaybackSnapshot::idleTitle()
        || (artist.isEmpty() && album.isEmpty()))
        return std::nullopt;
    // Both bars are written even when a part is empty, so a name given as the artist and the same
    // name given as the album make different keys.
    return normalized(title) + QLatin1Char('|') + normalized(artist) + QLatin1Char('|') + normalized(album);
}

std::optional<QUrl> ArtworkFallback::searchUrl(const QUrl &baseUrl, const QString &title, const QString &artist,
                                               const QString &album)
{
    QStringList parts;
    for (const QString &part : {title, artist, album}) {
        if (!part.trimmed().isEmpty())
            parts << part;
    }
    const QString term = parts.join(QLatin1Char(' '));
    if (term.isEmpty() || !baseUrl.isValid())
        return std::nullopt;
    QUrl url;
    url.setScheme(baseUrl.scheme().isEmpty() ? QStringLiteral("https") : baseUrl.scheme());
    // Only scheme, host and port are taken from the base; its path and query are dropped. A base
    // without a port yields -1, which leaves the port unset.
    url.setHost(baseUrl.host());
    url.setPort(baseUrl.port());
    url.setPath(QStringLiteral("/search"));
    QUrlQuery query;
    query.setQueryItems({{QStringLiteral("term"), term},
                         {QStringLiteral("entity"), QStringLiteral("musicTrack")},
                         {QStringLiteral("media"), QStringLiteral("music")},
                         {QStringLiteral("limit"), QStringLiteral("5")},
                         {QStringLiteral("country"), QStringLiteral("cn")}});
    url.setQuery(query);
    // Catches a base that is valid but has no host, such as a bare path.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<std::vector<ArtworkFallback::Track>> ArtworkFallback::decodeResults(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue results = document.object().value(QStringLiteral("results"));
    if (!results.isArray())
        return std::nullopt;
    std::vector<Track> tracks;
    for (const QJsonValue &value : results.toArray()) {
        // One malformed entry rejects the whole reply, not just itself, and fetched then gives up.
        // An empty results array is valid and gives an empty list.
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject o = value.toObject();
        const QJsonValue fields[] = {o.value(QStringLiteral("trackName")), o.value(QStringLiteral("artistName")),
                                     o.value(QStringLiteral("collectionName")),
                                     o.value(QStringLiteral("artworkUrl100"))};
        for (const QJsonValue &field : fields) {
            if (!field.isString())
                return std::nullopt;
        }
        tracks.push_back({fields[0].toString(), fields[1].toString(), fields[2].toString(), fields[3].toString()});
    }
    return tracks;
}

// Expects title, artist and album already normalized, as fetched passes them, and normalizes only
// the track's side. A full match earns 4 + 3 + 2 = 9; a title that merely contains the wanted one,
// with the exact artist and no album given, earns 2 + 3 = 5. An empty artist or album adds
// nothing.
int ArtworkFallback::score(const Track &track, const QString &title, const QString &artist, const QString &album)
{
    const QString t = normalized(track.trackName);
    const QString a = normalized(track.artistName);
    const QString c = normalized(track.collectionName);
    int points = 0;
    if (t == title)
        points += 4;
    else if (containsEither(t, title))
        points += 2;
    if (!artist.isEmpty()) {
        if (a == artist)
            points += 3;
        else if (containsEither(a, artist))
            points += 1;
    }
    if (!album.isEmpty()) {
        if (c == album)
            points += 2;
        else if (containsEither(c, album))
            points += 1;
    }
    return points;
}

QString ArtworkFallback::rewrittenArtworkAddress(const QString &address)
{
    QString rewritten = address;
    // Asks for a larger picture by changing the size in the address: a name ending in
    // 100x100bb.jpg becomes 600x600bb.jpg. An address with neither pattern is returned unchanged.
    rewritten.replace(QStringLiteral("100x100bb"), QStringLiteral("600x600bb"));
    rewritten.replace(QStringLiteral("100x100-75"), QStringLiteral("600x600-75"));
    return rewritten;
}

std::optional<QUrl> ArtworkFallback::bestArtworkUrl(const std::vector<Track> &results, const QString &title,
                                                    const QString &artist, const QString &album)
{
    if (results.empty())
        return std::nullopt;
    const Track *best = nullptr;
    // Scores start at 0, so the first track always beats -1 and best is set after the loop. The
    // strict comparison keeps the earlier track on a tie: with scores 5, 7, 7 the second wins.
    int bestScore = -1;
    for (const Track &track : results) {
        const int s = score(track, title, artist, album);
        if (s > bestScore) {
            best = &track;
            bestScore = s;
        }
    }
    const QUrl url(rewrittenArtworkAddress(best->artworkUrl100), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

bool ArtworkFallback::hasCached(const QString &key) const
{
    return std::any_of(m_cache.cbegin(), m_cache.cend(), [&key](const auto &entry) { return entry.first == key; });
}

PlaybackSnapshot ArtworkFallback::withCachedArtwork(const PlaybackSnapshot &snapshot) const
{
    if (!needsArtwork(snapshot))
        return snapshot;
    const auto key = lookupKey(snapshot);
    if (!key)
        return snapshot;
    for (const auto &entry : m_cache) {
        if (entry.first == *key) {
            PlaybackSnapshot with = snapshot;
            // The key goes along with the bytes as the second argument, and only the copy is
            // changed.
            with.artworkSource = PlaybackArtworkSource::imageData(entry.second, *key);
            return with;
        }
    }
    return snapshot;
}

void ArtworkFallback::loadIfNeeded(const PlaybackSnapshot &snapshot)
{
    if (!needsArtwork(snapshot))
        return;
    const auto key = lookupKey(snapshot);
    // The last key is remembered even when its lookup fails, so repeated snapshots of one track do
    // not search again. Another track's lookup or stop makes a new attempt possible.
    if (!key || hasCached(*key) || m_lastKey == *key)
        return;
    m_lastKey = *key;
    if (m_download) {
        m_download->cancel();
        m_download->deleteLater();
    }
    // Raised before the address is built, so answers for the previous track are void even if no
    // new search can start.
    const quint64 generation = ++m_generation;
    ++m_lookupsStarted;
    const QString title = snapshot.title;
    const QString artist = snapshot.artist;
    const QString album = snapshot.album;
    const auto url = searchUrl(m_baseUrl, title, artist, album);
    if (!url)
        return;
    m_download = new ArtworkDownload(*url, ArtworkDownload::searchLimit,
                                     [this, generation, key = *key, title, artist, album](std::optional<QByteArray> body) {
                                         fetched(generation, key, title, artist, album, std::move(body));
                                     },
                                     this);
}

void ArtworkFallback::fetched(quint64 generation, const QString &key, const QString &title, const QString &artist,
                              const QString &album, std::optional<QByteArray> body)
{
    // Checked again after the picture download and after decoding, since a newer lookup or stop
    // may come during any of these waits.
    if (generation != m_generation || !body)
        return;
    const auto results = decodeResults(*body);
    if (!results)
        return;
    const auto artwork = bestArtworkUrl(*results, normalized(title), normalized(artist), normalized(album));
    if (!artwork)
        return;
    // The search download has already scheduled its own deletion in finish, so its pointer can be
    // replaced here.
    m_download = new ArtworkDownload(*artwork, ArtworkDownload::imageLimit,
                                     [this, generation, key](std::optional<QByteArray> bytes) {
                                         if (generation != m_generation || !bytes)
                                             return;
                                         // Only a picture is worth keeping.
                                         decodeArtworkOffMainThread(
                                             *bytes, 16, this, [this, generation, key, bytes = *bytes](QImage image) {
                                                 if (generation != m_generation || image.isNull())
                                                     return;
                                                 // Stored before onFound runs, so a listener that
                                                 // calls withCachedArtwork from there already gets
                                                 // the picture.
                                                 store(key, bytes);
                                                 if (onFound)
                                                     onFound(key, bytes);
                                             });
                                     },
                                     this);
}

void ArtworkFallback::store(const QString &key, const QByteArray &bytes)
{
    // Removing an entry with the same key first keeps keys unique and moves a stored-again key to
    // the end. The front is thus the entry stored longest ago, and it is the first to go above the
    // limit; reading an entry does not move it.
    m_cache.erase(std::remove_if(m_cache.begin(), m_cache.end(), [&key](const auto &e) { return e.first == key; }),
                  m_cache.end());
    m_cache.emplace_back(key, bytes);
    while (m_cache.size() > std::size_t(cacheLimit))
        m_cache.erase(m_cache.begin());
}

void ArtworkFallback::stop()
{
    // Cancelling the download cannot recall a decode already running on a worker, but the raised
    // generation makes its result be ignored. Clearing the last key lets the same track be looked
    // up again, while cached pictures are kept.
    ++m_generation;
    m_lastKey.clear();
    if (m_download) {
        m_download->cancel();
        m_download->deleteLater();
    }
}
