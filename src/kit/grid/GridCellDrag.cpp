/*
 * Thins out the pointer moves of a cell drag. begin forces the first position through, follow then
 * drops moves that come both too soon and too close, and end clears the state for the next drag.
 */
#include "kit/grid/GridCellDrag.h"

#include <QLineF>

#include "foundation/Scheduler.h"
#include "kit/grid/EdgeAutoScrollController.h"
#include "kit/grid/GridDragHelpers.h"

GridCellDrag::GridCellDrag(QObject *owner) : m_preview(new GridDragPreviewPosition(owner)) {}

void GridCellDrag::begin(const QRectF &sourceFrame, const QPointF &location)
{
    m_active = true;
    m_sourceFrame = sourceFrame;
    follow(location, true);
}

bool GridCellDrag::follow(const QPointF &location, bool force)
{
    const double now = Scheduler::instance().now();
    // At 60 Hz a 5 point move 10 ms after the last accepted one is dropped. Distance counts from
    // the accepted location, so small dropped moves add up.
    if (!force && m_lastFollowTime != 0 && now - m_lastFollowTime < 1.0 / DisplayRefreshTiming::currentRefreshRate()
        && QLineF(location, m_preview->location()).length() < 8)
        return false;
    m_preview->setLocation(location);
    m_lastFollowTime = now;
    return true;
}

void GridCellDrag::end()
{
    m_active = false;
    m_preview->setLocation(QPointF(0, 0));
    m_sourceFrame = QRectF();
    m_lastFollowTime = 0;
}
