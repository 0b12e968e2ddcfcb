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
    QCache<QString, QPixmap> pixmaps{4 * 1024 * 1024}; // cost: bytes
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
             return qint64(r.pixmaps.totalCost());
         },
         [](qint64 cost) {
             QMutexLocker lock(&r.mutex);
             const qsizetype limit = r.pixmaps.maxCost();
             r.pixmaps.setMaxCost(qsizetype(cost));
             r.pixmaps.setMaxCost(limit);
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

QImage renderTinted(QSvgRenderer *renderer, const QSize &pixels, const QColor &color)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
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
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    p.end();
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
    const QString key = QStringLiteral("%1|%2|%3").arg(name).arg(pixels).arg(color.rgba64(), 0, 16);
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    if (QPixmap *cached = r.pixmaps.object(key))
        return *cached;
    QSvgRenderer *renderer = r.renderer(name);
    QImage image;
    if (renderer) {
        image = renderTinted(renderer, QSize(pixels, pixels), color);
    } else {
        r.noteUnknown(name);
        image = QImage(QSize(pixels, pixels), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        paintPlaceholder(p, QRectF(0, 0, pixels, pixels), color);
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    result.setDevicePixelRatio(dpr);
    r.pixmaps.insert(key, new QPixmap(result), pixels * pixels * 4);
    return result;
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
