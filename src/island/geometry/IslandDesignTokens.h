#pragma once

#include "foundation/Animation.h"

#include <QColor>

// The island's own motion springs, its keyframe timing type and its colours.
// Every value is created once, on first use.
namespace IslandDesignTokens {

// The four consecutive segments, in seconds, of a shell-opening keyframe
// animation: grow past the target, spring back, recover, settle.
struct ShellOpenTiming {
    double expansion = 0;
    double rebound = 0;
    double recovery = 0;
    double settle = 0;

    // When the keyframes end: the sum of the four segments.
    constexpr double total() const { return expansion + rebound + recovery + settle; }

    // The island's normal opening over `duration` seconds:
    // 0.49, 0.12, 0.22 and 0.17 of it.
    static constexpr ShellOpenTiming islandOpening(double duration)
    {
        return {0.49 * duration, 0.12 * duration, 0.22 * duration, 0.17 * duration};
    }
    // The file-drop chooser's opening over `duration` seconds:
    // 0.55, 0.13, 0.18 and 0.14 of it.
    static constexpr ShellOpenTiming fileDropOpening(double duration)
    {
        return {0.55 * duration, 0.13 * duration, 0.18 * duration, 0.14 * duration};
    }

    friend constexpr bool operator==(const ShellOpenTiming &, const ShellOpenTiming &) = default;
};

// Spring, response 0.12 s, damping fraction 1.0: the capsule swells on hover.
const Animation &compactHoverPreviewAnimation();
// Spring, response 0.15 s, damping 1.0: the capsule returns to rest.
const Animation &compactHoverRestoreAnimation();
// Spring, response 0.36 s, damping 0.96.
const Animation &foregroundPromptShellOpenAnimation();
// Spring, response 0.32 s, damping 1.0.
const Animation &foregroundPromptShellCloseAnimation();
// Ease-out over 0.18 s.
const Animation &foregroundPromptContentRevealAnimation();
// Ease-in over 0.11 s.
const Animation &foregroundPromptContentHideAnimation();
// Spring, response 0.4 s, damping 1.0: switching to any tab but home.
const Animation &tabSwitchAnimation();
// Spring, response 0.44 s, damping 1.0: switching back to home.
const Animation &tabReturnHomeAnimation();

// The island's fill (AppColor::islandBackground: black in both schemes).
QColor panelColor();
// AppColor::islandTextPrimary (white at opacity 0.92).
QColor primaryText();
// AppColor::islandTextSecondary (white at opacity 0.58).
QColor secondaryText();
// White at opacity 0.76.
QColor iconColor();

} // namespace IslandDesignTokens
