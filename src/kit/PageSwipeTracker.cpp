/*
 * Decides for each scroll sample whether it is consumed and whether it turns a page. Notches on a
 * vertical tracker are limited by time alone; everything else runs through a gesture that first
 * locks to an axis, then adds up movement until the threshold is reached. The state carries over
 * between calls, so samples must arrive in time order.
 */
#include "kit/PageSwipeTracker.h"

#include <QInputDevice>
#include <QPointingDevice>
#include <QWheelEvent>

#include <cmath>

PageSwipeTracker::PageSwipeTracker(PageSwipeAxis axis, double threshold)
    : m_axis(axis)
    , m_threshold(threshold)
{
}

bool PageSwipeTracker::isPrecise(const QWheelEvent &event)
{
    if (const QPointingDevice *device = event.pointingDevice();
        device && device->type() == QInputDevice::DeviceType::TouchPad)
        return true;
    if (!event.pixelDelta().isNull())
        return true;
    const QPoint angle = event.angleDelta();
    return angle.x() % 120 != 0 || angle.y() % 120 != 0;
}

QPointF PageSwipeTracker::points(const QWheelEvent &event)
{
    if (!event.pixelDelta().isNull())
        return QPointF(event.pixelDelta());
    // Angle deltas count eighths of a degree, so a notch of 120 becomes 15.
    return QPointF(event.angleDelta()) / 8.0;
}

PageSwipeTracker::Sample PageSwipeTracker::sample(const QWheelEvent &event, bool inside, double time)
{
    return {isPrecise(event), points(event), inside, time};
}

PageSwipeTracker::Outcome PageSwipeTracker::scroll(const Sample &s)
{
    const double dx = s.delta.x(), dy = s.delta.y();
    if (m_axis == PageSwipeAxis::vertical && !s.precise) {
        if (!s.inside || !(std::abs(dy) > std::abs(dx)))
            return {};
        const PageSwipeDirection d = dy > 0 ? PageSwipeDirection::previous : PageSwipeDirection::next;
        // A swallowed notch leaves the time alone, so steady scrolling still turns pages: notches
        // at 0, 0.1, 0.2 and 0.3 s turn at 0 and 0.3.
        if (m_lastWheelDirection == d && s.time - m_lastWheelPageTime < notchInterval)
            return {true, std::nullopt};
        m_lastWheelDirection = d;
        m_lastWheelPageTime = s.time;
        return {true, d};
    }
    // A gesture starts with the first precise event after a gap.
    const bool starts = s.time - m_lastPreciseTime >= gestureGap;
    m_lastPreciseTime = s.time;
    if (starts) {
        m_scrollAxis.reset();
        m_accumulated = 0;
        m_hasTriggered = false;
        // Locking a gesture that began outside to the other axis lets all of it pass, even if the
        // pointer moves inside midway.
        if (!s.inside)
            m_scrollAxis = m_axis == PageSwipeAxis::vertical ? PageSwipeAxis::horizontal : PageSwipeAxis::vertical;
    }
    if (!m_scrollAxis) {
        // Movement of 1 or less leaves the axis open and is not added up.
        if (!s.inside || !(std::max(std::abs(dx), std::abs(dy)) > 1))
            return {};
        m_scrollAxis = std::abs(dy) > std::abs(dx) ? PageSwipeAxis::vertical : PageSwipeAxis::horizontal;
    }
    if (*m_scrollAxis != m_axis)
        return {};
    if (m_hasTriggered)
        return {true, std::nullopt};
    // Signed, so moving back cancels out. At threshold 18, two deltas of 10 reach 20 and turn to
    // the previous page.
    m_accumulated += m_axis == PageSwipeAxis::horizontal ? dx : dy;
    if (std::abs(m_accumulated) < m_threshold)
        return {true, std::nullopt};
    m_hasTriggered = true;
    return {true, m_accumulated > 0 ? PageSwipeDirection::previous : PageSwipeDirection::next};
}

std::optional<PageSwipeDirection> PageSwipeTracker::button(int qtButton, bool inside)
{
    if (!inside)
        return std::nullopt;
    if (qtButton == Qt::BackButton)
        return PageSwipeDirection::previous;
    if (qtButton == Qt::ForwardButton)
        return PageSwipeDirection::next;
    return std::nullopt;
}
