/*
 * Each wake compares the current day with the last one seen, so the timer only prompts a check and
 * a wake within the same day emits nothing.
 */
#include "foundation/DayChangeNotifier.h"

#include <algorithm>

DayChangeNotifier::DayChangeNotifier(Calendar calendar, QObject *parent)
    : QObject(parent), m_calendar(std::move(calendar))
{
}

void DayChangeNotifier::start()
{
    m_day = m_calendar.day(Scheduler::instance().wallClock());
    arm();
}

void DayChangeNotifier::stop()
{
    m_timer.cancel();
}

void DayChangeNotifier::arm()
{
    const QDateTime now = Scheduler::instance().wallClock();
    const QDateTime midnight = m_calendar.startOfDay(m_calendar.addDays(m_calendar.startOfDay(now), 1));
    // A little past midnight, so the wake lands on the new day.
    const double untilMidnight = double(now.msecsTo(midnight)) / 1000.0 + 0.05;
    // At 23:50 the wait is 600.05 seconds; at noon the 900-second cap applies.
    const double delay = std::clamp(untilMidnight, 0.05, catchUpSeconds);
    m_timer.set(Scheduler::instance().after(delay, this, [this] { wake(); }));
}

void DayChangeNotifier::wake()
{
    const QDate today = m_calendar.day(Scheduler::instance().wallClock());
    // Armed before the signal, so a handler that calls stop() cancels the new timer.
    arm();
    if (today != m_day) {
        m_day = today;
        emit dayChanged();
    }
}
