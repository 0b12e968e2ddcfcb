/*
 * Runs the four lyric lookups over real HTTP against a fixture server and checks what they request
 * and what they make of the replies. A test routes canned replies by path, calls fetch(), which
 * blocks until the lookup completes, then inspects the candidate and the server's request log.
 * Routes can be replaced between lookups, but the log keeps growing within a test, so tests that
 * look at a later lookup skip the entries counted before it.
 */
#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "lyrics/LyricsFixtures.h"
#include "lyrics/LyricsHttpClient.h"
#include "lyrics/LyricsTestSupport.h"
#include "lyrics/LyricsWebSources.h"

using namespace LyricsFixtures;
using LyricsTest::waitUntil;

namespace {
// Lets the table-driven tests name a lookup as data. fetch() turns the value into the matching
// call.
enum class Service { qq, netEase, kugou, lrclib };

// GoogleTest builds a new fixture for each test, so routes and the request log start afresh. The
// client is declared after the world and is therefore destroyed before the server it talks to.
class LyricsWebSourcesTest : public ::testing::Test {
protected:
    World world;
    LyricsHttpClient client;

    // Turns a callback lookup into a plain call. The completion writes to locals of this function
    // through references, which is why the function waits for it before returning. An empty result
    // means that the lookup completed without finding usable lyrics.
    std::optional<LyricsCandidate> fetch(Service service, const LyricsSearchRequest &request = track())
    {
        const LyricsWebSources sources(&client, world.endpoints());
        bool done = false;
        std::optional<LyricsCandidate> result;
        auto completion = [&](std::optional<LyricsCandidate> candidate) {
            result = std::move(candidate);
            done = true;
        };
        // Declared outside the switch so that the lookup's handle is kept until the wait is over.
        LyricsSourceTask task;
        switch (service) {
        case Service::qq:
            task = sources.fetchQQLyrics(request, completion);
            break;
        case Service::netEase:
            task = sources.fetchNetEaseLyrics(request, completion);
            break;
        case Service::kugou:
            task = sources.fetchKugouLyrics(request, completion);
            break;
        case Service::lrclib:
            task = sources.fetchLrclibLyrics(request, completion);
            break;
        }
        // EXPECT is needed because ASSERT cannot be used in a function that returns a value. A
        // wait that runs out still fails the test, even where the test expects an empty result.
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return result;
    }

    QStringList paths() const
    {
        QStringList result;
        for (const auto &request : world.server.requests())
            result.append(request.path);
        return result;
    }
};

using Query = QList<QPair<QString, QString>>;

// Sends text full of URL delimiters through each service and compares the decoded queries. An
// unescaped & would split a value in two, and an unescaped # would cut off the rest of the query.
TEST_F(LyricsWebSourcesTest, RequestsCarryTheirPathsQueryItemsAndOnlyTheQQReferer)
{
    const LyricsSearchRequest request{QStringLiteral("Rock & Roll = 摇滚 #1?"), QStringLiteral("A/B + C"),
                                      QStringLiteral("专辑 & Co"), 200};
    // Keys taken from a search reply go into the next request, so they carry delimiters too and
    // must be escaped just like the user's text.
    Song song{QStringLiteral("mid&x=1#/")};
    song.title = request.title;
    song.artists = {request.artist};
    song.album = request.album;
    world.route(qqSearchPath, qqSearch({song}));
    world.route(qqLyricPath, qqLyric(lrcText));
    world.route(netEaseSearchPath, netEaseSearch({Song{QStringLiteral("42"), request.title, {request.artist}, request.album}}));
    world.route(netEaseLyricPath, netEaseLyric(lrcText));
    world.route(kugouSearchPath, kugouSearch({Song{QStringLiteral("AB12&h=2"), request.title, {request.artist}, request.album}}));
    world.route(kugouLyricSearchPath, kugouCandidates({{QStringLiteral("9&x"), QStringLiteral("KEY#1")}}));
    world.route(kugouDownloadPath, kugouDownload(lrcText));

    // The search text is title, one space, artist. The album is not part of it; just the exact
    // lrclib lookup sends it.
    const QString text = request.title + QStringLiteral(" ") + request.artist;
    // queries[i] belongs to paths[i], and both are in the order of sending. A query is a list of
    // pairs, so the order of its items is checked as well, and items with an empty value, such as
    // keyword and duration, must still be present.
    const struct {
        Service service;
        QStringList paths;
        QList<Query> queries;
    } cases[] = {
        {Service::qq,
         {qqSearchPath, qqLyricPath},
         {{{"p", "1"}, {"n", "8"}, {"w", text}}, {{"songmid", "mid&x=1#/"}, {"g_tk", "5381"}}}},
        {Service::netEase,
         {netEaseSearchPath, netEaseLyricPath},
         {{{"keywords", text}, {"limit", "8"}}, {{"id", "42"}}}},
        {Service::kugou,
         {kugouSearchPath, kugouLyricSearchPath, kugouDownloadPath},
         {{{"keyword", text}, {"page", "1"}, {"pagesize", "8"}},
          {{"ver", "1"}, {"man", "yes"}, {"client", "mobi"}, {"keyword", ""}, {"duration", ""}, {"hash", "AB12&h=2"},
           {"album_audio_id", ""}},
          {{"ver", "1"}, {"client", "pc"}, {"id", "9&x"}, {"accesskey", "KEY#1"}, {"fmt", "lrc"}, {"charset", "utf8"}}}},
        {Service::lrclib,
         {lrclibGetPath, lrclibSearchPath},
         {{{"track_name", request.title}, {"artist_name", request.artist}, {"album_name", request.album}},
          {{"track_name", request.title}, {"artist_name", request.artist}}}},
    };
    for (const auto &c : cases) {
        // The log covers all cases so far: the services make 2, 2, 3 and 2 requests, so the slice
        // starts at 0, 2, 4 and 7.
        const qsizetype before = world.server.requests().size();
        const auto candidate = fetch(c.service, request);
        const auto requests = world.server.requests().mid(before);
        // ASSERT, because the loop uses the same index for the requests and the expected lists.
        ASSERT_EQ(requests.size(), c.paths.size());
        for (qsizetype i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].method, "GET");
            EXPECT_EQ(requests[i].path, c.paths[i]);
            EXPECT_EQ(requests[i].query, c.queries[i]) << qPrintable(c.paths[i]);
            // The second qq request must carry a Referer made of host and port plus the path,
            // without a scheme. For the others the header must be absent or empty.
            const bool qqLyricRequest = c.paths[i] == qqLyricPath;
            EXPECT_EQ(requests[i].header("Referer"),
                      qqLyricRequest ? world.server.baseUrl().authority().toUtf8() + "/portal/player.html" : QByteArray())
                << qPrintable(c.paths[i]);
        }
        // No lrclib reply is routed, so neither of its two requests brings lyrics. That is also
        // what makes the exact lookup go on to the search and lets both queries be seen.
        if (c.service != Service::lrclib) {
            EXPECT_TRUE(candidate);
        }
    }
}

// Compares the raw request targets, where the test above compares decoded values. Keys of plain
// letters and digits need no escaping, so the text must match character for character, including
// the empty keyword= and duration=.
TEST_F(LyricsWebSourcesTest, WellFormedKeysGiveTheLiteralUrls)
{
    world.route(kugouSearchPath, kugouSearch({Song{QStringLiteral("0123ABCDEF")}}));
    world.route(kugouLyricSearchPath, kugouCandidates({{QStringLiteral("123456"), QStringLiteral("A1B2C3")}}));
    world.route(kugouDownloadPath, kugouDownload(lrcText));
    // Success means that all three Kugou steps were made, so indexes 1 and 2 below exist. Index 0
    // is the song search.
    ASSERT_TRUE(fetch(Service::kugou));
    const auto requests = world.server.requests();
    EXPECT_EQ(requests[1].target,
              "/search?ver=1&man=yes&client=mobi&keyword=&duration=&hash=0123ABCDEF&album_audio_id=");
    EXPECT_EQ(requests[2].target, "/download?ver=1&client=pc&id=123456&accesskey=A1B2C3&fmt=lrc&charset=utf8");
}

TEST_F(LyricsWebSourcesTest, QQRepliesThatAreNotJsonpGiveNothing)
{
    const QByteArray search = qqSearch({Song{QStringLiteral("m1")}});
    // Drops everything up to the first bracket and then the closing one: callback({"a":1}) would
    // become {"a":1}.
    const QByteArray plain = search.mid(search.indexOf('(') + 1).chopped(1);
    // In turn: bare JSON without the wrapper, a reply that has lost its last five bytes, brackets
    // in the wrong order, and a proper wrapper around bytes that are not UTF-8.
    const QByteArray cases[] = {
        plain,
        search.left(search.size() - 5),
        ")" + plain + "(",
        QByteArray("callback(") + "\xff\xfe" + plain + ")",
    };
    // The lyric step would succeed, so an empty result can be put down to the search reply alone.
    world.route(qqLyricPath, qqLyric(lrcText));
    for (const QByteArray &body : cases) {
        world.route(qqSearchPath, body);
        EXPECT_FALSE(fetch(Service::qq)) << body.constData();
    }
    // The unaltered reply works with the same routes, which shows that the bodies caused the
    // failures above.
    world.route(qqSearchPath, search);
    EXPECT_TRUE(fetch(Service::qq));
}

TEST_F(LyricsWebSourcesTest, QQLyricsDecodeEntitiesAndMergeTranslations)
{
    world.route(qqSearchPath, qqSearch({Song{QStringLiteral("m1")}}));
    // First row: both entity forms are decoded, and a translation at 2.01 s joins the line at 2.00
    // s although the times differ by 10 ms. Second: without a separate translation, the text in 【】
    // is split off as one. Third: a null translation counts as none.
    const struct {
        QByteArray reply;
        QStringList words;
        QList<std::optional<QString>> translations;
    } cases[] = {
        {qqLyric(QStringLiteral("[00:01.00]It&apos;s &#39;me&#39;\n[00:02.00]你好"), QStringLiteral("[00:02.01]Hi")),
         {QStringLiteral("It's 'me'"), QStringLiteral("你好")},
         {std::nullopt, QStringLiteral("Hi")}},
        {qqLyric(QStringLiteral("[00:01.00]a【A】"), QString()), {QStringLiteral("a")}, {QStringLiteral("A")}},
        {"MusicJsonCallback({\"lyric\":\"" + base64(QStringLiteral("[00:01.00]a")).toLatin1() + "\",\"trans\":null})",
         {QStringLiteral("a")},
         {std::nullopt}},
    };
    for (const auto &c : cases) {
        world.route(qqLyricPath, c.reply);
        const auto candidate = fetch(Service::qq);
        ASSERT_TRUE(candidate);
        EXPECT_EQ(candidate->source, LyricsSource::qq);
        // 114 is the full score of a search hit: 80 for title and artist, 16 for the album and 18
        // for the duration.
        EXPECT_EQ(candidate->score, 44 + 36 + 16 + 18);
        // The counts must agree before the loop indexes both lists.
        ASSERT_EQ(candidate->lyrics.size(), c.words.size());
        for (qsizetype i = 0; i < c.words.size(); ++i) {
            EXPECT_EQ(candidate->lyrics[i].words, c.words[i]);
            EXPECT_EQ(candidate->lyrics[i].translation, c.translations[i]);
            // The service is recorded on the candidate, while its lines leave their own source
            // empty.
            EXPECT_FALSE(candidate->lyrics[i].source);
        }
    }
}

TEST_F(LyricsWebSourcesTest, UndecodableRepliesGiveNothing)
{
    // The steps before the lyric text all succeed, so each row below fails because of the one body
    // it replaces.
    world.route(qqSearchPath, qqSearch({Song{QStringLiteral("m1")}}));
    world.route(netEaseSearchPath, netEaseSearch({Song{QStringLiteral("7")}}));
    world.route(kugouSearchPath, kugouSearch({Song{QStringLiteral("h1")}}));
    world.route(kugouLyricSearchPath, kugouCandidates({{QStringLiteral("1"), QStringLiteral("k")}}));
    // The bodies break at different depths: not JSON, a field missing, empty or of the wrong type,
    // text that is not base64 or lacks its padding, bytes that are not UTF-8, and readable text
    // without a time tag. The first netEase row has a translation but no original, which is not
    // enough either.
    const struct {
        Service service;
        QString path;
        QByteArray body;
    } cases[] = {
        {Service::qq, qqLyricPath, "MusicJsonCallback({\"lyric\":\"@@@@\"})"},
        {Service::qq, qqLyricPath, "MusicJsonCallback({\"lyric\":\"" + QByteArray("\xff\xfe").toBase64() + "\"})"},
        {Service::qq, qqLyricPath, "MusicJsonCallback({\"lyric\":\"\"})"},
        {Service::qq, qqLyricPath, "MusicJsonCallback({\"trans\":\"\"})"},
        {Service::netEase, netEaseLyricPath, netEaseLyric(QString(), QStringLiteral("[00:01.00]x"))},
        {Service::netEase, netEaseLyricPath, "{\"lrc\":{\"lyric\":5}}"},
        {Service::netEase, netEaseLyricPath, "garbage"},
        {Service::kugou, kugouDownloadPath, "{\"content\":\"bm90IGx5cmljcw\"}"},
        {Service::kugou, kugouDownloadPath, "{\"content\":\"bm90#IGx5cmljcw==\"}"},
        {Service::kugou, kugouDownloadPath, "{\"content\":\"\"}"},
        {Service::kugou, kugouDownloadPath, kugouDownload(QStringLiteral("no time tags"))},
    };
    for (const auto &c : cases) {
        world.route(c.path, c.body);
        EXPECT_FALSE(fetch(c.service)) << c.body.constData();
    }
    // A song id that is not a whole number makes the whole search reply fail.
    world.route(netEaseLyricPath, netEaseLyric(lrcText));
    // The lyric route has just been given a good reply, so the rejection must come from the
    // search. If the replacement matched nothing, the lookup would succeed and the check below
    // would fail.
    world.route(netEaseSearchPath, netEaseSearch({Song{QStringLiteral("7")}}).replace("\"id\":7,", "\"id\":7.5,"));
    EXPECT_FALSE(fetch(Service::netEase));
}

TEST_F(LyricsWebSourcesTest, TruncatedBodiesAndOversizedBodiesGiveNothing)
{
    // The body is a complete, matching record marked to be cut off in transit. It must count as a
    // failed lookup and not as an answer.
    world.routes[lrclibGetPath] = [](const HttpFixtureServer::Request &) {
        HttpFixtureServer::Reply reply{json(lrclibRecord(Song{}))};
        reply.truncated = true;
        return reply;
    };
    world.routes[lrclibSearchPath] = [](const HttpFixtureServer::Request &) {
        return HttpFixtureServer::Reply{QByteArray(5 * 1024 * 1024, ' ') + "[]"};
    };
    EXPECT_FALSE(fetch(Service::lrclib));
    // The search was asked once, so the broken exact reply was dropped and led to the fallback
    // without repeated attempts.
    EXPECT_EQ(world.server.requestsTo(lrclibSearchPath).size(), 1);
}

TEST_F(LyricsWebSourcesTest, NetEasePrefersWordTimingAndMergesTranslation)
{
    Song song{QStringLiteral("7")};
    // Takes the duration out of the song in the search reply, which costs it the 18 points of a
    // close match but does not rule it out.
    song.duration.reset();
    world.route(netEaseSearchPath, netEaseSearch({song}));
    // The reply holds line-timed text, a translation and word-timed text. The word-timed one must
    // be chosen, and the translation must still be attached to its line.
    world.route(netEaseLyricPath, netEaseLyric(lrcText, QStringLiteral("[00:01.01]你好"), wordText));
    const auto candidate = fetch(Service::netEase);
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->score, 44 + 36 + 16); // no "dt": duration score 0
    EXPECT_TRUE(candidate->hasExactWordTiming());
    EXPECT_EQ(candidate->lyrics[0].words, QStringLiteral("Hello"));
    EXPECT_EQ(candidate->lyrics[0].translation, QStringLiteral("你好"));
}

TEST_F(LyricsWebSourcesTest, SongsAreTriedBestFirstAndAtMostThree)
{
    // Scores: m1 114, m2 104, m3 104 (later in the reply), m4 90; m5 is
    // another song.
    QList<Song> songs;
    // The reply order is m4, m1, m2, m3, m5, so the best song is not first and sorting has to
    // happen. m2 and m3 both reach 104 (80 + 10 + 14 and 80 + 16 + 8), and the earlier one must
    // stay ahead.
    for (const auto &[mid, album, duration] :
         {std::tuple{"m4", "Other", 201.0}, {"m1", "Album", 201.0}, {"m2", "Album (Deluxe)", 205.0},
          {"m3", "Album", 210.0}, {"m5", "Album", 201.0}}) {
        Song song{QString::fromLatin1(mid)};
        song.album = QString::fromUtf8(album);
        song.duration = duration;
        // Album and duration match fully here, so it is the title alone that keeps this song from
        // being asked for.
        if (song.key == QLatin1String("m5"))
            song.title = QStringLiteral("Goodbye");
        songs.append(song);
    }
    world.route(qqSearchPath, qqSearch(songs));
    // The route below holds this set by reference, so giving it new contents later changes the
    // replies without routing again. Songs outside the set get a well-formed reply with empty
    // lyrics.
    QSet<QString> withLyrics{QStringLiteral("m2"), QStringLiteral("m4")};
    world.route(qqLyricPath, [&](const HttpFixtureServer::Request &request) {
        return withLyrics.contains(request.queryValue("songmid")) ? qqLyric(lrcText) : qqLyric(QString());
    });
    auto candidate = fetch(Service::qq);
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->score, 44 + 36 + 10 + 14); // the second song's own score
    QStringList asked;
    for (const auto &request : world.server.requestsTo(qqLyricPath))
        asked.append(request.queryValue("songmid"));
    // m1 has no lyrics, so m2 is tried. It succeeds and m3 is not requested.
    EXPECT_EQ(asked, (QStringList{"m1", "m2"}));

    withLyrics = {QStringLiteral("m4")};
    // Two lyric requests are in the log by now; the next check starts after them.
    const qsizetype before = world.server.requestsTo(qqLyricPath).size();
    EXPECT_FALSE(fetch(Service::qq));
    asked.clear();
    for (const auto &request : world.server.requestsTo(qqLyricPath).mid(before))
        asked.append(request.queryValue("songmid"));
    // m4 has lyrics but ranks fourth, so the lookup gives up after three songs without asking for
    // it.
    EXPECT_EQ(asked, (QStringList{"m1", "m2", "m3"}));
}

TEST_F(LyricsWebSourcesTest, KugouEmptyCandidateListMovesToTheNextSong)
{
    Song first{QStringLiteral("h1")};
    Song second{QStringLiteral("h2")};
    // Lowers the duration score from 18 to 8, so h1 ranks first and its empty candidate list is
    // met before h2 is tried.
    second.duration = 210;
    world.route(kugouSearchPath, kugouSearch({first, second}));
    world.route(kugouLyricSearchPath, [](const HttpFixtureServer::Request &request) {
        return request.queryValue("hash") == QLatin1String("h1")
            ? kugouCandidates({})
            : kugouCandidates({{QStringLiteral("5"), QStringLiteral("K5")}, {QStringLiteral("6"), QStringLiteral("K6")}});
    });
    world.route(kugouDownloadPath, kugouDownload(lrcText));
    const auto candidate = fetch(Service::kugou);
    ASSERT_TRUE(candidate);
    // The score is that of the second song, the one the lyrics came from: 80 + 16 + 8 = 104.
    EXPECT_EQ(candidate->score, 44 + 36 + 16 + 8);
    EXPECT_EQ(world.server.requestsTo(kugouDownloadPath).size(), 1);
    // h2 offers two candidates. The first one's text is usable, so the second is not downloaded.
    EXPECT_EQ(world.server.requestsTo(kugouDownloadPath).first().queryValue("id"), QStringLiteral("5"));
}

// Three stages on one server: a direct hit, a failed direct lookup answered by the search, and a
// search reply that is rejected as a whole.
TEST_F(LyricsWebSourcesTest, LrclibExactLookupFallsBackToSearch)
{
    Song exact;
    // An exact record scores its bonus of 4.
    world.route(lrclibGetPath, json(lrclibRecord(exact)));
    auto candidate = fetch(Service::lrclib);
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->score, 114 + 4);
    // A usable exact record ends the lookup, so the search is not asked.
    EXPECT_TRUE(world.server.requestsTo(lrclibSearchPath).isEmpty());

    // An error object falls back to the search; the earlier of two equal
    // records wins with the bonus 2; records without lyrics or rejected
    // ones are skipped.
    world.routes[lrclibGetPath] = [](const HttpFixtureServer::Request &) {
        return HttpFixtureServer::Reply{lrclibError(), 404};
    };
    Song other;
    other.title = QStringLiteral("Hello (Live)");
    Song earlier;
    // 190 and 210 seconds both earn 8 for duration, so the two records tie and their order in the
    // reply has to decide. Their differing texts show which one won.
    earlier.duration = 190;
    Song later;
    later.duration = 210;
    world.route(lrclibSearchPath, json(QJsonArray{lrclibRecord(exact, std::nullopt), lrclibRecord(other),
                                                  lrclibRecord(earlier, QStringLiteral("[00:01.00]earlier")),
                                                  lrclibRecord(later, QStringLiteral("[00:01.00]later"))}));
    candidate = fetch(Service::lrclib);
    ASSERT_TRUE(candidate);
    // 104 for the match plus the search bonus makes 106, against 118 for the exact record above.
    EXPECT_EQ(candidate->score, 44 + 36 + 16 + 8 + 2);
    EXPECT_EQ(candidate->lyrics.first().words, QStringLiteral("earlier"));

    // One record with a fractional duration spoils the whole reply.
    QJsonObject fractional = lrclibRecord(earlier);
    // The record before it in the array is a good match, yet it is lost too. The exact lookup
    // still answers 404, so the result depends on this search reply alone.
    fractional.insert("duration", 190.5);
    world.route(lrclibSearchPath, json(QJsonArray{lrclibRecord(exact), fractional}));
    EXPECT_FALSE(fetch(Service::lrclib));
}

// Two time limits run one after the other, each on virtual time, while the requests themselves
// travel over a real connection. That is why waits and clock steps alternate.
TEST_F(LyricsWebSourcesTest, SilentServerTimesOutOnTheVirtualClock)
{
    VirtualScheduler clock;
    // The server takes requests but holds back its replies, so nothing except the timeout can end
    // them.
    world.holdAll = true;
    const LyricsWebSources sources(&client, world.endpoints());
    bool done = false;
    std::optional<LyricsCandidate> result;
    // Started directly instead of through fetch(), which would block for the completion before the
    // clock could be moved.
    auto task = sources.fetchLrclibLyrics(track(), [&](std::optional<LyricsCandidate> candidate) {
        result = std::move(candidate);
        done = true;
    });
    // The request has to reach the server before the clock moves, so that the six seconds run
    // against one that is really open.
    ASSERT_TRUE(waitUntil([&] { return world.server.openRequestCount() == 1; }));
    clock.advance(5.9);
    // At 5.9 s the limit has not been reached. The next 0.1 s brings it to exactly 6.
    EXPECT_FALSE(done);
    clock.advance(0.1); // six seconds without data: the exact lookup gives up
    // The timeout leads to the search, just as an error reply does. The lookup is not finished
    // yet, and the search gets six seconds of its own, 12 in all.
    ASSERT_TRUE(waitUntil([&] { return world.server.requestsTo(lrclibSearchPath).size() == 1; }));
    EXPECT_FALSE(done);
    clock.advance(6);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(result);
    // Both requests must also be closed on the server's side, so giving up ends the connections
    // and does not merely stop listening.
    EXPECT_TRUE(waitUntil([&] { return world.server.openRequestCount() == 0; }));
}

} // namespace
