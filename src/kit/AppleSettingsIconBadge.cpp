/*
 * Draws a rounded, tinted tile with a white symbol, in the style of a settings icon. One colour
 * becomes a lighter top tone and a darker bottom tone, which are cached by colour. The symbol's
 * blurred shadow is cached as an image. The static paint function draws everything into any
 * painter; the widget calls it without the tile shadow, which a separate caster supplies.
 */
#include "kit/AppleSettingsIconBadge.h"

#include <QCache>
#include <QHash>
#include <QMutex>
#include <QPainter>

#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"

namespace {

QMutex &tonalCacheLock()
{
    static QMutex lock;
    return lock;
}

// Shared by all badges; hold tonalCacheLock while using the returned reference.
QHash<QString, AppleSettingsIconBadge::TonalStops> &tonalCache()
{
    static QHash<QString, AppleSettingsIconBadge::TonalStops> cache;
    return cache;
}

// Scales with the tile but keeps a minimum: size 28 gives 1.82 with offset 1.12, while size 16
// would give 1.04 and is raised to 1.2, with offset 0.64.
Painting::Shadow tileShadow(double size, ColorScheme scheme)
{
    return {blackColor(scheme == ColorScheme::dark ? 0.28 : 0.14), std::max(0.065 * size, 1.2),
            QPointF(0, std::max(0.04 * size, 0.6))};
}

// The blurred white-symbol shadow, cached per symbol, size and density.
QImage symbolShadow(const QString &name, double iconSize, double blur, double dpr)
{
    // The limit is in bytes, about 2 MiB, because each entry is inserted with its image size as
    // its cost.
    static QCache<QString, QImage> cache(2 * 1024 * 1024);
    // Numbers enter the key with two decimals, so sizes that differ by less than that can share an
    // image.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(iconSize, 0, 'f', 2).arg(blur, 0, 'f', 2).arg(dpr, 0, 'f', 2);
    if (QImage *hit = cache.object(key))
        return *hit;
    // Leaves room for the blur to spread around the symbol. A blur of 0.84 gives ceil(1.26) + 1 =
    // 3 on each side.
    const double margin = std::ceil(blur * 1.5) + 1;
    const QSize pixels(int(std::ceil((iconSize + 2 * margin) * dpr)), int(std::ceil((iconSize + 2 * margin) * dpr)));
    QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        const QPixmap symbol = SymbolRegistry::pixmap(name, iconSize, blackColor(0.18), dpr);
        p.drawPixmap(QPointF(margin * dpr, margin * dpr), symbol, QRectF(symbol.rect()));
    }
    QImage result = Painting::blurred(mask, blur / 2.0 * dpr);
    result.setDevicePixelRatio(dpr);
    // The cache owns a separate QImage sharing the same pixels, so the returned image stays valid
    // even if the cache drops its entry.
    cache.insert(key, new QImage(result), qsizetype(result.sizeInBytes()));
    return result;
}

} // namespace

QString AppleSettingsIconBadge::colorDescription(const QColor &color)
{
    if (!color.isValid())
        return QStringLiteral("invalid");
    // Uses 16-bit channels, so colours that differ by less than one 8-bit step still get separate
    // cache keys.
    const QRgba64 c = color.rgba64();
    return QStringLiteral("rgba %1 %2 %3 %4")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

AppleSettingsIconBadge::TonalStops AppleSettingsIconBadge::resolvedTones(const QColor &color)
{
    const QString key = colorDescription(color);
    {
        QMutexLocker lock(&tonalCacheLock());
        const auto it = tonalCache().constFind(key);
        if (it != tonalCache().constEnd())
            return *it;
    }
    if (!color.isValid())
        return {color, color}; // cannot be read as sRGB: flat, and not cached

    const QColor rgb = color.toRgb();
    float hue = 0, saturation = 0, brightness = 0, alpha = 1;
    rgb.getHsvF(&hue, &saturation, &brightness, &alpha);
    // Qt reports a hue of -1 for greys, which have none; fromHsvF below needs a usable hue.
    if (hue < 0)
        hue = 0; // achromatic
    // Limiting both values first keeps room for a visible gradient, even for black, white or very
    // vivid colours.
    saturation = std::min(saturation, 0.86f);
    brightness = std::clamp(brightness, 0.34f, 0.96f);

    // Example: saturation 1 and brightness 1 are first limited to 0.86 and 0.96. The top then gets
    // 0.774 and 1.0, and the bottom 0.903 and 0.86.
    const TonalStops tones{
        QColor::fromHsvF(hue, std::max(saturation * 0.9f, 0.0f), std::min(brightness + 0.09f, 1.0f), alpha),
        QColor::fromHsvF(hue, std::min(saturation * 1.05f, 0.92f), std::max(brightness - 0.10f, 0.24f), alpha),
    };
    {
        // The lock is not held while the tones are computed. Two threads may compute the same
        // colour, but both insert equal values.
        QMutexLocker lock(&tonalCacheLock());
        // Bounds the cache by emptying it: it can reach 65 entries, and the next new colour clears
        // it and starts again at one.
        if (tonalCache().size() > 64)
            tonalCache().clear();
        tonalCache().insert(key, tones);
    }
    return tones;
}

int AppleSettingsIconBadge::tonalCacheCount()
{
    QMutexLocker lock(&tonalCacheLock());
    return int(tonalCache().size());
}

void AppleSettingsIconBadge::clearTonalCache()
{
    QMutexLocker lock(&tonalCacheLock());
    tonalCache().clear();
}

double AppleSettingsIconBadge::offscreenPadding(double size)
{
    // Size 28 gives 5.04, rounded up to 6; size 20 gives 3.6, which the minimum raises to 4.
    return std::ceil(std::max(0.18 * size, 4.0));
}

AppleSettingsIconBadge::AppleSettingsIconBadge(const QString &systemName, const DynamicColor &color, double size,
                                               std::optional<double> iconSize, QWidget *parent)
    : QWidget(parent), m_systemName(systemName), m_color(color), m_size(size), m_iconSize(iconSize)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    new ShapeShadowCaster(this, offscreenPadding(size), [this] {
        // Passes the exact tile rectangle because the widget itself is rounded up to whole pixels
        // and may be slightly larger.
        return ShapeShadowCaster::Shape{tileShadow(m_size, KitStyle::of(this).colorScheme), cornerRadius(m_size),
                                        QRectF(0, 0, m_size, m_size)};
    });
}

void AppleSettingsIconBadge::setSystemName(const QString &name)
{
    m_systemName = name;
    update();
}

void AppleSettingsIconBadge::setColor(const DynamicColor &color)
{
    m_color = color;
    update();
}

QSize AppleSettingsIconBadge::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void AppleSettingsIconBadge::paint(QPainter &painter, const QPointF &origin, double size, const QString &systemName,
                                   const QColor &color, double iconSize, ColorScheme scheme, bool withDropShadow)
{
    const QRectF tile(origin, QSizeF(size, size));
    const double radius = cornerRadius(size);
    const bool dark = scheme == ColorScheme::dark;
    if (withDropShadow)
        Painting::drawShadow(painter, tile, radius, tileShadow(size, scheme));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const TonalStops tones = resolvedTones(color);
    Painting::fillRounded(painter, tile, radius, Painting::verticalGradient(tile, tones.top, tones.bottom));
    // The rim goes over the fill: light at the top, nearly clear at 42 percent and dark at the
    // bottom.
    Painting::strokeInside(painter, tile, radius,
                           Painting::verticalGradient(tile, QGradientStops{{0.0, whiteColor(dark ? 0.26 : 0.42)},
                                                                           {0.42, whiteColor(0.05)},
                                                                           {1.0, blackColor(dark ? 0.28 : 0.16)}}),
                           0.65);

    // Symbol with its soft shadow.
    const double blur = std::max(0.03 * size, 0.5);
    const double shadowOffset = std::max(0.025 * size, 0.4);
    const QRectF box = SymbolRegistry::boxForPointSize(iconSize, tile.center());
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage shadow = symbolShadow(systemName, iconSize, blur, dpr);
    // Must match the margin in symbolShadow. The image is larger than the symbol by this much on
    // each side, so shifting it back by the margin lines the two up before the downward offset.
    const double margin = std::ceil(blur * 1.5) + 1;
    painter.drawImage(box.topLeft() - QPointF(margin, margin) + QPointF(0, shadowOffset), shadow);
    // The symbol comes after its shadow, so it stays pure white on top.
    SymbolRegistry::paint(painter, box, systemName, whiteColor());
    painter.restore();
}

void AppleSettingsIconBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const KitStyle style = KitStyle::of(this);
    // The tile shadow is off because the caster already draws it, beyond the bounds this widget
    // can paint in.
    paint(painter, QPointF(0, 0), m_size, m_systemName, m_color.resolve(style), resolvedIconSize(), style.colorScheme,
          false);
}
