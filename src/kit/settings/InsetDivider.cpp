#include "kit/settings/InsetDivider.h"

#include <QPainter>

#include <algorithm>

#include "kit/AppColor.h"

InsetDivider::InsetDivider(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void InsetDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRectF(14, 0, std::max(0, width() - 28), 0.5), AppColor::divider().resolve(this));
}
