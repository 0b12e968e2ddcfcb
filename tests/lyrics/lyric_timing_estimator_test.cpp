/*
 * Checks how lines with only a start time in milliseconds become a timeline of units in seconds.
 * Text is split into weighted tokens, the weight divided by a singing rate gives the base
 * duration, and part of the time left before the line's end is added as a hold on the last unit.
 * Rates come from neighbouring lines where these are usable, and line ends from the next start,
 * the song duration or a fallback. Lines that bring their own word timing skip the estimate if
 * their units spell the text. The last test reads such a timeline back as a reveal state for a
 * given time.
 */
#include <gtest/gtest.h>

#include "lyrics/LyricTimingEstimator.h"

namespace {
// Builds input as the estimator takes it, in milliseconds; the results below are in seconds.
LyricLine timedLine(double ms, const QString &words, std::optional<QString> translation = std::nullopt)
{
    LyricLine l;
    l.startTimeMS = ms;
    l.words = words;
    l.translation = std::move(translation);
    return l;
}

QList<EstimatedLyricLine> estimate(const QList<LyricLine> &lines, std::optional<double> duration)
{
    return LyricTimingEstimator().estimate(lines, duration);
}
} // namespace

TEST(LyricTimingEstimator, Tokens)
{
    using K = LyricUnitKind;
    // Weights are in syllables and decide each token's share of the time. An apostrophe belongs to
    // a word only between letters, a run of punctuation is one token of weight 0, and longer
    // numbers grow slowly: 1 for one digit, 1.75 for four, 2 for six. Kana and Hangul count as
    // chineseCharacter, and a letter with a combining accent stays whole.
    const struct {
        QString text;
        std::vector<std::tuple<QString, K, double>> tokens;
    } cases[] = {
        {QStringLiteral("don't stop"),
         {{QStringLiteral("don't"), K::englishWord, 1}, {QStringLiteral(" "), K::whitespace, 0},
          {QStringLiteral("stop"), K::englishWord, 1}}},
        {QStringLiteral("rock'n"), {{QStringLiteral("rock'n"), K::englishWord, 1}}},
        {QStringLiteral("rock' beautiful"),
         {{QStringLiteral("rock"), K::englishWord, 1}, {QStringLiteral("'"), K::punctuation, 0},
          {QStringLiteral(" "), K::whitespace, 0}, {QStringLiteral("beautiful"), K::englishWord, 3}}},
        {QStringLiteral("2024"), {{QStringLiteral("2024"), K::number, 1.75}}},
        {QStringLiteral("7 123456"),
         {{QStringLiteral("7"), K::number, 1}, {QStringLiteral(" "), K::whitespace, 0},
          {QStringLiteral("123456"), K::number, 2}}},
        {QStringLiteral("你好...!lyrics"),
         {{QStringLiteral("你"), K::chineseCharacter, 1}, {QStringLiteral("好"), K::chineseCharacter, 1},
          {QStringLiteral("...!"), K::punctuation, 0}, {QStringLiteral("lyrics"), K::englishWord, 2}}},
        {QStringLiteral("かな한e\u0301"),
         {{QStringLiteral("か"), K::chineseCharacter, 1}, {QStringLiteral("な"), K::chineseCharacter, 1},
          {QStringLiteral("한"), K::chineseCharacter, 1}, {QStringLiteral("e\u0301"), K::englishWord, 1}}},
        {QString(), {}},
    };
    for (const auto &c : cases) {
        const auto tokens = LyricTimingEstimator::tokenize(c.text);
        ASSERT_EQ(size_t(tokens.size()), c.tokens.size()) << qPrintable(c.text);
        int offset = 0;
        for (size_t i = 0; i < c.tokens.size(); ++i) {
            EXPECT_EQ(tokens[i].text, std::get<0>(c.tokens[i])) << qPrintable(c.text);
            EXPECT_EQ(tokens[i].kind, std::get<1>(c.tokens[i])) << qPrintable(tokens[i].text);
            EXPECT_DOUBLE_EQ(tokens[i].weight, std::get<2>(c.tokens[i])) << qPrintable(tokens[i].text);
            // Each token must begin where the previous one ended, and the last must end at the
            // text's size, so no character is lost or counted twice, whitespace included.
            EXPECT_EQ(tokens[i].range.lower, offset);
            offset = tokens[i].range.upper;
        }
        EXPECT_EQ(offset, c.text.size());
    }
    EXPECT_EQ(LyricTimingEstimator::estimatedSyllables(QStringLiteral("strength")), 1);
}

TEST(LyricTimingEstimator, TwoCharacterLineWithHoldAndRest)
{
    const auto timeline = estimate({timedLine(10000, QStringLiteral("你好"))}, 12.0);
    ASSERT_EQ(timeline.size(), 1);
    const EstimatedLyricLine &l = timeline[0];
    EXPECT_EQ(l.precision, LyricTimingPrecision::estimated);
    // With no neighbour to learn from, the rate is the default 3.2. Two characters weigh 2, and 2
    // / 3.2 gives the base of 0.625 s.
    EXPECT_DOUBLE_EQ(l.localRate, 3.2);
    EXPECT_DOUBLE_EQ(l.baseVocalDuration, 0.625);
    // The window is 12 - 10 = 2 s, which leaves 1.375 s after the base; 0.7 of that is held.
    EXPECT_DOUBLE_EQ(l.finalHoldDuration, 0.9625);
    ASSERT_EQ(l.units.size(), 2);
    EXPECT_DOUBLE_EQ(l.units[0].startTime, 10);
    EXPECT_DOUBLE_EQ(l.units[0].endTime, 10.3125);
    EXPECT_DOUBLE_EQ(l.units[1].startTime, 10.3125);
    // The hold goes entirely to the last unit: 10.3125 + 0.3125 + 0.9625 = 11.5875. The first unit
    // keeps its plain 0.3125 s.
    EXPECT_DOUBLE_EQ(l.units[1].endTime, 11.5875);
    EXPECT_DOUBLE_EQ(l.vocalEndTime, 11.5875);
    EXPECT_NEAR(l.trailingRestDuration, 0.4125, 1e-12);
    EXPECT_DOUBLE_EQ(l.lineEndTime, 12);
}

TEST(LyricTimingEstimator, HoldCapsAndWindowScaling)
{
    // Four characters in 10 s would hold 0.7 * 8.75 = 6.125 s but are capped at 2.2, and three
    // characters at 3.0. Ten characters need 3.125 s, so in windows of 1 and 2 s the base is
    // squeezed to 0.98 and 1.8. Closing punctuation changes the held share (0.32, 0.52 or 0.85),
    // while the dash keeps 0.7. Punctuation inside the line adds a pause of 0.14 s to the base.
    const struct {
        QString words;
        double window;
        double base;
        double hold;
    } cases[] = {
        {QStringLiteral("一二三四"), 10, 1.25, 2.2},
        {QStringLiteral("一二三"), 10, 0.9375, 3.0},
        {QStringLiteral("一二三四五六七八九十"), 1.0, 0.98, 0.02 * 0.7},
        {QStringLiteral("一二三四五六七八九十"), 2.0, 1.8, 0.2 * 0.7},
        {QStringLiteral("你好。"), 2.0, 0.625, 1.375 * 0.32},
        {QStringLiteral("你好，"), 2.0, 0.625, 1.375 * 0.52},
        {QStringLiteral("你好…"), 2.0, 0.625, 1.375 * 0.85},
        {QStringLiteral("你好——"), 2.0, 0.625, 1.375 * 0.7},
        {QStringLiteral("你...!好"), 2.0, 0.625 + 0.14, (2.0 - 0.765) * 0.7},
    };
    for (const auto &c : cases) {
        // The line starts at 0, so the song duration passed here is also its window.
        const auto l = estimate({timedLine(0, c.words)}, c.window).first();
        EXPECT_NEAR(l.baseVocalDuration, c.base, 1e-9) << qPrintable(c.words);
        EXPECT_NEAR(l.finalHoldDuration, c.hold, 1e-9) << qPrintable(c.words);
        EXPECT_NEAR(l.vocalEndTime, std::min(c.base + c.hold, c.window), 1e-9) << qPrintable(c.words);
    }
}

TEST(LyricTimingEstimator, LineEnds)
{
    // Equal starts end together at the next later start.
    auto timeline = estimate({timedLine(1000, QStringLiteral("a")), timedLine(1030, QStringLiteral("b")),
                              timedLine(4000, QStringLiteral("c"))},
                             std::nullopt);
    // The starts at 1000 and 1030 ms count as equal, so the first line does not end at 1.03.
    EXPECT_DOUBLE_EQ(timeline[0].lineEndTime, 4);
    EXPECT_DOUBLE_EQ(timeline[1].lineEndTime, 4);
    // The last line: song duration, else the median observed duration,
    // else weight / rate + 0.9 clamped to 1.5 … 4.5.
    EXPECT_DOUBLE_EQ(timeline[2].lineEndTime, 4 + 2.985);
    timeline = estimate({timedLine(0, QStringLiteral("a")), timedLine(3000, QStringLiteral("b"))}, 10.0);
    EXPECT_DOUBLE_EQ(timeline[1].lineEndTime, 10);
    timeline = estimate({timedLine(0, QStringLiteral("a")), timedLine(3000, QStringLiteral("b"))}, 3.01);
    // A duration of 3.01 would leave the last line only 10 ms, so it is passed over for the median
    // of 3 s: 3 + 3 = 6.
    EXPECT_DOUBLE_EQ(timeline[1].lineEndTime, 6);
    timeline = estimate({timedLine(0, QStringLiteral("一二三四五六七八九十"))}, 0.0);
    // A duration of 0 is no use and no other line was observed, so the weight decides: 10 / 3.2 +
    // 0.9 = 4.025.
    EXPECT_DOUBLE_EQ(timeline[0].lineEndTime, 4.025);
    timeline = estimate({timedLine(0, QStringLiteral("a"))}, std::nullopt);
    // Here 1 / 3.2 + 0.9 = 1.2125 falls below the lower bound and becomes 1.5.
    EXPECT_DOUBLE_EQ(timeline[0].lineEndTime, 1.5);
    // A negative start counts as 0 for the line's own times.
    timeline = estimate({timedLine(-400, QStringLiteral("a")), timedLine(1000, QStringLiteral("b"))}, std::nullopt);
    EXPECT_DOUBLE_EQ(timeline[0].lineStartTime, 0);
    EXPECT_DOUBLE_EQ(timeline[0].lineEndTime, 1);
    EXPECT_TRUE(estimate({}, 10.0).isEmpty());
}

TEST(LyricTimingEstimator, BlankAndTranslationOnlyLines)
{
    const auto timeline = estimate({timedLine(0, QStringLiteral("  "), QStringLiteral(" ")),
                                    timedLine(2000, QStringLiteral(" "), QStringLiteral(" Hello "))},
                                   5.0);
    EXPECT_EQ(timeline[0].text, QString());
    EXPECT_TRUE(timeline[0].units.isEmpty());
    // Nothing is sung in a blank line, so its vocal end equals its start and the full 2 s up to
    // the next line are rest.
    EXPECT_DOUBLE_EQ(timeline[0].vocalEndTime, 0);
    EXPECT_DOUBLE_EQ(timeline[0].trailingRestDuration, 2);
    // With blank words the trimmed translation becomes the text that gets timed.
    EXPECT_EQ(timeline[1].text, QStringLiteral("Hello"));
    EXPECT_EQ(timeline[1].units.size(), 1);
}

TEST(LyricTimingEstimator, NeighbourRatesSkipMetadataLines)
{
    // The first line lasts 1 s, so its weight is its rate sample: five characters give 5.0. The
    // credit lines would give samples too, but are recognised as metadata, in either letter case,
    // and the middle line falls back to 3.2.
    const struct {
        QString first;
        double rate;
    } cases[] = {
        {QStringLiteral("某某某某某"), 5.0},
        {QStringLiteral("作词 某某某"), 3.2},
        {QStringLiteral("Lyrics By someone"), 3.2},
        {QStringLiteral("一"), 3.2}, // weight below 2
    };
    for (const auto &c : cases) {
        // The middle line weighs 1, too little to be a sample itself, so its rate shows just what
        // its neighbours contribute.
        const auto timeline = estimate({timedLine(0, c.first), timedLine(1000, QStringLiteral("啊")), timedLine(5000, QStringLiteral("x"))},
                                       std::nullopt);
        EXPECT_DOUBLE_EQ(timeline[1].localRate, c.rate) << qPrintable(c.first);
    }
    // Rates are clamped to 1.8 … 6.5; samples above 8 are dropped.
    auto timeline = estimate({timedLine(0, QStringLiteral("一二三四五六七")), timedLine(1000, QStringLiteral("啊")),
                              timedLine(5000, QStringLiteral("x"))},
                             std::nullopt);
    // Seven characters in 1 s give a sample of 7, which is below 8 and so kept, then clamped to
    // 6.5.
    EXPECT_DOUBLE_EQ(timeline[1].localRate, 6.5);
}

TEST(LyricTimingEstimator, ExactWordTiming)
{
    LyricLine timed = timedLine(1000, QStringLiteral("Hel lo"));
    // The units carry absolute starts and durations in milliseconds. They cover a start before the
    // line, an empty text that gets dropped, a zero length and a negative length.
    timed.timedUnits = QList<LyricTimedUnit>{{QStringLiteral("Hel"), 800, 400},
                                              {QString(), 1200, 100},
                                              {QStringLiteral(" "), 1200, 0},
                                              {QStringLiteral("lo"), 1300, -50}};
    auto l = estimate({timed}, 5.0).first();
    EXPECT_EQ(l.precision, LyricTimingPrecision::exactWord);
    ASSERT_EQ(l.units.size(), 3);
    EXPECT_DOUBLE_EQ(l.units[0].startTime, 1.0); // moved to the line start
    // Only the start is moved; the end stays at 800 + 400 ms, so the unit gets shorter.
    EXPECT_DOUBLE_EQ(l.units[0].endTime, 1.2);
    EXPECT_EQ(l.units[1].kind, LyricUnitKind::whitespace);
    // The id is the unit's offset in the text, 4 after "Hel" and the space, not its index in
    // either list.
    EXPECT_EQ(l.units[2].id, 4);
    // A negative duration counts as 0, so the unit ends where it starts.
    EXPECT_DOUBLE_EQ(l.units[2].endTime, 1.3); // negative duration
    EXPECT_DOUBLE_EQ(l.vocalEndTime, 1.3);
    EXPECT_DOUBLE_EQ(l.baseVocalDuration, 0.3);
    EXPECT_DOUBLE_EQ(l.lineEndTime, 5);

    // Units that do not spell the display text fall back to estimation.
    timed.words = QStringLiteral("Hel lo!");
    EXPECT_EQ(estimate({timed}, 5.0).first().precision, LyricTimingPrecision::estimated);
}

TEST(LyricTimingEstimator, RevealStates)
{
    // Its units run from 10 to 10.3125 and from there to 11.5875, so 10.15625 and 10.95 are their
    // midpoints. A unit is active from its start on, and the state is complete from the vocal end
    // on, not from the line end at 12.
    const EstimatedLyricLine l = estimate({timedLine(10000, QStringLiteral("你好"))}, 12.0).first();
    const struct {
        double t;
        LyricRevealState state;
    } cases[] = {
        {9.99, {0, std::nullopt, 0, false}},
        {10.0, {0, LyricTextRange{0, 1}, 0, false}},
        {10.15625, {0, LyricTextRange{0, 1}, 0.5, false}},
        {10.95, {1, LyricTextRange{1, 2}, 0.5, false}},
        {11.5875, {2, std::nullopt, 1, true}},
        {30, {2, std::nullopt, 1, true}},
    };
    for (const auto &c : cases) {
        const LyricRevealState state = l.revealState(c.t);
        EXPECT_EQ(state.revealedLength, c.state.revealedLength) << c.t;
        EXPECT_EQ(state.activeRange, c.state.activeRange) << c.t;
        EXPECT_NEAR(state.activeProgress, c.state.activeProgress, 1e-9) << c.t;
        EXPECT_EQ(state.isComplete, c.state.isComplete) << c.t;
    }

    // A zero-length unit counts as revealed from its start.
    EstimatedLyricLine zero;
    zero.text = QStringLiteral("a b");
    zero.lineStartTime = 0;
    zero.vocalEndTime = 2;
    zero.units = {{0, QStringLiteral("a"), 0, 1, {0, 1}, LyricUnitKind::englishWord},
                  {1, QStringLiteral(" "), 1, 1, {1, 2}, LyricUnitKind::whitespace},
                  {2, QStringLiteral("b"), 1.5, 2, {2, 3}, LyricUnitKind::englishWord}};
    // At 1.2 "a" and the space are done and "b" starts at 1.5, so two characters are revealed and
    // no unit is active in the gap.
    EXPECT_EQ(zero.revealState(1.2).revealedLength, 2);
    EXPECT_FALSE(zero.revealState(1.2).activeRange);
}
