#pragma once

#include <memory>

#include "notifications/InAppNotificationWindowController.h"
#include "notifications/NotificationCoordinator.h"
#include "notifications/NotificationSettingsViewModel.h"
#include "platform/NetworkStatusMonitor.h"
#include "platform/testing/FakeIslandPanelWindow.h"

// The alerts as the application wires them (one banner presenter, one
// preferences model over `defaults`, one coordinator reading that model),
// for a test that needs them around the object under test: the banners go
// to fake panels on no screen, and the coordinator has no sleep monitor,
// idle time, network monitor or machine readings.
struct TestNotifications {
    explicit TestNotifications(UserDefaults &defaults)
        : banners([] { return std::make_unique<FakeIslandPanelWindow>(); },
                  [] { return InAppNotificationWindowController::ScreenLayout{}; }),
          settings(defaults, banners), coordinator(services(defaults, settings, banners))
    {
        settings.setCoordinator(&coordinator);
    }

    static NotificationCoordinator::Services services(UserDefaults &defaults, NotificationSettingsViewModel &settings,
                                                      InAppNotificationWindowController &banners)
    {
        NotificationCoordinator::Services services;
        services.settings = &settings;
        services.presenter = &banners;
        services.defaults = &defaults;
        services.makeNetworkMonitor = [] { return std::unique_ptr<NetworkStatusMonitor>(); };
        return services;
    }

    InAppNotificationWindowController banners;
    NotificationSettingsViewModel settings;
    NotificationCoordinator coordinator;
};
