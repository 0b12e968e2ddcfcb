/*
 * Finds the computer's position through GeoClue on D-Bus and tracks whether the service can be
 * used. The source keeps three facts that may each be unknown: whether the service runs, whether
 * the bus can start it, and its accuracy level; availability is worked out from them. A request
 * reads the level, obtains a client, sets it up, starts it, waits for the first location signal
 * and reads that object. Each way out of a request goes through one finishing step, which stops
 * the client and answers all waiting callers.
 */
#include "platform/linux/GeoClueLocationSource.h"

#include "platform/linux/DBusCalls.h"
#include "platform/linux/GeoClueNames.h"

#include "foundation/AppIdentity.h"
#include "foundation/Scheduler.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QPointer>

#include <cmath>
#include <vector>

namespace {
using namespace GeoClueNames;
const QString levelProperty = QStringLiteral("AvailableAccuracyLevel");

using DBusCalls::isMissingService;
using DBusCalls::propertiesInterface;
using DBusCalls::unwrapped;
using DBusCalls::whenAnswered;
} // namespace

// One request: its GeoClue client, time-out and answer.
class GeoClueLocationSource::Request final : public QObject {
    Q_OBJECT
public:
    // The source is the parent, so a request cannot outlive the object its reference points to.
    Request(GeoClueLocationSource &source, QObject *context, std::function<void(LocationResult)> done)
        : QObject(&source), m_source(source)
    {
        join(context, std::move(done));
    }

    bool isFinished() const { return m_finished; }
    // Another caller waiting for the same answer (one pending `Start`).
    void join(QObject *context, std::function<void(LocationResult)> done)
    {
        // A QPointer is null both when no context was given and when the context has been
        // destroyed, so the first case is noted separately: a caller without a context is still
        // answered, one whose context is gone is not.
        m_waiters.push_back({context, context != nullptr, std::move(done)});
    }

    void start()
    {
        // Set before the first call, so one time-out covers the whole chain of calls and the wait
        // for the signal. TaskSlot holds it until finish() cancels it.
        m_timeout.set(Scheduler::instance().after(fixTimeout, this, [this] {
            LocationResult silent;
            silent.timedOut = true;
            finish(silent);
        }));
        QDBusMessage get = QDBusMessage::createMethodCall(m_source.m_service, managerPath, propertiesInterface(),
                                                          QStringLiteral("Get"));
        get << managerInterface << levelProperty;
        whenAnswered(m_source.m_bus, get, this, [this](const QDBusMessage &reply) {
            if (reply.type() == QDBusMessage::ErrorMessage) {
                // A service that does not exist is told apart from one that answered with an
                // error.
                finish({{}, isMissingService(QDBusError(reply)) ? LocationError::unavailable : LocationError::failed});
                return;
            }
            bool ok = false;
            // A level that cannot be read as a number is neither stored nor taken for "off"; the
            // request simply goes on to ask for a client.
            const uint level = unwrapped(reply.arguments().value(0)).toUInt(&ok);
            if (ok)
                m_source.setLevel(level);
            if (ok && level == 0) {
                // Level 0 means location services are switched off, so no client is created.
                finish({{}, LocationError::servicesOff});
                return;
            }
            getClient();
        });
    }

    void finish(LocationResult result)
    {
        // The time-out, a failed reply and a finished reading can each end the request; the first
        // one wins and later ones do nothing.
        if (m_finished)
            return;
        m_finished = true;
        m_timeout.cancel();
        // The path is empty when the request ended before a client was obtained, and there is then
        // nothing to stop or delete. The replies to these two calls are not awaited.
        if (!m_clientPath.isEmpty()) {
            m_source.m_bus.disconnect(m_source.m_service, m_clientPath, clientInterface,
                                      QStringLiteral("LocationUpdated"), this,
                                      SLOT(onLocationUpdated(QDBusObjectPath, QDBusObjectPath)));
            m_source.m_bus.asyncCall(QDBusMessage::createMethodCall(m_source.m_service, m_clientPath, clientInterface,
                                                                    QStringLiteral("Stop")));
            QDBusMessage remove = QDBusMessage::createMethodCall(m_source.m_service, managerPath, managerInterface,
                                                                 QStringLiteral("DeleteClient"));
            remove << QVariant::fromValue(QDBusObjectPath(m_clientPath));
            m_source.m_bus.asyncCall(remove);
        }
        if (result.fix)
            m_source.rememberFix(*result.fix);
        // A request refused straight away never became the pending one, so the pointer is cleared
        // only if it points here. Once cleared, a new call starts a new request.
        if (m_source.m_pending == this)
            m_source.m_pending = nullptr;
        for (Waiter &waiter : m_waiters) {
            // Callbacks run in a later turn, so a caller is never called back from inside
            // requestLocation(). The waiter and the result are held by the task itself, since this
            // request may be deleted by then.
            Scheduler::instance().nextTurn(nullptr, [waiter = std::move(waiter), result] {
                if (waiter.hadContext && !waiter.context)
                    return;
                if (waiter.done)
                    waiter.done(result);
            });
        }
        m_waiters.clear();
        // finish() is called from this object's own reply handlers, so deleting it at once would
        // pull it away beneath them.
        deleteLater();
    }

public slots:
    void onLocationUpdated(const QDBusObjectPath &, const QDBusObjectPath &newLocation) { readLocation(newLocation.path()); }

private:
    void getClient()
    {
        whenAnswered(m_source.m_bus,
                     QDBusMessage::createMethodCall(m_source.m_service, managerPath, managerInterface,
                                                    QStringLiteral("GetClient")),
                     this, [this](const QDBusMessage &reply) {
                         // An error reply holds no object path, which leaves this one empty; an
                         // empty path in a normal reply counts as a failure too.
                         const QDBusObjectPath path = reply.arguments().value(0).value<QDBusObjectPath>();
                         if (reply.type() == QDBusMessage::ErrorMessage || path.path().isEmpty()) {
                             finish({{}, QDBusError(reply).name()
                                                 == QLatin1String("org.freedesktop.DBus.Error.AccessDenied")
                                             ? LocationError::notAuthorized
                                             : LocationError::failed});
                             return;
                         }
                         m_clientPath = path.path();
                         startClient();
                     });
    }

    void setClientProperty(const QString &name, const QVariant &value)
    {
        QDBusMessage set = QDBusMessage::createMethodCall(m_source.m_service, m_clientPath, propertiesInterface(),
                                                          QStringLiteral("Set"));
        // Set takes a D-Bus variant as its last argument; without the QDBusVariant wrapper the
        // bare value would be sent and the signature would not match.
        set << clientInterface << name << QVariant::fromValue(QDBusVariant(value));
        m_source.m_bus.asyncCall(set);
    }

    void startClient()
    {
        // Connected before Start is sent, so that the first update cannot be missed. The two
        // properties also have to go out before Start; their replies need no waiting, because
        // messages from one connection to one receiver keep their order.
        m_source.m_bus.connect(m_source.m_service, m_clientPath, clientInterface, QStringLiteral("LocationUpdated"),
                               this, SLOT(onLocationUpdated(QDBusObjectPath, QDBusObjectPath)));
        setClientProperty(QStringLiteral("DesktopId"), QString::fromLatin1(AppIdentity::applicationId));
        setClientProperty(QStringLiteral("RequestedAccuracyLevel"), QVariant::fromValue(streetAccuracyLevel));
        whenAnswered(m_source.m_bus,
                     QDBusMessage::createMethodCall(m_source.m_service, m_clientPath, clientInterface,
                                                    QStringLiteral("Start")),
                     this, [this](const QDBusMessage &reply) {
                         if (reply.type() != QDBusMessage::ErrorMessage)
                             return; // the position follows as LocationUpdated
                         finish({{}, QDBusError(reply).name()
                                             == QLatin1String("org.freedesktop.DBus.Error.AccessDenied")
                                         ? LocationError::notAuthorized
                                         : LocationError::failed});
                     });
    }

    void readLocation(const QString &path)
    {
        // One request gives one fix: the first update is read, and further signals that arrive
        // during or after that reading are ignored.
        if (m_finished || m_readingLocation)
            return;
        m_readingLocation = true;
        QDBusMessage getAll =
            QDBusMessage::createMethodCall(m_source.m_service, path, propertiesInterface(), QStringLiteral("GetAll"));
        getAll << locationInterface;
        whenAnswered(m_source.m_bus, getAll, this, [this](const QDBusMessage &reply) {
            const QVariantMap values = qdbus_cast<QVariantMap>(reply.arguments().value(0));
            bool latOk = false;
            bool lonOk = false;
            const double latitude = unwrapped(values.value(QStringLiteral("Latitude"))).toDouble(&latOk);
            const double longitude = unwrapped(values.value(QStringLiteral("Longitude"))).toDouble(&lonOk);
            // The finite tests are needed because NaN compares false with everything and would
            // pass the range tests. The limits themselves are valid: latitude 90 is accepted, 90.5
            // is refused.
            if (reply.type() == QDBusMessage::ErrorMessage || !latOk || !lonOk || !std::isfinite(latitude)
                || !std::isfinite(longitude) || std::abs(latitude) > 90 || std::abs(longitude) > 180) {
                finish({{}, LocationError::failed});
                return;
            }
            LocationFix fix{latitude, longitude};
            bool accuracyOk = false;
            const double accuracy = unwrapped(values.value(QStringLiteral("Accuracy"))).toDouble(&accuracyOk);
            // A missing, negative or infinite accuracy does not spoil the fix; the field just
            // keeps its initial value.
            if (accuracyOk && std::isfinite(accuracy) && accuracy >= 0)
                fix.horizontalAccuracy = accuracy;
            fix.timestamp = fixTime(values.value(QStringLiteral("Timestamp")));
            finish({fix, LocationError::failed});
        });
    }

    // GeoClue's (seconds, microseconds) since 1970; the time of reading
    // when it sent none.
    static double fixTime(const QVariant &value)
    {
        const QVariant inner = unwrapped(value);
        // Qt hands over a structure inside a variant undecoded, as a QDBusArgument that must be
        // read field by field in the order sent.
        if (inner.userType() == qMetaTypeId<QDBusArgument>()) {
            const QDBusArgument argument = inner.value<QDBusArgument>();
            quint64 seconds = 0;
            quint64 microseconds = 0;
            argument.beginStructure();
            argument >> seconds >> microseconds;
            argument.endStructure();
            // The pair (1700000000, 500000) gives 1700000000.5. Zero seconds counts as no time
            // sent and falls through to the clock.
            if (seconds > 0)
                return double(seconds) + double(microseconds) / 1e6;
        }
        // Milliseconds divided by 1000, so both ways out return seconds.
        return double(Scheduler::instance().wallClock().toMSecsSinceEpoch()) / 1000.0;
    }

    struct Waiter {
        QPointer<QObject> context;
        bool hadContext = false;
        std::function<void(LocationResult)> done;
    };

    // Valid for the request's whole life, as the source is its parent.
    GeoClueLocationSource &m_source;
    std::vector<Waiter> m_waiters;
    TaskSlot m_timeout;
    // Empty until GetClient has answered; finish() uses this to tell whether there is a client to
    // clean up.
    QString m_clientPath;
    bool m_finished = false;
    bool m_readingLocation = false;
};

GeoClueLocationSource::GeoClueLocationSource(QDBusConnection bus, QString service, QObject *parent)
    : LocationSource(parent), m_bus(std::move(bus)), m_service(std::move(service))
{
    // Without a bus nothing is watched or asked, and availability() answers unavailable.
    if (!m_bus.isConnected())
        return;
    // The watcher is set up before the current owner is asked for, so a service that starts or
    // stops in between is not missed.
    m_watcher = new QDBusServiceWatcher(m_service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) { setOwned(!newOwner.isEmpty()); });
    m_bus.connect(m_service, managerPath, propertiesInterface(), QStringLiteral("PropertiesChanged"), this,
                  SLOT(onManagerPropertiesChanged(QString, QVariantMap, QStringList)));

    QDBusMessage hasOwner = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    hasOwner << m_service;
    whenAnswered(m_bus, hasOwner, this, [this](const QDBusMessage &reply) {
        // If the watcher has already reported a change, its news stands and this answer is
        // dropped.
        if (reply.type() != QDBusMessage::ErrorMessage && !m_owned.has_value())
            setOwned(reply.arguments().value(0).toBool());
    });
    whenAnswered(m_bus,
                 QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus"),
                                                QStringLiteral("ListActivatableNames")),
                 this, [this](const QDBusMessage &reply) {
                     // After an error the fact stays unknown, and availability() then does not
                     // rule the service out.
                     if (reply.type() != QDBusMessage::ErrorMessage)
                         setActivatable(reply.arguments().value(0).toStringList().contains(m_service));
                 });
}

GeoClueLocationSource::~GeoClueLocationSource() = default;

LocationSource::Availability GeoClueLocationSource::availability() const
{
    if (!m_bus.isConnected())
        return Availability::unavailable;
    // An optional without a value equals neither true nor false, so an unanswered question passes
    // both tests and ends as unknown.
    if (m_owned == true) {
        if (!m_level)
            return Availability::unknown;
        return *m_level == 0 ? Availability::servicesOff : Availability::available;
    }
    // Both facts must be known to be false. A stopped service that the bus can start gives
    // unknown, because its level can only be learned by starting it.
    if (m_owned == false && m_activatable == false)
        return Availability::unavailable;
    return Availability::unknown;
}

void GeoClueLocationSource::requestLocation(QObject *context, std::function<void(LocationResult)> done)
{
    // A request already waiting for GeoClue (and perhaps for the user's
    // consent) answers this caller too: one `Start` at a time.
    if (m_pending && !m_pending->isFinished()) {
        m_pending->join(context, std::move(done));
        return;
    }
    // A request is made even when the answer is already known, so that a refusal reaches the
    // caller through finish() like any other result, in a later turn. Unknown availability goes
    // ahead and lets the service decide.
    auto *request = new Request(*this, context, std::move(done));
    switch (availability()) {
    case Availability::unavailable: request->finish({{}, LocationError::unavailable}); return;
    case Availability::servicesOff: request->finish({{}, LocationError::servicesOff}); return;
    default: break;
    }
    m_pending = request;
    request->start();
}

void GeoClueLocationSource::onManagerPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                                       const QStringList &invalidated)
{
    if (interface != managerInterface)
        return;
    // The new value came with the signal, so no call is needed. Raising the generation makes a
    // read still under way outdated, and its older answer is dropped.
    if (changed.contains(levelProperty)) {
        bool ok = false;
        const uint level = unwrapped(changed.value(levelProperty)).toUInt(&ok);
        ++m_levelGeneration;
        setLevel(ok ? std::optional<uint>(level) : std::nullopt);
    } else if (invalidated.contains(levelProperty)) {
        readAccuracyLevel();
    }
}

void GeoClueLocationSource::readAccuracyLevel()
{
    // Only the latest read may store its answer: if this one is number 4 and a signal raises the
    // counter to 5, the reply to 4 is ignored.
    const quint64 generation = ++m_levelGeneration;
    QDBusMessage get =
        QDBusMessage::createMethodCall(m_service, managerPath, propertiesInterface(), QStringLiteral("Get"));
    get << managerInterface << levelProperty;
    whenAnswered(m_bus, get, this, [this, generation](const QDBusMessage &reply) {
        if (generation != m_levelGeneration)
            return;
        bool ok = false;
        const uint level = unwrapped(reply.arguments().value(0)).toUInt(&ok);
        // An error or an unreadable value clears the level, which makes availability unknown
        // again.
        setLevel(reply.type() != QDBusMessage::ErrorMessage && ok ? std::optional<uint>(level) : std::nullopt);
    });
}

void GeoClueLocationSource::setOwned(bool owned)
{
    const Availability before = availability();
    m_owned = owned;
    if (owned) {
        readAccuracyLevel(); // only a running service is asked: asking would start it
    } else {
        // A service that has gone has no level, and the raised generation keeps a late reply from
        // it from setting one.
        ++m_levelGeneration;
        m_level.reset();
    }
    if (availability() != before)
        emit availabilityChanged();
}

void GeoClueLocationSource::setLevel(std::optional<uint> level)
{
    const Availability before = availability();
    m_level = level;
    // The signal follows the derived state, not the raw value: going from one nonzero level to
    // another while the service runs emits nothing.
    if (availability() != before)
        emit availabilityChanged();
}

void GeoClueLocationSource::setActivatable(std::optional<bool> activatable)
{
    const Availability before = availability();
    m_activatable = activatable;
    if (availability() != before)
        emit availabilityChanged();
}

std::unique_ptr<LocationSource> LocationSource::create()
{
    // GeoClue offers its service on the system bus, not the session bus.
    return std::make_unique<GeoClueLocationSource>(QDBusConnection::systemBus());
}

#include "GeoClueLocationSource.moc"
