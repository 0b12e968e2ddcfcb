/*
 * Draws the kit's surfaces, the settings canvas and the brand icon. Free functions turn a surface
 * kind and a style into brushes, rim width and shadow, and the surface widget calls them afresh on
 * each paint, so it stores no resolved colours. An elevated widget leaves its shadow to a separate
 * caster, which reads the widget's current kind and radius through a callback. The canvas and the
 * icon view keep their drawing in static functions that take a painter, a rectangle and a style,
 * so they can also draw without a widget. The grain and the icon are made on first use and then
 * shared.
 */
#include "kit/AppSurface.h"

#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QRadialGradient>
#include <QSvgRenderer>

#include <memory>

#include "foundation/AppIdentity.h"
#include "kit/AppColor.h"
#include "kit/SymbolRegistry.h"

namespace AppSurface {

QBrush fill(AppSurfaceKind kind, const QRectF &rect, const KitStyle &style)
{
    switch (kind) {
    case AppSurfaceKind::elevated:
        // Reduced transparency is tested before dark mode, so it replaces both gradients with one
        // solid colour.
        if (style.reduceTransparency)
            return AppColor::solidSurface().resolve(style);
        if (style.isDark())
            return Painting::verticalGradient(rect, srgbColor(0.178, 0.182, 0.194), srgbColor(0.154, 0.158, 0.168));
        return Painting::verticalGradient(rect, whiteColor(), srgbColor(0.990, 0.989, 0.985));
    case AppSurfaceKind::inset:
        return AppColor::controlFill().resolve(style);
    case AppSurfaceKind::island:
        return AppColor::islandSurface();
    }
    // Reached only if the kind holds a value outside the enum; the empty brush then paints
    // nothing.
    return {};
}

QBrush rim(AppSurfaceKind kind, const QRectF &rect, const KitStyle &style)
{
    switch (kind) {
    case AppSurfaceKind::elevated:
        // In dark mode the rim runs from a faint highlight at the top, through a weaker one at 35
        // percent, to a dark bottom edge. In light mode it is dark throughout and slightly
        // stronger at the bottom.
        if (style.isDark())
            return Painting::verticalGradient(
                rect, QGradientStops{{0.0, whiteColor(0.135)}, {0.35, whiteColor(0.055)}, {1.0, blackColor(0.26)}});
        return Painting::verticalGradient(rect, blackColor(0.065), blackColor(0.095));
    case AppSurfaceKind::inset:
        return AppColor::border().resolve(style);
    case AppSurfaceKind::island:
        return AppColor::islandBorder();
    }
    return {};
}

double rimWidth(AppSurfaceKind kind, const KitStyle &style)
{
    // Increased contrast overrides the kind, so every surface gets the same full-width rim.
    if (style.increaseContrast)
        return 1.0;
    return kind == AppSurfaceKind::elevated ? 0.65 : 0.6;
}

Painting::Shadow shadow(AppSurfaceKind kind, const KitStyle &style)
{
    if (kind != AppSurfaceKind::elevated)
        return {};
    if (style.isDark())
        return {blackColor(0.24), 6, QPointF(0, 2.5)};
    return {blackColor(0.045), 4, QPointF(0, 1.5)};
}

double maximumShadowExtent()
{
    // Repeats the numbers of the dark elevated shadow, which exceed the light ones (6 and 2.5
    // against 4 and 1.5). If a shadow above grows, change this too, because the widget's caster is
    // given this extent once, when it is created.
    return Painting::Shadow{blackColor(), 6, QPointF(0, 2.5)}.extent();
}

void paint(QPainter &painter, const QRectF &rect, AppSurfaceKind kind, double radius, const KitStyle &style,
           bool withShadow)
{
    if (rect.isEmpty())
        return;
    // The shadow goes down first so that the fill covers the part under the shape.
    if (withShadow)
        Painting::drawShadow(painter, rect, radius, shadow(kind, style));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill(kind, rect, style));
    painter.drawPath(Painting::continuousRoundedRect(rect, radius));
    painter.restore();
    // The rim comes last, on top of the fill, and starts from the caller's painter state because
    // the block above has already been restored.
    Painting::strokeInside(painter, rect, radius, rim(kind, rect, style), rimWidth(kind, style));
}

} // namespace AppSurface

// Surface widget ------------------------------------------------------------

AppSurfaceWidget::AppSurfaceWidget(AppSurfaceKind kind, double radius, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_radius(radius)
{
    updateShadowEffect();
}

void AppSurfaceWidget::setKind(AppSurfaceKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    updateShadowEffect();
    update();
}

void AppSurfaceWidget::setRadius(double radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    // There is no caster until the widget has been elevated at least once.
    if (m_shadow)
        m_shadow->update();
    update();
}

// Creates the caster the first time the kind is elevated and keeps it from then on. Later changes
// of kind only ask it to update, so switching from elevated to inset and back reuses the same
// caster.
void AppSurfaceWidget::updateShadowEffect()
{
    if (m_shadow) {
        m_shadow->update();
        return;
    }
    if (m_kind != AppSurfaceKind::elevated)
        return;
    // The provider gives an invisible shadow for the other kinds.
    m_shadow = new ShapeShadowCaster(this, AppSurface::maximumShadowExtent(), [this] {
        // Kind, radius and style are read when the callback runs, not when it is created, so the
        // setters need not pass new values to the caster.
        return ShapeShadowCaster::Shape{AppSurface::shadow(m_kind, KitStyle::of(this)), m_radius, {}};
    });
}

void AppSurfaceWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // No shadow here: the caster draws it, and painting in this widget is clipped to the widget's
    // bounds.
    AppSurface::paint(painter, QRectF(rect()), m_kind, m_radius, KitStyle::of(this), false);
}

// Grain ---------------------------------------------------------------------

namespace SurfaceGrainAsset {

QByteArray pixels()
{
    // The bytes may start uninitialized because the loop writes each of them.
    QByteArray bytes(128 * 128, Qt::Uninitialized);
    quint32 state = 0x9E3779B9u;
    for (int i = 0; i < bytes.size(); ++i) {
        // A linear congruential generator with a fixed seed. The unsigned arithmetic wraps at 32
        // bits by definition, so the sequence is the same on every platform.
        state = state * 1664525u + 1013904223u;
        // Takes the top eight bits, since the low bits of such a generator repeat after short
        // periods.
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

const QImage &tile()
{
    static const QImage image = [] {
        const QByteArray bytes = pixels();
        QImage made(128, 128, QImage::Format_Grayscale8);
        // If the image cannot be allocated the tile stays null for the whole run, and the backdrop
        // then leaves the grain out.
        if (made.isNull())
            return QImage();
        // Copies row by row through scanLine, so the copy does not rely on how the image pads its
        // rows.
        for (int y = 0; y < 128; ++y)
            memcpy(made.scanLine(y), bytes.constData() + y * 128, 128);
        return made;
    }();
    return image;
}

} // namespace SurfaceGrainAsset

// Canvas backdrop -------------------------------------------------------------

SettingsCanvasBackdrop::SettingsCanvasBackdrop(QWidget *parent) : QWidget(parent)
{
    // Qt does not clear the background for an opaque widget, so the base gradient has to cover the
    // whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SettingsCanvasBackdrop::paint(QPainter &painter, const QRectF &rect, const KitStyle &style)
{
    if (rect.isEmpty())
        return;
    const bool dark = style.isDark();
    painter.save();
    // Base.
    QLinearGradient base(rect.topLeft(), rect.bottomRight());
    if (dark)
        base.setStops({{0.0, srgbColor(0.136, 0.140, 0.148)},
                       {0.48, srgbColor(0.114, 0.117, 0.124)},
                       {1.0, srgbColor(0.098, 0.100, 0.106)}});
    else
        base.setStops({{0.0, srgbColor(0.978, 0.975, 0.968)},
                       {0.55, srgbColor(0.955, 0.953, 0.946)},
                       {1.0, srgbColor(0.938, 0.936, 0.930)}});
    painter.fillRect(rect, base);
    // Glow: white to clear between radius 20 and 540 around the top-leading corner.
    QRadialGradient glow(rect.topLeft(), 540);
    const QColor glowColor = whiteColor(dark ? 0.036 : 0.55);
    glow.setColorAt(0.0, glowColor);
    // Holds the full glow out to radius 20, which is about 0.037 of 540, before the fade begins.
    // Past 540 the last, clear stop continues.
    glow.setColorAt(20.0 / 540.0, glowColor);
    glow.setColorAt(1.0, whiteColor(0));
    painter.fillRect(rect, glow);
    // Grain, tiled with hard pixels.
    const QImage &grain = SurfaceGrainAsset::tile();
    if (!grain.isNull()) {
        // Converted once and shared by all backdrops, so a repaint does not convert the image
        // again.
        static const QPixmap grainPixmap = QPixmap::fromImage(grain);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setOpacity(dark ? 0.026 : 0.018);
        // The zero offset starts the tiling at the rectangle's top-left corner. The low opacity
        // set above ends with the restore below.
        painter.drawTiledPixmap(rect, grainPixmap, QPointF(0, 0));
    }
    painter.restore();
}

void SettingsCanvasBackdrop::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), KitStyle::of(this));
}

// Brand icon ----------------------------------------------------------------

namespace AppBrandAsset {

namespace {

// The bundled SVG drawn at the size asked for. Only the latest picture is
// kept: the sidebar and the about page ask for one size each, and a set of
// pictures up to 512 pixels would stay in memory for the whole run.
class BundledIconEngine final : public QIconEngine {
public:
    explicit BundledIconEngine(const QString &path) : m_path(path), m_renderer(path) {}

    bool isValid() const { return m_renderer.isValid(); }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // Mode and state are ignored, so a disabled or selected icon looks the same as a normal one.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode, QIcon::State, qreal scale) override
    {
        // Works in device pixels: 16 × 16 at scale 1.5 becomes 24 × 24.
        const QSize pixels = (QSizeF(size) * scale).toSize();
        if (pixels.isEmpty())
            return QPixmap();
        // The scale need not be compared: 32 at scale 1 and 16 at scale 2 both need the same
        // 32-pixel picture, and the ratio is set on the copy below.
        if (m_latest.size() != pixels) {
            QPixmap pixmap(pixels);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            m_renderer.render(&painter);
            // Painting must end before the pixmap is shared with the cache.
            painter.end();
            m_latest = pixmap;
        }
        QPixmap out = m_latest;
        out.setDevicePixelRatio(scale);
        return out;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        m_renderer.render(painter, QRectF(rect));
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int side : {16, 32, 64, 128, 256, 512})
            sizes.append(QSize(side, side));
        return sizes;
    }

    QString key() const override { return QStringLiteral("tarrowin-bundled-svg"); }
    // The clone loads the SVG again from its path and starts with no kept picture.
    QIconEngine *clone() const override { return new BundledIconEngine(m_path); }

private:
    QString m_path;
    QSvgRenderer m_renderer;
    QPixmap m_latest;
};

} // namespace

const QIcon &icon()
{
    // The choice between the three sources is made once, on the first call. A window icon set
    // after that is not picked up here.
    static const QIcon loaded = [] {
        QIcon themed = QIcon::fromTheme(QString::fromLatin1(AppIdentity::applicationId));
        if (!themed.isNull())
            return themed;
        auto engine = std::make_unique<BundledIconEngine>(QStringLiteral(":/icons/AppIcon.svg"));
        // QIcon takes ownership of the released engine. If the SVG did not load, the unique_ptr
        // deletes the engine instead.
        if (engine->isValid())
            return QIcon(engine.release());
        return QGuiApplication::windowIcon();
    }();
    return loaded;
}

} // namespace AppBrandAsset

AppBrandIconView::AppBrandIconView(double size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setFixedSize(sizeHint());
}

QSize AppBrandIconView::sizeHint() const
{
    // Rounds up so a fractional size still fits: 18.5 gives a 19-pixel widget.
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void AppBrandIconView::paint(QPainter &painter, const QRectF &rect, const KitStyle &style)
{
    const double side = std::min(rect.width(), rect.height());
    // Centres the largest square that fits: a 100 × 60 rectangle gives a side of 60 starting 20
    // from the left.
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The clip also rounds the fallback tile, which is filled as a plain square.
    painter.setClipPath(Painting::continuousRoundedRect(square, 0.22 * side));
    const QIcon &icon = AppBrandAsset::icon();
    if (!icon.isNull()) {
        const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // The request is cut to whole units, so a side of 18.5 asks for 18, and the fit below
        // makes up the difference.
        const QPixmap pixmap = icon.pixmap(QSize(int(side), int(side)), dpr);
        QSizeF fitted = pixmap.deviceIndependentSize();
        // An icon may return a smaller or non-square pixmap. The smaller of the two ratios scales
        // it to the square without distortion, and the check avoids dividing by zero for an empty
        // pixmap.
        if (!fitted.isEmpty()) {
            const double fit = std::min(side / fitted.width(), side / fitted.height());
            fitted = QSizeF(fitted.width() * fit, fitted.height() * fit);
        }
        painter.drawPixmap(QRectF(square.center().x() - fitted.width() / 2, square.center().y() - fitted.height() / 2,
                                  fitted.width(), fitted.height()),
                           pixmap, QRectF(pixmap.rect()));
    } else {
        // No icon anywhere: the accent tile with the application symbol.
        painter.fillRect(square, AppColor::accent().resolve(style));
        // An inset of 0.22 on each side leaves the symbol 0.56 of the tile's side.
        SymbolRegistry::paint(painter, square.adjusted(side * 0.22, side * 0.22, -side * 0.22, -side * 0.22),
                              QStringLiteral("app.fill"), whiteColor());
    }
    painter.restore();
}

void AppBrandIconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), KitStyle::of(this));
}
