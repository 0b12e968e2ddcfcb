/*
 * Checks how ArtworkFallback finds a replacement cover for a track: first its static rules for
 * keys, search addresses, scores and reply parsing, then whole lookups against a LocalHttpServer.
 * A lookup starts in loadIfNeeded, asks /search, fetches the image of the best match and hands the
 * bytes to onFound, which the fixture collects in found. Afterwards withCachedArtwork puts the
 * cover into a snapshot. Routes have to be set before loadIfNeeded runs, because the server
 * answers 404 to a request that no route matches.
 */
#include "nowplaying/local_http_server.h"

#include "nowplaying/ArtworkDownload.h"
#include "nowplaying/ArtworkFallback.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

namespace {

// Encodes a real JPEG in memory, so that tests expecting success serve bytes an image decoder
// accepts.
QByteArray jpeg(QColor color = Qt::red)
{
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// A snapshot that qualifies for a lookup: its artwork is a remote address and it has a title and,
// by default, an artist. With artist and album both empty it has no lookup key, which some tests
// rely on.
PlaybackSnapshot spotify(const QString &title, const QString &artist = QStringLiteral("Singer B"),
                         const QString &album = QString())
{
    PlaybackSnapshot s;
    s.appName = QStringLiteral("Spotify");
    s.state = PlaybackState::playing;
    s.title = title;
    s.artist = artist;
    s.album = album;
    s.isLive = true;
    s.artworkSource = PlaybackArtworkSource::remote(QUrl(QStringLiteral("https://i.scdn.co/image/abc")));
    return s;
}

// Takes resultCount from the array itself, so the count and the list cannot disagree.
QByteArray results(const QList<QJsonObject> &tracks)
{
    QJsonArray array;
    for (const QJsonObject &t : tracks)
        array.append(t);
    return QJsonDocument(QJsonObject{{QStringLiteral("resultCount"), array.size()}, {QStringLiteral("results"), array}})
        .toJson();
}

// Fills in all four text fields; the parsing test removes or retypes one of them to get a reply
// that must be refused.
QJsonObject track(const QString &name, const QString &artwork, const QString &artist = QStringLiteral("Singer B"))
{
    return {{QStringLiteral("trackName"), name},
            {QStringLiteral("artistName"), artist},
            {QStringLiteral("collectionName"), QStringLiteral("Album")},
            {QStringLiteral("artworkUrl100"), artwork}};
}

// Gives each test its own server and its own empty cache. The server listens from its constructor
// on, so its address is already known when the fixture's constructor passes it to the fallback.
class ArtworkFallbackTest : public ::testing::Test {
public:
    ArtworkFallbackTest()
    {
        fallback.setBaseUrl(server.base());
        // Appends instead of overwriting, so tests can count how many covers were published as
        // well as look at the first.
        fallback.onFound = [this](const QString &key, const QByteArray &bytes) { found << qMakePair(key, bytes); };
    }
    // Lets the network and the decoder finish (real I/O on 127.0.0.1).
    bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, TestSupport::eventBoundMs); }
    // A fixed wait for tests which show that nothing happens, where there is no condition to poll
    // for.
    void settle() { QTest::qWait(150); }

    LocalHttpServer server;
    ArtworkFallback fallback;
    QList<QPair<QString, QByteArray>> found;
};

TEST(ArtworkFallbackRulesTest, KeysTermsAndScores)
{
    // The key is trimmed, lowercased and has runs of spaces reduced to one; each full-width
    // bracket becomes a hyphen. So " Song  A " turns into "song a" and "Album （Live）" into "album
    // -live-", joined by bars.
    EXPECT_EQ(ArtworkFallback::lookupKey(spotify(QStringLiteral(" Song  A "), QStringLiteral("Singer B"),
                                                 QStringLiteral("Album （Live）"))),
              QStringLiteral("song a|singer b|album -live-"));
    // A title alone is too little for a key, and the idle title gives none even when an artist is
    // set.
    EXPECT_EQ(ArtworkFallback::lookupKey(spotify(QStringLiteral("Song"), QString(), QString())), std::nullopt);
    EXPECT_EQ(ArtworkFallback::lookupKey(PlaybackSnapshot::idle()), std::nullopt);
    PlaybackSnapshot idleTitle = spotify(PlaybackSnapshot::idleTitle());
    EXPECT_EQ(ArtworkFallback::lookupKey(idleTitle), std::nullopt);

    // The blank album is dropped from the term, which would otherwise end in stray spaces.
    const QUrl url = *ArtworkFallback::searchUrl(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("Song A"),
                                                 QStringLiteral("Singer B"), QStringLiteral(" "));
    // Comparing decoded pairs as a list pins the order of the parameters as well as their values.
    const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    const QList<QPair<QString, QString>> expected{{QStringLiteral("term"), QStringLiteral("Song A Singer B")},
                                                  {QStringLiteral("entity"), QStringLiteral("musicTrack")},
                                                  {QStringLiteral("media"), QStringLiteral("music")},
                                                  {QStringLiteral("limit"), QStringLiteral("5")},
                                                  {QStringLiteral("country"), QStringLiteral("cn")}};
    EXPECT_EQ(items, expected);
    EXPECT_EQ(url.path(), QStringLiteral("/search"));
    // With title, artist and album all blank there is nothing to search for, so no address is
    // built.
    EXPECT_EQ(ArtworkFallback::searchUrl(QUrl(QStringLiteral("http://h")), {}, QStringLiteral(" "), {}), std::nullopt);

    // Both occurrences of the size are rewritten, the one in the query too, while the "-75" after
    // it stays.
    EXPECT_EQ(ArtworkFallback::rewrittenArtworkAddress(QStringLiteral("https://x/100x100bb.jpg?100x100-75")),
              QStringLiteral("https://x/600x600bb.jpg?600x600-75"));
    const ArtworkFallback::Track t{QStringLiteral("Song A"), QStringLiteral("Singer B"), QStringLiteral("Album"), {}};
    // All three fields equal apart from case: the full score of 9.
    EXPECT_EQ(ArtworkFallback::score(t, QStringLiteral("song a"), QStringLiteral("singer b"), QStringLiteral("album")), 9);
    // "song" is only contained in "Song A", which gives 2; the empty artist and album add nothing.
    EXPECT_EQ(ArtworkFallback::score(t, QStringLiteral("song"), QString(), QString()), 2);
    // Only the artist counts here: "singer" is contained in "Singer B" and gives 1, while title
    // and album do not match.
    EXPECT_EQ(ArtworkFallback::score(t, QStringLiteral("other"), QStringLiteral("singer"), QStringLiteral("x")), 1);

    EXPECT_FALSE(ArtworkFallback::decodeResults("not json"));
    EXPECT_FALSE(ArtworkFallback::decodeResults("{\"resultCount\":0}"));
    // One incomplete track makes the whole reply invalid, although the track before it is
    // complete.
    QJsonObject lacking = track(QStringLiteral("a"), QStringLiteral("b"));
    lacking.remove(QStringLiteral("collectionName"));
    EXPECT_FALSE(ArtworkFallback::decodeResults(results({track(QStringLiteral("a"), QStringLiteral("b")), lacking})));
    QJsonObject number = track(QStringLiteral("a"), QStringLiteral("b"));
    // A number in place of a text is refused, not converted.
    number[QStringLiteral("artistName")] = 3;
    EXPECT_FALSE(ArtworkFallback::decodeResults(results({number})));
    // An empty list is a valid reply with no tracks, unlike the failures above, which return no
    // value.
    EXPECT_EQ(ArtworkFallback::decodeResults(results({}))->size(), 0u);
}

// The containing title comes first in the reply, so taking the first result would fetch cover 1
// and fail. Only cover 2 has a route, and only at 600x600, so success also needs the rewritten
// size.
TEST_F(ArtworkFallbackTest, AnEqualTitleBeatsAContainingOneAndTheCoverIsPublished)
{
    server.route(QStringLiteral("/search"),
                 {200, "application/json",
                  results({track(QStringLiteral("Song A (Live)"), server.url(QStringLiteral("/art/1/100x100bb.jpg"))),
                           track(QStringLiteral("Song A"), server.url(QStringLiteral("/art/2/100x100bb.jpg")))})});
    server.route(QStringLiteral("/art/2/600x600bb.jpg"), {200, "image/jpeg", jpeg()});
    const PlaybackSnapshot s = spotify(QStringLiteral("Song A"));
    fallback.loadIfNeeded(s);
    ASSERT_TRUE(waitFor([this] { return !found.isEmpty(); }));
    // The first request is the search and the last one the image; the spaces in the term arrive as
    // %20.
    EXPECT_EQ(server.requests.first(),
              QStringLiteral("/search?term=Song%20A%20Singer%20B&entity=musicTrack&media=music&limit=5&country=cn"));
    EXPECT_EQ(server.requests.last(), QStringLiteral("/art/2/600x600bb.jpg"));
    EXPECT_EQ(found.first().first, *ArtworkFallback::lookupKey(s));
    const PlaybackSnapshot shown = fallback.withCachedArtwork(s);
    ASSERT_TRUE(shown.artworkSource);
    EXPECT_EQ(shown.artworkSource->kind, PlaybackArtworkSource::Kind::imageData);
    // The image carries the lookup key as its id, the same key that onFound reported.
    EXPECT_EQ(shown.artworkSource->id, *ArtworkFallback::lookupKey(s));
    // A cached track looks nothing up again.
    fallback.loadIfNeeded(s);
    EXPECT_EQ(fallback.lookupsStarted(), 1);
}

// Covers the three reasons not to search: artwork from a file, a title without artist and album,
// and an idle player. The snapshot with file artwork must also come back unchanged.
TEST_F(ArtworkFallbackTest, FileArtworkAndTracksWithoutArtistOrAlbumStartNoLookup)
{
    PlaybackSnapshot withFile = spotify(QStringLiteral("Song A"));
    withFile.artworkSource = PlaybackArtworkSource::file(QUrl::fromLocalFile(QStringLiteral("/tmp/c.jpg")), QStringLiteral("1"));
    fallback.loadIfNeeded(withFile);
    fallback.loadIfNeeded(spotify(QStringLiteral("Song A"), QString(), QString()));
    fallback.loadIfNeeded(PlaybackSnapshot::idle());
    EXPECT_EQ(fallback.lookupsStarted(), 0);
    EXPECT_EQ(fallback.withCachedArtwork(withFile), withFile);
}

TEST_F(ArtworkFallbackTest, FailuresLeaveTheWebCoverAndAreNotRetriedUntilAnotherTrack)
{
    // image stays empty where the lookup has to end before any image is fetched.
    struct Case {
        const char *name;
        LocalHttpServer::Reply search;
        std::optional<LocalHttpServer::Reply> image;
    };
    // After the size is rewritten this address becomes /art/x/600x600bb.jpg, the path routed in
    // the loop.
    const QString art = server.url(QStringLiteral("/art/x/100x100bb.jpg"));
    // The 404 and the 500 carry bodies that would be usable otherwise, so the status alone has to
    // turn them down. The oversized replies go 10 bytes or more past their limits.
    const Case cases[] = {
        {"a 404 with a JSON body", {404, "application/json", results({track(QStringLiteral("Song"), art)})}, std::nullopt},
        {"a result lacking a key", {200, "application/json", "{\"results\":[{\"trackName\":\"Song\"}]}"}, std::nullopt},
        {"a file address", {200, "application/json", results({track(QStringLiteral("Song"), QStringLiteral("file:///etc/100x100bb.jpg"))})},
         std::nullopt},
        {"an error page for the image", {200, "application/json", results({track(QStringLiteral("Song"), art)})},
         LocalHttpServer::Reply{200, "text/html", "<html>rate limited</html>"}},
        {"an image that fails", {200, "application/json", results({track(QStringLiteral("Song"), art)})},
         LocalHttpServer::Reply{500, "image/jpeg", jpeg()}},
        {"an oversized image", {200, "application/json", results({track(QStringLiteral("Song"), art)})},
         LocalHttpServer::Reply{200, "image/jpeg", QByteArray(ArtworkDownload::imageLimit + 10, 'x')}},
        {"an oversized search reply", {200, "application/json", QByteArray(ArtworkDownload::searchLimit + 10, ' ') + "{}"},
         std::nullopt},
    };
    int n = 0;
    for (const Case &c : cases) {
        server.route(QStringLiteral("/search"), c.search);
        if (c.image)
            server.route(QStringLiteral("/art/x/600x600bb.jpg"), *c.image);
        // A new title for each case, "Song 1" to "Song 7", because a key that has just failed is
        // not looked up again.
        const PlaybackSnapshot s = spotify(QStringLiteral("Song %1").arg(++n));
        // The request list keeps growing over the cases, so progress is measured against its size
        // before this one.
        const qsizetype before = server.requests.size();
        fallback.loadIfNeeded(s);
        // This only proves that the search arrived; the two pauses after it leave time for the
        // image request and for a wrong cover to be published.
        ASSERT_TRUE(waitFor([&] { return server.requests.size() > before; })) << c.name;
        settle();
        settle();
        EXPECT_TRUE(found.isEmpty()) << c.name;
        EXPECT_EQ(fallback.withCachedArtwork(s), s) << c.name;
        EXPECT_EQ(fallback.withCachedArtwork(s).artworkSource->kind, PlaybackArtworkSource::Kind::remote) << c.name;
        // The same track is not looked up again…
        const int lookups = fallback.lookupsStarted();
        fallback.loadIfNeeded(s);
        EXPECT_EQ(fallback.lookupsStarted(), lookups) << c.name;
    }
    // …until another track was, or the provider stopped.
    fallback.stop();
    // n is 7 here, so this is the track that failed last. After stop() it is looked up again,
    // which makes 8 lookups: one for each case and this one. The count is read at once, so it has
    // to rise within loadIfNeeded.
    fallback.loadIfNeeded(spotify(QStringLiteral("Song %1").arg(n)));
    EXPECT_EQ(fallback.lookupsStarted(), n + 1);
}

TEST_F(ArtworkFallbackTest, ATrackChangeCancelsTheRunningLookup)
{
    // The server checks held prefixes before routes, so the search for "Slow" stays open although
    // /search has a route.
    server.hold(QStringLiteral("/search?term=Slow"));
    server.route(QStringLiteral("/search"), {200, "application/json",
                                             results({track(QStringLiteral("Fast"), server.url(QStringLiteral("/art/f/100x100bb.jpg")))})});
    server.route(QStringLiteral("/art/f/600x600bb.jpg"), {200, "image/jpeg", jpeg(Qt::blue)});
    fallback.loadIfNeeded(spotify(QStringLiteral("Slow")));
    // Makes sure the first lookup is really under way before the track changes.
    ASSERT_TRUE(waitFor([this] { return server.requests.size() == 1; }));
    fallback.loadIfNeeded(spotify(QStringLiteral("Fast")));
    ASSERT_TRUE(waitFor([this] { return !found.isEmpty(); }));
    EXPECT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().first, *ArtworkFallback::lookupKey(spotify(QStringLiteral("Fast"))));
}

// Nine different titles share one search reply and one cover, since only the number of cached keys
// matters here.
TEST_F(ArtworkFallbackTest, NineTracksLeaveTheEightNewest)
{
    server.route(QStringLiteral("/search"), {200, "application/json",
                                             results({track(QStringLiteral("T"), server.url(QStringLiteral("/art/t/100x100bb.jpg")))})});
    server.route(QStringLiteral("/art/t/600x600bb.jpg"), {200, "image/jpeg", jpeg()});
    // Each cover has to arrive before the next track is loaded, because a track change cancels the
    // running lookup.
    for (int i = 1; i <= 9; ++i) {
        fallback.loadIfNeeded(spotify(QStringLiteral("T%1").arg(i)));
        ASSERT_TRUE(waitFor([this, i] { return found.size() == i; })) << i;
    }
    // The ninth cover pushes out the oldest, so T9 is present and T1 is gone.
    EXPECT_EQ(fallback.cachedCount(), 8);
    EXPECT_TRUE(fallback.hasCached(*ArtworkFallback::lookupKey(spotify(QStringLiteral("T9")))));
    EXPECT_FALSE(fallback.hasCached(*ArtworkFallback::lookupKey(spotify(QStringLiteral("T1")))));
}

} // namespace
