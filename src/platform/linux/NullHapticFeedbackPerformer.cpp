/*
 * Gives out the haptics performer that was installed for the process, or a silent shared one while
 * none is set.
 */
#include "platform/linux/NullHapticFeedbackPerformer.h"

#include <atomic>

namespace {
std::atomic<HapticFeedbackPerformer *> g_installedHaptics{nullptr};
} // namespace

HapticFeedbackPerformer &HapticFeedbackPerformer::defaultPerformer()
{
    if (HapticFeedbackPerformer *installed = g_installedHaptics.load())
        return *installed;
    static NullHapticFeedbackPerformer silent;
    return silent;
}

void HapticFeedbackPerformer::setDefaultPerformer(HapticFeedbackPerformer *performer)
{
    // Only the pointer is kept; null brings back the silent one.
    g_installedHaptics.store(performer);
}
