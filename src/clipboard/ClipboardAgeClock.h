#pragma once

#include <QDateTime>
#include <QObject>
#include <QWidget>

#include <functional>
#include <limits>
#include <vector>

#include "foundation/Scheduler.h"

// The one clock the clipboard windows print record ages by ("刚刚",
// "50秒前", "1分钟前"). Every age shown is worked out from the same
// instant, `now()`, which never runs ahead of the wall clock. While a view
// that shows an age is visible, one scheduler task moves that instant on
// when the next of the shown ages changes its text, at most once a second
// whatever the number of records: an age that changes less than a second
// after the last wake-up shows at the next one, less than a second late.
// A wake-up repaints only the views whose age text changed.
class ClipboardAgeClock final : public QObject {
public:
    static ClipboardAgeClock &shared();

    // The least time between two wake-ups, in seconds.
    static constexpr double minimumWakeInterval = 1.0;

    // `view` shows the age of the record `createdAt` returns. Watched until
    // `unwatch` (the view calls it when destroyed).
    void watch(QWidget *view, std::function<QDateTime()> createdAt);
    void unwatch(QWidget *view);
    // The record a watched view shows changed its time (the view repaints
    // itself).
    void recordChanged(QWidget *view);

    // The instant shown ages are measured to.
    QDateTime now() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Watched {
        QWidget *view = nullptr;
        std::function<QDateTime()> createdAt;
        // When the age the view shows next changes its text; invalid while
        // the view is out of sight or its record changed.
        QDateTime changesAt;
    };

    // The scheduled wake-up.
    void wake();
    // Moves the shared instant to the wall clock and repaints the visible
    // views whose age text it changes.
    void advance();
    // Waits for the next change of a shown age (no sooner than a second
    // after the last wake-up), or stops when no age is shown.
    void reschedule();
    Watched *find(QObject *view);

    std::vector<Watched> m_watched;
    QDateTime m_now;
    bool m_running = false;
    // The scheduler's monotonic time of the last wake-up while running.
    double m_lastWake = -std::numeric_limits<double>::infinity();
    TaskSlot m_next;
};
