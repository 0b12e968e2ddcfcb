/*
 * Runs LyricsNetworkService against a test server that stands in for the four lyrics services and
 * holds their answers back. A test sets up routes, starts the search, moves the virtual clock and
 * releases chosen services, then checks which candidate wins and at what time. Replies arrive
 * through the event loop while deadlines run on the virtual clock, so the tests wait for reports
 * before moving the time on. After a result, no request may be left open.
 */
#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "lyrics/LyricsFixtures.h"
#include "lyrics/LyricsNetworkService.h"
#include "lyrics/LyricsTestSupport.h"

using namespace LyricsFixtures;
using LyricsTest::waitUntil;

namespace {
// Songs with the scores the scenarios need, for the track "Hello" by
// "Mira Vale" on "Album", 200 s long.
Song songScoring(int score, const QString &key)
{
    Song song{key};
    // Fields left alone match the track in full, so each case changes only what has to lose
    // points. A duration of 205 is 5 s off and gives 14, 215 gives 0 and 230 gives -14; a missing
    // album gives 0, another one -8.
    switch (score) {
    case 110: // 44 + 36 + 16 + 14
        song.duration = 205;
        break;
    case 96: // 44 + 36 + 16 + 0
        song.duration = 215;
        break;
    case 84: // 44 + 26 + 0 + 14
        song.artists = {QStringLiteral("Mira")};
        song.album.reset();
        song.duration = 205;
        break;
    case 80: // 44 + 36 + 0 + 0
        song.album.reset();
        song.duration = 215;
        break;
    case 76: // 40 + 36 + 0 + 0
        song.title = QStringLiteral("Hello (Version)");
        song.album.reset();
        song.duration = 215;
        break;
    case 70: // 44 + 26 + 0 + 0
        song.artists = {QStringLiteral("Mira")};
        song.album.reset();
        song.duration = 215;
        break;
    case 68: // 40 + 36 - 8 + 0
        song.title = QStringLiteral("Hello (Version)");
        song.album = QStringLiteral("Other");
        song.duration = 215;
        break;
    case 58: // 44 + 36 - 8 - 14
        song.album = QStringLiteral("Other");
        song.duration = 230;
        break;
    default:
        // Marks the test as failed but goes on, so the unchanged song is still returned below.
        ADD_FAILURE() << "no song scores " << score;
    }
    return song;
}

class LyricsSearchTest : public ::testing::Test {
public:
    VirtualScheduler clock;
    World world;
    // Takes its endpoints from world, which therefore has to be declared before it.
    LyricsNetworkService service{world.endpoints()};
    // One entry for each service that has finished, empty if it found nothing.
    QList<std::optional<LyricsCandidate>> reports;
    std::optional<LyricsFetchResult> result;
    // Virtual time at which the result arrived, with -1 as long as there is none.
    double resultTime = -1;
    QObject context;

    LyricsSearchTest()
    {
        // Held answers let a test decide when each service replies. Without this they could come
        // in before the clock is set.
        world.holdAll = true;
        service.setReportObserver([this](const std::optional<LyricsCandidate> &c) { reports.append(c); });
    }

    void qqLineTimed(int score) // QQ lyrics carry no word timing
    {
        world.route(qqSearchPath, qqSearch({songScoring(score, QStringLiteral("m1"))}));
        world.route(qqLyricPath, qqLyric(lrcText));
    }
    void netEaseWordTimed(int score)
    {
        world.route(netEaseSearchPath, netEaseSearch({songScoring(score, QStringLiteral("11"))}));
        // The word text on top of the line text is what gives this candidate its word timing.
        world.route(netEaseLyricPath, netEaseLyric(lrcText, std::nullopt, wordText));
    }
    // The exact lookup adds 4 points to the score given here, so 80 is reported as 84.
    void lrclibExact(int scoreWithoutBonus)
    {
        world.route(lrclibGetPath, json(lrclibRecord(songScoring(scoreWithoutBonus, QString()))));
    }

    void search()
    {
        const auto request = track();
        service.searchAndFetchLyrics(request.title, request.artist, request.album, request.duration, &context,
                                     [this](LyricsFetchResult r) {
                                         result = std::move(r);
                                         resultTime = clock.now();
                                     });
        // All four services have been asked before the time moves, so a later release always has a
        // request to answer.
        ASSERT_TRUE(waitUntil([&] { return world.server.openRequestCount() == 4; }));
    }

    // Lets the given services answer at the current virtual time and waits
    // for their reports.
    void answer(const QList<QStringList> &services)
    {
        // Counts on from the reports already in. A result ends the wait too, since the search may
        // then be over before the remaining services report.
        const qsizetype expected = reports.size() + services.size();
        for (const QStringList &paths : services)
            world.release(paths);
        ASSERT_TRUE(waitUntil([&] { return reports.size() >= expected || result; }));
    }

    void expectNoRequestLeftOpen()
    {
        EXPECT_TRUE(waitUntil([&] { return world.server.openRequestCount() == 0; }));
        // An early result must close the requests it no longer needs; those that were answered are
        // fine as well.
        for (const auto &request : world.server.requests())
            EXPECT_TRUE(request.answered || request.closed) << qPrintable(request.path);
    }

    void expectResultFrom(LyricsSource source, double at)
    {
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        ASSERT_TRUE(result->isSuccess());
        EXPECT_DOUBLE_EQ(resultTime, at);
        for (const LyricLine &line : result->lyrics)
            EXPECT_EQ(line.source, source);
    }
};

// At 96 with word timing there is nothing to wait for, so the result comes at 0.3 s, long before
// the soft deadline.
TEST_F(LyricsSearchTest, WordTimedExcellentCandidateReturnsAtOnce)
{
    netEaseWordTimed(96);
    search();
    clock.advanceTo(0.3);
    answer({netEasePaths});
    expectResultFrom(LyricsSource::netEase, 0.3);
    EXPECT_TRUE(result->lyrics.first().timedUnits.has_value());
    expectNoRequestLeftOpen();
    // The QQ search was still held when the result came, so its lyrics must not be asked for.
    EXPECT_EQ(world.server.requestsTo(qqLyricPath).size(), 0);
}

// The same score without word timing is kept until 1.2 s, in case a better candidate turns up.
TEST_F(LyricsSearchTest, LineTimedCandidateWaitsForTheSoftDeadline)
{
    qqLineTimed(96);
    search();
    clock.advanceTo(0.3);
    answer({qqPaths});
    clock.advanceTo(1.19);
    // Gives a result sent too early the chance to arrive, so the check below means something.
    QCoreApplication::processEvents();
    EXPECT_FALSE(result);
    clock.advanceTo(1.2);
    expectResultFrom(LyricsSource::qq, 1.2);
    expectNoRequestLeftOpen();
}

TEST_F(LyricsSearchTest, CandidateBelowSixtyIsNeverReturned)
{
    qqLineTimed(58);
    search();
    clock.advanceTo(0.3);
    answer({qqPaths});
    // Far past the soft deadline, and 58 is still not returned. The search goes on until the last
    // service has answered and then ends without success.
    clock.advanceTo(5.3);
    QCoreApplication::processEvents();
    EXPECT_FALSE(result);
    answer({netEasePaths, kugouPaths, lrclibPaths});
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->isSuccess());
    expectNoRequestLeftOpen();
}

TEST_F(LyricsSearchTest, CandidateAfterTheDeadlineWaitsForTheLastService)
{
    lrclibExact(76); // 80 with the exact-lookup bonus
    search();
    // The soft deadline has passed with no candidate at hand. One that comes later is not returned
    // at once but waits for all services, here until 3 s.
    clock.advanceTo(2);
    answer({lrclibPaths});
    EXPECT_EQ(reports.last()->score, 80);
    EXPECT_FALSE(result);
    clock.advanceTo(2.5);
    answer({qqPaths, kugouPaths});
    EXPECT_FALSE(result);
    clock.advanceTo(3);
    answer({netEasePaths});
    expectResultFrom(LyricsSource::lrclib, 3);
    expectNoRequestLeftOpen();
}

TEST_F(LyricsSearchTest, TiesGoToLrclibAndWordTimingAddsThree)
{
    const struct {
        std::function<void(LyricsSearchTest &)> setUp;
        LyricsSource winner;
    } cases[] = {
        // QQ 84 against LRCLIB 80 + 4, both line-timed.
        {[](LyricsSearchTest &t) { t.qqLineTimed(84); t.lrclibExact(80); }, LyricsSource::lrclib},
        // NetEase 70 with word timing (rank 73) against LRCLIB 68 + 4.
        {[](LyricsSearchTest &t) { t.netEaseWordTimed(70); t.lrclibExact(68); }, LyricsSource::netEase},
    };
    for (const auto &c : cases) {
        // The cases share one fixture, so the state of the last round has to go. Clearing the
        // released paths makes the server hold them again.
        result.reset();
        reports.clear();
        world.released.clear();
        c.setUp(*this);
        search();
        clock.advanceTo(0.1);
        answer({qqPaths, netEasePaths, kugouPaths, lrclibPaths});
        // The clock already stands at 0.1 in the second round, so the time is read from it.
        expectResultFrom(c.winner, clock.now());
        expectNoRequestLeftOpen();
        // Otherwise the first case's QQ song with 84 would compete in the second.
        world.routes.clear();
    }
}

TEST_F(LyricsSearchTest, WordTimedNinetyFiveBeatsABetterLineTimedBest)
{
    qqLineTimed(110);
    netEaseWordTimed(96);
    search();
    clock.advanceTo(0.1);
    answer({qqPaths});
    // The better score arrives first but has no word timing, so it only waits.
    EXPECT_EQ(reports.last()->score, 110);
    clock.advanceTo(0.5);
    answer({netEasePaths});
    // The word-timed 96 ends the search on arrival, although its rank of 96 + 3 = 99 is still
    // below 110.
    expectResultFrom(LyricsSource::netEase, 0.5);
    expectNoRequestLeftOpen();
}

TEST_F(LyricsSearchTest, NothingFoundAfterAllFour)
{
    search();
    clock.advanceTo(0.2);
    answer({qqPaths, netEasePaths, kugouPaths});
    clock.advanceTo(2.2);
    QCoreApplication::processEvents();
    // Three empty reports and a passed deadline do not end the search; the fourth service may
    // still have the song.
    EXPECT_FALSE(result);
    answer({lrclibPaths});
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->isSuccess());
    EXPECT_DOUBLE_EQ(resultTime, 2.2);
    EXPECT_EQ(reports.size(), 4);
    expectNoRequestLeftOpen();
}

TEST_F(LyricsSearchTest, EveryResultHasFreshIds)
{
    // Answers are not held here, so search() is of no use: it waits for four requests open at
    // once.
    world.holdAll = false;
    lrclibExact(80);
    QList<QUuid> ids;
    for (int i = 0; i < 2; ++i) {
        result.reset();
        const auto request = track();
        service.searchAndFetchLyrics(request.title, request.artist, request.album, request.duration, &context,
                                     [this](LyricsFetchResult r) { result = std::move(r); });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        ASSERT_TRUE(result->isSuccess());
        for (const LyricLine &line : result->lyrics) {
            // The ids are collected over both rounds, so the same lyrics fetched twice must not
            // share one.
            EXPECT_FALSE(ids.contains(line.id));
            ids.append(line.id);
        }
    }
}

TEST_F(LyricsSearchTest, CancelledSearchClosesItsRequestsAndNeverAnswers)
{
    qqLineTimed(96);
    const auto request = track();
    auto handle = service.searchAndFetchLyrics(request.title, request.artist, request.album, request.duration,
                                               &context, [this](LyricsFetchResult r) { result = std::move(r); });
    ASSERT_TRUE(waitUntil([&] { return world.server.openRequestCount() == 4; }));
    handle.cancel();
    expectNoRequestLeftOpen();
    // Far past the soft deadline, so a timer that survived the cancelling would have fired by now.
    clock.advanceTo(10);
    QCoreApplication::processEvents();
    EXPECT_FALSE(result);
}

TEST(NoOpLyricsNetworkService, AnswersNotFoundWithoutRequests)
{
    NoOpLyricsNetworkService service;
    QObject context;
    std::optional<LyricsFetchResult> result;
    service.searchAndFetchLyrics("Hello", "Mira Vale", "", 0, &context, [&](LyricsFetchResult r) { result = r; });
    EXPECT_FALSE(result); // never inside the call
    // The callback writes to a local by reference, so the test has to see it arrive before it
    // returns.
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->isSuccess());
}

} // namespace
