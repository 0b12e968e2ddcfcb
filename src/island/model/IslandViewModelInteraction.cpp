/*
 * Handles the user's direct actions on the island: the click toggle, the jump to the open state
 * without motion, and the tab switch. A click and a tab choice both look first at the file drop
 * chooser, which takes precedence. A tab switch hides the content, holds a canvas large enough for
 * both tabs, changes the selection, and reveals the content once the motion has settled.
 */
#include "island/model/IslandViewModel.h"

#include "core/settings/IslandSettings.h"
#include "island/geometry/IslandDesignTokens.h"
#include "island/model/IslandViewModelSupport.h"

#include <algorithm>

// The click that opens or closes, the island shown open at once (the pin),
// and switching tabs. The hover preview, the pin and the delayed collapse
// are IslandHoverPinRules.

using namespace IslandViewModelSupport;

void IslandViewModel::toggleExpandedByClick()
{
    if (m_fileDrop->isFileDropChooserVisible())
        return;
    // A click during closing also lands here, since hidingContent and collapsingShell count as
    // closed; expand() then reverses the closing from its current phase.
    if (isClosingOrClosed(m_presentationPhase)) {
        expand();
        return;
    }
    playHaptic();
    // A pinned island still answers the click with a haptic but stays open.
    if (!m_fileDrop->isFileDropChooserVisible() && !m_hoverPin->isPinned())
        collapse();
}

// ===========================================================================
// Open at once, tabs

void IslandViewModel::presentOpenAtOnce()
{
    // Cancelled first, so that no step of an unfinished opening or closing writes over the final
    // values set below.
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
        m_hoverPin->assignCapsuleScale(1.0, 1.0);
        assign(m_hoverPin->m_hoverPhase, Hover::expanded, Property::hoverPhase);
    });
    scheduleExpandedRuntimeActivation(g);
}

void IslandViewModel::selectTopTab(IslandTopTab tab)
{
    if (m_fileDrop->isFileDropChooserVisible()) {
        m_fileDrop->restoreIslandFromFileDrop(tab);
        return;
    }
    if (tab == m_selectedTopTab)
        return;
    playHaptic();
    // The previous switch must not reach its last step, which would clear the canvas set for this
    // one.
    m_tabCanvasTask.cancel();
    setExpandedContentOverflowHeight(0);

    const bool toHome = tab == IslandTopTab::home;
    const Animation switchAnimation =
        toHome ? IslandDesignTokens::tabReturnHomeAnimation() : IslandDesignTokens::tabSwitchAnimation();
    const double settle = toHome ? 0.44 : 0.4;

    // The canvas takes the larger width and the larger height separately: from 600x200 to 500x300
    // it becomes 600x300, so neither tab is cut off during the switch.
    const QSizeF from = contentSize(m_selectedTopTab);
    const QSizeF to = contentSize(tab);
    withoutAnimation([&]() {
        assign(m_tabTransitionCanvasSize,
               std::optional<QSizeF>(QSizeF(std::max(from.width(), to.width()), std::max(from.height(), to.height()))),
               Property::tabTransitionCanvasSize);
        assign(m_contentRevealProgress, 0.0, Property::contentRevealProgress);
    });
    withAnimation(switchAnimation, [&]() { assign(m_selectedTopTab, tab, Property::selectedTopTab); });

    startMotion(m_tabCanvasTask, [tab, settle](QPointer<IslandViewModel> self, MotionTask *t) {
        t->wait(settle, [self, t, tab]() {
            // The selection may have changed by another path during the wait, so the tab is
            // compared again.
            if (!self || t->isCancelled() || self->m_selectedTopTab != tab)
                return;
            self->assign(self->m_tabTransitionCanvasSize, {}, Property::tabTransitionCanvasSize);
            // If the island began to close meanwhile, the canvas is still cleared but the content
            // stays hidden.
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
