#include "kit/grid/PaintedGridArea.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "foundation/AnimatedValue.h"
#include "kit/IslandCorners.h"
#include "kit/ThinScrollBar.h"

PaintedGridArea::PaintedGridArea(QWidget *parent)
    : QAbstractScrollArea(parent), m_ghostX(new AnimatedValue(0, this)), m_ghostY(new AnimatedValue(0, this))
{
    setFrameShape(QFrame::NoFrame);
    // A press on the grid, either button, leaves the keyboard where it was:
    // a scroll area takes it on a press, and the page's search field would
    // lose it to a grid that types nothing (after a cell's menu too, which
    // gives the keyboard back to whoever had it when it opened). The pages
    // take their keys through their key capture, not the grid's focus.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    // The grid runs to the island's bottom edge, along its right one: its
    // bar stops above the rounded corner where they meet.
    ThinScrollBar::install(this, ThinScrollBar::Tone::island)
        ->setEndRoom(int(std::ceil(IslandCorners::openBottomRadius)));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(24);
    for (AnimatedValue *value : {m_ghostX, m_ghostY})
        connect(value, &AnimatedValue::changed, viewport(), [this] { viewport()->update(); });
}

QPointF PaintedGridArea::ghostPosition() const
{
    return {m_ghostX->value(), m_ghostY->value()};
}

bool PaintedGridArea::hasGhostTarget() const
{
    return m_ghostX->target() != 0 || m_ghostY->target() != 0;
}

void PaintedGridArea::placeGhost(const QPointF &at)
{
    m_ghostX->setWithoutAnimation(at.x());
    m_ghostY->setWithoutAnimation(at.y());
}

void PaintedGridArea::moveGhost(const QPointF &at, const Animation &animation)
{
    m_ghostX->set(at.x(), animation);
    m_ghostY->set(at.y(), animation);
}

void PaintedGridArea::revealChanged(const QSet<QString> &added, const QSet<QString> &removed,
                                    const Animation &animation)
{
    for (const QString &id : added)
        if (AnimatedValue *reveal = revealOf(id))
            reveal->set(1, playsReveal(id) ? animation : Animation::none());
    for (const QString &id : removed)
        if (AnimatedValue *reveal = revealOf(id))
            reveal->set(0, playsReveal(id) ? animation : Animation::none());
}

void PaintedGridArea::setScrollContentHeight(double height)
{
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(height - viewport()->height()))));
    verticalScrollBar()->setPageStep(viewport()->height());
}

bool PaintedGridArea::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const std::optional<QString> id = cellAt(help->pos());
        const QString text = id ? toolTipOf(*id) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    if (event->type() == QEvent::ContextMenu) {
        // A cell's own menu, and only that: the event stops here so the
        // island's menu does not open on top of it.
        auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        const std::optional<QString> id = cellAt(QPointF(menuEvent->pos()));
        if (!id) {
            menuEvent->ignore();
            return false;
        }
        menuEvent->accept();
        showCellMenu(*id, menuEvent->globalPos());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}
