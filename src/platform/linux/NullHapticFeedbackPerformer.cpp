#include "platform/linux/NullHapticFeedbackPerformer.h"

#include <atomic>

namespace {
std::atomic<HapticFeedbackPerformer *> g_installed{nullptr};
} // namespace

HapticFeedbackPerformer &HapticFeedbackPerformer::defaultPerformer()
{
    if (HapticFeedbackPerformer *installed = g_installed.load())
        return *installed;
    static NullHapticFeedbackPerformer silent;
    return silent;
}

void HapticFeedbackPerformer::setDefaultPerformer(HapticFeedbackPerformer *performer)
{
    g_installed.store(performer);
}
