#pragma once

#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/ScreenDescription.h"
#include "platform/testing/FakeLoginItemService.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace geometry_test {

// An island settings object over its own empty defaults file.
struct SettingsFixture {
    SettingsFixture()
    {
        defaults = std::make_unique<UserDefaults>(dir.path() + QStringLiteral("/defaults.json"));
        settings = std::make_unique<IslandSettings>(*defaults, loginItems);
    }
    IslandSettings &operator*() { return *settings; }
    IslandSettings *operator->() { return settings.get(); }

    VirtualScheduler clock;
    QTemporaryDir dir;
    FakeLoginItemService loginItems;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<IslandSettings> settings;
};

// A screen of `frame` (island coordinates, y up) whose visible frame leaves
// a band of `topBand` at the top.
inline ScreenDescription screen(QRectF frame, double scale = 2, double topBand = 24)
{
    ScreenDescription d;
    d.frame = frame;
    d.visibleFrame = QRectF(frame.x(), frame.y(), frame.width(), frame.height() - topBand);
    d.backingScaleFactor = scale;
    return d;
}

// A screen with a camera housing from `housingLeft` to `housingLeft + width`
// (global x) reported through two auxiliary areas `height` high.
inline ScreenDescription notched(QRectF frame, double housingLeft, double housingWidth, double height,
                                 double scale = 2)
{
    ScreenDescription d = screen(frame, scale, height);
    const double top = frame.y() + frame.height();
    d.auxiliaryTopLeftArea = QRectF(frame.x(), top - height, housingLeft - frame.x(), height);
    d.auxiliaryTopRightArea =
        QRectF(housingLeft + housingWidth, top - height, frame.x() + frame.width() - housingLeft - housingWidth, height);
    d.topSafeAreaInset = height;
    return d;
}

// A housing `width` wide centred on the top edge of `frame`.
inline ScreenDescription centredNotch(double width, double height, QRectF frame = {0, 0, 1512, 982},
                                      double scale = 2)
{
    return notched(frame, frame.x() + (frame.width() - width) / 2, width, height, scale);
}

} // namespace geometry_test
