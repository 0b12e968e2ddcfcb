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

// The colours that views of several areas share, the same in both schemes.
const QColor &mediaRed();           // music and lyrics: their accent, badge and previews
const QColor &todoOrange();         // to-dos: their accent
const QColor &appsBlue();           // the quick apps: their accent
const QColor &shortcutsTeal();      // the shortcuts: their accent
const QColor &clipboardPurple();    // the clipboard: its badge
const QColor &lyricsGreen();        // the sung part of a lyric line in the previews
const QColor &liveGreen();          // a lyric's progress on the dark desktop, a live camera
const QColor &neutralGray();        // a player badge without a logo
const QColor &mutedSymbol();        // a symbol that is switched off; a file without a picture
const QColor &tileSymbol();         // a symbol standing in for a file's or application's picture
const QColor &alertOrange();        // a warning alert; the orange highlight of a to-do
const QColor &pinOrange();          // a pinned clipboard item's pin
const QColor &selectionBlue();      // the selected day and the menus of the to-do panels
const QColor &rowHoverLight();      // a hovered light row of the settings cards
const QColor &liftedSurfaceDark();  // a lifted dark row; the card behind the image card
const QColor &sheetDark();          // a dark sheet: the file preview's card, the to-do panel's buttons
const QColor &popoverDark();        // an opaque dark popover of the reminder panel
const QColor &panelBackgroundDark(); // the to-do panel's own background
const QColor &islandCardTop();      // the island's cards: their fill from the top…
const QColor &islandCardBottom();   // …to the bottom

} // namespace AppColor
