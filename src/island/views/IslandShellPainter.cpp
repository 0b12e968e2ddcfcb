#include "island/views/IslandShellPainter.h"

#include "island/geometry/IslandDesignTokens.h"
#include "island/geometry/IslandShapes.h"

#include <QCache>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace IslandShellPainter {

namespace {

// Box widths whose three passes approximate a Gaussian of `sigma`.
std::array<int, 3> boxesForGauss(double sigma)
{
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - 3.0 * lower * lower - 4.0 * 3 * lower - 3 * 3)
                                / (-4.0 * lower - 4));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i)
        sizes[std::size_t(i)] = i < m ? lower : upper;
    return sizes;
}

// One box pass along rows (`horizontal`) or columns over 8-bit alpha.
void boxPass(const std::vector<quint8> &in, std::vector<quint8> &out, int w, int h, int radius, bool horizontal)
{
    const int length = horizontal ? w : h;
    const int lines = horizontal ? h : w;
    const int stride = horizontal ? 1 : w;
    const int lineStride = horizontal ? w : 1;
    const double scale = 1.0 / (2 * radius + 1);
    for (int line = 0; line < lines; ++line) {
        const int base = line * lineStride;
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            const int k = std::clamp(i, 0, length - 1);
            sum += (i >= 0 && i < length) ? in[std::size_t(base + k * stride)] : 0;
        }
        for (int i = 0; i < length; ++i) {
            out[std::size_t(base + i * stride)] = quint8(std::lround(sum * scale));
            const int add = i + radius + 1;
            const int remove = i - radius;
            if (add < length)
                sum += in[std::size_t(base + add * stride)];
            if (remove >= 0)
                sum -= in[std::size_t(base + remove * stride)];
        }
    }
}

struct CachedShadow {
    QImage image;
    QPointF origin; // relative to the outline's bounding box
};

QCache<quint64, CachedShadow> &cache()
{
    static QCache<quint64, CachedShadow> images(16 * 1024 * 1024);
    return images;
}

// Identifies an outline by its shape (not its position), the blur, the
// colour and the pixel ratio.
quint64 cacheKey(const QPainterPath &outline, const QRectF &bounds, const IslandShellGeometry::ShellShadow &shadow,
                 double dpr)
{
    QByteArray bytes;
    bytes.reserve(outline.elementCount() * 9 + 24);
    auto put = [&bytes](qint64 v) { bytes.append(reinterpret_cast<const char *>(&v), sizeof v); };
    put(std::llround(dpr * 100));
    put(std::llround(shadow.radius * 100));
    put(qint64(shadow.color.rgba()));
    for (int i = 0; i < outline.elementCount(); ++i) {
        const QPainterPath::Element e = outline.elementAt(i);
        put(std::llround((e.x - bounds.x()) * 100) * 4 + int(e.type));
        put(std::llround((e.y - bounds.y()) * 100));
    }
    return quint64(qHash(bytes, 0x5eed)) << 32 ^ quint64(qHash(bytes, 0xc0ffee));
}

} // namespace

QImage shadowImage(const QPainterPath &outline, const IslandShellGeometry::ShellShadow &shadow,
                   double devicePixelRatio, QPointF *origin)
{
    const QRectF bounds = outline.boundingRect();
    const double sigma = std::max(shadow.radius, 0.0) / 2; // points
    const double margin = std::ceil(sigma * 3) + 1;
    // A shadow has no sharp detail: blur at a scale where sigma is about 2 pixels.
    const double dpr = std::max(devicePixelRatio, 1.0);
    const double sigmaPixels = sigma * dpr;
    const double reduction = sigmaPixels > 2 ? 2 / sigmaPixels : 1.0;
    const double scale = dpr * reduction;
    const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
    const int w = std::max(1, int(std::ceil(area.width() * scale)));
    const int h = std::max(1, int(std::ceil(area.height() * scale)));

    QImage mask(w, h, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-area.topLeft());
        p.fillPath(outline, Qt::black);
    }
    std::vector<quint8> a(std::size_t(w) * h), b(a.size());
    for (int y = 0; y < h; ++y)
        std::copy_n(mask.constScanLine(y), w, a.begin() + std::ptrdiff_t(y) * w);
    for (int box : boxesForGauss(sigma * scale)) {
        const int radius = (box - 1) / 2;
        if (radius <= 0)
            continue;
        boxPass(a, b, w, h, radius, true);
        boxPass(b, a, w, h, radius, false);
    }
    const QRgb colour = shadow.color.rgba();
    const double alpha = qAlpha(colour) / 255.0;
    QImage result(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(result.scanLine(y));
        const quint8 *src = a.data() + std::ptrdiff_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const int value = int(std::lround(src[x] * alpha));
            row[x] = qPremultiply(qRgba(qRed(colour), qGreen(colour), qBlue(colour), value));
        }
    }
    result.setDevicePixelRatio(scale);
    if (origin)
        *origin = area.topLeft();
    return result;
}

void paintShadow(QPainter &painter, const QPainterPath &outline, const IslandShellGeometry::ShellShadow &shadow)
{
    if (!shadow.isVisible() || outline.isEmpty())
        return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QRectF b = outline.boundingRect();
    const quint64 key = cacheKey(outline, b, shadow, dpr);
    CachedShadow *entry = cache().object(key);
    if (!entry) {
        auto *fresh = new CachedShadow;
        fresh->image = shadowImage(outline.translated(-b.topLeft()), shadow, dpr, &fresh->origin);
        cache().insert(key, fresh, std::max<qsizetype>(fresh->image.sizeInBytes(), 1));
        entry = cache().object(key);
        if (!entry)
            return;
    }
    const QImage *image = &entry->image;
    const QPointF origin = entry->origin + b.topLeft() + shadow.offset;
    const QRectF target(origin, QSizeF(image->width(), image->height()) / image->devicePixelRatio());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, *image);
    painter.restore();
}

void paint(QPainter &painter, const IslandShellGeometry::Frame &frame, const Chrome &chrome)
{
    if (!chrome.rendersChrome)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintShadow(painter, frame.outline, IslandShellGeometry::shadow(chrome.style, true, chrome.phase));
    const QColor fill = IslandDesignTokens::panelColor();
    painter.fillPath(frame.outline, fill);
    if (chrome.style.isAttachedNotch()) {
        // Covers the seam between the shell and the notch above it.
        painter.fillRect(QRectF(frame.shellRect.left(), frame.shellRect.top(), frame.shellRect.width(), 1), fill);
    } else if (const auto *pill = chrome.style.floatingPillValue(); pill && pill->borderOpacity > 0.001) {
        const double lineWidth = 0.75;
        FloatingPillIslandShape shape;
        shape.cornerRadius = IslandShellGeometry::pillCornerRadius(frame.shellSize, chrome.compactSize,
                                                                   chrome.morphProgress, pill->expandedCornerRadius);
        shape.visibleSize = frame.shellSize;
        const QPainterPath border = shape.inset(lineWidth / 2).path(frame.contentRect);
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, float(pill->borderOpacity)), lineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(border);
    }
    painter.restore();
}

int shadowCacheCount()
{
    return int(cache().count());
}

void clearShadowCache()
{
    cache().clear();
}

} // namespace IslandShellPainter
