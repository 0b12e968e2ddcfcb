/*
 * Checks how a search hit is scored against the wanted track: first the cleaning of the text, then
 * title, artist, duration and album each by itself, then their sum. Title, artist and duration can
 * return no score at all, which rejects the song, while an album only adds or takes points. The
 * last test covers found candidates: when their word timing counts as exact, and how their lines
 * are marked with a source.
 */
#include <gtest/gtest.h>

#include "lyrics/LyricsScoring.h"

using namespace LyricsScoring;

TEST(LyricsScoring, ComparableText)
{
    // Square brackets go with their content, round ones leave theirs behind, and an apostrophe
    // closes up without a gap: "Don't" becomes "dont".
    EXPECT_EQ(comparableText(QStringLiteral("Don't Stop [Remastered] (Live)")), QStringLiteral("dont stop live"));
    EXPECT_EQ(comparableText(QStringLiteral("  ")), QString());
    EXPECT_EQ(comparableText(QStringLiteral("Song {Bonus} – Édit’s")), QStringLiteral("song édits"));
    EXPECT_EQ(comparableText(QStringLiteral("歌名（现场版）")), QStringLiteral("歌名 现场版"));
    // Only whole words are removed, so "versions" stays.
    EXPECT_EQ(stripVersionText(QStringLiteral("song version ver explicit versions")), QStringLiteral("song versions"));
}

TEST(LyricsScoring, Titles)
{
    // Equal titles give 44, or 40 if they are equal only without version words. A result that
    // contains the request gives 28, and one contained in it 30; a single letter is not enough for
    // that. The excluded flag is separate from the score: "Hello (Live)" for "Hello" is excluded
    // and still scores 28.
    const struct {
        QString result;
        QString request;
        bool excluded;
        std::optional<int> score;
    } cases[] = {
        {QStringLiteral("Hello [Live]"), QStringLiteral("Hello"), false, 44},
        {QStringLiteral("Hello (Live)"), QStringLiteral("Hello"), true, 28},
        {QStringLiteral("Hello (Live)"), QStringLiteral("Hello (Live)"), false, 44},
        {QStringLiteral("Song (Version)"), QStringLiteral("Song"), false, 40},
        {QStringLiteral("Hello Remastered Version"), QStringLiteral("Hello"), false, 28},
        {QStringLiteral("Hello"), QStringLiteral("Hello Goodbye"), false, 30},
        {QStringLiteral("A"), QStringLiteral("A Song"), false, std::nullopt},
        {QStringLiteral("Song A"), QStringLiteral("A"), false, std::nullopt},
        {QStringLiteral("Other"), QStringLiteral("Hello"), false, std::nullopt},
        {QStringLiteral("[Intro]"), QStringLiteral("Hello"), false, std::nullopt},
        {QStringLiteral("晴天 伴奏"), QStringLiteral("晴天"), true, 28},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(hasExcludedVersionToken(c.result, c.request), c.excluded) << qPrintable(c.result);
        EXPECT_EQ(scoreTitle(c.result, c.request), c.score) << qPrintable(c.result) << " / " << qPrintable(c.request);
    }
}

TEST(LyricsScoring, Artists)
{
    // A request without an artist gives 8 whatever the result says. Otherwise both sides are split
    // into names and the best pair counts: 36 if equal, 26 if one contains the other, and no score
    // if none match.
    const struct {
        QStringList result;
        QString request;
        std::optional<int> score;
    } cases[] = {
        {{}, QString(), 8},
        {{QStringLiteral("Anyone")}, QStringLiteral("  "), 8},
        {{}, QStringLiteral("Mira Vale"), std::nullopt},
        {{QStringLiteral("!!")}, QStringLiteral("Mira Vale"), std::nullopt},
        {{QStringLiteral("Mira Vale")}, QStringLiteral("mira vale"), 36},
        {{QStringLiteral("Mira")}, QStringLiteral("Mira Vale"), 26},
        {{QStringLiteral("Other"), QStringLiteral("Mira Vale")}, QStringLiteral("Mira Vale"), 36},
        {{QStringLiteral("Mira Vale / Jon Ash")}, QStringLiteral("Jon Ash"), 36},
        {{QStringLiteral("周杰伦")}, QStringLiteral("周杰伦、方文山"), 36},
        {{QStringLiteral("Jon Ash")}, QStringLiteral("Mira Vale feat. Jon Ash"), 36},
        {{QStringLiteral("Someone Else")}, QStringLiteral("Mira Vale"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scoreArtist(c.result, c.request), c.score) << qPrintable(c.request);
    EXPECT_EQ(splitArtistNames(QStringLiteral("A & B ft. C + D")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
}

TEST(LyricsScoring, DurationsAndAlbums)
{
    // The score depends on the gap in seconds: 1.5 gives 18, 6 gives 14, 12 gives 8, 20 gives 0,
    // and 30 to 45 give -14. At 46 the song is rejected. An unknown or zero duration on either
    // side counts as 0, not as a mismatch.
    const struct {
        std::optional<double> result;
        double request;
        std::optional<int> score;
    } durations[] = {
        {200, 0, 0},   {std::nullopt, 200, 0}, {0, 200, 0},    {201.5, 200, 18}, {206, 200, 14},
        {212, 200, 8}, {220, 200, 0},          {230, 200, -14}, {245, 200, -14},  {246, 200, std::nullopt},
    };
    for (const auto &c : durations)
        EXPECT_EQ(scoreDuration(c.result, c.request), c.score) << c.result.value_or(-1) << " vs " << c.request;

    // A missing album is neutral, while a different one costs 8 points. Case is ignored, and a
    // longer name containing the requested one still earns 10.
    const struct {
        std::optional<QString> result;
        QString request;
        int score;
    } albums[] = {
        {QStringLiteral("Album"), QString(), 0},
        {std::nullopt, QStringLiteral("Album"), 0},
        {QStringLiteral("ALBUM"), QStringLiteral("Album"), 16},
        {QStringLiteral("Album (Deluxe)"), QStringLiteral("Album"), 10},
        {QStringLiteral("Other"), QStringLiteral("Album"), -8},
    };
    for (const auto &c : albums)
        EXPECT_EQ(scoreAlbum(c.result, c.request), c.score) << qPrintable(c.result.value_or(QString()));
}

TEST(LyricsScoring, SongScoreAddsAllParts)
{
    const LyricsSearchRequest request{QStringLiteral("Hello"), QStringLiteral("Mira Vale"), QStringLiteral("Album"), 200};
    EXPECT_EQ(scoreSong(request, QStringLiteral("Hello"), {QStringLiteral("Mira Vale")}, QStringLiteral("Album"), 200.5),
              44 + 36 + 16 + 18);
    // The album and the gap of 30 s both take points off, giving 48, but neither rejects the song.
    EXPECT_EQ(scoreSong(request, QStringLiteral("Hello"), {QStringLiteral("Mira")}, QStringLiteral("Other"), 230),
              44 + 26 - 8 - 14);
    // Karaoke is a version the request did not ask for, so the song is dropped in spite of a full
    // artist match.
    EXPECT_EQ(scoreSong(request, QStringLiteral("Hello (Karaoke)"), {QStringLiteral("Mira Vale")}, std::nullopt, 200),
              std::nullopt);
    // A gap of 100 s rejects the song whatever title and artist would earn.
    EXPECT_EQ(scoreSong(request, QStringLiteral("Hello"), {QStringLiteral("Mira Vale")}, std::nullopt, 300),
              std::nullopt);
}

TEST(LyricsScoring, CandidateWordTimingAndTags)
{
    LyricLine line;
    line.words = QStringLiteral("ab");
    // Neither unit counts as exact: the first has text but no length, the second a length but no
    // text.
    line.timedUnits = QList<LyricTimedUnit>{{QStringLiteral("a"), 0, 0}, {QString(), 0, 100}};
    LyricsCandidate candidate{LyricsSource::kugou, 70, {line}};
    EXPECT_FALSE(candidate.hasExactWordTiming());
    // This unit has both, and one such unit is enough.
    candidate.lyrics[0].timedUnits->append({QStringLiteral("b"), 0, 100});
    EXPECT_TRUE(candidate.hasExactWordTiming());

    const QList<LyricLine> tagged = candidate.taggedLyrics();
    EXPECT_EQ(tagged[0].source, LyricsSource::kugou);
    // Tagging returns copies with new ids; the words stay the same.
    EXPECT_NE(tagged[0].id, line.id);
    EXPECT_EQ(tagged[0].words, line.words);
}
