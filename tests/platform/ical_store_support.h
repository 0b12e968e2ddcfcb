#pragma once

#include "platform/linux/ICalReminderStore.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QMutex>
#include <QThreadPool>

#include <optional>
#include <ostream>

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
    TestSupport::waitForBackgroundWork();
    QMutexLocker lock(&mutex);
    return result;
}

// Readable failure messages.
inline void PrintTo(const ReminderDateComponents &c, std::ostream *os)
{
    *os << c.date.toString(Qt::ISODate).toStdString();
    if (c.time)
        *os << 'T' << c.time->toString(Qt::ISODate).toStdString();
    if (c.anchor == ReminderDateComponents::Anchor::utc)
        *os << 'Z';
    if (c.anchor == ReminderDateComponents::Anchor::zone)
        *os << " (" << c.timeZoneId.toStdString() << ')';
}

inline void PrintTo(const QDateTime &t, std::ostream *os)
{
    *os << t.toUTC().toString(Qt::ISODate).toStdString();
}
