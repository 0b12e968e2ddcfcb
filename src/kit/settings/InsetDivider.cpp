/*
 * Draws one horizontal line in a widget of fixed height 1. The setters only store a value and ask
 * for a repaint; the colour and the length are worked out while painting, from the current width.
 */
#include "kit/settings/InsetDivider.h"

#include <QPainter>

#include <algorithm>

InsetDivider::InsetDivider(QWidget *parent) : InsetDivider(14, 14, parent) {}

InsetDivider::InsetDivider(double leadingInset, double trailingInset, QWidget *parent)
    : QWidget(parent), m_color(AppColor::divider()), m_leading(leadingInset), m_trailing(trailingInset)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InsetDivider::setColor(const DynamicColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void InsetDivider::setLine(const Line &line)
{
    m_line = line;
    update();
}

void InsetDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A length of 0 or more is used as given. Otherwise a width of 300 with insets 14 and 14 gives
    // 272, and a widget narrower than its insets gives 0, not a negative width.
    const double length = m_line.length >= 0 ? m_line.length : std::max(0.0, width() - m_leading - m_trailing);
    painter.fillRect(QRectF(m_leading, m_line.top, length, m_line.thickness), m_color.resolve(this));
}
