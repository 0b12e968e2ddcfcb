#include "clipboard/ClipboardAgeClock.h"

#include <QEvent>

#include <algorithm>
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
    m_watched.push_back({view, std::move(createdAt)});
    view->installEventFilter(this);
    if (view->isVisible())
        tick();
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
    if (view->isVisible())
        tick();
}

QDateTime ClipboardAgeClock::now() const
{
    return m_running ? m_now : Scheduler::instance().wallClock();
}

bool ClipboardAgeClock::eventFilter(QObject *watched, QEvent *event)
{
    // A view coming into sight is shown with the others at the current
    // instant; one going out of sight may end the waiting.
    if (event->type() == QEvent::Show)
        tick();
    else if (event->type() == QEvent::Hide)
        reschedule();
    return QObject::eventFilter(watched, event);
}

void ClipboardAgeClock::tick()
{
    m_now = Scheduler::instance().wallClock();
    m_running = true;
    for (const Watched &w : m_watched)
        if (w.view->isVisible())
            w.view->update();
    reschedule();
}

void ClipboardAgeClock::reschedule()
{
    std::optional<QDateTime> next;
    for (const Watched &w : m_watched) {
        if (!w.view->isVisible())
            continue;
        const QDateTime createdAt = w.createdAt();
        if (!createdAt.isValid())
            continue;
        const QDateTime change = ClipboardRelativeAge::nextChange(createdAt, m_now);
        if (!next || change < *next)
            next = change;
    }
    if (!next) {
        m_next.cancel();
        m_running = false;
        return;
    }
    Scheduler &scheduler = Scheduler::instance();
    const double delay = std::max(0.0, double(scheduler.wallClock().msecsTo(*next)) / 1000.0);
    m_next.set(scheduler.after(delay, this, [this] { tick(); }));
}
