#pragma once

#include <QMarginsF>
#include <QWidget>

#include "kit/AppColor.h"

// A container that draws a rounded rectangle behind its children: a fill
// and a border stroked inside its edge, both resolved for the widget's colour
// scheme at each paint. The corners are continuous; a negative radius draws
// a capsule. Subclasses draw their own marks over it.
class RoundedBackground : public QWidget {
    Q_OBJECT
public:
    struct Look {
        double radius = 0; // negative: a capsule
        DynamicColor fill;
        DynamicColor border; // drawn only when `borderWidth` > 0
        double borderWidth = 0;
        // The shape lies in the widget's rectangle less these.
        QMarginsF insets;

        friend bool operator==(const Look &, const Look &) = default;
    };

    explicit RoundedBackground(const Look &look, QWidget *parent = nullptr);

    const Look &look() const { return m_look; }
    void setLook(const Look &look);
    // Where the shape lies, in the widget's coordinates.
    QRectF shapeRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
};
