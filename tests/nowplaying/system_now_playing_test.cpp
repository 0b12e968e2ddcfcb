/*
 * Checks how system media metadata becomes a snapshot. The parser is given a map of loosely typed
 * values, the identifier of the source, an optional playing flag and the current time. The source
 * decides whether there is a snapshot at all and which application name it carries; the title must
 * then be usable text. State and position come from the flag, the rate and the time stamp
 * together, so the tests pass a fixed time to get exact positions.
 */
#include "nowplaying/SystemNowPlayingMetadataParser.h"

#include <gtest/gtest.h>

namespace {

// Passed as the current time in every call, and the time stamps are derived from it, so no result
// depends on the clock.
const QDateTime fixedNow = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
const QString qqSource = QStringLiteral("qqmusic");

// Lets one literal mix value types, as the real metadata does not promise any. If a key is
// repeated, the later value replaces the earlier one.
QVariantMap info(std::initializer_list<std::pair<const char *, QVariant>> entries)
{
    QVariantMap map;
    for (const auto &[key, value] : entries)
        map.insert(QString::fromLatin1(key), value);
    return map;
}

TEST(SystemNowPlayingTest, MapsOnlyTheAdapterPlayersAndNeedsATextTitle)
{
    // A title alone is enough for a snapshot, so the refusals below are due to the source.
    const QVariantMap song = info({{"title", QStringLiteral("T")}});
    EXPECT_FALSE(SystemNowPlayingMetadataParser::snapshot(song, QStringLiteral("com.apple.Music"), true, fixedNow));
    EXPECT_FALSE(SystemNowPlayingMetadataParser::snapshot(song, QStringLiteral("mpv"), true, fixedNow));
    EXPECT_EQ(SystemNowPlayingMetadataParser::snapshot(song, qqSource, true, fixedNow)->appName, QStringLiteral("QQ音乐"));
    EXPECT_EQ(SystemNowPlayingMetadataParser::snapshot(song, QStringLiteral("netease-cloud-music"), true, fixedNow)->appName,
              QStringLiteral("网易云音乐"));
    // The first key present decides, whatever its type.
    const QVariantMap shadowed =
        info({{"title", 5}, {"kMRMediaRemoteNowPlayingInfoTitle", QStringLiteral("Long name")}});
    EXPECT_FALSE(SystemNowPlayingMetadataParser::snapshot(shadowed, qqSource, true, fixedNow));
    // The long key is read when "title" is absent. The {} is an empty flag, meaning that nothing
    // is known about playing.
    EXPECT_EQ(SystemNowPlayingMetadataParser::snapshot(info({{"kMRMediaRemoteNowPlayingInfoTitle", "L"}}), qqSource, {}, fixedNow)
                  ->title,
              QStringLiteral("L"));
    // A title of spaces alone counts as no title.
    EXPECT_FALSE(SystemNowPlayingMetadataParser::snapshot(info({{"title", QStringLiteral("  ")}}), qqSource, true, fixedNow));
}

TEST(SystemNowPlayingTest, RateFlagAndTimeStampGiveStateAndPosition)
{
    const QString fiveAgo = fixedNow.addSecs(-5).toString(Qt::ISODateWithMs);
    const QString later = fixedNow.addSecs(5).toString(Qt::ISODate);
    struct Case {
        const char *name;
        QVariantMap info;
        // An empty flag leaves the decision to the rate; false is a definite answer and overrides
        // it.
        std::optional<bool> isPlaying;
        PlaybackState state;
        double elapsed;
        double duration;
    };
    // Position moves on only while playing: 10 s stamped 5 s ago at rate 1 gives 15, and a known
    // duration of 12 caps it. A future stamp adds nothing, and a missing rate with the flag true
    // counts as 1. A rate of 0.0005 is treated as paused. A negative duration becomes 0, which
    // means unknown and sets no cap, so 300 s stays. Numbers given as text need a decimal point:
    // "245.5" is read but "245,5" gives 0.
    const std::vector<Case> cases = {
        {"no rate, no flag", info({{"title", "T"}, {"elapsedTime", 10.0}, {"timestamp", fiveAgo}}), std::nullopt,
         PlaybackState::paused, 10, 0},
        {"flag false at rate 1", info({{"title", "T"}, {"playbackRate", 1.0}, {"elapsedTime", 10.0}, {"timestamp", fiveAgo}}),
         false, PlaybackState::paused, 10, 0},
        {"rate 0.0005", info({{"title", "T"}, {"playbackRate", 0.0005}}), std::nullopt, PlaybackState::paused, 0, 0},
        {"rate 1", info({{"title", "T"}, {"playbackRate", 1.0}}), std::nullopt, PlaybackState::playing, 0, 0},
        {"10 + 5 s", info({{"title", "T"}, {"playbackRate", 1.0}, {"elapsedTime", 10.0}, {"timestamp", fiveAgo},
                           {"duration", 200.0}}),
         true, PlaybackState::playing, 15, 200},
        {"capped at 12", info({{"title", "T"}, {"playbackRate", 1.0}, {"elapsedTime", 10.0}, {"timestamp", fiveAgo},
                               {"duration", 12.0}}),
         true, PlaybackState::playing, 12, 12},
        {"stamp in the future", info({{"title", "T"}, {"playbackRate", 1.0}, {"elapsedTime", 10.0}, {"timestamp", later}}),
         true, PlaybackState::playing, 10, 0},
        {"no rate but playing", info({{"title", "T"}, {"elapsedTime", 10.0}, {"timestamp", fiveAgo}}), true,
         PlaybackState::playing, 15, 0},
        {"negative duration", info({{"title", "T"}, {"elapsedTime", 300.0}, {"duration", -4.0}}), false,
         PlaybackState::paused, 300, 0},
        {"texts", info({{"title", "T"}, {"elapsedTime", QStringLiteral("245.5")}, {"duration", QStringLiteral("245,5")}}),
         false, PlaybackState::paused, 245.5, 0},
        {"not a number", info({{"title", "T"}, {"elapsedTime", QStringLiteral("nan")}, {"duration", QStringLiteral("inf")}}),
         false, PlaybackState::paused, 0, 0},
    };
    for (const Case &c : cases) {
        const auto s = SystemNowPlayingMetadataParser::snapshot(c.info, qqSource, c.isPlaying, fixedNow);
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(s->state, c.state) << c.name;
        EXPECT_DOUBLE_EQ(s->elapsed, c.elapsed) << c.name;
        EXPECT_DOUBLE_EQ(s->duration, c.duration) << c.name;
    }
}

TEST(SystemNowPlayingTest, DetailAndArtwork)
{
    // The title is trimmed before it enters the artwork id, so " T " gives "T" there. The bytes
    // are not a real image, so the parser must pass them on without decoding them.
    auto s = SystemNowPlayingMetadataParser::snapshot(
        info({{"title", " T "}, {"artist", "A"}, {"album", "B"}, {"artworkData", QByteArray("jpeg")}}), qqSource, true, fixedNow);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->detail, QStringLiteral("A · B"));
    ASSERT_TRUE(s->artworkSource);
    EXPECT_EQ(s->artworkSource->kind, PlaybackArtworkSource::Kind::imageData);
    EXPECT_EQ(s->artworkSource->id, QStringLiteral("qqmusic|T|A|B"));

    // An empty byte array counts as no artwork. With neither artist nor album, the detail falls
    // back to the text for the paused state.
    s = SystemNowPlayingMetadataParser::snapshot(info({{"title", "T"}, {"artworkData", QByteArray()}}), qqSource, false, fixedNow);
    EXPECT_FALSE(s->artworkSource);
    EXPECT_EQ(s->detail, QStringLiteral("已暂停"));
}

} // namespace
