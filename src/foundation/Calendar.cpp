/*
 * Converts between moments and the wall-clock readings of one zone. Going from a moment to a
 * reading is a plain conversion; going back is the hard part, since a reading may name no moment
 * or two. Both resolvers try the offsets in force a day before and a day after the reading, and
 * differ only in how they treat a skipped time. The day and month arithmetic works on the reading
 * and then resolves it again, so it inherits those rules.
 */
#include "foundation/Calendar.h"

namespace {
constexpr qint64 msPerDay = 86400000;

QDateTime utcAt(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}
} // namespace

// An invalid zone is replaced by UTC here, so the other methods need no check of their own.
Calendar::Calendar(QTimeZone zone)
    : m_zone(zone.isValid() ? std::move(zone) : QTimeZone::utc())
{
}

QDateTime Calendar::inZone(const QDateTime &moment) const
{
    return moment.toTimeZone(m_zone);
}

QDate Calendar::day(const QDateTime &moment) const
{
    return inZone(moment).date();
}

QTime Calendar::timeOfDay(const QDateTime &moment) const
{
    return inZone(moment).time();
}

int Calendar::weekday(const QDateTime &moment) const
{
    return weekday(day(moment));
}

// Sunday is 7 % 7 + 1 = 1, Monday 2 and Saturday 7.
int Calendar::weekday(QDate day)
{
    // QDate counts Monday = 1 … Sunday = 7.
    return day.dayOfWeek() % 7 + 1;
}

QDateTime Calendar::startOfDay(const QDateTime &moment) const
{
    return startOfDay(day(moment));
}

QDateTime Calendar::startOfDay(QDate day) const
{
    return dateTime(day, QTime(0, 0)).value_or(QDateTime());
}

bool Calendar::isSameDay(const QDateTime &a, const QDateTime &b) const
{
    // Two invalid moments both have a null day, and null days compare equal; hence the validity
    // tests.
    return a.isValid() && b.isValid() && day(a) == day(b);
}

std::optional<QDateTime> Calendar::dateTime(QDate day, QTime time) const
{
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    // The wall-clock reading as if it were UTC; every real moment that shows
    // this reading lies within a day of it.
    const qint64 wall = QDateTime(day, time, QTimeZone::utc()).toMSecsSinceEpoch();
    const int before = m_zone.offsetFromUtc(utcAt(wall - msPerDay));
    const int after = m_zone.offsetFromUtc(utcAt(wall + msPerDay));
    std::optional<qint64> first;
    for (int offset : {before, after}) {
        // Where clocks go back from +2 to +1 hours at 03:00, the reading 02:30 gives the
        // candidates 00:30 and 01:30 UTC. Both pass the check below and the smaller one, the first
        // occurrence, is kept.
        const qint64 candidate = wall - qint64(offset) * 1000;
        if (m_zone.offsetFromUtc(utcAt(candidate)) == offset && (!first || candidate < *first))
            first = candidate;
    }
    if (!first) {
        // Skipped by a forward shift: the next existing time is the shift
        // itself, which lies between the two readings.
        const qint64 from = wall - qint64(std::max(before, after)) * 1000 - 1;
        // Where clocks go from +1 to +2 hours at 02:00, the reading 02:30 searches from just
        // before 00:30 UTC and finds the shift at 01:00 UTC, shown as 03:00.
        const QTimeZone::OffsetData transition = m_zone.nextTransition(utcAt(from));
        if (!transition.atUtc.isValid())
            return std::nullopt;
        first = transition.atUtc.toMSecsSinceEpoch();
    }
    return QDateTime::fromMSecsSinceEpoch(*first, m_zone);
}

qint64 Calendar::recordedSeconds(qint64 wall, const std::function<int(qint64)> &offsetAt)
{
    constexpr qint64 secondsPerDay = msPerDay / 1000;
    const int before = offsetAt(wall - secondsPerDay);
    const int after = offsetAt(wall + secondsPerDay);
    std::optional<qint64> first;
    for (int offset : {before, after}) {
        const qint64 candidate = wall - offset;
        if (offsetAt(candidate) == offset && (!first || candidate < *first))
            first = candidate;
    }
    // Skipped: read with the offset from before the skip.
    return first.value_or(wall - before);
}

std::optional<QDateTime> Calendar::recordedDateTime(QDate day, QTime time) const
{
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    // Counted in whole seconds, so milliseconds in `time` are dropped, unlike in `dateTime`.
    const qint64 wall = QDateTime(day, time, QTimeZone::utc()).toSecsSinceEpoch();
    const qint64 seconds = recordedSeconds(wall, [this](qint64 at) {
        return m_zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(at, QTimeZone::utc()));
    });
    return QDateTime::fromSecsSinceEpoch(seconds, m_zone);
}

std::optional<QDateTime> Calendar::dateTime(int year, int month, int dayOfMonth, int hour, int minute,
                                            int second) const
{
    const QDate d(year, month, dayOfMonth);
    const QTime t(hour, minute, second);
    return dateTime(d, t);
}

QDateTime Calendar::addDays(const QDateTime &moment, int days) const
{
    const QDateTime local = inZone(moment);
    // Noon to noon across a one-hour forward shift is 23 hours of elapsed time, not 24.
    return dateTime(local.date().addDays(days), local.time()).value_or(QDateTime());
}

QDateTime Calendar::startOfMonth(const QDateTime &moment) const
{
    const QDate d = day(moment);
    if (const auto first = dateTime(d.year(), d.month(), 1))
        return *first;
    return startOfDay(moment);
}

QDateTime Calendar::addMonths(const QDateTime &moment, int months) const
{
    const QDateTime local = inZone(moment);
    return dateTime(local.date().addMonths(months), local.time()).value_or(QDateTime());
}

qint64 Calendar::daysBetween(const QDateTime &from, const QDateTime &to) const
{
    // 23:59 to 00:01 the next day counts as 1; the result is negative when `to` lies on an earlier
    // day.
    return day(from).daysTo(day(to));
}
