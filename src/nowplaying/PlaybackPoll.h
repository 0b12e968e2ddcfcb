#pragma once

#include "core/playback/PlaybackSnapshot.h"
#include "platform/MediaPlayerBus.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class MediaRemoteStreamBridge;

// The players of one poll: "Music" is every MPRIS player except Spotify and
// the players of the media adapter (QQ Music, NetEase Cloud Music), in
// bus-name order; "Spotify" is org.mpris.MediaPlayer2.spotify.
struct PlaybackPlayers {
    QStringList music;
    bool spotifyRunning = false;

    static QString spotifyBusName() { return QStringLiteral("org.mpris.MediaPlayer2.spotify"); }
};

struct PlaybackPollResult {
    std::optional<PlaybackSnapshot> snapshot;
    QString diagnosticText;
};

// One poll of the allowed players, as asynchronous steps on the main thread:
// Music's and Spotify's status read over MPRIS into their status records,
// the adapter's players from the bridge's stream state; one snapshot is
// selected and a diagnostic line says what was found.
namespace PlaybackPoll {

void run(MediaPlayerBus &bus, const MediaRemoteStreamBridge &bridge, const PlaybackAccessConfiguration &access,
         const QString &preferredAppName, const QDateTime &now, QObject *context,
         std::function<void(PlaybackPollResult)> done);

// Which players have an owner (their desktop entries read to tell the
// adapter's players apart).
void findPlayers(MediaPlayerBus &bus, QObject *context, std::function<void(PlaybackPlayers)> done);

// The player "Music" means now: the first playing, else the first paused,
// else the first of `music`; nothing when the list is empty.
void resolveMusicPlayer(MediaPlayerBus &bus, const QStringList &music, QObject *context,
                        std::function<void(std::optional<QString>)> done);

// Music's snapshot: the status record of the first playing, else the first
// paused player, with its art URL as artwork; nothing when none answers or
// all are stopped.
void readMusic(MediaPlayerBus &bus, const QStringList &music, QObject *context,
               std::function<void(std::optional<PlaybackSnapshot>)> done);
void readSpotify(MediaPlayerBus &bus, QObject *context, std::function<void(std::optional<PlaybackSnapshot>)> done);

// The preferred player while it plays, else the first playing, else the first.
std::optional<PlaybackSnapshot> selectSnapshot(const QList<PlaybackSnapshot> &candidates,
                                               const QString &preferredAppName);

} // namespace PlaybackPoll
