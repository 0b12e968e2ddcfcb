#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "foundation/Scheduler.h"

// The one clock the clipboard windows print record ages by ("刚刚",
// "50秒前", "1分钟前"). Every age shown is worked out from the same
// instant, `now()`; while a view that shows an age is visible, one
// scheduler task wakes when the next of the shown ages changes its text,
// moves that instant on and repaints every visible view together, so no
// card shows an age older or newer than its neighbours'.
class ClipboardAgeClock final : public QObject {
public:
    static ClipboardAgeClock &shared();

    // `view` shows the age of the record `createdAt` returns. Watched until
    // `unwatch` (the view calls it when destroyed).
    void watch(QWidget *view, std::function<QDateTime()> createdAt);
    void unwatch(QWidget *view);
    // The record a watched view shows changed its time.
    void recordChanged(QWidget *view);

    // The instant shown ages are measured to.
    QDateTime now() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Watched {
        QWidget *view = nullptr;
        std::function<QDateTime()> createdAt;
    };

    // Moves the shared instant to the wall clock, repaints the visible
    // views and waits for the next change.
    void tick();
    void reschedule();

    std::vector<Watched> m_watched;
    QDateTime m_now;
    bool m_running = false;
    TaskSlot m_next;
};
