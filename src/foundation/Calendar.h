#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <functional>
#include <optional>

// Day and time arithmetic of the Gregorian calendar in one time zone.
//
// Weekdays are numbered 1 = Sunday to 7 = Saturday, whatever the user's first
// weekday. A wall-clock time that the zone skips (a daylight-saving gap)
// resolves to the next existing time, the end of the gap; a time that occurs
// twice resolves to its first occurrence. So the start of a day without a
// midnight is the first moment of that day. Adding days or months keeps the
// wall-clock time, carries into the higher fields (no wrapping) and clamps
// the day to the length of the month (31 January plus one month is the last
// day of February).
//
// The zone is given at construction; `current()` uses the system's zone.
// Results are in the calendar's zone. Plain value, any thread.
class Calendar {
public:
    explicit Calendar(QTimeZone zone = QTimeZone::systemTimeZone());
    static Calendar current() { return Calendar(); }

    const QTimeZone &timeZone() const { return m_zone; }

    // The moment in this zone (converting a moment given in another zone).
    QDateTime inZone(const QDateTime &moment) const;
    // The calendar day of a moment.
    QDate day(const QDateTime &moment) const;
    QTime timeOfDay(const QDateTime &moment) const;
    int weekday(const QDateTime &moment) const;
    static int weekday(QDate day);

    QDateTime startOfDay(const QDateTime &moment) const;
    QDateTime startOfDay(QDate day) const;
    bool isSameDay(const QDateTime &a, const QDateTime &b) const;
    bool isToday(const QDateTime &moment, const QDateTime &now) const { return isSameDay(moment, now); }

    // The moment a wall-clock day and time name, by the rules above; nothing
    // for an invalid day or time.
    std::optional<QDateTime> dateTime(QDate day, QTime time) const;
    // The moment a wall-clock day and time name as a stored record (an
    // iCalendar file) has it: a time the zone skips is read with the offset
    // from before the skip (02:30 in a one-hour gap is 03:30 after it); a
    // time that occurs twice is its first occurrence, as above.
    std::optional<QDateTime> recordedDateTime(QDate day, QTime time) const;
    // The same for any zone, given as its offset from UTC (seconds) at a
    // moment (seconds since the epoch): the moment of the wall-clock reading
    // `wall` (seconds since the epoch as if the reading were UTC).
    static qint64 recordedSeconds(qint64 wall, const std::function<int(qint64)> &offsetAt);
    // Years, months and days from a day plus optional hour, minute, second;
    // nothing when a field is out of range (no rolling over).
    std::optional<QDateTime> dateTime(int year, int month, int day, int hour = 0, int minute = 0,
                                      int second = 0) const;

    // The first moment of the month holding `moment` (the start of its day
    // when the first cannot be formed).
    QDateTime startOfMonth(const QDateTime &moment) const;

    QDateTime addDays(const QDateTime &moment, int days) const;
    QDateTime addMonths(const QDateTime &moment, int months) const;
    // Whole calendar days from the day of `from` to the day of `to`.
    qint64 daysBetween(const QDateTime &from, const QDateTime &to) const;
    // Number of days in the month holding `day`.
    static int daysInMonth(QDate day) { return day.daysInMonth(); }

private:
    QTimeZone m_zone;
};
