#pragma once

#include "core/settings/SettingsEnums.h"
#include "core/settings/SettingsHomeSideIcon.h"
#include "foundation/Animation.h"
#include "island/model/IslandModelTypes.h"

// The choice of what the collapsed capsule shows: the bare camera shape,
// the side icons (or the foreground-application prompt) or a lyric line.
namespace CompactCapsuleModeRule {

struct Inputs {
    // The settings preview's override.
    bool hasPreviewOverride = false;
    bool previewForcesPlayingLyrics = false;
    // The capsule has music text to show (CompactMusicPresentation::resolve).
    bool hasMusicPresentation = false;
    bool showDesktopLyrics = false;
    LyricsPresentationMode lyricsPresentationMode = LyricsPresentationMode::capsule;
    // A tray host draws tray items now (else tray lyrics stay in the capsule).
    bool trayHostAvailable = true;
    bool isForegroundPromptShown = false;
    bool showCustomCompactIcons = false;
    // The side icons as resolved (`none` while custom icons are off).
    SettingsHomeSideIcon leftSideIcon = SettingsHomeSideIcon::none;
    SettingsHomeSideIcon rightSideIcon = SettingsHomeSideIcon::none;
};

// Highest first: lyrics in the tray while a tray host draws them (camera), music text (lyrics), the
// prompt (status), side icons (status), nothing (camera). The preview
// follows its forced-lyrics flag, then the side icons.
CompactCapsuleContentMode resolve(const Inputs &inputs);

// Whether the capsule shows the song's lyric line: the lyrics are shown in
// the capsule, or they are meant for the tray while no tray host draws tray
// items (they stay in the capsule until one appears).
bool capsuleShowsLyrics(bool showMusicLyrics, bool showDesktopLyrics, LyricsPresentationMode mode,
                        bool trayHostAvailable);

// How a mode change for the foreground prompt is animated: the prompt's
// own shell springs, or short ease-outs with reduce motion.
Animation promptHandOverAnimation(bool isPromptShown, bool reduceMotion);

} // namespace CompactCapsuleModeRule
