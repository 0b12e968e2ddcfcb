/*
 * Turns pointer positions near a viewport's edges into timed scroll steps. update() picks
 * direction and velocity and starts the timer; each step() moves the area by the time passed and
 * arms the next, until a move fails or stop() cancels it. Positions go through offset(), which
 * keeps a fractional offset beside the scroll bar's whole value. The scroll area is held weakly
 * and looked up again when missing; EdgeAutoScrollViewHost does the attaching from within the
 * widget tree.
 */
#include "kit/grid/EdgeAutoScrollController.h"

#include <QAbstractScrollArea>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace DisplayRefreshTiming {

double usableRate(std::optional<double> reportedRate)
{
    double rate = reportedRate.value_or(60.0);
    // Replaced before clamping: std::clamp would pass NaN through and turn a rate of 0 into 30
    // instead of 60.
    if (!std::isfinite(rate) || rate <= 0)
        rate = 60.0;
    return std::clamp(rate, 30.0, 240.0);
}

double currentRefreshRate()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return usableRate(std::nullopt);
    const QPoint pointer = QCursor::pos();
    QScreen *screen = nullptr;
    for (QScreen *candidate : screens) {
        if (candidate->geometry().contains(pointer)) {
            screen = candidate;
            break;
        }
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return usableRate(std::nullopt);
    return usableRate(screen->refreshRate());
}

} // namespace DisplayRefreshTiming

EdgeAutoScrollController::EdgeAutoScrollController(QObject *parent) : QObject(parent) {}

EdgeAutoScrollController::~EdgeAutoScrollController()
{
    stop();
}

QAbstractScrollArea *EdgeAutoScrollController::findScrollView(QWidget *from)
{
    if (!from)
        return nullptr;
    // The host itself, else an enclosing scroll area.
    for (QWidget *w = from; w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
            return area;
    }
    // The first scroll area below, depth first in child order.
    const std::function<QAbstractScrollArea *(QWidget *)> firstDescendant = [&](QWidget *parent) {
        for (QObject *child : parent->children()) {
            auto *w = qobject_cast<QWidget *>(child);
            if (!w)
                continue;
            if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
                return area;
            if (QAbstractScrollArea *found = firstDescendant(w))
                return found;
        }
        // The cast gives this return the same type as the others, as the lambda's deduced return
        // type requires.
        return static_cast<QAbstractScrollArea *>(nullptr);
    };
    return firstDescendant(from);
}

void EdgeAutoScrollController::attach(QWidget *host)
{
    m_hostView = host;
    m_scrollView = findScrollView(host);
    if (m_scrollView || !host)
        return;
    // The host may be destroyed before the next turn, so the task holds it weakly.
    QPointer<QWidget> view(host);
    m_attachRetry.set(Scheduler::instance().nextTurn(this, [this, view] {
        if (view)
            m_scrollView = findScrollView(view);
    }));
}

QAbstractScrollArea *EdgeAutoScrollController::resolvedScrollView()
{
    // The pointer clears itself when the area is destroyed, so a replacement is found here on the
    // next use.
    if (!m_scrollView && m_hostView)
        m_scrollView = findScrollView(m_hostView);
    return m_scrollView;
}

double EdgeAutoScrollController::offset(QAbstractScrollArea *area)
{
    // For example, a step of 0.75 from 10 stores 10.75 and sets the bar to 11; the two still agree
    // when rounded, so the next step starts at 10.75. If the user then scrolls to 40, they
    // disagree and 40 is taken over.
    const int value = area->verticalScrollBar()->value();
    // Keep the fraction of the last step while nobody else moved the area.
    if (std::lround(m_exactOffset) != value)
        m_exactOffset = value;
    return m_exactOffset;
}

double EdgeAutoScrollController::largestOffset(QAbstractScrollArea *area) const
{
    const QScrollBar *bar = area->verticalScrollBar();
    return std::max(double(bar->maximum() - bar->minimum()), 0.0);
}

bool EdgeAutoScrollController::isAtTop()
{
    QAbstractScrollArea *area = resolvedScrollView();
    // With no area both ends count as reached, so update() finds no direction and stops.
    if (!area)
        return true;
    return offset(area) <= 0.5;
}

bool EdgeAutoScrollController::isAtBottom()
{
    QAbstractScrollArea *area = resolvedScrollView();
    if (!area)
        return true;
    return offset(area) >= largestOffset(area) - 0.5;
}

bool EdgeAutoScrollController::scrollTo(QAbstractScrollArea *area, double newOffset)
{
    const double old = offset(area);
    // So small a move is reported as none, which makes step() end the run.
    if (std::abs(newOffset - old) <= 0.1)
        return false;
    // Set first, because setValue() signals at once and a slot asking for the position must find
    // the exact offset that matches the new value.
    m_exactOffset = newOffset;
    area->verticalScrollBar()->setValue(int(std::lround(newOffset)));
    return true;
}

bool EdgeAutoScrollController::scrollUp(double distance)
{
    QAbstractScrollArea *area = resolvedScrollView();
    if (!area)
        return false;
    const double current = offset(area);
    if (!(current > 0.5))
        return false;
    // The last step is cut short to land exactly on the edge.
    return scrollTo(area, std::max(current - distance, 0.0));
}

bool EdgeAutoScrollController::scrollDown(double distance)
{
    QAbstractScrollArea *area = resolvedScrollView();
    if (!area)
        return false;
    const double current = offset(area);
    const double largest = largestOffset(area);
    if (!(current < largest - 0.5))
        return false;
    return scrollTo(area, std::min(current + distance, largest));
}

double EdgeAutoScrollController::velocityForDistance(double distance)
{
    if (distance <= 30)
        return 780;
    if (distance <= 70)
        return 420;
    return 180;
}

double EdgeAutoScrollController::stepDistance(double velocity, double elapsedSeconds)
{
    // At 780 a step of 1/60 s moves 13 points; a stall of 2 s counts as 0.05 s and moves 39. A
    // time that is not finite moves nothing.
    const double elapsed = std::isfinite(elapsedSeconds) ? std::clamp(elapsedSeconds, 0.0, maximumStepSeconds) : 0.0;
    return velocity * elapsed;
}

void EdgeAutoScrollController::update(double pointerY, double viewportHeight)
{
    if (!(viewportHeight > 0)) {
        m_timer.cancel();
        m_velocity = 0;
        return;
    }
    // A pointer beyond an edge counts as 0 from it, which gives the highest speed.
    const double top = std::max(pointerY, 0.0);
    const double bottom = std::max(viewportHeight - pointerY, 0.0);
    double distance;
    // In a viewport less than 200 high the two zones overlap; the top one wins while the content
    // can still move up.
    if (top <= edgeZone && !isAtTop()) {
        m_direction = ScrollDirection::up;
        distance = top;
    } else if (bottom <= edgeZone && !isAtBottom()) {
        m_direction = ScrollDirection::down;
        distance = bottom;
    } else {
        stop();
        return;
    }
    m_velocity = velocityForDistance(distance);
    startTimerIfNeeded();
}

bool EdgeAutoScrollController::canAutoScroll(double pointerY, double viewportHeight)
{
    if (!(viewportHeight > 0))
        return false;
    const double top = std::max(pointerY, 0.0);
    const double bottom = std::max(viewportHeight - pointerY, 0.0);
    return (top <= edgeZone && !isAtTop()) || (bottom <= edgeZone && !isAtBottom());
}

void EdgeAutoScrollController::stop()
{
    m_timer.cancel();
    m_velocity = 0;
}

void EdgeAutoScrollController::startTimerIfNeeded()
{
    // A pending step is left alone: restarting it here would let frequent update() calls postpone
    // it again and again. The new velocity and direction still apply, since step() reads them when
    // it runs.
    if (m_timer.isPending())
        return;
    // The first step is measured from here, so idle time before the run does not count as
    // movement.
    m_lastTickTime = Scheduler::instance().now();
    // Read once per run; a pointer that moves to another screen keeps this pace until the next
    // start.
    m_interval = 1.0 / DisplayRefreshTiming::currentRefreshRate();
    scheduleTick();
}

void EdgeAutoScrollController::scheduleTick()
{
    m_timer.set(Scheduler::instance().after(m_interval, this, [this] { step(); }));
}

void EdgeAutoScrollController::step()
{
    const double now = Scheduler::instance().now();
    const double elapsed = now - m_lastTickTime;
    m_lastTickTime = now;
    if (m_velocity > 0) {
        const double distance = stepDistance(m_velocity, elapsed);
        const bool moved = m_direction == ScrollDirection::up ? scrollUp(distance) : scrollDown(distance);
        if (moved) {
            scheduleTick();
            return;
        }
    }
    // The edge is reached, the area is gone or the step was too small. The run ends here, and a
    // later update() in a zone can start another.
    m_timer.cancel();
    m_velocity = 0;
}

// MARK: - Host

EdgeAutoScrollViewHost::EdgeAutoScrollViewHost(EdgeAutoScrollController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    // Put off to the next turn, so the code creating this widget can first place it in its parent.
    scheduleAttach();
}

void EdgeAutoScrollViewHost::scheduleAttach()
{
    QPointer<EdgeAutoScrollViewHost> self(this);
    m_attach.set(Scheduler::instance().nextTurn(this, [self] {
        if (self && self->m_controller)
            self->m_controller->attach(self);
    }));
}

bool EdgeAutoScrollViewHost::event(QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        // Nothing to do while the controller holds this host and a live area. If another host has
        // attached since, showing this one takes the controller back.
        if (m_controller && !(m_controller->hostView() == this && m_controller->scrollView()))
            scheduleAttach();
    }
    return QWidget::event(event);
}
