#include "island/model/IslandViewModel.h"

#include "core/settings/IslandSettings.h"
#include "island/geometry/IslandDesignTokens.h"
#include "island/model/IslandViewModelSupport.h"

#include <algorithm>

// The pointer's rules: the capsule's hover preview, the click that opens or
// closes, the pin, and switching tabs.

using namespace IslandViewModelSupport;

// ===========================================================================
// Hover preview

void IslandViewModel::beginCapsuleHoverPreviewIfNeeded()
{
    if (m_settings.island().expansionMode() != IslandExpansionMode::hover || m_presentationPhase != Phase::collapsed
        || (m_hoverPhase != Hover::idle && m_hoverPhase != Hover::collapsing))
        return;
    m_capsuleExpandTask.cancel();
    assign(m_hoverPhase, Hover::preview, Property::hoverPhase);
    withAnimation(IslandDesignTokens::compactHoverPreviewAnimation(), [this]() {
        assign(m_compactCapsuleScaleX, 1.08, Property::compactCapsuleScaleX);
        assign(m_compactCapsuleScaleY, 1.04, Property::compactCapsuleScaleY);
    });

    auto task = newTask();
    m_capsuleExpandTask.set(task);
    QPointer<IslandViewModel> self(this);
    MotionTask *t = task.get();
    task->start([self, t]() {
        t->wait(0.12, [self, t]() {
            if (!self || t->isCancelled() || !self->m_isCameraHoverActive
                || self->m_presentationPhase != Phase::collapsed || self->m_hoverPhase != Hover::preview)
                return;
            self->assign(self->m_hoverPhase, Hover::waiting, Property::hoverPhase);
            const double rest = std::max(self->m_settings.island().hoverExpansionDelay() - 0.12, 0.0);
            t->wait(rest, [self, t]() {
                if (!self || t->isCancelled() || !self->m_isCameraHoverActive
                    || self->m_presentationPhase != Phase::collapsed || self->m_hoverPhase != Hover::waiting)
                    return;
                self->m_capsuleExpandTask.releaseIfHolding(t);
                self->beginShellExpansion(false, true);
            });
        });
    });
}

void IslandViewModel::restoreCapsuleAfterHoverExit()
{
    m_capsuleExpandTask.cancel();
    if (m_presentationPhase != Phase::collapsed || m_hoverPhase == Hover::idle)
        return;
    assign(m_hoverPhase, Hover::collapsing, Property::hoverPhase);
    withAnimation(IslandDesignTokens::compactHoverRestoreAnimation(), [this]() {
        assign(m_compactCapsuleScaleX, 1.0, Property::compactCapsuleScaleX);
        assign(m_compactCapsuleScaleY, 1.0, Property::compactCapsuleScaleY);
    });

    auto task = newTask();
    m_capsuleExpandTask.set(task);
    QPointer<IslandViewModel> self(this);
    MotionTask *t = task.get();
    task->start([self, t]() {
        t->wait(0.15, [self, t]() {
            if (!self || t->isCancelled() || self->m_isCameraHoverActive
                || self->m_presentationPhase != Phase::collapsed || self->m_hoverPhase != Hover::collapsing)
                return;
            self->assign(self->m_hoverPhase, Hover::idle, Property::hoverPhase);
            self->m_capsuleExpandTask.releaseIfHolding(t);
        });
    });
}

void IslandViewModel::cancelPendingCapsuleExpand()
{
    m_isCameraHoverActive = false;
    m_capsuleExpandTask.cancel();
    if (m_presentationPhase == Phase::collapsed)
        restoreCapsuleAfterHoverExit();
}

void IslandViewModel::toggleExpandedByClick()
{
    if (m_isFileDropChooserVisible)
        return;
    if (isClosingOrClosed(m_presentationPhase)) {
        expand();
        return;
    }
    playHaptic();
    if (!m_isFileDropChooserVisible && !m_isPinned)
        collapse();
}

// ===========================================================================
// Pin and tabs

void IslandViewModel::togglePin()
{
    playHaptic();
    withAnimation(Animation::spring(m_settings.island().springAnimation()), [this]() {
        assign(m_isPinned, !m_isPinned, Property::isPinned);
    });

    if (m_isPinned) {
        if (m_isFileDropChooserVisible) {
            cancelScheduledCollapse();
            return;
        }
        const int g = cancelPresentationTask();
        withoutAnimation([this]() {
            assign(m_presentationPhase, Phase::expanded, Property::presentationPhase);
            assign(m_openingMotionPhase, Motion::expanded, Property::openingMotionPhase);
            assign(m_usesOpeningKeyframes, false, Property::usesOpeningKeyframes);
            assign(m_contentRevealProgress, 1.0, Property::contentRevealProgress);
            assign(m_secondaryContentRevealProgress, 1.0, Property::secondaryContentRevealProgress);
            assign(m_visibleCardCount, expandedVisualItemCount(), Property::visibleCardCount);
            assign(m_compactContentRevealProgress, 0.0, Property::compactContentRevealProgress);
            assign(m_shellAnimationState, IslandShellAnimationState::open(), Property::shellAnimationState);
            assign(m_compactCapsuleScaleX, 1.0, Property::compactCapsuleScaleX);
            assign(m_compactCapsuleScaleY, 1.0, Property::compactCapsuleScaleY);
            assign(m_hoverPhase, Hover::expanded, Property::hoverPhase);
        });
        scheduleExpandedRuntimeActivation(g);
        cancelScheduledCollapse();
        return;
    }

    if (m_isFileDropChooserVisible)
        dismissFileDropChooser();
    else
        scheduleCollapse(std::nullopt);
}

void IslandViewModel::selectTopTab(IslandTopTab tab)
{
    if (m_isFileDropChooserVisible) {
        restoreIslandFromFileDrop(tab);
        return;
    }
    if (tab == m_selectedTopTab)
        return;
    playHaptic();
    m_tabCanvasTask.cancel();
    setExpandedContentOverflowHeight(0);

    const bool toHome = tab == IslandTopTab::home;
    const Animation switchAnimation =
        toHome ? IslandDesignTokens::tabReturnHomeAnimation() : IslandDesignTokens::tabSwitchAnimation();
    const double settle = toHome ? 0.44 : 0.4;

    const QSizeF from = contentSize(m_selectedTopTab);
    const QSizeF to = contentSize(tab);
    withoutAnimation([&]() {
        assign(m_tabTransitionCanvasSize,
               std::optional<QSizeF>(QSizeF(std::max(from.width(), to.width()), std::max(from.height(), to.height()))),
               Property::tabTransitionCanvasSize);
        assign(m_contentRevealProgress, 0.0, Property::contentRevealProgress);
    });
    withAnimation(switchAnimation, [&]() { assign(m_selectedTopTab, tab, Property::selectedTopTab); });

    auto task = newTask();
    m_tabCanvasTask.set(task);
    QPointer<IslandViewModel> self(this);
    MotionTask *t = task.get();
    task->start([self, t, tab, settle]() {
        t->wait(settle, [self, t, tab]() {
            if (!self || t->isCancelled() || self->m_selectedTopTab != tab)
                return;
            self->assign(self->m_tabTransitionCanvasSize, {}, Property::tabTransitionCanvasSize);
            if (!isClosingOrClosed(self->m_presentationPhase)) {
                self->withAnimation(Animation::easeOut(0.18), [vm = self.data()]() {
                    vm->assign(vm->m_contentRevealProgress, 1.0, Property::contentRevealProgress);
                    vm->assign(vm->m_secondaryContentRevealProgress, 1.0, Property::secondaryContentRevealProgress);
                    vm->assign(vm->m_visibleCardCount, vm->expandedVisualItemCount(), Property::visibleCardCount);
                });
            }
            self->m_tabCanvasTask.releaseIfHolding(t);
        });
    });
}
