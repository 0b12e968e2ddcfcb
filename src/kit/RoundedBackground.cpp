/*
 * Paints the fill and then the border over its edge, both from the same inset rectangle.
 */
#include "kit/RoundedBackground.h"

#include <QPainter>

#include "kit/Painting.h"

RoundedBackground::RoundedBackground(const Look &look, QWidget *parent)
    : QWidget(parent), m_look(look)
{
}

void RoundedBackground::setLook(const Look &look)
{
    if (look == m_look)
        return;
    m_look = look;
    update();
}

QRectF RoundedBackground::shapeRect() const
{
    return QRectF(rect()).marginsRemoved(m_look.insets);
}

void RoundedBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = shapeRect();
    // A capsule's corners follow its size: a 100 by 40 widget with insets of 2 gives a 96 by 36
    // shape with corners of 18.
    const bool capsule = m_look.radius < 0;
    painter.fillPath(capsule ? Painting::capsule(shape) : Painting::continuousRoundedRect(shape, m_look.radius),
                     m_look.fill.resolve(this));
    // The negated test also stops at a NaN width, which `<= 0` would let through.
    if (!(m_look.borderWidth > 0))
        return;
    const QColor border = m_look.border.resolve(this);
    if (capsule)
        Painting::strokeCapsuleInside(painter, shape, border, m_look.borderWidth);
    else
        Painting::strokeInside(painter, shape, m_look.radius, border, m_look.borderWidth);
}
