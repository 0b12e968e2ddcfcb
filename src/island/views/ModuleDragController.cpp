/*
 * Works out where a dragged card is, which place it would take and how the other cards make room.
 * Pointer positions are in the visible part, so the scroll offset is added before they are
 * compared with the resting centres recorded by `begin`. Pointer moves and auto-scroll steps share
 * one position update, so the target also changes while the pointer rests at an edge. `commitDrop`
 * computes an order without ending the drag; it must run before `reset`, which clears the indexes
 * it reads.
 */
#include "island/views/ModuleDragController.h"

#include "foundation/FrameTicker.h"
#include "foundation/Scheduler.h"

#include <QGuiApplication>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

ModuleDragController::ModuleDragController(QObject *parent) : QObject(parent) {}

ModuleDragController::~ModuleDragController()
{
    // The ticker's callback captures this object and must be gone before it is.
    stopTimer();
}

double ModuleDragController::scrollOffset() const
{
    // The scroll bar holds whole numbers; adding the carried fraction gives the finer position
    // used during auto-scroll.
    return m_scrollBar ? double(m_scrollBar->value()) + m_scrollRemainder : 0.0;
}

void ModuleDragController::begin(int cardIndex, const QPointF &start, const QList<double> &midXs,
                                 const QSizeF &viewportSize, bool reduceMotion)
{
    if (cardIndex < 0 || cardIndex >= midXs.size())
        return;
    const double center = midXs[cardIndex];
    m_midXs = midXs;
    m_viewportSize = viewportSize;
    m_reduceMotion = reduceMotion;
    m_scrollRemainder = 0;
    // Keeps the card where it was grabbed. With its centre at 300, the pointer at 120 and a scroll
    // of 150, the distance is 30 and is added to every later position. The remainder is cleared
    // first because `scrollOffset` includes it.
    m_pointerToCardCenter = center - start.x() - scrollOffset();
    m_pointer = start;
    m_previewCenterX = center;
    m_targetIndex = cardIndex;
    m_sourceIndex = cardIndex;
    emit previewMoved(center);
    emit dragChanged();
}

void ModuleDragController::move(const QPointF &pointer)
{
    if (!m_sourceIndex)
        return;
    m_pointer = pointer;
    updateDragPosition();
    updateEdgeScrolling();
}

int ModuleDragController::targetFor(double x, const QList<double> &midXs)
{
    // Centres 50, 150 and 250 give borders at 100 and 200, so x = 120 yields 1. Exactly 100 also
    // yields 1, as the comparison is strict. An empty list yields 0.
    const qsizetype n = midXs.size();
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (x < (midXs[i] + midXs[i + 1]) / 2)
            return int(i);
    }
    return n > 0 ? int(n - 1) : 0;
}

void ModuleDragController::updateDragPosition()
{
    const double x = m_pointer.x() + scrollOffset() + m_pointerToCardCenter;
    const int target = targetFor(x, m_midXs);
    if (m_previewCenterX != x) {
        m_previewCenterX = x;
        emit previewMoved(x);
    }
    if (!m_targetIndex || *m_targetIndex != target) {
        m_targetIndex = target;
        emit dragChanged();
    }
}

double ModuleDragController::edgeScrollVelocity(const QPointF &pointer, const QSizeF &viewportSize)
{
    const double w = viewportSize.width();
    const double h = viewportSize.height();
    // Half the width is the upper limit, so the two zones of a narrow row meet without
    // overlapping. The negated test below also turns away a NaN width.
    const double zone = std::min(0.5 * w, 48.0);
    if (!(zone > 0))
        return 0;
    const double x = pointer.x();
    if (x < 0 || x > w || pointer.y() < 0 || pointer.y() > h)
        return 0;
    const double right = std::max(0.0, 1 - (w - x) / zone);
    const double left = std::max(0.0, 1 - x / zone);
    const double d = right - left;
    if (d == 0)
        return 0;
    // In a row 400 wide, x = 376 is 24 from the right edge, so d = 0.5 and the speed is 45 + 775 ×
    // 0.25 = 238.75. It reaches 820 at the very edge.
    const double speed = 45 + 775 * d * d;
    return d > 0 ? speed : -speed;
}

bool ModuleDragController::canScroll(const QScrollBar *scrollBar, double velocity)
{
    if (!scrollBar || velocity == 0)
        return false;
    return velocity < 0 ? scrollBar->value() > scrollBar->minimum() : scrollBar->value() < scrollBar->maximum();
}

void ModuleDragController::scroll(QScrollBar *scrollBar, double distance)
{
    if (!scrollBar || !std::isfinite(distance))
        return;
    // Rounds to whole points and carries no fraction, unlike the auto-scroll step.
    const double next = std::clamp(double(scrollBar->value()) + distance, double(scrollBar->minimum()),
                                   double(std::max(scrollBar->minimum(), scrollBar->maximum())));
    const int value = int(std::lround(next));
    if (value != scrollBar->value())
        scrollBar->setValue(value);
}

void ModuleDragController::updateEdgeScrolling()
{
    const double velocity = edgeScrollVelocity(m_pointer, m_viewportSize);
    const bool visible = m_scrollBar && m_scrollBar->window() && m_scrollBar->window()->isVisible();
    if (visible && canScroll(m_scrollBar, velocity)) {
        if (!m_isAutoScrolling) {
            m_isAutoScrolling = true;
            // Time counts from here, so the first step does not include the pause since an earlier
            // auto-scroll. While scrolling already runs, further moves leave this time alone.
            m_lastScrollTick = Scheduler::instance().now();
            FrameTicker::instance().add(this, [this](double) { advanceEdgeScrolling(Scheduler::instance().now()); });
        }
        return;
    }
    stopTimer();
}

void ModuleDragController::advanceEdgeScrolling(double now)
{
    const double velocity = edgeScrollVelocity(m_pointer, m_viewportSize);
    const bool buttonDown = m_leftButtonDown ? m_leftButtonDown()
                                             : bool(QGuiApplication::mouseButtons() & Qt::LeftButton);
    const bool visible = m_scrollBar && m_scrollBar->window() && m_scrollBar->window()->isVisible();
    // Checked again on each step, because the button can be released, the window hidden or the end
    // reached without another pointer move.
    if (!m_sourceIndex || !buttonDown || !visible || !canScroll(m_scrollBar, velocity)) {
        stopTimer();
        return;
    }
    // After a stall of 1 s at speed 820 the row moves 41 points, not 820. A clock that steps back
    // counts as no time.
    const double dt = std::clamp(now - m_lastScrollTick, 0.0, maximumStep);
    m_lastScrollTick = now;
    // Whole points go to the scroll bar; the fraction is carried to the next step.
    const double low = m_scrollBar->minimum();
    const double high = std::max(m_scrollBar->minimum(), m_scrollBar->maximum());
    // From 10 with remainder 0.6, a speed of 238.75 for 0.016 s gives 14.42: the bar gets 14 and
    // 0.42 is carried. `floor` keeps the remainder from 0 to below 1 when scrolling towards the
    // start too. Without it, slow steps of less than a point would be lost.
    const double position = std::clamp(m_scrollBar->value() + m_scrollRemainder + velocity * dt, low, high);
    const double whole = std::floor(position);
    m_scrollRemainder = position - whole;
    m_scrollBar->setValue(int(whole));
    // The content has moved under a resting pointer, so the card's position and target must be
    // computed again.
    updateDragPosition();
    if (!canScroll(m_scrollBar, velocity))
        stopTimer();
}

void ModuleDragController::stopTimer()
{
    if (!m_isAutoScrolling)
        return;
    m_isAutoScrolling = false;
    FrameTicker::instance().remove(this);
}

void ModuleDragController::stopAutoScroll()
{
    stopTimer();
}

void ModuleDragController::reset()
{
    stopTimer();
    // Read before the indexes are cleared, so resetting an idle controller emits nothing.
    const bool had = m_sourceIndex || m_targetIndex;
    m_sourceIndex.reset();
    m_targetIndex.reset();
    m_midXs.clear();
    m_scrollRemainder = 0;
    if (had)
        emit dragChanged();
}

std::optional<QList<IslandPanelModule>> ModuleDragController::commitDrop(const QList<IslandPanelModule> &modules) const
{
    if (!m_sourceIndex || !m_targetIndex)
        return std::nullopt;
    const int s = *m_sourceIndex;
    const int t = *m_targetIndex;
    const int n = int(modules.size());
    // A card dropped on its own place, or indexes that no longer fit `modules`, give no new order.
    // A target equal to the count is accepted and limited to the last place below.
    if (s == t || s < 0 || t < 0 || s >= n || t > n)
        return std::nullopt;
    QList<IslandPanelModule> order = modules;
    const IslandPanelModule moved = order.takeAt(s);
    // The target is a place in the finished order, so removing the card first needs no index
    // correction: A, B, C, D with source 0 and target 2 becomes B, C, A, D.
    order.insert(std::min(t, n - 1), moved);
    return order;
}

ModuleDragController::Layout ModuleDragController::normalLayout(const QList<IslandPanelModule> &modules, double spacing,
                                                                const WidthFor &widthFor) const
{
    Layout layout;
    double offset = 0;
    // Widths 100 and 200 with spacing 10 give offsets 0 and 110.
    for (IslandPanelModule module : modules) {
        const double width = widthFor(module);
        layout.offsets.append(offset);
        layout.widths.append(width);
        offset += width + spacing;
    }
    return layout;
}

ModuleDragController::Layout ModuleDragController::rearrangedLayout(const QList<IslandPanelModule> &modules,
                                                                    double spacing, const WidthFor &widthFor) const
{
    const int n = int(modules.size());
    // Without a drag, or with indexes outside the list, the cards keep their resting places.
    if (!m_sourceIndex || !m_targetIndex || *m_sourceIndex < 0 || *m_sourceIndex >= n || *m_targetIndex < 0
        || *m_targetIndex > n)
        return normalLayout(modules, spacing, widthFor);
    QList<int> order;
    for (int i = 0; i < n; ++i)
        order.append(i);
    const int moved = order.takeAt(*m_sourceIndex);
    order.insert(std::min(*m_targetIndex, n - 1), moved);
    Layout layout;
    layout.offsets.resize(n);
    layout.widths.resize(n);
    double offset = 0;
    for (int index : order) {
        const double width = widthFor(modules[index]);
        // Results are stored under the card's original index while the offset runs in the new
        // order. Three cards 100 wide with spacing 10, moving 0 to 2, get offsets 220, 0 and 110,
        // so callers can still look cards up by their old positions.
        layout.offsets[index] = offset;
        layout.widths[index] = width;
        offset += width + spacing;
    }
    return layout;
}
