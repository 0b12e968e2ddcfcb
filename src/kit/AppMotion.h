#pragma once

#include "foundation/Animation.h"

// The application's springs (response in seconds, damping fraction, no
// blend duration). `standard` and `settingsStandard` differ only in damping.
namespace AppMotion {
const Animation &instant();          // 0.18, 0.90
const Animation &quick();            // 0.24, 0.88
const Animation &standard();         // 0.30, 0.86
const Animation &settingsPress();    // 0.18, 0.90
const Animation &settingsQuick();    // 0.24, 0.88
const Animation &settingsStandard(); // 0.30, 0.88
const Animation &settingsPage();     // 0.26, 0.92

// `animation`, or none when reduce motion is on.
Animation unlessReduced(const Animation &animation, bool reduceMotion);
} // namespace AppMotion
