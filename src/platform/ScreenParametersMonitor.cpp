/*
 * Funnels Qt's application-wide and per-screen signals into noteChange(), which schedules one
 * deferred announcement. Without an application object the constructor connects nothing, yet
 * noteChange() can still be called directly.
 */
#include "platform/ScreenParametersMonitor.h"

#include <QGuiApplication>
#include <QScreen>

ScreenParametersMonitor::ScreenParametersMonitor(QObject *parent)
    : QObject(parent)
{
    auto *app = qGuiApp;
    if (!app)
        return;
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    // A screen plugged in later must be watched here too, or its own geometry and density changes
    // would go unheard.
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        watch(screen);
        noteChange();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &ScreenParametersMonitor::noteChange);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &ScreenParametersMonitor::noteChange);
}

void ScreenParametersMonitor::watch(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &ScreenParametersMonitor::noteChange);
    connect(screen, &QScreen::availableGeometryChanged, this, &ScreenParametersMonitor::noteChange);
    connect(screen, &QScreen::physicalDotsPerInchChanged, this, &ScreenParametersMonitor::noteChange);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &ScreenParametersMonitor::noteChange);
}

void ScreenParametersMonitor::noteChange()
{
    // A pending announcement absorbs further changes: screenAdded followed by primaryScreenChanged
    // in one turn emits once.
    if (m_pending.isPending())
        return;
    m_pending.set(Scheduler::instance().nextTurn(this, [this]() { emit screenParametersChanged(); }));
}
