/*
 * Finds the MPRIS players on the bus, reads their states and picks the one snapshot to show. The
 * control path of run is findPlayers, readMusic, readSpotify, then the adapter bridge, one after
 * another through callbacks, leaving out steps that are not allowed or have no player.
 * PlaybackPlayerAnswers outlives a single poll: it remembers which players hang and when each one
 * played, and scan uses that history to rank several players. notePlaybackStates has to run on a
 * reading before latestStarted and latestPlayingPaused are asked about it.
 */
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

} // namespace

} // namespace PlaybackPoll

// ---------------------------------------------------------------------------
// Players that went silent

namespace {
QString playerReadKey(PlaybackPlayerAnswers::Read kind, const QString &busName)
{
    // The prefix keeps a player's identity read and status read apart, so one that hangs does not
    // hold back the other.
    return (kind == PlaybackPlayerAnswers::Read::identity ? QStringLiteral("i ") : QStringLiteral("s ")) + busName;
}
} // namespace

bool PlaybackPlayerAnswers::beginRead(Read kind, const QString &busName, bool *start)
{
    *start = true;
    if (!m_silent.contains(busName))
        return true;
    const QString key = playerReadKey(kind, busName);
    // A silent player's read is sent but not awaited. While its key is still here, later polls
    // send no second one; endRead removes the key.
    if (m_outstanding.contains(key))
        *start = false;
    else
        m_outstanding.insert(key);
    return false;
}

void PlaybackPlayerAnswers::endRead(Read kind, const QString &busName, bool answered, double startedAt)
{
    // Removing is harmless for a read that beginRead did not record. An answer of either kind ends
    // the silence.
    m_outstanding.remove(playerReadKey(kind, busName));
    if (answered) {
        m_silent.remove(busName);
        return;
    }
    // An error comes back at once; only the time-out makes a player silent.
    if (Scheduler::instance().now() - startedAt >= MediaPlayerBus::callTimeout - 1e-6)
        m_silent.insert(busName);
}

void PlaybackPlayerAnswers::keepOnly(const QStringList &names)
{
    const QSet<QString> present(names.cbegin(), names.cend());
    // The history goes with the silence: a player missing from one listing starts again as never
    // seen playing, and its next read is awaited.
    m_silent.intersect(present);
    m_history.removeIf([&present](QHash<QString, PlayHistory>::iterator it) { return !present.contains(it.key()); });
}

namespace {
bool isState(const QString &state, QLatin1String name)
{
    return state.compare(name, Qt::CaseInsensitive) == 0;
}
} // namespace

void PlaybackPlayerAnswers::notePlaybackStates(const QStringList &names, const QStringList &states)
{
    ++m_readings;
    for (qsizetype i = 0; i < names.size() && i < states.size(); ++i) {
        if (states.at(i).isEmpty())
            continue;
        PlayHistory &history = m_history[names.at(i)];
        const bool playing = isState(states.at(i), QLatin1String("playing"));
        if (playing) {
            // Playing in readings 3, 4 and 5 gives beganAt 3 and lastPlayingAt 5. After a pause in
            // reading 6, playing again in 7 moves beganAt to 7. A reading without an answer was
            // skipped above, so it does not count as a pause.
            if (!history.playing)
                history.beganAt = m_readings;
            history.lastPlayingAt = m_readings;
        }
        history.playing = playing;
    }
}

std::optional<QString> PlaybackPlayerAnswers::latestStarted(const QStringList &names, const QStringList &states) const
{
    std::optional<QString> best;
    quint64 bestAt = 0;
    for (qsizetype i = 0; i < names.size() && i < states.size(); ++i) {
        if (!isState(states.at(i), QLatin1String("playing")))
            continue;
        const quint64 at = m_history.value(names.at(i)).beganAt;
        // The test for an empty best lets a player with beganAt 0 be chosen, and the strict
        // comparison keeps the earlier name on a tie. With values 4, 7 and 7 the second name wins.
        if (!best || at > bestAt) {
            best = names.at(i);
            bestAt = at;
        }
    }
    return best;
}

std::optional<QString> PlaybackPlayerAnswers::latestPlayingPaused(const QStringList &names,
                                                                 const QStringList &states) const
{
    std::optional<QString> best;
    quint64 bestAt = 0;
    for (qsizetype i = 0; i < names.size() && i < states.size(); ++i) {
        if (!isState(states.at(i), QLatin1String("paused")))
            continue;
        // Values of 0, 9 and 12 pick the third name; a 0 can win only when the other paused
        // players have 0 too.
        const quint64 at = m_history.value(names.at(i)).lastPlayingAt;
        if (!best || at > bestAt) {
            best = names.at(i);
            bestAt = at;
        }
    }
    return best;
}

namespace PlaybackPoll {

void findPlayers(MediaPlayerBus &bus, PlaybackPlayerAnswers &answers, QObject *context,
                 std::function<void(PlaybackPlayers)> done)
{
    // Bus and answers are captured by reference, so both must outlive the callbacks. Without a
    // listing nothing is forgotten, as a failed call does not show that a player is gone; the poll
    // then goes on with no players.
    bus.listPlayers(context, [&bus, &answers, context, done = std::move(done)](std::optional<QStringList> names) {
        if (names)
            answers.keepOnly(*names);
        auto players = std::make_shared<PlaybackPlayers>();
        QStringList others;
        for (const QString &name : names.value_or(QStringList())) {
            if (name == PlaybackPlayers::spotifyBusName())
                players->spotifyRunning = true;
            else
                others << name;
        }
        answers.readEach<MediaPlayerIdentity>(
            PlaybackPlayerAnswers::Read::identity, others, context,
            [&bus, context](const QString &name, std::function<void(std::optional<MediaPlayerIdentity>)> answer) {
                bus.readIdentity(name, context, std::move(answer));
            },
            [others, players, done](QList<std::optional<MediaPlayerIdentity>> identities) {
                // The answers come back in the order of others, so the same index joins name and
                // identity. The music list therefore keeps the listing's order, on which ties and
                // the fallback to the first player depend.
                for (qsizetype i = 0; i < others.size(); ++i) {
                    const QString &name = others.at(i);
                    if (identities.at(i))
                        players->identities.insert(name, *identities.at(i));
                    QString entry = identities.at(i) ? identities.at(i)->desktopEntry : QString();
                    // No answer and an answer without a desktop entry are treated alike: the part
                    // of the bus name after the prefix stands in, so a hung adapter player can
                    // still be kept out of music.
                    if (entry.isEmpty())
                        entry = name.mid(int(qstrlen(MediaPlayerBus::servicePrefix)));
                    if (!isAdapterPlayer(entry))
                        players->music << name;
                }
                done(*players);
            });
    });
}

namespace {

struct Found {
    std::optional<QString> playing;
    std::optional<QString> paused;
    std::optional<MediaPlayerStatus> playingStatus;
    std::optional<MediaPlayerStatus> pausedStatus;
};

// Reads every player at once; of the playing players the one that most
// recently began playing, of the paused ones the one most recently playing.
void scan(MediaPlayerBus &bus, PlaybackPlayerAnswers &answers, const QStringList &names, QObject *context,
          std::function<void(Found)> done)
{
    QPointer<QObject> guard(context);
    answers.readEach<MediaPlayerStatus>(
        PlaybackPlayerAnswers::Read::status, names, context,
        [&bus, context](const QString &name, std::function<void(std::optional<MediaPlayerStatus>)> answer) {
            bus.readStatus(name, context, std::move(answer));
        },
        [&answers, guard, names, done](QList<std::optional<MediaPlayerStatus>> statuses) {
            if (!guard)
                return;
            QStringList states;
            for (const std::optional<MediaPlayerStatus> &status : statuses)
                states << (status ? status->playbackStatus : QString());
            // Must come before the two calls below: a player that has just started gets its
            // beganAt here, and without it would be ranked by its earlier start or by 0.
            answers.notePlaybackStates(names, states);
            Found found;
            found.playing = answers.latestStarted(names, states);
            found.paused = answers.latestPlayingPaused(names, states);
            // An empty state matches neither playing nor paused, so a chosen name belongs to a
            // player that answered and its status is present.
            if (found.playing)
                found.playingStatus = statuses.at(names.indexOf(*found.playing));
            if (found.paused)
                found.pausedStatus = statuses.at(names.indexOf(*found.paused));
            done(found);
        });
}

} // namespace

void resolveMusicPlayer(MediaPlayerBus &bus, PlaybackPlayerAnswers &answers, const QStringList &music,
                        QObject *context, std::function<void(std::optional<QString>)> done)
{
    if (music.isEmpty()) {
        done(std::nullopt);
        return;
    }
    // The first name is given even if that player is stopped or did not answer, so a list that is
    // not empty yields a name.
    scan(bus, answers, music, context, [music, done](Found found) {
        if (found.playing)
            done(found.playing);
        else if (found.paused)
            done(found.paused);
        else
            done(music.first());
    });
}

void readMusic(MediaPlayerBus &bus, PlaybackPlayerAnswers &answers, const PlaybackPlayers &players, QObject *context,
               std::function<void(std::optional<PlaybackSnapshot>)> done)
{
    scan(bus, answers, players.music, context,
         [identities = players.identities, done](Found found) {
        const std::optional<MediaPlayerStatus> status = found.playingStatus ? found.playingStatus : found.pausedStatus;
        if (!status) {
            done(std::nullopt);
            return;
        }
        const QString record = PlayerStatusRecord::record(QStringLiteral("Music"), *status);
        std::optional<PlaybackSnapshot> snapshot =
            record.isEmpty() ? std::nullopt : PlayerStatusRecord::parse(record);
        if (!snapshot) {
            done(snapshot);
            return;
        }
        snapshot->artworkSource = PlayerStatusRecord::musicArtwork(status->artUrl, *snapshot);
        // The slot is labelled and badged with the player that answered, as
        // it named itself when this poll found it.
        const QString player = found.playingStatus ? *found.playing : *found.paused;
        // A player whose identity read went unanswered is not in the hash; its snapshot then keeps
        // the name fields that parsing left.
        const auto identity = identities.constFind(player);
        if (identity != identities.cend()) {
            snapshot->playerName = identity->identity.trimmed();
            snapshot->playerDesktopEntry = identity->desktopEntry.trimmed();
        }
        done(snapshot);
    });
}

void readSpotify(MediaPlayerBus &bus, PlaybackPlayerAnswers &answers, QObject *context,
                 std::function<void(std::optional<PlaybackSnapshot>)> done)
{
    // Going through readEach means a silent Spotify is answered with nothing at once instead of
    // holding up the poll. One name goes in, so the list that comes back has one element and
    // constFirst is valid. No history is noted, since Spotify is not ranked against other players.
    answers.readEach<MediaPlayerStatus>(
        PlaybackPlayerAnswers::Read::status, {PlaybackPlayers::spotifyBusName()}, context,
        [&bus, context](const QString &name, std::function<void(std::optional<MediaPlayerStatus>)> answer) {
            bus.readStatus(name, context, std::move(answer));
        },
        [done](QList<std::optional<MediaPlayerStatus>> statuses) {
            const std::optional<MediaPlayerStatus> status = statuses.constFirst();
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
    // A preferred player that is paused has no precedence: with Music paused, Spotify playing and
    // Music preferred, the loop below returns Spotify.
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
    // Nothing plays here, so the order in which run adds candidates decides: Music, then Spotify,
    // then the system snapshot.
    return candidates.first();
}

void run(MediaPlayerBus &bus, PlaybackPlayerAnswers &answers, const MediaRemoteStreamBridge &bridge,
         const PlaybackAccessConfiguration &access, const QString &preferredAppName, const QDateTime &now,
         QObject *context, std::function<void(PlaybackPollResult)> done)
{
    struct State {
        QStringList lines;
        QList<PlaybackSnapshot> candidates;
    };
    // Shared because the callbacks may run after this function has returned; they add to the same
    // lines and candidates.
    auto state = std::make_shared<State>();
    state->lines << QStringLiteral("access A%1 S%2 Q%3 N%4")
                        .arg(bit(access.appleMusic), bit(access.spotify), bit(access.qqMusic),
                             bit(access.netEaseMusic));
    const MediaRemoteStreamBridge *bridgePointer = &bridge;

    // The last step of the poll. The bridge is asked synchronously, and with the time given to
    // run, not the time at which the player reads ended.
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

    // Takes the flag as an argument because it is known only after findPlayers. Both branches lead
    // to finish, so leaving Spotify out does not stop the poll.
    auto spotifyStep = [&bus, &answers, context, state, access, finish](bool spotifyRunning) {
        state->lines << QStringLiteral("Spotify running %1").arg(bit(spotifyRunning));
        if (!access.spotify || !spotifyRunning) {
            finish();
            return;
        }
        readSpotify(bus, answers, context, [state, finish](std::optional<PlaybackSnapshot> snapshot) {
            if (snapshot) {
                state->candidates << *snapshot;
                state->lines << QStringLiteral("Spotify snapshot %1").arg(playbackStateName(snapshot->state));
            } else {
                state->lines << QStringLiteral("Spotify script nil");
            }
            finish();
        });
    };

    findPlayers(bus, answers, context, [&bus, &answers, context, state, access, spotifyStep](PlaybackPlayers players) {
        const bool musicRunning = !players.music.isEmpty();
        state->lines << QStringLiteral("Music running %1").arg(bit(musicRunning));
        // The appleMusic permission covers the whole music list, whichever players it holds. The
        // running flag is logged before the check, so the diagnostic tells a player that is not
        // allowed from one that is missing.
        if (!access.appleMusic || !musicRunning) {
            spotifyStep(players.spotifyRunning);
            return;
        }
        // Spotify is read after Music has answered, not beside it, which keeps Music ahead in
        // candidates.
        readMusic(bus, answers, players, context,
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
