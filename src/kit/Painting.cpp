#include "kit/Painting.h"

#include "foundation/MemoryBudget.h"

#include <QCache>
#include <QEvent>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Continuous corner control points, as distances from the corner along the
// two edges it joins (first: along the edge the corner starts on).
constexpr double cornerReach = 1.52866483;

struct CornerPoint {
    double along;
    double across;
};

// One corner from the end of an edge into the next edge. `toward(a, b)`
// maps (along the first edge from the corner, along the second edge from the
// corner) to a point.
template <typename Map>
void addCorner(QPainterPath &path, double r, Map toward)
{
    auto p = [&](double a, double b) { return toward(a * r, b * r); };
    path.cubicTo(p(1.08849323, 0), p(0.86840689, 0.02007313), p(0.66993427, 0.06549600));
    path.lineTo(p(0.63149399, 0.07491100));
    path.cubicTo(p(0.37282392, 0.16905899), p(0.16906013, 0.37282401), p(0.07491100, 0.63149399));
    path.lineTo(p(0.06549600, 0.66993427));
    path.cubicTo(p(0.02007313, 0.86840689), p(0, 1.08849323), p(0, cornerReach));
}

enum class CornerStyle { square, circular, continuous };

// The corners a rounded rectangle is drawn with.
struct Corners {
    CornerStyle style = CornerStyle::square;
    double radius = 0;

    // How far a corner reaches along each edge it joins.
    double reach() const { return style == CornerStyle::continuous ? radius * cornerReach : radius; }
};

Corners roundedCorners(const QRectF &r, double radius)
{
    const double half = std::min(r.width(), r.height()) / 2.0;
    const double clamped = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0, half);
    if (clamped <= 0)
        return {CornerStyle::square, 0};
    if (clamped * cornerReach > half)
        return {CornerStyle::circular, clamped};
    return {CornerStyle::continuous, clamped};
}

Corners capsuleCorners(const QRectF &r)
{
    return {CornerStyle::circular, std::min(r.width(), r.height()) / 2.0};
}

QPainterPath roundedPath(const QRectF &r, const Corners &corners)
{
    QPainterPath path;
    switch (corners.style) {
    case CornerStyle::square:
        path.addRect(r);
        return path;
    case CornerStyle::circular:
        path.addRoundedRect(r, corners.radius, corners.radius);
        return path;
    case CornerStyle::continuous:
        break;
    }
    const double k = corners.radius;
    const double left = r.left(), right = r.right(), top = r.top(), bottom = r.bottom();
    const double reach = cornerReach * k;

    path.moveTo(left + reach, top);
    path.lineTo(right - reach, top);
    addCorner(path, k, [&](double a, double b) { return QPointF(right - a, top + b); });
    path.lineTo(right, bottom - reach);
    addCorner(path, k, [&](double a, double b) { return QPointF(right - b, bottom - a); });
    path.lineTo(left + reach, bottom);
    addCorner(path, k, [&](double a, double b) { return QPointF(left + a, bottom - b); });
    path.lineTo(left, top + reach);
    addCorner(path, k, [&](double a, double b) { return QPointF(left + b, top + a); });
    path.closeSubpath();
    return path;
}

} // namespace

namespace Painting {

QPainterPath continuousRoundedRect(const QRectF &rect, double radius)
{
    if (rect.isEmpty())
        return {};
    const QRectF r = rect.normalized();
    return roundedPath(r, roundedCorners(r, radius));
}

QPainterPath capsule(const QRectF &rect)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const double half = std::min(rect.width(), rect.height()) / 2.0;
    path.addRoundedRect(rect, half, half);
    return path;
}

namespace {
QPen insidePen(const QBrush &brush, double lineWidth)
{
    QPen pen(brush, lineWidth);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}
} // namespace

void fillRounded(QPainter &painter, const QRectF &rect, double radius, const QBrush &brush)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawPath(continuousRoundedRect(rect, radius));
    painter.restore();
}

namespace {

// Strokes `path` (within `bounds`) with the painter's pen. The outline of a
// shape a few dozen device rows tall or more yields enough spans that Qt's
// raster engine splits their blending across its thread pool and waits for
// each piece; stroked on a pool thread (this thread waiting) it blends them
// in place, the same pixels for a fraction of the time.
void strokeOutline(QPainter &painter, const QRectF &bounds, const QPainterPath &path)
{
    constexpr double splitRows = 24;
    if (painter.deviceTransform().mapRect(bounds).height() >= splitRows)
        drawAside([&] { painter.drawPath(path); });
    else
        painter.drawPath(path);
}

} // namespace

void strokeInside(QPainter &painter, const QRectF &rect, double radius, const QBrush &brush, double lineWidth)
{
    if (!(lineWidth > 0) || rect.isEmpty())
        return;
    const double inset = lineWidth / 2.0;
    const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(insidePen(brush, lineWidth));
    strokeOutline(painter, rect, continuousRoundedRect(inner, std::max(0.0, radius - inset)));
    painter.restore();
}

void strokeCapsuleInside(QPainter &painter, const QRectF &rect, const QBrush &brush, double lineWidth)
{
    if (!(lineWidth > 0) || rect.isEmpty())
        return;
    const double inset = lineWidth / 2.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(insidePen(brush, lineWidth));
    strokeOutline(painter, rect, capsule(rect.adjusted(inset, inset, -inset, -inset)));
    painter.restore();
}

QImage transparentLayer(const QSizeF &size, double ratio)
{
    QImage layer(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    return layer;
}

QLinearGradient verticalGradient(const QRectF &rect, const QGradientStops &stops)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setStops(stops);
    return gradient;
}

QLinearGradient verticalGradient(const QRectF &rect, const QColor &top, const QColor &bottom)
{
    return verticalGradient(rect, QGradientStops{{0.0, top}, {1.0, bottom}});
}

namespace {

// Box sizes whose three passes approximate a Gaussian of `sigma`.
std::vector<int> boxesForGauss(double sigma, int n = 3)
{
    const double ideal = std::sqrt((12 * sigma * sigma / n) + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4 * lower - 4));
    std::vector<int> sizes;
    for (int i = 0; i < n; ++i)
        sizes.push_back(i < m ? lower : upper);
    return sizes;
}

void boxBlurAxis(const std::vector<float> &src, std::vector<float> &dst, int width, int height, int radius,
                 bool horizontal)
{
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const float scale = 1.0f / float(2 * radius + 1);
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> float {
            if (i < 0 || i >= length)
                return 0.0f;
            return horizontal ? src[size_t(line) * width + i] : src[size_t(i) * width + line];
        };
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += at(i);
        for (int i = 0; i < length; ++i) {
            const float v = sum * scale;
            if (horizontal)
                dst[size_t(line) * width + i] = v;
            else
                dst[size_t(i) * width + line] = v;
            sum += at(i + radius + 1) - at(i - radius);
        }
    }
}

} // namespace

QImage blurred(const QImage &image, double sigma)
{
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!(sigma > 0.05) || source.isNull())
        return source;
    const int w = source.width(), h = source.height();
    // Blur the four premultiplied channels alike.
    std::vector<float> channel(size_t(w) * h), scratch(size_t(w) * h);
    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(source.devicePixelRatio());
    const std::vector<int> boxes = boxesForGauss(sigma);
    for (int shift : {24, 16, 8, 0}) {
        for (int y = 0; y < h; ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            for (int x = 0; x < w; ++x)
                channel[size_t(y) * w + x] = float((row[x] >> shift) & 0xff);
        }
        for (int box : boxes) {
            const int radius = (box - 1) / 2;
            boxBlurAxis(channel, scratch, w, h, radius, true);
            boxBlurAxis(scratch, channel, w, h, radius, false);
        }
        for (int y = 0; y < h; ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(result.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const quint32 v = quint32(std::clamp(std::lround(channel[size_t(y) * w + x]), 0L, 255L));
                if (shift == 24)
                    row[x] = v << 24;
                else
                    row[x] |= v << shift;
            }
        }
    }
    return result;
}

double Shadow::extent() const
{
    return std::ceil(std::max(0.0, blurRadius) * 1.5) + 1.0 + std::max(std::abs(offset.x()), std::abs(offset.y()));
}

namespace {

// A shadow is made from a small template: the blurred shape of a rounded
// rectangle just long enough, along each axis, for a few pixels of straight
// edge that no corner's blur reaches. Those pixels are the same all along a
// straight edge, so a longer shape's shadow is the template with one of them
// repeated: corners as they are, edges and centre stretched (a nine-slice).
// An axis too short for that keeps the shape's own length.
struct ShadowAxis {
    double length = 0;  // of the shape in the template, in points
    int pixels = 0;     // of the template image along this axis
    int split = 0;      // the template pixel that is repeated
    int inserted = 0;   // how many more times it is repeated when drawn
    QString key;
};

// `support`: how many pixels the blur spreads a pixel in each direction.
ShadowAxis shadowAxis(double length, double reach, double margin, int support, double dpr)
{
    const double lengthPixels = length * dpr;
    const double reachPixels = reach * dpr;
    const double start = margin * dpr;
    // The corners' own pixels, their blur and a pixel of antialiasing on
    // each side, and two pixels of straight edge left over.
    const int shortest = int(std::ceil(2 * reachPixels + 2 * support + 6));
    ShadowAxis axis;
    if (lengthPixels < shortest + 2) {
        axis.length = length;
        axis.pixels = int(std::ceil((length + 2 * margin) * dpr));
        axis.key = QStringLiteral("=%1").arg(length, 0, 'f', 2);
        return axis;
    }
    // The far edge keeps its place within a pixel (to an eighth), so the far
    // corners are antialiased as they would be at the full size.
    int eighths = int(std::lround((lengthPixels - std::floor(lengthPixels)) * 8)) % 8;
    const double templatePixels = shortest + eighths / 8.0;
    axis.length = templatePixels / dpr;
    axis.pixels = int(std::ceil(templatePixels + 2 * start)) + 1;
    axis.inserted = int(std::lround(lengthPixels - templatePixels));
    const int first = int(std::ceil(start + reachPixels)) + 1 + support;
    const int last = int(std::floor(start + templatePixels - reachPixels)) - 2 - support;
    axis.split = (first + last) / 2;
    axis.key = QStringLiteral("~%1").arg(eighths);
    return axis;
}

// How far the blur of `blurred()` spreads a pixel, for `sigma` in pixels.
int blurSupport(double sigma)
{
    if (!(sigma > 0.05))
        return 0;
    int support = 0;
    for (int box : boxesForGauss(sigma))
        support += (box - 1) / 2;
    return support;
}

QCache<QString, QImage> &shadowCache()
{
    static constexpr qint64 limit = 8 * 1024 * 1024;
    static QCache<QString, QImage> cache(limit); // cost: bytes
    // Part of the application's memory budget (lowering the limit drops the
    // least recently used shadows).
    static const int budgetId = MemoryBudget::shared().add({QStringLiteral("shadows"), [] { return cache.totalCost(); },
                                                            [](qint64 cost) {
                                                                cache.setMaxCost(cost);
                                                                cache.setMaxCost(limit);
                                                            }});
    Q_UNUSED(budgetId);
    return cache;
}

} // namespace

int shadowCacheCount()
{
    return shadowCache().count();
}

void clearShadowCache()
{
    shadowCache().clear();
}

void drawShadow(QPainter &painter, const QRectF &shapeRect, double radius, const Shadow &shadow)
{
    if (!shadow.isVisible() || shapeRect.isEmpty())
        return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double margin = std::ceil(std::max(0.0, shadow.blurRadius) * 1.5) + 1.0;
    const double sigma = shadow.blurRadius / 2.0 * dpr;
    const Corners corners = radius < 0 ? capsuleCorners(shapeRect) : roundedCorners(shapeRect, radius);
    const int support = blurSupport(sigma);
    const ShadowAxis across = shadowAxis(shapeRect.width(), corners.reach(), margin, support, dpr);
    const ShadowAxis down = shadowAxis(shapeRect.height(), corners.reach(), margin, support, dpr);
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                            .arg(int(corners.style))
                            .arg(corners.radius, 0, 'f', 2)
                            .arg(shadow.blurRadius, 0, 'f', 2)
                            .arg(shadow.color.rgba64(), 0, 16)
                            .arg(dpr, 0, 'f', 2)
                            .arg(across.key, down.key);
    QImage *image = shadowCache().object(key);
    if (!image) {
        QImage shape(across.pixels, down.pixels, QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        {
            QPainter p(&shape);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(dpr, dpr);
            p.setPen(Qt::NoPen);
            p.setBrush(shadow.color);
            p.drawPath(roundedPath(QRectF(margin, margin, across.length, down.length), corners));
        }
        auto *made = new QImage(blurred(shape, sigma));
        const qsizetype cost = made->sizeInBytes();
        if (!shadowCache().insert(key, made, cost))
            return; // larger than the whole cache: draw nothing rather than blur per frame
        image = shadowCache().object(key);
        if (!image)
            return;
    }
    const QPointF origin = toDevicePixels(painter, shapeRect.topLeft() - QPointF(margin, margin) + shadow.offset);
    drawSliced(painter, *image, QPoint(qRound(origin.x()), qRound(origin.y())), {across.split, across.inserted},
               {down.split, down.inserted});
}

QPointF toDevicePixels(const QPainter &painter, QPointF point)
{
    return painter.deviceTransform().map(point);
}

void drawAside(const std::function<void()> &work)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    if (!pool || pool->contains(QThread::currentThread())) {
        work();
        return;
    }
    QSemaphore done;
    // Only a thread free right now: a queued task could wait behind others.
    if (!pool->tryStart([&work, &done] {
            work();
            done.release();
        })) {
        work();
        return;
    }
    done.acquire();
}

void drawInBands(QPainter &painter, const QRectF &area, const std::function<void()> &draw, int rowsPerBand)
{
    // Qt hands a fill of 96 spans or more to its thread pool; a band yields
    // at most a few spans per row.
    const int bandRows = std::max(rowsPerBand, 1);
    const QTransform device = painter.deviceTransform();
    const double scale = device.m22();
    const QRect rows = device.mapRect(area).toAlignedRect();
    const bool scalesEvenly = device.type() <= QTransform::TxScale && device.m11() == scale
        && (scale == 1 || scale == 2 || scale == 4);
    if (!scalesEvenly || rows.height() <= bandRows) {
        draw();
        return;
    }
    // Each band's edges in logical coordinates, kept only if they map back
    // onto the whole device rows they came from.
    const QTransform back = device.inverted();
    std::vector<double> edges;
    for (int y = rows.top();; y = std::min(y + bandRows, rows.bottom() + 1)) {
        const double logical = back.map(QPointF(0, y)).y();
        if (device.map(QPointF(0, logical)).y() != y) {
            draw();
            return;
        }
        edges.push_back(logical);
        if (y == rows.bottom() + 1)
            break;
    }
    // Across, the clip leaves the drawing a pixel of room on either side.
    const double left = back.map(QPointF(rows.left() - 1, 0)).x();
    const double right = back.map(QPointF(rows.right() + 2, 0)).x();
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        painter.save();
        painter.setClipRect(QRectF(left, edges[i], right - left, edges[i + 1] - edges[i]), Qt::IntersectClip);
        draw();
        painter.restore();
    }
}

void fillPathInBands(QPainter &painter, const QPainterPath &path, const QBrush &brush)
{
    drawInBands(painter, path.boundingRect(), [&] { painter.fillPath(path, brush); }, 16);
}

namespace {

// Draws `from`, one pixel column or row of `source` (or a single pixel),
// repeated over `to`. Runs of one opaque colour along the repeated line
// (a shape's filled inside) become plain fills; the rest is blitted.
void drawRepeated(QPainter &painter, const QImage &source, QRect from, QRect to)
{
    const QImage::Format format = source.format();
    if (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_ARGB32
        && format != QImage::Format_RGB32) {
        painter.drawImage(to, source, from);
        return;
    }
    const bool column = from.width() == 1 && from.height() == to.height();
    const bool row = from.height() == 1 && from.width() == to.width();
    if (from.size() == QSize(1, 1)) {
        const QRgb pixel = reinterpret_cast<const QRgb *>(source.constScanLine(from.y()))[from.x()];
        if (qAlpha(pixel) == 255)
            painter.fillRect(to, QColor::fromRgb(pixel));
        else
            painter.drawImage(to, source, from);
        return;
    }
    if (!column && !row) {
        painter.drawImage(to, source, from);
        return;
    }
    const int length = column ? from.height() : from.width();
    const auto pixelAt = [&](int i) {
        return column ? reinterpret_cast<const QRgb *>(source.constScanLine(from.y() + i))[from.x()]
                      : reinterpret_cast<const QRgb *>(source.constScanLine(from.y()))[from.x() + i];
    };
    const auto part = [&](const QRect &r, int start, int count) {
        return column ? QRect(r.x(), r.y() + start, r.width(), count) : QRect(r.x() + start, r.y(), count, r.height());
    };
    int start = 0;
    while (start < length) {
        const QRgb first = pixelAt(start);
        int end = start + 1;
        if (qAlpha(first) == 255) {
            while (end < length && pixelAt(end) == first)
                ++end;
            painter.fillRect(part(to, start, end - start), QColor::fromRgb(first));
        } else {
            while (end < length && qAlpha(pixelAt(end)) != 255)
                ++end;
            painter.drawImage(part(to, start, end - start), source, part(from, start, end - start));
        }
        start = end;
    }
}

} // namespace

void drawSliced(QPainter &painter, const QImage &image, QPoint origin, SliceAxis across, SliceAxis down)
{
    if (image.isNull())
        return;
    // One axis in up to three pieces: source start and length, destination
    // start and length.
    struct Piece {
        int source, sourceLength, target, targetLength;
    };
    const auto plan = [](int size, SliceAxis axis, Piece *out) {
        if (axis.inserted <= 0 || axis.split < 0 || axis.split >= size) {
            out[0] = {0, size, 0, size};
            return 1;
        }
        int n = 0;
        if (axis.split > 0)
            out[n++] = {0, axis.split, 0, axis.split};
        out[n++] = {axis.split, 1, axis.split, axis.inserted + 1};
        if (axis.split + 1 < size)
            out[n++] = {axis.split + 1, size - axis.split - 1, axis.split + 1 + axis.inserted, size - axis.split - 1};
        return n;
    };
    Piece columns[3];
    Piece rows[3];
    const int columnCount = plan(image.width(), across, columns);
    const int rowCount = plan(image.height(), down, rows);
    QImage source = image;
    if (source.devicePixelRatio() != 1)
        source.setDevicePixelRatio(1);
    painter.save();
    // Work in device pixels: undo what maps the painter's coordinates there.
    const QTransform toDevice = painter.worldTransform().inverted() * painter.deviceTransform();
    painter.setWorldTransform(toDevice.inverted());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < columnCount; ++c) {
            const Piece &x = columns[c];
            const Piece &y = rows[r];
            const QRect from(x.source, y.source, x.sourceLength, y.sourceLength);
            const QRect to(origin.x() + x.target, origin.y() + y.target, x.targetLength, y.targetLength);
            if (from.size() == to.size())
                painter.drawImage(to.topLeft(), source, from);
            else
                drawRepeated(painter, source, from, to);
        }
    }
    painter.restore();
}

} // namespace Painting

ShapeShadowCaster::ShapeShadowCaster(QWidget *target, double maximumExtent, std::function<Shape()> provider)
    : QWidget(target ? target->parentWidget() : nullptr), m_target(target), m_maximumExtent(maximumExtent),
      m_provider(std::move(provider))
{
    setObjectName(QStringLiteral("shapeShadow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The shadow falls outside the widget on purpose.
    setProperty("layoutCheckOverflow", true);
    setProperty("shapeShadowCaster", true);
    if (target) {
        target->setProperty("shapeShadowCaster", QVariant::fromValue<QObject *>(this));
        target->installEventFilter(this);
    }
    follow();
}

ShapeShadowCaster *ShapeShadowCaster::of(const QWidget *target)
{
    return target ? qobject_cast<ShapeShadowCaster *>(target->property("shapeShadowCaster").value<QObject *>())
                   : nullptr;
}

void ShapeShadowCaster::follow()
{
    QWidget *target = m_target;
    if (!target || !target->parentWidget() || target->isWindow()) {
        hide();
        return;
    }
    if (parentWidget() != target->parentWidget())
        setParent(target->parentWidget());
    // `m_maximumExtent` around the widget, or further when the current
    // shadow reaches further: its tail is never cut.
    double reach = m_maximumExtent;
    if (m_provider) {
        const Shape shape = m_provider();
        if (shape.shadow.isVisible()) {
            const QRectF rect = shape.rect.isEmpty() ? QRectF(QPointF(0, 0), QSizeF(target->size())) : shape.rect;
            const double blur = std::ceil(std::max(0.0, shape.shadow.blurRadius) * 1.5) + 1.0;
            const QRectF painted = rect.translated(shape.shadow.offset).adjusted(-blur, -blur, blur, blur);
            reach = std::max({reach, -painted.left(), -painted.top(), painted.right() - target->width(),
                              painted.bottom() - target->height()});
        }
    }
    const int e = int(std::ceil(reach));
    const QRect geometry = target->geometry().adjusted(-e, -e, e, e);
    if (this->geometry() != geometry)
        setGeometry(geometry);
    // Right below the widget: restacked only when something came between.
    const QObjectList &siblings = target->parentWidget()->children();
    QObject *below = nullptr;
    for (qsizetype i = siblings.indexOf(target) - 1; i >= 0 && !below; --i) {
        if (siblings.at(i)->isWidgetType())
            below = siblings.at(i);
    }
    if (below != this)
        stackUnder(target);
    setVisible(!target->isHidden());
}

bool ShapeShadowCaster::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            follow();
            break;
        case QEvent::Destroy:
            // The provider reads the widget: it draws nothing more.
            m_provider = nullptr;
            hide();
            deleteLater();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QRectF ShapeShadowCaster::shadowReach() const
{
    if (!m_target || !m_provider)
        return {};
    const Shape shape = m_provider();
    if (!shape.shadow.isVisible())
        return {};
    const QPointF origin = m_target->geometry().topLeft() - geometry().topLeft();
    const QRectF rect = shape.rect.isEmpty() ? QRectF(origin, QSizeF(m_target->size())) : shape.rect.translated(origin);
    const double blur = std::ceil(std::max(0.0, shape.shadow.blurRadius) * 1.5) + 1.0;
    return rect.translated(shape.shadow.offset).adjusted(-blur, -blur, blur, blur);
}

void ShapeShadowCaster::paintEvent(QPaintEvent *)
{
    if (!m_target || !m_provider)
        return;
    const Shape shape = m_provider();
    if (!shape.shadow.isVisible())
        return;
    const QPointF origin = m_target->geometry().topLeft() - geometry().topLeft();
    const QRectF rect = shape.rect.isEmpty() ? QRectF(origin, QSizeF(m_target->size())) : shape.rect.translated(origin);
    QPainter painter(this);
    Painting::drawShadow(painter, rect, shape.radius, shape.shadow);
}
