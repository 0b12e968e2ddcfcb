#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPaintEvent>
#include <QRect>
#include <QRegion>

// Records the paints a widget receives (install it as an event filter):
// how many, all they covered, and each one's bounds.
struct PaintCounter : QObject {
    int paints = 0;
    QRegion painted;
    QList<QRect> bounds;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const QRegion region = static_cast<QPaintEvent *>(event)->region();
            ++paints;
            painted += region;
            bounds.append(region.boundingRect());
        }
        return false;
    }
};
