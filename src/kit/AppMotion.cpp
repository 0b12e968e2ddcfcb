/*
 * Builds the application's shared springs and picks between an animation and none. The macro
 * stamps out one accessor per spring, each with its own function-local static, so a spring is
 * built on its first call and the returned reference stays valid until static destruction.
 */
#include "kit/AppMotion.h"

namespace AppMotion {

#define TARROWIN_SPRING(name, response, damping)                                                                       \
    const Animation &name()                                                                                            \
    {                                                                                                                  \
        static const Animation animation = Animation::spring(response, damping, 0);                                    \
        return animation;                                                                                              \
    }

TARROWIN_SPRING(instant, 0.18, 0.90)
TARROWIN_SPRING(quick, 0.24, 0.88)
TARROWIN_SPRING(standard, 0.30, 0.86)
TARROWIN_SPRING(settingsPress, 0.18, 0.90)
TARROWIN_SPRING(settingsQuick, 0.24, 0.88)
TARROWIN_SPRING(settingsStandard, 0.30, 0.88)
TARROWIN_SPRING(settingsPage, 0.26, 0.92)

#undef TARROWIN_SPRING

Animation unlessReduced(const Animation &animation, bool reduceMotion)
{
    // Returns by value, so the result does not depend on the argument's lifetime.
    return reduceMotion ? Animation::none() : animation;
}

} // namespace AppMotion
