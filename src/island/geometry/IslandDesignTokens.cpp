/*
 * Supplies the island's animations and colours through accessor functions. Each animation is a
 * function-local static, built on the first call and returned by reference, so callers share one
 * constant object. The colours are fetched again on each call and returned by value.
 */
#include "island/geometry/IslandDesignTokens.h"

#include "kit/AppColor.h"

namespace IslandDesignTokens {

const Animation &compactHoverPreviewAnimation()
{
    static const Animation value = Animation::spring(0.12, 1.0, 0);
    return value;
}

const Animation &compactHoverRestoreAnimation()
{
    static const Animation value = Animation::spring(0.15, 1.0, 0);
    return value;
}

const Animation &foregroundPromptShellOpenAnimation()
{
    // Damping just under 1 lets the opening pass its target very slightly; the closing spring at
    // 1.0 does not overshoot.
    static const Animation value = Animation::spring(0.36, 0.96, 0);
    return value;
}

const Animation &foregroundPromptShellCloseAnimation()
{
    static const Animation value = Animation::spring(0.32, 1.0, 0);
    return value;
}

const Animation &foregroundPromptContentRevealAnimation()
{
    static const Animation value = Animation::easeOut(0.18);
    return value;
}

const Animation &foregroundPromptContentHideAnimation()
{
    static const Animation value = Animation::easeIn(0.11);
    return value;
}

const Animation &tabSwitchAnimation()
{
    static const Animation value = Animation::spring(0.4, 1.0, 0);
    return value;
}

const Animation &tabReturnHomeAnimation()
{
    static const Animation value = Animation::spring(0.44, 1.0, 0);
    return value;
}

QColor panelColor()
{
    return AppColor::islandBackground();
}

QColor primaryText()
{
    return AppColor::islandTextPrimary();
}

QColor secondaryText()
{
    return AppColor::islandTextSecondary();
}

QColor iconColor()
{
    return whiteColor(0.76);
}

} // namespace IslandDesignTokens
