/*
 * Takes the open island back to the capsule as one cancellable chain of timed steps. A collapse
 * that nothing forbids first stops the hover, tab and runtime work, then fades the content,
 * shrinks the shell, brings in the compact content during the shell's last moments and settles the
 * state. The delayed steps compare the task and the generation captured at the start, so a newer
 * sequence leaves the old one without effect. The settling step also serves the file-drop
 * chooser's dismissal.
 */
#include "island/model/IslandViewModel.h"

#include "core/settings/IslandSettings.h"
#include "island/model/IslandMotionTiming.h"
#include "island/model/IslandViewModelSupport.h"

#include <algorithm>

// Closing: the content fades and the shell shrinks back to the capsule.

using namespace IslandViewModelSupport;

// ===========================================================================
// Collapse

void IslandViewModel::collapse()
{
    if (!canCollapse())
        return;
    m_hoverPin->cancelScheduledCollapse();
    deactivateExpandedRuntime();
    setExpandedContentOverflowHeight(0);
    m_hoverPin->cancelPendingCapsuleExpand();
    assign(m_hoverPin->m_hoverPhase, Hover::collapsing, Property::hoverPhase);

    // Must be read before the phase becomes hidingContent below. It picks the shell curve: the
    // custom timing curve if content was showing, otherwise a plain ease-out.
    const bool contentWasShowing = isContentShowing(m_presentationPhase);
    const int g = cancelPresentationTask();
    m_tabCanvasTask.cancel();

    withoutAnimation([this]() {
        assign(m_presentationPhase, Phase::hidingContent, Property::presentationPhase);
        assign(m_openingMotionPhase, Motion::closing, Property::openingMotionPhase);
    });
    const double fade = m_reduceMotionEnabled ? 0.08 : 0.12;
    withAnimation(Animation::easeOut(fade), [this]() {
        assign(m_contentRevealProgress, 0.0, Property::contentRevealProgress);
        assign(m_secondaryContentRevealProgress, 0.0, Property::secondaryContentRevealProgress);
    });

    // Read once, so the curve and the waits agree even if the speed setting changes during the
    // fade.
    const double shell = IslandMotionTiming::collapseShellDuration(m_settings.island().closeSpeed(), m_reduceMotionEnabled);
    const Animation shellCurve = contentWasShowing && !m_reduceMotionEnabled
        ? Animation::timingCurve(0.28, 0.46, 0.32, 1.0, shell)
        : Animation::easeOut(shell);

    startMotion(m_presentationTask, [g, fade, shell, shellCurve](QPointer<IslandViewModel> self, MotionTask *t) {
        t->wait(fade, [self, t, g, shell, shellCurve]() {
            if (!isStill(self, *t, g, Phase::hidingContent))
                return;
            // The cards are dropped only after the fade, so they do not vanish while still
            // visible.
            self->withoutAnimation([vm = self.data()]() {
                vm->assign(vm->m_visibleCardCount, 0, Property::visibleCardCount);
                vm->assign(vm->m_presentationPhase, Phase::collapsingShell, Property::presentationPhase);
            });
            self->withAnimation(shellCurve, [vm = self.data()]() {
                // Cleared in the same step as the closed state, so that the views follow this
                // curve and not the opening keyframes.
                vm->assign(vm->m_usesOpeningKeyframes, false, Property::usesOpeningKeyframes);
                vm->assign(vm->m_shellAnimationState, IslandShellAnimationState::closed(),
                           Property::shellAnimationState);
            });
            self->revealCompactContentNearCollapseEnd(t, shell, g, [self, t, g]() {
                if (!isStill(self, *t, g, Phase::collapsingShell))
                    return;
                self->applyCollapsedState();
            });
        });
    });
}

void IslandViewModel::revealCompactContentNearCollapseEnd(MotionTask *t,
                                                          double shellDuration, int g, std::function<void()> then)
{
    // The reveal overlaps the end of the shell's motion and is no longer than it: a 0.35 s shell
    // waits 0.25 s and reveals for 0.1 s, while a 0.06 s shell reveals at once for 0.06 s.
    const double reveal = std::min(shellDuration, 0.1);
    QPointer<IslandViewModel> self(this);
    t->wait(std::max(shellDuration - reveal, 0.0), [self, t, g, reveal, then]() {
        if (!self)
            return;
        if (self->isCurrent(*t, g)) {
            self->withAnimation(Animation::easeOut(reveal), [vm = self.data()]() {
                vm->assign(vm->m_compactContentRevealProgress, 1.0, Property::compactContentRevealProgress);
            });
        }
        // Requested even when the reveal was skipped as stale, so the callback has to check phase
        // and generation itself.
        t->wait(reveal, then);
    });
}

// Writes the whole resting state rather than just what collapse() has left over, because the
// chooser's dismissal comes here straight from the expanded phase.
void IslandViewModel::applyCollapsedState()
{
    withoutAnimation([this]() {
        assign(m_presentationPhase, Phase::collapsed, Property::presentationPhase);
        assign(m_hoverPin->m_hoverPhase, Hover::idle, Property::hoverPhase);
        m_hoverPin->assignCapsuleScale(1.0, 1.0);
        assign(m_compactContentRevealProgress, 1.0, Property::compactContentRevealProgress);
        assign(m_shellAnimationState, IslandShellAnimationState::closed(), Property::shellAnimationState);
        assign(m_contentRevealProgress, 0.0, Property::contentRevealProgress);
        assign(m_secondaryContentRevealProgress, 0.0, Property::secondaryContentRevealProgress);
        assign(m_visibleCardCount, 0, Property::visibleCardCount);
        assign(m_tabTransitionCanvasSize, {}, Property::tabTransitionCanvasSize);
        assign(m_openingMotionPhase, Motion::collapsed, Property::openingMotionPhase);
        assign(m_openingKeyframeStartState, IslandShellAnimationState::closed(), Property::openingKeyframeStartState);
        assign(m_usesOpeningKeyframes, false, Property::usesOpeningKeyframes);
        assign(m_shouldMountExpandedContent, false, Property::shouldMountExpandedContent);
    });
}

bool IslandViewModel::canCollapse() const
{
    // The phase is expanded while the chooser opens, so the phase test alone would let a collapse
    // start under it.
    return !m_fileDrop->isFileDropChooserVisible() && !isClosingOrClosed(m_presentationPhase)
        && !m_hoverPin->isPinned();
}
