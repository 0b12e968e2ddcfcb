/*
 * Stamps each haptic with scheduler time and, if asked, stands in as default performer until
 * destroyed.
 */
#include "platform/testing/RecordingHapticFeedbackPerformer.h"

#include "foundation/Scheduler.h"

RecordingHapticFeedbackPerformer::RecordingHapticFeedbackPerformer(bool install)
    : m_installed(install)
{
    if (m_installed) {
        HapticFeedbackPerformer *current = &HapticFeedbackPerformer::defaultPerformer();
        m_previous = current;
        setDefaultPerformer(this);
    }
}

RecordingHapticFeedbackPerformer::~RecordingHapticFeedbackPerformer()
{
    // Restores the previous performer only while this one is still the default, so a later
    // replacement stays in place.
    if (m_installed && &HapticFeedbackPerformer::defaultPerformer() == this)
        setDefaultPerformer(m_previous);
}

void RecordingHapticFeedbackPerformer::perform(HapticFeedbackPattern pattern, HapticPerformanceTime time)
{
    m_events.push_back({pattern, time, Scheduler::instance().now()});
}
