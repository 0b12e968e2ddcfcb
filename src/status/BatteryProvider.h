#pragma once

#include "foundation/Scheduler.h"
#include "platform/PowerSource.h"

#include <QObject>

#include <optional>

// The battery charge and whether the machine runs on external power.
struct BatterySnapshot {
    // Charge of the first power source that reports a capacity, 0 to 100;
    // absent when there is none.
    std::optional<qint64> percent;
    // True on external power, also when the battery is full.
    bool isCharging = false;

    friend bool operator==(const BatterySnapshot &, const BatterySnapshot &) = default;
};

// Publishes the battery reading. Polls every 30 seconds while started; a
// reading that did not change publishes nothing. Main thread only.
class BatteryProvider : public QObject {
    Q_OBJECT
public:
    // Reads nothing yet; `source` (not owned) is what it reads. Without one
    // (the settings preview's) a refresh reads nothing.
    explicit BatteryProvider(std::optional<BatterySnapshot> initialSnapshot = std::nullopt,
                             PowerSource *source = nullptr, QObject *parent = nullptr);

    const BatterySnapshot &snapshot() const { return m_snapshot; }
    bool isPolling() const { return m_polling; }

    // Refreshes at once, then every 30 seconds until stopped. Starting a
    // polling provider only refreshes.
    void start();
    // Ends the polling; the snapshot keeps its last value.
    void stop();
    // Reads and publishes now.
    void refresh();

    static constexpr double pollInterval = 30;

    // The reading of `source`: the first source whose maximum capacity is at
    // least 1 and whose capacities are finite gives the percent (current of
    // maximum, rounded halves away from zero, clamped to 0…100) and the
    // charging flag; later sources are not looked at.
    static BatterySnapshot readSnapshot(const PowerSource &source);

signals:
    void snapshotChanged(const BatterySnapshot &snapshot);

private:
    void schedulePoll();

    PowerSource *m_source;
    BatterySnapshot m_snapshot;
    bool m_polling = false;
    TaskSlot m_timer;
};
