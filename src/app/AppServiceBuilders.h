#pragma once

#include "island/window/IslandWindowController.h"

struct AppPlatformServices;

// The application's services by area, each the one a caller gave in
// `island`, else the platform's own, made and kept in `platform` (see
// `givenOrMade`). Called once, in this order, by the application delegate.
namespace AppServiceBuilders {

// The desktop's screens, window manager, full-screen detection, panels,
// pointer and drags, and login items.
void buildDesktop(IslandWindowController::Environment &island, AppPlatformServices &platform);
// The desktop's media players and the media adapter's bridge.
void buildMedia(IslandWindowController::Environment &island, AppPlatformServices &platform);
// The application in front (the island's prompt).
void buildFrontApplication(IslandWindowController::Environment &island, AppPlatformServices &platform);
// The alerts' presenter, also used by the process's stores while the
// delegate lives.
void buildAlerts(IslandWindowController::Environment &island, AppPlatformServices &platform);
// What the island's pages act through: sending files, opening applications
// and files, the quick apps, the shortcuts, the applications list, the
// mirror camera and the tray.
void buildPages(IslandWindowController::Environment &island, AppPlatformServices &platform);
// The readings: weather, reminders, battery, counters, Trash and mute.
void buildReadings(IslandWindowController::Environment &island, AppPlatformServices &platform);
// The files page's drags and the to-do card's panels.
void buildPanels(IslandWindowController::Environment &island, AppPlatformServices &platform);
// The desktop lyrics panel and the tray lyrics, following the island's providers.
void buildDesktopLyrics(IslandWindowController::Environment &island, AppPlatformServices &platform);

} // namespace AppServiceBuilders
