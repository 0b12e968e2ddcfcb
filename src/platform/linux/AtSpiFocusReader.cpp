#include "platform/linux/AtSpiFocusReader.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");

// AT-SPI state bits.
constexpr int stateEditable = 7;
constexpr int stateEnabled = 8;
constexpr int stateFocused = 12;
constexpr int stateSensitive = 24;
constexpr int stateShowing = 25;
// Objects visited before giving up on a huge tree.
constexpr int maximumVisitedObjects = 4000;

struct ObjectRef {
    QString service;
    QString path;
};

class Deadline {
public:
    explicit Deadline(double seconds) : m_budget(qint64(seconds * 1000)) { m_timer.start(); }
    int remaining() const { return int(std::max<qint64>(0, m_budget - m_timer.elapsed())); }
    bool expired() const { return remaining() <= 0; }

private:
    QElapsedTimer m_timer;
    qint64 m_budget;
};

std::optional<QDBusConnection> accessibilityBus(const Deadline &deadline)
{
    static std::optional<QDBusConnection> cached;
    if (cached && cached->isConnected())
        return cached;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, std::max(deadline.remaining(), 1));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QString address = reply.arguments().first().toString();
    if (address.isEmpty())
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("tarrowin-accessibility"));
    if (!bus.isConnected())
        return std::nullopt;
    cached = bus;
    return cached;
}

std::optional<QDBusMessage> call(QDBusConnection &bus, const ObjectRef &object, const QString &interface,
                                 const QString &method, const QVariantList &arguments, const Deadline &deadline)
{
    if (deadline.expired())
        return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = bus.call(message, QDBus::Block, std::max(deadline.remaining(), 1));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply;
}

ObjectRef readReference(const QDBusArgument &argument)
{
    ObjectRef ref;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> ref.service >> path;
    argument.endStructure();
    ref.path = path.path();
    return ref;
}

QList<ObjectRef> children(QDBusConnection &bus, const ObjectRef &object, const Deadline &deadline)
{
    QList<ObjectRef> result;
    const std::optional<QDBusMessage> reply =
        call(bus, object, accessibleInterface, QStringLiteral("GetChildren"), {}, deadline);
    if (!reply)
        return result;
    const QDBusArgument argument = reply->arguments().first().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd())
        result.append(readReference(argument));
    argument.endArray();
    return result;
}

std::optional<quint64> states(QDBusConnection &bus, const ObjectRef &object, const Deadline &deadline)
{
    const std::optional<QDBusMessage> reply =
        call(bus, object, accessibleInterface, QStringLiteral("GetState"), {}, deadline);
    if (!reply)
        return std::nullopt;
    const QList<uint> words = qdbus_cast<QList<uint>>(reply->arguments().first());
    quint64 bits = 0;
    for (int i = 0; i < words.size() && i < 2; ++i)
        bits |= quint64(words.at(i)) << (32 * i);
    return bits;
}

bool has(quint64 bits, int state)
{
    return bits & (quint64(1) << state);
}

AccessibleElementInfo describe(QDBusConnection &bus, const ObjectRef &object, quint64 bits, const Deadline &deadline)
{
    AccessibleElementInfo info;
    info.isEnabled = has(bits, stateEnabled) && has(bits, stateSensitive);
    info.isEditable = has(bits, stateEditable);
    if (const auto role = call(bus, object, accessibleInterface, QStringLiteral("GetRoleName"), {}, deadline))
        info.role = role->arguments().first().toString();
    if (const auto interfaces = call(bus, object, accessibleInterface, QStringLiteral("GetInterfaces"), {}, deadline))
        info.hasEditableText = qdbus_cast<QStringList>(interfaces->arguments().first())
                                   .contains(QStringLiteral("org.a11y.atspi.EditableText"));
    return info;
}

std::optional<ObjectRef> parentOf(QDBusConnection &bus, const ObjectRef &object, const Deadline &deadline)
{
    const auto reply = call(bus, object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                            {accessibleInterface, QStringLiteral("Parent")}, deadline);
    if (!reply)
        return std::nullopt;
    const QVariant value = reply->arguments().first().value<QDBusVariant>().variant();
    if (!value.canConvert<QDBusArgument>())
        return std::nullopt;
    ObjectRef parent = readReference(value.value<QDBusArgument>());
    if (parent.service.isEmpty() || parent.path == QLatin1String("/org/a11y/atspi/null"))
        return std::nullopt;
    return parent;
}

std::optional<qint64> processIdOf(QDBusConnection &bus, const QString &service, const Deadline &deadline)
{
    const auto reply = call(bus, {QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")},
                            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"),
                            {service}, deadline);
    if (!reply)
        return std::nullopt;
    return reply->arguments().first().toLongLong();
}

} // namespace

namespace AtSpiFocusReader {

std::optional<FocusedAccessible> focusedAccessible(qint64 processId, double timeoutSeconds)
{
    // Reaching the accessibility bus (once; it may have to be started) has
    // its own second; the questions share `timeoutSeconds`.
    std::optional<QDBusConnection> connection = accessibilityBus(Deadline(1.0));
    const Deadline deadline(timeoutSeconds);
    if (!connection)
        return std::nullopt;
    QDBusConnection &bus = *connection;
    const ObjectRef registry{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
    std::optional<ObjectRef> application;
    for (const ObjectRef &candidate : children(bus, registry, deadline)) {
        if (processIdOf(bus, candidate.service, deadline) == processId) {
            application = candidate;
            break;
        }
    }
    if (!application)
        return std::nullopt;

    QList<ObjectRef> pending = {*application};
    int visited = 0;
    while (!pending.isEmpty() && !deadline.expired() && visited < maximumVisitedObjects) {
        const ObjectRef object = pending.takeLast();
        ++visited;
        const bool isRoot = object.path == application->path;
        const std::optional<quint64> bits = isRoot ? std::optional<quint64>(0) : states(bus, object, deadline);
        if (!bits)
            continue;
        if (has(*bits, stateFocused)) {
            FocusedAccessible focused;
            focused.element = describe(bus, object, *bits, deadline);
            if (const std::optional<ObjectRef> parent = parentOf(bus, object, deadline)) {
                if (const std::optional<quint64> parentBits = states(bus, *parent, deadline))
                    focused.parent = describe(bus, *parent, *parentBits, deadline);
            }
            return focused;
        }
        if (!isRoot && !has(*bits, stateShowing))
            continue;
        QList<ObjectRef> next = children(bus, object, deadline);
        // Depth first, in the children's order.
        for (auto it = next.crbegin(); it != next.crend(); ++it) {
            if (it->service == object.service)
                pending.append(*it);
        }
    }
    return std::nullopt;
}

} // namespace AtSpiFocusReader
