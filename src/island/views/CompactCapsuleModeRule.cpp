/*
 * Chooses what the collapsed capsule shows and how the prompt's hand-over moves. The rule is a
 * chain of early returns, so the order of the tests is the priority and moving one changes the
 * outcome.
 */
#include "island/views/CompactCapsuleModeRule.h"

#include "island/geometry/IslandDesignTokens.h"

namespace CompactCapsuleModeRule {

namespace {

bool hasSideIcon(const Inputs &in)
{
    return in.leftSideIcon != SettingsHomeSideIcon::none || in.rightSideIcon != SettingsHomeSideIcon::none;
}

} // namespace

CompactCapsuleContentMode resolve(const Inputs &in)
{
    using Mode = CompactCapsuleContentMode;
    // Each path in here returns, so a preview never falls through to the live music or prompt
    // tests.
    if (in.hasPreviewOverride) {
        if (in.previewForcesPlayingLyrics)
            return Mode::lyrics;
        if (!in.showCustomCompactIcons)
            return Mode::camera;
        return hasSideIcon(in) ? Mode::status : Mode::camera;
    }
    // Has to come before the music test: music text may well be present while the tray draws it.
    // Without a tray host this fails, and the music text below keeps the capsule.
    if (in.showDesktopLyrics && in.lyricsPresentationMode == LyricsPresentationMode::menuBar && in.trayHostAvailable)
        return Mode::camera;
    if (in.hasMusicPresentation)
        return Mode::lyrics;
    if (in.isForegroundPromptShown)
        return Mode::status;
    if (in.showCustomCompactIcons && hasSideIcon(in))
        return Mode::status;
    return Mode::camera;
}

bool capsuleShowsLyrics(bool showMusicLyrics, bool showDesktopLyrics, LyricsPresentationMode mode,
                        bool trayHostAvailable)
{
    return showMusicLyrics || (showDesktopLyrics && mode == LyricsPresentationMode::menuBar && !trayHostAvailable);
}

Animation promptHandOverAnimation(bool isPromptShown, bool reduceMotion)
{
    if (isPromptShown)
        return reduceMotion ? Animation::easeOut(0.14) : IslandDesignTokens::foregroundPromptShellOpenAnimation();
    return reduceMotion ? Animation::easeOut(0.12) : IslandDesignTokens::foregroundPromptShellCloseAnimation();
}

} // namespace CompactCapsuleModeRule
