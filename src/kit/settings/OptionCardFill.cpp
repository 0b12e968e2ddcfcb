/*
 * Chooses a card's fill by its on state first, then by hovering; only the on state also branches
 * on the dark scheme here, while the off state leaves the scheme to resolve().
 */
#include "kit/settings/OptionCardFill.h"

#include "kit/AppColor.h"
#include "kit/Theme.h"

QColor optionCardFill(const KitStyle &style, bool on, bool hovering)
{
    if (on) {
        if (style.isDark())
            return whiteColor(hovering ? 0.088 : 0.064);
        return hovering ? AppColor::rowHoverLight() : AppColor::solidSurface().resolve(style);
    }
    if (hovering)
        return AppColor::controlFillHover().resolve(style);
    return withOpacity(AppColor::controlFill().resolve(style), 0.42);
}
