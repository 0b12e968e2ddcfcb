/*
 * Turns what the media players report into one published snapshot, and carries out transport and
 * seek requests against the player that snapshot names. Timer ticks, bus events and stream updates
 * lead to refresh(), which queues a poll; its result passes through applySnapshot() and publish()
 * to the signals. Commands take the same queue and run as a chain: resolve a target, execute it,
 * wait, poll, apply. A queued step holds its slot until it calls `finished`, so a path that skips
 * that call would stall later polls and commands. m_refreshGeneration is captured when work is
 * requested and compared when the result arrives, which is how results from before an access
 * change are discarded.
 */
#include "nowplaying/PlaybackProvider.h"

#include "nowplaying/ArtworkFallback.h"

#include "core/settings/IslandSettings.h"
#include "core/text/TextNormalization.h"
#include "foundation/UserDefaults.h"
#include "nowplaying/MediaRemoteStreamBridge.h"
#include "nowplaying/PlaybackCommandQueue.h"
#include "nowplaying/PlaybackPoll.h"
#include "platform/linux/MprisNames.h"

#include <QDBusObjectPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// These are compared for equality with the snapshot's appName, so they must match the names the
// polls publish character for character. With any other name seek() returns at once and a
// transport command can only reach a player through the fallback.
const QString musicName = QStringLiteral("Music");
const QString spotifyName = QStringLiteral("Spotify");
const QString qqMusicName = QStringLiteral("QQ音乐");
const QString netEaseName = QStringLiteral("网易云音乐");
using MprisNames::noTrack;

QString methodFor(PlaybackTransportCommand command)
{
    switch (command) {
    case PlaybackTransportCommand::toggle:
        return QStringLiteral("PlayPause");
    case PlaybackTransportCommand::previous:
        return QStringLiteral("Previous");
    case PlaybackTransportCommand::next:
        return QStringLiteral("Next");
    }
    // Reached only for a value outside the three enumerators; it then acts as a toggle.
    return QStringLiteral("PlayPause");
}

// Seconds as whole microseconds, clamped to the 64-bit range.
qint64 microseconds(double seconds)
{
    // NaN fails both range checks below, and converting it to an integer is undefined, so it
    // becomes 0 first.
    if (std::isnan(seconds))
        return 0;
    // 1.5 s becomes 1500000. The limits sit just inside the 64-bit range (about 9.22e18), because
    // casting a double beyond that range is undefined.
    const double micro = std::round(seconds * 1e6);
    if (micro >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (micro <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(micro);
}

} // namespace

// One command as the queue executes it.
struct PlaybackProvider::Command {
    // The kind decides which fields count: player uses busName, method and arguments; system uses
    // number; systemSeek uses seconds. The others keep their defaults and execute() does not read
    // them.
    enum class Kind { player, system, systemSeek };
    Kind kind = Kind::player;
    QString busName;
    QString method;
    QVariantList arguments;
    int number = 0;
    double seconds = 0;
};

PlaybackProvider::PlaybackProvider(IslandSettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings), m_queue(new PlaybackCommandQueue(this))
{
    m_access = PlaybackAccessConfiguration::musicOnly();
}

PlaybackProvider::PlaybackProvider(IslandSettings &settings, bool isMonitoringEnabled, MediaPlayerBus &bus,
                                   MediaRemoteStreamBridge &bridge, QObject *parent)
    : PlaybackProvider(settings, parent)
{
    // With monitoring off, the bus, bridge and artwork pointers stay null and the access stays
    // music-only from the delegated constructor. Methods that use the bus or bridge therefore have
    // to be kept behind m_isMonitoringEnabled or m_isStarted.
    if (!isMonitoringEnabled)
        return;
    m_bus = &bus;
    m_bridge = &bridge;
    m_isMonitoringEnabled = true;
    m_access = PlaybackAccessConfiguration::from(settings);
    // The bridge learns the allowed adapters now but is left inactive; start() passes true.
    m_bridge->configure(false, resolvedAccessConfiguration().allowedAdapterIdentifiers());

    m_artworkFallback = new ArtworkFallback(this);
    if (const auto base = settings.defaults().stringValue(QString::fromLatin1(ArtworkFallback::baseUrlKey));
        base && !base->isEmpty())
        m_artworkFallback->setBaseUrl(QUrl(*base));
    m_artworkFallback->onFound = [this](const QString &key, const QByteArray &bytes) {
        // Only the track still published, and only while it has no cover of its own.
        const bool needsArtwork = !m_snapshot.artworkSource
            || m_snapshot.artworkSource->kind == PlaybackArtworkSource::Kind::remote;
        // A lookup can finish after the track has changed, so its key is compared with that of the
        // current snapshot. A remote artwork source still counts as needing artwork, so the found
        // bytes replace it.
        if (ArtworkFallback::lookupKey(m_snapshot) != key || !needsArtwork)
            return;
        PlaybackSnapshot with = m_snapshot;
        with.artworkSource = PlaybackArtworkSource::imageData(bytes, key);
        publish(with);
    };
}

PlaybackProvider::~PlaybackProvider()
{
    stop();
}

PlaybackAccessConfiguration PlaybackProvider::resolvedAccessConfiguration()
{
    // The resolved value is stored back, so accessConfiguration() reports what the latest poll or
    // command worked with.
    m_access = m_access.resolved(m_settings.defaults());
    return m_access;
}

// ---------------------------------------------------------------------------
// Life

void PlaybackProvider::start()
{
    if (!m_isMonitoringEnabled || m_isStarted)
        return;
    // Has to be set before refresh() below, which returns at once while the provider is not
    // started.
    m_isStarted = true;
    scheduleTick();
    m_bridge->configure(true, resolvedAccessConfiguration().allowedAdapterIdentifiers());
    refresh();
    if (!m_playerWatch)
        m_playerWatch = m_bus->watch(this, [this] { refresh(); });
    if (!m_streamConnection) {
        // The queued connection runs refresh() from the event loop, not inside the bridge's own
        // emit.
        m_streamConnection = connect(m_bridge, &MediaRemoteStreamBridge::streamDidUpdate, this,
                                     &PlaybackProvider::refresh, Qt::QueuedConnection);
    }
}

void PlaybackProvider::scheduleTick()
{
    // Each tick arms the next one before it refreshes, so the interval runs from tick to tick and
    // does not stretch with the time a poll takes.
    m_timer.set(Scheduler::instance().after(pollInterval, this, [this] {
        scheduleTick();
        refresh();
    }));
}

void PlaybackProvider::stop()
{
    // Makes repeated calls harmless, including the one from the destructor after an explicit stop.
    if (!m_isStarted && !m_playerWatch && !m_streamConnection)
        return;
    m_isStarted = false;
    m_timer.cancel();
    if (m_artworkFallback)
        m_artworkFallback->stop();
    if (m_isMonitoringEnabled)
        m_bridge->configure(false, resolvedAccessConfiguration().allowedAdapterIdentifiers());
    // A poll in flight still publishes what it reads (the island opened for
    // less than a poll takes shows it the next time); none follows it
    // unless the provider starts again meanwhile.
    m_needsRefreshAfterCurrent = false;
    // Drops a scrub position not yet sent. A running drain then finds nothing waiting and gives
    // its queue slot back.
    m_latestLiveSeek.reset();
    m_playerWatch.reset();
    disconnect(m_streamConnection);
    m_streamConnection = {};
}

void PlaybackProvider::updateAccessConfiguration(const IslandSettings &settings)
{
    m_access = m_isMonitoringEnabled ? PlaybackAccessConfiguration::from(settings)
                                     : PlaybackAccessConfiguration::musicOnly();
    // Raising the generation makes polls, transport commands and final seeks already under way
    // drop their results. The in-flight flag is cleared by hand because the outdated poll returns
    // before it would do so; otherwise the refresh() below would only be noted as waiting.
    ++m_refreshGeneration;
    m_isRefreshInFlight = false;
    m_needsRefreshAfterCurrent = false;
    if (m_isMonitoringEnabled)
        m_bridge->configure(m_isStarted, resolvedAccessConfiguration().allowedAdapterIdentifiers());
    if (m_isStarted)
        refresh();
}

void PlaybackProvider::setPreviewSnapshot(const PlaybackSnapshot &snapshot)
{
    if (m_isMonitoringEnabled)
        return;
    publish(snapshot);
}

// ---------------------------------------------------------------------------
// Polls

void PlaybackProvider::poll(const PlaybackAccessConfiguration &access, const QString &preferredAppName,
                            std::function<void(PlaybackPollResult)> done)
{
    // Polls and command lookups share m_answers, so what one learns about players that do not
    // answer also serves the other.
    PlaybackPoll::run(*m_bus, m_answers, *m_bridge, access, preferredAppName, Scheduler::instance().wallClock(), this,
                      std::move(done));
}

void PlaybackProvider::refresh()
{
    if (!m_isStarted)
        return;
    // Any number of requests during a poll collapse into one flag: five player events while a poll
    // runs lead to one further poll, not five.
    if (m_isRefreshInFlight) {
        m_needsRefreshAfterCurrent = true;
        return;
    }
    m_isRefreshInFlight = true;
    // Generation, preferred player and access are fixed at request time, since the queue may run
    // this step later, when the members have changed.
    const quint64 generation = m_refreshGeneration;
    const QString preferred = m_snapshot.appName;
    const PlaybackAccessConfiguration access = resolvedAccessConfiguration();
    m_queue->enqueue([this, generation, preferred, access](PlaybackCommandQueue::Finished finished) {
        poll(access, preferred, [this, generation, finished](PlaybackPollResult result) {
            // The slot is released before the generation check, so a dropped result still lets the
            // queue move on.
            finished();
            if (generation != m_refreshGeneration)
                return;
            // Cleared only for the current generation; an outdated poll must not clear the flag
            // that now belongs to its successor.
            m_isRefreshInFlight = false;
            // During the hold-back after a final seek the result is discarded, as it could put the
            // old position back. The initial minus infinity lets results through until the first
            // such seek.
            if (Scheduler::instance().now() >= m_ignoreExternalRefreshUntil) {
                applySnapshot(result.snapshot.value_or(PlaybackSnapshot::idle()));
                setDiagnosticText(result.diagnosticText);
            }
            if (m_needsRefreshAfterCurrent) {
                m_needsRefreshAfterCurrent = false;
                refresh();
            }
        });
    });
}

bool PlaybackProvider::representsSameTrack(const PlaybackSnapshot &a, const PlaybackSnapshot &b)
{
    // Two idle snapshots do not count as the same track, as both must be live. Playback position
    // is not compared, which lets runTransportCommand() detect a track that merely restarted.
    return a.isLive && b.isLive && normalized(a.title) == normalized(b.title)
        && normalized(a.artist) == normalized(b.artist) && normalized(a.album) == normalized(b.album);
}

PlaybackSnapshot PlaybackProvider::preservingArtwork(const PlaybackSnapshot &previous, const PlaybackSnapshot &next)
{
    // The player name is checked too, so the same song in another player does not inherit the
    // cover.
    if (next.artworkSource || !previous.artworkSource || previous.appName != next.appName
        || !representsSameTrack(previous, next))
        return next;
    PlaybackSnapshot result = next;
    result.artworkSource = previous.artworkSource;
    return result;
}

void PlaybackProvider::applySnapshot(const PlaybackSnapshot &snapshot)
{
    // The previous cover is carried over first, then the fallback's cache is consulted. Doing both
    // before publishing keeps the cover from disappearing between two polls of one track.
    PlaybackSnapshot next = preservingArtwork(m_snapshot, snapshot);
    if (m_artworkFallback)
        next = m_artworkFallback->withCachedArtwork(next);
    publish(next);
    // Runs after publish() because the lookup's answer is matched against m_snapshot when it
    // arrives.
    if (m_artworkFallback)
        m_artworkFallback->loadIfNeeded(m_snapshot);
}

void PlaybackProvider::publish(const PlaybackSnapshot &snapshot)
{
    // Polls repeat every few seconds, so an unchanged snapshot is not announced again. The member
    // is stored before the signal, so a slot that calls snapshot() sees the new value.
    if (snapshot == m_snapshot)
        return;
    m_snapshot = snapshot;
    emit snapshotChanged(m_snapshot);
}

void PlaybackProvider::setDiagnosticText(const QString &text)
{
    if (text == m_diagnosticText)
        return;
    m_diagnosticText = text;
    emit diagnosticTextChanged(m_diagnosticText);
}

// ---------------------------------------------------------------------------
// Commands

void PlaybackProvider::resolveTransport(PlaybackTransportCommand command, const QString &appName, bool allowFallback,
                                        std::function<void(std::optional<Command>)> done)
{
    // These two are controlled through the bridge by command number, so no bus lookup takes place
    // and the result is delivered before this method returns.
    if (appName == qqMusicName || appName == netEaseName) {
        Command c;
        c.kind = Command::Kind::system;
        c.number = mediaRemoteCommandNumber(command);
        done(c);
        return;
    }
    const QString method = methodFor(command);
    PlaybackPoll::findPlayers(*m_bus, m_answers, this,
                              [this, appName, allowFallback, method, done](PlaybackPlayers players) {
        auto onPlayer = [method, done](const QString &busName) {
            Command c;
            c.busName = busName;
            c.method = method;
            done(c);
        };
        const bool musicRunning = !players.music.isEmpty();
        // The named player wins if it is running. Otherwise the fallback tries Music, then
        // Spotify: with appName "Music", only Spotify running and allowFallback true, the command
        // goes to Spotify; with allowFallback false it resolves to nothing.
        enum class Target { none, music, spotify };
        Target target = Target::none;
        if (appName == musicName && musicRunning)
            target = Target::music;
        else if (appName == spotifyName && players.spotifyRunning)
            target = Target::spotify;
        else if (allowFallback)
            target = musicRunning ? Target::music : players.spotifyRunning ? Target::spotify : Target::none;
        const bool useMusic = target == Target::music;
        const bool useSpotify = target == Target::spotify;
        if (useMusic) {
            PlaybackPoll::resolveMusicPlayer(*m_bus, m_answers, players.music, this,
                                             [onPlayer, done](std::optional<QString> name) {
                // Players can be listed and still yield no usable one; the caller then gets an
                // empty result instead of a command.
                if (name)
                    onPlayer(*name);
                else
                    done(std::nullopt);
            });
        } else if (useSpotify) {
            onPlayer(PlaybackPlayers::spotifyBusName());
        } else {
            done(std::nullopt);
        }
    });
}

void PlaybackProvider::resolveSeek(const QString &appName, double seconds,
                                   std::function<void(std::optional<Command>)> done)
{
    if (appName == qqMusicName || appName == netEaseName) {
        Command c;
        c.kind = Command::Kind::systemSeek;
        c.seconds = std::max(0.0, seconds);
        done(c);
        return;
    }
    if (appName != musicName && appName != spotifyName) {
        done(std::nullopt);
        return;
    }
    PlaybackPoll::findPlayers(*m_bus, m_answers, this, [this, appName, seconds, done](PlaybackPlayers players) {
        auto withPlayer = [this, seconds, done](const QString &busName) {
            // The status is read right before the seek, because both forms below depend on it: one
            // on the track id, the other on the current position.
            m_bus->readStatus(busName, this, [busName, seconds, done](std::optional<MediaPlayerStatus> status) {
                if (!status) {
                    done(std::nullopt);
                    return;
                }
                Command c;
                c.busName = busName;
                const double target = std::max(0.0, seconds);
                // SetPosition takes an absolute position but needs a track id. Without one, the
                // relative Seek is used: target 30 s at position 42.5 s gives -12.5 s, sent as
                // -12500000.
                if (!status->trackId.isEmpty() && status->trackId != noTrack) {
                    c.method = QStringLiteral("SetPosition");
                    // The variant types matter, since they set the D-Bus signature: an object path
                    // and a 64-bit integer, as MPRIS expects. A plain string would not match the
                    // method.
                    c.arguments = {QVariant::fromValue(QDBusObjectPath(status->trackId)),
                                   QVariant::fromValue(microseconds(target))};
                } else {
                    c.method = QStringLiteral("Seek");
                    c.arguments = {QVariant::fromValue(microseconds(target - status->positionSeconds))};
                }
                done(c);
            });
        };
        if (appName == spotifyName) {
            if (players.spotifyRunning)
                withPlayer(PlaybackPlayers::spotifyBusName());
            else
                done(std::nullopt);
            return;
        }
        PlaybackPoll::resolveMusicPlayer(*m_bus, m_answers, players.music, this,
                                         [withPlayer, done](std::optional<QString> name) {
            if (name)
                withPlayer(*name);
            else
                done(std::nullopt);
        });
    });
}

void PlaybackProvider::execute(const Command &command, std::function<void()> done)
{
    // Success or failure is not passed on; the caller's next step runs either way, and the poll
    // after a transport command or final seek shows what really happened.
    auto ignoreOutcome = [done](bool) { done(); };
    switch (command.kind) {
    case Command::Kind::player:
        m_bus->callPlayer(command.busName, command.method, command.arguments, this, ignoreOutcome);
        return;
    case Command::Kind::system:
        m_bridge->sendCommand(command.number, this, ignoreOutcome);
        return;
    case Command::Kind::systemSeek:
        m_bridge->seek(command.seconds, this, ignoreOutcome);
        return;
    }
}

void PlaybackProvider::runTransportCommand(PlaybackTransportCommand command, bool allowFallback)
{
    if (!m_isMonitoringEnabled)
        return;
    // The player and track are those shown when the command was requested. A poll queued ahead of
    // it may change m_snapshot, but not the target or the track that a previous is compared with.
    const PlaybackSnapshot copied = m_snapshot;
    const quint64 generation = m_refreshGeneration;
    const PlaybackAccessConfiguration access = resolvedAccessConfiguration();
    m_queue->enqueue([this, command, allowFallback, copied, generation,
                      access](PlaybackCommandQueue::Finished finished) {
        // Ends the queue step and applies the poll. Unlike refresh(), it does not consult the
        // hold-back, so a command's own result shows even shortly after a seek.
        auto deliver = [this, generation, finished](const PlaybackPollResult &result) {
            finished();
            if (generation != m_refreshGeneration)
                return;
            applySnapshot(result.snapshot.value_or(PlaybackSnapshot::idle()));
            setDiagnosticText(result.diagnosticText);
        };
        resolveTransport(command, copied.appName, allowFallback,
                         [this, command, copied, access, finished, deliver](std::optional<Command> resolved) {
            if (!resolved) {
                // Nothing was sent, so there is nothing to poll for, but the slot must still be
                // released.
                finished();
                return;
            }
            const Command c = *resolved;
            const double wait = command == PlaybackTransportCommand::previous ? waitAfterPrevious
                                                                             : waitAfterToggleOrNext;
            execute(c, [this, c, command, copied, access, wait, deliver] {
                // The wait gives the player time to act, as a poll made at once could still read
                // the old state. The queue slot stays taken meanwhile, so no other queued poll or
                // command comes between.
                Scheduler::instance().after(wait, this, [this, c, command, copied, access, deliver] {
                    poll(access, copied.appName, [this, c, command, copied, access, deliver](PlaybackPollResult r) {
                        const PlaybackSnapshot polled = r.snapshot.value_or(PlaybackSnapshot::idle());
                        // If track A was showing and the poll after previous still reads A, the
                        // command is sent once more. The poll after the repeat goes straight to
                        // deliver, so previous is sent at most twice.
                        if (command != PlaybackTransportCommand::previous || !representsSameTrack(copied, polled)) {
                            deliver(r);
                            return;
                        }
                        // A previous that only went back to the start of
                        // the same track goes back once more.
                        execute(c, [this, copied, access, deliver] {
                            Scheduler::instance().after(waitAfterRepeatedPrevious, this, [this, copied, access,
                                                                                           deliver] {
                                poll(access, copied.appName, deliver);
                            });
                        });
                    });
                });
            });
        });
    });
}

void PlaybackProvider::seek(double fraction, bool refreshAfterSeek)
{
    // Written as a negated comparison so that a NaN duration is rejected along with zero and
    // negative ones.
    if (!m_isMonitoringEnabled || !m_snapshot.isLive || !(m_snapshot.duration > 0))
        return;
    const QString appName = m_snapshot.appName;
    if (appName != musicName && appName != spotifyName && appName != qqMusicName && appName != netEaseName)
        return;
    // std::clamp passes NaN through, hence the separate check. A fraction of 0.25 in a 240 s track
    // gives a target of 60 s; 1.3 is treated as 1.
    const double clamped = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
    const double target = clamped * m_snapshot.duration;

    if (!refreshAfterSeek) {
        // Overwrites a position still waiting. If targets 10, 20 and 30 s arrive while an earlier
        // one is being sent, only 30 is sent next. The flag keeps a single drain in the queue,
        // which picks up later targets itself.
        m_latestLiveSeek = LiveSeek{appName, target};
        if (m_isLiveSeekDraining)
            return;
        m_isLiveSeekDraining = true;
        m_queue->enqueue([this](PlaybackCommandQueue::Finished finished) { drainLiveSeeks(finished); });
        return;
    }

    // A waiting live position is older than this final one and is dropped. The drain then ends
    // sooner, and the final seek queued behind it can start.
    m_latestLiveSeek.reset();
    const quint64 generation = m_refreshGeneration;
    const PlaybackAccessConfiguration access = resolvedAccessConfiguration();
    // Set before the new position is published, so a poll already under way cannot move the
    // display back to the old one.
    m_ignoreExternalRefreshUntil = Scheduler::instance().now() + seekHoldBack;
    PlaybackSnapshot optimistic = m_snapshot;
    optimistic.elapsed = target;
    publish(optimistic);

    m_queue->enqueue([this, appName, target, generation, access](PlaybackCommandQueue::Finished finished) {
        auto pollAndApply = [this, appName, generation, access, finished] {
            Scheduler::instance().after(waitAfterSeek, this, [this, appName, generation, access, finished] {
                poll(access, appName, [this, generation, finished](PlaybackPollResult result) {
                    finished();
                    if (generation != m_refreshGeneration)
                        return;
                    // The result read after the seek is current, so the hold-back ends here
                    // instead of running its full time.
                    m_ignoreExternalRefreshUntil = -std::numeric_limits<double>::infinity();
                    applySnapshot(result.snapshot.value_or(PlaybackSnapshot::idle()));
                    setDiagnosticText(result.diagnosticText);
                });
            });
        };
        // When no command can be resolved the poll still runs, replacing the position published in
        // advance with what the player reports.
        resolveSeek(appName, target, [this, pollAndApply](std::optional<Command> command) {
            if (command)
                execute(*command, pollAndApply);
            else
                pollAndApply();
        });
    });
}

void PlaybackProvider::drainLiveSeeks(std::function<void()> finished)
{
    if (!m_latestLiveSeek) {
        // Cleared before the slot is released, so a live seek arriving from now on queues a new
        // drain.
        m_isLiveSeekDraining = false;
        finished();
        return;
    }
    // The slot is emptied before the asynchronous send, so a target that arrives meanwhile is kept
    // and found on the next round instead of being cleared with this one.
    const LiveSeek seek = *std::exchange(m_latestLiveSeek, std::nullopt);
    // Loops through the scheduler while holding the same queue slot, so polls and other commands
    // wait until scrubbing leaves no target behind. The pause limits how often the player is asked
    // to move.
    auto next = [this, finished] {
        Scheduler::instance().after(waitBetweenLiveSeeks, this, [this, finished] { drainLiveSeeks(finished); });
    };
    resolveSeek(seek.appName, seek.seconds, [this, next](std::optional<Command> command) {
        if (command)
            execute(*command, next);
        else
            next();
    });
}
