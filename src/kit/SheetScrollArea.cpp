/*
 * Builds and configures a scroll area around the given content and hands it back without a parent,
 * so the caller has to place it in a layout or widget.
 */
#include "kit/SheetScrollArea.h"

#include "kit/ThinScrollBar.h"

#include <QScrollArea>

QScrollArea *makeSheetScrollArea(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ThinScrollBar::install(scroll);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // The scroll area makes its content fill its background.
    content->setAutoFillBackground(false);
    return scroll;
}
