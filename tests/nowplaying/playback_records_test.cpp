/*
 * Pins down the value-level rules of the playback records: how seconds become text, when two
 * snapshots count as equal, how stored switches are read, which player identifiers those switches
 * allow, and how text is folded for comparison. The tests are independent of one another. Pure
 * functions are driven by tables of input and expected output, the snapshot checks vary copies of
 * one sample song, and the settings check works on a defaults file in a temporary folder.
 */
#include "core/playback/PlaybackSnapshot.h"
#include "core/text/TextNormalization.h"
#include "foundation/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Starts from idle(), so a field not set here keeps its idle value. Separate calls must give equal
// snapshots, which the equality test relies on.
PlaybackSnapshot liveSong()
{
    PlaybackSnapshot s = PlaybackSnapshot::idle();
    s.appName = QStringLiteral("Music");
    s.state = PlaybackState::playing;
    s.title = QStringLiteral("Song");
    s.isLive = true;
    s.duration = 200;
    s.elapsed = 10;
    return s;
}

TEST(PlaybackRecordsTest, TimeTextRoundsAndRefusesWhatIsNoTime)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Rounding comes before the split into minutes: 59.5 becomes 60 s and so 01:00. Minutes run on
    // past 59, as 3725 = 62 * 60 + 5 shows. Negative zero passes as zero, while 1e300 is refused
    // although it is finite.
    const struct {
        double seconds;
        const char *text;
    } cases[] = {
        {0, "00:00"},       {59.5, "01:00"},      {3725, "62:05"},     {-1, "--:--"},
        {inf, "--:--"},     {-inf, "--:--"},      {std::nan(""), "--:--"}, {-0.0, "00:00"},
        {1e300, "--:--"},   {0.49, "00:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlaybackSnapshot::timeText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(PlaybackRecordsTest, SnapshotsDifferInEveryField)
{
    const PlaybackSnapshot base = liveSong();
    const QUrl art = QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg"));
    PlaybackSnapshot withFile = base;
    withFile.artworkSource = PlaybackArtworkSource::file(art, QStringLiteral("one"));

    PlaybackSnapshot otherElapsed = base;
    otherElapsed.elapsed = 11;
    PlaybackSnapshot notLive = base;
    notLive.isLive = false;
    // Copied from withFile, not base, so that the artwork id is the one difference between the
    // two.
    PlaybackSnapshot otherId = withFile;
    otherId.artworkSource->id = QStringLiteral("two");
    PlaybackSnapshot remoteSameUrl = base;
    remoteSameUrl.artworkSource = PlaybackArtworkSource::remote(art);

    // Without this check the inequalities below would also pass for a comparison that finds
    // everything different.
    EXPECT_EQ(base, liveSong());
    for (const PlaybackSnapshot &other : {otherElapsed, notLive, withFile})
        EXPECT_NE(base, other);
    EXPECT_NE(withFile, otherId);
    EXPECT_NE(withFile, remoteSameUrl);
    EXPECT_EQ(PlaybackSnapshot::idle().title, QStringLiteral("暂无播放"));
    EXPECT_EQ(PlaybackSnapshot::idle().detail, QStringLiteral("支持多平台音乐"));
}

TEST(PlaybackRecordsTest, AccessSwitchesAreReadOnlyWhenTheyAreBooleans)
{
    // Declared before the defaults so that it is destroyed after them; the folder is deleted with
    // this object.
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    defaults.setString(QStringLiteral("text"), QStringLiteral("yes"));
    defaults.setBool(QStringLiteral("on"), true);
    defaults.setBool(QStringLiteral("off"), false);
    // Both fallbacks are tried so that a stored value cannot match by chance: "on" must win over
    // false and "off" over true. The text "yes" is not converted, so it gives the fallback just as
    // a missing key does.
    for (bool fallback : {false, true}) {
        EXPECT_EQ(PlaybackAccessConfiguration::boolFor(QStringLiteral("missing"), defaults, fallback), fallback);
        EXPECT_EQ(PlaybackAccessConfiguration::boolFor(QStringLiteral("text"), defaults, fallback), fallback);
        EXPECT_TRUE(PlaybackAccessConfiguration::boolFor(QStringLiteral("on"), defaults, fallback));
        EXPECT_FALSE(PlaybackAccessConfiguration::boolFor(QStringLiteral("off"), defaults, fallback));
    }
}

TEST(PlaybackRecordsTest, AdapterIdentifiersFollowTheTwoSwitches)
{
    PlaybackAccessConfiguration access;
    EXPECT_TRUE(access.allowedAdapterIdentifiers().isEmpty());
    access.qqMusic = true;
    EXPECT_TRUE(access.allowedAdapterIdentifiers().contains(QStringLiteral("qqmusic")));
    EXPECT_FALSE(access.allowedAdapterIdentifiers().contains(QStringLiteral("netease-cloud-music")));
    access.netEaseMusic = true;
    EXPECT_TRUE(access.allowedAdapterIdentifiers().contains(QStringLiteral("netease-cloud-music")));
    EXPECT_TRUE(access.allowedAdapterIdentifiers().contains(QStringLiteral("com.netease.163music")));
    EXPECT_EQ(mediaRemoteCommandNumber(PlaybackTransportCommand::previous), 5);
    EXPECT_EQ(mediaRemoteCommandNumber(PlaybackTransportCommand::next), 4);
    EXPECT_EQ(mediaRemoteCommandNumber(PlaybackTransportCommand::toggle), 2);
}

TEST(PlaybackRecordsTest, NormalisedTextFoldsSpacesBracketsAndCase)
{
    // Brackets and the full-width colon each become one hyphen, so the three signs between b and c
    // give three. Runs of white space shrink to one space, but the ends are not trimmed: " two
    // spaces " keeps both outer spaces.
    const struct {
        const char *text;
        const char *normal;
    } cases[] = {
        {"A\t(b)：（c）", "a -b---c-"},
        {"  Two  Spaces ", " two spaces "},
        {"全角\u3000空格", "全角 空格"},
        {"Line\nBreak", "line break"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(normalized(QString::fromUtf8(c.text)), QString::fromUtf8(c.normal)) << c.text;
}

} // namespace
