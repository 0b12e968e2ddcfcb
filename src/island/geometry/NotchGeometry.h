#pragma once

// How the compact capsule lays itself out around the screen's camera
// housing: the middle zone that covers the camera, the two zones beside it,
// the capsule's whole width and height, and whether the capsule is drawn as
// a floating pill rather than hanging from a notch. Compared field by field.
// The defaults are the island's start state: no notch, camera zone 0, sides
// 150, total 300, height 24, no floating pill.
struct NotchGeometry {
    bool hasNotch = false;
    double cameraZoneWidth = 0;
    double sideWidth = 150;
    double totalWidth = 300;
    double height = 24;
    bool usesFloatingPillShell = false;

    friend bool operator==(const NotchGeometry &, const NotchGeometry &) = default;
};

// The kind of cut-out a picture of the screen draws: none without a camera
// housing, a classic notch for a housing at least 120 wide, a pill for a
// narrower one.
enum class ScreenCutoutKind { none, classicNotch, dynamicIslandPill };
