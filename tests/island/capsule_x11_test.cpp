/*
 * Shows the capsule sheet in a real window and follows this machine's readings from the providers
 * through each side status to the pixels on the X server. The providers take their samples before
 * the sheet is built, so the texts can be compared with their snapshots. The screen is grabbed
 * only after the window is exposed, placed and painted; each capsule's drawing then tells where in
 * that picture there must be light and where there must be none.
 */
#include "island/capsule/CapsuleSideStatus.h"
#include "island/capsule/CompactCapsuleContentView.h"
#include "platform/AudioOutputMute.h"
#include "platform/PowerSource.h"
#include "platform/SystemCounters.h"
#include "status/BatteryProvider.h"
#include "status/DeviceInfoProvider.h"
#include "status/SystemStatusProvider.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

#include "island/capsule_test_support.h"
#include "support/TestCompositor.h"

#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Icon = SettingsHomeSideIcon;
using namespace capsuletest;

QString percent(int value)
{
    return QString::number(value) + QLatin1Char('%');
}

// How many pixels of `area` (in `image`) differ from the island's black.
int litPixels(const QImage &image, const QRect &area)
{
    // Looks at the brightest channel, so coloured icons count as well as white text: (20, 45, 10)
    // is lit, (38, 38, 38) is not. The area must lie inside the image; its right and bottom edges
    // are included, and an empty area gives 0.
    int lit = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            lit += std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) > 40;
        }
    }
    return lit;
}

// The collapsed capsules of a notched screen and of a plain one, on the X
// server, with this machine's battery, mute switch and device readings.
TEST(CapsuleOnScreen, ShowsTheChosenIconsWithThisMachinesReadings)
{
    // The providers are handed plain pointers to their sources, so each source is declared before
    // its provider and outlives it.
    const std::unique_ptr<PowerSource> machinePower = PowerSource::create();
    BatteryProvider battery(std::nullopt, machinePower.get());
    battery.refresh();
    const std::unique_ptr<AudioOutputMute> mute = AudioOutputMute::create();
    SystemStatusProvider systemStatus(mute.get());
    systemStatus.start();
    const std::unique_ptr<SystemCounters> counters = SystemCounters::create();
    DeviceInfoProvider deviceInfo(std::nullopt, counters.get());
    const DeviceInfoMetrics all = DeviceInfoMetric::cpu | DeviceInfoMetric::memory | DeviceInfoMetric::disk
                                  | DeviceInfoMetric::network;
    // Two samples: the processor load and the network rates are differences.
    for (bool first : {true, false}) {
        // Sampling goes on after refresh() returns. Waiting for it to end keeps the second sample
        // from overlapping the first.
        deviceInfo.refresh(all, first);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !deviceInfo.isSampling(); }, TestSupport::eventBoundMs));
    }

    // The order matters below: each pair makes two statuses, notch first and then pill, so index 0
    // is battery and mute beside the camera and index 2 is processor and memory.
    const std::vector<CapsuleSheet::Pair> pairs = {{Icon::battery, Icon::mute},  {Icon::cpu, Icon::memory},
                                                   {Icon::network, Icon::disk},  {Icon::clock, Icon::date},
                                                   {Icon::lunar, Icon::weekday}, {Icon::dayProgress, Icon::weather},
                                                   {Icon::none, Icon::none}};
    CapsuleSheet sheet(pairs, [&](CapsuleSideStatus &status) {
        status.setBatteryProvider(&battery);
        status.setSystemStatusProvider(&systemStatus);
        status.setDeviceInfoProvider(&deviceInfo);
    });
    sheet.setWindowTitle(QStringLiteral("Capsule side status"));
    sheet.move(60, 60);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet, TestSupport::eventBoundMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.backdrops.back()->content()->isVisible(); }, TestSupport::eventBoundMs));
    // Handles events still queued after showing, so the statuses have settled before they are
    // read.
    QCoreApplication::processEvents();

    // Every shown capsule keeps its clock texts current; each carries the
    // live readings.
    const DeviceInfoSnapshot &device = deviceInfo.snapshot();
    const BatterySnapshot &power = battery.snapshot();
    for (std::size_t i = 0; i < sheet.statuses.size(); ++i) {
        const CapsuleSideStatus &status = *sheet.statuses[i];
        SCOPED_TRACE(toRaw(status.leftIcon()).toStdString() + "/" + toRaw(status.rightIcon()).toStdString());
        EXPECT_TRUE(status.isActive());
        EXPECT_EQ(status.context().deviceInfo, device);
        EXPECT_EQ(status.context().battery, power);
        EXPECT_EQ(status.context().isMuted, systemStatus.snapshot().isMuted);
    }
    const CapsuleSideStatus &battery0 = *sheet.statuses[0];
    // Without a battery reading the side stays clear.
    EXPECT_EQ(battery0.left().statusText, power.percent ? percent(int(*power.percent)) : QStringLiteral("无"));
    const CapsuleSideStatus &meters = *sheet.statuses[2];
    EXPECT_EQ(meters.left().statusText, percent(device.cpuPercent));
    EXPECT_EQ(meters.right().statusText, percent(device.memoryPercent));

    // What the X server shows, once it has the window where Qt has it.
    ASSERT_TRUE(waitForWindowPlaced(sheet)) << "the window manager never placed the window";
    // Read only now because the window manager may have put the window somewhere other than the
    // requested place.
    const QRect onScreen(sheet.mapToGlobal(QPoint(0, 0)), sheet.size());
    ASSERT_TRUE(waitForScreenPainted());
    // Grabs from the whole screen, not from the widget, so the picture holds what is really
    // displayed. The checks below use points as pixel positions, which needs one pixel per point.
    const QImage shot = sheet.screen()->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    const QString path = TestSupport::outputDirectory(QStringLiteral("capsule")) + QStringLiteral("/capsule_on_screen.png");
    EXPECT_TRUE(shot.save(path));
    EXPECT_TRUE(LayoutCheck::clean(&sheet, {sheet.size()}));

    for (std::size_t i = 0; i < sheet.backdrops.size(); ++i) {
        CompactCapsuleContentView *view = sheet.backdrops[i]->content();
        const CapsuleSideStatus &status = *sheet.statuses[i];
        SCOPED_TRACE(toRaw(status.leftIcon()).toStdString() + "/" + toRaw(status.rightIcon()).toStdString()
                     + (view->notchGeometry().usesFloatingPillShell ? " on the pill" : " beside the camera"));
        // Turns capsule coordinates into positions in the picture: in a view at x 20 whose frame
        // starts at 0, a zone at x 6 begins at 26.
        const QPoint origin = view->mapTo(&sheet, QPoint(0, 0)) + view->capsuleFrame().topLeft().toPoint();
        const CompactCapsuleContentView::Drawing drawing = view->drawing();
        if (!view->notchGeometry().usesFloatingPillShell) {
            for (const auto &[side, zone] : {std::pair{&status.left(), drawing.leftZone},
                                             std::pair{&status.right(), drawing.rightZone}}) {
                // One point is trimmed all round because the grey desktop is brighter than the
                // threshold, and a rounded-out edge could take some of it in as lit.
                const int lit = litPixels(shot, zone.toAlignedRect().translated(origin).adjusted(1, 1, -1, -1));
                if (side->zoneContent == CompactCapsuleContentLayout::SideStatusContent::clear)
                    EXPECT_EQ(lit, 0);
                else
                    EXPECT_GT(lit, 20) << "the icon and its text are on screen";
            }
        } else {
            // The idle dot is asked for any light at all: white at 0.28 over black is about 71,
            // above the threshold, but a dot 5 points wide covers only about 20 pixels.
            const QRect row = drawing.left.bounds.toAlignedRect().translated(origin);
            EXPECT_GT(litPixels(shot, row), status.pillContent() == CompactCapsuleContentLayout::PillStatusContent::idleDot
                                                ? 0
                                                : 20);
        }
    }
    // Ends what start() began while the mute source and the statuses still exist.
    systemStatus.stop();
}

} // namespace
