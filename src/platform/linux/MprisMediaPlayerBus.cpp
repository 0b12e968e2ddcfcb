/*
 * Talks to MPRIS players over D-Bus asynchronously, with each method call going through send(),
 * which passes on the reply or nullopt. A status read without a kept track fetches the whole
 * property set, offers it to the track cache and then asks for the position. With a kept track it
 * asks for the playback status, checks that the same connection answered, and then asks for the
 * position. The cache relies on a player's signals and replies arriving in the order they were
 * sent, and its epoch counter exposes reads that overlapped a change. Watches use the same
 * connection but only report that something changed.
 */
#include "platform/linux/MprisMediaPlayerBus.h"

#include "platform/linux/DBusCalls.h"
#include "platform/linux/MprisNames.h"

#include "foundation/Scheduler.h"
#include "foundation/ShownTextCap.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <algorithm>
#include <cmath>

namespace {

using MprisNames::objectPath;
using MprisNames::playerInterface;
using MprisNames::rootInterface;
using DBusCalls::propertiesInterface;
// QtDBus's own limit only backs up the Scheduler's, which decides.
constexpr int backstopTimeoutMs = 60'000;

// A missing value, one that is no number, and NaN or infinity all give the fallback, so later
// arithmetic works on finite input.
double finiteNumber(const QVariant &value, double fallback = 0)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) ? number : fallback;
}

} // namespace

// Receives the bus's signals for one watch.
class MprisWatch final : public QObject, public MediaPlayerBus::Watch {
    Q_OBJECT
public:
    // An empty service name matches any sender, so one subscription to the shared object path
    // covers all players, including those that start later.
    MprisWatch(MprisMediaPlayerBus &bus, QObject *context, std::function<void()> onChange)
        : m_bus(bus), m_context(context), m_onChange(std::move(onChange))
    {
        QDBusConnection &c = m_bus.m_connection;
        c.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                  SLOT(nameOwnerChanged(QString, QString, QString)));
        c.connect(QString(), objectPath, propertiesInterface(), QStringLiteral("PropertiesChanged"), this,
                  SLOT(changed()));
        c.connect(QString(), objectPath, playerInterface, QStringLiteral("Seeked"), this, SLOT(changed()));
        ++m_bus.m_watchCount;
    }
    // Uses the bus's connection and counter through a reference, so the bus object must outlive
    // its watches.
    ~MprisWatch() override
    {
        QDBusConnection &c = m_bus.m_connection;
        c.disconnect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                     SLOT(nameOwnerChanged(QString, QString, QString)));
        c.disconnect(QString(), objectPath, propertiesInterface(), QStringLiteral("PropertiesChanged"), this,
                     SLOT(changed()));
        c.disconnect(QString(), objectPath, playerInterface, QStringLiteral("Seeked"), this, SLOT(changed()));
        --m_bus.m_watchCount;
    }

private slots:
    void nameOwnerChanged(const QString &name, const QString &, const QString &)
    {
        // The bus announces each name that changes hands, so other services are filtered out here.
        // A player that appears and one that leaves both pass.
        if (name.startsWith(QLatin1String(MediaPlayerBus::servicePrefix)))
            changed();
    }
    // Takes no arguments, which Qt allows for a slot, so PropertiesChanged and Seeked can both
    // lead here whatever they carry.
    void changed()
    {
        // The context is held weakly: once it is destroyed, signals are ignored even if the watch
        // still exists.
        if (m_context && m_onChange)
            m_onChange();
    }

private:
    MprisMediaPlayerBus &m_bus;
    QPointer<QObject> m_context;
    std::function<void()> m_onChange;
};

// The players' tracks as last read, each with the unique name of the
// connection that answered. A player's announcement of another track (or
// rate) drops its entry, and so does the player leaving the bus (it gives
// up its name, or its connection closes); a read that overlapped an
// announcement is not kept.
class MprisTrackCache final : public QObject {
    Q_OBJECT
public:
    explicit MprisTrackCache(QDBusConnection &connection) : m_connection(connection)
    {
        // Both subscriptions must succeed. If either fails, store() keeps nothing and each status
        // read fetches the full property set, because a stale entry could not be noticed.
        m_listening = m_connection.connect(QString(), objectPath, propertiesInterface(),
                                           QStringLiteral("PropertiesChanged"), this,
                                           SLOT(propertiesChanged(QDBusMessage)))
            && m_connection.connect(busService(), busPath(), busService(), nameOwnerChangedSignal(), this,
                                    SLOT(nameOwnerChanged(QString, QString, QString)));
    }
    ~MprisTrackCache() override
    {
        m_connection.disconnect(QString(), objectPath, propertiesInterface(), QStringLiteral("PropertiesChanged"),
                                this, SLOT(propertiesChanged(QDBusMessage)));
        m_connection.disconnect(busService(), busPath(), busService(), nameOwnerChangedSignal(), this,
                                SLOT(nameOwnerChanged(QString, QString, QString)));
    }
    QStringList players() const
    {
        // The hash has no stable order, so the names are sorted.
        QStringList names = m_entries.keys();
        names.sort();
        return names;
    }

    struct Entry {
        // The unique connection name, such as ":1.42", not the player's well-known bus name.
        QString owner;
        MediaPlayerStatus status;
    };
    // Returns a copy, so the caller's entry stays valid when a signal later erases the kept one.
    std::optional<Entry> find(const QString &busName) const
    {
        const auto it = m_entries.constFind(busName);
        return it == m_entries.constEnd() ? std::nullopt : std::optional<Entry>(*it);
    }
    quint64 epoch() const { return m_epoch; }
    // Keeps a read only if no announcement came between its sending and its answer: a read sent at
    // epoch 4 is refused if the epoch is 5 by then. The epoch is shared by all players, so another
    // player's announcement also refuses it, at the cost of one more full read.
    void store(const QString &busName, quint64 epochAtSend, Entry entry)
    {
        if (m_listening && epochAtSend == m_epoch && !entry.owner.isEmpty())
            m_entries.insert(busName, std::move(entry));
    }
    void forget(const QString &busName) { m_entries.remove(busName); }

private slots:
    void propertiesChanged(const QDBusMessage &message)
    {
        // The arguments are the interface name, the map of changed values and the list of names
        // that changed without a value. value() yields an empty variant where one is missing.
        const QVariantList arguments = message.arguments();
        if (arguments.value(0).toString() != playerInterface)
            return;
        const QStringList invalidated = arguments.value(2).toStringList();
        const QVariantMap changed = qdbus_cast<QVariantMap>(arguments.value(1));
        // Only these make a kept entry stale, since the playback status and position are asked for
        // again on each read.
        static const QStringList kept{QStringLiteral("Metadata"), QStringLiteral("Rate")};
        const bool touches = std::any_of(kept.cbegin(), kept.cend(), [&](const QString &name) {
            return changed.contains(name) || invalidated.contains(name);
        });
        if (!touches)
            return;
        // Advances even when the sender has no entry, because its first read may still be under
        // way.
        ++m_epoch;
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            // Signals carry the sender's unique name, so entries are matched by owner and not by
            // key. One connection may own several player names, hence the full pass.
            if (it->owner == message.service())
                it = m_entries.erase(it);
            else
                ++it;
        }
    }

    // A player's name changed hands or was given up, or a connection
    // closed (its unique name goes): what was read from it is gone.
    void nameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner)
    {
        // The name had no owner before, so nothing can have been read under it.
        if (oldOwner.isEmpty())
            return;
        const bool connectionClosed = name.startsWith(u':') && newOwner.isEmpty();
        if (!connectionClosed && !name.startsWith(QLatin1String(MediaPlayerBus::servicePrefix)))
            return;
        // A read under way needs no care: its answer came before the
        // player left (the bus keeps that order), and an answer from a new
        // owner is kept under that owner.
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            // The key catches a name that was given up while its connection lives on; the owner
            // catches a closed connection, which is announced under its unique name.
            if (it.key() == name || it->owner == oldOwner)
                it = m_entries.erase(it);
            else
                ++it;
        }
    }

private:
    static QString busService() { return QStringLiteral("org.freedesktop.DBus"); }
    static QString busPath() { return QStringLiteral("/org/freedesktop/DBus"); }
    static QString nameOwnerChangedSignal() { return QStringLiteral("NameOwnerChanged"); }

    // Refers to the bus object's own connection, which is declared before the cache there and so
    // is destroyed after it.
    QDBusConnection &m_connection;
    bool m_listening = false;
    quint64 m_epoch = 0;
    QHash<QString, Entry> m_entries;
};

std::unique_ptr<MediaPlayerBus> MediaPlayerBus::create()
{
    return std::make_unique<MprisMediaPlayerBus>(QDBusConnection::sessionBus());
}

MprisMediaPlayerBus::MprisMediaPlayerBus(QDBusConnection connection) : m_connection(std::move(connection)) {}

// Defined here because the cache type is complete only in this file, and the unique_ptr needs that
// to delete it.
MprisMediaPlayerBus::~MprisMediaPlayerBus() = default;

QStringList MprisMediaPlayerBus::cachedTrackPlayers() const
{
    // The cache is created by the first status read; until then the list is empty.
    return m_tracks ? m_tracks->players() : QStringList();
}

// The reply and the Scheduler's timeout race, and whichever comes first calls done. Both callbacks
// share one Pending record, whose answered flag makes the loser do nothing.
void MprisMediaPlayerBus::send(const QDBusMessage &message, QObject *context,
                               std::function<void(std::optional<QDBusMessage>)> done) const
{
    struct Pending {
        bool answered = false;
        TaskHandle timeout;
        std::function<void(std::optional<QDBusMessage>)> done;
    };
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    // The watcher is a child of the context, so destroying the context destroys the watcher and
    // drops the reply.
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message, backstopTimeoutMs), context);
    pending->timeout = Scheduler::instance().after(callTimeout, context, [pending, watcher = QPointer(watcher)] {
        if (pending->answered)
            return;
        // Set before done runs, so a reply that arrives while the callback is still busy cannot
        // call it a second time.
        pending->answered = true;
        if (watcher)
            watcher->deleteLater();
        pending->done(std::nullopt);
    });
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [pending](QDBusPendingCallWatcher *w) {
        // The watcher is the sender of this very signal, so it must not be deleted directly.
        w->deleteLater();
        if (pending->answered)
            return;
        pending->answered = true;
        pending->timeout.cancel();
        const QDBusMessage reply = w->reply();
        // An error reply, for example from a player that has gone, looks the same to the caller as
        // a timeout.
        if (reply.type() == QDBusMessage::ReplyMessage)
            pending->done(reply);
        else
            pending->done(std::nullopt);
    });
}

void MprisMediaPlayerBus::listPlayers(QObject *context, std::function<void(std::optional<QStringList>)> done)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    send(call, context, [done = std::move(done)](std::optional<QDBusMessage> reply) {
        // nullopt means the names could not be read; an empty list means the bus answered and no
        // player is there.
        if (!reply || reply->arguments().isEmpty()) {
            done(std::nullopt);
            return;
        }
        QStringList players;
        for (const QString &name : reply->arguments().constFirst().toStringList()) {
            // A name that is nothing but the prefix identifies no player and is left out.
            if (name.startsWith(QLatin1String(servicePrefix)) && name.size() > int(qstrlen(servicePrefix)))
                players << name;
        }
        players.sort();
        done(players);
    });
}

namespace {

QVariantMap propertiesFromReply(const QDBusMessage &reply)
{
    if (reply.arguments().isEmpty())
        return {};
    return DBusCalls::plainValue(reply.arguments().constFirst()).toMap();
}

// The player's texts as far as they can be shown, cut here where they enter.
QString shownPlayerText(const QVariant &value)
{
    return ShownTextCap::capped(value.toString());
}

// The names, each cut, as many as fit together (joined by ", ") in what can
// be shown; the first always.
QStringList textList(const QVariant &value)
{
    // A single string in place of a list counts as one name.
    if (value.typeId() == QMetaType::QString)
        return {shownPlayerText(value)};
    QStringList texts;
    qsizetype length = 0;
    bool full = false;
    auto add = [&texts, &length, &full](const QString &text) {
        // The 2 stands for the ", " between names: after a name of 10 characters, one of 5 makes
        // 10 + 2 + 5 = 17.
        const qsizetype joined = texts.isEmpty() ? text.size() : length + 2 + text.size();
        // Once a name does not fit, all later ones are dropped too, even shorter ones, so the
        // result is the start of the list without gaps.
        if (full || (!texts.isEmpty() && joined > ShownTextCap::maximumLength)) {
            full = true;
            return;
        }
        texts << ShownTextCap::capped(text);
        // The first name is counted at its cut length, since it is accepted however long it is.
        length = texts.size() == 1 ? texts.constLast().size() : joined;
    };
    for (const QVariant &item : value.toList()) {
        if (item.typeId() == QMetaType::QString)
            add(item.toString());
    }
    if (texts.isEmpty() && value.typeId() == QMetaType::QStringList) {
        for (const QString &text : value.toStringList())
            add(text);
    }
    return texts;
}

} // namespace

// Works on partial input: a missing rate becomes 1, missing numbers become 0 and missing texts
// stay empty.
MediaPlayerStatus MprisMediaPlayerBus::statusFromProperties(const QVariantMap &properties)
{
    MediaPlayerStatus status;
    status.playbackStatus = properties.value(QStringLiteral("PlaybackStatus")).toString();
    status.rate = finiteNumber(properties.value(QStringLiteral("Rate")), 1);
    // MPRIS gives times in microseconds, so 93500000 becomes 93.5 seconds.
    status.positionSeconds = finiteNumber(properties.value(QStringLiteral("Position"))) / 1e6;
    const QVariantMap metadata = DBusCalls::plainValue(properties.value(QStringLiteral("Metadata"))).toMap();
    status.trackId = DBusCalls::plainValue(metadata.value(QStringLiteral("mpris:trackid"))).toString();
    status.title = shownPlayerText(metadata.value(QStringLiteral("xesam:title")));
    if (status.title.trimmed().isEmpty())
        status.title = ShownTextCap::capped(MprisNames::titleFromUrl(
            DBusCalls::plainValue(metadata.value(QStringLiteral("xesam:url"))).toString()));
    status.artists = textList(metadata.value(QStringLiteral("xesam:artist")));
    status.album = shownPlayerText(metadata.value(QStringLiteral("xesam:album")));
    status.lengthSeconds = finiteNumber(metadata.value(QStringLiteral("mpris:length"))) / 1e6;
    status.artUrl = metadata.value(QStringLiteral("mpris:artUrl")).toString();
    return status;
}

// Gives nullopt only when the call fails; properties the player does not offer leave their fields
// empty or false.
void MprisMediaPlayerBus::readIdentity(const QString &busName, QObject *context,
                                       std::function<void(std::optional<MediaPlayerIdentity>)> done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(busName, objectPath, propertiesInterface(),
                                                       QStringLiteral("GetAll"));
    call << rootInterface;
    send(call, context, [done = std::move(done)](std::optional<QDBusMessage> reply) {
        if (!reply) {
            done(std::nullopt);
            return;
        }
        const QVariantMap properties = propertiesFromReply(*reply);
        MediaPlayerIdentity identity;
        identity.desktopEntry = shownPlayerText(properties.value(QStringLiteral("DesktopEntry")));
        identity.identity = shownPlayerText(properties.value(QStringLiteral("Identity")));
        identity.hasTrackList = properties.value(QStringLiteral("HasTrackList")).toBool();
        done(identity);
    });
}

// The callbacks here and in readAll use this object, so the bus must outlive the calls it has
// under way.
void MprisMediaPlayerBus::readStatus(const QString &busName, QObject *context,
                                     std::function<void(std::optional<MediaPlayerStatus>)> done)
{
    // Created before anything is sent, so that the cache is already listening when the first read
    // goes out; readAll depends on it being there.
    if (!m_tracks)
        m_tracks = std::make_unique<MprisTrackCache>(m_connection);
    if (!m_tracks->find(busName)) {
        readAll(busName, context, std::move(done));
        return;
    }
    // The answer also shows who owns the name now, because a reply carries the unique name of the
    // connection that sent it.
    QDBusMessage get =
        QDBusMessage::createMethodCall(busName, objectPath, propertiesInterface(), QStringLiteral("Get"));
    get << playerInterface << QStringLiteral("PlaybackStatus");
    send(get, context, [this, busName, context, done = std::move(done)](std::optional<QDBusMessage> reply) mutable {
        // A failed call ends the read but leaves the kept track alone; only a signal or a
        // different owner removes it.
        if (!reply || reply->arguments().isEmpty()) {
            done(std::nullopt);
            return;
        }
        // Kept only while the same connection answers and has announced no
        // other track since (its announcement arrives before this answer).
        const std::optional<MprisTrackCache::Entry> kept = m_tracks->find(busName);
        // Looked up again because signals handled since the call was sent may have erased the
        // entry.
        if (!kept || kept->owner != reply->service()) {
            m_tracks->forget(busName);
            readAll(busName, context, std::move(done));
            return;
        }
        MediaPlayerStatus status = kept->status;
        status.playbackStatus = DBusCalls::plainValue(reply->arguments().constFirst()).toString();
        readPosition(busName, status, context, std::move(done));
    });
}

void MprisMediaPlayerBus::readAll(const QString &busName, QObject *context,
                                  std::function<void(std::optional<MediaPlayerStatus>)> done)
{
    QDBusMessage getAll = QDBusMessage::createMethodCall(busName, objectPath, propertiesInterface(),
                                                         QStringLiteral("GetAll"));
    getAll << playerInterface;
    // Taken before sending, so that an announcement handled before the reply shows up as a
    // different epoch in store().
    const quint64 epoch = m_tracks->epoch();
    send(getAll, context, [this, busName, context, epoch, done = std::move(done)](std::optional<QDBusMessage> reply) {
        if (!reply) {
            done(std::nullopt);
            return;
        }
        MediaPlayerStatus status = statusFromProperties(propertiesFromReply(*reply));
        // The status is stored before its position is refreshed; later reads ask for the position
        // anew.
        m_tracks->store(busName, epoch, {reply->service(), status});
        readPosition(busName, status, context, done);
    });
}

void MprisMediaPlayerBus::readPosition(const QString &busName, MediaPlayerStatus status, QObject *context,
                                       std::function<void(std::optional<MediaPlayerStatus>)> done)
{
    // The position is asked for on its own: players need not keep the one
    // in their property set current.
    QDBusMessage get =
        QDBusMessage::createMethodCall(busName, objectPath, propertiesInterface(), QStringLiteral("Get"));
    get << playerInterface << QStringLiteral("Position");
    send(get, context, [status, done = std::move(done)](std::optional<QDBusMessage> position) mutable {
        // If this call fails, done still gets the status, with the position it already held, and
        // not nullopt.
        if (position && !position->arguments().isEmpty())
            status.positionSeconds = finiteNumber(DBusCalls::plainValue(position->arguments().constFirst())) / 1e6;
        done(status);
    });
}

// True means that the player replied without an error, not that the command had a visible effect.
void MprisMediaPlayerBus::callPlayer(const QString &busName, const QString &method, const QVariantList &arguments,
                                     QObject *context, std::function<void(bool)> done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(busName, objectPath, playerInterface, method);
    call.setArguments(arguments);
    send(call, context, [done = std::move(done)](std::optional<QDBusMessage> reply) { done(reply.has_value()); });
}

// The caller owns the watch, and destroying it ends the subscriptions and lowers watchCount().
std::unique_ptr<MediaPlayerBus::Watch> MprisMediaPlayerBus::watch(QObject *context, std::function<void()> onChange)
{
    return std::make_unique<MprisWatch>(*this, context, std::move(onChange));
}

#include "MprisMediaPlayerBus.moc"
