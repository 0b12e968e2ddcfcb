/*
 * Checks how raw lyric texts become sorted lines with start times in milliseconds. Three formats
 * are parsed: lines with time tags, lines with timed words, and tagged lines that carry a
 * translation in brackets. Two further steps work on parsed lines: merging takes translations from
 * a second list by closeness in time, and the offset step shifts all times by a tag in the text.
 * The tables mix valid input with text that has to be skipped without an error.
 */
#include <gtest/gtest.h>

#include "lyrics/LyricsParser.h"

namespace {
// Reduces a line to the two values the tables compare; whole lines also carry ids, which differ
// between objects.
struct Timed {
    double startTimeMS;
    QString words;
    friend bool operator==(const Timed &, const Timed &) = default;
};

std::vector<Timed> timed(const QList<LyricLine> &lines)
{
    std::vector<Timed> result;
    for (const LyricLine &line : lines)
        result.push_back({line.startTimeMS, line.words});
    return result;
}

// GoogleTest finds this through the type's namespace, so it has to stay beside Timed; failures
// then show the time and words.
void PrintTo(const Timed &t, std::ostream *os)
{
    *os << t.startTimeMS << " " << t.words.toStdString();
}

LyricLine lineAt(double ms, const QString &words)
{
    LyricLine line;
    line.startTimeMS = ms;
    line.words = words;
    return line;
}
} // namespace

TEST(LyricsParser, TimeTags)
{
    // The first two non-empty parts are minutes and seconds, and further parts are ignored, so
    // 1:02:03 is 62 s. Signs apply to each part: +1:-2 is 60 - 2 = 58 s. Exponents are accepted,
    // but hexadecimal, inner spaces and values that are not finite are refused.
    const struct {
        QString tag;
        std::optional<double> ms;
    } cases[] = {
        {QStringLiteral("00:12.5"), 12500},
        {QStringLiteral("1:02:03"), 62000},
        {QStringLiteral("00:12"), 12000},
        {QStringLiteral("::01:02"), 62000},
        {QStringLiteral("+1:-2"), 58000},
        {QStringLiteral("0:1e1"), 10000},
        {QStringLiteral("ti:Song"), std::nullopt},
        {QStringLiteral("offset:+300"), std::nullopt},
        {QStringLiteral("12"), std::nullopt},
        {QStringLiteral("inf:00"), std::nullopt},
        {QStringLiteral("00:nan"), std::nullopt},
        {QStringLiteral("0x1:00"), std::nullopt},
        {QStringLiteral("00: 12"), std::nullopt},
        {QStringLiteral("1e400:00"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LyricsParser::parseTimeTag(c.tag), c.ms) << qPrintable(c.tag);
}

TEST(LyricsParser, LineTimedLyrics)
{
    // Several tags before one text give one line each, and lines without words are dropped. A
    // literal backslash followed by n separates lines as a real break does. A bracket that is no
    // time tag stays part of the words, and lines with equal times keep their order in the text.
    const struct {
        QString text;
        std::vector<Timed> lines;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral(" \n \n"), {}},
        {QStringLiteral("[ti:Song]\n[ar:Singer]\n[offset:+300]\n[by:someone]"), {}},
        {QStringLiteral("[00:12.00][00:45.50]refrain"), {{12000, QStringLiteral("refrain")}, {45500, QStringLiteral("refrain")}}},
        {QStringLiteral("[00:01.00] [00:02.00] words"), {{1000, QStringLiteral("words")}, {2000, QStringLiteral("words")}}},
        {QStringLiteral("[00:05.00]\n[00:06.00]   "), {}},
        {QStringLiteral("[00:02.00]two\\n[00:01.00]one"), {{1000, QStringLiteral("one")}, {2000, QStringLiteral("two")}}},
        {QStringLiteral("[00:01.00][chorus] sing"), {{1000, QStringLiteral("[chorus] sing")}}},
        {QStringLiteral("[00:03.00]b\r\n[00:01.00]a\r\n[00:03.00]c"),
         {{1000, QStringLiteral("a")}, {3000, QStringLiteral("b")}, {3000, QStringLiteral("c")}}},
        {QStringLiteral("plain text\n[garbage\n]["), {}},
    };
    for (const auto &c : cases) {
        const QList<LyricLine> lines = LyricsParser::parseNetEase(c.text);
        EXPECT_EQ(timed(lines), c.lines) << qPrintable(c.text);
        for (const LyricLine &line : lines) {
            EXPECT_FALSE(line.source || line.translation || line.timedUnits);
        }
    }
}

TEST(LyricsParser, WordTimedLyrics)
{
    // A line starts with [start,duration], and each unit's (start,duration,0) stands before its
    // text. The JSON line, the line with blank text and the one without units give no result.
    const QList<LyricLine> lines = LyricsParser::parseNetEaseWord(QStringLiteral(
        "[{\"t\":0,\"c\":[{\"tx\":\"作词\"}]}]\n"
        "[5000,900](5000,400,0)Wor(5400,0,0)(5400,500,0)ld\n"
        "[1000,2000](1000,500,0)Hel(1500,500,0)lo\n"
        "[3000,500](3000,500,0)  \n"
        "[4000,500]no units"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].startTimeMS, 1000);
    // The words are the unit texts joined together, and the lines come out sorted although the
    // later one was written first.
    EXPECT_EQ(lines[0].words, QStringLiteral("Hello"));
    EXPECT_EQ(*lines[0].timedUnits, (QList<LyricTimedUnit>{{QStringLiteral("Hel"), 1000, 500},
                                                            {QStringLiteral("lo"), 1500, 500}}));
    // The unit without text is dropped.
    EXPECT_EQ(lines[1].words, QStringLiteral("World"));
    EXPECT_EQ(lines[1].timedUnits->size(), 2);
}

TEST(LyricsParser, QQLinesWithInlineTranslations)
{
    const QList<LyricLine> lines = LyricsParser::parseQQ(QStringLiteral(
        "[ti:歌]\n[00:10.00]你好【Hello】\n[00:12.00]【Only translation】\n[00:14.00][00:20.00]再见\n"
        "[00:16.00][x]not a line\n[00:18.00]空翻译【 】\n[-1:00.00]signed"));
    struct Row {
        double ms;
        QString words;
        std::optional<QString> translation;
    };
    // Both tags of the repeated line give a row, and the line at 18 s is sorted in between. Blank
    // brackets count as no translation, while a line with only a translation is kept with empty
    // words. The line with [x] after its tag and the one with a signed time are left out.
    const Row expected[] = {
        {10000, QStringLiteral("你好"), QStringLiteral("Hello")},
        {12000, QString(), QStringLiteral("Only translation")},
        {14000, QStringLiteral("再见"), std::nullopt},
        {18000, QStringLiteral("空翻译"), std::nullopt},
        {20000, QStringLiteral("再见"), std::nullopt},
    };
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(lines[i].startTimeMS, expected[i].ms);
        EXPECT_EQ(lines[i].words, expected[i].words);
        EXPECT_EQ(lines[i].translation, expected[i].translation);
    }
}

TEST(LyricsParser, MergesTranslationsWithinThreshold)
{
    // This line already has a translation, which merging must not replace.
    LyricLine own = lineAt(20000, QStringLiteral("c"));
    own.translation = QStringLiteral("own");
    const QList<LyricLine> merged = LyricsParser::merge(
        {lineAt(12000, QStringLiteral("a")), lineAt(15000, QStringLiteral("b")), own},
        {lineAt(5000, QStringLiteral("orphan")), lineAt(12015, QStringLiteral("A")), lineAt(15020, QStringLiteral("B"))},
        20);
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged[0].translation, QStringLiteral("A"));
    // The distance has to be below the threshold: 15 ms matches, but exactly 20 ms does not. The
    // translation at 5000 has no line near it and is dropped.
    EXPECT_EQ(merged[1].translation, std::nullopt);
    EXPECT_EQ(merged[2].translation, QStringLiteral("own"));
    EXPECT_TRUE(LyricsParser::merge({}, {lineAt(0, QStringLiteral("x"))}, 20).isEmpty());
}

TEST(LyricsParser, AppliesOffsetTag)
{
    LyricLine line = lineAt(300, QStringLiteral("a"));
    line.timedUnits = QList<LyricTimedUnit>{{QStringLiteral("a"), 200, 100}};
    const QList<LyricLine> lines{line, lineAt(2000, QStringLiteral("b"))};

    // The first tag that starts a line decides, in any letter case and with spaces around the
    // number: 300 + 250 = 550, and the later 1000 is ignored. Times below zero stop at 0, so 300 -
    // 500 gives 0. A tag after other text, or a number that is invalid or too large, changes
    // nothing.
    const struct {
        QString text;
        double first;
        double second;
    } cases[] = {
        {QStringLiteral("[offset:-500]"), 0, 1500},
        {QStringLiteral("[ti:x]\n[OFFSET: +250 ]\n[offset:1000]"), 550, 2250},
        {QStringLiteral("[offset:0]"), 300, 2000},
        {QStringLiteral("[offset:abc]"), 300, 2000},
        {QStringLiteral("x [offset:100]"), 300, 2000},
        {QStringLiteral("[offset:99999999999999999999]"), 300, 2000},
    };
    for (const auto &c : cases) {
        const QList<LyricLine> shifted = LyricsParser::applyingOffset(c.text, lines);
        EXPECT_EQ(shifted[0].startTimeMS, c.first) << qPrintable(c.text);
        EXPECT_EQ(shifted[1].startTimeMS, c.second) << qPrintable(c.text);
    }
    const QList<LyricLine> shifted = LyricsParser::applyingOffset(QStringLiteral("[offset:-500]"), lines);
    // Units shift with their line and stop at 0 as well, 200 - 500 here, while their duration
    // stays the same.
    EXPECT_EQ(shifted[0].timedUnits->first().startTimeMS, 0);
    EXPECT_EQ(shifted[0].timedUnits->first().durationMS, 100);
    // Shifting creates new lines, so ids taken from the old list do not fit the result.
    EXPECT_NE(shifted[0].id, lines[0].id);
}
