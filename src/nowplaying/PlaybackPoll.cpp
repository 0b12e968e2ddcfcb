#include "nowplaying/PlaybackPoll.h"

#include "nowplaying/MediaRemoteStreamBridge.h"
#include "nowplaying/PlayerStatusRecord.h"

#include <QPointer>

#include <memory>

namespace PlaybackPoll {

namespace {

QString bit(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

bool isAdapterPlayer(const QString &desktopEntry)
{
    return PlaybackPlayerIdentifiers::qqMusic().contains(desktopEntry)
        || PlaybackPlayerIdentifiers::netEaseMusic().contains(desktopEntry);
}

// Runs `body(i, next)` for i = 0, 1, … until it calls `stop` or the list ends.
struct Loop : std::enable_shared_from_this<Loop> {
    int index = 0;
    int count = 0;
    std::function<void(int index, std::function<void()> next)> body;
    std::function<void()> end;
    void step()
    {
        if (index >= count) {
            end();
            return;
        }
        const int i = index++;
        body(i, [self = shared_from_this()] { self->step(); });
    }
};

void forEach(int count, std::function<void(int, std::function<void()>)> body, std::function<void()> end)
{
    auto loop = std::make_shared<Loop>();
    loop->count = count;
    loop->body = std::move(body);
    loop->end = std::move(end);
    loop->step();
}

} // namespace

void findPlayers(MediaPlayerBus &bus, QObject *context, std::function<void(PlaybackPlayers)> done)
{
    bus.listPlayers(context, [&bus, context, done = std::move(done)](std::optional<QStringList> names) {
        auto players = std::make_shared<PlaybackPlayers>();
        auto others = std::make_shared<QStringList>();
        for (const QString &name : names.value_or(QStringList())) {
            if (name == PlaybackPlayers::spotifyBusName())
                players->spotifyRunning = true;
            else
                *others << name;
        }
        forEach(
            int(others->size()),
            [&bus, context, others, players](int i, std::function<void()> next) {
                const QString name = others->at(i);
                bus.readIdentity(name, context, [name, players, next](std::optional<MediaPlayerIdentity> identity) {
                    QString entry = identity ? identity->desktopEntry : QString();
                    if (entry.isEmpty())
                        entry = name.mid(int(qstrlen(MediaPlayerBus::servicePrefix)));
                    if (!isAdapterPlayer(entry))
                        players->music << name;
                    next();
                });
            },
            [players, done] { done(*players); });
    });
}

namespace {

struct Found {
    std::optional<QString> playing;
    std::optional<QString> paused;
    std::optional<MediaPlayerStatus> playingStatus;
    std::optional<MediaPlayerStatus> pausedStatus;
};

// Reads the players in order until one plays.
void scan(MediaPlayerBus &bus, const QStringList &names, QObject *context, std::function<void(Found)> done)
{
    auto found = std::make_shared<Found>();
    forEach(
        int(names.size()),
        [&bus, names, context, found](int i, std::function<void()> next) {
            if (found->playing) {
                next();
                return;
            }
            const QString name = names.at(i);
            bus.readStatus(name, context, [name, found, next](std::optional<MediaPlayerStatus> status) {
                if (status) {
                    const QString state = status->playbackStatus.toLower();
                    if (state == QLatin1String("playing") && !found->playing) {
                        found->playing = name;
                        found->playingStatus = status;
                    } else if (state == QLatin1String("paused") && !found->paused) {
                        found->paused = name;
                        found->pausedStatus = status;
                    }
                }
                next();
            });
        },
        [found, done] { done(*found); });
}

} // namespace

void resolveMusicPlayer(MediaPlayerBus &bus, const QStringList &music, QObject *context,
                        std::function<void(std::optional<QString>)> done)
{
    if (music.isEmpty()) {
        done(std::nullopt);
        return;
    }
    scan(bus, music, context, [music, done](Found found) {
        if (found.playing)
            done(found.playing);
        else if (found.paused)
            done(found.paused);
        else
            done(music.first());
    });
}

void readMusic(MediaPlayerBus &bus, const QStringList &music, QObject *context,
               std::function<void(std::optional<PlaybackSnapshot>)> done)
{
    QPointer<QObject> guard(context);
    scan(bus, music, context, [&bus, guard, done](Found found) {
        const std::optional<MediaPlayerStatus> status = found.playingStatus ? found.playingStatus : found.pausedStatus;
        if (!status) {
            done(std::nullopt);
            return;
        }
        const QString record = PlayerStatusRecord::record(QStringLiteral("Music"), *status);
        std::optional<PlaybackSnapshot> snapshot =
            record.isEmpty() ? std::nullopt : PlayerStatusRecord::parse(record);
        if (!snapshot || !guard) {
            done(snapshot);
            return;
        }
        snapshot->artworkSource = PlayerStatusRecord::musicArtwork(status->artUrl, *snapshot);
        // The slot is labelled and badged with the player that answered.
        const QString player = found.playingStatus ? *found.playing : *found.paused;
        bus.readIdentity(player, guard.data(),
                         [snapshot, done](std::optional<MediaPlayerIdentity> identity) mutable {
            if (identity) {
                snapshot->playerName = identity->identity.trimmed();
                snapshot->playerDesktopEntry = identity->desktopEntry.trimmed();
            }
            done(snapshot);
        });
    });
}

void readSpotify(MediaPlayerBus &bus, QObject *context, std::function<void(std::optional<PlaybackSnapshot>)> done)
{
    bus.readStatus(PlaybackPlayers::spotifyBusName(), context, [done](std::optional<MediaPlayerStatus> status) {
        if (!status) {
            done(std::nullopt);
            return;
        }
        const QString record = PlayerStatusRecord::record(QStringLiteral("Spotify"), *status,
                                                          PlayerStatusRecord::artworkField(status->artUrl));
        done(record.isEmpty() ? std::nullopt : PlayerStatusRecord::parse(record));
    });
}

std::optional<PlaybackSnapshot> selectSnapshot(const QList<PlaybackSnapshot> &candidates,
                                               const QString &preferredAppName)
{
    if (!preferredAppName.isEmpty()) {
        for (const PlaybackSnapshot &s : candidates) {
            if (s.appName == preferredAppName && s.state == PlaybackState::playing)
                return s;
        }
    }
    for (const PlaybackSnapshot &s : candidates) {
        if (s.state == PlaybackState::playing)
            return s;
    }
    if (candidates.isEmpty())
        return std::nullopt;
    return candidates.first();
}

void run(MediaPlayerBus &bus, const MediaRemoteStreamBridge &bridge, const PlaybackAccessConfiguration &access,
         const QString &preferredAppName, const QDateTime &now, QObject *context,
         std::function<void(PlaybackPollResult)> done)
{
    struct State {
        QStringList lines;
        QList<PlaybackSnapshot> candidates;
    };
    auto state = std::make_shared<State>();
    state->lines << QStringLiteral("access A%1 S%2 Q%3 N%4")
                        .arg(bit(access.appleMusic), bit(access.spotify), bit(access.qqMusic),
                             bit(access.netEaseMusic));
    const MediaRemoteStreamBridge *bridgePointer = &bridge;

    auto finish = [state, access, preferredAppName, now, bridgePointer, done]() {
        const QSet<QString> adapterIds = access.allowedAdapterIdentifiers();
        if (!adapterIds.isEmpty()) {
            const std::optional<PlaybackSnapshot> system =
                bridgePointer ? bridgePointer->snapshot(adapterIds, now) : std::nullopt;
            if (system) {
                state->candidates << *system;
                state->lines << QStringLiteral("System snapshot %1 %2").arg(system->appName,
                                                                            playbackStateName(system->state));
            } else {
                state->lines << QStringLiteral("System snapshot nil");
            }
        }
        const std::optional<PlaybackSnapshot> selected = selectSnapshot(state->candidates, preferredAppName);
        state->lines << QStringLiteral("snapshots %1").arg(state->candidates.size());
        if (selected)
            state->lines << QStringLiteral("selected %1 %2").arg(selected->appName, playbackStateName(selected->state));
        done({selected, state->lines.join(QStringLiteral(" | "))});
    };

    auto spotifyStep = [&bus, context, state, access, finish](bool spotifyRunning) {
        state->lines << QStringLiteral("Spotify running %1").arg(bit(spotifyRunning));
        if (!access.spotify || !spotifyRunning) {
            finish();
            return;
        }
        readSpotify(bus, context, [state, finish](std::optional<PlaybackSnapshot> snapshot) {
            if (snapshot) {
                state->candidates << *snapshot;
                state->lines << QStringLiteral("Spotify snapshot %1").arg(playbackStateName(snapshot->state));
            } else {
                state->lines << QStringLiteral("Spotify script nil");
            }
            finish();
        });
    };

    findPlayers(bus, context, [&bus, context, state, access, spotifyStep](PlaybackPlayers players) {
        const bool musicRunning = !players.music.isEmpty();
        state->lines << QStringLiteral("Music running %1").arg(bit(musicRunning));
        if (!access.appleMusic || !musicRunning) {
            spotifyStep(players.spotifyRunning);
            return;
        }
        readMusic(bus, players.music, context,
                  [state, spotifyStep, spotifyRunning = players.spotifyRunning](std::optional<PlaybackSnapshot> s) {
                      if (s) {
                          state->candidates << *s;
                          state->lines << QStringLiteral("Music snapshot %1").arg(playbackStateName(s->state));
                      } else {
                          state->lines << QStringLiteral("Music script nil");
                      }
                      spotifyStep(spotifyRunning);
                  });
    });
}

} // namespace PlaybackPoll
