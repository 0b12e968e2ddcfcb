/*
 * Plays a media player on D-Bus from state the test sets. Messages reach handle() through the
 * callback given to m_bus; it sorts them into property reads, track list queries and player calls,
 * and returns false for the rest. Answers go through reply(), which sends, holds or drops them,
 * except late track reads, which wait in m_late for the next message. Transport calls change the
 * stored state but announce nothing: the test calls emitPropertiesChanged() or emitSeeked() when
 * clients should hear of it.
 */
#include "platform/testing/FakeMprisPlayer.h"

#include "platform/linux/DBusCalls.h"
#include "platform/linux/MprisNames.h"

#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

using namespace MprisNames;

FakeMprisPlayer::FakeMprisPlayer(const QString &suffix, QObject *parent)
    : QObject(parent)
    , m_bus(QStringLiteral("fake-mpris"), [this](const QDBusMessage &message) { return handle(message); },
            QStringLiteral("<interface name=\"org.mpris.MediaPlayer2\"/>"
                           "<interface name=\"org.mpris.MediaPlayer2.Player\"/>"
                           "<interface name=\"org.mpris.MediaPlayer2.TrackList\"/>"))
{
    // QtDBus can only marshal this list type once it is registered; the GetTracksMetadata reply
    // needs it.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    m_root = {{QStringLiteral("Identity"), suffix},
              {QStringLiteral("DesktopEntry"), suffix},
              {QStringLiteral("HasTrackList"), false},
              {QStringLiteral("CanQuit"), false},
              {QStringLiteral("CanRaise"), false}};
    m_player = {{QStringLiteral("PlaybackStatus"), QStringLiteral("Stopped")},
                {QStringLiteral("Rate"), 1.0},
                {QStringLiteral("Metadata"), QVariantMap()},
                {QStringLiteral("CanSeek"), true},
                {QStringLiteral("CanPlay"), true},
                {QStringLiteral("CanPause"), true},
                {QStringLiteral("CanGoNext"), true},
                {QStringLiteral("CanGoPrevious"), true},
                {QStringLiteral("CanControl"), true}};
    // Started last, so the properties are filled in before the first client can ask for them.
    m_bus.start(busNamePrefix + suffix, objectPath, false);
}

FakeMprisPlayer::~FakeMprisPlayer() = default;

void FakeMprisPlayer::closeConnection()
{
    m_bus.closeConnection();
}

void FakeMprisPlayer::quit()
{
    m_bus.quit();
}

void FakeMprisPlayer::setTrack(const QString &trackId, const QString &title, const QStringList &artists,
                               const QString &album, qint64 lengthMicroseconds, const QString &artUrl)
{
    QVariantMap metadata;
    // An empty string is not a valid D-Bus object path, so a track without an id leaves the key
    // out.
    if (!trackId.isEmpty())
        metadata[QStringLiteral("mpris:trackid")] = QVariant::fromValue(QDBusObjectPath(trackId));
    metadata[QStringLiteral("xesam:title")] = title;
    metadata[QStringLiteral("xesam:artist")] = artists;
    metadata[QStringLiteral("xesam:album")] = album;
    metadata[QStringLiteral("mpris:length")] = lengthMicroseconds;
    if (!artUrl.isEmpty())
        metadata[QStringLiteral("mpris:artUrl")] = artUrl;
    setMetadata(metadata);
}

QVariantMap FakeMprisPlayer::playerProperties() const
{
    QVariantMap properties = m_player;
    // The position is kept apart from m_player because SetPosition and Seek move it; it is merged
    // in here for reads.
    properties[QStringLiteral("Position")] = m_position;
    return properties;
}

QStringList FakeMprisPlayer::callMembers() const
{
    QStringList members;
    for (const Call &call : m_calls)
        members << call.member;
    return members;
}

void FakeMprisPlayer::reply(const QDBusMessage &reply)
{
    switch (m_replies) {
    case Replies::immediate:
        m_bus.send(reply);
        break;
    case Replies::held:
        m_held << reply;
        break;
    // Nothing is sent or stored, so the caller waits until its own timeout.
    case Replies::never:
        break;
    }
}

void FakeMprisPlayer::releaseHeldReplies()
{
    // The list is emptied before sending, so a reply held from now on waits for the next release.
    const QList<QDBusMessage> held = std::exchange(m_held, {});
    for (const QDBusMessage &message : held)
        m_bus.send(message);
}

bool FakeMprisPlayer::handle(const QDBusMessage &message)
{
    ++m_received;
    // What was answered late goes out now, before this message is handled.
    for (const QDBusMessage &late : std::exchange(m_late, {}))
        m_bus.send(late);
    const QString interface = message.interface();
    const QString member = message.member();
    const QVariantList args = message.arguments();
    if (interface == DBusCalls::propertiesInterface()) {
        const QString target = args.value(0).toString();
        // The interface named in the first argument selects the properties. An unknown one gives
        // an empty map: GetAll then succeeds with nothing and Get fails.
        const QVariantMap properties = target == rootInterface ? m_root
            : target == playerInterface                       ? playerProperties()
            : target == trackListInterface
                ? QVariantMap{{QStringLiteral("Tracks"), QVariant::fromValue([this] {
                                   QList<QDBusObjectPath> ids;
                                   for (const auto &track : m_tracks)
                                       ids << QDBusObjectPath(track.first);
                                   return ids;
                               }())}}
                : QVariantMap();
        const QString name = args.value(1).toString();
        const bool getAll = member == QLatin1String("GetAll");
        const bool get = member == QLatin1String("Get");
        // GetAll on the player interface returns status and metadata together, so it raises both
        // m_statusReads and m_metadataReads; a Get of one property raises only its own counter.
        if (target == playerInterface && (getAll || (get && name == QLatin1String("PlaybackStatus"))))
            ++m_statusReads;
        if (target == rootInterface && (getAll || get))
            ++m_identityReads;
        const bool trackRead = target == playerInterface && (getAll || (get && name == QLatin1String("Metadata")));
        if (trackRead)
            ++m_metadataReads;
        QDBusMessage answer;
        if (getAll)
            answer = message.createReply(QVariant::fromValue(properties));
        else if (get && !properties.contains(name))
            answer = message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such property"));
        else if (get)
            answer = message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name))));
        else
            answer = message.createErrorReply(QDBusError::NotSupported, QStringLiteral("read only"));
        // Late answers bypass reply(), so the held and never modes do not apply to them. After
        // answerTrackReadsLate(1), the first track read is queued here, and the next message of
        // whatever kind sends it before being handled itself.
        if (trackRead && m_lateTrackReads > 0) {
            --m_lateTrackReads;
            m_late << answer;
        } else {
            reply(answer);
        }
        return true;
    }
    if (interface == trackListInterface && member == QLatin1String("GetTracksMetadata")) {
        QList<QVariantMap> found;
        // The result follows the order of the ids asked for. Unknown ids are skipped, so it can be
        // shorter than the request and cannot be matched by index.
        const auto wanted = qdbus_cast<QList<QDBusObjectPath>>(args.value(0));
        for (const QDBusObjectPath &id : wanted) {
            for (const auto &track : m_tracks) {
                if (track.first == id.path())
                    found << track.second;
            }
        }
        reply(message.createReply(QVariant::fromValue(found)));
        return true;
    }
    // D-Bus lets a method call leave out its interface; such a call is taken as a player call.
    if (interface == playerInterface || interface.isEmpty()) {
        m_calls << Call{member, args};
        // PlayPause pauses only from "Playing"; from "Paused" or "Stopped" it plays. SetPosition
        // takes the track id first and the position second, and the id is not compared with the
        // current track. Seek takes an offset and stops at zero: from 3000000, an offset of
        // -5000000 gives 0. The track length sets no upper limit.
        const QString status = playbackStatus();
        if (member == QLatin1String("PlayPause"))
            setPlaybackStatus(status == QLatin1String("Playing") ? QStringLiteral("Paused") : QStringLiteral("Playing"));
        else if (member == QLatin1String("Play"))
            setPlaybackStatus(QStringLiteral("Playing"));
        else if (member == QLatin1String("Pause"))
            setPlaybackStatus(QStringLiteral("Paused"));
        else if (member == QLatin1String("Stop"))
            setPlaybackStatus(QStringLiteral("Stopped"));
        else if (member == QLatin1String("SetPosition"))
            m_position = args.value(1).toLongLong();
        else if (member == QLatin1String("Seek"))
            m_position = std::max<qint64>(0, m_position + args.value(0).toLongLong());
        // Sent after the state has changed, so a client that reads properties on this reply sees
        // the result. Members not listed above get the same empty reply.
        reply(message.createReply());
        return true;
    }
    return false;
}

void FakeMprisPlayer::emitPropertiesChanged(const QStringList &names)
{
    // Without names the whole map goes out, but Position is not in it and is announced only when
    // named.
    QVariantMap changed = m_player;
    if (!names.isEmpty()) {
        changed.clear();
        for (const QString &name : names)
            changed.insert(name, name == QLatin1String("Position") ? QVariant(m_position) : m_player.value(name));
    }
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, DBusCalls::propertiesInterface(),
                                                     QStringLiteral("PropertiesChanged"));
    signal << playerInterface << QVariant::fromValue(changed) << QStringList();
    m_bus.send(signal);
}

void FakeMprisPlayer::emitSeeked()
{
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, playerInterface, QStringLiteral("Seeked"));
    // The new position in microseconds, as a 64-bit integer. Set it first, since the signal
    // carries whatever is stored now.
    signal << m_position;
    m_bus.send(signal);
}
