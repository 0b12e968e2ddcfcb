/*
 * Measures the artwork path of the media card: decoding a large JPEG into the image cache, finding
 * a cached picture again, and painting the whole card with its cover. All three benchmarks work on
 * the one shared cache and clear it when they finish, so that entries from one run do not change
 * what the next one measures.
 */
#include "nowplaying/MusicLyricsPlaybackCard.h"
#include "nowplaying/PlaybackArtworkImageCache.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>

namespace {

QByteArray largeJpeg()
{
    QImage image(3000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    // The corners lie about 2121 px from the centre, beyond the radius of 2000, so they take the
    // plain end colour.
    QRadialGradient gradient(QPointF(1500, 1500), 2000);
    gradient.setColorAt(0, QColor(240, 80, 60));
    gradient.setColorAt(1, QColor(20, 30, 90));
    painter.fillRect(image.rect(), gradient);
    // The painter must let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

// A 3000 × 3000 cover decoded, shrunk to 256 px and stored, as a new
// track's artwork arrives (goal: 60 ms).
void BM_ArtworkDecodeIntoCache(benchmark::State &state)
{
    const QByteArray bytes = largeJpeg();
    auto &cache = PlaybackArtworkImageCache::shared();
    int n = 0;
    for (auto _ : state) {
        // A new key on each pass keeps an earlier pass's entry from answering in place of a
        // decode. The count restarts at 0 whenever the library calls the function again, which is
        // why the cache is cleared at the end.
        QImage image = cache.loadImage(bytes, QString::number(n++));
        benchmark::DoNotOptimize(image);
    }
    cache.clear();
}
BENCHMARK(BM_ArtworkDecodeIntoCache)->Unit(benchmark::kMillisecond);

// The same artwork asked for again by another view (goal: 1 µs).
void BM_ArtworkCacheHit(benchmark::State &state)
{
    auto &cache = PlaybackArtworkImageCache::shared();
    // The cost is the picture's size in bytes, 4 per pixel: 262144.
    cache.insert(QStringLiteral("data#hit"), QImage(256, 256, QImage::Format_ARGB32), 256 * 256 * 4);
    const QString key = QStringLiteral("data#hit");
    for (auto _ : state) {
        QImage image = cache.find(key);
        benchmark::DoNotOptimize(image);
    }
    cache.clear();
}
BENCHMARK(BM_ArtworkCacheHit);

// One whole frame of the live media card (artwork, texts, buttons, bar)
// rendered into an image at device pixel ratio 1 and 2 (goal: well inside 4 ms).
void BM_MediaCardFrame(benchmark::State &state)
{
    const double dpr = double(state.range(0));
    PlaybackSnapshot s;
    s.appName = QStringLiteral("Spotify");
    s.state = PlaybackState::paused;
    s.title = QStringLiteral("晴天 (Live at the Arena)");
    s.artist = QStringLiteral("周杰伦");
    s.duration = 269;
    s.elapsed = 100;
    s.isLive = true;
    QImage cover(256, 256, QImage::Format_ARGB32_Premultiplied);
    cover.fill(QColor(200, 90, 60));
    // Stored before the card gets its playback state. The source below carries the id "bench" and
    // bytes that are no image, so the cover has to come from this entry.
    PlaybackArtworkImageCache::shared().insert(QStringLiteral("data#bench"), cover, 256 * 256 * 4);
    s.artworkSource = PlaybackArtworkSource::imageData("unused", QStringLiteral("bench"));

    MusicLyricsPlaybackCard card;
    card.resize(234, 115);
    card.setAvailableHeight(114.8);
    card.setPlayback(s);
    card.setLyricText(QStringLiteral("故事的小黄花 从出生那年就飘着"));
    card.setProgress(100.0 / 269);
    card.setAnimatesText(false);
    QImage frame(QSize(234, 115) * dpr, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(dpr);
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        // An empty region means the whole card. DrawChildren brings in the child widgets and
        // leaves out the window background, so the image stays transparent where nothing is
        // painted.
        card.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(frame.constBits());
    }
    PlaybackArtworkImageCache::shared().clear();
}
BENCHMARK(BM_MediaCardFrame)->Arg(1)->Arg(2)->ArgName("dpr")->Unit(benchmark::kMicrosecond);

} // namespace
