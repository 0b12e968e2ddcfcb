#include "pointer_x11_support.h"

#include "island/capsule/CompactCapsuleContentView.h"
#include "island/capsule/CompactLyricsPillView.h"
#include "island/views/IslandRootView.h"
#include "island/views/IslandRootViewState.h"
#include "lyrics/LyricsCacheService.h"
#include "lyrics/views/SyncedCompactLyricText.h"
#include "nowplaying/MusicArtworkCover.h"
#include "platform/testing/FakeMprisPlayer.h"
#include "platform/testing/FakeTrayHost.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QThreadPool>

namespace {

constexpr qint64 second = 1'000'000;

// The capsule with music on the X server: a scripted MPRIS player on the
// test bus plays a track whose lyrics are already in the lyrics cache of the
// isolated data folder (nothing is asked of the network), and the capsule,
// a floating pill on a screen without a notch, shows its cover, the sung
// line and moving bars.
class CapsuleLyricsX11Test : public IslandX11Fixture {
protected:

    // Player replies arrive in real time, the island's waits on the virtual
    // clock: a frame per turn.
    bool settle(const std::function<bool()> &condition)
    {
        return QTest::qWaitFor(
            [&] {
                clock.advance(1.0 / 60);
                TestSupport::waitForBackgroundWork(5);
                return condition();
            }, TestSupport::eventBoundMs);
    }

    // Puts the track's lines into the lyrics cache the island will read.
    static void cacheLyrics(const QString &title, const QString &artist, const QString &album, double duration)
    {
        const QStringList words = {QStringLiteral("窗外的雨下个不停"), QStringLiteral("我把旧照片翻了又翻"),
                                   QStringLiteral("那年夏天的风还记得吗"), QStringLiteral("我们在路口说了再见"),
                                   QStringLiteral("灯火一盏一盏熄灭"), QStringLiteral("只剩下心跳的声音")};
        QList<LyricLine> lines;
        for (int i = 0; i < words.size(); ++i) {
            LyricLine line;
            line.startTimeMS = 10'000 + i * 6'000;
            line.words = words.at(i);
            lines.append(line);
        }
        LyricsCacheService cache;
        const QString key = cache.cacheKey(std::nullopt, title, artist, album, duration);
        bool written = false;
        QObject context;
        cache.set(key, title, artist, lines, &context, [&] { written = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return written; }, TestSupport::eventBoundMs));
        ASSERT_TRUE(cache.hasStore());
    }
};

int pixelsLike(const QImage &image, const std::function<bool(QRgb)> &match)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += match(image.pixel(x, y));
    return n;
}

TEST_F(CapsuleLyricsX11Test, ThePillShowsTheCoverTheSungLineAndMovingBars)
{
    cacheLyrics(QStringLiteral("Song A"), QStringLiteral("Singer B"), QStringLiteral("Album"), 200);
    const QString coverPath = folder.filePath(QStringLiteral("cover.png"));
    QImage cover(400, 400, QImage::Format_RGB32);
    cover.fill(QColor(40, 90, 220));
    ASSERT_TRUE(cover.save(coverPath));
    auto player = std::make_unique<FakeMprisPlayer>(QStringLiteral("vlc"));
    ASSERT_TRUE(player->isRegistered());
    player->setPlaybackStatus(QStringLiteral("Playing"));
    player->setTrack(QStringLiteral("/track/1"), QStringLiteral("Song A"), {QStringLiteral("Singer B")},
                     QStringLiteral("Album"), 200 * second, QUrl::fromLocalFile(coverPath).toString());
    player->setPositionMicroseconds(23 * second); // in the third line

    start();
    settings().music().setLyricsPresentationMode(LyricsPresentationMode::capsule);
    settings().music().setShowDesktopLyrics(true);
    ASSERT_TRUE(settings().music().showMusicLyrics());

    auto *capsule = root().findChild<CompactCapsuleContentView *>();
    ASSERT_NE(capsule, nullptr);
    ASSERT_TRUE(settle([&] { return vm().capsule().compactContentMode() == CompactCapsuleContentMode::lyrics; }));
    ASSERT_TRUE(settle([&] {
        const CompactLyricsPillView *pill = capsule->lyricsPill();
        return pill && pill->isVisible() && pill->line()
            && pill->line()->text == QStringLiteral("那年夏天的风还记得吗") && !pill->artwork().image().isNull();
    }));
    const CompactLyricsPillView *pill = capsule->lyricsPill();
    EXPECT_FALSE(pill->line()->isFallbackTrackText);
    EXPECT_TRUE(pill->barsAnimating());

    // Part of the line is sung green, the cover is on the left, the bars move.
    play(0.5);
    const QImage first = screenshot(QStringLiteral("capsule-lyrics-pill.png"));
    EXPECT_GT(pixelsLike(first, [](QRgb p) { return qBlue(p) > 180 && qRed(p) < 80 && qGreen(p) < 130; }), 50)
        << "cover";
    EXPECT_GT(pixelsLike(first, [](QRgb p) { return qGreen(p) > 160 && qRed(p) < 140 && qBlue(p) < 160; }), 10)
        << "sung part";
    const QRectF bars = pill->barsRect();
    auto barsImage = [&](const QImage &image) {
        const QPoint origin = pill->mapTo(&root(), QPoint(0, 0));
        return image.copy(bars.translated(origin).toAlignedRect());
    };
    play(0.25);
    const QImage second = screenshot(QStringLiteral("capsule-lyrics-pill-later.png"));
    EXPECT_NE(barsImage(first), barsImage(second)) << "the bars move";

    // Paused: the bars stand still and nothing ticks.
    player->setPlaybackStatus(QStringLiteral("Paused"));
    player->emitPropertiesChanged();
    ASSERT_TRUE(settle([&] { return !pill->barsAnimating(); }));
}

// Lyrics meant for the tray while no tray host draws tray items: the
// capsule keeps the sung line (as the music page says); once a host
// appears, the tray takes the lyrics and the capsule gives them up.
TEST_F(CapsuleLyricsX11Test, TrayLyricsWithoutATrayHostStayInTheCapsuleUntilOneAppears)
{
    cacheLyrics(QStringLiteral("Song T"), QStringLiteral("Singer T"), QStringLiteral("Album"), 200);
    auto player = std::make_unique<FakeMprisPlayer>(QStringLiteral("vlc"));
    ASSERT_TRUE(player->isRegistered());
    player->setPlaybackStatus(QStringLiteral("Playing"));
    player->setTrack(QStringLiteral("/track/1"), QStringLiteral("Song T"), {QStringLiteral("Singer T")},
                     QStringLiteral("Album"), 200 * second, QString());
    player->setPositionMicroseconds(23 * second); // in the third line

    FakeTrayHost trayHost(false);
    rootSources.trayHost = &trayHost;
    start();
    settings().music().setShowDesktopLyrics(true);
    settings().music().setLyricsPresentationMode(LyricsPresentationMode::menuBar);
    ASSERT_FALSE(settings().music().showMusicLyrics());

    auto *capsule = root().findChild<CompactCapsuleContentView *>();
    ASSERT_NE(capsule, nullptr);
    auto showsTheSungLine = [&] {
        const CompactLyricsPillView *pill = capsule->lyricsPill();
        return vm().capsule().compactContentMode() == CompactCapsuleContentMode::lyrics && pill && pill->isVisible()
               && pill->line() && pill->line()->text == QStringLiteral("那年夏天的风还记得吗");
    };
    ASSERT_TRUE(settle(showsTheSungLine)) << "the capsule shows no lyric line without a tray host";
    EXPECT_FALSE(capsule->lyricsPill()->line()->isFallbackTrackText);
    // The sung part is on the screen, drawn green.
    play(0.5);
    const QImage shown = screenshot(QStringLiteral("capsule-tray-lyrics-without-tray.png"));
    EXPECT_GT(pixelsLike(shown, [](QRgb p) { return qGreen(p) > 160 && qRed(p) < 140 && qBlue(p) < 160; }), 10)
        << "sung part";

    trayHost.setAvailable(true);
    EXPECT_TRUE(settle([&] { return vm().capsule().compactContentMode() == CompactCapsuleContentMode::camera; }))
        << "the tray took over, yet the capsule keeps the lyrics";
    trayHost.setAvailable(false);
    EXPECT_TRUE(settle(showsTheSungLine)) << "the tray host went, and the lyrics did not come back";
}

} // namespace
