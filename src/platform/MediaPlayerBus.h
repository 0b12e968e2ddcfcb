#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

// The desktop's media players as the session bus's MPRIS interface
// (org.mpris.MediaPlayer2 on /org/mpris/MediaPlayer2) describes them.

// What a player says about itself (the root interface).
struct MediaPlayerIdentity {
    QString desktopEntry; // its desktop file's name without ".desktop"; may be empty
    QString identity;     // its own name ("Identity"); may be empty
    bool hasTrackList = false;
};

// What a player plays (the player interface), read in one go.
struct MediaPlayerStatus {
    QString playbackStatus;   // "Playing", "Paused", "Stopped" (as the player says)
    QString trackId;          // "mpris:trackid" object path; empty when none
    QString title;            // "xesam:title"
    QStringList artists;      // "xesam:artist"
    QString album;            // "xesam:album"
    double lengthSeconds = 0; // "mpris:length" (microseconds) in seconds
    QString artUrl;           // "mpris:artUrl"
    double positionSeconds = 0; // "Position", read explicitly
    double rate = 1;          // "Rate"
};

// Every call is asynchronous and answers exactly once on the main thread,
// through `context` (nothing when it is gone). A player that does not answer
// within `callTimeout` seconds (on the Scheduler's clock) counts as not
// answering: nullopt or false.
class MediaPlayerBus {
public:
    virtual ~MediaPlayerBus() = default;

    static constexpr const char *servicePrefix = "org.mpris.MediaPlayer2.";
    static constexpr double callTimeout = 2.0;

    // Bus names of the players that have an owner, in name order; nullopt
    // when the bus does not answer.
    virtual void listPlayers(QObject *context, std::function<void(std::optional<QStringList>)> done) = 0;
    virtual void readIdentity(const QString &busName, QObject *context,
                              std::function<void(std::optional<MediaPlayerIdentity>)> done) = 0;
    virtual void readStatus(const QString &busName, QObject *context,
                            std::function<void(std::optional<MediaPlayerStatus>)> done) = 0;
    // Calls a method of the player interface ("PlayPause", "Previous",
    // "Next", "SetPosition", "Seek"); true when the player answered without
    // an error.
    virtual void callPlayer(const QString &busName, const QString &method, const QVariantList &arguments,
                            QObject *context, std::function<void(bool)> done) = 0;

    // Calls `onChange` whenever a player's properties change, it seeks, or a
    // player appears or goes away, for as long as the returned watch lives.
    class Watch {
    public:
        virtual ~Watch() = default;
    };
    virtual std::unique_ptr<Watch> watch(QObject *context, std::function<void()> onChange) = 0;
    // Watches alive now.
    virtual int watchCount() const = 0;

    // The session bus's players.
    static std::unique_ptr<MediaPlayerBus> create();
};
