/*
 * Reads and sets the desktop's accessibility switch, the `IsEnabled` property on the session bus,
 * through the standard D-Bus properties interface. Nothing is cached: each call asks the bus again
 * and blocks until the answer or the timeout.
 */
#include "platform/AccessibilityBusStatus.h"

#include "platform/linux/DBusCalls.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

const QString busService = QStringLiteral("org.a11y.Bus");
const QString busPath = QStringLiteral("/org/a11y/bus");
const QString statusInterface = QStringLiteral("org.a11y.Status");
// Bounds each call, since the calling thread waits for it.
constexpr int callTimeoutMilliseconds = 500;

class DBusAccessibilityBusStatus final : public AccessibilityBusStatus {
public:
    bool isEnabled() override
    {
        QDBusMessage call = QDBusMessage::createMethodCall(busService, busPath, DBusCalls::propertiesInterface(),
                                                          QStringLiteral("Get"));
        call << statusInterface << QStringLiteral("IsEnabled");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, callTimeoutMilliseconds);
        // An error, a timeout and an absent service all read as "not enabled".
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
    }

    bool enable() override
    {
        QDBusMessage call = QDBusMessage::createMethodCall(busService, busPath, DBusCalls::propertiesInterface(),
                                                          QStringLiteral("Set"));
        // `Set` takes its value as a variant; a bare bool would go out with another signature.
        call << statusInterface << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, callTimeoutMilliseconds);
        // True means that the call was accepted; the property is not read back.
        return reply.type() == QDBusMessage::ReplyMessage;
    }
};

} // namespace

std::unique_ptr<AccessibilityBusStatus> AccessibilityBusStatus::create()
{
    return std::make_unique<DBusAccessibilityBusStatus>();
}
