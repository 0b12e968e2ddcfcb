#include "island/capsule/CompactCapsuleContentView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

namespace Layout = CompactCapsuleContentLayout;

Layout::CapsuleMeasures measures(const NotchGeometry &g)
{
    return {g.hasNotch, g.cameraZoneWidth, g.sideWidth, g.totalWidth, g.height};
}

QRectF zoneFrame(Layout::SideZone zone, const NotchGeometry &g)
{
    const Layout::SideRegion region = Layout::sideRegion(zone, Layout::SideZonePlacement::status, measures(g));
    const double width = region.frameWidth();
    return {region.midX() - width / 2, 0, width, g.height};
}

// Paints `layout` scaled by `scale` about `center`.
void paintScaled(QPainter &painter, const CapsuleSideLayout &layout, const QPointF &center, double scale)
{
    if (layout.isEmpty())
        return;
    painter.save();
    if (std::abs(scale - 1) > 1e-9) {
        painter.translate(center);
        painter.scale(scale, scale);
        painter.translate(-center);
    }
    CapsuleSidePainter::paint(painter, layout);
    painter.restore();
}

} // namespace

CompactCapsuleContentView::CompactCapsuleContentView(CapsuleSideStatus *status, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setSideStatus(status);
}

void CompactCapsuleContentView::setSideStatus(CapsuleSideStatus *status)
{
    if (status == m_status)
        return;
    disconnect(m_statusConnection);
    m_status = status;
    if (status)
        m_statusConnection = connect(status, &CapsuleSideStatus::contentChanged, this, qOverload<>(&QWidget::update));
    updateActivity();
    update();
}

void CompactCapsuleContentView::setMode(CompactCapsuleContentMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    updateActivity();
    update();
}

void CompactCapsuleContentView::setNotchGeometry(const NotchGeometry &geometry)
{
    if (geometry == m_geometry)
        return;
    m_geometry = geometry;
    updateGeometry();
    update();
}

void CompactCapsuleContentView::setStatusContentScale(double scale)
{
    const double value = std::isfinite(scale) && scale > 0 ? scale : 1;
    if (value == m_statusContentScale)
        return;
    m_statusContentScale = value;
    update();
}

void CompactCapsuleContentView::setForegroundPromptShown(bool shown)
{
    if (shown == m_foregroundPromptShown)
        return;
    m_foregroundPromptShown = shown;
    updateActivity();
    update();
}

void CompactCapsuleContentView::setContentOpacity(double opacity)
{
    const double value = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    if (value == m_contentOpacity)
        return;
    m_contentOpacity = value;
    updateActivity();
    update();
}

void CompactCapsuleContentView::updateActivity()
{
    if (m_status)
        m_status->setActive(isVisible() && m_mode == CompactCapsuleContentMode::status && !m_foregroundPromptShown
                            && m_contentOpacity > 0.01);
}

void CompactCapsuleContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateActivity();
}

void CompactCapsuleContentView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateActivity();
}

QSize CompactCapsuleContentView::sizeHint() const
{
    return QSize(int(std::ceil(std::max(m_geometry.totalWidth, 0.0))), int(std::ceil(std::max(m_geometry.height, 0.0))));
}

QRectF CompactCapsuleContentView::capsuleFrame() const
{
    const double w = std::max(m_geometry.totalWidth, 0.0);
    const double h = std::max(m_geometry.height, 0.0);
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

CompactCapsuleContentView::Drawing CompactCapsuleContentView::drawing() const
{
    Drawing result;
    if (m_mode == CompactCapsuleContentMode::status && m_foregroundPromptShown)
        return result;
    const NotchGeometry &g = m_geometry;
    const bool sideZones = Layout::usesSideZoneLayout(measures(g));
    if (sideZones) {
        if (m_mode != CompactCapsuleContentMode::status || !m_status)
            return result;
        result.leftZone = zoneFrame(Layout::SideZone::left, g);
        result.rightZone = zoneFrame(Layout::SideZone::right, g);
        result.left = CapsuleSidePainter::layoutInZone(m_status->left(), result.leftZone);
        result.right = CapsuleSidePainter::layoutInZone(m_status->right(), result.rightZone);
        return result;
    }
    switch (m_mode) {
    case CompactCapsuleContentMode::camera:
        result.left = CapsuleSidePainter::idleDot(QRectF(0, 0, g.totalWidth, g.height), g.height);
        break;
    case CompactCapsuleContentMode::status: {
        const QRectF area(Layout::pillHorizontalInset, 0, std::max(g.totalWidth - 2 * Layout::pillHorizontalInset, 0.0),
                          g.height);
        if (m_status)
            result.left = CapsuleSidePainter::pillRow(m_status->left(), m_status->right(), m_status->pillContent(), area);
        else
            result.left = CapsuleSidePainter::idleDot(area, g.height);
        break;
    }
    case CompactCapsuleContentMode::lyrics:
        break;
    }
    return result;
}

void CompactCapsuleContentView::paintEvent(QPaintEvent *)
{
    if (m_contentOpacity <= 0)
        return;
    const Drawing p = drawing();
    if (p.left.isEmpty() && p.right.isEmpty())
        return;
    QPainter painter(this);
    painter.setOpacity(m_contentOpacity);
    const QRectF frame = capsuleFrame();
    painter.translate(frame.topLeft());
    const double scale = m_mode == CompactCapsuleContentMode::status ? m_statusContentScale : 1.0;
    if (!p.leftZone.isNull()) {
        paintScaled(painter, p.left, p.leftZone.center(), scale);
        paintScaled(painter, p.right, p.rightZone.center(), scale);
    } else {
        paintScaled(painter, p.left, QPointF(frame.width() / 2, frame.height() / 2), scale);
    }
}
