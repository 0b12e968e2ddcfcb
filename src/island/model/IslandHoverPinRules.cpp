/*
 * Turns hovering, dragging and pinning into timed requests to the host to open or collapse the
 * island. A hover moves the phase from idle through preview to waiting and then opens the island;
 * leaving moves it to collapsing and back to idle. Preview and restore share m_capsuleExpandTask,
 * so each cancels the other, and their steps check the state again after a wait. The delayed
 * collapse has its own slot, m_collapseWork.
 */
#include "island/model/IslandHoverPinRules.h"

#include "core/settings/IslandSettings.h"
#include "island/geometry/IslandDesignTokens.h"
#include "island/geometry/IslandShellReach.h"
#include "island/model/IslandModelParts.h"
#include "island/model/IslandViewModelSupport.h"

#include <algorithm>

using namespace IslandViewModelSupport;

IslandHoverPinRules::IslandHoverPinRules(IslandHoverPinHost &host)
    : m_host(host)
{
}

void IslandHoverPinRules::assignCapsuleScale(double x, double y)
{
    m_host.assign(m_compactCapsuleScaleX, x, Property::compactCapsuleScaleX);
    m_host.assign(m_compactCapsuleScaleY, y, Property::compactCapsuleScaleY);
}

void IslandHoverPinRules::stopForDrag()
{
    cancelScheduledCollapse();
    m_isCameraHoverActive = false;
    m_capsuleExpandTask.cancel();
}

void IslandHoverPinRules::cancelAll()
{
    m_collapseWork.cancel();
    m_capsuleExpandTask.cancel();
}

// ===========================================================================
// Hover preview

void IslandHoverPinRules::beginCapsuleHoverPreviewIfNeeded()
{
    IslandHoverPinHost &vm = m_host;
    // Collapsing is accepted as well as idle, so a pointer that returns during the restore makes
    // the capsule swell again. In preview or waiting the call does nothing, which keeps the
    // running delay from starting over.
    if (vm.settings().island().expansionMode() != IslandExpansionMode::hover
        || vm.presentationPhase() != Phase::collapsed
        || (m_hoverPhase != Hover::idle && m_hoverPhase != Hover::collapsing))
        return;
    m_capsuleExpandTask.cancel();
    vm.assign(m_hoverPhase, Hover::preview, Property::hoverPhase);
    vm.withAnimation(IslandDesignTokens::compactHoverPreviewAnimation(), [this]() { assignCapsuleScale(IslandShellReach::hoverSwellX, IslandShellReach::hoverSwellY); });

    // The preview goes on to open the island while the pointer stays on the
    // camera area and nothing else moved the island or the hover phase.
    auto stillHovering = [](const QPointer<IslandHoverPinRules> &self, const MotionTask *t, Hover phase) {
        return self && !t->isCancelled() && self->m_isCameraHoverActive
            && self->m_host.presentationPhase() == Phase::collapsed && self->m_hoverPhase == phase;
    };
    startMotionTask(this, m_capsuleExpandTask, [stillHovering](QPointer<IslandHoverPinRules> self, MotionTask *t) {
        t->wait(0.12, [self, t, stillHovering]() {
            if (!stillHovering(self, t, Hover::preview))
                return;
            self->m_host.assign(self->m_hoverPhase, Hover::waiting, Property::hoverPhase);
            // The 0.12 s of preview counts towards the delay: a setting of 0.5 s leaves 0.38 s,
            // while 0.05 s is held at 0, so the preview's 0.12 s is the shortest wait.
            const double rest = std::max(self->m_host.settings().island().hoverExpansionDelay() - 0.12, 0.0);
            t->wait(rest, [self, t, stillHovering]() {
                if (!stillHovering(self, t, Hover::waiting))
                    return;
                self->m_capsuleExpandTask.releaseIfHolding(t);
                self->m_host.beginShellExpansionFromHoverPreview();
            });
        });
    });
}

void IslandHoverPinRules::restoreCapsuleAfterHoverExit()
{
    IslandHoverPinHost &vm = m_host;
    // Cancelled before the phase checks, so a pending expansion stops even when there is no swell
    // to undo.
    m_capsuleExpandTask.cancel();
    if (vm.presentationPhase() != Phase::collapsed || m_hoverPhase == Hover::idle)
        return;
    vm.assign(m_hoverPhase, Hover::collapsing, Property::hoverPhase);
    vm.withAnimation(IslandDesignTokens::compactHoverRestoreAnimation(), [this]() { assignCapsuleScale(1.0, 1.0); });

    // The phase returns to idle after 0.15 s, unless the pointer came back or something else moved
    // the island or the phase.
    startMotionTask(this, m_capsuleExpandTask, [](QPointer<IslandHoverPinRules> self, MotionTask *t) {
        t->wait(0.15, [self, t]() {
            if (!self || t->isCancelled())
                return;
            IslandHoverPinRules &rules = *self;
            if (rules.m_isCameraHoverActive || rules.m_host.presentationPhase() != Phase::collapsed
                || rules.m_hoverPhase != Hover::collapsing)
                return;
            rules.m_host.assign(rules.m_hoverPhase, Hover::idle, Property::hoverPhase);
            rules.m_capsuleExpandTask.releaseIfHolding(t);
        });
    });
}

void IslandHoverPinRules::cancelPendingCapsuleExpand()
{
    // Must be cleared before the restore finishes: its last step gives up while the camera area
    // counts as hovered, and the phase would stay at collapsing.
    m_isCameraHoverActive = false;
    m_capsuleExpandTask.cancel();
    if (m_host.presentationPhase() == Phase::collapsed)
        restoreCapsuleAfterHoverExit();
}

// ===========================================================================
// Pin and the delayed collapse

void IslandHoverPinRules::togglePin()
{
    IslandHoverPinHost &vm = m_host;
    vm.playHaptic();
    vm.withAnimation(Animation::spring(vm.settings().island().springAnimation()),
                     [&]() { vm.assign(m_isPinned, !m_isPinned, Property::isPinned); });

    // m_isPinned already holds the new value here. Cancelling comes after presentOpenAtOnce(), so
    // a collapse scheduled during that call is dropped too.
    if (m_isPinned) {
        if (!vm.isFileDropChooserVisible())
            vm.presentOpenAtOnce();
        cancelScheduledCollapse();
        return;
    }

    if (vm.isFileDropChooserVisible())
        vm.dismissFileDropChooser();
    else
        scheduleCollapse(std::nullopt);
}

void IslandHoverPinRules::scheduleCollapse(std::optional<double> delay)
{
    if (!m_host.canCollapse())
        return;
    // At most one collapse is pending, and a new request starts the delay again. A request refused
    // by canCollapse() leaves an earlier one in place.
    cancelScheduledCollapse();
    const double d = delay.value_or(m_host.settings().island().closeDelay());
    // Written as a negated comparison because NaN fails every ordering test; `d <= 0` would let it
    // through to the scheduler.
    if (!(d > 0)) {
        m_host.collapse();
        return;
    }
    QPointer<IslandHoverPinRules> self(this);
    m_collapseWork.set(Scheduler::instance().after(d, this, [self]() {
        if (self)
            self->m_host.collapse();
    }));
}
