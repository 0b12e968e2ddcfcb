/*
 * Bridges MPRIS players on D-Bus to JSON lines on standard output, and sends them playback
 * commands. One-off commands query the bus afresh through commandPlayer and need no streaming.
 * Streaming keeps a table of players, updated by bus signals, from which followedPlayer picks the
 * one to report. Signals only update the table and the kept track, then schedule emitState, which
 * does the reading and writing. Track metadata is read asynchronously and guarded by an epoch
 * number, while the other bus calls block with a time limit.
 */
#include "MprisAdapter.h"

#include "foundation/ShownTextCap.h"
#include "platform/linux/DBusCalls.h"
#include "platform/linux/MprisNames.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <cmath>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace MprisNames;
// Bounds each blocking bus call, so one silent player cannot hold the adapter indefinitely. It is
// also the first step of readTimeoutMs.
constexpr int callTimeoutMs = 2000;

using DBusCalls::plainValue;

// The fallback covers both a missing property and a non-finite number; JSON has no way to write
// NaN or infinity.
double finite(const QVariant &value, double fallback = 0)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) ? number : fallback;
}

// A player's text as far as it can be shown: a title of megabytes is cut
// here, before it costs the application anything.
QString shownText(const QVariant &value)
{
    return ShownTextCap::capped(value.toString());
}

// Accepts a single string as well as a list, since players differ in what they send for the
// artist.
QString joinedArtists(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return shownText(value);
    QStringList artists;
    qsizetype length = 0;
    const QVariantList items = value.toList();
    for (const QVariant &item : items) {
        // Stops collecting once the running length passes the cap, so a huge list is not joined in
        // full just to be cut afterwards.
        if (length > ShownTextCap::maximumLength)
            break;
        artists << shownText(item);
        // The 2 stands for the ", " separator: "Abc" and "De" count 5 and 4, slightly more than
        // the 7 characters of "Abc, De".
        length += artists.constLast().size() + 2;
    }
    if (artists.isEmpty() && items.isEmpty()) {
        for (const QString &artist : value.toStringList()) {
            if (length > ShownTextCap::maximumLength)
                break;
            artists << ShownTextCap::capped(artist);
            length += artists.constLast().size() + 2;
        }
    }
    return ShownTextCap::capped(artists.join(QStringLiteral(", ")));
}

// What is sent of a track: its texts cut, its id and cover URL as they are.
// A track's title; without one, the name of its file (as players show it).
QString trackTitle(const QVariantMap &metadata)
{
    const QString title = shownText(metadata.value(QStringLiteral("xesam:title")));
    if (!title.trimmed().isEmpty())
        return title;
    const QString url = plainValue(metadata.value(QStringLiteral("xesam:url"))).toString();
    return ShownTextCap::capped(titleFromUrl(url));
}

// Used for metadata from a signal and from a read alike, so both give the same fields. MPRIS
// lengths are in microseconds: 215000000 becomes 215 seconds.
QJsonObject trackFields(const QVariantMap &metadata)
{
    return {{"title", trackTitle(metadata)},
            {"artist", joinedArtists(metadata.value(QStringLiteral("xesam:artist")))},
            {"album", shownText(metadata.value(QStringLiteral("xesam:album")))},
            {"duration", finite(metadata.value(QStringLiteral("mpris:length"))) / 1e6},
            {"trackId", plainValue(metadata.value(QStringLiteral("mpris:trackid"))).toString()},
            {"artUrl", metadata.value(QStringLiteral("mpris:artUrl")).toString()}};
}

// A read that failed is given twice the time on each try after the first,
// up to a minute: a player busy sending megabytes gets there in the end.
int readTimeoutMs(int failures)
{
    // Limiting the shift to 5 keeps it from overflowing however often reads fail. No failures give
    // 2000 ms, one gives 4000, four give 32000, and five or more would give 64000 but are held to
    // 60000.
    return std::min(callTimeoutMs << std::min(failures, 5), 60'000);
}

} // namespace

// Both timers fire once per start and lead to emitState. Nothing is asked of the bus until a
// command is sent or startStreaming is called.
MprisAdapter::MprisAdapter(QDBusConnection connection, QObject *parent)
    : QObject(parent), m_connection(std::move(connection))
{
    m_debounce.setSingleShot(true);
    connect(&m_debounce, &QTimer::timeout, this, &MprisAdapter::emitState);
    m_retry.setSingleShot(true);
    m_retry.setInterval(retryIntervalMs);
    connect(&m_retry, &QTimer::timeout, this, &MprisAdapter::emitState);
}

// Reads covers from local files only, named by a file URL or an absolute path. A web address gives
// nothing and is not fetched.
std::optional<QByteArray> MprisAdapter::readCover(const QString &artUrl)
{
    const QUrl url(artUrl);
    QString path;
    if (url.isLocalFile())
        path = url.toLocalFile();
    else if (artUrl.startsWith(QLatin1Char('/')))
        path = artUrl;
    if (path.isEmpty())
        return std::nullopt;
    // Opened without blocking and checked on the open descriptor, so a FIFO
    // or a device put in the file's place is never read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maximumCoverBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.resize(qsizetype(info.st_size));
    qsizetype done = 0;
    // A single read may return fewer bytes than asked, so reading goes on until the buffer is
    // full, the file ends or an error occurs.
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    // Drops the unfilled tail when the file turned out shorter than its reported size, which would
    // otherwise be sent as zero bytes.
    bytes.truncate(done);
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

// A failed or late call gives an empty list, which callers cannot tell from a bus without players.
QStringList MprisAdapter::playerNames() const
{
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                             QStringLiteral("/org/freedesktop/DBus"),
                                                             QStringLiteral("org.freedesktop.DBus"),
                                                             QStringLiteral("ListNames"));
    const QDBusMessage reply = m_connection.call(call, QDBus::Block, callTimeoutMs);
    QStringList names;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return names;
    for (const QString &name : reply.arguments().constFirst().toStringList()) {
        if (name.startsWith(busNamePrefix) && name.size() > busNamePrefix.size())
            names << name;
    }
    // The bus promises no order. Sorting makes the choice in commandPlayer and the numbering in
    // refreshPlayers repeatable.
    names.sort();
    return names;
}

// Failure gives an empty map, so callers see each property as missing and use their fallbacks.
QVariantMap MprisAdapter::properties(const QString &busName, const QString &interface) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(busName, objectPath, DBusCalls::propertiesInterface(),
                                                       QStringLiteral("GetAll"));
    call << interface;
    const QDBusMessage reply = m_connection.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return plainValue(reply.arguments().constFirst()).toMap();
}

// No value means the call failed, which emitState needs to tell a silent player from one that
// reports some status.
std::optional<QVariant> MprisAdapter::property(const QString &busName, const QString &interface,
                                               const QString &name) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(busName, objectPath, DBusCalls::propertiesInterface(),
                                                       QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = m_connection.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return plainValue(reply.arguments().constFirst());
}

// True means the player answered without an error; whether playback really changed is not checked.
bool MprisAdapter::call(const QString &busName, const QString &method, const QVariantList &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(busName, objectPath, playerInterface, method);
    message.setArguments(arguments);
    return m_connection.call(message, QDBus::Block, callTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

// Prefers the first playing player in name order, then the first paused one, then the first of
// all. It asks each player directly instead of using the streaming table, so it works without
// startStreaming.
std::optional<QString> MprisAdapter::commandPlayer() const
{
    const QStringList names = playerNames();
    std::optional<QString> paused;
    for (const QString &name : names) {
        const QString status = property(name, playerInterface, QStringLiteral("PlaybackStatus"))
                                   .value_or(QVariant())
                                   .toString();
        if (status == QLatin1String("Playing"))
            return name;
        if (status == QLatin1String("Paused") && !paused)
            paused = name;
    }
    if (paused)
        return paused;
    if (!names.isEmpty())
        return names.first();
    return std::nullopt;
}

// The command is an index into the method table, from 0 for Play to 5 for Previous. The range
// check must stay in step with the table's size.
bool MprisAdapter::send(int command)
{
    static const char *methods[] = {"Play", "Pause", "PlayPause", "Stop", "Next", "Previous"};
    if (command < 0 || command > 5)
        return false;
    const std::optional<QString> player = commandPlayer();
    return player && call(*player, QString::fromLatin1(methods[command]), {});
}

// Moves to an absolute position. SetPosition needs the id of the current track, so a player that
// gives none gets a relative Seek instead.
bool MprisAdapter::seek(qint64 microseconds)
{
    const std::optional<QString> player = commandPlayer();
    if (!player)
        return false;
    const QVariantMap status = properties(*player, playerInterface);
    const QString trackId = status.value(QStringLiteral("Metadata")).toMap().value(QStringLiteral("mpris:trackid")).toString();
    const qint64 target = std::max<qint64>(0, microseconds);
    if (!trackId.isEmpty() && trackId != noTrack)
        return call(*player, QStringLiteral("SetPosition"),
                    {QVariant::fromValue(QDBusObjectPath(trackId)), QVariant::fromValue(target)});
    // Position is read afresh because it moves while playing; the value fetched with the other
    // properties is only the fallback.
    const qint64 position = qint64(finite(property(*player, playerInterface, QStringLiteral("Position"))
                                              .value_or(status.value(QStringLiteral("Position")))));
    // Seek takes an offset: for a target of 90000000 and a position of 60000000 it sends 30000000.
    // A target before the current position gives a negative offset.
    return call(*player, QStringLiteral("Seek"), {QVariant::fromValue(target - position)});
}

// ---------------------------------------------------------------------------
// Streaming

void MprisAdapter::startStreaming(int debounceMs)
{
    m_debounce.setInterval(std::max(0, debounceMs));
    // The subscriptions come before the first listing, so a player that appears between the two is
    // still announced.
    m_connection.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                         QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                         SLOT(nameOwnerChanged(QString, QString, QString)));
    // The empty service name subscribes to every sender; the handlers work out which player it was
    // from the message.
    m_connection.connect(QString(), objectPath, DBusCalls::propertiesInterface(), QStringLiteral("PropertiesChanged"),
                         this, SLOT(propertiesChanged(QDBusMessage)));
    m_connection.connect(QString(), objectPath, playerInterface, QStringLiteral("Seeked"), this,
                         SLOT(seeked(QDBusMessage)));
    refreshPlayers();
    emitState();
}

// Brings the table in line with the bus while keeping the history of players still present. It
// blocks on two calls per player, so it runs at start and when a signal comes from an unknown
// sender.
void MprisAdapter::refreshPlayers()
{
    const QStringList names = playerNames();
    for (auto it = m_players.begin(); it != m_players.end();) {
        if (!names.contains(it.key()))
            it = m_players.erase(it);
        else
            ++it;
    }
    for (const QString &name : names) {
        Player &player = m_players[name];
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
        const QDBusMessage reply =
            m_connection.call(QDBusMessage(call) << name, QDBus::Block, callTimeoutMs);
        // Signals carry the sender's unique connection name, not its MPRIS name, so the owner is
        // stored for nameForOwner to match.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            player.owner = reply.arguments().constFirst().toString();
        const bool playing = property(name, playerInterface, QStringLiteral("PlaybackStatus"))
                                 .value_or(QVariant())
                                 .toString()
            == QLatin1String("Playing");
        // Stamped only if no start is on record. At startup with players A and B both playing, A
        // gets start 1 and activity 2, B gets 3 and 4, so B is followed.
        if (playing && !player.isPlaying && player.startedPlaying == 0)
            player.startedPlaying = ++m_counter;
        player.isPlaying = playing;
        if (player.lastActive == 0)
            player.lastActive = ++m_counter;
    }
}

QString MprisAdapter::nameForOwner(const QString &owner) const
{
    for (auto it = m_players.constBegin(); it != m_players.constEnd(); ++it) {
        if (it->owner == owner)
            return it.key();
    }
    return QString();
}

// The counter serves as a clock: higher numbers are more recent, and no two events share one. A
// name not in the table is ignored rather than added.
void MprisAdapter::touch(const QString &busName, bool startedPlaying)
{
    auto it = m_players.find(busName);
    if (it == m_players.end())
        return;
    it->lastActive = ++m_counter;
    if (startedPlaying)
        it->startedPlaying = ++m_counter;
}

void MprisAdapter::nameOwnerChanged(const QString &name, const QString &, const QString &newOwner)
{
    if (!name.startsWith(busNamePrefix))
        return;
    // An empty new owner means the name has left the bus. Otherwise the player is new or has
    // changed connection, and later signals must match the new owner.
    if (newOwner.isEmpty()) {
        m_players.remove(name);
    } else {
        m_players[name].owner = newOwner;
        touch(name, false);
    }
    scheduleEmit();
}

// The signal's arguments are the interface, the changed values and the names of properties changed
// without a value.
void MprisAdapter::propertiesChanged(const QDBusMessage &message)
{
    QString name = nameForOwner(message.service());
    // A sender not in the table may be a player whose owner is not yet recorded, so the table is
    // refreshed once. If it is still unknown, the signal is ignored.
    if (name.isEmpty()) {
        refreshPlayers();
        name = nameForOwner(message.service());
    }
    if (name.isEmpty())
        return;
    const QVariantMap changed = plainValue(message.arguments().value(1)).toMap();
    if (name == m_trackPlayer && message.arguments().value(0).toString() == playerInterface) {
        // The new track comes with the signal; a player that only says it
        // changed is asked once.
        if (changed.contains(QStringLiteral("Metadata"))) {
            // Raising the epoch makes readTrack discard an answer that was requested before this
            // change and may describe the previous track.
            ++m_trackEpoch;
            m_track = trackFields(changed.value(QStringLiteral("Metadata")).toMap());
            m_trackValid = true;
            m_trackFailures = 0;
        } else if (message.arguments().value(2).toStringList().contains(QStringLiteral("Metadata"))) {
            ++m_trackEpoch;
            m_trackValid = false;
        }
    }
    bool started = false;
    if (changed.contains(QStringLiteral("PlaybackStatus"))) {
        const bool playing = changed.value(QStringLiteral("PlaybackStatus")).toString() == QLatin1String("Playing");
        Player &player = m_players[name];
        // Compared with the old flag before it is overwritten, so a repeated "Playing" does not
        // count as a new start and cannot take the lead from another player.
        started = playing && !player.isPlaying;
        player.isPlaying = playing;
    }
    touch(name, started);
    scheduleEmit();
}

// The position in the signal is not used; emitState reads the current one when it writes the line.
void MprisAdapter::seeked(const QDBusMessage &message)
{
    const QString name = nameForOwner(message.service());
    if (!name.isEmpty())
        touch(name, false);
    scheduleEmit();
}

// Among playing players the one that started last wins. If none plays, the most recently active
// one is followed, so a paused player stays reported. The result is empty only when the table is.
std::optional<QString> MprisAdapter::followedPlayer() const
{
    std::optional<QString> best;
    quint64 bestStart = 0;
    for (auto it = m_players.constBegin(); it != m_players.constEnd(); ++it) {
        if (it->isPlaying && (!best || it->startedPlaying > bestStart)) {
            best = it.key();
            bestStart = it->startedPlaying;
        }
    }
    if (best)
        return best;
    quint64 bestActive = 0;
    for (auto it = m_players.constBegin(); it != m_players.constEnd(); ++it) {
        if (!best || it->lastActive > bestActive) {
            best = it.key();
            bestActive = it->lastActive;
        }
    }
    return best;
}

// A running timer is not restarted, so steady signals cannot postpone the output. With a 200 ms
// delay, signals at 0, 50 and 150 ms give one update at about 200 ms.
void MprisAdapter::scheduleEmit()
{
    if (!m_debounce.isActive())
        m_debounce.start();
}

// Compact JSON escapes line breaks inside texts, so each message stays on one line. The flush is
// needed because output to a pipe is otherwise held back in the buffer.
void MprisAdapter::writeLine(const QJsonObject &message)
{
    const QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void MprisAdapter::retryLater()
{
    if (!m_retry.isActive())
        m_retry.start();
}

// Reads metadata without blocking, since it can be large and slow, and signals are still handled
// meanwhile. Only one read is current at a time; emitState calls this again for as long as the
// track is not valid.
void MprisAdapter::readTrack(const QString &busName)
{
    if (m_trackRead)
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(busName, objectPath, DBusCalls::propertiesInterface(), QStringLiteral("Get"));
    call << playerInterface << QStringLiteral("Metadata");
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, readTimeoutMs(m_trackFailures)), this);
    m_trackRead = watcher;
    // Captured by value, so the handler can tell whether the track changed between request and
    // answer.
    const quint64 epoch = m_trackEpoch;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, busName, epoch] {
        watcher->deleteLater();
        // emitState clears m_trackRead when the followed player changes, so an abandoned watcher
        // no longer matches and its answer is dropped.
        if (m_trackRead != watcher)
            return;
        m_trackRead = nullptr;
        if (busName != m_trackPlayer)
            return;
        if (epoch != m_trackEpoch) {
            // Another track was announced meanwhile: what it said stands.
            scheduleEmit();
            return;
        }
        const QDBusMessage reply = watcher->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            // The track stays invalid, so the retry timer leads back here through emitState, this
            // time with a longer timeout.
            ++m_trackFailures;
            retryLater();
            return;
        }
        m_track = trackFields(plainValue(reply.arguments().constFirst()).toMap());
        m_trackValid = true;
        m_trackFailures = 0;
        emitState();
    });
}

// Writes the current state, or starts what is needed to get it and returns. A change of player
// discards the kept track first, so one player's title is never sent with another's position.
void MprisAdapter::emitState()
{
    const std::optional<QString> name = followedPlayer();
    if (name != m_trackPlayer) {
        m_trackPlayer = name.value_or(QString());
        m_trackValid = false;
        m_trackRead = nullptr; // an answer still on its way is for another player
        m_trackFailures = 0;
        ++m_trackEpoch;
    }
    if (!name) {
        // The empty payload is written once, when the last player disappears, and not repeated
        // while there is none.
        if (m_emittedData)
            writeLine({{"type", "data"}, {"payload", QJsonObject()}});
        // Clearing this flag also makes the next data line include the artwork key again, whatever
        // its URL.
        m_emittedData = false;
        m_lastArtUrl.clear();
        m_sentArtwork = false;
        return;
    }
    // The track is read once and kept; a poll asks only for what moves.
    if (!m_trackValid) {
        readTrack(*name);
        return;
    }
    const std::optional<QVariant> playbackStatus = property(*name, playerInterface, QStringLiteral("PlaybackStatus"));
    if (!playbackStatus) {
        // Late or not answering: asked again on the next tick.
        retryLater();
        return;
    }
    const QVariantMap root = properties(*name, rootInterface);
    // Taken after the root properties are read and right before the position, so waiting for that
    // read does not widen the gap between stamp and position.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const double position = finite(property(*name, playerInterface, QStringLiteral("Position")).value_or(QVariant()));
    // A player that reports no rate is taken to run at normal speed.
    const double rate = finite(property(*name, playerInterface, QStringLiteral("Rate")).value_or(QVariant()), 1);
    QString bundle = shownText(root.value(QStringLiteral("DesktopEntry")));
    // Without a desktop entry, the part of the bus name after the common prefix identifies the
    // player.
    if (bundle.isEmpty())
        bundle = name->mid(busNamePrefix.size());
    const QString state = playbackStatus->toString();

    // Track fields come from the kept copy, while position, rate and state were just read. MPRIS
    // positions are in microseconds: 61500000 becomes 61.5 seconds.
    QJsonObject payload{
        {"bundleIdentifier", bundle},
        {"title", m_track.value("title")},
        {"artist", m_track.value("artist")},
        {"album", m_track.value("album")},
        {"duration", m_track.value("duration")},
        {"elapsedTime", position / 1e6},
        {"timestamp", stamp},
        {"playbackRate", rate},
        {"playing", state == QLatin1String("Playing")},
    };
    const QString trackId = m_track.value("trackId").toString();
    if (!trackId.isEmpty() && trackId != noTrack)
        payload.insert("uniqueIdentifier", trackId);
    const QString artUrl = m_track.value("artUrl").toString();
    // The cover is read and sent only when its URL changes or on the first data line, which keeps
    // routine updates small. A null value says that no cover could be read; a line without the key
    // means the URL is unchanged.
    if (artUrl != m_lastArtUrl || !m_emittedData) {
        const std::optional<QByteArray> cover = readCover(artUrl);
        payload.insert("artworkData", cover ? QJsonValue(QString::fromLatin1(cover->toBase64())) : QJsonValue());
        // Remembered even when reading failed, so a missing cover is not tried again on each
        // update.
        m_lastArtUrl = artUrl;
        m_sentArtwork = cover.has_value();
    }
    writeLine({{"type", "data"}, {"payload", payload}});
    m_emittedData = true;

    // The queue needs the track list interface, so players that do not announce one get data lines
    // only.
    if (!root.value(QStringLiteral("HasTrackList")).toBool())
        return;
    QJsonObject next;
    const QVariantList tracks =
        property(*name, trackListInterface, QStringLiteral("Tracks")).value_or(QVariant()).toList();
    const qsizetype current = tracks.indexOf(QVariant(trackId));
    // With tracks a, b, c and b current, the index is 1 and c comes next. If c is current or the
    // id is not in the list, the next track stays empty.
    if (current >= 0 && current + 1 < tracks.size()) {
        const QString nextId = tracks.at(current + 1).toString();
        QDBusMessage call = QDBusMessage::createMethodCall(*name, objectPath, trackListInterface,
                                                           QStringLiteral("GetTracksMetadata"));
        // The method expects a list of object paths, so the id is wrapped in that type instead of
        // being sent as a string.
        call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(nextId)});
        const QDBusMessage reply = m_connection.call(call, QDBus::Block, callTimeoutMs);
        const QVariantList found = reply.arguments().isEmpty() ? QVariantList()
                                                              : plainValue(reply.arguments().constFirst()).toList();
        if (!found.isEmpty()) {
            const QVariantMap m = found.constFirst().toMap();
            next = {{"title", trackTitle(m)},
                    {"artist", joinedArtists(m.value(QStringLiteral("xesam:artist")))},
                    {"album", shownText(m.value(QStringLiteral("xesam:album")))},
                    {"duration", finite(m.value(QStringLiteral("mpris:length"))) / 1e6},
                    {"uniqueIdentifier", nextId}};
        }
    }
    // The first queue line is written even when empty; after that, one is written only when the
    // next track differs from the last one sent.
    if (m_emittedQueue && next == m_lastQueue)
        return;
    m_lastQueue = next;
    m_emittedQueue = true;
    writeLine({{"type", "queue"}, {"payload", next}});
}
