/*
 * Checks both directions of the player record, a line of text fields joined by a separator: a
 * reported status is written as a record, and a record is parsed into a snapshot. The fields are,
 * in order, application, state, title, artist, album, duration, position and artwork. The helpers
 * that parsing depends on, for numbers, track identifiers and artwork, are also tested directly.
 */
#include "nowplaying/PlayerStatusRecord.h"

#include <gtest/gtest.h>

namespace {

// Joins fields for the tests. The function under test has the same name, so calls to that one are
// written with PlayerStatusRecord:: in front.
QString record(const QStringList &fields)
{
    return fields.join(QChar(PlayerStatusRecord::separator));
}

TEST(PlayerStatusRecordTest, ParsesRecordsWithFallbacksAndLooseNumbers)
{
    struct Case {
        const char *name;
        QStringList fields;
        const char *title;
        const char *detail;
        PlaybackState state;
        double duration;
        double elapsed;
        const char *idEnding; // of a file artwork's id; empty: no artwork expected
    };
    // States match in any letter case. A blank artist such as " " counts as missing, and with no
    // names at all the detail falls back to a text for the state. "245,5" reads as 245.5, while
    // "x", "nan" and "inf" become 0 without the record being rejected. The "stopped" row has seven
    // fields and still parses, so the artwork field may be absent. In the last row 199.6 rounds to
    // the "|200" that ends the artwork id.
    const std::vector<Case> cases = {
        {"empty title, decimal comma", {"Music", "playing", "", "A", "", "245,5", "12", ""},
         "未命名媒体", "A", PlaybackState::playing, 245.5, 12, ""},
        {"stopped", {"Music", "Stopped", "T", "", "", "0", "0"}, "T", "当前播放", PlaybackState::idle, 0, 0, ""},
        {"paused without names", {"Spotify", "PAUSED", "T", " ", "", "1", "2"}, "T", "已暂停",
         PlaybackState::paused, 1, 2, ""},
        {"both names", {"Music", "playing", "T", "A", "B", "x", "1"}, "T", "A · B", PlaybackState::playing, 0, 1, ""},
        {"not a number", {"Music", "playing", "T", "", "", "nan", "inf"}, "T", "正在播放",
         PlaybackState::playing, 0, 0, ""},
        {"local artwork", {"Spotify", "playing", "T", "A", "", "199.6", "0", "/tmp/a.jpg"}, "T", "A",
         PlaybackState::playing, 199.6, 0, "|200"},
    };
    for (const Case &c : cases) {
        const auto s = PlayerStatusRecord::parse(record(c.fields));
        // The checks below dereference the result, so a failed parse has to end the test here.
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(s->title, QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(s->detail, QString::fromUtf8(c.detail)) << c.name;
        EXPECT_EQ(s->state, c.state) << c.name;
        EXPECT_DOUBLE_EQ(s->duration, c.duration) << c.name;
        EXPECT_DOUBLE_EQ(s->elapsed, c.elapsed) << c.name;
        EXPECT_TRUE(s->isLive) << c.name;
        if (*c.idEnding) {
            ASSERT_TRUE(s->artworkSource) << c.name;
            EXPECT_TRUE(s->artworkSource->id.endsWith(QString::fromUtf8(c.idEnding))) << s->artworkSource->id.toStdString();
        } else {
            EXPECT_FALSE(s->artworkSource) << c.name;
        }
    }
    // Six fields are too few: the position is missing, and seven is the shortest record accepted
    // above.
    EXPECT_FALSE(PlayerStatusRecord::parse(record({"Music", "playing", "T", "A", "B", "1"})));
}

TEST(PlayerStatusRecordTest, TrackIdentifierNormalisesAndRoundsTheDuration)
{
    // Application and artist are put in lower case, and the empty album keeps its place between
    // two bars, so the parts cannot shift. The duration rounds from 245.5 to 246.
    EXPECT_EQ(PlayerStatusRecord::trackIdentifier(QStringLiteral("Music"), QStringLiteral("未命名媒体"),
                                                  QStringLiteral("A"), QString(), 245.5),
              QStringLiteral("music|未命名媒体|a||246"));
    // Text that is no number counts as 0, so the identifier still ends in a duration.
    EXPECT_TRUE(PlayerStatusRecord::trackIdentifier(QStringLiteral("M"), QStringLiteral("T"), {}, {},
                                                    PlayerStatusRecord::number(QStringLiteral("abc")))
                    .endsWith(QStringLiteral("|0")));
    // A huge duration still gives a whole number, never an overflowed one.
    const QString huge = PlayerStatusRecord::trackIdentifier(QStringLiteral("M"), QStringLiteral("T"), {}, {}, 1e300)
                             .section(QLatin1Char('|'), -1);
    // Written out, 1e300 is a 1 followed by 300 digits, hence 301 characters. Only the length and
    // the first digit are checked, because a double holds this value approximately and the later
    // digits are not all zeros.
    EXPECT_EQ(huge.size(), 301);
    EXPECT_TRUE(huge.startsWith(QLatin1Char('1')));
}

TEST(PlayerStatusRecordTest, ArtworkFieldsGiveWebFileOrNothing)
{
    using Kind = PlaybackArtworkSource::Kind;
    const auto web = PlayerStatusRecord::artworkSource(QStringLiteral(" https://i.scdn.co/image/ab "), "id");
    ASSERT_TRUE(web);
    EXPECT_EQ(web->kind, Kind::remote);
    const auto file = PlayerStatusRecord::artworkSource(QStringLiteral("/tmp/a.jpg"), QStringLiteral("id"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->kind, Kind::file);
    EXPECT_EQ(file->id, QStringLiteral("id"));
    // A relative path has neither a scheme nor a leading slash, and gives no artwork.
    EXPECT_FALSE(PlayerStatusRecord::artworkSource(QStringLiteral("covers/a.jpg"), "id"));
    EXPECT_FALSE(PlayerStatusRecord::artworkSource(QStringLiteral("  "), "id"));
    // A file URL becomes a plain path with its escapes decoded, here %20 to a space.
    EXPECT_EQ(PlayerStatusRecord::artworkField(QStringLiteral("file:///tmp/c%20d.png")), QStringLiteral("/tmp/c d.png"));

    PlaybackSnapshot song;
    song.title = QStringLiteral("T");
    song.artist = QStringLiteral("A");
    const auto music = PlayerStatusRecord::musicArtwork(QStringLiteral("file:///tmp/x.jpg"), song);
    ASSERT_TRUE(music);
    EXPECT_EQ(music->kind, Kind::file);
    // Title, artist and the empty album make up this id. Unlike trackIdentifier, it keeps the
    // letter case and has no duration.
    EXPECT_EQ(music->id, QStringLiteral("T|A|"));
    EXPECT_EQ(PlayerStatusRecord::musicArtwork(QStringLiteral("http://h/x.jpg"), song)->kind, Kind::remote);
    EXPECT_FALSE(PlayerStatusRecord::musicArtwork(QStringLiteral("data:abc"), song));
}

TEST(PlayerStatusRecordTest, RecordsAreBuiltFromWhatThePlayerReports)
{
    MediaPlayerStatus status;
    status.playbackStatus = QStringLiteral("Playing");
    status.title = QStringLiteral("T");
    status.artists = {QStringLiteral("A"), QStringLiteral("B")};
    status.album = QStringLiteral("L");
    status.lengthSeconds = 245.5;
    status.positionSeconds = 12;
    // The state is written in lower case, the artists are joined with ", ", and 245.5 uses a
    // decimal point whatever parsing would also accept. The last empty string is the artwork
    // field: it stays in the record as an eighth field even with nothing to report.
    EXPECT_EQ(PlayerStatusRecord::record(QStringLiteral("Music"), status),
              record({"Music", "playing", "T", "A, B", "L", "245.5", "12", ""}));
    status.playbackStatus = QStringLiteral("Stopped");
    // A stopped player gives an empty string although the title and the other fields are still
    // set.
    EXPECT_EQ(PlayerStatusRecord::record(QStringLiteral("Music"), status), QString());
}

} // namespace
