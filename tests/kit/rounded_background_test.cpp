/*
 * Paints the background widget into a transparent image and reads single pixels to see where the
 * fill, the border and the empty area fall. A table of looks covers rounding, insets and the
 * capsule shape. A second test covers children in a layout and a changed look.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include "kit/RoundedBackground.h"

namespace {

QImage rendered(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Without DrawWindowBackground the widget's own backdrop is not painted, so pixels outside the
    // shape keep alpha 0.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The shape fills the widget less its insets, with its corners cut, and the
// border lies inside the shape's edge; a negative radius draws a capsule.
TEST(RoundedBackgroundTest, DrawsItsShapeWhereItsLookSays)
{
    const QColor fill(200, 40, 40);
    const QColor border(40, 40, 200);
    struct Case {
        const char *name;
        RoundedBackground::Look look;
        QSize size;
        QList<QPoint> clear;  // outside the shape
        QList<QPoint> filled; // the fill colour
        QList<QPoint> bordered;
    };
    // In the second case the insets leave x 14 to 85 and y 10 to 39: 13 and 86 are clear, 14 and
    // 85 are border, and (14, 10) is clear because the corner is cut. The border is 2 wide, so 17
    // is already fill.
    const Case cases[] = {
        {"rounded, bordered", {8, fill, border, 2, {}}, {100, 40}, {{0, 0}, {99, 39}}, {{50, 20}, {3, 20}},
         {{0, 20}, {1, 20}, {50, 0}, {99, 20}}},
        {"inset from the widget's edges", {8, fill, border, 2, QMarginsF(14, 10, 14, 0)}, {100, 40},
         {{13, 20}, {50, 9}, {86, 20}, {14, 10}}, {{50, 25}, {17, 25}}, {{14, 25}, {50, 10}, {85, 25}, {50, 39}}},
        {"capsule without a border", {-1, fill, {}, 0, {}}, {100, 20}, {{0, 0}, {1, 1}, {99, 19}},
         {{50, 10}, {5, 10}, {50, 0}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RoundedBackground background(c.look);
        background.resize(c.size);
        const QImage image = rendered(background);
        for (const QPoint &p : c.clear)
            EXPECT_EQ(qAlpha(image.pixel(p)), 0) << p.x() << "," << p.y();
        for (const QPoint &p : c.filled)
            EXPECT_EQ(image.pixelColor(p), fill) << p.x() << "," << p.y();
        for (const QPoint &p : c.bordered)
            EXPECT_EQ(image.pixelColor(p), border) << p.x() << "," << p.y();
    }
}

// Children sit on top of the background; a new look repaints.
TEST(RoundedBackgroundTest, HoldsItsChildrenAndTakesANewLook)
{
    RoundedBackground background({6, QColor(200, 40, 40), {}, 0, {}});
    auto *label = new QLabel(QStringLiteral("x"));
    auto *column = new QVBoxLayout(&background);
    // The margin of 10 keeps the label clear of (40, 4), where the background colour is read.
    column->setContentsMargins(10, 10, 10, 10);
    column->addWidget(label);
    background.resize(80, 40);
    background.show();
    // Adding the label to the installed layout made the background its parent, which also deletes
    // it.
    EXPECT_EQ(label->parentWidget(), &background);
    EXPECT_EQ(rendered(background).pixelColor(40, 4), QColor(200, 40, 40));
    background.setLook({6, QColor(20, 160, 40), {}, 0, {}});
    EXPECT_EQ(rendered(background).pixelColor(40, 4), QColor(20, 160, 40));
}

} // namespace
