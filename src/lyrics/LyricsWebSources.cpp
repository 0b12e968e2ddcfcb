/*
 * Fetches lyrics from four web services, one request at a time within a fetch, and reports at most
 * one candidate. The returned task, the Runner and the completion wrapper share one State, so a
 * cancel reaches the running request and silences the callbacks after it. Three services go
 * through chooseSong, which searches, ranks the songs by score and lets tryRanked load lyrics song
 * by song until one gives lines. The fourth has the lyrics inside its search records and scores
 * and parses them directly. Failures on the way travel as an empty optional.
 */
#include "lyrics/LyricsWebSources.h"

#include "lyrics/LyricsParser.h"
#include "lyrics/LyricsReplies.h"

#include <algorithm>

using LyricsReplies::Song;

namespace {

using Lines = QList<LyricLine>;
using LinesCompletion = std::function<void(std::optional<Lines>)>;
using BodyCompletion = std::function<void(std::optional<QByteArray>)>;
using State = std::shared_ptr<LyricsSourceTask::State>;

// A value percent-encoded for a URL's query: everything but the
// unreserved characters, so "&", "=", "#", "?", "/" and "+" stay data.
QByteArray queryValue(const QString &value)
{
    return QUrl::toPercentEncoding(value);
}

// Names and values are encoded before joining, so the separators added here are the only ones: p =
// 1 and w = "a&b" give "?p=1&w=a%26b". The path goes in as it is and must already be valid in a
// URL.
QUrl urlWithQuery(const LyricsEndpoint &endpoint, const QString &path,
                  const QList<QPair<QString, QString>> &items)
{
    QByteArray url = endpoint.origin().toUtf8() + path.toUtf8();
    for (qsizetype i = 0; i < items.size(); ++i) {
        url += (i == 0 ? '?' : '&');
        url += queryValue(items[i].first) + '=' + queryValue(items[i].second);
    }
    return QUrl::fromEncoded(url, QUrl::StrictMode);
}

// The text must already be encoded, so callers pass variable parts through queryValue first.
// StrictMode yields an invalid QUrl for malformed text instead of repairing it.
QUrl urlFromText(const QByteArray &text)
{
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

// Starts the requests of one fetch. Copies share the same State, so a callback can hold a Runner
// by value and still see a cancel made through the task.
class Runner {
public:
    Runner(QPointer<LyricsHttpClient> client, State state)
        : m_client(std::move(client))
        , m_state(std::move(state))
    {
    }

    void get(const QUrl &url, const LyricsHttpClient::Headers &headers, BodyCompletion done) const
    {
        // A cancelled fetch ends in silence: neither this path nor the callback below calls done,
        // so no further step starts and the caller's completion does not run.
        if (m_state->cancelled)
            return;
        // The QPointer is null once the client is destroyed, and the chain must still end. done
        // runs at once here, so the caller's completion can run before the fetch function has
        // returned its task.
        if (!m_client) {
            done(std::nullopt);
            return;
        }
        State state = m_state;
        // Each new request replaces the previous handle, which is enough because a fetch never has
        // two running. The callback holds the State itself, as this Runner may be gone when the
        // reply comes.
        m_state->current = m_client->get(url, headers, [state, done](std::optional<QByteArray> body) {
            if (!state->cancelled)
                done(std::move(body));
        });
    }

    const State &state() const { return m_state; }

private:
    QPointer<LyricsHttpClient> m_client;
    State m_state;
};

// Finishes the task once.
LyricsWebSources::Completion finishing(const State &state, LyricsWebSources::Completion completion)
{
    return [state, completion](std::optional<LyricsCandidate> candidate) {
        // The flag is set and the request handle dropped before the completion runs, so a second
        // call made from inside the completion already finds the task finished.
        if (state->cancelled || state->finished)
            return;
        state->finished = true;
        state->current = LyricsHttpRequest();
        completion(std::move(candidate));
    };
}

// All lyric texts here are parsed through this function, so none of them skips the offset step,
// which needs the raw text as well as the parsed lines.
Lines parsed(const QString &text, Lines (*parser)(const QString &))
{
    return LyricsParser::applyingOffset(text, parser(text));
}

// Songs that pass scoring, best first (stable), as (score, key).
std::vector<std::pair<int, QString>> rankSongs(const LyricsSearchRequest &request, const QList<Song> &songs)
{
    std::vector<std::pair<int, QString>> ranked;
    for (const Song &song : songs) {
        // A rejected song has no score and drops out, so the ranking can be empty although the
        // search found songs.
        if (const std::optional<int> score =
                LyricsScoring::scoreSong(request, song.title, song.artists, song.album, song.duration))
            ranked.emplace_back(*score, song.key);
    }
    // Equal scores keep the service's own order: 90, 100, 90 becomes 100, then the first 90, then
    // the second.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    return ranked;
}

using FetchByKey = std::function<void(const QString &key, LinesCompletion done)>;

// Tries the lyrics of the three best songs in turn; the first non-empty
// list ends the search with that song's score.
void tryRanked(std::shared_ptr<std::vector<std::pair<int, QString>>> ranked, size_t index, FetchByKey fetch,
               LyricsSource source, LyricsWebSources::Completion done)
{
    // Stops after three songs or at the end of a shorter list; an empty ranking stops at index 0.
    if (index >= std::min<size_t>(3, ranked->size())) {
        done(std::nullopt);
        return;
    }
    const auto [score, key] = (*ranked)[index];
    // The ranking is held by shared pointer because the reply can arrive after this call has
    // returned. "score = score" makes a plain copy, since C++17 does not let a lambda capture a
    // structured binding by name.
    fetch(key, [ranked, index, fetch, source, done, score = score](std::optional<Lines> lines) {
        // A failed request and lyrics without lines count alike and lead to the next song. With
        // scores 114, 90 and 72 and no lines for the first, the candidate carries 90 if the second
        // has lines.
        if (lines && !lines->isEmpty()) {
            done(LyricsCandidate{source, score, *lines});
            return;
        }
        tryRanked(ranked, index + 1, fetch, source, done);
    });
}

void chooseSong(const Runner &runner, const QUrl &searchUrl, const LyricsSearchRequest &request,
                std::function<std::optional<QList<Song>>(const QByteArray &)> decode, FetchByKey fetch,
                LyricsSource source, LyricsWebSources::Completion done)
{
    runner.get(searchUrl, {}, [request, decode, fetch, source, done](std::optional<QByteArray> body) {
        // An unreadable search reply ends the fetch here. A readable one without songs goes on to
        // tryRanked, which ends it the same way.
        const std::optional<QList<Song>> songs = body ? decode(*body) : std::nullopt;
        if (!songs) {
            done(std::nullopt);
            return;
        }
        auto ranked = std::make_shared<std::vector<std::pair<int, QString>>>(rankSongs(request, *songs));
        tryRanked(ranked, 0, fetch, source, done);
    });
}

// Text from bytes, with XML references undone; none when not UTF-8 or empty.
std::optional<QString> qqText(const QByteArray &bytes)
{
    // The bytes are checked before the references are decoded, so one bad byte discards the whole
    // text instead of putting replacement characters into the lyrics.
    const std::optional<QString> text = LyricsReplies::strictUtf8(bytes);
    if (!text)
        return std::nullopt;
    QString decoded = decodingXMLEntities(*text);
    if (decoded.isEmpty())
        return std::nullopt;
    return decoded;
}

std::optional<LyricsCandidate> lrclibCandidate(const LyricsSearchRequest &request,
                                               const LyricsReplies::LrclibRecord &record, int bonus)
{
    if (!record.syncedLyrics || record.syncedLyrics->isEmpty())
        return std::nullopt;
    // Scoring comes before parsing, so a rejected record is never parsed. The bonus is added
    // afterwards: it cannot save a rejected song, but it can lift the sum above scoreSong's 114,
    // to 118 with a bonus of 4.
    const std::optional<int> score = LyricsScoring::scoreSong(request, record.song.title, record.song.artists,
                                                              record.song.album, record.song.duration);
    if (!score)
        return std::nullopt;
    Lines lines = parsed(*record.syncedLyrics, &LyricsParser::parseNetEase);
    if (lines.isEmpty())
        return std::nullopt;
    return LyricsCandidate{LyricsSource::lrclib, *score + bonus, std::move(lines)};
}

QString searchText(const LyricsSearchRequest &request)
{
    return request.title + QLatin1Char(' ') + request.artist;
}

} // namespace

void LyricsSourceTask::cancel()
{
    if (!m_state)
        return;
    // The flag goes first, so a callback that runs from within the request's cancel is already
    // ignored.
    m_state->cancelled = true;
    m_state->current.cancel();
}

LyricsWebSources::LyricsWebSources(LyricsHttpClient *client, LyricsEndpoints endpoints)
    : m_client(client)
    , m_endpoints(std::move(endpoints))
{
}

// Takes up to four requests: the search and one for each song tried. Both kinds of reply are
// wrapped in a function call and must be unwrapped before decoding.
LyricsSourceTask LyricsWebSources::fetchQQLyrics(const LyricsSearchRequest &request, Completion completion) const
{
    auto state = std::make_shared<LyricsSourceTask::State>();
    const Runner runner(m_client, state);
    const LyricsEndpoint qq = m_endpoints.qqMusic;
    const QUrl searchUrl = urlWithQuery(qq, QStringLiteral("/soso/fcgi-bin/client_search_cp"),
                                        {{QStringLiteral("p"), QStringLiteral("1")},
                                         {QStringLiteral("n"), QStringLiteral("8")},
                                         {QStringLiteral("w"), searchText(request)}});
    // Runner and endpoint are captured by value because this runs after the function has returned.
    // Nothing in it refers to the LyricsWebSources object.
    const FetchByKey bySongmid = [runner, qq](const QString &songmid, LinesCompletion done) {
        const QUrl url = urlFromText(qq.origin().toUtf8() + "/lyric/fcgi-bin/fcg_query_lyric_new.fcg?songmid="
                                     + queryValue(songmid) + "&g_tk=5381");
        const QByteArray referer = qq.authority().toUtf8() + "/portal/player.html";
        runner.get(url, {{"Referer", referer}}, [done](std::optional<QByteArray> body) {
            const std::optional<QByteArray> json = body ? LyricsReplies::unwrapJsonp(*body) : std::nullopt;
            const auto reply = json ? LyricsReplies::decodeQQLyrics(*json) : std::nullopt;
            const std::optional<QString> text = reply ? qqText(reply->lyric) : std::nullopt;
            if (!text) {
                done(std::nullopt);
                return;
            }
            Lines lines = parsed(*text, &LyricsParser::parseQQ);
            // The translation is optional: if it is missing or unreadable, the original lines go
            // on unchanged and the song still counts.
            if (const std::optional<QString> trans = reply->trans ? qqText(*reply->trans) : std::nullopt)
                lines = LyricsParser::merge(lines, parsed(*trans, &LyricsParser::parseQQ), 20);
            done(std::move(lines));
        });
    };
    auto decodeSearch = [](const QByteArray &body) -> std::optional<QList<Song>> {
        const std::optional<QByteArray> json = LyricsReplies::unwrapJsonp(body);
        return json ? LyricsReplies::decodeQQSearch(*json) : std::nullopt;
    };
    // Only the end of the chain gets the finishing wrapper. The done callbacks of single songs
    // must stay outside it, because one song's failure is not the end of the fetch.
    chooseSong(runner, searchUrl, request, decodeSearch, bySongmid, LyricsSource::qq,
               finishing(state, std::move(completion)));
    return LyricsSourceTask(state);
}

// Works like the QQ fetch, but its replies are plain JSON, and one lyric reply can hold line
// timing, word timing and a translation together.
LyricsSourceTask LyricsWebSources::fetchNetEaseLyrics(const LyricsSearchRequest &request, Completion completion) const
{
    auto state = std::make_shared<LyricsSourceTask::State>();
    const Runner runner(m_client, state);
    const LyricsEndpoint netEase = m_endpoints.netEase;
    const QUrl searchUrl = urlWithQuery(netEase, QStringLiteral("/cloudsearch"),
                                        {{QStringLiteral("keywords"), searchText(request)},
                                         {QStringLiteral("limit"), QStringLiteral("8")}});
    const FetchByKey byID = [runner, netEase](const QString &id, LinesCompletion done) {
        const QUrl url = urlFromText(netEase.origin().toUtf8() + "/lyric/new?id=" + queryValue(id));
        runner.get(url, {}, [done](std::optional<QByteArray> body) {
            const auto reply = body ? LyricsReplies::decodeNetEaseLyrics(*body) : std::nullopt;
            if (!reply) {
                done(std::nullopt);
                return;
            }
            Lines wordTimed;
            if (reply->yrc && !reply->yrc->isEmpty())
                wordTimed = parsed(*reply->yrc, &LyricsParser::parseNetEaseWord);
            Lines lineTimed;
            if (reply->lrc && !reply->lrc->isEmpty())
                lineTimed = parsed(*reply->lrc, &LyricsParser::parseNetEase);
            // Word timing wins as soon as it gives one line. The line-timed text is the fallback
            // when yrc is missing, empty or parses to nothing.
            Lines base = wordTimed.isEmpty() ? lineTimed : wordTimed;
            if (base.isEmpty()) {
                done(std::nullopt);
                return;
            }
            // Merged into whichever base was chosen. This comes after the check for an empty base,
            // so a reply with nothing but a translation counts as no lyrics.
            if (reply->tlyric && !reply->tlyric->isEmpty())
                base = LyricsParser::merge(base, parsed(*reply->tlyric, &LyricsParser::parseNetEase), 20);
            done(std::move(base));
        });
    };
    chooseSong(runner, searchUrl, request, &LyricsReplies::decodeNetEaseSearch, byID, LyricsSource::netEase,
               finishing(state, std::move(completion)));
    return LyricsSourceTask(state);
}

// Each song costs two requests: its hash leads to an id and access key, and these to the lyric
// text. With the search that makes up to 1 + 3 × 2 = 7 requests.
LyricsSourceTask LyricsWebSources::fetchKugouLyrics(const LyricsSearchRequest &request, Completion completion) const
{
    auto state = std::make_shared<LyricsSourceTask::State>();
    const Runner runner(m_client, state);
    const QUrl searchUrl = urlWithQuery(m_endpoints.kugouSearch, QStringLiteral("/api/v3/search/song"),
                                        {{QStringLiteral("keyword"), searchText(request)},
                                         {QStringLiteral("page"), QStringLiteral("1")},
                                         {QStringLiteral("pagesize"), QStringLiteral("8")}});
    const LyricsEndpoint lyricSearch = m_endpoints.kugouLyricSearch;
    const LyricsEndpoint download = m_endpoints.kugouLyricDownload;
    const FetchByKey byHash = [runner, lyricSearch, download](const QString &hash, LinesCompletion done) {
        // keyword, duration and album_audio_id are sent empty, so the hash alone tells which song
        // is meant.
        const QUrl url = urlFromText(lyricSearch.origin().toUtf8()
                                     + "/search?ver=1&man=yes&client=mobi&keyword=&duration=&hash="
                                     + queryValue(hash) + "&album_audio_id=");
        runner.get(url, {}, [runner, download, done](std::optional<QByteArray> body) {
            const auto candidates = body ? LyricsReplies::decodeKugouLyricsSearch(*body) : std::nullopt;
            if (!candidates || candidates->isEmpty()) {
                done(std::nullopt);
                return;
            }
            // Only the first candidate is used; if its download fails, the next song is tried, not
            // the next candidate. The reference ends with this callback, so its values go into the
            // URL before the download starts.
            const LyricsReplies::KugouCandidate &first = candidates->first();
            const QUrl downloadUrl = urlFromText(download.origin().toUtf8() + "/download?ver=1&client=pc&id="
                                                 + queryValue(first.id) + "&accesskey="
                                                 + queryValue(first.accesskey) + "&fmt=lrc&charset=utf8");
            runner.get(downloadUrl, {}, [done](std::optional<QByteArray> body) {
                // The layers come off in order: JSON field, base64, UTF-8. A failure in one leaves
                // the following ones empty, so a single check covers them all.
                const std::optional<QString> content = body ? LyricsReplies::decodeKugouDownload(*body) : std::nullopt;
                const std::optional<QByteArray> bytes = content ? LyricsReplies::strictBase64(*content) : std::nullopt;
                const std::optional<QString> text = bytes ? LyricsReplies::strictUtf8(*bytes) : std::nullopt;
                if (!text || text->isEmpty()) {
                    done(std::nullopt);
                    return;
                }
                done(parsed(*text, &LyricsParser::parseNetEase));
            });
        });
    };
    chooseSong(runner, searchUrl, request, &LyricsReplies::decodeKugouSearch, byHash, LyricsSource::kugou,
               finishing(state, std::move(completion)));
    return LyricsSourceTask(state);
}

// Does without chooseSong, because a record brings its lyrics along and needs no request per song.
// Two requests at most: the exact lookup and, if that yields nothing usable, a search without the
// album.
LyricsSourceTask LyricsWebSources::fetchLrclibLyrics(const LyricsSearchRequest &request, Completion completion) const
{
    auto state = std::make_shared<LyricsSourceTask::State>();
    const Runner runner(m_client, state);
    const Completion done = finishing(state, std::move(completion));
    const QUrl exactUrl = urlWithQuery(m_endpoints.lrclib, QStringLiteral("/api/get"),
                                       {{QStringLiteral("track_name"), request.title},
                                        {QStringLiteral("artist_name"), request.artist},
                                        {QStringLiteral("album_name"), request.album}});
    const QUrl searchUrl = urlWithQuery(m_endpoints.lrclib, QStringLiteral("/api/search"),
                                        {{QStringLiteral("track_name"), request.title},
                                         {QStringLiteral("artist_name"), request.artist}});
    runner.get(exactUrl, {}, [runner, request, searchUrl, done](std::optional<QByteArray> body) {
        const auto record = body ? LyricsReplies::decodeLrclibRecord(*body) : std::nullopt;
        // A failed request, an unreadable record, a rejected song and lyrics without lines all
        // fall through to the search. The same song earns 2 points more when found by the exact
        // lookup than by the search.
        if (std::optional<LyricsCandidate> exact = record ? lrclibCandidate(request, *record, 4) : std::nullopt) {
            done(std::move(exact));
            return;
        }
        runner.get(searchUrl, {}, [request, done](std::optional<QByteArray> body) {
            const auto records = body ? LyricsReplies::decodeLrclibSearch(*body) : std::nullopt;
            std::optional<LyricsCandidate> best;
            // A failed search is treated as an empty list, so best stays empty and the fetch ends
            // with nothing.
            for (const LyricsReplies::LrclibRecord &one : records.value_or(QList<LyricsReplies::LrclibRecord>())) {
                std::optional<LyricsCandidate> candidate = lrclibCandidate(request, one, 2);
                // The strict comparison keeps the earlier of two equal records. All records take
                // part, without the limit of three that tryRanked has.
                if (candidate && (!best || candidate->score > best->score))
                    best = std::move(candidate);
            }
            done(std::move(best));
        });
    });
    return LyricsSourceTask(state);
}
