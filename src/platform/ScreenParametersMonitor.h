#pragma once

#include <QObject>

#include "foundation/Scheduler.h"

// One notification for "the screens changed": a screen was added or removed,
// the primary screen changed, or a screen's geometry, work area or pixel
// ratio changed. Several changes in one event-loop turn are announced once,
// on the next turn.
class ScreenParametersMonitor : public QObject {
    Q_OBJECT
public:
    explicit ScreenParametersMonitor(QObject *parent = nullptr);

    // Announces a change as if the system had reported one (tests, and
    // callers that changed what a screen looks like to the island).
    void noteChange();

signals:
    void screenParametersChanged();

private:
    void watch(class QScreen *screen);
    TaskSlot m_pending;
};
