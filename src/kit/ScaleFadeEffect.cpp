#include "kit/ScaleFadeEffect.h"

#include "kit/Painting.h"

#include <QPainter>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>

ScaleFadeEffect::ScaleFadeEffect(QObject *parent)
    : QGraphicsEffect(parent)
{
    followIdentity();
}

void ScaleFadeEffect::setLook(double opacity, double scale, double offset, bool forceRepaint)
{
    if (!std::isfinite(opacity))
        opacity = 0;
    if (!std::isfinite(scale))
        scale = 1;
    if (!std::isfinite(offset))
        offset = 0;
    if (!forceRepaint && opacity == m_opacity && scale == m_scale && offset == m_offset)
        return;
    m_opacity = opacity;
    m_scale = scale;
    m_offset = offset;
    followIdentity();
    if (forceRepaint) {
        m_requested = look();
        update();
        return;
    }
    repaintIfChanged();
}

double ScaleFadeEffect::drawnOpacity() const
{
    return std::clamp(m_opacity, 0.0, 1.0);
}

ScaleFadeEffect::Look ScaleFadeEffect::look() const
{
    return {isIdentity(), int(std::lround(drawnOpacity() * 256)), m_scale, m_offset};
}

namespace {

// A look that moves no pixel of the content this far (device pixels) draws
// the content in place, unscaled, at its opacity. Scaling costs four times
// as much as drawing in place, and the last frames of a spring only creep.
// Qt's scaled drawing samples positions in 1/16 of a pixel in its fast path
// and in 1/256 elsewhere: even a look within 1/256 of a pixel of rest draws
// some pixels up to 3 of 255 levels away from the content in place, and a
// look within this limit up to 8 (measured on a page of cards).
constexpr double inPlaceLimit = 1.0 / 32;

} // namespace

bool ScaleFadeEffect::drawsInPlace(const Look &look, double reach, double dpr)
{
    return !look.identity && std::abs(look.scale - 1) * reach < inPlaceLimit
        && std::abs(look.offset) * dpr < inPlaceLimit;
}

void ScaleFadeEffect::repaintIfChanged()
{
    // The raster engine draws with 256 steps of opacity and samples a moved
    // image at 1/256 of a device pixel: while the opacity keeps its step and
    // no edge of the content moves that far, the content draws the same
    // pixels (the last creep of a spring toward its end), and no repaint is
    // asked for. The drift is measured from the look last asked for. Two
    // looks drawn in place at the same opacity draw the same pixels too.
    const Look now = look();
    if (m_requested && m_widget) {
        const Look &was = *m_requested;
        const double dpr = m_widget->devicePixelRatioF();
        const double reach = std::max(m_widget->width(), m_widget->height()) / 2.0 * dpr;
        constexpr double sample = 1.0 / 256;
        const bool bothInPlace = drawsInPlace(now, reach, dpr) && drawsInPlace(was, reach, dpr);
        if (now.identity == was.identity && now.opacityStep == was.opacityStep
            && (bothInPlace
                || (std::abs(now.scale - was.scale) * reach < sample && std::abs(now.offset - was.offset) * dpr < sample)))
            return;
    }
    m_requested = now;
    update();
}

bool ScaleFadeEffect::isIdentity() const
{
    return drawnOpacity() >= 1 && m_scale == 1 && m_offset == 0;
}

void ScaleFadeEffect::followIdentity()
{
    // Content shown as it is draws straight into its window. An enabled
    // effect would draw it through the effect even so, and an effect inside
    // another one's off-screen pass then paints nothing.
    const bool enabled = !isIdentity();
    setEnabled(enabled);
    if (!enabled)
        m_content = QPixmap();
}

QPixmap ScaleFadeEffect::contentPixmap(const QPainter *painter, Qt::CoordinateSystem system, QPoint *origin)
{
    // Drawing the content aside costs a paint of every widget in it, while
    // during a transition mostly the effect's own values change from frame
    // to frame. Qt files each source pixmap it draws in the pixmap cache and
    // takes it out again as soon as anything inside the content marks itself
    // dirty (an update, a move, a resize, a child shown or hidden), so while
    // the cache still shares the pixmap kept here the content has not
    // changed; only where it goes may have. Otherwise (or when the cache let
    // the pixmap go) the content is drawn again.
    const QRect area = sourceBoundingRect(system).toAlignedRect();
    const double dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    // Widgets hidden or outside a shown window mark nothing dirty. Drawn
    // moved by whole pixels, the content's pixels stay the same.
    const bool marksChanges = m_widget && m_widget->isVisible() && m_widget->window()->backingStore();
    const QTransform &world = painter->worldTransform();
    const bool wholePixels = world.type() <= QTransform::TxTranslate && world.dx() == std::floor(world.dx())
        && world.dy() == std::floor(world.dy());
    if (marksChanges && wholePixels && !m_content.isNull() && !m_content.isDetached() && m_content.devicePixelRatio() == dpr
        && m_contentSize == area.size()) {
        *origin = area.topLeft();
        return m_content;
    }
    m_content = sourcePixmap(system, origin, QGraphicsEffect::NoPad);
    m_contentSize = area.size();
    ++m_sourceRenders;
    return m_content;
}

QRectF ScaleFadeEffect::boundingRectFor(const QRectF &sourceRect) const
{
    return sourceRect.marginsAdded(m_reach);
}

void ScaleFadeEffect::draw(QPainter *painter)
{
    const double alpha = drawnOpacity();
    if (alpha <= 0)
        return;
    if (alpha >= 1 && m_scale == 1 && m_offset == 0) {
        drawSource(painter);
        return;
    }
    // A widget's content comes in device coordinates, drawn without the
    // painter's world transform (as the platform's own opacity effect does).
    const Qt::CoordinateSystem system = sourceIsPixmap() ? Qt::LogicalCoordinates : Qt::DeviceCoordinates;
    QPoint origin;
    const QPixmap pixmap = contentPixmap(painter, system, &origin);
    if (pixmap.isNull())
        return;
    painter->save();
    if (system == Qt::DeviceCoordinates)
        painter->setWorldTransform(QTransform());
    const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    const QPointF centre = QPointF(origin) + QPointF(size.width() / 2, size.height() / 2);
    painter->setOpacity(painter->opacity() * alpha);
    // Measured as the repaints are (from the widget, where it is known), so
    // two looks that ask for no repaint between them draw alike.
    const double dpr = m_widget ? m_widget->devicePixelRatioF() : pixmap.devicePixelRatio();
    const double reach = m_widget ? std::max(m_widget->width(), m_widget->height()) / 2.0 * dpr
                                  : std::max(pixmap.width(), pixmap.height()) / 2.0;
    if (drawsInPlace(look(), reach, dpr)) {
        painter->drawPixmap(origin, pixmap);
        painter->restore();
        return;
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QTransform place;
    place.translate(centre.x(), centre.y() + m_offset);
    place.scale(m_scale, m_scale);
    place.translate(-centre.x(), -centre.y());
    // A whole page may be drawn scaled and translucent on every frame.
    const QRectF pixmapRect(origin, size);
    Painting::drawInBands(*painter, place.mapRect(pixmapRect), [&] {
        painter->save();
        painter->setTransform(place, true);
        painter->drawPixmap(origin, pixmap);
        painter->restore();
    });
    painter->restore();
}
