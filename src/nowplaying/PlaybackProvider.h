#pragma once

#include "core/playback/PlaybackSnapshot.h"
#include "foundation/Scheduler.h"
#include "nowplaying/PlaybackPoll.h"
#include "nowplaying/PlaybackServices.h"
#include "platform/MediaPlayerBus.h"

#include <QObject>

#include <memory>
#include <optional>

class ArtworkFallback;
class IslandSettings;
class MediaRemoteStreamBridge;
class PlaybackCommandQueue;
struct PlaybackPollResult;

// The now-playing service of one island: asks the allowed players what they
// play and publishes one `PlaybackSnapshot`, with a one-line diagnostic of
// each applied poll; runs transport and seek commands against the player
// the snapshot names.
//
// Each island view model owns one; the live island's monitors the players,
// the settings preview's never does (it only shows `setPreviewSnapshot`).
// Nothing starts by itself: the island's root view starts and stops it.
// While started it polls every 2 s, whenever a player changes (MPRIS
// properties, seeks, players appearing or quitting) and whenever the media
// adapter's stream changes; at most one poll is in flight and at most one
// more waits. Polls, commands and their waits run one at a time on a serial
// queue of asynchronous steps on the main thread; results that come back
// after an access change are dropped, ones that come back after a stop are
// kept (what a finished poll read is the newest known). Main thread only.
class PlaybackProvider : public QObject {
    Q_OBJECT
public:
    static constexpr double pollInterval = 2.0;
    // After a final seek, ordinary poll results are dropped for this long.
    static constexpr double seekHoldBack = 0.65;
    static constexpr double waitAfterToggleOrNext = 0.12;
    static constexpr double waitAfterPrevious = 0.22;
    static constexpr double waitAfterRepeatedPrevious = 0.18;
    static constexpr double waitAfterSeek = 0.12;
    static constexpr double waitBetweenLiveSeeks = 0.035;

    // `settings`, `bus` and `bridge` must outlive the provider.
    PlaybackProvider(IslandSettings &settings, bool isMonitoringEnabled, MediaPlayerBus &bus,
                     MediaRemoteStreamBridge &bridge, QObject *parent = nullptr);
    // A provider that never monitors (the settings preview's): it reads and
    // commands no player.
    explicit PlaybackProvider(IslandSettings &settings, QObject *parent = nullptr);
    ~PlaybackProvider() override;

    bool isMonitoringEnabled() const { return m_isMonitoringEnabled; }
    bool isStarted() const { return m_isStarted; }

    // ---- published ---------------------------------------------------------
    // What plays now; `PlaybackSnapshot::idle()` at first.
    const PlaybackSnapshot &snapshot() const { return m_snapshot; }
    // The diagnostic line of the last applied poll, e.g.
    // "access A1 S0 Q0 N0 | Music running 1 | Music snapshot playing | …".
    const QString &diagnosticText() const { return m_diagnosticText; }
    const PlaybackAccessConfiguration &accessConfiguration() const { return m_access; }

    // ---- life ----------------------------------------------------------------
    // Nothing with monitoring off or when already started.
    void start();
    // Nothing when not started. Leaves the published snapshot as it is.
    void stop();
    // Re-reads the four access settings; drops a poll in flight and polls
    // again when started.
    void updateAccessConfiguration(const IslandSettings &settings);
    // The settings preview's sample data; ignored with monitoring on.
    void setPreviewSnapshot(const PlaybackSnapshot &snapshot);
    // Asks for a poll (collapsed with one in flight).
    void refresh();

    // ---- commands --------------------------------------------------------------
    // Toggle, previous or next in the player the snapshot names; with
    // `allowFallback` also in Music, else Spotify, when it names none.
    void runTransportCommand(PlaybackTransportCommand command, bool allowFallback);
    // Moves the player to `fraction` (0…1) of the track. A final seek
    // (`refreshAfterSeek`) publishes the new position at once and polls
    // after it; live seeks (while scrubbing) are only sent, coalesced so
    // that at most one waits while another is being sent.
    void seek(double fraction, bool refreshAfterSeek);

    // ---- rules -------------------------------------------------------------------
    // `next` with `previous`'s artwork when `next` has none and both are the
    // same track of the same player.
    static PlaybackSnapshot preservingArtwork(const PlaybackSnapshot &previous, const PlaybackSnapshot &next);
    // Both live, with equal normalised titles, artists and albums.
    static bool representsSameTrack(const PlaybackSnapshot &a, const PlaybackSnapshot &b);

    // ---- state for tests ------------------------------------------------------
    bool hasTimer() const { return m_timer.isPending(); }
    bool isRefreshInFlight() const { return m_isRefreshInFlight; }
    quint64 refreshGeneration() const { return m_refreshGeneration; }
    bool isObservingStream() const { return bool(m_streamConnection); }
    // The players that went silent (no poll waits for them).
    const PlaybackPlayerAnswers &playerAnswers() const { return m_answers; }
    // The artwork lookup for tracks without a cover (live providers only).
    ArtworkFallback *artworkFallback() const { return m_artworkFallback; }

signals:
    void snapshotChanged(const PlaybackSnapshot &snapshot);
    void diagnosticTextChanged(const QString &text);

private:
    struct Command;
    struct LiveSeek {
        QString appName;
        double seconds = 0;
    };

    PlaybackAccessConfiguration resolvedAccessConfiguration();
    void scheduleTick();
    void poll(const PlaybackAccessConfiguration &access, const QString &preferredAppName,
              std::function<void(PlaybackPollResult)> done);
    void applySnapshot(const PlaybackSnapshot &snapshot);
    void publish(const PlaybackSnapshot &snapshot);
    void setDiagnosticText(const QString &text);
    void resolveTransport(PlaybackTransportCommand command, const QString &appName, bool allowFallback,
                          std::function<void(std::optional<Command>)> done);
    void resolveSeek(const QString &appName, double seconds, std::function<void(std::optional<Command>)> done);
    void execute(const Command &command, std::function<void()> done);
    void drainLiveSeeks(std::function<void()> finished);

    IslandSettings &m_settings;
    // Null when monitoring is off.
    MediaPlayerBus *m_bus = nullptr;
    MediaRemoteStreamBridge *m_bridge = nullptr;
    PlaybackPlayerAnswers m_answers;
    bool m_isMonitoringEnabled = false;
    bool m_isStarted = false;

    PlaybackSnapshot m_snapshot = PlaybackSnapshot::idle();
    QString m_diagnosticText;
    PlaybackAccessConfiguration m_access;
    TaskSlot m_timer;
    double m_ignoreExternalRefreshUntil = -std::numeric_limits<double>::infinity();
    PlaybackCommandQueue *m_queue = nullptr;
    ArtworkFallback *m_artworkFallback = nullptr;
    std::optional<LiveSeek> m_latestLiveSeek;
    bool m_isLiveSeekDraining = false;
    std::unique_ptr<MediaPlayerBus::Watch> m_playerWatch;
    QMetaObject::Connection m_streamConnection;
    bool m_isRefreshInFlight = false;
    bool m_needsRefreshAfterCurrent = false;
    quint64 m_refreshGeneration = 0;
};
