/*
 * Checks how a song's lines are paired for a two-line display, how one line is chosen when only
 * one is shown, and how a tracker keeps the pair current during playback. The pairing and choosing
 * tests pass plain values to static functions. The tracker tests share a fixture whose provider
 * hands over the current inputs, so each test edits those inputs first and then calls into the
 * tracker to see the effect. The loading dots run on virtual time and move when the test advances
 * the clock.
 */
#include "foundation/Scheduler.h"
#include "island/views/CompactLyricPair.h"
#include "island/views/CompactLyricTracker.h"

#include <gtest/gtest.h>

namespace {

LyricLine line(double startMS, const QString &words, std::optional<QString> translation = std::nullopt)
{
    LyricLine l;
    l.startTimeMS = startMS;
    l.words = words;
    l.translation = std::move(translation);
    return l;
}

// The end is derived from the start, so two timings built with the same arguments compare equal
// and a different start shows up as a mismatch.
EstimatedLyricLine timing(int sourceIndex, double start)
{
    EstimatedLyricLine t;
    t.sourceIndex = sourceIndex;
    t.lineStartTime = start;
    t.lineEndTime = start + 3;
    return t;
}

// Playable lines 0, 2, 3, 5, 6 among seven.
QList<LyricLine> gappedLines()
{
    // The two unplayable lines cover both kinds of blank, spaces only at 1 and an empty string at
    // 4.
    return {line(0, "a"), line(1000, "  "), line(2000, "b"), line(3000, "c"), line(4000, ""), line(5000, "d"),
            line(6000, "e")};
}

TEST(CompactLyricPairTest, PairsLinesByTheirPositionAmongPlayableLines)
{
    const QList<LyricLine> lines = gappedLines();
    struct Case {
        std::optional<int> index;
        std::optional<CompactLyricPair> expected;
    };
    const Case cases[] = {
        {0, CompactLyricPair{0, 2}},
        {1, CompactLyricPair{0, 2}},
        {2, CompactLyricPair{0, 2}},
        {3, CompactLyricPair{3, 5}},
        {4, CompactLyricPair{3, 5}},
        {5, CompactLyricPair{3, 5}},
        {6, CompactLyricPair{6, std::nullopt}},
        {7, std::nullopt},
        {-1, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    // A missing index prints as -99 on failure, which keeps it apart from the -1 case.
    for (const Case &c : cases)
        EXPECT_EQ(CompactLyricPair::resolve(c.index, lines), c.expected) << c.index.value_or(-99);
}

TEST(CompactLyricPairTest, BeforeTheFirstPlayableLineOrWithoutAnyThereIsNoPair)
{
    const QList<LyricLine> lines = {line(0, ""), line(1000, "a"), line(2000, "b")};
    EXPECT_EQ(CompactLyricPair::resolve(0, lines), std::nullopt);
    EXPECT_EQ(CompactLyricPair::resolve(1, lines), (CompactLyricPair{1, 2}));
    EXPECT_EQ(CompactLyricPair::resolve(0, {line(0, " "), line(10, "\n")}), std::nullopt);
}

TEST(CompactLyricPairTest, BlankWordsWithATranslationCount)
{
    const QList<LyricLine> lines = {line(0, "  ", QStringLiteral(" 你好 ")), line(1000, "world")};
    // The translation stands in for blank words, trimmed like them, which also makes the line
    // playable for pairing.
    EXPECT_EQ(CompactLyricPair::displayText(lines[0]), QStringLiteral("你好"));
    EXPECT_EQ(CompactLyricPair::resolve(0, lines), (CompactLyricPair{0, 1}));
    EXPECT_EQ(CompactLyricPair::displayText(line(0, " hi \n", QStringLiteral("x"))), QStringLiteral("hi"));
}

TEST(CompactSingleLineLyricTest, ChoosesTheLineThePillShows)
{
    const CompactMusicTrackSnapshot live{true, QStringLiteral(" Song "), QStringLiteral("Singer")};
    const CompactMusicTrackSnapshot notLive{false, QStringLiteral("Song"), QStringLiteral("Singer")};
    auto presentation = [](const QString &left, const QString &right) {
        return std::optional(CompactMusicPresentation{.leftText = left, .rightText = right, .leftFallbackText = {}});
    };
    // The padding is deliberate: the expected texts below have none, so the choice must trim what
    // it returns.
    const auto pair = presentation(QStringLiteral(" one "), QStringLiteral("two "));
    const auto firstOnly = presentation(QStringLiteral("one"), QString());
    const auto secondOnly = presentation(QStringLiteral(" "), QStringLiteral("two"));
    // The source indices 4 and 5 match the active indices in the table, so active 5 means that the
    // second line is being sung.
    const auto t0 = std::optional(timing(4, 1));
    const auto t1 = std::optional(timing(5, 4));
    using L = CompactSingleLineLyric;
    struct Case {
        const char *name;
        std::optional<CompactMusicPresentation> presentation;
        std::optional<int> active;
        CompactMusicTrackSnapshot track;
        std::optional<L> expected;
    };
    // The active line wins only if its text is usable. With 5 active but the right side empty, the
    // first line is shown with its own timing t0; with 4 active but the left side blank, the
    // second is shown with t1. When neither side has text, a live track falls back to its names,
    // without a timing and with the last field true.
    const Case cases[] = {
        {"a: singer reached the second line", pair, 5, live, L{"two", t1, false}},
        {"b: first line", pair, 4, live, L{"one", t0, false}},
        {"b: no sung line", pair, std::nullopt, live, L{"one", t0, false}},
        {"b: second line empty", firstOnly, 5, live, L{"one", t0, false}},
        {"c: only the second line", secondOnly, 4, live, L{"two", t1, false}},
        {"d: nothing usable, live", presentation(" ", " "), 4, live, L{"Song · Singer", {}, true}},
        {"no lyrics, live", std::nullopt, std::nullopt, live, L{"Song · Singer", {}, true}},
        {"only the artist", std::nullopt, std::nullopt, CompactMusicTrackSnapshot{true, " ", "Singer"},
         L{"Singer", {}, true}},
        {"no lyrics, not live", std::nullopt, std::nullopt, notLive, std::nullopt},
        {"live without any name", std::nullopt, std::nullopt, CompactMusicTrackSnapshot{true, "", " "}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CompactSingleLineLyric::choose(c.presentation, c.active, t0, t1, c.track), c.expected) << c.name;
}

// ---------------------------------------------------------------------------
// Tracking

class TrackerTest : public ::testing::Test {
protected:
    // Declared before the tracker, so it is built earlier and destroyed later. It is not passed to
    // the tracker, yet advancing it drives the tracker's dots.
    VirtualScheduler clock;
    QList<LyricLine> lyrics;
    QList<EstimatedLyricLine> timeline;
    CompactLyricTracker::Inputs in;
    // The provider points at the fixture's own lists, so a test can reassign them without touching
    // the inputs. They are declared above the tracker and therefore outlive it.
    CompactLyricTracker tracker{[this] {
        CompactLyricTracker::Inputs copy = in;
        copy.lyrics = &lyrics;
        copy.timeline = &timeline;
        return copy;
    }};
    int changes = 0;

    void SetUp() override
    {
        in.isLive = true;
        in.showMusicLyrics = true;
        in.displayState = LyricsDisplayState::ready();
        QObject::connect(&tracker, &CompactLyricTracker::changed, [this] { ++changes; });
    }
};

TEST_F(TrackerTest, AnIndexBeyondTheLinesFallsBackToThePlaybackPosition)
{
    lyrics = {line(0, "a"), line(5000, "b"), line(9000, "c")};
    // Elapsed time is in seconds while line starts are in milliseconds: 7.2 is 7200 ms, which lies
    // between the lines at 5000 and 9000 and gives index 1.
    in.elapsed = 7.2;
    EXPECT_EQ(tracker.resolvedIndex(12, lyrics), 1);
    // An index inside the list is used as it is, even though the playback position would give 1.
    EXPECT_EQ(tracker.resolvedIndex(2, lyrics), 2);
    // A negative or NaN position counts as the start of the song, where the line at 0 ms is
    // already current.
    in.elapsed = -3;
    EXPECT_EQ(tracker.resolvedIndex(std::nullopt, lyrics), 0);
    in.elapsed = std::nan("");
    EXPECT_EQ(tracker.resolvedIndex(-1, lyrics), 0);
    lyrics = {line(500, "a")};
    // At 200 ms the only line, at 500 ms, has not begun, so there is no index at all.
    in.elapsed = 0.2;
    EXPECT_EQ(tracker.resolvedIndex(std::nullopt, lyrics), std::nullopt);

    lyrics = {line(0, "a"), line(5000, "b"), line(9000, "c")};
    in.elapsed = 7.2;
    // The update applies the same fallback: 12 becomes 1, the second half of the pair (0, 1), so
    // both texts show and the second is the sung one.
    tracker.update(12);
    EXPECT_EQ(tracker.compactSingingLineIndex(), 1);
    EXPECT_EQ(tracker.currentLyricText(), QStringLiteral("a"));
    EXPECT_EQ(tracker.nextLyricText(), QStringLiteral("b"));
}

TEST_F(TrackerTest, FillsThePairWithItsTimingsAndChangesNothingOnARepeat)
{
    lyrics = {line(0, "l0"), line(1000, "l1"), line(2000, "l2"), line(3000, "l3"), line(4000, "l4"),
              line(5000, "l5")};
    timeline = {timing(4, 4), timing(5, 5)};
    tracker.update(4);
    EXPECT_EQ(tracker.currentLyricText(), QStringLiteral("l4"));
    EXPECT_EQ(tracker.nextLyricText(), QStringLiteral("l5"));
    EXPECT_EQ(tracker.currentLyricTiming(), timing(4, 4));
    EXPECT_EQ(tracker.nextLyricTiming(), timing(5, 5));
    EXPECT_EQ(tracker.compactSingingLineIndex(), 4);
    // The count is stored because the number of signals from the first update is not fixed here,
    // only that a repeat adds none.
    const int afterFirst = changes;
    tracker.update(4);
    EXPECT_EQ(changes, afterFirst);

    // Line 4 → 5 of the pair (4, 5): only the sung line moves.
    tracker.update(5);
    EXPECT_EQ(tracker.compactSingingLineIndex(), 5);
    EXPECT_EQ(tracker.currentLyricText(), QStringLiteral("l4"));
    EXPECT_EQ(tracker.nextLyricText(), QStringLiteral("l5"));
    EXPECT_EQ(tracker.currentLyricTiming(), timing(4, 4));

    // A new timeline handed in is used over the provider's.
    tracker.update(5, QList<EstimatedLyricLine>{timing(4, 4.5)});
    EXPECT_EQ(tracker.currentLyricTiming(), timing(4, 4.5));
    EXPECT_EQ(tracker.nextLyricTiming(), std::nullopt);
}

TEST_F(TrackerTest, StatusTextFollowsTheDisplayState)
{
    in.displayState = LyricsDisplayState::unavailable(QStringLiteral("暂无歌词"));
    tracker.update(std::nullopt);
    EXPECT_EQ(tracker.currentLyricText(), QStringLiteral("暂无歌词"));
    EXPECT_EQ(tracker.nextLyricText(), std::nullopt);

    // Ready lyrics but the song before its first line: nothing.
    lyrics = {line(3000, "a"), line(4000, "b")};
    in.displayState = LyricsDisplayState::ready();
    // One second is 1000 ms, short of the first line at 3000 ms.
    in.elapsed = 1;
    tracker.update(std::nullopt);
    EXPECT_EQ(tracker.currentLyricText(), std::nullopt);
    EXPECT_EQ(tracker.compactSingingLineIndex(), std::nullopt);
}

TEST_F(TrackerTest, ASnapshotThatStopsBeingLiveClearsEverythingAtOnce)
{
    lyrics = {line(0, "a"), line(1000, "b")};
    timeline = {timing(0, 0), timing(1, 1)};
    tracker.update(0);
    ASSERT_TRUE(tracker.currentLyricText());
    const int before = changes;
    in.isLive = false;
    // The index is the same as before, so the live flag alone causes the clearing. Five values
    // empty, yet one signal is sent.
    tracker.update(0);
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(tracker.currentLyricText(), std::nullopt);
    EXPECT_EQ(tracker.nextLyricText(), std::nullopt);
    EXPECT_EQ(tracker.currentLyricTiming(), std::nullopt);
    EXPECT_EQ(tracker.nextLyricTiming(), std::nullopt);
    EXPECT_EQ(tracker.compactSingingLineIndex(), std::nullopt);
}

TEST_F(TrackerTest, LoadingDotsRunEveryFortyFiveHundredthsOfASecond)
{
    in.displayState = LyricsDisplayState::loading();
    int dotTicks = 0;
    QObject::connect(&tracker, &CompactLyricTracker::loadingDotsAdvanced, [&dotTicks] { ++dotTicks; });
    tracker.update(std::nullopt);
    tracker.configureLoadingTask();
    const QString text = QStringLiteral("正在加载歌词");
    const QString dot(QChar(0x00B7));
    EXPECT_EQ(tracker.currentLyricText(), text + dot);
    clock.advance(0.44);
    EXPECT_EQ(tracker.currentLyricText(), text + dot);
    // The dots cycle through one, two and three, then return to one. The text already started with
    // one, so the first tick shows two.
    const QString expected[] = {text + dot + dot, text + dot + dot + dot, text + dot, text + dot + dot};
    clock.advance(0.01);
    for (const QString &e : expected) {
        EXPECT_EQ(tracker.currentLyricText(), e);
        clock.advance(0.45);
    }
    // One tick comes from reaching 0.45 before the loop and four from the advances inside it.
    EXPECT_EQ(dotTicks, 5);
    // Configuring again keeps the one running task.
    tracker.configureLoadingTask();
    EXPECT_EQ(clock.pendingCount(), 1);

    // Lyrics turned off: the next configuration stops the dots.
    in.showMusicLyrics = false;
    tracker.configureLoadingTask();
    EXPECT_FALSE(tracker.isLoadingTaskRunning());
    const auto shown = tracker.currentLyricText();
    // Two seconds would cover four more ticks if the task were still running.
    clock.advance(2);
    EXPECT_EQ(tracker.currentLyricText(), shown);
    EXPECT_EQ(dotTicks, 5);
}

TEST_F(TrackerTest, TheLoadingTaskEndsItselfWhenLoadingStops)
{
    in.displayState = LyricsDisplayState::loading();
    tracker.configureLoadingTask();
    EXPECT_TRUE(tracker.isLoadingTaskRunning());
    // The display state still says loading; the arrival of lyrics is enough. The task notices at
    // its next tick, leaves nothing scheduled, and the dot count reads 1 instead of moving on to
    // 2.
    lyrics = {line(0, "a")};
    clock.advance(0.45);
    EXPECT_FALSE(tracker.isLoadingTaskRunning());
    EXPECT_EQ(clock.pendingCount(), 0);
    EXPECT_EQ(tracker.loadingDotCount(), 1);
}

} // namespace
