// A paused music player for bench/idle.sh: puts the track's lyrics into the
// lyrics cache of the current data folder, then owns an MPRIS name on the
// session bus with a paused track until it is killed. The island shows the
// track's lyric line in its capsule without asking any network service.
#include "lyrics/LyricsCacheService.h"
#include "platform/testing/FakeMprisPlayer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QStandardPaths>
#include <QUrl>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString title = QStringLiteral("Evening");
    const QString artist = QStringLiteral("Idle Singer");
    const QString album = QStringLiteral("Bench");
    constexpr double duration = 240;
    {
        QList<LyricLine> lines;
        for (int i = 0; i < 40; ++i) {
            LyricLine line;
            line.startTimeMS = i * 6000;
            line.words = QStringLiteral("晚风吹过安静路口 %1").arg(i + 1);
            lines.append(line);
        }
        LyricsCacheService cache;
        QEventLoop loop;
        cache.set(cache.cacheKey(std::nullopt, title, artist, album, duration), title, artist, lines, &loop,
                  [&loop] { loop.quit(); });
        loop.exec();
    }
    const QString cover = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/idle-cover.png");
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 220));
    image.save(cover);

    FakeMprisPlayer player(QStringLiteral("idlebench"));
    if (!player.isRegistered()) {
        std::fprintf(stderr, "idle_player: no session bus name\n");
        return 1;
    }
    player.setPlaybackStatus(QStringLiteral("Paused"));
    player.setTrack(QStringLiteral("/track/1"), title, {artist}, album, qint64(duration * 1e6),
                    QUrl::fromLocalFile(cover).toString());
    player.setPositionMicroseconds(63'000'000);
    return app.exec();
}
