#pragma once

#include <QBrush>
#include <QColor>
#include <QGradientStops>
#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

class QPainter;

namespace Painting {

// A rounded rectangle with continuous ("smooth") corners: each corner
// eases into its edges over about 1.53 × radius instead of meeting them with
// a circular arc. When the rectangle is too small for that, the corners
// become circular arcs of at most half the shorter side (a capsule at the
// limit).
QPainterPath continuousRoundedRect(const QRectF &rect, double radius);
// A capsule: corners of half the shorter side.
QPainterPath capsule(const QRectF &rect);

// Fills the continuous rounded rectangle with `brush`, without an outline
// (antialiased; the painter's pen and brush are left as they were).
void fillRounded(QPainter &painter, const QRectF &rect, double radius, const QBrush &brush);

// Strokes the continuous rounded rectangle along the inside of its outline:
// the stroke is inset by half its width, so it never spills outside. Butt
// caps, miter joins, miter limit 10.
void strokeInside(QPainter &painter, const QRectF &rect, double radius, const QBrush &brush, double lineWidth);
// The same for a capsule.
void strokeCapsuleInside(QPainter &painter, const QRectF &rect, const QBrush &brush, double lineWidth);

// A top-to-bottom linear gradient over `rect`.
QLinearGradient verticalGradient(const QRectF &rect, const QGradientStops &stops);
QLinearGradient verticalGradient(const QRectF &rect, const QColor &top, const QColor &bottom);

// A clear premultiplied ARGB image covering `size` points at `ratio` device
// pixels per point (each side rounded up to whole pixels), for drawing a
// layer aside before it is composited.
QImage transparentLayer(const QSizeF &size, double ratio);

// Blurs the alpha of `image` (any format; the result is premultiplied ARGB)
// with a Gaussian of standard deviation `sigma` pixels (three box passes).
QImage blurred(const QImage &image, double sigma);

// A drop shadow as drawn by the interface: `blurRadius` is the blur radius
// in points (a Gaussian of standard deviation blurRadius / 2), `offset` the
// shift of the shadow.
struct Shadow {
    QColor color;
    double blurRadius = 0;
    QPointF offset;

    bool isVisible() const { return color.isValid() && color.alpha() > 0; }
    // How far the shadow can reach beyond its shape.
    double extent() const;
};

// Draws the shadow of a continuous rounded rectangle (capsule when
// `radius` is negative). What is blurred is a small rounded rectangle, once
// per corner shape, blur, colour and device pixel ratio; a shadow of any
// larger size is drawn from it with its straight edges and centre stretched,
// so a shape that changes size every frame blurs nothing. (A shape too small
// to stretch along an axis is blurred once at that length.)
void drawShadow(QPainter &painter, const QRectF &shapeRect, double radius, const Shadow &shadow);
// How a template image is stretched along one axis when drawn: the pixels
// before `split` as they are, pixel `split` repeated `inserted` more times,
// then the rest. `inserted` 0 draws the axis as it is.
struct SliceAxis {
    int split = 0;
    int inserted = 0;
};
// Draws `image` (device pixels; its own pixel ratio is ignored) with its top
// left at device pixel `origin`, stretched along each axis as planned, in
// blits that neither scale between pixels nor allocate: the stretched parts
// repeat one pixel column or row exactly, and where that line holds one
// opaque colour (a filled inside) the part is a plain fill.
void drawSliced(QPainter &painter, const QImage &image, QPoint origin, SliceAxis across, SliceAxis down);
// Where `point` (the painter's logical coordinates) lands in device pixels.
QPointF toDevicePixels(const QPainter &painter, QPointF point);

// Runs `work` on a free thread of Qt's thread pool and waits for it. Qt's
// raster engine splits every larger fill it is asked for on another thread
// across that pool and waits for the pieces (a wake-up and a wait per
// piece); on a pool thread it fills in place. Without a free pool thread
// `work` runs here. For drawing several fills aside at once, such as a
// template image, or one large shape with a painter this thread holds (it
// waits meanwhile; the pixels are those of drawing here).
void drawAside(const std::function<void()> &work);

// Calls `draw` once for each band of a few device pixel rows that covers
// `area` (the painter's logical coordinates), clipped to that band, so that
// a large image drawn scaled or translucent (a whole page fading in) stays
// on this thread instead of waking Qt's fill threads for every piece of
// every frame. The bands meet on whole device rows, so the pixels are those
// of one draw. Where the painter's transform cannot place bands exactly (a
// rotation, a scale other than 1, 2 or 4), `draw` runs once, unclipped.
void drawInBands(QPainter &painter, const QRectF &area, const std::function<void()> &draw, int rowsPerBand = 32);

// Fills `path` with `brush` in bands of 16 device rows (see drawInBands):
// an antialiased fill yields up to a few spans a row, and the pixels are
// those of one fill. For large shapes drawn often, such as a card.
void fillPathInBands(QPainter &painter, const QPainterPath &path, const QBrush &brush);

// The number of blurred shadow images currently cached.
int shadowCacheCount();
void clearShadowCache();

} // namespace Painting

// Casts a cached shadow under a widget, outside its bounds, as a drop
// shadow falls: a sibling of the widget, kept right below it in the stacking
// order and following its geometry, visibility and parent, that draws only
// the shadow and takes no input. The shadow and the corner radius come from
// `provider` at draw time (so they follow the colour scheme);
// `maximumExtent` bounds how far any shadow reaches. Made by the widget it
// shadows, which it follows until that widget is destroyed. Being a plain
// widget, it draws correctly at any depth, unlike a graphics effect (which
// cannot be nested in another one).
class ShapeShadowCaster final : public QWidget {
    Q_OBJECT
public:
    struct Shape {
        Painting::Shadow shadow;
        double radius = 0; // negative: capsule
        QRectF rect;       // in the widget; empty: the whole widget
    };

    ShapeShadowCaster(QWidget *target, double maximumExtent, std::function<Shape()> provider);

    QWidget *target() const { return m_target; }
    // Where the shadow paints, in this widget's coordinates (empty without
    // a visible shadow); the layout check of the tests finds it inside.
    Q_INVOKABLE QRectF shadowReach() const;
    // The shadow caster of `target`, if it has one.
    static ShapeShadowCaster *of(const QWidget *target);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QPointer<QWidget> m_target;
    double m_maximumExtent;
    std::function<Shape()> m_provider;
};
