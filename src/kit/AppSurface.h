#pragma once

#include <QImage>
#include <QWidget>

#include "kit/Painting.h"
#include "kit/Theme.h"

// The three kinds of surface: raised cards, sunken wells, and surfaces on
// the always-dark island.
enum class AppSurfaceKind { elevated, inset, island };

// How a surface draws: fill, rim and shadow, resolved for a style.
namespace AppSurface {

QBrush fill(AppSurfaceKind kind, const QRectF &rect, const KitStyle &style);
QBrush rim(AppSurfaceKind kind, const QRectF &rect, const KitStyle &style);
double rimWidth(AppSurfaceKind kind, const KitStyle &style);
// Invisible for `inset` and `island`.
Painting::Shadow shadow(AppSurfaceKind kind, const KitStyle &style);

// Draws the surface into `rect`: shadow (when `withShadow`), fill, rim.
void paint(QPainter &painter, const QRectF &rect, AppSurfaceKind kind, double radius, const KitStyle &style,
           bool withShadow = true);

// How far any surface shadow reaches beyond its shape.
double maximumShadowExtent();

} // namespace AppSurface

// A container drawn on a surface: its children sit on top; the elevated
// shadow falls outside its bounds, as a shadow does (drawn by a
// `ShapeShadowCaster` beside it, so surfaces nest at any depth).
class AppSurfaceWidget : public QWidget {
    Q_OBJECT
public:
    explicit AppSurfaceWidget(AppSurfaceKind kind, double radius, QWidget *parent = nullptr);

    AppSurfaceKind kind() const { return m_kind; }
    double radius() const { return m_radius; }
    void setKind(AppSurfaceKind kind);
    void setRadius(double radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateShadowEffect();

    AppSurfaceKind m_kind;
    double m_radius;
    QPointer<ShapeShadowCaster> m_shadow;
};

// The generated 128 × 128 grain texture of the settings canvas: 8-bit grey,
// the same on every launch.
namespace SurfaceGrainAsset {
const QImage &tile();
// The grey bytes the tile is made of, row by row.
QByteArray pixels();
} // namespace SurfaceGrainAsset

// The settings window's canvas: a diagonal base gradient, a soft glow from
// the top-leading corner and the grain, tiled crisply.
class SettingsCanvasBackdrop : public QWidget {
    Q_OBJECT
public:
    explicit SettingsCanvasBackdrop(QWidget *parent = nullptr);

    static void paint(QPainter &painter, const QRectF &rect, const KitStyle &style);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The application's icon.
namespace AppBrandAsset {
// The icon from the icon theme, else the bundled resource, else the
// application's window icon; null when there is none at all.
const QIcon &icon();
} // namespace AppBrandAsset

// The icon in a size × size square, clipped to continuous corners of
// 0.22 × size.
class AppBrandIconView : public QWidget {
    Q_OBJECT
public:
    explicit AppBrandIconView(double size, QWidget *parent = nullptr);
    double iconSize() const { return m_size; }
    QSize sizeHint() const override;

    static void paint(QPainter &painter, const QRectF &rect, const KitStyle &style);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_size;
};
