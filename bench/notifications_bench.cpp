#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "notifications/InAppNotificationBannerView.h"
#include "notifications/InAppNotificationWindowController.h"
#include "notifications/NotificationCoordinator.h"
#include "notifications/NotificationSettingsViewModel.h"
#include "platform/linux/ProcSystemCounters.h"
#include "platform/testing/FakeIslandPanelWindow.h"
#include "platform/testing/FakePowerSource.h"
#include "status/DeviceInfoProvider.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Samples on the spot (the pass is what the alert loop pays for).
class ImmediateRunner final : public DeviceSampleRunner {
public:
    void run(std::function<DeviceInfoSampleResult()> pass, QObject *,
             std::function<void(DeviceInfoSampleResult)> deliver) override
    {
        deliver(pass());
    }
};

// One pass of the alert loop with every rule switched on: the water day,
// the water and bedtime schedule, the sitting rule, and every other pass a
// device sample over the real counters (processor, memory and a forced disk
// read) with the four device rules; the weather step asks nothing new within
// its interval.
void BM_AlertLoopPass(benchmark::State &state)
{
    QTemporaryDir dir;
    VirtualScheduler clock;
    UserDefaults defaults(dir.filePath("defaults.json"));
    InAppNotificationWindowController presenter([] { return std::make_unique<FakeIslandPanelWindow>(); },
                                                [] { return InAppNotificationWindowController::ScreenLayout{}; });
    NotificationSettingsViewModel model(defaults, presenter);
    ProcSystemCounters counters;
    FakePowerSource power;
    power.setBattery(50, 100, PowerSourceDescription::State::batteryPower);
    ImmediateRunner runner;
    NotificationCoordinator::Services services;
    services.settings = &model;
    services.presenter = &presenter;
    services.defaults = &defaults;
    services.makeNetworkMonitor = [] { return std::unique_ptr<NetworkStatusMonitor>(); };
    services.counters = &counters;
    services.powerSource = &power;
    services.deviceRunner = &runner;
    NotificationCoordinator coordinator(services);
    model.setCoordinator(&coordinator);

    DeviceNotificationSettings device;
    device.isEnabled = true;
    device.networkStatusAlertEnabled = false;
    model.setDevice(device);
    DailyCareNotificationSettings care;
    care.isEnabled = true;
    care.waterReminderEnabled = care.sitReminderEnabled = care.sleepReminderEnabled = true;
    care.sitStartTime = care.sitEndTime = QStringLiteral("00:00");
    model.setDailyCare(care);
    clock.runPending();
    int passes = 0;
    QObject::connect(&coordinator, &NotificationCoordinator::passFinished, [&] { ++passes; });
    for (auto _ : state)
        clock.advance(NotificationCoordinator::loopInterval);
    state.counters["passes"] = passes;
}
BENCHMARK(BM_AlertLoopPass)->Unit(benchmark::kMicrosecond);

// One frame of a banner's slide at device pixel ratio 2 (the card drawn
// once, then put down at the frame's opacity), and the first frame, which
// draws the card.
void BM_BannerFrame(benchmark::State &state)
{
    QImage image(InAppNotificationWindowController::bannerWidth * 2, InAppNotificationWindowController::bannerHeight * 2,
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    const InAppNotificationPayload payload{QStringLiteral("短时降雨提醒"),
                                           QStringLiteral("杭州未来 1 小时降雨概率约 40%，外出建议带伞。"),
                                           InAppNotificationKind::weather, QDateTime()};
    InAppNotificationBannerView view(payload);
    double opacity = 0.5;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view.setOpacity(opacity);
        view.paintFrame(painter);
        painter.end();
        opacity = opacity > 0.9 ? 0.5 : opacity + 0.01;
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BannerFrame)->Unit(benchmark::kMicrosecond);

void BM_BannerFirstFrame(benchmark::State &state)
{
    QImage image(InAppNotificationWindowController::bannerWidth * 2, InAppNotificationWindowController::bannerHeight * 2,
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    const InAppNotificationPayload payload{QStringLiteral("短时降雨提醒"),
                                           QStringLiteral("杭州未来 1 小时降雨概率约 40%，外出建议带伞。"),
                                           InAppNotificationKind::weather, QDateTime()};
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        InAppNotificationBannerView::paintBanner(painter, payload, 1);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BannerFirstFrame)->Unit(benchmark::kMicrosecond);

} // namespace
