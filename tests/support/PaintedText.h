#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>

class QWidget;

// What a widget tree paints, as the layout check sees it: every run of text
// (one call of the paint engine: a line, or the part of a line in one font)
// with where its ink lies, and the picture of the tree with all text left
// out, which shows what lies behind each run.
struct PaintedTextRun {
    QString text;
    QFont font;
    // The pen's colour, its alpha multiplied by the painter's opacity.
    QColor color;
    // The ink of the text and the rectangle the painter clipped it to (null
    // when it did not clip), in the root's coordinates.
    QRectF ink;
    QRectF clip;
    // The widget whose painter drew it (null when drawn through a painter
    // of another device, as an effect does), and the widget of the tree
    // being painted then (the same, unless a widget of the tree draws
    // another widget into its own picture).
    QPointer<const QWidget> widget;
    QPointer<const QWidget> host;
    // What lay under the ink when the run was drawn (the picture's pixels
    // there, at ratio 1), and whether something drawn later covered it
    // (a sheet or a dimming layer over the view the text belongs to).
    QImage ground;
    QRect groundRect;
    bool covered = false;
};

struct PaintedPicture {
    // The root drawn at device pixel ratio 1 with every text run left out
    // (and without its window's own ground).
    QImage withoutText;
    QList<PaintedTextRun> runs;
};

namespace PaintedText {
// Renders `root` with its children into a recording device.
PaintedPicture record(QWidget *root);
// WCAG's relative luminance of an opaque colour (0 black … 1 white) and the
// contrast ratio of two of them (1 … 21).
double relativeLuminance(const QColor &color);
double contrastRatio(const QColor &a, const QColor &b);
// What lies behind `run` within `area` (in the root's coordinates): the
// colour of median lightness among the opaque pixels under its ink when it
// was drawn; invalid when fewer than half of them are opaque (the tree
// draws no ground there, so nothing can be told).
QColor groundBehind(const PaintedTextRun &run, const QRect &area);
// The run's colour as it shows over `ground` (its alpha blended in).
QColor shownOver(const QColor &text, const QColor &ground);
} // namespace PaintedText
