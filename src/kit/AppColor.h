#pragma once

#include <QColor>

#include "kit/Theme.h"

class QWidget;

// A colour with a light and a dark value, resolved each time it is drawn:
// only the dark colour scheme gets the dark value.
class DynamicColor {
public:
    DynamicColor() = default;
    // The same colour in both schemes.
    DynamicColor(const QColor &both) : m_light(both), m_dark(both) {} // NOLINT: implicit on purpose
    DynamicColor(const QColor &light, const QColor &dark) : m_light(light), m_dark(dark) {}

    const QColor &light() const { return m_light; }
    const QColor &dark() const { return m_dark; }

    QColor resolve(ColorScheme scheme) const { return scheme == ColorScheme::dark ? m_dark : m_light; }
    QColor resolve(const KitStyle &style) const { return resolve(style.colorScheme); }
    // For `widget` (its environment, then the theme).
    QColor resolve(const QWidget *widget) const;
    // For the theme.
    QColor resolved() const;

    // Both values with their alpha multiplied by `opacity`.
    DynamicColor opacity(double opacity) const;

    bool operator==(const DynamicColor &) const = default;

private:
    QColor m_light;
    QColor m_dark;
};

// sRGB components in 0…1.
QColor srgbColor(double red, double green, double blue, double alpha = 1.0);
// White or black with alpha.
QColor whiteColor(double alpha = 1.0);
QColor blackColor(double alpha = 1.0);
// `color` with its alpha multiplied by `opacity`.
QColor withOpacity(QColor color, double opacity);
// From `a` (t = 0) to `b` (t = 1), every component and alpha alike; `t`
// is clamped to 0…1.
QColor mixColor(const QColor &a, const QColor &b, double t);

// The application's palette. Each token is made once on first use.
namespace AppColor {

DynamicColor dynamic(const QColor &light, const QColor &dark);

const DynamicColor &pageBackground();
const DynamicColor &sidebarBackground();
const DynamicColor &elevatedSurface();
const DynamicColor &solidSurface();
const DynamicColor &controlFill();
const DynamicColor &controlFillHover();
const DynamicColor &divider();
const DynamicColor &border();
const DynamicColor &textPrimary();
const DynamicColor &textSecondary();
const DynamicColor &textTertiary();
const DynamicColor &textDisabled();
const DynamicColor &accent();
const DynamicColor &accentSoft();
const DynamicColor &accentBorder();
const DynamicColor &positive();
const DynamicColor &warning();
const DynamicColor &destructive();

// The island is always drawn dark: these are the same in both schemes.
const QColor &islandBackground();
const QColor &islandSurface();
const QColor &islandBorder();
const QColor &islandTextPrimary();
const QColor &islandTextSecondary();

} // namespace AppColor
