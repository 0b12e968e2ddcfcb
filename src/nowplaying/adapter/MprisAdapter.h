#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <optional>

// The media adapter's work over MPRIS on the session bus: follows the
// player the desktop would call now playing (the one that most recently
// started playing, else the most recently active one), writes its state as
// JSON lines, and runs one-shot transport and seek commands against it.
class MprisAdapter final : public QObject {
    Q_OBJECT
public:
    explicit MprisAdapter(QDBusConnection connection, QObject *parent = nullptr);

    // Streams "data" (and, for players with a track list, "queue") lines to
    // standard output, at most one per `debounceMs` after a change.
    void startStreaming(int debounceMs);
    // "send N": 0 play, 1 pause, 2 play/pause, 3 stop, 4 next, 5 previous.
    bool send(int command);
    // "seek µs": to the position in microseconds.
    bool seek(qint64 microseconds);

    // How often a read that failed or came too late is tried again.
    static constexpr int retryIntervalMs = 1000;

    // The largest cover file sent with a message.
    static constexpr qint64 maximumCoverBytes = 4 * 1024 * 1024;
    // The cover at a local file URL: a regular file under the limit, else nothing.
    static std::optional<QByteArray> readCover(const QString &artUrl);

private slots:
    void nameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);
    void propertiesChanged(const QDBusMessage &message);
    void seeked(const QDBusMessage &message);

private:
    struct Player {
        QString owner;
        quint64 startedPlaying = 0; // order of the last start, 0 never
        quint64 lastActive = 0;
        bool isPlaying = false;
    };

    QStringList playerNames() const;
    QVariantMap properties(const QString &busName, const QString &interface) const;
    std::optional<QVariant> property(const QString &busName, const QString &interface, const QString &name) const;
    bool call(const QString &busName, const QString &method, const QVariantList &arguments) const;
    void refreshPlayers();
    void touch(const QString &busName, bool startedPlaying);
    // The followed player while streaming; the first playing, else the
    // first paused, else the first player for a one-shot command.
    std::optional<QString> followedPlayer() const;
    std::optional<QString> commandPlayer() const;
    QString nameForOwner(const QString &owner) const;
    void scheduleEmit();
    void emitState();
    // Reads the followed player's track (its metadata) without blocking:
    // once per track, answered by another emitState().
    void readTrack(const QString &busName);
    void retryLater();
    void writeLine(const QJsonObject &message);

    QDBusConnection m_connection;
    QHash<QString, Player> m_players;
    quint64 m_counter = 0;
    QTimer m_debounce;
    // The next poll tick for what did not answer in time.
    QTimer m_retry;
    // The followed player's track as last read (texts already cut), valid
    // until it announces another track or another player is followed.
    QString m_trackPlayer;
    QJsonObject m_track;
    bool m_trackValid = false;
    QPointer<QObject> m_trackRead;
    int m_trackFailures = 0;
    quint64 m_trackEpoch = 0;
    QString m_lastArtUrl;
    bool m_sentArtwork = false;
    bool m_emittedData = false;
    QJsonObject m_lastQueue;
    bool m_emittedQueue = false;
};
