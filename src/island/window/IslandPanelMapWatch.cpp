/*
 * Runs its checks through one task slot: check() asks whether the visible panel is really on
 * screen, maps it again if not and arms the next check. Ordering front, a changed map state and a
 * settled window manager can each start the series afresh with the attempts back at zero.
 */
#include "island/window/IslandPanelMapWatch.h"

#include <cmath>

#include "platform/IslandPanelWindow.h"

IslandPanelMapWatch::IslandPanelMapWatch(IslandPanelWindow &panel, QObject *parent)
    : QObject(parent), m_panel(panel)
{
    connect(&panel, &IslandPanelWindow::mapStateChanged, this, &IslandPanelMapWatch::mapStateChanged);
    connect(&panel, &IslandPanelWindow::windowManagerChanged, this, &IslandPanelMapWatch::windowManagerChanged);
}

IslandPanelMapWatch::~IslandPanelMapWatch() = default;

void IslandPanelMapWatch::panelOrderedFront()
{
    m_attempts = 0;
    arm(firstCheckDelay);
}

void IslandPanelMapWatch::arm(double delay)
{
    m_check.set(Scheduler::instance().after(delay, this, [this] { check(); }));
}

void IslandPanelMapWatch::check()
{
    if (!m_panel.isVisible())
        return;
    if (m_panel.isShownOnScreen()) {
        m_attempts = 0;
        return;
    }
    if (m_attempts >= maximumAttempts)
        return;
    m_panel.showAgain();
    ++m_attempts;
    // After the n-th mapping the pause is 1.0 * 2^n: 2, 4, 8, 16 and 32 seconds for n = 1 to 5.
    // The check after the last pause finds maximumAttempts reached and arms nothing more.
    arm(firstCheckDelay * std::pow(2.0, m_attempts));
}

void IslandPanelMapWatch::mapStateChanged()
{
    // Asked on the next turn: the server's answer is a round trip, and the
    // map state is reported from inside event delivery.
    m_stateChange.set(Scheduler::instance().nextTurn(this, [this] {
        if (!m_panel.isVisible()) {
            m_check.cancel();
        } else if (m_panel.isShownOnScreen()) {
            m_check.cancel();
            m_attempts = 0;
        } else if (!m_check.isPending()) {
            m_attempts = 0;
            arm(firstCheckDelay);
        }
    }));
}

void IslandPanelMapWatch::windowManagerChanged()
{
    if (!m_panel.isVisible())
        return;
    m_windowManagerSettle.set(Scheduler::instance().after(windowManagerSettleDelay, this, [this] {
        if (!m_panel.isVisible())
            return;
        m_panel.showAgain();
        m_attempts = 0;
        arm(firstCheckDelay);
    }));
}
