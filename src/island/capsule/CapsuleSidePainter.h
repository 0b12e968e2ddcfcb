#pragma once

#include "island/capsule/CapsuleSideStatus.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

#include <limits>

class QPainter;

// One side-status icon laid out for painting: its symbols, texts and shapes
// with their places. Beside the camera a side fills its zone; on the
// floating pill it is laid out from x = 0 at its natural width (texts fitted
// to a width limit) and placed by the caller.
struct CapsuleSideLayout {
    struct Symbol {
        QRectF box; // the symbol's point-size box
        QString name;
        QColor color;
        QColor glowColor; // invalid: no glow
        double glowRadius = 0;
    };
    struct Text {
        QRectF rect; // one line, drawn left-aligned and vertically centred
        QString text;
        QFont font;
        QColor color;
    };
    struct Shape {
        enum class Kind { capsule, circle };
        Kind kind = Kind::capsule;
        QRectF rect;
        QColor color;
    };

    QList<Shape> shapes;
    QList<Symbol> symbols;
    QList<Text> texts;
    // What the elements cover (their frames, spacing included).
    QRectF bounds;

    bool isEmpty() const { return shapes.isEmpty() && symbols.isEmpty() && texts.isEmpty(); }
    // The bar of the meter variant: its track and its fill (empty otherwise).
    QRectF meterTrack() const;
    QRectF meterFill() const;

    // Moves every element by `offset`.
    void translate(const QPointF &offset);
};

namespace CapsuleSidePainter {

// `content` in the side zone `zone` (the full height of the capsule): centred
// in it; nothing for the clear variant.
CapsuleSideLayout layoutInZone(const CapsuleSideContent &content, const QRectF &zone);

// `content` as one side of the floating pill of height `height`, its left
// edge at x = 0, centred on y = height / 2; texts shrink and are cut to keep
// the whole within `maximumWidth`.
CapsuleSideLayout layoutOnPill(const CapsuleSideContent &content, double height,
                               double maximumWidth = std::numeric_limits<double>::infinity());

// Paints every element of `layout`.
void paint(QPainter &painter, const CapsuleSideLayout &layout);

// The idle dot of a floating pill of `height`, centred in `area`.
CapsuleSideLayout idleDot(const QRectF &area, double height);

// The pill's status row: the shown sides (left, divider, right; or the one
// shown; or the idle dot) centred in `area` (the pill's width less its
// insets, its full height).
CapsuleSideLayout pillRow(const CapsuleSideContent &left, const CapsuleSideContent &right,
                          CompactCapsuleContentLayout::PillStatusContent shown, const QRectF &area);

} // namespace CapsuleSidePainter
