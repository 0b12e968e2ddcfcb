/*
 * Paints the weather icons from a kind, a frame and a phase; no animation state is kept between
 * frames, only blurred glow images. paint() fits a square into the frame, moves the origin to its
 * corner and hands over to scene(), which layers sun, clouds, drops, flakes, fog or a bolt from
 * back to front. Positions and sizes scale with the square's side, apart from a few fixed widths,
 * and motion comes from sines and from frac() of the phase. referencePhase() turns a clock time
 * into such a phase, so icons painted for the same moment move in step.
 */
#include "status/WeatherIcons.h"

#include "kit/AppColor.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <tuple>

namespace WeatherIcons {

namespace {

constexpr double pi = std::numbers::pi;

QColor rgba(double r, double g, double b, double a = 1.0)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(std::clamp(a, 0.0, 1.0)));
}

// Stops spread evenly.
QGradientStops evenStops(std::initializer_list<QColor> colors)
{
    QGradientStops stops;
    const int n = int(colors.size());
    int i = 0;
    // Three colours land at 0, 0.5 and 1; a single one goes to 0 instead of dividing by zero.
    for (const QColor &color : colors)
        stops.append({n > 1 ? double(i++) / (n - 1) : 0.0, color});
    return stops;
}

const QGradientStops &sunStops()
{
    static const QGradientStops stops = evenStops({rgba(1, 0.95, 0.46), rgba(1, 0.78, 0.12), rgba(1, 0.43, 0.04)});
    return stops;
}

const QGradientStops &cloudStops()
{
    static const QGradientStops stops =
        evenStops({whiteColor(0.98), rgba(0.94, 0.95, 0.94, 0.94), rgba(0.72, 0.84, 0.98, 0.72)});
    return stops;
}

// Saturation towards grey (Rec. 709 luminance) and a brightness shift,
// applied to each stop, so a storm cloud costs no more than a plain one.
QGradientStops adjusted(const QGradientStops &stops, double saturation, double brightness)
{
    QGradientStops result;
    result.reserve(stops.size());
    for (const auto &[position, color] : stops) {
        const double r = color.redF();
        const double g = color.greenF();
        const double b = color.blueF();
        const double luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        // Pulls the channel towards the grey of equal luminance, then shifts it. With 0.7 and -0.1
        // the cloud's last stop (0.72, 0.84, 0.98) has luminance 0.82, so red goes to about 0.65
        // and blue to about 0.83.
        auto channel = [&](double c) {
            return std::clamp(luminance + saturation * (c - luminance) + brightness, 0.0, 1.0);
        };
        result.append({position, rgba(channel(r), channel(g), channel(b), color.alphaF())});
    }
    return result;
}

QLinearGradient diagonal(const QRectF &rect, const QGradientStops &stops)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setStops(stops);
    return gradient;
}

QRectF centered(const QPointF &center, double width, double height)
{
    return {center.x() - width / 2, center.y() - height / 2, width, height};
}

void fillCapsule(QPainter &painter, const QRectF &rect, const QBrush &brush)
{
    const double radius = std::min(rect.width(), rect.height()) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawRoundedRect(rect, radius, radius);
}

// ---- cached glows ------------------------------------------------------------------------------

struct GlowKey {
    int shape; // what was blurred
    // Sizes and pixel ratio are kept in hundredths, so widths of 12.341 and 12.344 share the key
    // 1234. The blur radius is not in the key: a GlowShape has to keep one radius, as it does with
    // 2 for drops and flakes and 3 for bolts.
    qint64 width;
    qint64 height;
    int dpr;
    friend bool operator==(const GlowKey &, const GlowKey &) = default;
};

size_t qHash(const GlowKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.shape, key.width, key.height, key.dpr);
}

enum GlowShape { dropGlow = 1, flakeGlow, boltGlow };

QHash<GlowKey, QImage> &glowCache()
{
    static QHash<GlowKey, QImage> cache;
    return cache;
}

double devicePixelRatio(const QPainter &painter)
{
    const QPaintDevice *device = painter.device();
    return device ? std::max(1.0, device->devicePixelRatioF()) : 1.0;
}

// Draws the glow of a shape of `size` whose top-left is at `origin`
// (painter coordinates): the shape, filled with `color`, blurred by
// `radius` — made once per shape, size and pixel ratio.
void drawGlow(QPainter &painter, GlowShape shape, const QSizeF &size, const QPointF &origin, const QColor &color,
              double radius, const std::function<void(QPainter &)> &drawShape)
{
    const double dpr = devicePixelRatio(painter);
    const GlowKey key{shape, qRound64(size.width() * 100), qRound64(size.height() * 100), int(std::lround(dpr * 100))};
    // Room for the blur to spread: a radius of 2 gives ceil(3) + 1 = 4 units on each side.
    const double margin = std::ceil(radius * 1.5) + 1;
    QHash<GlowKey, QImage> &cache = glowCache();
    auto it = cache.find(key);
    if (it == cache.end()) {
        // Bounds the cache by emptying it whole; the iterator this invalidates is assigned anew by
        // insert() below.
        if (cache.size() > 256)
            cache.clear();
        QImage image(QSize(int(std::ceil((size.width() + 2 * margin) * dpr)),
                           int(std::ceil((size.height() + 2 * margin) * dpr))),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the image is blurred. The shape is drawn
            // from (0, 0), which the translation puts inside the margin.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(dpr, dpr);
            p.translate(margin, margin);
            drawShape(p); // in white; tinted when drawn
        }
        QImage blurredImage = Painting::blurred(image, radius / 2 * dpr);
        blurredImage.setDevicePixelRatio(dpr);
        it = cache.insert(key, blurredImage);
    }
    // Tint: the cached shape is white; colour it through composition.
    const QImage &glow = *it;
    const double previousOpacity = painter.opacity();
    // The colour's alpha acts through the opacity, and the tint below is opaque, so one tinted
    // image serves each alpha of the same RGB.
    painter.setOpacity(previousOpacity * color.alphaF());
    static thread_local QHash<QRgb, QHash<GlowKey, QImage>> tinted;
    QImage &tintedImage = tinted[color.rgb()][key];
    if (tintedImage.isNull() || tintedImage.size() != glow.size()) {
        QImage image = glow.copy();
        {
            QPainter p(&image);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), QColor(color.red(), color.green(), color.blue()));
        }
        tintedImage = image.copy(); // kept without the painter's engine
    }
    // Shifted back by the margin so that the shape itself, not the blur around it, starts at the
    // origin asked for.
    painter.drawImage(QRectF(origin.x() - margin, origin.y() - margin, size.width() + 2 * margin,
                             size.height() + 2 * margin),
                      tintedImage);
    painter.setOpacity(previousOpacity);
}

// ---- elements ------------------------------------------------------------------------------------

void sun(QPainter &painter, const QPointF &c, double D, int rayCount, double t, double rotationSpeed)
{
    const double pulse = 1 + 0.035 * std::sin(1.15 * t);
    painter.setPen(Qt::NoPen);

    QRadialGradient glow(c, D);
    glow.setStops({{0.2, rgba(1, 0.7, 0.18, 0.26)}, {0.6, rgba(1, 0.46, 0.08, 0.1)}, {1.0, rgba(1, 0.46, 0.08, 0)}});
    painter.setBrush(glow);
    // At rest the ellipse has a radius of 1.025 D, just past D, where the gradient has faded out,
    // so no rim shows.
    const double glowSide = 2.05 * D * pulse;
    painter.drawEllipse(centered(c, glowSide, glowSide));

    const double rayWidth = std::max(0.1 * D, 2.5);
    const double rayLength = 0.36 * D;
    // Drawn above the origin from 0.68 D to 1.04 D out, clear of the disc's radius of 0.5 D; the
    // rotation below carries it round.
    const QRectF ray(-rayWidth / 2, -0.86 * D - rayLength / 2, rayWidth, rayLength);
    QLinearGradient rayGradient(ray.center().x(), ray.top(), ray.center().x(), ray.bottom());
    rayGradient.setColorAt(0, rgba(1, 0.88, 0.28));
    rayGradient.setColorAt(1, rgba(1, 0.6, 0.12));
    const double turn = std::fmod(t * rotationSpeed, 360.0);
    for (int i = 0; i < rayCount; ++i) {
        painter.save();
        painter.translate(c);
        painter.rotate(turn + i * 360.0 / rayCount);
        fillCapsule(painter, ray, rayGradient);
        painter.restore();
    }

    const QRectF disc = centered(c, D * pulse, D * pulse);
    painter.setBrush(diagonal(disc, sunStops()));
    painter.setPen(QPen(whiteColor(0.32), 0.9));
    painter.drawEllipse(disc);
    painter.setPen(Qt::NoPen);
}

// A capsule as the base and three circles over it make the outline. Each piece has its own
// diagonal gradient, and the opacity multiplies what the painter already had and is put back at
// the end.
void cloud(QPainter &painter, const QPointF &center, double w, double h, const QGradientStops &stops,
           double opacity = 1.0)
{
    const double previous = painter.opacity();
    painter.setOpacity(previous * opacity);
    const QPointF o(center.x() - w / 2, center.y() - h / 2);
    auto fill = [&](const QRectF &rect, bool capsule) {
        painter.setBrush(diagonal(rect, stops));
        if (capsule) {
            const double r = std::min(rect.width(), rect.height()) / 2;
            painter.drawRoundedRect(rect, r, r);
        } else {
            painter.drawEllipse(rect);
        }
    };
    painter.setPen(Qt::NoPen);
    fill(centered(o + QPointF(0.48 * w, 0.68 * h), 0.82 * w, 0.5 * h), true);
    fill(centered(o + QPointF(0.25 * w, 0.57 * h), 0.72 * h, 0.72 * h), false);
    fill(centered(o + QPointF(0.47 * w, 0.43 * h), 0.94 * h, 0.94 * h), false);
    fill(centered(o + QPointF(0.68 * w, 0.58 * h), 0.62 * h, 0.62 * h), false);
    // Its lower edge falls at 0.93 h, where the base capsule ends (0.68 h + 0.25 h), so it lies
    // along the cloud's underside.
    const QRectF highlight(o.x() + 0.5 * w - 0.32 * w, o.y() + h - 0.07 * h - 1.2, 0.64 * w, 1.2);
    fillCapsule(painter, highlight, rgba(0.54, 0.78, 1, 0.26));
    painter.setOpacity(previous);
}

void plainCloud(QPainter &painter, const QPointF &center, double w, double h, double opacity = 1.0)
{
    cloud(painter, center, w, h, cloudStops(), opacity);
}

void stormCloud(QPainter &painter, const QPointF &center, double w, double h, double extraBrightness = 0)
{
    // An exact comparison works because lightningFlash() returns a plain 0 between flashes; the
    // usual storm colours are then computed once and only flash frames build their own.
    if (extraBrightness == 0) {
        static const QGradientStops storm = adjusted(cloudStops(), 0.7, -0.1);
        cloud(painter, center, w, h, storm);
        return;
    }
    cloud(painter, center, w, h, adjusted(cloudStops(), 0.7, -0.1 + extraBrightness));
}

// Horizontal places as fractions of the side: item i stands at base + step * i.
struct Columns {
    double base;
    double step;
};

// The spacing keeps each group near the middle: 2 drops at 0.4 and 0.6, 3 at 0.34, 0.49 and 0.64,
// 5 from 0.25 to 0.73.
Columns rainColumns(int count)
{
    if (count == 2)
        return {0.4, 0.2};
    if (count > 4)
        return {0.25, 0.12};
    return {0.34, 0.15};
}

Columns snowColumns(int count)
{
    return count < 3 ? Columns{0.43, 0.2} : Columns{0.3, 0.14};
}

void rainDrops(QPainter &painter, double s, int count, double yStart, double length, double width, double opacity,
               double t, double duration, double fallDistance)
{
    const double previous = painter.opacity();
    const QColor blue = rgba(0.28, 0.68, 1);
    for (int i = 0; i < count; ++i) {
        // Has to stay the same expression as in rainDropCenter(), so that a drop's brightness
        // matches how far it has fallen. The 0.27 staggers the drops.
        const double u = frac(t / duration + 0.27 * i);
        // Faint at both ends of the fall (0.42) and full halfway, which softens the jump back to
        // the top.
        const double a = opacity * (0.42 + 0.58 * std::sin(pi * u));
        const QPointF c = rainDropCenter(s, count, i, yStart, t, duration, fallDistance);
        painter.save();
        painter.translate(c);
        painter.rotate(13.0);
        const QRectF drop(-width / 2, -length / 2, width, length);
        painter.setOpacity(previous * a);
        drawGlow(painter, dropGlow, drop.size(), drop.topLeft(), rgba(0.28, 0.68, 1, 0.2), 2,
                 [drop](QPainter &p) { fillCapsule(p, QRectF(QPointF(0, 0), drop.size()), Qt::white); });
        QLinearGradient gradient(0, drop.top(), 0, drop.bottom());
        gradient.setColorAt(0, Qt::white);
        gradient.setColorAt(1, blue);
        fillCapsule(painter, drop, gradient);
        painter.restore();
    }
    painter.setOpacity(previous);
}

void snowflakes(QPainter &painter, double s, int count, double yStart, double t)
{
    const double previous = painter.opacity();
    const double dpr = devicePixelRatio(painter);
    const Columns columns = snowColumns(count);
    for (int i = 0; i < count; ++i) {
        const int g = i % 2;
        const double sway = std::sin(1.25 * t + 1.8 * i);
        // One fall takes 3.2 phase units for even flakes and 3.9 for odd ones, so the two sorts
        // drift apart.
        const double m = frac(0.21 * i + t / (3.2 + 0.7 * g));
        const double o = std::sin(pi * m);
        const double size = (g == 0 ? 0.1 : 0.13) * s;
        const QPointF c(s * (columns.base + columns.step * i) + 0.035 * s * sway, yStart + 0.1 * s * g + 0.18 * s * m);
        painter.save();
        painter.translate(c);
        painter.rotate(std::fmod(t * (g == 0 ? 16.0 : -12.0), 360.0));
        const QRectF box(-size / 2, -size / 2, size, size);
        painter.setOpacity(previous * (0.42 + 0.5 * o));
        drawGlow(painter, flakeGlow, box.size(), box.topLeft(), rgba(0.45, 0.78, 1, 0.18), 2, [box](QPainter &p) {
            SymbolRegistry::paint(p, QRectF(QPointF(0, 0), box.size()), QStringLiteral("snowflake"), Qt::white);
        });
        const QPixmap flake = SymbolRegistry::pixmap(QStringLiteral("snowflake"), size, rgba(0.83, 0.96, 1), dpr);
        painter.drawPixmap(box, flake, QRectF(flake.rect()));
        painter.restore();
    }
    painter.setOpacity(previous);
}

void fogBands(QPainter &painter, double s, double t)
{
    // Lower bands are narrower (0.58, 0.5 and 0.42 of the side), and the offset by i makes them
    // sway and fade out of step.
    for (int i = 0; i < 3; ++i) {
        const double d = std::sin(0.62 * t + 1.4 * i);
        const double breath = 0.78 + 0.22 * std::sin(0.8 * t + i);
        const QRectF band = centered(QPointF(0.5 * s + 0.055 * s * d, s * (0.63 + 0.095 * i)), s * (0.58 - 0.08 * i),
                                     0.032 * s);
        QLinearGradient gradient(band.left(), 0, band.right(), 0);
        gradient.setColorAt(0, whiteColor(0.7 * breath));
        gradient.setColorAt(1, rgba(0.62, 0.78, 0.92, 0.38 * breath));
        fillCapsule(painter, band, gradient);
    }
}

QPolygonF boltPolygon(double s)
{
    return QPolygonF({QPointF(0.52, 0.47) * s, QPointF(0.42, 0.70) * s, QPointF(0.55, 0.68) * s,
                      QPointF(0.49, 0.88) * s, QPointF(0.70, 0.60) * s, QPointF(0.57, 0.62) * s});
}

void lightningBolt(QPainter &painter, double s, double opacity, double scale)
{
    const double previous = painter.opacity();
    painter.save();
    // Scales about the centre of the square rather than its corner. The glow's key uses the
    // unscaled bounds, so a flash reuses the cached image.
    painter.translate(s / 2, s / 2);
    painter.scale(scale, scale);
    painter.translate(-s / 2, -s / 2);
    painter.setOpacity(previous * opacity);
    const QPolygonF bolt = boltPolygon(s);
    const QRectF bounds = bolt.boundingRect();
    drawGlow(painter, boltGlow, bounds.size(), bounds.topLeft(), rgba(1, 0.68, 0.1, 0.34), 3,
             [bolt, bounds](QPainter &p) {
                 p.setPen(Qt::NoPen);
                 p.setBrush(Qt::white);
                 p.drawPolygon(bolt.translated(-bounds.topLeft()));
             });
    // Spans the whole side while the bolt covers only 0.47 to 0.88 of it, so the bolt shows an
    // inner part of the gradient.
    QLinearGradient gradient(0, 0, 0, s);
    gradient.setColorAt(0, rgba(1, 0.95, 0.34));
    gradient.setColorAt(1, rgba(1, 0.58, 0.08));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawPolygon(bolt);
    painter.restore();
    painter.setOpacity(previous);
}

// Expects the origin at the square's corner. Within a case the order of calls is the layering: the
// sun comes before the cloud that hides part of it, and drops are drawn over the cloud.
void scene(QPainter &painter, WeatherCardIconKind kind, double s, double t)
{
    const double drift = std::sin(0.72 * t);
    switch (kind) {
    case WeatherCardIconKind::clear:
        sun(painter, {0.5 * s, 0.5 * s}, 0.56 * s, 8, t, 2.6);
        break;
    case WeatherCardIconKind::partlyCloudy:
        sun(painter, {0.64 * s, 0.4 * s}, 0.5 * s, 7, t, 1.9);
        plainCloud(painter, {0.42 * s + 0.018 * s * drift, 0.64 * s}, 0.76 * s, 0.42 * s);
        break;
    case WeatherCardIconKind::cloudy:
    case WeatherCardIconKind::unavailable:
        // Always still: drawn at t = 0.
        plainCloud(painter, {0.64 * s, 0.42 * s}, 0.54 * s, 0.31 * s, 0.7);
        plainCloud(painter, {0.48 * s + 0.014 * s * std::sin(1.65), 0.58 * s}, 0.78 * s, 0.43 * s);
        break;
    case WeatherCardIconKind::fog:
        plainCloud(painter, {0.5 * s + 0.012 * s * drift, 0.43 * s}, 0.72 * s, 0.4 * s, 0.86);
        fogBands(painter, s, t);
        break;
    case WeatherCardIconKind::drizzle:
        plainCloud(painter, {0.5 * s + 0.01 * s * drift, 0.42 * s}, 0.74 * s, 0.41 * s);
        rainDrops(painter, s, 3, 0.66 * s, 0.1 * s, 0.025 * s, 0.68, t, 1.6, 0.14 * s);
        break;
    case WeatherCardIconKind::rain:
        plainCloud(painter, {0.5 * s + 0.011 * s * drift, 0.42 * s}, 0.76 * s, 0.42 * s);
        rainDrops(painter, s, 4, 0.66 * s, 0.16 * s, 0.034 * s, 0.82, t, 1.1, 0.2 * s);
        break;
    case WeatherCardIconKind::heavyRain:
        stormCloud(painter, {0.5 * s + 0.008 * s * drift, 0.4 * s}, 0.78 * s, 0.43 * s);
        rainDrops(painter, s, 5, 0.64 * s, 0.2 * s, 0.04 * s, 0.92, t, 0.82, 0.26 * s);
        break;
    case WeatherCardIconKind::sleet:
        stormCloud(painter, {0.5 * s + 0.01 * s * drift, 0.41 * s}, 0.76 * s, 0.42 * s);
        rainDrops(painter, s, 2, 0.66 * s, 0.15 * s, 0.034 * s, 0.78, t, 1.12, 0.18 * s);
        snowflakes(painter, s, 2, 0.7 * s, t);
        break;
    case WeatherCardIconKind::snow:
        plainCloud(painter, {0.5 * s + 0.01 * s * drift, 0.41 * s}, 0.76 * s, 0.42 * s, 0.92);
        snowflakes(painter, s, 4, 0.66 * s, t);
        break;
    case WeatherCardIconKind::thunderstorm: {
        // One flash value drives cloud brightness, bolt opacity and bolt size together: between
        // flashes the bolt stays visible at 0.72 opacity, and at the peak it reaches full opacity
        // and 1.05 times its size.
        const double f = lightningFlash(t);
        stormCloud(painter, {0.5 * s + 0.008 * s * drift, 0.39 * s}, 0.78 * s, 0.43 * s, 0.08 * f);
        lightningBolt(painter, s, 0.72 + 0.28 * f, 1 + 0.05 * f);
        rainDrops(painter, s, 3, 0.68 * s, 0.16 * s, 0.034 * s, 0.72, t, 0.92, 0.2 * s);
        break;
    }
    }
}

} // namespace

// Negative input wraps round instead of giving a negative fraction: -0.25 gives 0.75. Phases
// before the reference date rely on it.
double frac(double v)
{
    const double f = v - std::trunc(v);
    return f < 0 ? f + 1 : f;
}

// Two quick flashes at the start of a cycle of 2.35, and 0 for the rest. The first rises from 0 to
// 1 at x = 0.04 and is gone at 0.08; the second peaks at 0.72 for x = 0.11. A phase of 0.094 gives
// x = 0.04 and so a full flash.
double lightningFlash(double phase)
{
    const double x = frac(phase / 2.35);
    if (x >= 0.16)
        return 0;
    return std::max(std::max(0.0, 1 - std::abs(x - 0.04) / 0.04), std::max(0.0, 0.72 - std::abs(x - 0.11) / 0.035));
}

// The centre drifts sideways by up to 0.035 of the side during the fall, and odd drops start
// lower. With side 100, count 4, index 1, yStart 66, fall distance 20 and phase 0, u is 0.27 and
// the centre about (49.9, 75.9).
QPointF rainDropCenter(double side, int count, int index, double yStart, double phase, double duration,
                       double fallDistance)
{
    const Columns columns = rainColumns(count);
    const double u = frac(phase / duration + 0.27 * index);
    return {side * (columns.base + columns.step * index) + 0.035 * side * u,
            yStart + (index % 2 == 1 ? 0.045 * side : 0.0) + fallDistance * u};
}

double snowflakeColumn(double side, int count, int index)
{
    const Columns columns = snowColumns(count);
    return side * (columns.base + columns.step * index);
}

// The largest square centred in the frame: 120 by 80 yields a square of 80, inset by 20 on the
// left and right.
QRectF iconSquare(const QRectF &frame)
{
    const double s = std::min(frame.width(), frame.height());
    return {frame.center().x() - s / 2, frame.center().y() - s / 2, s, s};
}

bool animates(WeatherCardIconKind kind)
{
    return kind != WeatherCardIconKind::cloudy && kind != WeatherCardIconKind::unavailable;
}

// Seconds since the start of 2001 in UTC, with millisecond steps; earlier times give negative
// values.
double referencePhase(const QDateTime &time)
{
    static const qint64 reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    return double(time.toMSecsSinceEpoch() - reference) / 1000.0;
}

void paint(QPainter &painter, WeatherCardIconKind kind, const QRectF &frame, double phase, double opacity)
{
    const QRectF square = iconSquare(frame);
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // values.
    if (!(square.width() > 0) || !(opacity > 0))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(painter.opacity() * opacity);
    painter.translate(square.topLeft());
    scene(painter, kind, square.width(), animates(kind) ? phase : 0.0);
    painter.restore();
}

// Counts the white blurred images only, not their tinted copies.
int glowCacheCount()
{
    return int(glowCache().size());
}

} // namespace WeatherIcons
