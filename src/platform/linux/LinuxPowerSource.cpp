/*
 * Reports the machine's batteries and whether it runs on external power, from UPower or from the
 * kernel's sysfs files. The object handed to the application opens nothing until its first
 * reading, then keeps one combined source for later ones. That source asks UPower first and reads
 * sysfs only when UPower gives no usable answer. Each reading is made afresh and blocks the caller
 * while it lasts.
 */
#include "platform/linux/LinuxPowerSource.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

// Applies to each of the two property calls in UPowerPowerSource::read() separately, so together
// they may hold the caller for about two seconds.
constexpr int kBusTimeoutMs = 1000;

// A missing, unreadable or empty attribute gives an empty string, so callers can't tell these
// apart. Trimming removes the newline that sysfs puts after a value, without which comparisons
// such as "Battery" would fail.
QString readAttribute(const QString &folder, const char *name)
{
    QFile file(folder + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(4096)).trimmed();
}

std::optional<double> readNumber(const QString &folder, const char *name)
{
    const QString text = readAttribute(folder, name);
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Three results: "0" is false, any other number is true, and a missing or non-numeric attribute is
// nullopt.
std::optional<bool> readFlag(const QString &folder, const char *name)
{
    const auto value = readNumber(folder, name);
    if (!value)
        return std::nullopt;
    return *value != 0;
}

using State = PowerSourceDescription::State;

// The match is exact, including case. Any other text, or none, is unknown, which lets the adapters
// decide in powerSources().
State stateFromBatteryStatus(const QString &status)
{
    if (status == QLatin1String("Charging") || status == QLatin1String("Full")
        || status == QLatin1String("Not charging"))
        return State::acPower;
    if (status == QLatin1String("Discharging"))
        return State::batteryPower;
    return State::unknown;
}

// The machine's sources, reaching the system bus only at the first reading
// (made with the application, read once the island is on screen).
class DeferredLinuxPowerSource final : public PowerSource {
public:
    std::vector<PowerSourceDescription> powerSources() const override
    {
        // The reading is const, so the member is mutable; it is filled once and reused.
        if (!m_source)
            m_source.emplace();
        return m_source->powerSources();
    }

private:
    mutable std::optional<LinuxPowerSource> m_source;
};

} // namespace

std::unique_ptr<PowerSource> PowerSource::create()
{
    return std::make_unique<DeferredLinuxPowerSource>();
}

// ---------------------------------------------------------------------------

SysfsPowerSource::SysfsPowerSource(QString rootPath)
{
    if (rootPath.isEmpty())
        rootPath = QStringLiteral("/");
    m_classPath = QDir(rootPath).filePath(QStringLiteral("sys/class/power_supply"));
}

std::vector<PowerSourceDescription> SysfsPowerSource::powerSources() const
{
    const QDir dir(m_classPath);
    // Sorting by name keeps the batteries in the same order from one reading to the next.
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);

    // Adapters (mains, USB) tell whether external power is connected.
    std::optional<bool> adapterOnline;
    QStringList batteries;
    for (const QString &name : names) {
        const QString folder = dir.filePath(name);
        if (readAttribute(folder, "scope") == QLatin1String("Device"))
            continue;
        const QString type = readAttribute(folder, "type");
        if (type == QLatin1String("Battery")) {
            batteries.append(folder);
        } else if (const auto online = readFlag(folder, "online")) {
            // One connected adapter is enough: "online" 0 on the first and 1 on the second gives
            // true. The value stays unset when no adapter could be read, which is different from
            // all being offline.
            adapterOnline = adapterOnline.value_or(false) || *online;
        }
    }

    std::vector<PowerSourceDescription> sources;
    // A second pass, because a battery may sort before the adapter that its state depends on.
    for (const QString &folder : std::as_const(batteries)) {
        // Only an explicit 0 skips the battery: an empty optional doesn't equal false, so a
        // battery without this attribute is kept.
        if (readFlag(folder, "present") == false)
            continue;
        PowerSourceDescription source;
        // The first pair that can be read wins, and the two numbers always share a unit. With
        // energy_now at 30000000 and energy_full at 40000000 the battery is at 75 percent, while
        // "capacity" is already a percentage.
        if (const auto capacity = readNumber(folder, "capacity")) {
            source.currentCapacity = capacity;
            source.maxCapacity = 100;
        } else if (const auto full = readNumber(folder, "energy_full")) {
            source.currentCapacity = readNumber(folder, "energy_now");
            source.maxCapacity = full;
        } else if (const auto fullCharge = readNumber(folder, "charge_full")) {
            source.currentCapacity = readNumber(folder, "charge_now");
            source.maxCapacity = fullCharge;
        }
        source.state = stateFromBatteryStatus(readAttribute(folder, "status"));
        // The battery's own status comes first: one that says "Discharging" counts as battery
        // power even with an adapter online. With neither status nor adapter the state stays
        // unknown.
        if (source.state == State::unknown && adapterOnline)
            source.state = *adapterOnline ? State::acPower : State::batteryPower;
        sources.push_back(source);
    }
    return sources;
}

// ---------------------------------------------------------------------------

UPowerPowerSource::UPowerPowerSource(QDBusConnection bus, QString service)
    : m_bus(std::move(bus)), m_service(std::move(service))
{
}

// Nullopt and an empty list mean different things to the caller: the first sends it on to sysfs,
// the second is a final answer of no battery.
std::optional<std::vector<PowerSourceDescription>> UPowerPowerSource::read() const
{
    if (!m_bus.isConnected())
        return std::nullopt;
    QDBusConnectionInterface *busInterface = m_bus.interface();
    if (!busInterface || !busInterface->isServiceRegistered(m_service).value())
        return std::nullopt;

    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    QDBusMessage getAll = QDBusMessage::createMethodCall(
        m_service, QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"), properties,
        QStringLiteral("GetAll"));
    getAll << QStringLiteral("org.freedesktop.UPower.Device");
    const QDBusMessage reply = m_bus.call(getAll, QDBus::Block, kBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariantMap device = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    if (device.isEmpty())
        return std::nullopt;

    std::vector<PowerSourceDescription> sources;
    // A reply without this property reads as false and so counts as no battery.
    if (!device.value(QStringLiteral("IsPresent")).toBool())
        return sources;

    PowerSourceDescription source;
    bool ok = false;
    const double percentage = device.value(QStringLiteral("Percentage")).toDouble(&ok);
    // A missing or unusable percentage leaves both capacities as they were, yet the source is
    // still reported for its power state.
    if (ok && std::isfinite(percentage)) {
        source.currentCapacity = percentage;
        source.maxCapacity = 100;
    }

    // The daemon's OnBattery covers every adapter; the device state is the
    // fallback (1 charging, 4 fully charged, 5 pending charge; 2 discharging,
    // 3 empty, 6 pending discharge).
    QDBusMessage get = QDBusMessage::createMethodCall(m_service, QStringLiteral("/org/freedesktop/UPower"),
                                                      properties, QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.UPower") << QStringLiteral("OnBattery");
    const QDBusMessage onBatteryReply = m_bus.call(get, QDBus::Block, kBusTimeoutMs);
    QVariant onBattery;
    if (onBatteryReply.type() == QDBusMessage::ReplyMessage && !onBatteryReply.arguments().isEmpty())
        onBattery = qdbus_cast<QDBusVariant>(onBatteryReply.arguments().constFirst()).variant();
    // The type is checked first because an invalid variant converts to false, which would turn a
    // failed call into external power.
    if (onBattery.typeId() == QMetaType::Bool) {
        source.state = onBattery.toBool() ? State::batteryPower : State::acPower;
    } else {
        // A missing state reads as 0 and falls to the default, which leaves the source's initial
        // state alone.
        switch (device.value(QStringLiteral("State")).toUInt()) {
        case 1:
        case 4:
        case 5:
            source.state = State::acPower;
            break;
        case 2:
        case 3:
        case 6:
            source.state = State::batteryPower;
            break;
        default:
            break;
        }
    }
    sources.push_back(source);
    return sources;
}

// ---------------------------------------------------------------------------

LinuxPowerSource::LinuxPowerSource(QString sysRootPath, QDBusConnection bus)
    : m_upower(std::move(bus)), m_sysfs(std::move(sysRootPath))
{
}

std::vector<PowerSourceDescription> LinuxPowerSource::powerSources() const
{
    // Tests whether there was an answer, not whether it holds anything: an empty list is returned
    // as it is.
    if (auto sources = m_upower.read())
        return *sources;
    return m_sysfs.powerSources();
}
