#pragma once

#include "platform/linux/ICalReminderStore.h"

#include <QMutex>
#include <QThreadPool>

#include <optional>

// One fetch of the reminders folder, waited for: the store reads on the
// thread pool and answers on it.
inline std::optional<ReminderFetchResult> fetchAndWait(ICalReminderStore &store)
{
    std::optional<ReminderFetchResult> result;
    QMutex mutex;
    store.fetchReminders([&](std::optional<ReminderFetchResult> r) {
        QMutexLocker lock(&mutex);
        result = r;
    });
    QThreadPool::globalInstance()->waitForDone();
    QMutexLocker lock(&mutex);
    return result;
}
