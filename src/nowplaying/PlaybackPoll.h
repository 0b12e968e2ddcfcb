#pragma once

#include "core/playback/PlaybackSnapshot.h"
#include "foundation/Scheduler.h"
#include "platform/MediaPlayerBus.h"

#include <QObject>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class MediaRemoteStreamBridge;

// The players of one poll: "Music" is every MPRIS player except Spotify and
// the players of the media adapter (QQ Music, NetEase Cloud Music), in
// bus-name order; "Spotify" is org.mpris.MediaPlayer2.spotify. Which of the
// "Music" players stands for it is decided by their states and by when each
// began playing (`PlaybackPlayerAnswers`).
struct PlaybackPlayers {
    QStringList music;
    bool spotifyRunning = false;
    // What each player that answered said about itself, read once per poll.
    QHash<QString, MediaPlayerIdentity> identities;

    static QString spotifyBusName() { return QStringLiteral("org.mpris.MediaPlayer2.spotify"); }
};

struct PlaybackPollResult {
    std::optional<PlaybackSnapshot> snapshot;
    QString diagnosticText;
};

// What the polls keep of each player between them: which went silent, and
// when each was last seen to begin playing and to play.
//
// Every player is read on its own, all at once, each with the bus's own
// time-out; a player whose read ran into the time-out is still asked in every
// poll (one read at a time), but no poll waits for it until it answers again,
// so one hung player slows no one else.
class PlaybackPlayerAnswers {
public:
    enum class Read { identity, status };

    bool isSilent(const QString &busName) const { return m_silent.contains(busName); }
    int silentCount() const { return int(m_silent.size()); }

    // One reading of `names` (in name order), each with its state ("Playing",
    // "Paused", "Stopped"; empty when it did not answer, which changes
    // nothing of what is known of it).
    void notePlaybackStates(const QStringList &names, const QStringList &states);
    // Of `names`, the playing player that most recently began playing, else
    // nothing; the first in name order among those that began in the same
    // reading.
    std::optional<QString> latestStarted(const QStringList &names, const QStringList &states) const;
    // Of `names`, the paused player that was playing most recently (one never
    // seen playing comes last), else nothing; the first in name order among
    // equals.
    std::optional<QString> latestPlayingPaused(const QStringList &names, const QStringList &states) const;

    // Reads `names` at once with `read`; `done` gets the answers in the same
    // order (nothing for a silent player or one that did not answer) as soon
    // as every player that is not silent has answered or timed out.
    template <typename T>
    void readEach(Read kind, const QStringList &names, QObject *context,
                  std::function<void(const QString &, std::function<void(std::optional<T>)>)> read,
                  std::function<void(QList<std::optional<T>>)> done);

    // Forgets the players that are gone.
    void keepOnly(const QStringList &names);

private:
    // Before a read: whether the poll waits for it (false when the player is
    // silent); false with `start` false when a silent player's read is still
    // out and no other should be sent.
    bool beginRead(Read kind, const QString &busName, bool *start);
    // After it: answered, else whether it ran into the time-out.
    void endRead(Read kind, const QString &busName, bool answered, double startedAt);

    QSet<QString> m_silent;
    QSet<QString> m_outstanding; // silent players' reads in flight, by kind and name

    // Readings are numbered from 1; 0 is "never".
    struct PlayHistory {
        bool playing = false;
        quint64 beganAt = 0;
        quint64 lastPlayingAt = 0;
    };
    QHash<QString, PlayHistory> m_history;
    quint64 m_readings = 0;
};

// One poll of the allowed players, as asynchronous steps on the main thread:
// Music's and Spotify's status read over MPRIS into their status records,
// the adapter's players from the bridge's stream state; one snapshot is
// selected and a diagnostic line says what was found.
namespace PlaybackPoll {

void run(MediaPlayerBus &bus, PlaybackPlayerAnswers &answers, const MediaRemoteStreamBridge &bridge,
         const PlaybackAccessConfiguration &access, const QString &preferredAppName, const QDateTime &now,
         QObject *context, std::function<void(PlaybackPollResult)> done);

// Which players have an owner (their desktop entries read to tell the
// adapter's players apart; a player that does not answer goes by its bus name).
void findPlayers(MediaPlayerBus &bus, PlaybackPlayerAnswers &answers, QObject *context,
                 std::function<void(PlaybackPlayers)> done);

// The player "Music" means now: of the playing players the one that most
// recently began playing, else of the paused ones the one most recently
// playing, else the first of `music`; nothing when the list is empty.
void resolveMusicPlayer(MediaPlayerBus &bus, PlaybackPlayerAnswers &answers, const QStringList &music,
                        QObject *context, std::function<void(std::optional<QString>)> done);

// Music's snapshot: the status record of the player `resolveMusicPlayer`
// picks among the playing and paused ones, with its art URL as artwork and
// its name and desktop entry from the identity `findPlayers` read; nothing
// when none answers or all are stopped.
void readMusic(MediaPlayerBus &bus, PlaybackPlayerAnswers &answers, const PlaybackPlayers &players, QObject *context,
               std::function<void(std::optional<PlaybackSnapshot>)> done);
void readSpotify(MediaPlayerBus &bus, PlaybackPlayerAnswers &answers, QObject *context,
                 std::function<void(std::optional<PlaybackSnapshot>)> done);

// The preferred player while it plays, else the first playing, else the first.
std::optional<PlaybackSnapshot> selectSnapshot(const QList<PlaybackSnapshot> &candidates,
                                               const QString &preferredAppName);

} // namespace PlaybackPoll

// ---------------------------------------------------------------------------

template <typename T>
void PlaybackPlayerAnswers::readEach(Read kind, const QStringList &names, QObject *context,
                                     std::function<void(const QString &, std::function<void(std::optional<T>)>)> read,
                                     std::function<void(QList<std::optional<T>>)> done)
{
    struct Gather {
        QList<std::optional<T>> answers;
        int waiting = 1; // the loop below holds one until it has sent every read
        std::function<void(QList<std::optional<T>>)> done;
        void settle()
        {
            if (--waiting == 0)
                done(std::move(answers));
        }
    };
    auto gather = std::make_shared<Gather>();
    gather->answers.resize(names.size());
    gather->done = std::move(done);
    QPointer<QObject> guard(context);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString name = names.at(i);
        bool start = true;
        const bool awaited = beginRead(kind, name, &start);
        if (!start)
            continue;
        if (awaited)
            ++gather->waiting;
        const double startedAt = Scheduler::instance().now();
        read(name, [this, guard, kind, name, startedAt, awaited, gather, i](std::optional<T> answer) {
            if (!guard)
                return;
            endRead(kind, name, answer.has_value(), startedAt);
            if (!awaited)
                return;
            gather->answers[i] = std::move(answer);
            gather->settle();
        });
    }
    gather->settle();
}
