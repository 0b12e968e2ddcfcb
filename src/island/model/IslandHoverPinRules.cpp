#include "island/model/IslandHoverPinRules.h"

#include "core/settings/IslandSettings.h"
#include "island/geometry/IslandDesignTokens.h"
#include "island/geometry/IslandShellReach.h"
#include "island/model/IslandViewModel.h"
#include "island/model/IslandViewModelSupport.h"

#include <algorithm>

using namespace IslandViewModelSupport;

IslandHoverPinRules::IslandHoverPinRules(IslandViewModel &viewModel)
    : m_viewModel(viewModel)
{
}

void IslandHoverPinRules::assignCapsuleScale(double x, double y)
{
    m_viewModel.assign(m_compactCapsuleScaleX, x, Property::compactCapsuleScaleX);
    m_viewModel.assign(m_compactCapsuleScaleY, y, Property::compactCapsuleScaleY);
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
    IslandViewModel &vm = m_viewModel;
    if (vm.m_settings.island().expansionMode() != IslandExpansionMode::hover || vm.m_presentationPhase != Phase::collapsed
        || (m_hoverPhase != Hover::idle && m_hoverPhase != Hover::collapsing))
        return;
    m_capsuleExpandTask.cancel();
    vm.assign(m_hoverPhase, Hover::preview, Property::hoverPhase);
    vm.withAnimation(IslandDesignTokens::compactHoverPreviewAnimation(), [this]() { assignCapsuleScale(IslandShellReach::hoverSwellX, IslandShellReach::hoverSwellY); });

    // The preview goes on to open the island while the pointer stays on the
    // camera area and nothing else moved the island or the hover phase.
    auto stillHovering = [](const QPointer<IslandViewModel> &self, const MotionTask *t, Hover phase) {
        return self && !t->isCancelled() && self->m_hoverPin->m_isCameraHoverActive
            && self->m_presentationPhase == Phase::collapsed && self->m_hoverPin->m_hoverPhase == phase;
    };
    vm.startMotion(m_capsuleExpandTask, [stillHovering](QPointer<IslandViewModel> self, MotionTask *t) {
        t->wait(0.12, [self, t, stillHovering]() {
            if (!stillHovering(self, t, Hover::preview))
                return;
            IslandHoverPinRules &rules = *self->m_hoverPin;
            self->assign(rules.m_hoverPhase, Hover::waiting, Property::hoverPhase);
            const double rest = std::max(self->m_settings.island().hoverExpansionDelay() - 0.12, 0.0);
            t->wait(rest, [self, t, stillHovering]() {
                if (!stillHovering(self, t, Hover::waiting))
                    return;
                self->m_hoverPin->m_capsuleExpandTask.releaseIfHolding(t);
                self->beginShellExpansion(false, true);
            });
        });
    });
}

void IslandHoverPinRules::restoreCapsuleAfterHoverExit()
{
    IslandViewModel &vm = m_viewModel;
    m_capsuleExpandTask.cancel();
    if (vm.m_presentationPhase != Phase::collapsed || m_hoverPhase == Hover::idle)
        return;
    vm.assign(m_hoverPhase, Hover::collapsing, Property::hoverPhase);
    vm.withAnimation(IslandDesignTokens::compactHoverRestoreAnimation(), [this]() { assignCapsuleScale(1.0, 1.0); });

    vm.startMotion(m_capsuleExpandTask, [](QPointer<IslandViewModel> self, MotionTask *t) {
        t->wait(0.15, [self, t]() {
            if (!self || t->isCancelled())
                return;
            IslandHoverPinRules &rules = *self->m_hoverPin;
            if (rules.m_isCameraHoverActive || self->m_presentationPhase != Phase::collapsed
                || rules.m_hoverPhase != Hover::collapsing)
                return;
            self->assign(rules.m_hoverPhase, Hover::idle, Property::hoverPhase);
            rules.m_capsuleExpandTask.releaseIfHolding(t);
        });
    });
}

void IslandHoverPinRules::cancelPendingCapsuleExpand()
{
    m_isCameraHoverActive = false;
    m_capsuleExpandTask.cancel();
    if (m_viewModel.m_presentationPhase == Phase::collapsed)
        restoreCapsuleAfterHoverExit();
}

// ===========================================================================
// Pin and the delayed collapse

void IslandHoverPinRules::togglePin()
{
    IslandViewModel &vm = m_viewModel;
    vm.playHaptic();
    vm.withAnimation(Animation::spring(vm.m_settings.island().springAnimation()),
                     [&]() { vm.assign(m_isPinned, !m_isPinned, Property::isPinned); });

    if (m_isPinned) {
        if (!vm.m_fileDrop->m_isFileDropChooserVisible)
            vm.presentOpenAtOnce();
        cancelScheduledCollapse();
        return;
    }

    if (vm.m_fileDrop->m_isFileDropChooserVisible)
        vm.m_fileDrop->dismissFileDropChooser();
    else
        scheduleCollapse(std::nullopt);
}

void IslandHoverPinRules::scheduleCollapse(std::optional<double> delay)
{
    if (!m_viewModel.canCollapse())
        return;
    cancelScheduledCollapse();
    const double d = delay.value_or(m_viewModel.m_settings.island().closeDelay());
    if (!(d > 0)) {
        m_viewModel.collapse();
        return;
    }
    QPointer<IslandViewModel> self(&m_viewModel);
    m_collapseWork.set(Scheduler::instance().after(d, &m_viewModel, [self]() {
        if (self)
            self->collapse();
    }));
}
