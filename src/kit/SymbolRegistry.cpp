#include "kit/SymbolRegistry.h"

#include "foundation/MemoryBudget.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>

static void initKitSymbolResources()
{
    Q_INIT_RESOURCE(kit_symbols);
}

namespace {

struct Registry {
    QHash<QString, QString> iconByName;
    QStringList unknown;
    // The drawn shape of each symbol by name and pixel size (its coverage:
    // one byte a pixel); the colour is applied when it is drawn, so a colour
    // or an opacity that animates adds no entry. Cost: the entry's heap bytes.
    QCache<QString, QImage> masks{4 * 1024 * 1024};
    QHash<QString, QSvgRenderer *> renderers;
    QMutex mutex;

    Registry()
    {
        initKitSymbolResources();
        QFile table(QStringLiteral(":/kit/symbols/SymbolTable.txt"));
        if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
        while (!table.atEnd()) {
            const QString line = QString::fromUtf8(table.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (fields.size() >= 2)
                iconByName.insert(fields.at(0), fields.at(1));
        }
    }

    ~Registry() { qDeleteAll(renderers); }

    // The renderer of `name`'s icon, or nullptr (mutex held by the caller).
    QSvgRenderer *renderer(const QString &name)
    {
        const QString icon = iconByName.value(name);
        if (icon.isEmpty())
            return nullptr;
        auto it = renderers.find(icon);
        if (it == renderers.end()) {
            auto *r = new QSvgRenderer(QStringLiteral(":/kit/symbols/%1.svg").arg(icon));
            if (!r->isValid()) {
                delete r;
                r = nullptr;
            }
            it = renderers.insert(icon, r);
        }
        return *it;
    }

    void noteUnknown(const QString &name)
    {
        if (!unknown.contains(name))
            unknown.append(name);
    }
};

Registry &registry()
{
    static Registry r;
    // The drawn symbols are part of the application's memory budget.
    static const int budgetId = MemoryBudget::shared().add(
        {QStringLiteral("symbols"),
         [] {
             QMutexLocker lock(&r.mutex);
             return qint64(r.masks.totalCost());
         },
         [](qint64 cost) {
             QMutexLocker lock(&r.mutex);
             const qsizetype limit = r.masks.maxCost();
             r.masks.setMaxCost(qsizetype(cost));
             r.masks.setMaxCost(limit);
         }});
    Q_UNUSED(budgetId);
    return r;
}

// A rounded square outline with a diagonal: visible, neutral and clearly not
// a real symbol.
void paintPlaceholder(QPainter &painter, const QRectF &box, const QColor &color)
{
    const double side = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const double line = std::max(1.0, side * 0.08);
    const QRectF inner = square.adjusted(line, line, -line, -line);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor faded = color;
    faded.setAlphaF(color.alphaF() * 0.6f);
    QPen pen(faded, line);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inner, side * 0.18, side * 0.18);
    painter.drawLine(inner.topLeft() + QPointF(side * 0.2, side * 0.2), inner.bottomRight() - QPointF(side * 0.2, side * 0.2));
    painter.restore();
}

// The symbol's coverage at `pixels`: its rendering's alpha, one byte a pixel.
// The rendering's painter (and its engine) goes with the temporary image.
QImage renderMask(QSvgRenderer *renderer, const QSize &pixels)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QSizeF drawn = renderer->defaultSize();
        if (drawn.isEmpty())
            drawn = QSizeF(pixels);
        const double fit = std::min(pixels.width() / drawn.width(), pixels.height() / drawn.height());
        drawn = QSizeF(drawn.width() * fit, drawn.height() * fit);
        const QRectF target((pixels.width() - drawn.width()) / 2.0, (pixels.height() - drawn.height()) / 2.0,
                            drawn.width(), drawn.height());
        renderer->render(&p, target);
    }
    return image.convertToFormat(QImage::Format_Alpha8);
}

// What the cache holds for `mask` under `key`, in heap bytes: the pixels, the
// image's private data, and the entry's node and key.
qsizetype entryBytes(const QString &key, const QImage &mask)
{
    return mask.sizeInBytes() + SymbolRegistry::entryOverheadBytes + key.size() * qsizetype(sizeof(QChar));
}

// The coverage in `color`: each pixel is the premultiplied colour scaled by
// the coverage, exactly as a source-in fill of the colour over the rendering
// makes it (the rounding of the raster engine's byte multiply).
QImage tint(const QImage &mask, const QColor &color)
{
    QImage image(mask.size(), QImage::Format_ARGB32_Premultiplied);
    if (color.spec() == QColor::ExtendedRgb) {
        // Colours past the sRGB range: let the painter compose them.
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.drawImage(0, 0, mask);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), color);
        }
        return image.copy(); // without the painter's engine
    }
    const QRgb ink = QColor::fromRgba64(color.rgba64().premultiplied()).rgba();
    const auto byteMultiply = [](QRgb x, uint a) -> QRgb {
        uint t = (x & 0xff00ff) * a;
        t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
        t &= 0xff00ff;
        x = ((x >> 8) & 0xff00ff) * a;
        x = x + ((x >> 8) & 0xff00ff) + 0x800080;
        x &= 0xff00ff00;
        return x | t;
    };
    const int width = mask.width();
    for (int y = 0; y < mask.height(); ++y) {
        const uchar *coverage = mask.constScanLine(y);
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = byteMultiply(ink, coverage[x]);
    }
    return image;
}

// The symbol tinted `color` at `pixels` × `pixels`.
QImage tintedSymbol(const QString &name, int pixels, const QColor &color)
{
    const QString key = name + QLatin1Char('|') + QString::number(pixels);
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    if (const QImage *cached = r.masks.object(key))
        return tint(*cached, color);
    QSvgRenderer *renderer = r.renderer(name);
    if (!renderer) {
        r.noteUnknown(name);
        lock.unlock();
        QImage image(QSize(pixels, pixels), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            paintPlaceholder(p, QRectF(0, 0, pixels, pixels), color);
        }
        return image.copy(); // without the painter's engine
    }
    auto *mask = new QImage(renderMask(renderer, QSize(pixels, pixels)));
    const QImage image = tint(*mask, color);
    r.masks.insert(key, mask, entryBytes(key, *mask));
    return image;
}

} // namespace

namespace SymbolRegistry {

QStringList names()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    QStringList all = r.iconByName.keys();
    all.sort();
    return all;
}

bool contains(const QString &name)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return r.renderer(name) != nullptr;
}

QString iconFor(const QString &name)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return r.iconByName.value(name);
}

QRectF boxForPointSize(double pointSize, const QPointF &center)
{
    return {center.x() - pointSize / 2, center.y() - pointSize / 2, pointSize, pointSize};
}

QPixmap pixmap(const QString &name, double logicalSize, const QColor &color, double devicePixelRatio)
{
    const double dpr = devicePixelRatio > 0 && std::isfinite(devicePixelRatio) ? devicePixelRatio : 1.0;
    const int pixels = std::max(1, int(std::ceil(logicalSize * dpr - 1e-6)));
    QPixmap result = QPixmap::fromImage(tintedSymbol(name, pixels, color));
    result.setDevicePixelRatio(dpr);
    return result;
}

CacheUsage cacheUsage()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return {int(r.masks.count()), qint64(r.masks.totalCost())};
}

void clearCache()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.masks.clear();
}

void paint(QPainter &painter, const QRectF &box, const QString &name, const QColor &color)
{
    if (box.isEmpty())
        return;
    const double side = std::min(box.width(), box.height());
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double scale = std::max(std::abs(painter.transform().m11()), std::abs(painter.transform().m22()));
    const QPixmap image = pixmap(name, side, color, dpr * (scale > 0 ? scale : 1.0));
    const QRectF target(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawPixmap(target, image, QRectF(QPointF(0, 0), QSizeF(image.size())));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

QStringList unknownNamesRequested()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return r.unknown;
}

} // namespace SymbolRegistry
