/*
 * Song values become reply bodies through the builders here, and World serves such bodies from a
 * single HTTP server, picked by request path. A test fills World's routes and hands endpoints() to
 * the code it exercises. A path without a route gets emptyReply(). With holdAll set, replies wait
 * until release() names their path, which lets a test fix the order in which the services answer.
 */
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <functional>
#include <optional>

#include "lyrics/LyricsEndpoints.h"
#include "lyrics/LyricsScoring.h"
#include "support/HttpFixtureServer.h"

// Reply bodies in the lyrics services' shapes, and a local server that
// plays the four services.
namespace LyricsFixtures {

// World keys its routes on these strings and emptyReply() compares them whole. The services share
// one server, so each path has to differ from the rest, or one service would get another's reply.
inline const QString qqSearchPath = QStringLiteral("/soso/fcgi-bin/client_search_cp");
inline const QString qqLyricPath = QStringLiteral("/lyric/fcgi-bin/fcg_query_lyric_new.fcg");
inline const QString netEaseSearchPath = QStringLiteral("/cloudsearch");
inline const QString netEaseLyricPath = QStringLiteral("/lyric/new");
inline const QString kugouSearchPath = QStringLiteral("/api/v3/search/song");
inline const QString kugouLyricSearchPath = QStringLiteral("/search");
inline const QString kugouDownloadPath = QStringLiteral("/download");
inline const QString lrclibGetPath = QStringLiteral("/api/get");
inline const QString lrclibSearchPath = QStringLiteral("/api/search");

inline const QStringList qqPaths{qqSearchPath, qqLyricPath};
inline const QStringList netEasePaths{netEaseSearchPath, netEaseLyricPath};
inline const QStringList kugouPaths{kugouSearchPath, kugouLyricSearchPath, kugouDownloadPath};
inline const QStringList lrclibPaths{lrclibGetPath, lrclibSearchPath};

// The track every test searches: scores are 44 (title) + 36 (artist) +
// album (16 same, 10 contained, 0 absent, -8 other) + duration (18 within
// 2 s, 14 within 6 s, 0 within 25 s, -14 within 45 s).
inline LyricsSearchRequest track()
{
    // A default Song matches in all four parts: 44 + 36 + 16 + 18 = 114. With no album and 230 s,
    // which is 30 s off, it gets 44 + 36 + 0 - 14 = 66.
    return {QStringLiteral("Hello"), QStringLiteral("Mira Vale"), QStringLiteral("Album"), 200};
}

inline const QString lrcText = QStringLiteral("[ti:Hello]\n[00:01.00]Hello world\n[00:03.00]Second line");
// The lines start where lrcText's do, at 1000 and 3000 ms, and the spans join up: "lo" starts at
// 1000 + 500 = 1500. The text is shorter than lrcText's, so a test can tell which of the two was
// used.
inline const QString wordText = QStringLiteral("[1000,2000](1000,500,0)Hel(1500,500,0)lo\n"
                                               "[3000,1000](3000,400,0)Se(3400,500,0)cond");

inline QByteArray json(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

inline QString base64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

inline QJsonArray names(const QStringList &list)
{
    QJsonArray array;
    for (const QString &name : list)
        array.append(QJsonObject{{QStringLiteral("name"), name}});
    return array;
}

// The defaults match track(), so a test sets only the fields it is about. An absent duration
// leaves its key out in each builder. An absent album is left out by kugouSearch() and
// lrclibRecord(), but sent as an empty string by qqSearch() and netEaseSearch().
struct Song {
    QString key; // songmid, id (decimal) or hash
    QString title = QStringLiteral("Hello");
    QStringList artists{QStringLiteral("Mira Vale")};
    std::optional<QString> album = QStringLiteral("Album");
    std::optional<double> duration = 200; // seconds
};

inline QByteArray qqSearch(const QList<Song> &songs)
{
    QJsonArray list;
    for (const Song &song : songs) {
        QJsonObject item{{"songmid", song.key},
                         {"songname", song.title},
                         {"albumname", song.album.value_or(QString())},
                         {"albummid", "002"},
                         {"singer", names(song.artists)}};
        if (song.duration)
            item.insert("interval", *song.duration);
        list.append(item);
    }
    // The body is JSONP, so a reader has to strip the callback name and brackets before parsing.
    // qqLyric() uses another callback name.
    return "callback(" + json(QJsonObject{{"code", 0}, {"data", QJsonObject{{"song", QJsonObject{{"list", list}}}}}})
        + ")";
}

inline QByteArray qqLyric(const QString &lyric, std::optional<QString> trans = std::nullopt)
{
    QJsonObject object{{"retcode", 0}, {"lyric", base64(lyric)}};
    if (trans)
        object.insert("trans", base64(*trans));
    return "MusicJsonCallback(" + json(object) + ")";
}

// The id goes out as a number, so a key that is not decimal becomes 0. Durations are in
// milliseconds here: 200 s is sent as 200000.
inline QByteArray netEaseSearch(const QList<Song> &songs)
{
    QJsonArray list;
    for (const Song &song : songs) {
        QJsonObject item{{"name", song.title},
                         {"id", song.key.toLongLong()},
                         {"al", QJsonObject{{"id", 7}, {"name", song.album.value_or(QString())}, {"picUrl", "x"}}},
                         {"ar", names(song.artists)}};
        if (song.duration)
            item.insert("dt", *song.duration * 1000);
        list.append(item);
    }
    return json(QJsonObject{{"code", 200}, {"result", QJsonObject{{"songs", list}}}});
}

// A text left as nullopt has no key at all; with none given, the reply holds only the code.
inline QByteArray netEaseLyric(std::optional<QString> lrc, std::optional<QString> tlyric = std::nullopt,
                               std::optional<QString> yrc = std::nullopt)
{
    QJsonObject object{{"code", 200}};
    if (lrc)
        object.insert("lrc", QJsonObject{{"lyric", *lrc}});
    if (tlyric)
        object.insert("tlyric", QJsonObject{{"lyric", *tlyric}});
    if (yrc)
        object.insert("yrc", QJsonObject{{"lyric", *yrc}});
    return json(object);
}

// Artists are one joined string here, not an array of names, and the duration stays in seconds.
inline QByteArray kugouSearch(const QList<Song> &songs)
{
    QJsonArray list;
    for (const Song &song : songs) {
        QJsonObject item{{"hash", song.key}, {"songname", song.title}, {"singername", song.artists.join(u'、')}};
        if (song.album)
            item.insert("album_name", *song.album);
        if (song.duration)
            item.insert("duration", *song.duration);
        list.append(item);
    }
    return json(QJsonObject{{"status", 1}, {"data", QJsonObject{{"info", list}}}});
}

inline QByteArray kugouCandidates(const QList<QPair<QString, QString>> &idsAndKeys)
{
    QJsonArray list;
    for (const auto &[id, key] : idsAndKeys)
        list.append(QJsonObject{{"id", id}, {"accesskey", key}, {"duration", 200000}});
    return json(QJsonObject{{"status", 200}, {"candidates", list}});
}

inline QByteArray kugouDownload(const QString &text)
{
    return json(QJsonObject{{"status", 200}, {"content", base64(text)}});
}

// Returns an object rather than bytes, so a test can pass it to json() alone or inside an array.
// With nullopt for synced, the record has plain lyrics only.
inline QJsonObject lrclibRecord(const Song &song, std::optional<QString> synced = lrcText)
{
    QJsonObject object{{"id", 1}, {"trackName", song.title}, {"artistName", song.artists.join(u'、')}};
    if (song.album)
        object.insert("albumName", *song.album);
    if (song.duration)
        object.insert("duration", *song.duration);
    object.insert("plainLyrics", "plain");
    if (synced)
        object.insert("syncedLyrics", *synced);
    return object;
}

// This is only the body; emptyReply() adds the 404 status. route() takes no status, so a test that
// needs one fills routes itself.
inline QByteArray lrclibError()
{
    return json(QJsonObject{{"code", 404}, {"name", "TrackNotFound"}, {"message", "Failed to find specified track"}});
}

// The four services on one local server. Every path answers "nothing
// found" until a test routes it; held paths wait for `release`.
class World {
public:
    using Route = std::function<HttpFixtureServer::Reply(const HttpFixtureServer::Request &)>;

    HttpFixtureServer server;
    QHash<QString, Route> routes;
    bool holdAll = false;
    QSet<QString> released;

    World()
    {
        server.listen();
        // The handler captures this, so a World has to stay where it was built. A route runs when
        // its request arrives, before the reply is held, so changing the route does not alter a
        // reply already waiting.
        server.setHandler([this](const HttpFixtureServer::Request &request) {
            HttpFixtureServer::Reply reply = routes.contains(request.path) ? routes[request.path](request)
                                                                           : emptyReply(request.path);
            if (holdAll && !released.contains(request.path))
                reply.hold = true;
            return reply;
        });
    }

    void route(const QString &path, const QByteArray &body)
    {
        routes[path] = [body](const HttpFixtureServer::Request &) { return HttpFixtureServer::Reply{body}; };
    }
    void route(const QString &path, std::function<QByteArray(const HttpFixtureServer::Request &)> body)
    {
        routes[path] = [body](const HttpFixtureServer::Request &request) {
            return HttpFixtureServer::Reply{body(request)};
        };
    }

    void release(const QStringList &paths)
    {
        // Paths are recorded before the waiting replies go out and are never removed, so a later
        // request to the same path is not held by holdAll again.
        for (const QString &path : paths)
            released.insert(path);
        server.release([&](const HttpFixtureServer::Request &request) { return paths.contains(request.path); });
    }

    LyricsEndpoints endpoints() const { return LyricsEndpoints::allAt(server.baseUrl()); }

    static HttpFixtureServer::Reply emptyReply(const QString &path)
    {
        if (path == qqSearchPath)
            return {qqSearch({})};
        if (path == netEaseSearchPath)
            return {netEaseSearch({})};
        if (path == kugouSearchPath)
            return {kugouSearch({})};
        if (path == lrclibGetPath)
            return {lrclibError(), 404};
        if (path == lrclibSearchPath)
            return {"[]"};
        // The lyric, candidate and download paths end here as well: without a route they fail with
        // 404.
        return {"{}", 404};
    }
};

} // namespace LyricsFixtures
