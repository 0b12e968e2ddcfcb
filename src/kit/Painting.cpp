#include "kit/Painting.h"

#include <QCache>
#include <QPainter>

#include <algorithm>
#include <cmath>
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

} // namespace

namespace Painting {

QPainterPath continuousRoundedRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const QRectF r = rect.normalized();
    const double half = std::min(r.width(), r.height()) / 2.0;
    const double radiusClamped = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0, half);
    if (radiusClamped <= 0) {
        path.addRect(r);
        return path;
    }
    if (radiusClamped * cornerReach > half) {
        path.addRoundedRect(r, radiusClamped, radiusClamped);
        return path;
    }
    const double k = radiusClamped;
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
    painter.drawPath(continuousRoundedRect(inner, std::max(0.0, radius - inset)));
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
    painter.drawPath(capsule(rect.adjusted(inset, inset, -inset, -inset)));
    painter.restore();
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
QCache<QString, QImage> &shadowCache()
{
    static QCache<QString, QImage> cache(8 * 1024 * 1024); // cost: bytes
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
    const QString key = QStringLiteral("%1x%2|%3|%4|%5|%6")
                            .arg(shapeRect.width(), 0, 'f', 2)
                            .arg(shapeRect.height(), 0, 'f', 2)
                            .arg(radius, 0, 'f', 2)
                            .arg(shadow.blurRadius, 0, 'f', 2)
                            .arg(shadow.color.rgba64(), 0, 16)
                            .arg(dpr, 0, 'f', 2);
    QImage *image = shadowCache().object(key);
    if (!image) {
        const QSizeF logical = shapeRect.size() + QSizeF(2 * margin, 2 * margin);
        const QSize pixels(int(std::ceil(logical.width() * dpr)), int(std::ceil(logical.height() * dpr)));
        QImage shape(pixels, QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        {
            QPainter p(&shape);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(dpr, dpr);
            p.setPen(Qt::NoPen);
            p.setBrush(shadow.color);
            const QRectF local(margin, margin, shapeRect.width(), shapeRect.height());
            p.drawPath(radius < 0 ? capsule(local) : continuousRoundedRect(local, radius));
        }
        auto *made = new QImage(blurred(shape, shadow.blurRadius / 2.0 * dpr));
        made->setDevicePixelRatio(dpr);
        const qsizetype cost = made->sizeInBytes();
        if (!shadowCache().insert(key, made, cost))
            return; // larger than the whole cache: draw nothing rather than blur per frame
        image = shadowCache().object(key);
        if (!image)
            return;
    }
    const QPointF origin = shapeRect.topLeft() - QPointF(margin, margin) + shadow.offset;
    painter.drawImage(origin, *image);
}

} // namespace Painting

ShapeShadowEffect::ShapeShadowEffect(double maximumExtent, std::function<Shape()> provider, QObject *parent)
    : QGraphicsEffect(parent), m_maximumExtent(maximumExtent), m_provider(std::move(provider))
{
}

QRectF ShapeShadowEffect::boundingRectFor(const QRectF &sourceRect) const
{
    const double e = m_maximumExtent;
    return sourceRect.adjusted(-e, -e, e, e);
}

void ShapeShadowEffect::draw(QPainter *painter)
{
    if (m_provider) {
        const Shape shape = m_provider();
        if (shape.shadow.isVisible()) {
            const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
            const QRectF rect = shape.rect.isEmpty() ? bounds : shape.rect.translated(bounds.topLeft());
            Painting::drawShadow(*painter, rect, shape.radius, shape.shadow);
        }
    }
    drawSource(painter);
}
