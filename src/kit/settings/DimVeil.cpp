/*
 * Covers a control with a translucent copy of the background behind it. The veil is the control's
 * child and also filters its events, which is how it follows resizes and returns to the top when
 * another child is added.
 */
#include "kit/settings/DimVeil.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "kit/AppColor.h"
#include "kit/AppSurface.h"
#include "kit/Theme.h"

DimVeil::DimVeil(QWidget *control, Pointer pointer) : QWidget(control)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, pointer == Pointer::PassesPointer);
    setGeometry(control->rect());
    control->installEventFilter(this);
    raise();
}

bool DimVeil::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    else if (watched == parentWidget() && event->type() == QEvent::ChildAdded)
        raise();
    // The control's events are only observed here, not consumed.
    return QWidget::eventFilter(watched, event);
}

void DimVeil::paintEvent(QPaintEvent *)
{
    const KitStyle style = KitStyle::of(this);
    QPainter painter(this);
    painter.setOpacity(1.0 - dimmedOpacity);
    // The search starts at the control itself and the nearest surface wins; without one, the page
    // background is used.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *surface = qobject_cast<AppSurfaceWidget *>(w)) {
            // The surface's own fill, lined up with the surface.
            const QPoint origin = mapTo(surface, QPoint(0, 0));
            // Painting in surface coordinates keeps a fill that varies across the surface aligned:
            // a veil at (20, 30) paints that part of it.
            painter.translate(-origin);
            painter.fillRect(QRect(origin, size()), AppSurface::fill(surface->kind(), QRectF(surface->rect()), style));
            return;
        }
    }
    painter.fillRect(rect(), AppColor::pageBackground().resolve(style));
}

void DimVeil::mousePressEvent(QMouseEvent *event)
{
    // Accepting the event stops Qt from passing it up to the control.
    event->accept();
}

void DimVeil::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void DimVeil::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}
