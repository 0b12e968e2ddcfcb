/*
 * Plays the location service over D-Bus with canned answers. Messages reach handle() through the
 * callback given to m_bus; it answers from the scripted state and returns false only for a
 * property method it does not know. Property traffic is dealt with first, then GetClient and
 * Start, and other calls get an empty success reply. The location path announced after Start leads
 * a client back into the property branch, where it reads the coordinates.
 */
#include "platform/testing/FakeGeoClue.h"

#include "platform/linux/DBusCalls.h"
#include "platform/linux/GeoClueNames.h"

#include <QDBusObjectPath>
#include <QDBusVariant>

using namespace GeoClueNames;

FakeGeoClue::FakeGeoClue(const QString &serviceName, QObject *parent)
    : QObject(parent), m_bus(QStringLiteral("fake-geoclue"), [this](const QDBusMessage &message) { return handle(message); })
{
    m_bus.start(serviceName, rootPath, true);
}

FakeGeoClue::~FakeGeoClue() = default;

void FakeGeoClue::quit()
{
    m_bus.quit();
}

void FakeGeoClue::setAvailableAccuracyLevel(uint level)
{
    // Stored before the signal goes out, so a client that reads the property in response gets the
    // level just announced.
    m_level = level;
    QDBusMessage signal =
        QDBusMessage::createSignal(managerPath, DBusCalls::propertiesInterface(), QStringLiteral("PropertiesChanged"));
    // The signal's three arguments are the interface, the changed values and the names of
    // properties changed without a value; the last list is empty because the new level is sent
    // along.
    signal << managerInterface << QVariantMap{{QStringLiteral("AvailableAccuracyLevel"), QVariant::fromValue(level)}}
           << QStringList();
    m_bus.send(signal);
}

QVariant FakeGeoClue::clientProperty(const QString &name) const
{
    return m_clientProperties.value(name);
}

bool FakeGeoClue::handle(const QDBusMessage &message)
{
    const QString path = message.path();
    const QString interface = message.interface();
    const QString member = message.member();
    const QVariantList args = message.arguments();

    if (interface == DBusCalls::propertiesInterface()) {
        // Get and Set pass the interface, then the name. GetAll passes only the interface, and
        // value(1) then yields an empty name instead of failing.
        const QString name = args.value(1).toString();
        if (member == QLatin1String("Set")) {
            m_calls << QStringLiteral("Set ") + name;
            // The value arrives wrapped in a D-Bus variant and is unwrapped here. Values are kept
            // by name alone, so a second client writing the same property replaces the first one's
            // value.
            m_clientProperties[name] = args.value(2).value<QDBusVariant>().variant();
            m_bus.send(message.createReply());
            return true;
        }
        // The object path decides which properties exist. On another path the map stays empty, so
        // GetAll returns nothing and Get answers with an error.
        QVariantMap properties;
        if (path == managerPath)
            properties = {{QStringLiteral("AvailableAccuracyLevel"), QVariant::fromValue(m_level)}};
        else if (path.startsWith(rootPath + QStringLiteral("/Location/")))
            properties = {{QStringLiteral("Latitude"), m_latitude},
                          {QStringLiteral("Longitude"), m_longitude},
                          {QStringLiteral("Accuracy"), 50.0}};
        if (member == QLatin1String("GetAll")) {
            m_calls << QStringLiteral("GetAll ") + args.value(0).toString();
            m_bus.send(message.createReply(QVariant::fromValue(properties)));
            return true;
        }
        if (member == QLatin1String("Get")) {
            m_calls << QStringLiteral("Get ") + name;
            if (!properties.contains(name)) {
                m_bus.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no property")));
                return true;
            }
            m_bus.send(message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name)))));
            return true;
        }
        return false;
    }

    m_calls << member;
    if (interface == managerInterface && member == QLatin1String("GetClient")) {
        // Counted up before use: the first client is /Client/1 under rootPath, the second
        // /Client/2.
        const QString client = rootPath + QStringLiteral("/Client/%1").arg(++m_clients);
        m_bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(client))));
        return true;
    }
    if (interface == clientInterface && member == QLatin1String("Start")) {
        switch (m_startAnswer) {
        case StartAnswer::position: {
            m_bus.send(message.createReply());
            // Sent after the reply, so the caller has its answer to Start before the position
            // arrives. The arguments are the old and the new location, with "/" for no old one.
            // The new path takes the number of the latest client, whichever client started; all
            // location paths give the same coordinates.
            QDBusMessage signal = QDBusMessage::createSignal(path, clientInterface, QStringLiteral("LocationUpdated"));
            signal << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))
                   << QVariant::fromValue(QDBusObjectPath(rootPath + QStringLiteral("/Location/%1").arg(m_clients)));
            m_bus.send(signal);
            break;
        }
        case StartAnswer::accessDenied:
            m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                       QStringLiteral("'com.personal.Tarrowin' disallowed")));
            break;
        case StartAnswer::error:
            m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                       QStringLiteral("no sources")));
            break;
        // Start succeeds but no LocationUpdated follows, so the caller has to give up by its own
        // timeout.
        case StartAnswer::silence: m_bus.send(message.createReply()); break;
        }
        return true;
    }
    m_bus.send(message.createReply());
    return true;
}
