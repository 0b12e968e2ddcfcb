/*
 * Checks how newline-framed JSON messages are cut into lines and turned into now-playing state.
 * Small builders make one-line messages, and the fixture feeds them to a single state object
 * together with an explicit time, so that a position can be worked out from the fixed `now`
 * instead of the real clock. Full messages set up a playing song, messages marked as a diff alter
 * it, and queue messages set the next track. The line buffer and the artwork helpers are tested
 * apart from that state.
 */
#include "nowplaying/MediaRemoteStreamState.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// A whole second in UTC: the stamps are written with Qt::ISODate, which drops milliseconds, so the
// text form loses nothing.
const QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
const QString qq = QStringLiteral("qqmusic");

// The "diff" key is written only when a value is given, so a full message lacks the key instead of
// carrying false. The compact format matters too: indented JSON holds line breaks, and the line
// buffer would cut one message into several.
QByteArray line(const QString &type, const QJsonObject &payload, std::optional<bool> diff = std::nullopt)
{
    QJsonObject object{{"type", type}, {"payload", payload}};
    if (diff)
        object.insert("diff", *diff);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray data(const QJsonObject &payload) { return line("data", payload); }
QByteArray change(const QJsonObject &payload) { return line("data", payload, true); }

QByteArray pngBytes(int width, int height)
{
    // A QImage built from a size holds uninitialised pixels, so it has to be filled before it is
    // saved.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

class StreamStateTest : public ::testing::Test {
protected:
    StreamStateTest() { state.setAllowedBundleIdentifiers({qq}); }
    MediaRemoteStreamState::Outcome feed(const QByteArray &bytes, const QDateTime &at = now)
    {
        return state.consumeLine(bytes, at);
    }
    // Playing at rate 1 since 10 s, stamped 5 s before `now`.
    void playingSong(const QJsonObject &extra = {})
    {
        // Fed at the same moment as its stamp, so no time has passed when it arrives. A message
        // fed later at `now` finds the song 5 s further on, at 10 + 5 = 15 s.
        QJsonObject payload{{"bundleIdentifier", qq},      {"title", "Song"},
                            {"artist", "A"},               {"uniqueIdentifier", "id-1"},
                            {"playing", true},             {"playbackRate", 1.0},
                            {"elapsedTime", 10.0},         {"timestamp", now.addSecs(-5).toString(Qt::ISODate)},
                            {"duration", 200.0}};
        // Inserting an existing key replaces its value, so a test can override a default, such as
        // the duration, as well as add a key.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            payload.insert(it.key(), it.value());
        // A failed ASSERT returns from this helper but not from the test that called it. It also
        // demands a reported change, so a test that calls the helper repeatedly resets the state
        // first.
        ASSERT_EQ(feed(data(payload), now.addSecs(-5)), MediaRemoteStreamState::Outcome::dataChanged);
    }
    double elapsed() const { return state.values().value("elapsedTime").toDouble(); }
    MediaRemoteStreamState state;
};

TEST(MediaRemoteLineBufferTest, FramesLinesWhateverTheReads)
{
    const QByteArray first = data({{"title", "1"}});
    const QByteArray second = data({{"title", "2"}});
    const QByteArray all = first + "\n\n" + second + "\n";
    const QList<QByteArray> expected = {first, second};
    // One read, then one line over three reads, then byte by byte.
    MediaRemoteLineBuffer once;
    EXPECT_EQ(once.append(all), expected);
    MediaRemoteLineBuffer thirds;
    QList<QByteArray> got;
    const qsizetype third = first.size() / 3;
    // The division rounds down, so the third read takes whatever is left of the first line, then
    // the blank line and the complete second line. One append can therefore return several lines,
    // and the blank line yields no entry.
    got << thirds.append(all.left(third)) << thirds.append(all.mid(third, third)) << thirds.append(all.mid(2 * third));
    EXPECT_EQ(got, expected);
    MediaRemoteLineBuffer bytes;
    got.clear();
    for (char c : all)
        got << bytes.append(QByteArray(1, c));
    EXPECT_EQ(got, expected);
}

TEST(MediaRemoteLineBufferTest, AnEndlessLineIsDroppedAtEightMebibytes)
{
    MediaRemoteLineBuffer buffer;
    // Eight chunks of 1 MiB make 8,388,608 bytes, which is exactly the limit and is still kept.
    // The next byte goes over it and empties the whole buffer, that byte included.
    const QByteArray chunk(1024 * 1024, 'x');
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(buffer.append(chunk).isEmpty());
    EXPECT_EQ(buffer.bufferedBytes(), MediaRemoteLineBuffer::maximumBufferedBytes);
    EXPECT_TRUE(buffer.append("y").isEmpty());
    EXPECT_EQ(buffer.bufferedBytes(), 0);
    // The rest of the long line is a fragment that parses as nothing.
    const QList<QByteArray> rest = buffer.append("tail}\n" + data({{"title", "ok"}}) + "\n");
    // The buffer does not remember that it was inside an overlong line, so "tail}" comes out as a
    // line of its own ahead of the good message. Telling the two apart is left to the parser.
    ASSERT_EQ(rest.size(), 2);
    EXPECT_EQ(MediaRemoteStreamState::parseLine(rest[0]).type, MediaRemoteStreamState::Message::Type::ignored);
}

TEST_F(StreamStateTest, MalformedLinesAreIgnored)
{
    // In order: no JSON, an array at the top, a missing payload, a type that is not a string, a
    // payload that is not an object, and an unknown type.
    for (const char *bad : {"not json", "[1,2]", "{\"type\":\"data\"}", "{\"type\":1,\"payload\":{}}",
                            "{\"type\":\"data\",\"payload\":[]}", "{\"type\":\"other\",\"payload\":{}}"})
        EXPECT_EQ(feed(bad), MediaRemoteStreamState::Outcome::nothing) << bad;
    EXPECT_TRUE(state.values().isEmpty());
}

TEST_F(StreamStateTest, ChangeMessagesKeepThePlaybackClock)
{
    // The loop dereferences `playing` and `rate` without a check, so a new case has to set both.
    struct Case {
        const char *name;
        QJsonObject before; // merged into the playing song
        QJsonObject delta;
        double elapsed;
        std::optional<bool> playing;
        std::optional<double> rate;
        QVariant timestamp; // invalid: "now"
    };
    const QString given = now.addSecs(-2).toString(Qt::ISODate);
    // Deltas arrive at `now`, 5 s after the song's stamp. A pause gives 10 + 5 = 15 s, or min(15,
    // 12) = 12 s with the shorter duration. A delivered elapsed time replaces the computed one,
    // and with its own stamp it stays 30 rather than becoming 32. Rate 0 still counts the past 5 s
    // at the old rate. A song that was paused stays at 10 s when it resumes, and its rate goes
    // from 0 to 1.
    const std::vector<Case> cases = {
        {"pause freezes at 15 s", {}, {{"playing", false}}, 15, false, 1.0, {}},
        {"pause capped by the duration", {{"duration", 12.0}}, {{"playing", false}}, 12, false, 1.0, {}},
        {"elapsed without a stamp", {}, {{"elapsedTime", 30.0}}, 30, true, 1.0, {}},
        {"elapsed with a stamp", {}, {{"elapsedTime", 30.0}, {"timestamp", given}}, 30, true, 1.0, given},
        {"rate 0 pauses", {}, {{"playbackRate", 0.0}}, 15, false, 0.0, {}},
        {"resume after a paused rate 0", {{"playing", false}, {"playbackRate", 0.0}}, {{"playing", true}}, 10, true,
         1.0, {}},
    };
    for (const Case &c : cases) {
        // Starts the case afresh, so that no value or rate left by the case before it can leak in.
        state.reset(true);
        playingSong(c.before);
        feed(change(c.delta));
        EXPECT_DOUBLE_EQ(elapsed(), c.elapsed) << c.name;
        EXPECT_EQ(state.values().value("playing").toBool(), *c.playing) << c.name;
        EXPECT_DOUBLE_EQ(state.values().value("playbackRate").toDouble(), *c.rate) << c.name;
        const QVariant stamp = state.values().value("timestamp");
        // A stamp that came with the message is compared as the text that was sent, while one set
        // on arrival is compared as a date and time.
        if (c.timestamp.isValid())
            EXPECT_EQ(stamp.toString(), c.timestamp.toString()) << c.name;
        else
            EXPECT_EQ(stamp.toDateTime(), now) << c.name;
    }
    // The snapshot extrapolates from the re-anchored clock.
    state.reset(true);
    playingSong();
    feed(change({{"playing", false}}));
    // Asked 30 s after the pause, the snapshot still says 15 s. A clock that had kept running from
    // the old stamp would say 10 + 35 = 45 s.
    const auto paused = state.snapshot({qq}, now.addSecs(30));
    ASSERT_TRUE(paused);
    EXPECT_EQ(paused->state, PlaybackState::paused);
    EXPECT_DOUBLE_EQ(paused->elapsed, 15);
}

TEST_F(StreamStateTest, ArtworkBelongsToItsTrack)
{
    const QString cover = QString::fromLatin1(pngBytes(64, 64).toBase64());
    playingSong({{"artworkData", cover}});
    ASSERT_TRUE(state.artworkData());
    // Later checks compare with the bytes the state stored, not with the PNG that was sent, so
    // they hold even if storing re-encodes the image.
    const QByteArray first = *state.artworkData();
    feed(line("queue", {{"title", "Next"}}));
    ASSERT_TRUE(state.nextTrack());

    // Same metadata, new identifier: the same track, artwork and next track kept.
    feed(data({{"bundleIdentifier", qq}, {"title", "Song"}, {"artist", "A"}, {"uniqueIdentifier", "id-2"}}));
    EXPECT_EQ(state.artworkData(), first);
    EXPECT_TRUE(state.nextTrack());
    // A null artwork for the same playable track keeps it.
    feed(change({{"artworkData", QJsonValue::Null}}));
    EXPECT_EQ(state.artworkData(), first);

    // Another track: no artwork (null clears), the next track goes.
    feed(data({{"bundleIdentifier", qq}, {"title", "Other"}, {"artworkData", QJsonValue::Null}}));
    // The same null that left the cover alone for the unchanged track clears it here, because the
    // title differs.
    EXPECT_FALSE(state.artworkData());
    EXPECT_FALSE(state.nextTrack());
    // Back to the first: its artwork comes from the cache at once.
    feed(data({{"bundleIdentifier", qq}, {"title", "Song"}, {"artist", "A"}, {"uniqueIdentifier", "id-2"}}));
    EXPECT_EQ(state.artworkData(), first);
    // The ID joins bundle identifier, title and artist and ends in an empty field. The unique
    // identifier is not part of it, so "id-1" and "id-2" lead to the same cached cover.
    EXPECT_EQ(state.artworkTrackID(), QStringLiteral("qqmusic|Song|A|"));
}

TEST_F(StreamStateTest, QueueAndPublishingRules)
{
    playingSong();
    const QByteArray next = line("queue", {{"title", "Next"}, {"duration", 3.5}, {"uniqueIdentifier", "n"}});
    EXPECT_EQ(feed(next), MediaRemoteStreamState::Outcome::queueChanged);
    // Repeating an identical queue message is no change, so nothing needs publishing.
    EXPECT_EQ(feed(next), MediaRemoteStreamState::Outcome::nothing);
    EXPECT_EQ(state.nextTrack()->trackID, QStringLiteral("n"));
    // A title of blanks counts as no next track. It is still reported as a change, because it
    // removes "Next".
    EXPECT_EQ(feed(line("queue", {{"title", " "}})), MediaRemoteStreamState::Outcome::queueChanged);
    EXPECT_FALSE(state.nextTrack());

    // A player outside the allowed set publishes nothing from the start.
    MediaRemoteStreamState other;
    other.setAllowedBundleIdentifiers({qq});
    EXPECT_EQ(other.consumeLine(data({{"bundleIdentifier", "mpv"}, {"title", "T"}}), now),
              MediaRemoteStreamState::Outcome::nothing);
    other.consumeLine(line("queue", {{"title", "Next"}}), now);
    EXPECT_FALSE(other.nextTrack());
    EXPECT_FALSE(other.snapshot({qq}, now));
    // Moving away from an allowed player is published (so it disappears).
    EXPECT_EQ(feed(data({{"bundleIdentifier", "mpv"}, {"title", "T"}})), MediaRemoteStreamState::Outcome::dataChanged);
    // The empty state is handed out once per disappearance: the first call reports that it is due,
    // and the second finds it already published.
    EXPECT_TRUE(state.publishEmptyStateIfNeeded());
    EXPECT_FALSE(state.publishEmptyStateIfNeeded());
}

TEST(MediaRemoteArtworkTest, CoversAreShrunkToA512PixelJpeg)
{
    // The longer side is brought to 512 and the other follows in proportion: 1024 x 600 is halved
    // to 512 x 300.
    const QByteArray shrunk = MediaRemoteStreamState::downsampledArtworkData(pngBytes(1024, 600));
    QImage image;
    ASSERT_TRUE(image.loadFromData(shrunk, "JPEG"));
    EXPECT_EQ(image.size(), QSize(512, 300));
    // Bytes that do not decode as an image come back as they were, so a caller gets data in either
    // case.
    const QByteArray garbage("not an image");
    EXPECT_EQ(MediaRemoteStreamState::downsampledArtworkData(garbage), garbage);
    // JSON null is the one value here that clears a cover. Text that is not Base64 and a number
    // both leave the current one in place.
    EXPECT_EQ(MediaRemoteArtworkUpdate::from(QJsonValue(QStringLiteral("@@@"))).kind,
              MediaRemoteArtworkUpdate::Kind::unchanged);
    EXPECT_EQ(MediaRemoteArtworkUpdate::from(QJsonValue(5)).kind, MediaRemoteArtworkUpdate::Kind::unchanged);
    EXPECT_EQ(MediaRemoteArtworkUpdate::from(QJsonValue::Null).kind, MediaRemoteArtworkUpdate::Kind::clear);
}

} // namespace
