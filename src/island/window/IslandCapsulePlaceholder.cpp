/*
 * Fills the path that the stored callback returns with antialiased black on a see-through widget,
 * asking for that path anew on every paint.
 */
#include "island/window/IslandCapsulePlaceholder.h"

#include <QPainter>
#include <QPainterPath>

IslandCapsulePlaceholder::IslandCapsulePlaceholder(std::function<QPainterPath()> shape, QWidget *parent)
    : QWidget(parent), m_shape(std::move(shape))
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void IslandCapsulePlaceholder::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(m_shape(), Qt::black);
}
