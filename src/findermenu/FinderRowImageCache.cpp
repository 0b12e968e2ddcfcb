#include "findermenu/FinderRowImageCache.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

#include "kit/Painting.h"

namespace {

// Larger images are not worth keeping (and a broken transform must not
// allocate without bound).
constexpr qint64 maximumPixels = 4096LL * 1024;

void append(QByteArray &key, double value) { key.append(reinterpret_cast<const char *>(&value), sizeof value); }

} // namespace

void FinderRowImageCache::draw(QPainter &painter, const QString &id, const QByteArray &state, const QRectF &bounds,
                               const QTransform &local, const QPaintDevice *metrics,
                               const std::function<void(QPainter &)> &paint)
{
    const auto paintDirectly = [&] {
        painter.save();
        painter.setTransform(local, true);
        paint(painter);
        painter.restore();
    };
    // Logical coordinates to device pixels, and the part of it that is the
    // device's own (its pixel ratio and where the widget sits in it).
    const QTransform toDevice = local * painter.deviceTransform();
    const QTransform base = painter.worldTransform().inverted() * painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale || base.type() > QTransform::TxScale || base.m11() != base.m22()
        || base.m11() <= 0 || bounds.isEmpty()) {
        paintDirectly();
        return;
    }
    const QRectF deviceBounds = toDevice.mapRect(bounds);
    const QPoint origin(int(std::floor(deviceBounds.left())), int(std::floor(deviceBounds.top())));
    const QSize size(int(std::ceil(deviceBounds.right())) - origin.x(), int(std::ceil(deviceBounds.bottom())) - origin.y());
    if (size.isEmpty() || qint64(size.width()) * size.height() > maximumPixels) {
        paintDirectly();
        return;
    }
    const double ratio = base.m11();
    // Where the row falls between pixels, in 1/256 of a pixel.
    const double phaseX = std::round((deviceBounds.left() - origin.x()) * 256);
    const double phaseY = std::round((deviceBounds.top() - origin.y()) * 256);
    QByteArray key = state;
    for (const double v : {toDevice.m11(), toDevice.m22(), ratio, phaseX, phaseY, double(size.width()),
                           double(size.height()), double(metrics ? metrics->logicalDpiX() : 0),
                           double(metrics ? metrics->logicalDpiY() : 0), double(painter.renderHints())})
        append(key, v);

    Entry &entry = m_entries[id];
    if (entry.key != key || entry.image.isNull()) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(ratio);
        if (metrics) { // text the size the widget shows it
            image.setDotsPerMeterX(qRound(metrics->logicalDpiX() / 0.0254));
            image.setDotsPerMeterY(qRound(metrics->logicalDpiY() / 0.0254));
        }
        {
            QPainter p(&image);
            p.setRenderHints(painter.renderHints());
            p.setFont(painter.font());
            // The same mapping to pixels as the painter's, less the origin.
            p.setWorldTransform(toDevice * QTransform::fromTranslate(-origin.x(), -origin.y())
                                * QTransform::fromScale(1 / ratio, 1 / ratio));
            paint(p);
        }
        image.setDevicePixelRatio(1); // still the only reference: no copy
        entry.key = std::move(key);
        entry.image = std::move(image);
        ++m_paintCount;
    }
    Painting::drawSliced(painter, entry.image, origin, {}, {});
}

void FinderRowImageCache::retainOnly(const std::function<bool(const QString &)> &keep)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (keep(it.key()))
            ++it;
        else
            it = m_entries.erase(it);
    }
}
