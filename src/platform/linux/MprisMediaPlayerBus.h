#pragma once

#include "platform/MediaPlayerBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

// MPRIS players on a D-Bus connection (the session bus in the application).
// Calls go out asynchronously; the Scheduler's clock gives each one
// `callTimeout` seconds. A player's track is read once and kept until the
// player announces another (its metadata can be megabytes); a status read
// of an unchanged track asks only for the playback status and position.
// A player that leaves the bus takes its kept track with it.
class MprisMediaPlayerBus final : public MediaPlayerBus {
public:
    explicit MprisMediaPlayerBus(QDBusConnection connection);
    ~MprisMediaPlayerBus() override;

    void listPlayers(QObject *context, std::function<void(std::optional<QStringList>)> done) override;
    void readIdentity(const QString &busName, QObject *context,
                      std::function<void(std::optional<MediaPlayerIdentity>)> done) override;
    void readStatus(const QString &busName, QObject *context,
                    std::function<void(std::optional<MediaPlayerStatus>)> done) override;
    void callPlayer(const QString &busName, const QString &method, const QVariantList &arguments, QObject *context,
                    std::function<void(bool)> done) override;
    std::unique_ptr<Watch> watch(QObject *context, std::function<void()> onChange) override;
    int watchCount() const override { return m_watchCount; }

    // Sends `message`; `done` gets the reply, or nullopt for an error or no
    // answer within `callTimeout` seconds.
    void send(const QDBusMessage &message, QObject *context,
              std::function<void(std::optional<QDBusMessage>)> done) const;

    // The players whose track is kept (bus names, sorted): each was read
    // and has neither announced another track nor left the bus since.
    QStringList cachedTrackPlayers() const;

    // The player interface's properties (GetAll) as a status; the position
    // is the one given.
    static MediaPlayerStatus statusFromProperties(const QVariantMap &properties);

private:
    void readAll(const QString &busName, QObject *context, std::function<void(std::optional<MediaPlayerStatus>)> done);
    void readPosition(const QString &busName, MediaPlayerStatus status, QObject *context,
                      std::function<void(std::optional<MediaPlayerStatus>)> done);

    QDBusConnection m_connection;
    int m_watchCount = 0;
    std::unique_ptr<class MprisTrackCache> m_tracks;
    friend class MprisWatch;
};
