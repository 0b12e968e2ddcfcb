/*
 * Builds the capsule's content view, hands the settings and providers to its side status, and
 * keeps its mode and notch geometry in step with the view model.
 */
#include "island/capsule/IslandCapsuleContent.h"

#include "island/model/IslandViewModel.h"

CompactCapsuleContentView *IslandCapsuleContent::make(IslandViewModel &viewModel, IslandSettings &settings,
                                                      const Providers &providers, QWidget *parent)
{
    auto *view = new CompactCapsuleContentView(nullptr, parent);
    auto *status = new CapsuleSideStatus(view);
    status->setSettings(&settings);
    status->setBatteryProvider(providers.battery);
    status->setSystemStatusProvider(providers.systemStatus);
    status->setDeviceInfoProvider(providers.deviceInfo);
    view->setSideStatus(status);

    const auto follow = [view, vm = &viewModel] {
        view->setMode(vm->capsule().compactContentMode());
        view->setNotchGeometry(vm->capsule().notchGeometry());
    };
    // The view is the context of both connections, so they end when it is destroyed.
    QObject::connect(&viewModel.capsule(), &IslandCompactCapsule::compactContentModeChanged, view, follow);
    QObject::connect(&viewModel.capsule(), &IslandCompactCapsule::notchGeometryChanged, view, follow);
    // The signals report later changes only; this call sets the first values.
    follow();
    return view;
}
