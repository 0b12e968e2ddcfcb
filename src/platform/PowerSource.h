#pragma once

#include <memory>
#include <optional>
#include <vector>

// The machine's power sources (its batteries), as the system reports them.
//
// Each description holds a charge as a current and a maximum capacity in one
// unit (a percentage when the system reports only that) and whether the
// machine runs on external power. A source with no usable capacity still
// appears with its capacities absent; a machine without a battery reports an
// empty list. Reading may block briefly; it is done on the main thread every
// few seconds at most.
struct PowerSourceDescription {
    enum class State {
        unknown,
        acPower,      // connected to external power, charging or full
        batteryPower, // running on the battery
    };

    std::optional<double> currentCapacity;
    std::optional<double> maxCapacity;
    State state = State::unknown;

    friend bool operator==(const PowerSourceDescription &, const PowerSourceDescription &) = default;
};

class PowerSource {
public:
    virtual ~PowerSource() = default;

    // The sources in the system's order; empty when there are none or the
    // system cannot be read.
    virtual std::vector<PowerSourceDescription> powerSources() const = 0;

    // The machine's own sources (UPower when it runs, else the kernel's).
    static std::unique_ptr<PowerSource> create();
};
