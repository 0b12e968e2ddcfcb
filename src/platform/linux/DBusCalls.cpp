/*
 * Sends D-Bus calls without blocking and turns the values that come back into ordinary Qt ones. A
 * reply arrives through the event loop as a whole message, from which the caller takes arguments
 * and strips the QtDBus wrapper types. The helpers share no changing state. A failed call reaches
 * the same handler as a good one, so a handler has to test the message type before it reads
 * arguments.
 */
#include "platform/linux/DBusCalls.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace DBusCalls {

const QString &propertiesInterface()
{
    static const QString name = QStringLiteral("org.freedesktop.DBus.Properties");
    return name;
}

void whenAnswered(const QDBusConnection &bus, const QDBusMessage &call, QObject *context,
                  std::function<void(const QDBusMessage &reply)> handle, int timeoutMs)
{
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs), context);
    // With a null context the watcher itself is the connection's context object, and only the
    // deleteLater() below frees it.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context ? context : watcher,
                     [handle = std::move(handle)](QDBusPendingCallWatcher *w) {
                         // A plain delete here would destroy the watcher while it is still
                         // emitting finished.
                         w->deleteLater();
                         handle(w->reply());
                     });
}

QVariant unwrapped(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

QVariant plainValue(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return plainValue(value.value<QDBusVariant>().variant());
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value;
    // Const selects QtDBus's reading overloads; on a non-const argument beginMapEntry() would be
    // the writing one. Each asVariant() moves the read position on, so a key must be taken before
    // its value.
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentType() == QDBusArgument::MapType) {
        QVariantMap map;
        argument.beginMap();
        // Values of any type (a{sv}, a{ss}, …): read each as what it is.
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            const QString key = plainValue(argument.asVariant()).toString();
            const QVariant item = plainValue(argument.asVariant());
            argument.endMapEntry();
            map.insert(key, item);
        }
        argument.endMap();
        return map;
    }
    if (argument.currentType() == QDBusArgument::ArrayType) {
        QVariantList list;
        argument.beginArray();
        // Elements of any type (ao, as, aa{sv}, av), not only variants.
        while (!argument.atEnd())
            list << plainValue(argument.asVariant());
        argument.endArray();
        return list;
    }
    return argument.asVariant();
}

bool isMissingService(const QDBusError &error)
{
    // Other failures, such as a timeout, give false: the service may well exist.
    const QString name = error.name();
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
        || name == QLatin1String("org.freedesktop.DBus.Error.Spawn.ServiceNotFound");
}

} // namespace DBusCalls
