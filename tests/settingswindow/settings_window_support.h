#pragma once

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QCursor>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "island/island_page_stores.h"
#include "platform/linux/QtScreenSource.h"
#include "platform/testing/FakeLoginItemService.h"
#include "settingswindow/SettingsWindowServices.h"
#include "support/TestSupport.h"

// Settings over their own defaults file on the virtual clock, recording
// every key written.
class SettingsFixture {
public:
    SettingsFixture()
    {
        TestSupport::writeFile(path(), "{}");
        defaults = std::make_unique<UserDefaults>(path());
        settings = std::make_unique<IslandSettings>(*defaults, loginItems);
        stores = std::make_unique<IslandPageStores>(*defaults);
        QObject::connect(defaults.get(), &UserDefaults::valueChanged, defaults.get(),
                         [this](const QString &key) { writes.append(key); });
    }

    QString path() const { return dir.path() + QStringLiteral("/defaults.json"); }

    VirtualScheduler clock;
    QTemporaryDir dir;
    FakeLoginItemService loginItems;
    // The desktop's screens, as the application passes them to the window.
    QtScreenSource screens;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<IslandSettings> settings;
    QStringList writes;
    // The quick apps and shortcuts the pages edit, as the application has them.
    std::unique_ptr<IslandPageStores> stores;

    // What the application passes the window: these stores.
    SettingsWindowServices services() const
    {
        SettingsWindowServices services;
        services.quickApps = &stores->quickApps;
        services.shortcuts = &stores->shortcuts;
        return services;
    }
};

// On a real X server: moves the pointer off `window` (to the screen corner
// farthest from it) and waits until Qt has it outside the window, so that
// no hover highlight, from a pointer an earlier test left there or from
// where the window manager put the window, shows in a picture of it.
inline bool parkPointerOff(QWidget &window)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint centre = window.frameGeometry().center();
    const QPoint corner(centre.x() < screen.center().x() ? screen.right() : screen.left(),
                        centre.y() < screen.center().y() ? screen.bottom() : screen.top());
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QString::number(corner.x()), QString::number(corner.y())});
    if (!xdotool.waitForFinished(TestSupport::eventBoundMs) || xdotool.exitCode() != 0)
        return false;
    return QTest::qWaitFor([&] { return !window.frameGeometry().contains(QCursor::pos()) && !window.underMouse(); },
                           TestSupport::eventBoundMs);
}
