/*
 * Builds a NotificationCoordinator on fake platform services and a virtual clock, so that a test
 * moves time and system state by hand. The fixture's constructor puts the settings model, the
 * presenter, the stored defaults and the fakes into one Services value, then hands the finished
 * coordinator back to the model so that setting changes reach it. A test changes a fake or a
 * setting, lets the clock run and reads the alerts, which the alertDelivered handler collects in
 * the order they were shown. Constructing the fixture does not start the coordinator.
 */
#pragma once

#include <QTemporaryDir>

#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "notifications/InAppNotificationWindowController.h"
#include "notifications/NotificationCoordinator.h"
#include "notifications/NotificationSettingsViewModel.h"
#include "platform/testing/FakeInputIdleSource.h"
#include "platform/testing/FakeIslandPanelWindow.h"
#include "platform/testing/FakeNetworkStatusMonitor.h"
#include "platform/testing/FakePowerSource.h"
#include "platform/testing/FakeSleepMonitor.h"
#include "platform/testing/FakeSystemCounters.h"
#include "status/DeviceInfoProvider.h"

// Samples on the spot and hands the result back on the next turn.
class NextTurnSampleRunner final : public DeviceSampleRunner {
public:
    void run(std::function<DeviceInfoSampleResult()> pass, QObject *receiver,
             std::function<void(DeviceInfoSampleResult)> deliver) override
    {
        ++passes;
        DeviceInfoSampleResult result = pass();
        // Putting delivery off a turn means run() returns before the result arrives, so the
        // caller's code for a pending sample is exercised too. `mutable` lets the lambda move out
        // its own copy of the result.
        Scheduler::instance().nextTurn(receiver, [deliver, result]() mutable { deliver(std::move(result)); });
    }
    int passes = 0;
};

struct Delivered {
    QString identifier;
    QString title;
    QString body;
    QDateTime at; // the virtual wall clock when it was shown
};

// A coordinator over fakes, Monday 2 March 2026 09:00 in UTC+8 (the
// virtual clock's wall time moved to that zone's morning).
struct CoordinatorFixture {
    QTemporaryDir dir;
    VirtualScheduler clock{true, QDateTime(QDate(2026, 3, 2), QTime(1, 0), Qt::UTC)};
    UserDefaults defaults{dir.filePath("defaults.json")};
    InAppNotificationWindowController presenter{[] { return std::make_unique<FakeIslandPanelWindow>(); },
                                                [] { return InAppNotificationWindowController::ScreenLayout{}; }};
    FakeSleepMonitor sleep;
    FakeInputIdleSource idle;
    FakeSystemCounters counters;
    FakePowerSource power;
    NextTurnSampleRunner runner;
    // Null until a monitor is made and again once it is destroyed; the maker's caller owns the
    // object. A test must have the network rule running before it reports through this pointer.
    FakeNetworkStatusMonitor *network = nullptr;
    int networkMonitorsMade = 0;
    // Members are destroyed in reverse order, so the coordinator goes before the model, and both
    // go before the presenter and the fakes they were given as raw pointers.
    std::unique_ptr<NotificationSettingsViewModel> model;
    std::unique_ptr<NotificationCoordinator> coordinator;
    std::vector<Delivered> delivered;

    int sleepMonitorsMade = 0;

    // `sleepMonitorAtStart`: the monitor is handed over as a factory, as the
    // application does, instead of ready made.
    explicit CoordinatorFixture(bool sleepMonitorAtStart = false)
    {
        model = std::make_unique<NotificationSettingsViewModel>(defaults, presenter);
        NotificationCoordinator::Services services;
        services.settings = model.get();
        services.presenter = &presenter;
        services.defaults = &defaults;
        if (sleepMonitorAtStart) {
            services.makeSleepMonitor = [this]() -> SleepMonitor * {
                ++sleepMonitorsMade;
                return &sleep;
            };
        } else {
            services.sleepMonitor = &sleep;
        }
        services.makeNetworkMonitor = [this] {
            auto monitor = std::make_unique<FakeNetworkStatusMonitor>();
            network = monitor.get();
            ++networkMonitorsMade;
            QObject::connect(monitor.get(), &QObject::destroyed, [this, m = monitor.get()] {
                // A newer monitor may have been made before the old one is destroyed; the
                // comparison keeps the old one's end from clearing the pointer to the new one.
                if (network == m)
                    network = nullptr;
            });
            return monitor;
        };
        services.inputIdle = &idle;
        services.counters = &counters;
        services.powerSource = &power;
        services.deviceRunner = &runner;
        // A fixed offset of 28,800 seconds keeps days and minutes independent of the machine's own
        // zone: 01:00 UTC on the clock is local minute 540.
        services.timeZone = QTimeZone(8 * 3600);
        coordinator = std::make_unique<NotificationCoordinator>(services);
        model->setCoordinator(coordinator.get());
        QObject::connect(coordinator.get(), &NotificationCoordinator::alertDelivered,
                         [this](const QString &id, const QString &title, const QString &body) {
                             delivered.push_back({id, title, body, Scheduler::instance().wallClock()});
                         });
    }

    QStringList identifiers() const
    {
        QStringList ids;
        for (const Delivered &d : delivered)
            ids << d.identifier;
        return ids;
    }
};
