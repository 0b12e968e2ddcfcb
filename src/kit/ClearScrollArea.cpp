/*
 * Builds a scroll area without frame or background of its own, then fills it in a second call.
 */
#include "kit/ClearScrollArea.h"

#include <QScrollArea>

namespace ClearScrollArea {

QScrollArea *make(QWidget *parent, ThinScrollBar::Tone tone, ThinScrollBar::Placement placement)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ThinScrollBar::install(area, tone, placement);
    area->viewport()->setAutoFillBackground(false);
    area->setAutoFillBackground(false);
    return area;
}

void setContent(QScrollArea *area, QWidget *content)
{
    // QScrollArea::setWidget turns the content's background filling on, so it must be switched off
    // afterwards; in the other order the content would paint over what lies behind.
    area->setWidget(content);
    content->setAutoFillBackground(false);
}

} // namespace ClearScrollArea
