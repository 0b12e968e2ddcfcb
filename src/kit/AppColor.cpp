/*
 * Builds colours from components and holds the palette as functions that hand out shared
 * constants. The helpers at the top make or alter plain QColor values, and the two macros below
 * turn each palette row into an accessor built on them. Scheme-dependent tokens carry a light and
 * a dark value, and a caller picks one through the resolve functions at drawing time; the fixed
 * tokens are plain colours that need no resolving.
 */
#include "kit/AppColor.h"

#include <algorithm>

QColor DynamicColor::resolve(const QWidget *widget) const
{
    // The scheme is read at this call and the result is a plain colour, so a caller that stores it
    // keeps the old shade after a scheme change and has to resolve again.
    return resolve(KitStyle::of(widget).colorScheme);
}

QColor DynamicColor::resolved() const
{
    // Looks at the application theme alone; where a widget's environment may set another scheme,
    // the overload taking the widget is the one that follows it.
    return resolve(Theme::instance().colorScheme());
}

DynamicColor DynamicColor::opacity(double opacity) const
{
    // Scales both values and leaves the choice of scheme open, so the result still resolves later.
    // Text at alpha 0.88 in light and 0.92 in dark, given 0.5, becomes 0.44 and 0.46.
    return {withOpacity(m_light, opacity), withOpacity(m_dark, opacity)};
}

QColor srgbColor(double red, double green, double blue, double alpha)
{
    // Nothing is clamped here: QColor rejects an alpha outside 0…1 and returns an invalid colour,
    // so callers must pass it in range.
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

QColor whiteColor(double alpha)
{
    return srgbColor(1, 1, 1, alpha);
}

QColor blackColor(double alpha)
{
    return srgbColor(0, 0, 0, alpha);
}

QColor withOpacity(QColor color, double opacity)
{
    // The clamp means this can only keep or lower the alpha: a factor of 2 counts as 1, and a
    // negative one gives full transparency.
    color.setAlphaF(float(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return color;
}

QColor mixColor(const QColor &a, const QColor &b, double t)
{
    const double u = std::clamp(t, 0.0, 1.0);
    // Components are mixed without weighting them by alpha, so a transparent end still lends its
    // hue: clear black to opaque white at 0.5 gives mid grey at half alpha.
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * u), float(a.greenF() + (b.greenF() - a.greenF()) * u),
                            float(a.blueF() + (b.blueF() - a.blueF()) * u),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * u));
}

namespace AppColor {

DynamicColor dynamic(const QColor &light, const QColor &dark)
{
    return DynamicColor(light, dark);
}

// The static local defers building to the first call, which C++ makes thread-safe, and gives a
// returned reference that outlives the call.
#define TARROWIN_DYNAMIC_COLOR(name, light, dark)                                                                     \
    const DynamicColor &name()                                                                                         \
    {                                                                                                                  \
        static const DynamicColor color = dynamic(light, dark);                                                        \
        return color;                                                                                                  \
    }

// Each row gives the name, the light value, then the dark one. accentSoft and accentBorder repeat
// the components of accent because their alpha differs by scheme (0.11 and 0.22 for the soft one),
// which one opacity factor could not give; a change to accent must be copied to both.
TARROWIN_DYNAMIC_COLOR(pageBackground, srgbColor(0.968, 0.970, 0.976), srgbColor(0.118, 0.122, 0.132))
TARROWIN_DYNAMIC_COLOR(sidebarBackground, srgbColor(0.946, 0.950, 0.960), srgbColor(0.145, 0.149, 0.160))
TARROWIN_DYNAMIC_COLOR(elevatedSurface, whiteColor(), srgbColor(0.164, 0.168, 0.182))
TARROWIN_DYNAMIC_COLOR(solidSurface, whiteColor(), srgbColor(0.168, 0.172, 0.186))
TARROWIN_DYNAMIC_COLOR(controlFill, blackColor(0.036), whiteColor(0.072))
TARROWIN_DYNAMIC_COLOR(controlFillHover, blackColor(0.062), whiteColor(0.115))
TARROWIN_DYNAMIC_COLOR(divider, blackColor(0.072), whiteColor(0.092))
TARROWIN_DYNAMIC_COLOR(border, blackColor(0.082), whiteColor(0.105))
TARROWIN_DYNAMIC_COLOR(textPrimary, blackColor(0.88), whiteColor(0.92))
TARROWIN_DYNAMIC_COLOR(textSecondary, blackColor(0.55), whiteColor(0.60))
TARROWIN_DYNAMIC_COLOR(textTertiary, blackColor(0.42), whiteColor(0.46))
TARROWIN_DYNAMIC_COLOR(textDisabled, blackColor(0.28), whiteColor(0.30))
TARROWIN_DYNAMIC_COLOR(accent, srgbColor(0.000, 0.478, 1.000), srgbColor(0.039, 0.518, 1.000))
TARROWIN_DYNAMIC_COLOR(accentSoft, srgbColor(0.000, 0.478, 1.000, 0.11), srgbColor(0.039, 0.518, 1.000, 0.22))
TARROWIN_DYNAMIC_COLOR(accentBorder, srgbColor(0.000, 0.478, 1.000, 0.26), srgbColor(0.039, 0.518, 1.000, 0.42))
TARROWIN_DYNAMIC_COLOR(positive, srgbColor(0.16, 0.66, 0.36), srgbColor(0.19, 0.82, 0.35))
TARROWIN_DYNAMIC_COLOR(warning, srgbColor(0.90, 0.54, 0.08), srgbColor(1.00, 0.62, 0.04))
TARROWIN_DYNAMIC_COLOR(destructive, srgbColor(0.88, 0.22, 0.24), srgbColor(1.00, 0.27, 0.23))

#undef TARROWIN_DYNAMIC_COLOR

#define TARROWIN_FIXED_COLOR(name, value)                                                                              \
    const QColor &name()                                                                                               \
    {                                                                                                                  \
        static const QColor color = value;                                                                             \
        return color;                                                                                                  \
    }

TARROWIN_FIXED_COLOR(islandBackground, blackColor())
TARROWIN_FIXED_COLOR(islandSurface, whiteColor(0.09))
TARROWIN_FIXED_COLOR(islandBorder, whiteColor(0.12))
TARROWIN_FIXED_COLOR(islandTextPrimary, whiteColor(0.92))
TARROWIN_FIXED_COLOR(islandTextSecondary, whiteColor(0.58))

TARROWIN_FIXED_COLOR(mediaRed, srgbColor(0.95, 0.26, 0.38))
TARROWIN_FIXED_COLOR(todoOrange, srgbColor(0.96, 0.56, 0.16))
TARROWIN_FIXED_COLOR(appsBlue, srgbColor(0.22, 0.58, 0.86))
TARROWIN_FIXED_COLOR(shortcutsTeal, srgbColor(0.12, 0.70, 0.78))
TARROWIN_FIXED_COLOR(clipboardPurple, srgbColor(0.56, 0.36, 0.94))
TARROWIN_FIXED_COLOR(lyricsGreen, srgbColor(0.24, 0.86, 0.50))
TARROWIN_FIXED_COLOR(liveGreen, QColor(48, 209, 88))
TARROWIN_FIXED_COLOR(neutralGray, srgbColor(0.56, 0.56, 0.58))
TARROWIN_FIXED_COLOR(mutedSymbol, QColor(142, 142, 147))
TARROWIN_FIXED_COLOR(tileSymbol, QColor(235, 235, 240))
TARROWIN_FIXED_COLOR(alertOrange, srgbColor(1.0, 0.55, 0.18))
TARROWIN_FIXED_COLOR(pinOrange, srgbColor(1.0, 0.68, 0.25))
TARROWIN_FIXED_COLOR(selectionBlue, srgbColor(0.06, 0.43, 1.0))
TARROWIN_FIXED_COLOR(rowHoverLight, srgbColor(0.988, 0.987, 0.984))
TARROWIN_FIXED_COLOR(liftedSurfaceDark, srgbColor(0.21, 0.215, 0.23))
TARROWIN_FIXED_COLOR(sheetDark, srgbColor(0.12, 0.12, 0.14))
TARROWIN_FIXED_COLOR(popoverDark, srgbColor(0.06, 0.06, 0.06))
TARROWIN_FIXED_COLOR(panelBackgroundDark, srgbColor(0.03, 0.033, 0.038))
TARROWIN_FIXED_COLOR(islandCardTop, srgbColor(0.115, 0.118, 0.128))
TARROWIN_FIXED_COLOR(islandCardBottom, srgbColor(0.088, 0.090, 0.098))

#undef TARROWIN_FIXED_COLOR

} // namespace AppColor
