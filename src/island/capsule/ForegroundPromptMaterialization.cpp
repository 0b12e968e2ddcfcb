/*
 * Turns a reveal progress into opacity, blur, scale and offset, and draws content with them.
 * paint() applies the transform to the painter, then either calls the draw function directly or
 * shows a cached pixmap of its blurred result. Opacity, scale and offset stay outside the pixmap,
 * so it can be reused while they change.
 */
#include "island/capsule/ForegroundPromptMaterialization.h"

#include <QImage>
#include <QPainter>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kit/Painting.h"

ForegroundPromptMaterialization::Values ForegroundPromptMaterialization::values(double progress, bool reduceMotion)
{
    // A progress that is not finite counts as fully revealed.
    const double p = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 1.0;
    Values v;
    v.opacity = p;
    v.blurRadius = reduceMotion ? 0 : (1 - p) * maxBlurRadius;
    // At p = 0.5 the content has opacity 0.5, blur 3, scale 0.9825 and lies 0.75 lower.
    v.scale = reduceMotion ? 1 : 0.965 + 0.035 * p;
    v.offsetY = reduceMotion ? 0 : (1 - p) * 1.5;
    return v;
}

namespace {

// One horizontal box pass of half-width r over every channel.
void boxPass(const QImage &source, QImage &target, int r, bool horizontal)
{
    // Runs along rows or columns, as `horizontal` says, with a running sum per channel, so the
    // cost per pixel does not grow with r. Source and target must be separate images of equal size
    // with four bytes per pixel.
    const int w = source.width();
    const int h = source.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    std::vector<int> sums(4);
    const int window = 2 * r + 1;
    for (int line = 0; line < lines; ++line) {
        auto pixel = [&](const QImage &image, int i) -> const uchar * {
            const int x = horizontal ? i : line;
            const int y = horizontal ? line : i;
            return image.constScanLine(y) + 4 * x;
        };
        std::fill(sums.begin(), sums.end(), 0);
        // Fills the window around pixel 0. Positions outside the image add nothing, yet the
        // division is by the full window, so content fades towards the borders.
        for (int i = -r; i <= r; ++i) {
            if (i < 0 || i >= length)
                continue;
            const uchar *p = pixel(source, i);
            for (int c = 0; c < 4; ++c)
                sums[c] += p[c];
        }
        for (int i = 0; i < length; ++i) {
            const int x = horizontal ? i : line;
            const int y = horizontal ? line : i;
            uchar *out = target.scanLine(y) + 4 * x;
            for (int c = 0; c < 4; ++c)
                out[c] = uchar(sums[c] / window);
            // The window moves on only after the pixel is written: with r = 3, going from pixel 5
            // to 6 drops pixel 2 and adds pixel 9.
            const int leaving = i - r;
            const int entering = i + r + 1;
            if (leaving >= 0) {
                const uchar *p = pixel(source, leaving);
                for (int c = 0; c < 4; ++c)
                    sums[c] -= p[c];
            }
            if (entering < length) {
                const uchar *p = pixel(source, entering);
                for (int c = 0; c < 4; ++c)
                    sums[c] += p[c];
            }
        }
    }
}

} // namespace

QImage ForegroundPromptMaterialization::blurredImage(const QImage &image, double radius)
{
    QImage a = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!(radius > 0) || a.isNull())
        return a;
    // Three box passes of this half-width approximate a Gaussian whose
    // standard deviation is half the radius.
    const double sigma = radius / 2;
    // A radius of 6 gives sigma 3 and sqrt(37) / 2 = 3.04, so r = 3 and a window of 7 pixels. The
    // lower bound of 1 keeps small radii from doing nothing.
    const int r = std::max(1, int(std::lround(std::sqrt(12 * sigma * sigma / 3 + 1) / 2)));
    QImage b(a.size(), a.format());
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(a, b, r, true);
        // Each pair of passes ends in `a`, which is why `a` is returned. Writing through
        // scanLine() detaches it, so the caller's image stays unchanged even if the conversion
        // shared its data.
        boxPass(b, a, r, false);
    }
    return a;
}

void ForegroundPromptMaterialization::paint(QPainter &painter, const QRectF &bounds, double progress,
                                            bool reduceMotion, quint64 contentKey,
                                            const std::function<void(QPainter &)> &draw)
{
    const Values v = values(progress, reduceMotion);
    if (v.opacity <= 0)
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * v.opacity);
    const QPointF center = bounds.center();
    painter.translate(center.x(), center.y() + v.offsetY);
    painter.scale(v.scale, v.scale);
    painter.translate(-center);
    if (v.blurRadius <= 0.01) {
        draw(painter);
        painter.restore();
        return;
    }
    // Quantise the radius so that a fade renders a handful of pixmaps.
    const double radius = std::round(v.blurRadius * 4) / 4;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Room for the blur to spread beyond `bounds` without being cut off.
    const double margin = std::ceil(maxBlurRadius);
    const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
    // What `draw` paints is not compared, so a change in the content must come with a new
    // contentKey, or the old picture stays.
    if (m_cache.isNull() || m_cacheKey != contentKey || m_cacheRadius != radius || m_cacheRatio != ratio
        || m_cacheBounds != area) {
        QImage image = Painting::transparentLayer(area.size(), ratio);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.translate(-area.topLeft());
            draw(p);
        }
        // The blur counts device pixels: at ratio 2 a radius of 3 becomes 6.
        QImage blurred = blurredImage(image, radius * ratio);
        blurred.setDevicePixelRatio(ratio);
        m_cache = QPixmap::fromImage(blurred);
        m_cacheKey = contentKey;
        m_cacheRadius = radius;
        m_cacheRatio = ratio;
        m_cacheBounds = area;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(area.topLeft(), m_cache);
    painter.restore();
}
