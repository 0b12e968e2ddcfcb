#pragma once

#include "platform/HapticFeedbackPerformer.h"

#include <vector>

// Records every haptic with the scheduler time at which it was played.
// Installs itself as the default performer while alive when `install` is
// true (restoring the previous one afterwards).
class RecordingHapticFeedbackPerformer final : public HapticFeedbackPerformer {
public:
    struct Event {
        HapticFeedbackPattern pattern;
        HapticPerformanceTime performanceTime;
        double time; // Scheduler::instance().now() when played

        bool operator==(const Event &) const = default;
    };

    explicit RecordingHapticFeedbackPerformer(bool install = true);
    ~RecordingHapticFeedbackPerformer() override;
    RecordingHapticFeedbackPerformer(const RecordingHapticFeedbackPerformer &) = delete;
    RecordingHapticFeedbackPerformer &operator=(const RecordingHapticFeedbackPerformer &) = delete;

    void perform(HapticFeedbackPattern pattern, HapticPerformanceTime time) override;

    const std::vector<Event> &events() const { return m_events; }
    void clear() { m_events.clear(); }

private:
    std::vector<Event> m_events;
    bool m_installed = false;
    HapticFeedbackPerformer *m_previous = nullptr;
};
