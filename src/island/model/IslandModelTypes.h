#pragma once

#include <QString>
#include <QUuid>

#include "island/geometry/IslandFileDropLayout.h"
#include "island/geometry/IslandTopTab.h"

// The plain value types of the island's state machine (IslandViewModel).
// None of them is persisted; all compare field by field.

// Where the island is between the compact capsule and the open island.
enum class IslandPresentationPhase { collapsed, expandingShell, loadingContent, expanded, hidingContent, collapsingShell };

// The pointer-driven pre-opening of the capsule and its undoing.
enum class IslandHoverPhase { idle, preview, waiting, expanded, collapsing };

// Stage of the shell's motion. The view model assigns collapsed, opening,
// expanded and closing; the views may use the other two.
enum class IslandOpeningMotionPhase { collapsed, opening, primarySettled, undershoot, expanded, closing };

// What the compact capsule shows (chosen by the island views).
enum class CompactCapsuleContentMode { camera, status, lyrics };

// How far the shell has grown from the capsule (0) to the open island (1)
// in width and height, and how far its outline has morphed.
struct IslandShellAnimationState {
    double widthProgress = 0;
    double heightProgress = 0;
    double morphProgress = 0;

    static constexpr IslandShellAnimationState closed() { return {0, 0, 0}; }
    static constexpr IslandShellAnimationState open() { return {1, 1, 1}; }

    friend bool operator==(const IslandShellAnimationState &, const IslandShellAnimationState &) = default;
};

// A modal alert the island window controller shows on the view model's
// behalf. A fresh id makes every request distinct even with equal texts.
struct IslandAlertRequest {
    QUuid id;
    QString title;
    QString message;
    QString buttonTitle;

    friend bool operator==(const IslandAlertRequest &, const IslandAlertRequest &) = default;
};

// A request, answered by the window controller, to authorise the shelf
// folder: the default folder when `useDefault`, else one the user picks.
struct FileDataAuthorizationRequest {
    QUuid id;
    bool useDefault = false;

    friend bool operator==(const FileDataAuthorizationRequest &, const FileDataAuthorizationRequest &) = default;
};

const char *debugName(IslandPresentationPhase phase);
const char *debugName(IslandHoverPhase phase);
const char *debugName(IslandOpeningMotionPhase phase);
