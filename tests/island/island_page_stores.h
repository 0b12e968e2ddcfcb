#pragma once

#include <memory>

#include "camera/testing/FakeCameraAccess.h"
#include "camera/testing/FakeCameraBackend.h"
#include "foundation/UserDefaults.h"
#include "island/views/IslandRootViewState.h"
#include "launcher/quickapps/QuickAppsStore.h"
#include "shortcuts/ShortcutsStore.h"

// What the island's home cards show, made the way the application makes
// them: one quick-apps store and one shortcuts store over the test's
// defaults, and for each mirror card a camera that this machine does not
// have (the card offers its retry, as on a machine without one).
class IslandPageStores {
public:
    explicit IslandPageStores(UserDefaults &defaults = UserDefaults::standard())
        : quickApps(defaults), shortcuts(defaults, std::make_shared<ShortcutsCommandRunner>())
    {
    }

    // Fills what `pages` lacks.
    void fill(IslandPageServices &pages)
    {
        if (!pages.quickApps)
            pages.quickApps = &quickApps;
        if (!pages.shortcuts)
            pages.shortcuts = &shortcuts;
        if (!pages.mirrorCamera) {
            pages.mirrorCamera = [this] {
                MirrorCameraController::Services services;
                auto backend = std::make_unique<FakeCameraBackend>();
                backend->hasCamera = false;
                services.backend = std::move(backend);
                services.access = &cameraAccess;
                return services;
            };
        }
    }

    QuickAppsStore quickApps;
    ShortcutsStore shortcuts;
    FakeCameraAccess cameraAccess;
};
