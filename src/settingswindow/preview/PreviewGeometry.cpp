/*
 * Computes the sizes the settings preview is laid out and hit-tested with, and paints the backdrop
 * behind it. The namespace functions keep no state and are meant to be chained: a measured island
 * and a capsule width go into stageLayout, whose gaps and canvas width are the kind of input the
 * menu bar and pointer functions take. Lengths come in two units, canvas points before scaling and
 * screen points after it, and they must not be mixed.
 */
#include "settingswindow/preview/PreviewGeometry.h"

#include "core/settings/IslandSettings.h"
#include "island/geometry/CapsuleLyricsLayout.h"
#include "island/geometry/IslandShellLayout.h"
#include "island/geometry/NotchGeometryProvider.h"
#include "kit/AppColor.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace PreviewGeometry {

CapsuleSizes capsuleSizes(bool simulatesNotch, double capsuleLyricsWidth)
{
    if (simulatesNotch) {
        // A width that is not finite becomes 460 before the clamp; infinity would otherwise end up
        // as 560.
        const double width = std::isfinite(capsuleLyricsWidth) ? capsuleLyricsWidth : 460;
        const double h = 32;
        return {QSizeF(204, h), QSizeF(328, h), QSizeF(std::clamp(width, 400.0, 560.0), h)};
    }
    const double h = NotchGeometryProvider::nonNotchedMenuBarPillMetrics(menuBarHeight, 2).height;
    return {QSizeF(80, h), QSizeF(184, h),
            QSizeF(CapsuleLyricsLayout::continuousPillWidth(capsuleLyricsWidth, 420), h)};
}

NotchGeometry notchGeometry(bool simulatesNotch, QSizeF size)
{
    NotchGeometry geometry;
    geometry.hasNotch = simulatesNotch;
    // A 204 wide capsule gets a camera zone of 126.48 and sides of 38.76; at 328 the cap of 164
    // applies and each side is 82.
    geometry.cameraZoneWidth = simulatesNotch ? std::min(size.width() * 0.62, 164.0) : 0;
    geometry.sideWidth = std::max((size.width() - geometry.cameraZoneWidth) / 2, 0.0);
    geometry.totalWidth = size.width();
    geometry.height = size.height();
    geometry.usesFloatingPillShell = !simulatesNotch;
    return geometry;
}

QSizeF measuredIslandSize(const IslandSettings &settings, IslandTopTab tab)
{
    const QSizeF content = IslandShellLayout::contentSize(settings, tab);
    // The outer maximum comes last, so a tab whose content is wider than the width limit still
    // gets its full content width.
    const double width = std::max(std::min(settings.island().expandedWidthLimit(), IslandShellLayout::effectiveIslandWidth(settings)),
                                  content.width());
    const double height = std::max(IslandShellLayout::effectiveIslandHeight(settings), content.height());
    return QSizeF(width, height);
}

StageLayout stageLayout(QSizeF offered, QSizeF island, bool simulatesNotch, double capsuleWidth)
{
    StageLayout l;
    l.stageWidth = std::clamp(offered.width() - 4, 320.0, 1020.0);
    l.stageHeight = std::max(offered.height() - 4, 210.0);
    l.screenWidth = l.stageWidth - 2 * bezelInset;
    l.screenHeight = l.stageHeight - bezelInset;
    l.designWidth = std::max(island.width(), 620.0);
    l.designHeight = std::max(island.height(), 210.0);
    // The tighter direction decides. A 684 × 286 screen and a 640 × 210 design give 656 / 640 =
    // 1.025 and 262 / 210 = 1.25, so the ratio is 1.025 and the scale is capped at 0.92.
    const double ratio = std::min((l.screenWidth - 28) / l.designWidth, (l.screenHeight - 24) / l.designHeight);
    l.scale = std::clamp(std::isfinite(ratio) ? ratio : minimumScale, minimumScale, maximumScale);
    // The canvas is unscaled, so the screen size is divided by the scale: once scaled, the canvas
    // covers at least the whole screen.
    l.canvasWidth = std::max(l.designWidth + 120, l.screenWidth / l.scale);
    l.canvasHeight = std::max(l.designHeight + 120, l.screenHeight / l.scale);
    l.notchGap = std::max(simulatesNotch ? 180.0 : 120.0, l.scale * capsuleWidth + 16);
    l.openIslandGap = std::max(l.notchGap, l.scale * island.width() + 16);
    return l;
}

double menuBarSideWidth(double width, double notchGap)
{
    return std::max((width - notchGap) / 2, 60.0);
}

double menuBarItemRoom(double width, double notchGap, double islandGap)
{
    const double side = menuBarSideWidth(width, notchGap);
    // For a width of 684 and a notch gap of 317.76 a side is 183.12; an island gap of 604.8 cuts
    // the room to 39.6. The room may shrink to 0, while the side itself keeps its minimum of 60.
    return islandGap > 0 ? std::min(side, std::max((width - islandGap) / 2, 0.0)) : side;
}

bool isInsideHoverBand(QPointF point, QSizeF island, double canvasWidth)
{
    return point.y() <= island.height() + 24
           && std::abs(point.x() - canvasWidth / 2) <= island.width() / 2 + 14;
}

QRectF tapArea(QSizeF capsule, double canvasWidth)
{
    const double w = capsule.width() + 16;
    return QRectF(canvasWidth / 2 - w / 2, 0, w, capsule.height() + 12);
}

} // namespace PreviewGeometry

void PreviewWallpaperBackdrop::paint(QPainter &painter) const
{
    const QRectF area(0, 0, m_width, m_height);
    painter.fillRect(area, QColor::fromRgbF(0.08f, 0.09f, 0.11f));
    if (m_wallpaper && !m_wallpaper->isNull() && m_width > 0 && m_height > 0) {
        const QSizeF source = m_wallpaper->size();
        // The larger ratio makes the picture cover both directions. A 1920 × 1080 picture on 684 ×
        // 286 is scaled by 0.35625 to 684 × 384.75 and starts at y = -49.375; the clip removes the
        // overflow.
        const double s = std::max(m_width / source.width(), m_height / source.height());
        const QSizeF drawn = source * s;
        const QRectF target((m_width - drawn.width()) / 2, (m_height - drawn.height()) / 2, drawn.width(),
                            drawn.height());
        painter.save();
        painter.setClipRect(area);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, *m_wallpaper);
        painter.restore();
    }
    QLinearGradient shade(0, m_height / 2, 0, m_height);
    shade.setColorAt(0, Qt::transparent);
    shade.setColorAt(1, blackColor(0.16));
    painter.fillRect(QRectF(0, m_height / 2, m_width, m_height / 2), shade);
}

bool operator==(const PreviewWallpaperBackdrop &a, const PreviewWallpaperBackdrop &b)
{
    // cacheKey() compares identity without reading pixels, so a separately loaded copy of the same
    // picture counts as different.
    const bool samePicture = a.m_wallpaper.has_value() == b.m_wallpaper.has_value()
                             && (!a.m_wallpaper || a.m_wallpaper->cacheKey() == b.m_wallpaper->cacheKey());
    return samePicture && std::abs(a.m_width - b.m_width) < 0.5 && std::abs(a.m_height - b.m_height) < 0.5;
}
