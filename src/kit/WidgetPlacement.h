#pragma once

#include <QRect>
#include <QWidget>

// Qt takes every setGeometry() and resize() of a shown widget, even one
// that changes nothing, as a change of what the widget and its parents
// draw: a graphics effect over any of them then draws its whole content
// aside again on its next frame. Pages laid out again while they are being
// revealed place their parts through these, which leave an unchanged widget
// alone.

inline void placeWidget(QWidget *widget, const QRect &geometry)
{
    if (widget->geometry() != geometry)
        widget->setGeometry(geometry);
}

inline void resizeWidget(QWidget *widget, const QSize &size)
{
    if (widget->size() != size)
        widget->resize(size);
}
