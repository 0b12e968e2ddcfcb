#include "clipboard/ClipboardAgeClock.h"

#include <QEvent>

#include <algorithm>
#include <limits>
#include <optional>

#include "clipboard/ClipboardThumbnails.h"

ClipboardAgeClock &ClipboardAgeClock::shared()
{
    // Lives to the end of the process: views are destroyed before it.
    static auto *clock = new ClipboardAgeClock;
    return *clock;
}

void ClipboardAgeClock::watch(QWidget *view, std::function<QDateTime()> createdAt)
{
    unwatch(view);
    m_watched.push_back({view, std::move(createdAt), {}});
    view->installEventFilter(this);
    if (view->isVisible())
        advance();
}

void ClipboardAgeClock::unwatch(QWidget *view)
{
    const auto found = std::find_if(m_watched.begin(), m_watched.end(), [view](const Watched &w) { return w.view == view; });
    if (found == m_watched.end())
        return;
    m_watched.erase(found);
    view->removeEventFilter(this);
    reschedule();
}

void ClipboardAgeClock::recordChanged(QWidget *view)
{
    Watched *watched = find(view);
    if (!watched)
        return;
    watched->changesAt = QDateTime();
    if (view->isVisible())
        reschedule();
}

QDateTime ClipboardAgeClock::now() const
{
    return m_running ? m_now : Scheduler::instance().wallClock().toUTC();
}

bool ClipboardAgeClock::eventFilter(QObject *watched, QEvent *event)
{
    // A view coming into sight paints its age at the current instant (the
    // others repaint only when that instant changes their text); one going
    // out of sight may end the waiting.
    if (event->type() == QEvent::Show) {
        if (Watched *shown = find(watched))
            shown->changesAt = QDateTime();
        advance();
    } else if (event->type() == QEvent::Hide) {
        if (Watched *hidden = find(watched))
            hidden->changesAt = QDateTime();
        reschedule();
    }
    return QObject::eventFilter(watched, event);
}

ClipboardAgeClock::Watched *ClipboardAgeClock::find(QObject *view)
{
    const auto found = std::find_if(m_watched.begin(), m_watched.end(), [view](const Watched &w) { return w.view == view; });
    return found == m_watched.end() ? nullptr : &*found;
}

void ClipboardAgeClock::wake()
{
    m_lastWake = Scheduler::instance().now();
    advance();
}

void ClipboardAgeClock::advance()
{
    // In UTC, as the records' times are: a local time is converted again on
    // each comparison (the time zone looked up on disk each time).
    const QDateTime wall = Scheduler::instance().wallClock().toUTC();
    // A wall clock set back: every shown age is worked out again.
    const bool wentBack = m_running && wall < m_now;
    m_now = wall;
    m_running = true;
    for (Watched &w : m_watched) {
        if (!w.view->isVisible())
            continue;
        if (wentBack || (w.changesAt.isValid() && w.changesAt <= m_now)) {
            w.changesAt = QDateTime();
            w.view->update();
        }
    }
    reschedule();
}

void ClipboardAgeClock::reschedule()
{
    Scheduler &scheduler = Scheduler::instance();
    if (!m_running)
        m_now = scheduler.wallClock().toUTC();
    std::optional<QDateTime> next;
    for (Watched &w : m_watched) {
        if (!w.view->isVisible())
            continue;
        if (!w.changesAt.isValid()) {
            const QDateTime createdAt = w.createdAt();
            if (!createdAt.isValid())
                continue;
            // What the view shows (or paints next) is its age at `m_now`.
            w.changesAt = ClipboardRelativeAge::nextChange(createdAt, m_now);
        }
        if (!next || w.changesAt < *next)
            next = w.changesAt;
    }
    if (!next) {
        m_next.cancel();
        m_running = false;
        m_lastWake = -std::numeric_limits<double>::infinity();
        return;
    }
    m_running = true;
    const double untilChange = double(scheduler.wallClock().msecsTo(*next)) / 1000.0;
    // (Never more than the interval: a clock that went back holds nothing up.)
    const double untilAllowed = std::min(m_lastWake + minimumWakeInterval - scheduler.now(), minimumWakeInterval);
    m_next.set(scheduler.after(std::max({0.0, untilChange, untilAllowed}), this, [this] { wake(); }));
}
