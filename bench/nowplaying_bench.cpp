#include "core/settings/IslandSettings.h"
#include "foundation/UserDefaults.h"
#include "nowplaying/MediaRemoteStreamBridge.h"
#include "nowplaying/MediaRemoteStreamState.h"
#include "nowplaying/PlaybackProvider.h"
#include "platform/linux/MprisMediaPlayerBus.h"
#include "platform/testing/FakeLoginItemService.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

QByteArray dataLine(const QJsonObject &payload, bool diff)
{
    return QJsonDocument(QJsonObject{{"type", "data"}, {"payload", payload}, {"diff", diff}})
               .toJson(QJsonDocument::Compact)
        + '\n';
}

// 10,000 small change messages (position and play state), framed and merged
// as the bridge's worker does with the adapter's output. Goal: at least
// 10,000 lines a second.
void BM_StreamDiffLines(benchmark::State &state)
{
    QByteArray output;
    for (int i = 0; i < 10'000; ++i)
        output += dataLine({{"elapsedTime", i * 0.1}, {"playing", i % 7 != 0}}, true);
    for (auto _ : state) {
        MediaRemoteStreamState stream;
        stream.setAllowedBundleIdentifiers({QStringLiteral("qqmusic")});
        stream.consumeLine(dataLine({{"bundleIdentifier", "qqmusic"}, {"title", "Song"}, {"playbackRate", 1.0}},
                                    false),
                           now);
        MediaRemoteLineBuffer buffer;
        // The pipe hands over the output in 64 KiB reads.
        for (qsizetype at = 0; at < output.size(); at += 65536) {
            for (const QByteArray &line : buffer.append(output.mid(at, 65536)))
                benchmark::DoNotOptimize(stream.consumeLine(line, now));
        }
    }
    state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_StreamDiffLines)->Unit(benchmark::kMillisecond);

// One line carrying a 4 MiB base64 cover: parsed, decoded, shrunk to a
// 512-pixel JPEG and merged. Goal: at most 150 ms.
void BM_StreamLineWithLargeCover(benchmark::State &state)
{
    // Noise barely compresses: 2,600 pixels square give a JPEG of about
    // 3 MiB, about 4 MiB in base64.
    QImage image(2600, 2600, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = random.generate();
    }
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    image.save(&jpeg, "JPEG", 60);
    const QByteArray cover = jpeg.data().toBase64();
    const QByteArray line = dataLine(
        {{"bundleIdentifier", "qqmusic"}, {"title", "Song"}, {"artworkData", QString::fromLatin1(cover)}}, false);
    state.counters["cover_bytes"] = double(cover.size());
    for (auto _ : state) {
        MediaRemoteStreamState stream;
        stream.setAllowedBundleIdentifiers({QStringLiteral("qqmusic")});
        MediaRemoteLineBuffer buffer;
        for (const QByteArray &l : buffer.append(line))
            benchmark::DoNotOptimize(stream.consumeLine(l, now));
    }
}
BENCHMARK(BM_StreamLineWithLargeCover)->Unit(benchmark::kMillisecond);

// A bus whose players answer at once: what is left is the main thread's own
// work for one poll (finding players, status records, parsing, selection,
// artwork, publishing).
class InstantBus final : public MediaPlayerBus {
public:
    double position = 0;
    void listPlayers(QObject *, std::function<void(std::optional<QStringList>)> done) override
    {
        done(QStringList{QStringLiteral("org.mpris.MediaPlayer2.spotify"), QStringLiteral("org.mpris.MediaPlayer2.vlc")});
    }
    void readIdentity(const QString &, QObject *, std::function<void(std::optional<MediaPlayerIdentity>)> done) override
    {
        done(MediaPlayerIdentity{QStringLiteral("vlc"), QString(), false});
    }
    void readStatus(const QString &busName, QObject *,
                    std::function<void(std::optional<MediaPlayerStatus>)> done) override
    {
        MediaPlayerStatus status;
        status.playbackStatus = busName.endsWith(QLatin1String("vlc")) ? QStringLiteral("Playing")
                                                                       : QStringLiteral("Paused");
        status.trackId = QStringLiteral("/t/1");
        status.title = QStringLiteral("A song with a title of some length");
        status.artists = {QStringLiteral("Artist One"), QStringLiteral("Artist Two")};
        status.album = QStringLiteral("Album");
        status.lengthSeconds = 245.5;
        status.positionSeconds = position;
        status.artUrl = QStringLiteral("https://covers.example/a.jpg");
        done(status);
    }
    void callPlayer(const QString &, const QString &, const QVariantList &, QObject *,
                    std::function<void(bool)> done) override
    {
        done(true);
    }
    std::unique_ptr<Watch> watch(QObject *, std::function<void()>) override { return std::make_unique<Watch>(); }
    int watchCount() const override { return 0; }
};

// One applied poll on the main thread, Music and Spotify allowed. Goal: at
// most 0.2 ms.
void BM_AppliedPoll(benchmark::State &state)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    FakeLoginItemService loginItems;
    IslandSettings settings(defaults, loginItems);
    settings.music().setAllowSpotifyAccess(true);
    InstantBus bus;
    MediaRemoteStreamBridge bridge;
    PlaybackProvider provider(settings, true, bus, bridge);
    provider.start();
    for (auto _ : state) {
        bus.position += 1;
        provider.refresh();
        benchmark::DoNotOptimize(provider.snapshot().elapsed);
    }
    if (provider.snapshot().elapsed != bus.position)
        state.SkipWithError("the poll was not applied");
    provider.stop();
}
BENCHMARK(BM_AppliedPoll)->Unit(benchmark::kMicrosecond);

} // namespace

// A player's property set with a title and an album of 1 KiB, 3 MiB and
// 10 MiB characters and 20,000 artists, read into a status: the texts are cut
// where they enter, so the cost does not grow with them.
void BM_StatusFromHugeMetadata(benchmark::State &state)
{
    const QString text(qsizetype(state.range(0)), QLatin1Char('t'));
    QVariantMap metadata{{QStringLiteral("xesam:title"), text},
                         {QStringLiteral("xesam:album"), text},
                         {QStringLiteral("xesam:artist"), QStringList(20000, QStringLiteral("Artist"))},
                         {QStringLiteral("mpris:trackid"), QStringLiteral("/t/1")}};
    const QVariantMap properties{{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")},
                                 {QStringLiteral("Metadata"), metadata}};
    for (auto _ : state) {
        const MediaPlayerStatus status = MprisMediaPlayerBus::statusFromProperties(properties);
        benchmark::DoNotOptimize(status.title.size());
    }
}
BENCHMARK(BM_StatusFromHugeMetadata)->Arg(1024)->Arg(3 << 20)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);
