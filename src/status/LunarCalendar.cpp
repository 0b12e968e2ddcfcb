#include "status/LunarCalendar.h"

#include <QDateTime>
#include <QMutex>
#include <QTimeZone>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

namespace {

struct SharedCalendar {
    QMutex lock;
    std::unique_ptr<icu::Calendar> calendar;
    bool failed = false;
};

SharedCalendar &shared()
{
    static SharedCalendar instance;
    return instance;
}

} // namespace

std::optional<LunarCalendar::MonthDay> LunarCalendar::monthDay(const QDate &date)
{
    if (!date.isValid())
        return std::nullopt;
    SharedCalendar &s = shared();
    QMutexLocker locker(&s.lock);
    if (!s.calendar && !s.failed) {
        // The civil date is placed at noon UTC and read in UTC, so the time
        // zone of the caller decides the date and ICU's own zone does not matter.
        UErrorCode status = U_ZERO_ERROR;
        s.calendar.reset(icu::Calendar::createInstance(icu::TimeZone::createTimeZone("UTC"),
                                                       icu::Locale("zh_CN@calendar=chinese"), status));
        if (U_FAILURE(status) || !s.calendar || qstrcmp(s.calendar->getType(), "chinese") != 0) {
            s.calendar.reset();
            s.failed = true;
        }
    }
    if (!s.calendar)
        return std::nullopt;

    const QDateTime noon(date, QTime(12, 0), QTimeZone::utc());
    UErrorCode status = U_ZERO_ERROR;
    s.calendar->setTime(static_cast<UDate>(noon.toMSecsSinceEpoch()), status);
    const int month = s.calendar->get(UCAL_MONTH, status) + 1;
    const int day = s.calendar->get(UCAL_DATE, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return MonthDay{month, day};
}
