#pragma once

#include "foundation/Calendar.h"
#include "foundation/Scheduler.h"

#include <QDate>
#include <QObject>

// Announces that the calendar day changed: one Scheduler timer to the next
// local midnight, re-armed after each wake, and never more than 15 minutes
// apart, so a suspend or a clock or time-zone change is caught up within a
// quarter of an hour. The day is read from the scheduler's wall clock. It
// runs only while started; stopped, it holds no timer. Main thread only.
class DayChangeNotifier final : public QObject {
    Q_OBJECT
public:
    static constexpr double catchUpSeconds = 15 * 60;

    explicit DayChangeNotifier(Calendar calendar = Calendar::current(), QObject *parent = nullptr);

    void start();
    void stop();
    bool isRunning() const { return m_timer.isPending(); }

signals:
    void dayChanged();

private:
    void arm();
    void wake();

    Calendar m_calendar;
    QDate m_day;
    TaskSlot m_timer;
};
