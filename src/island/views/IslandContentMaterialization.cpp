#include "island/views/IslandContentMaterialization.h"

#include "foundation/AnimatedValue.h"
#include "kit/Painting.h"

#include <QPainter>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

double unit(double v)
{
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

} // namespace

IslandContentMaterializationEffect::IslandContentMaterializationEffect(QObject *parent)
    : QGraphicsEffect(parent)
{
    followIdentity();
}

void IslandContentMaterializationEffect::setVisibility(double visibility)
{
    if (visibility == m_visibility)
        return;
    m_visibility = visibility;
    followIdentity();
    repaintIfChanged();
}

void IslandContentMaterializationEffect::setReduceMotion(bool reduceMotion)
{
    if (reduceMotion == m_reduceMotion)
        return;
    m_reduceMotion = reduceMotion;
    followIdentity();
    m_requested = look();
    update();
}

void IslandContentMaterializationEffect::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    followIdentity();
    repaintIfChanged();
}

IslandContentMaterializationEffect::Look IslandContentMaterializationEffect::look() const
{
    const double alpha = opacityFor(m_visibility, m_opacity);
    return {isIdentity(), int(std::lround(alpha * 256)), scaleFor(m_visibility, m_reduceMotion),
            offsetFor(m_visibility, m_reduceMotion)};
}

void IslandContentMaterializationEffect::repaintIfChanged()
{
    // The raster engine draws with 256 steps of opacity and samples a moved
    // image at 1/256 of a device pixel: while the opacity keeps its step and
    // no edge of the content moves that far, the content draws the same
    // pixels (the last creep of a spring toward its end), and no repaint is
    // asked for. The drift is measured from the look last asked for.
    const Look now = look();
    if (m_requested && m_widget) {
        const Look &was = *m_requested;
        const double dpr = m_widget->devicePixelRatioF();
        const double reach = std::max(m_widget->width(), m_widget->height()) / 2.0 * dpr;
        constexpr double sample = 1.0 / 256;
        if (now.identity == was.identity && now.opacityStep == was.opacityStep
            && std::abs(now.scale - was.scale) * reach < sample && std::abs(now.offset - was.offset) * dpr < sample)
            return;
    }
    m_requested = now;
    update();
}

bool IslandContentMaterializationEffect::isIdentity() const
{
    return opacityFor(m_visibility, m_opacity) >= 1 && scaleFor(m_visibility, m_reduceMotion) == 1
        && offsetFor(m_visibility, m_reduceMotion) == 0;
}

void IslandContentMaterializationEffect::followIdentity()
{
    // Content shown as it is draws straight into its window. An enabled
    // effect would draw it through the effect even so, and an effect inside
    // another one's off-screen pass then paints nothing.
    const bool enabled = !isIdentity();
    setEnabled(enabled);
    if (!enabled)
        m_content = QPixmap();
}

QPixmap IslandContentMaterializationEffect::contentPixmap(const QPainter *painter, Qt::CoordinateSystem system,
                                                         QPoint *origin)
{
    // Drawing the content aside costs a paint of every widget in it, while
    // during a reveal mostly the effect's own values change from frame to
    // frame. Qt files each source pixmap it draws in the pixmap cache and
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

double IslandContentMaterializationEffect::opacityFor(double visibility, double opacity)
{
    return unit(visibility) * unit(opacity);
}

double IslandContentMaterializationEffect::scaleFor(double visibility, bool reduceMotion)
{
    if (reduceMotion)
        return 1;
    const double v = std::isfinite(visibility) ? visibility : 0;
    return hiddenScale + (1 - hiddenScale) * v;
}

double IslandContentMaterializationEffect::offsetFor(double visibility, bool reduceMotion)
{
    if (reduceMotion)
        return 0;
    const double v = std::isfinite(visibility) ? visibility : 0;
    return hiddenOffset * (1 - v);
}

QRectF IslandContentMaterializationEffect::boundingRectFor(const QRectF &sourceRect) const
{
    // A spring may carry the visibility a little past either end.
    return sourceRect.adjusted(0, -hiddenOffset, 0, 2 * hiddenOffset);
}

void IslandContentMaterializationEffect::draw(QPainter *painter)
{
    const double alpha = opacityFor(m_visibility, m_opacity);
    if (alpha <= 0)
        return;
    const double scale = scaleFor(m_visibility, m_reduceMotion);
    const double offset = offsetFor(m_visibility, m_reduceMotion);
    if (alpha >= 1 && scale == 1 && offset == 0) {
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
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QTransform place;
    place.translate(centre.x(), centre.y() + offset);
    place.scale(scale, scale);
    place.translate(-centre.x(), -centre.y());
    // A whole page, drawn scaled and translucent on every frame of a reveal.
    const QRectF pixmapRect(origin, size);
    Painting::drawInBands(*painter, place.mapRect(pixmapRect), [&] {
        painter->save();
        painter->setTransform(place, true);
        painter->drawPixmap(origin, pixmap);
        painter->restore();
    });
    painter->restore();
}

IslandContentMaterialization::IslandContentMaterialization(QWidget *target, bool isVisible)
    : QObject(target)
    , m_target(target)
    , m_effect(new IslandContentMaterializationEffect(target))
    , m_visibility(new AnimatedValue(isVisible ? 1 : 0, this))
    , m_isVisible(isVisible)
{
    m_effect->setSourceWidget(target);
    target->setGraphicsEffect(m_effect);
    connect(m_visibility, &AnimatedValue::changed, this, &IslandContentMaterialization::apply);
    apply();
}

IslandContentMaterialization::~IslandContentMaterialization() = default;

void IslandContentMaterialization::setVisible(bool isVisible, const Animation &animation)
{
    if (isVisible == m_isVisible)
        return;
    m_isVisible = isVisible;
    m_visibility->set(isVisible ? 1 : 0, animation);
    apply();
}

void IslandContentMaterialization::setReduceMotion(bool reduceMotion)
{
    if (m_effect)
        m_effect->setReduceMotion(reduceMotion);
}

void IslandContentMaterialization::setOpacity(double opacity)
{
    if (m_effect)
        m_effect->setOpacity(opacity);
}

double IslandContentMaterialization::visibility() const
{
    return m_visibility->value();
}

void IslandContentMaterialization::apply()
{
    if (m_effect)
        m_effect->setVisibility(m_visibility->value());
    if (m_target)
        m_target->setAttribute(Qt::WA_TransparentForMouseEvents, !m_isVisible);
}
