/*
 * Runs the built media adapter as a child process against fake MPRIS players and checks the JSON
 * lines it streams, its one-shot commands and when it ends. The fake players live in this process
 * and answer through its event loop, so waits go through waitFor, which keeps that loop running.
 * Output from the stream is joined into whole lines, and the tests judge the newest payload of
 * type "data". The last test puts PlaybackProvider in front of a real mpv instead and is skipped
 * where mpv or its MPRIS script is not installed.
 */
#include "core/settings/IslandSettings.h"
#include "foundation/ShownTextCap.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "nowplaying/MediaRemoteStreamBridge.h"
#include "nowplaying/PlaybackProvider.h"
#include "nowplaying/nowplaying_support.h"
#include "platform/linux/MprisMediaPlayerBus.h"
#include "platform/testing/FakeMprisPlayer.h"
#include "status/SideStatusIcons.h"
#include "support/TestSupport.h"
#include "platform/testing/FakeLoginItemService.h"

#include <QDataStream>
#include <QFileInfo>
#include <QJsonDocument>
#include <QDBusObjectPath>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// MPRIS counts lengths and positions in microseconds, so 200 * second is a track of 200 seconds.
constexpr qint64 second = 1'000'000;

// Keeps the event loop running while it polls, so process output and calls to the fake player are
// handled during the wait. Returns false when the time is up.
bool waitFor(const std::function<bool()> &condition, int ms = TestSupport::eventBoundMs)
{
    return QTest::qWaitFor(condition, ms);
}

// The adapter built in the tree, run as the application runs it.
class MediaAdapterTest : public ::testing::Test {
protected:
    // Returns void because ASSERT_TRUE can only be used in such a function. Tests set up their
    // player before calling it, so the first read already finds a track.
    void startStream()
    {
        stream.setProgram(QStringLiteral(TARROWIN_MEDIA_ADAPTER));
        stream.setArguments({QStringLiteral("stream"), QStringLiteral("--debounce=10")});
        // A chunk of output can end in the middle of a line; the buffer keeps the rest until the
        // next chunk completes it.
        QObject::connect(&stream, &QProcess::readyReadStandardOutput, &stream,
                         [this] { lines.append(buffer.append(stream.readAllStandardOutput())); });
        stream.start();
        ASSERT_TRUE(stream.waitForStarted(TestSupport::eventBoundMs));
    }
    // Ends the adapter while lines and buffer still exist, since output arriving during the wait
    // is still appended to them.
    ~MediaAdapterTest() override
    {
        stream.kill();
        stream.waitForFinished(TestSupport::eventBoundMs);
    }
    // Searches from the newest line back and skips lines of other types. Before any data has come
    // it returns an empty object, in which "playing" reads as false, so a wait can poll it from
    // the start.
    QJsonObject lastData() const
    {
        for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
            const QJsonObject object = QJsonDocument::fromJson(*it).object();
            if (object.value("type") == QLatin1String("data"))
                return object.value("payload").toObject();
        }
        return {};
    }
    // Returns the exit code, or -1 after a crash, which cannot be mistaken for the codes 0, 1 and
    // 2 the tests expect.
    static int runOnce(const QStringList &arguments)
    {
        QProcess once;
        once.start(QStringLiteral(TARROWIN_MEDIA_ADAPTER), arguments);
        // The adapter calls back into this process's fake player.
        waitFor([&] { return once.state() == QProcess::NotRunning; });
        return once.exitStatus() == QProcess::NormalExit ? once.exitCode() : -1;
    }

    QProcess stream;
    MediaRemoteLineBuffer buffer;
    QList<QByteArray> lines;
};

TEST_F(MediaAdapterTest, StreamsTheFollowedPlayerAsJsonLinesAndRunsCommands)
{
    QTemporaryDir folder;
    const QString cover = folder.filePath(QStringLiteral("cover.jpg"));
    // The bytes are no image on purpose: the adapter has to pass the file on as it is, in base64,
    // without decoding it.
    TestSupport::writeFile(cover, QByteArray("not really a jpeg"));
    FakeMprisPlayer player(QStringLiteral("fakeplayer"));
    // This name, not the player's own "fakeplayer", has to appear as the bundleIdentifier.
    player.setDesktopEntry(QStringLiteral("qqmusic"));
    player.setHasTrackList(true);
    player.setPlaybackStatus(QStringLiteral("Playing"));
    player.setTrack(QStringLiteral("/t/1"), QStringLiteral("Song"), {QStringLiteral("A"), QStringLiteral("B")},
                    QStringLiteral("L"), 200 * second, QUrl::fromLocalFile(cover).toString());
    // The current track comes first and the next one after it; only the next one has a title here,
    // which must turn up in the stream.
    player.setTracks({{QStringLiteral("/t/1"), {}},
                      {QStringLiteral("/t/2"), {{QStringLiteral("xesam:title"), QStringLiteral("Next song")}}}});
    player.setPositionMicroseconds(12 * second);
    startStream();
    ASSERT_TRUE(waitFor([&] { return lastData().value("playing").toBool(); }));
    const QJsonObject playing = lastData();
    EXPECT_EQ(playing.value("bundleIdentifier").toString(), QStringLiteral("qqmusic"));
    EXPECT_EQ(playing.value("title").toString(), QStringLiteral("Song"));
    EXPECT_EQ(playing.value("artist").toString(), QStringLiteral("A, B"));
    EXPECT_EQ(playing.value("uniqueIdentifier").toString(), QStringLiteral("/t/1"));
    // 200,000,000 microseconds on the bus become 200 seconds in the stream; the position of 12
    // seconds is converted in the same way.
    EXPECT_DOUBLE_EQ(playing.value("duration").toDouble(), 200);
    EXPECT_DOUBLE_EQ(playing.value("elapsedTime").toDouble(), 12);
    EXPECT_EQ(QByteArray::fromBase64(playing.value("artworkData").toString().toLatin1()),
              QByteArray("not really a jpeg"));
    EXPECT_TRUE(QDateTime::fromString(playing.value("timestamp").toString(), Qt::ISODateWithMs).isValid());
    // Searches the raw text of all lines, so it does not matter which of them brings the next
    // title.
    ASSERT_TRUE(waitFor([&] {
        return std::any_of(lines.cbegin(), lines.cend(), [](const QByteArray &l) { return l.contains("Next song"); });
    }));

    player.setPlaybackStatus(QStringLiteral("Paused"));
    player.emitPropertiesChanged();
    // The default of true makes a payload without "playing" count as still playing, so only an
    // explicit false ends the wait.
    ASSERT_TRUE(waitFor([&] { return !lastData().value("playing").toBool(true); }));

    // The player was paused just before, so its return to "Playing" shows that the command reached
    // it.
    EXPECT_EQ(runOnce({QStringLiteral("send"), QStringLiteral("2")}), 0);
    EXPECT_EQ(player.playbackStatus(), QStringLiteral("Playing"));
    // The argument is in microseconds: 5000000 puts the player at 5 seconds.
    EXPECT_EQ(runOnce({QStringLiteral("seek"), QStringLiteral("5000000")}), 0);
    EXPECT_EQ(player.positionMicroseconds(), 5 * second);
    // A command number the adapter does not accept ends with 1, an unknown verb with 2.
    EXPECT_EQ(runOnce({QStringLiteral("send"), QStringLiteral("9")}), 1);
    EXPECT_EQ(runOnce({QStringLiteral("dance")}), 2);

    // Every line is JSON to jq as well.
    QProcess jq;
    // With -e, jq also fails when its last result is null or false, so a final line without a type
    // is noticed by the exit code.
    jq.start(QStringLiteral("jq"), {QStringLiteral("-e"), QStringLiteral(".type")});
    ASSERT_TRUE(jq.waitForStarted(TestSupport::eventBoundMs));
    jq.write(lines.join('\n') + '\n');
    // jq reads until its input ends, so without this it would not exit.
    jq.closeWriteChannel();
    ASSERT_TRUE(jq.waitForFinished(TestSupport::eventBoundMs));
    EXPECT_EQ(jq.exitCode(), 0) << jq.readAllStandardError().toStdString();
    // One result for each line: a line that held two JSON values would make the counts differ.
    EXPECT_EQ(jq.readAllStandardOutput().count('\n'), lines.size());
}

// A player's texts of megabytes reach the application cut to what can be
// shown, each name of a long artist list too.
TEST_F(MediaAdapterTest, HugeTextsAreCutBeforeTheyAreSent)
{
    const QString huge = QString(6 * 1024 * 1024, QLatin1Char('t'));
    FakeMprisPlayer player(QStringLiteral("huge"));
    player.setPlaybackStatus(QStringLiteral("Playing"));
    // 5000 names of 6 characters with 4999 separators of 2 make 39,998 characters. Left uncut, the
    // artist text alone would break the 16 KiB bound checked at the end.
    player.setTrack(QStringLiteral("/t/1"), huge, QStringList(5000, QStringLiteral("artist")), huge, 200 * second);
    startStream();
    // Megabytes cross the bus: however long that takes, the adapter waits.
    ASSERT_TRUE(waitFor([&] { return lastData().value("playing").toBool(); }));
    const QJsonObject data = lastData();
    EXPECT_EQ(data.value("title").toString(), huge.left(ShownTextCap::maximumLength));
    EXPECT_EQ(data.value("album").toString(), huge.left(ShownTextCap::maximumLength));
    EXPECT_LE(data.value("artist").toString().size(), ShownTextCap::maximumLength);
    EXPECT_TRUE(data.value("artist").toString().startsWith(QStringLiteral("artist, artist")));
    // Bounds the whole line, so title, artist and album have to be small together, not just each
    // on its own.
    EXPECT_LT(lines.last().size(), 16 * 1024);
}

// A player that sends no title but the file's URL: the stream names the
// track by the file's name, as players show it.
TEST_F(MediaAdapterTest, ATrackWithoutTitleIsSentByItsFilesName)
{
    FakeMprisPlayer player(QStringLiteral("untitled"));
    player.setPlaybackStatus(QStringLiteral("Playing"));
    // Built by hand so that xesam:title can be left out. The track id is an object path and the
    // length a 64-bit integer, the D-Bus types MPRIS prescribes for them.
    QVariantMap metadata;
    metadata[QStringLiteral("mpris:trackid")] = QVariant::fromValue(QDBusObjectPath(QStringLiteral("/t/1")));
    metadata[QStringLiteral("mpris:length")] = qlonglong(200 * second);
    metadata[QStringLiteral("xesam:url")] = QStringLiteral("file:///home/user/Music/%E6%99%B4%E5%A4%A9%20live.ogg");
    player.setMetadata(metadata);
    startStream();
    ASSERT_TRUE(waitFor([&] { return lastData().value("playing").toBool(); }));
    // The last part of the URL's path, with its percent-encoding read as UTF-8; the extension
    // stays.
    EXPECT_EQ(lastData().value("title").toString(), QStringLiteral("晴天 live.ogg"));
}

// A player busy when first asked (its answer comes after the adapter's bound)
// is asked again on a later tick and shown then.
TEST_F(MediaAdapterTest, APlayerWhoseFirstAnswerIsLateIsShownOnALaterTick)
{
    FakeMprisPlayer player(QStringLiteral("slow"));
    player.setPlaybackStatus(QStringLiteral("Playing"));
    player.setTrack(QStringLiteral("/t/1"), QStringLiteral("Late song"), {QStringLiteral("A")}, QStringLiteral("L"),
                    200 * second);
    // Only the first read of the track is answered late; later reads get their answer in time.
    player.answerTrackReadsLate(1);
    startStream();
    ASSERT_TRUE(waitFor([&] { return lastData().value("title").toString() == QStringLiteral("Late song"); }));
    // One read for the late answer and at least one more; how many ticks pass before the title
    // shows is left open.
    EXPECT_GE(player.metadataReads(), 2);
    EXPECT_TRUE(lastData().value("playing").toBool());
}

// The track is read once: a change of the playback status or a seek asks
// only for the status and the position, and a track the player announces
// comes with its announcement.
TEST_F(MediaAdapterTest, ATrackIsReadOnceAndChangesAskOnlyForWhatMoves)
{
    FakeMprisPlayer player(QStringLiteral("once"));
    player.setPlaybackStatus(QStringLiteral("Playing"));
    player.setTrack(QStringLiteral("/t/1"), QStringLiteral("First"), {QStringLiteral("A")}, QStringLiteral("L"),
                    200 * second);
    startStream();
    ASSERT_TRUE(waitFor([&] { return lastData().value("title").toString() == QStringLiteral("First"); }));
    EXPECT_EQ(player.metadataReads(), 1);
    // Odd steps pause and even steps play, so each step really changes the status. The positions
    // run 10, 20, 30 and 40 seconds, so each seek can be told from the one before.
    for (int step = 1; step <= 4; ++step) {
        const bool playing = step % 2 == 0;
        player.setPlaybackStatus(playing ? QStringLiteral("Playing") : QStringLiteral("Paused"));
        // Announces the status alone, which gives the adapter no reason to read the track again.
        player.emitPropertiesChanged({QStringLiteral("PlaybackStatus")});
        // The default is the opposite of what is awaited, so a payload without "playing" cannot
        // end the wait.
        ASSERT_TRUE(waitFor([&] { return lastData().value("playing").toBool(!playing) == playing; }))
            << "step " << step;
        player.setPositionMicroseconds(step * 10 * second);
        player.emitSeeked();
        ASSERT_TRUE(waitFor([&] { return lastData().value("elapsedTime").toDouble() == step * 10; }))
            << "step " << step;
    }
    // Four status changes and four seeks later, the read at the start is still the only one.
    EXPECT_EQ(player.metadataReads(), 1);
    EXPECT_EQ(lastData().value("title").toString(), QStringLiteral("First"));

    player.setTrack(QStringLiteral("/t/2"), QStringLiteral("Second"), {QStringLiteral("B")}, QStringLiteral("L"),
                    100 * second);
    player.emitPropertiesChanged({QStringLiteral("Metadata")});
    ASSERT_TRUE(waitFor([&] { return lastData().value("title").toString() == QStringLiteral("Second"); }));
    EXPECT_EQ(lastData().value("uniqueIdentifier").toString(), QStringLiteral("/t/2"));
    EXPECT_DOUBLE_EQ(lastData().value("duration").toDouble(), 100);
    // The announcement brought the second track with it, so even a new track costs no further
    // read.
    EXPECT_EQ(player.metadataReads(), 1);
}

// A stream never outlives the application: it ends at the end of its input
// (the pipe the application holds), and when its parent is killed while the
// input stays open.
TEST_F(MediaAdapterTest, TheStreamEndsWithItsInputAndWithItsParent)
{
    FakeMprisPlayer player(QStringLiteral("parent"));
    player.setPlaybackStatus(QStringLiteral("Playing"));
    startStream();
    ASSERT_TRUE(waitFor([&] { return !lines.isEmpty(); }));
    // Closes the adapter's standard input, which it sees as the end of the file.
    stream.closeWriteChannel();
    EXPECT_TRUE(waitFor([&] { return stream.state() == QProcess::NotRunning; }));
    EXPECT_EQ(stream.exitStatus(), QProcess::NormalExit);

    // The parent is a shell; the input a FIFO this test keeps open.
    QTemporaryDir folder;
    const QByteArray fifo = QFile::encodeName(folder.filePath(QStringLiteral("input")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // Opening a FIFO for both reading and writing does not block on Linux. While this descriptor
    // holds the writing end, the adapter never sees the end of its input, so only the death of its
    // parent can end it.
    const int holder = ::open(fifo.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    QProcess parent;
    // The shell receives the adapter's path as $0 and the FIFO as $1. It starts the adapter in the
    // background, prints its process id and waits, so it stays the living parent until it is
    // killed. The explicit redirection matters, as a background command could otherwise get
    // /dev/null as its input.
    parent.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("\"$0\" stream < \"$1\" & echo $!; wait"),
                                             QStringLiteral(TARROWIN_MEDIA_ADAPTER), QFile::decodeName(fifo)});
    ASSERT_TRUE(waitFor([&] { return parent.canReadLine(); }));
    const pid_t adapter = pid_t(parent.readLine().trimmed().toLongLong());
    ASSERT_GT(adapter, 0);
    // Running and asking the player: well past its start.
    const int before = player.receivedCount();
    // A call received after the count was taken shows that the adapter is up and working, not
    // merely started.
    ASSERT_TRUE(waitFor([&] { return player.receivedCount() > before; }));
    auto alive = [adapter] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(adapter));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        // The process name stands in parentheses and may itself contain one, so the last is taken.
        // The state letter follows two characters later, as the S in "12 (a) S".
        const qsizetype close = text.lastIndexOf(')');
        // A zombie has ended and only waits to be collected, so it does not count as alive.
        return close > 0 && text.size() > close + 2 && text.at(close + 2) != 'Z';
    };
    ASSERT_TRUE(alive());
    ::kill(pid_t(parent.processId()), SIGKILL);
    parent.waitForFinished(TestSupport::eventBoundMs);
    EXPECT_TRUE(waitFor([&] { return !alive(); }));
    // Leaves no adapter behind when the check above has failed.
    if (alive())
        ::kill(adapter, SIGKILL);
    ::close(holder);
}

TEST(MediaAdapterCoverTest, OnlyRegularFilesUpToFourMebibytesAreRead)
{
    QTemporaryDir folder;
    const QString small = folder.filePath(QStringLiteral("small.png"));
    const QString large = folder.filePath(QStringLiteral("large.png"));
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    TestSupport::writeFile(small, "png");
    // One byte more than 4 MiB, that is 4,194,305 bytes, so the limit itself is tested and not
    // just some large size.
    TestSupport::writeFile(large, QByteArray(4 * 1024 * 1024 + 1, 'x'));
    // Opening a FIFO for reading normally blocks until a writer comes. None does here, so an
    // adapter that simply opened it would print nothing and the wait for a line would fail.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The adapter's rule, reached through its stream: a cover the adapter
    // refuses is sent as null.
    struct Case {
        QString url;
        bool sent;
    };
    // Only the small regular file is sent. /dev/zero would never end when read, and a folder has
    // no content to read as a file.
    const std::vector<Case> cases = {{QUrl::fromLocalFile(small).toString(), true},
                                     {QUrl::fromLocalFile(large).toString(), false},
                                     {QUrl::fromLocalFile(fifo).toString(), false},
                                     {QStringLiteral("file:///dev/zero"), false},
                                     {QUrl::fromLocalFile(folder.path()).toString(), false}};
    for (const Case &c : cases) {
        FakeMprisPlayer player(QStringLiteral("cover"));
        player.setPlaybackStatus(QStringLiteral("Playing"));
        player.setTrack(QStringLiteral("/t/1"), QStringLiteral("Song"), {}, {}, 0, c.url);
        QProcess stream;
        MediaRemoteLineBuffer buffer;
        QList<QByteArray> lines;
        // The lambda refers to locals of this loop pass, so the process is killed and waited for
        // before the pass ends.
        QObject::connect(&stream, &QProcess::readyReadStandardOutput, &stream,
                         [&] { lines.append(buffer.append(stream.readAllStandardOutput())); });
        stream.start(QStringLiteral(TARROWIN_MEDIA_ADAPTER), {QStringLiteral("stream")});
        ASSERT_TRUE(waitFor([&] { return !lines.isEmpty(); })) << c.url.toStdString();
        // Looks at the first line: the decision about the cover must already be in the first
        // payload sent.
        const QJsonValue art = QJsonDocument::fromJson(lines.first()).object().value("payload").toObject().value(
            "artworkData");
        // Both null and a missing key count as not sent.
        EXPECT_EQ(art.isString(), c.sent) << c.url.toStdString();
        stream.kill();
        stream.waitForFinished(TestSupport::eventBoundMs);
    }
}

// A short silent WAV with title and artist tags.
void writeTaggedWave(const QString &path, const QByteArray &title, const QByteArray &artist, int seconds)
{
    const int rate = 8000;
    // In unsigned 8-bit audio 0x80 is the middle value, thus silence. At one byte for each sample,
    // 20 seconds take 160,000 bytes.
    const QByteArray samples(rate * seconds, char(0x80));
    // A RIFF chunk: four letters of id, the size as a little-endian 32-bit number, then the body.
    // A body of odd length gets one padding byte that the size leaves out: 15 bytes are stored as
    // 16 with the size still 15.
    auto chunk = [](const QByteArray &id, const QByteArray &body) {
        QByteArray bytes = id;
        QDataStream s(&bytes, QIODevice::Append);
        s.setByteOrder(QDataStream::LittleEndian);
        s << quint32(body.size());
        bytes += body;
        if (body.size() % 2)
            bytes += '\0';
        return bytes;
    };
    QByteArray format;
    {
        QDataStream s(&format, QIODevice::WriteOnly);
        s.setByteOrder(QDataStream::LittleEndian);
        // Uncompressed PCM, one channel, then the sample rate and the bytes per second, which are
        // equal because a sample is one byte; last the frame size of 1 byte and 8 bits per sample.
        s << quint16(1) << quint16(1) << quint32(rate) << quint32(rate) << quint16(1) << quint16(8);
    }
    // INAM holds the title and IART the artist; the closing zero byte of each text belongs to the
    // body and is counted in its size.
    const QByteArray info = "INFO" + chunk("INAM", title + '\0') + chunk("IART", artist + '\0');
    const QByteArray body = "WAVE" + chunk("fmt ", format) + chunk("LIST", info) + chunk("data", samples);
    TestSupport::writeFile(path, chunk("RIFF", body));
}

TEST(MprisWithMpvTest, MpvIsShownAsMusicAndTakesPlayPauseAndSeek)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/mpv"))
        || !QFileInfo::exists(QStringLiteral("/usr/lib/mpv-mpris/mpris.so")))
        GTEST_SKIP() << "mpv with mpv-mpris is not installed (scripts/packages.txt)";
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("tone.wav"));
    writeTaggedWave(file, "Tarrowin Tone", "Test Band", 20);
    QProcess mpv;
    // Runs without the user's configuration, a window or a sound device. The endless loop keeps
    // the 20-second file playing however long the waits below take.
    mpv.start(QStringLiteral("/usr/bin/mpv"),
              {QStringLiteral("--no-config"), QStringLiteral("--ao=null"), QStringLiteral("--vo=null"),
               QStringLiteral("--no-video"), QStringLiteral("--no-terminal"), QStringLiteral("--loop-file=inf"),
               QStringLiteral("--script=/usr/lib/mpv-mpris/mpris.so"), file});
    ASSERT_TRUE(mpv.waitForStarted(TestSupport::eventBoundMs));

    // mpv runs in real time: the provider runs on the real scheduler and
    // every step waits for the published change, bounded generously.
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    FakeLoginItemService loginItems;
    IslandSettings settings(defaults, loginItems);
    MprisMediaPlayerBus bus(QDBusConnection::sessionBus());
    MediaRemoteStreamBridge bridge;
    // No such file exists in the folder, so the bridge has no adapter to run and the track has to
    // come through the bus.
    bridge.setAdapterProgram(folder.filePath(QStringLiteral("none")));
    PlaybackProvider provider(settings, true, bus, bridge);
    provider.start();
    constexpr int generous = 30000;
    ASSERT_TRUE(waitFor([&] { return provider.snapshot().title == QStringLiteral("Tarrowin Tone"); }, generous))
        << provider.diagnosticText().toStdString();
    EXPECT_EQ(provider.snapshot().appName, QStringLiteral("Music"));
    EXPECT_EQ(provider.snapshot().state, PlaybackState::playing);
    EXPECT_EQ(provider.snapshot().artist, QStringLiteral("Test Band"));
    EXPECT_EQ(SideStatusText::musicText(provider.snapshot()), QStringLiteral("Tarrowin Tone"));

    // Pausing first also makes the seek below easy to check, since the position then stands still.
    provider.runTransportCommand(PlaybackTransportCommand::toggle, false);
    ASSERT_TRUE(waitFor([&] { return provider.snapshot().state == PlaybackState::paused; }, generous))
        << provider.diagnosticText().toStdString();

    // Where mpv itself stands, read from the bus.
    auto mpvPosition = [&]() -> std::optional<double> {
        // Turns the asynchronous read into a return value by waiting for the callback. No value
        // means either that no answer came in time or that the answer was empty.
        std::optional<MediaPlayerStatus> status;
        bool answered = false;
        bus.readStatus(QStringLiteral("org.mpris.MediaPlayer2.mpv"), &provider,
                       [&](std::optional<MediaPlayerStatus> s) {
                           status = std::move(s);
                           answered = true;
                       });
        if (!waitFor([&] { return answered; }, generous) || !status)
            return std::nullopt;
        return status->positionSeconds;
    };
    // The target is a fraction of the length: 0.5 of 20 seconds is 10 seconds, which the check
    // accepts to within half a second.
    provider.seek(0.5, true);
    ASSERT_TRUE(waitFor(
        [&] {
            // Each poll asks mpv anew, so the seek is confirmed by the player itself and not by
            // the provider's own snapshot.
            const std::optional<double> position = mpvPosition();
            return position && std::abs(*position - 10) < 0.5;
        },
        generous));
    provider.stop();
    mpv.kill();
    mpv.waitForFinished(TestSupport::eventBoundMs);
}

} // namespace
