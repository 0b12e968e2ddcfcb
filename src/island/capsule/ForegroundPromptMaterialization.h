#pragma once

#include <QPixmap>
#include <QRectF>

#include <functional>

class QPainter;

// How the foreground-application prompt materialises while it is revealed:
// with p the reveal progress (0…1), the content is drawn at opacity p,
// blurred by a radius of (1 − p) × 6, scaled to 0.965 + 0.035 p about its
// centre and (1 − p) × 1.5 lower. Under reduce motion it only fades.
class ForegroundPromptMaterialization {
public:
    struct Values {
        double opacity = 1;
        double blurRadius = 0;
        double scale = 1;
        double offsetY = 0;
    };
    static constexpr double maxBlurRadius = 6;

    static Values values(double progress, bool reduceMotion);

    // Draws what `draw` paints inside `bounds` (in the painter's coordinates)
    // materialised at `progress`. A blurred state is drawn from a pixmap that
    // is rendered and blurred once per `contentKey`, blur radius and pixel
    // ratio; at p = 1 and under reduce motion nothing is rendered aside.
    void paint(QPainter &painter, const QRectF &bounds, double progress, bool reduceMotion, quint64 contentKey,
               const std::function<void(QPainter &)> &draw);

    // Blurs every channel of a premultiplied image (three box passes that
    // approximate a Gaussian of the given radius, in pixels).
    static QImage blurredImage(const QImage &image, double radius);

private:
    QPixmap m_cache;
    quint64 m_cacheKey = 0;
    double m_cacheRadius = -1;
    double m_cacheRatio = 0;
    QRectF m_cacheBounds;
};
