#pragma once

#include <QObject>

#include "foundation/Scheduler.h"

class IslandPanelWindow;

// Keeps the shown island panel really on screen. A window manager that is
// starting, is replaced or misbehaves can leave the panel unmapped although
// the application shows it; nothing would ever show it then. The watch
// checks the display server's map state after the panel is ordered front and
// whenever that state changes, and maps the panel again (hints written
// afresh) when it is not shown: a few times with growing pauses, and once
// more whenever a window manager starts, quits or is replaced.
class IslandPanelMapWatch : public QObject {
    Q_OBJECT
public:
    explicit IslandPanelMapWatch(IslandPanelWindow &panel, QObject *parent = nullptr);
    ~IslandPanelMapWatch() override;

    // The panel was just ordered front.
    void panelOrderedFront();

    // Seconds from ordering front (or mapping again) to the first check;
    // each later pause doubles.
    static constexpr double firstCheckDelay = 1.0;
    // Mappings again before the watch waits for a window manager change.
    static constexpr int maximumAttempts = 5;
    // A window manager announces itself in several steps; one mapping
    // follows them all.
    static constexpr double windowManagerSettleDelay = 0.25;

    bool isChecking() const { return m_check.isPending(); }
    int attempts() const { return m_attempts; }

private:
    void arm(double delay);
    void check();
    void mapStateChanged();
    void windowManagerChanged();

    IslandPanelWindow &m_panel;
    TaskSlot m_check;
    TaskSlot m_stateChange;
    TaskSlot m_windowManagerSettle;
    int m_attempts = 0;
};
