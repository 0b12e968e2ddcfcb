#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include "platform/testing/FakeBusService.h"

// A scripted MPRIS player for tests: it owns "org.mpris.MediaPlayer2.<suffix>"
// on its own connection to the session bus (the private bus the tests run
// in), answers property reads from what the test set, records every method
// call of the player interface and acts on the transport calls the way a
// player does (PlayPause toggles, SetPosition and Seek move the position).
//
// Replies can be held back (a slow player: sent by `releaseHeldReplies()`)
// or never sent (a player that hangs).
class FakeMprisPlayer final : public QObject {
    Q_OBJECT
public:
    explicit FakeMprisPlayer(const QString &suffix, QObject *parent = nullptr);
    ~FakeMprisPlayer() override;

    QString busName() const { return m_bus.service(); }
    bool isRegistered() const { return m_bus.isRegistered(); }
    // Gives up the name (the player quits).
    void quit();
    // Closes the connection without giving up the name first (the player
    // crashes or is killed): the bus drops the name with the connection.
    void closeConnection();

    void setDesktopEntry(const QString &entry) { m_root[QStringLiteral("DesktopEntry")] = entry; }
    // No desktop entry property at all (cmus names none).
    void removeDesktopEntry() { m_root.remove(QStringLiteral("DesktopEntry")); }
    void setIdentity(const QString &identity) { m_root[QStringLiteral("Identity")] = identity; }
    void setHasTrackList(bool has) { m_root[QStringLiteral("HasTrackList")] = has; }
    void setPlaybackStatus(const QString &status) { m_player[QStringLiteral("PlaybackStatus")] = status; }
    QString playbackStatus() const { return m_player.value(QStringLiteral("PlaybackStatus")).toString(); }
    // The track: "mpris:trackid" (an object path, none when empty),
    // "xesam:title", "xesam:artist", "xesam:album", "mpris:length" and
    // "mpris:artUrl" (none when empty).
    void setTrack(const QString &trackId, const QString &title, const QStringList &artists, const QString &album,
                  qint64 lengthMicroseconds, const QString &artUrl = QString());
    void setMetadata(const QVariantMap &metadata) { m_player[QStringLiteral("Metadata")] = metadata; }
    void setPositionMicroseconds(qint64 position) { m_position = position; }
    qint64 positionMicroseconds() const { return m_position; }
    void setRate(double rate) { m_player[QStringLiteral("Rate")] = rate; }
    // The upcoming tracks of the track list interface: ids and metadata.
    void setTracks(const QList<QPair<QString, QVariantMap>> &tracks) { m_tracks = tracks; }

    // Announces changed properties of the player interface (the ones named,
    // else all), or a seek, on the bus.
    void emitPropertiesChanged(const QStringList &names = {});
    void emitSeeked();

    enum class Replies { immediate, held, never };
    void setReplies(Replies replies) { m_replies = replies; }
    void releaseHeldReplies();
    int heldReplyCount() const { return int(m_held.size()); }
    // A player busy for a while: the next `count` reads of its track are
    // answered late, when the next message reaches it.
    void answerTrackReadsLate(int count) { m_lateTrackReads = count; }

    struct Call {
        QString member;
        QVariantList arguments;
    };
    // Method calls of the player interface, in order.
    const QList<Call> &calls() const { return m_calls; }
    QStringList callMembers() const;
    void clearCalls() { m_calls.clear(); }
    // Reads of the playback status (GetAll of the player interface, or Get
    // of "PlaybackStatus").
    int statusReads() const { return m_statusReads; }
    // Reads of the track (GetAll of the player interface, or Get of "Metadata").
    int metadataReads() const { return m_metadataReads; }
    // Reads of what the player says about itself (the root interface).
    int identityReads() const { return m_identityReads; }
    // Every message received (answered or not).
    int receivedCount() const { return m_received; }

private:
    bool handle(const QDBusMessage &message);
    void reply(const QDBusMessage &reply);
    QVariantMap playerProperties() const;

    QVariantMap m_root;
    QVariantMap m_player;
    qint64 m_position = 0;
    QList<QPair<QString, QVariantMap>> m_tracks;
    Replies m_replies = Replies::immediate;
    QList<QDBusMessage> m_held;
    QList<Call> m_calls;
    int m_statusReads = 0;
    int m_metadataReads = 0;
    int m_identityReads = 0;
    int m_lateTrackReads = 0;
    QList<QDBusMessage> m_late;
    int m_received = 0;
    // Last: it goes (and stops calling handle()) first.
    FakeBusService m_bus;
};
