/*
 * Follows one widget by filtering its events and those of its top-level window, since a window
 * move shifts the widget on screen without moving it inside its parent. Relevant events queue a
 * report for the next turn, which converts the widget's global position and passes it on if it
 * changed. The reporter is a child of the widget and is destroyed with it.
 */
#include "todo/card/ScreenFrameReporter.h"

#include <QEvent>

ScreenFrameReporter::ScreenFrameReporter(QWidget *target, std::function<ScreenCoordinateSpace()> space,
                                         std::function<void(const QRectF &)> onChange)
    : QObject(target)
    , m_target(target)
    , m_space(std::move(space))
    , m_onChange(std::move(onChange))
{
    target->installEventFilter(this);
    watchWindow();
    scheduleReport();
}

void ScreenFrameReporter::watchWindow()
{
    QWidget *window = m_target ? m_target->window() : nullptr;
    if (window == m_window)
        return;
    // A target that is its own window already has the filter from the constructor; removing it
    // here would end the tracking of the widget itself.
    if (m_window && m_window != m_target)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window && m_window != m_target)
        m_window->installEventFilter(this);
}

void ScreenFrameReporter::scheduleReport()
{
    m_pending.set(Scheduler::instance().nextTurn(this, [this] { reportNow(); }));
}

QRectF ScreenFrameReporter::currentFrame() const
{
    if (!m_target)
        return {};
    const QRectF qt(QPointF(m_target->mapToGlobal(QPoint(0, 0))), QSizeF(m_target->size()));
    // The coordinate space is asked for on each call rather than stored; without a provider the
    // frame stays in Qt's coordinates.
    return m_space ? m_space().fromQt(qt) : qt;
}

void ScreenFrameReporter::reportNow()
{
    if (!m_target || !m_target->isVisible())
        return;
    const QRectF frame = currentFrame();
    if (m_last && *m_last == frame)
        return;
    // Stored before the callback runs, so a report triggered from inside it with the same frame
    // stops at the check above.
    m_last = frame;
    if (m_onChange)
        m_onChange(frame);
}

bool ScreenFrameReporter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::LayoutRequest:
        // Only the target's own events can lead to another window, for example after it gets a new
        // parent.
        if (watched == m_target)
            watchWindow();
        scheduleReport();
        break;
    default:
        break;
    }
    // The filter only observes; returning false lets the event reach its receiver.
    return false;
}
