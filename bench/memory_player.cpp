// A playing music player for bench/memory.sh: owns an MPRIS name on the
// session bus with a playing track whose lyrics and cover it puts into the
// current data and temporary folders, so the island shows the track without
// asking any network service. With an interval argument (seconds) it moves
// to the next of eight tracks, each with its own cover, at that interval;
// with a file named too, only once that file exists.
//
// Usage: memory_player [seconds between tracks, 0 = never] [start file]
#include "lyrics/LyricsCacheService.h"
#include "platform/testing/FakeMprisPlayer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

constexpr int memoryPlayerTracks = 8;
constexpr double memoryPlayerDuration = 240;

QString memoryPlayerTitle(int track)
{
    return QStringLiteral("Evening %1").arg(track + 1);
}

QString memoryPlayerCover(int track)
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation)
           + QStringLiteral("/memory-cover-%1.png").arg(track);
}

void cacheMemoryPlayerTracks()
{
    LyricsCacheService cache;
    for (int track = 0; track < memoryPlayerTracks; ++track) {
        QList<LyricLine> lines;
        for (int i = 0; i < 40; ++i) {
            LyricLine line;
            line.startTimeMS = i * 6000;
            line.words = QStringLiteral("晚风吹过安静路口 %1 · %2").arg(track + 1).arg(i + 1);
            lines.append(line);
        }
        const QString title = memoryPlayerTitle(track);
        QEventLoop loop;
        cache.set(cache.cacheKey(std::nullopt, title, QStringLiteral("Memory Singer"), QStringLiteral("Bench"),
                                 memoryPlayerDuration),
                  title, QStringLiteral("Memory Singer"), lines, &loop, [&loop] { loop.quit(); });
        loop.exec();
        // A cover of its own per track, with some detail so it does not
        // compress to nothing.
        QImage image(600, 600, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(track * 45 % 360, 160, 200));
        QPainter painter(&image);
        for (int i = 0; i < 60; ++i)
            painter.fillRect((i * 37 + track * 11) % 560, (i * 53) % 560, 40, 40,
                             QColor::fromHsv((track * 45 + i * 7) % 360, 200, 120 + i % 100));
        painter.end();
        image.save(memoryPlayerCover(track));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double interval = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 0;
    const QString startFile = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    cacheMemoryPlayerTracks();

    FakeMprisPlayer player(QStringLiteral("memorybench"));
    if (!player.isRegistered()) {
        std::fprintf(stderr, "memory_player: no session bus name\n");
        return 1;
    }
    int current = 0;
    const auto showTrack = [&player, &current] {
        player.setTrack(QStringLiteral("/track/%1").arg(current + 1), memoryPlayerTitle(current),
                        {QStringLiteral("Memory Singer")}, QStringLiteral("Bench"),
                        qint64(memoryPlayerDuration * 1e6), QUrl::fromLocalFile(memoryPlayerCover(current)).toString());
        player.setPositionMicroseconds(5'000'000);
    };
    player.setPlaybackStatus(QStringLiteral("Playing"));
    showTrack();
    QTimer next;
    if (interval > 0) {
        QObject::connect(&next, &QTimer::timeout, &player, [&] {
            if (!startFile.isEmpty() && !QFileInfo::exists(startFile))
                return;
            current = (current + 1) % memoryPlayerTracks;
            showTrack();
            player.emitPropertiesChanged();
        });
        next.start(int(interval * 1000));
    }
    return app.exec();
}
