#pragma once

#include "platform/PowerSource.h"

#include <QDBusConnection>
#include <QString>

// The battery as the kernel's power-supply class describes it:
// <root>/sys/class/power_supply/<name>/ with "type", "present", "scope",
// "capacity" (else "energy_now"/"energy_full" or "charge_now"/"charge_full"),
// "status" and, for adapters, "online". Batteries of attached devices (scope
// "Device": mice, keyboards, headsets) are not power sources of the machine.
class SysfsPowerSource final : public PowerSource {
public:
    explicit SysfsPowerSource(QString rootPath = QStringLiteral("/"));
    std::vector<PowerSourceDescription> powerSources() const override;

private:
    QString m_classPath;
};

// The battery as UPower's display device describes it (the combined battery
// that desktops show), with the daemon's "OnBattery" for the power state.
class UPowerPowerSource {
public:
    explicit UPowerPowerSource(QDBusConnection bus = QDBusConnection::systemBus(),
                               QString service = QStringLiteral("org.freedesktop.UPower"));
    // nullopt when UPower cannot be reached; otherwise its sources (empty when
    // it reports no battery).
    std::optional<std::vector<PowerSourceDescription>> read() const;

private:
    QDBusConnection m_bus;
    QString m_service;
};

// UPower when it runs, else the kernel's power-supply class.
class LinuxPowerSource final : public PowerSource {
public:
    explicit LinuxPowerSource(QString sysRootPath = QStringLiteral("/"),
                              QDBusConnection bus = QDBusConnection::systemBus());
    std::vector<PowerSourceDescription> powerSources() const override;

private:
    UPowerPowerSource m_upower;
    SysfsPowerSource m_sysfs;
};
