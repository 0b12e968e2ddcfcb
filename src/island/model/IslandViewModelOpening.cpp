/*
 * Takes the island from its current phase to fully open through a chain of timed steps held in
 * m_presentationTask. expand() picks the entry point, beginShellExpansion() moves the shell,
 * loadExpandedContent() reveals the content in stages, and finishExpandedPresentation() sets the
 * final state and schedules the runtime. The number returned by cancelPresentationTask() travels
 * with the steps as g. After a wait they check it together with the phase, so a step of a
 * superseded sequence stops without touching the state.
 */
#include "island/model/IslandViewModel.h"

#include "core/settings/IslandSettings.h"
#include "island/geometry/IslandDesignTokens.h"
#include "island/geometry/IslandShellReach.h"
#include "island/model/IslandMotionTiming.h"
#include "island/model/IslandViewModelSupport.h"

#include <algorithm>
#include <cmath>

// Opening: from the capsule (or a hover preview, or a closing reversed) to
// the open island with its content revealed and its runtime active.

using namespace IslandViewModelSupport;

// ===========================================================================
// Opening

void IslandViewModel::expand()
{
    if (m_fileDrop->isFileDropChooserVisible())
        return;
    // Done before the phase is examined, so a request to open also keeps an island that is already
    // open from collapsing on an earlier schedule.
    m_hoverPin->cancelScheduledCollapse();
    switch (m_presentationPhase) {
    // Only the content was on its way out, so the shell is not animated again.
    case Phase::hidingContent:
        reverseContentReveal();
        return;
    // Reversing selects the spring, which starts from the shell's current value; keyframes would
    // restart it from a fixed start state.
    case Phase::collapsingShell:
        beginShellExpansion(true, false);
        return;
    // Already opening or open: repeated calls must not restart the sequence.
    case Phase::expandingShell:
    case Phase::loadingContent:
    case Phase::expanded:
        return;
    case Phase::collapsed:
        break;
    }

    // In these hover phases the shell starts from the swollen capsule size and without the
    // deferred step used below.
    const bool fromPreview = m_hoverPin->m_hoverPhase == Hover::preview || m_hoverPin->m_hoverPhase == Hover::waiting;
    m_hoverPin->m_capsuleExpandTask.cancel();
    if (fromPreview) {
        beginShellExpansion(false, true);
        return;
    }
    m_hoverPin->cancelPendingCapsuleExpand();
    startMotion(m_hoverPin->m_capsuleExpandTask, [](QPointer<IslandViewModel> self, MotionTask *t) {
        t->wait(0, [self, t]() {
            // Another path may have started an opening before this step ran, so the capsule must
            // still be collapsed.
            if (!self || t->isCancelled() || self->m_presentationPhase != Phase::collapsed)
                return;
            self->beginShellExpansion(false, false);
        });
    });
}

// Expresses the hover swell as a share of the way from capsule to open size, so the keyframes
// begin at the size already on screen. With a capsule 200 wide, an open width of 600 and a swell
// factor of 1.1, the extra 20 over a gap of 400 gives a widthProgress of 0.05. A gap of almost
// zero gives 0 instead of a division by it.
IslandShellAnimationState IslandViewModel::hoverPreviewOpeningState() const
{
    const QSizeF open = contentSize(m_selectedTopTab);
    const double w = m_capsule->compactCapsuleSize().width();
    const double h = m_capsule->compactCapsuleSize().height();
    const double widthGap = open.width() - w;
    const double heightGap = open.height() - h;
    IslandShellAnimationState state;
    state.widthProgress = std::abs(widthGap) > 0.001 ? w * (IslandShellReach::hoverSwellX - 1) / widthGap : 0;
    state.heightProgress = std::abs(heightGap) > 0.001 ? h * (IslandShellReach::hoverSwellY - 1) / heightGap : 0;
    state.morphProgress = 0;
    return state;
}

// Puts all values at their starting point without animation, then runs one of two sequences.
// Reduced motion and a reversed closing use a spring and load the content after it; other openings
// use keyframes and load the content while the shell is still settling.
void IslandViewModel::beginShellExpansion(bool isReversing, bool startingFromHoverPreview)
{
    playHaptic();
    const int g = cancelPresentationTask();
    // The runtime stays off during the motion and is scheduled again only when the opening
    // finishes.
    deactivateExpandedRuntime();
    m_hoverPin->m_capsuleExpandTask.cancel();

    const IslandShellAnimationState start =
        startingFromHoverPreview ? hoverPreviewOpeningState() : IslandShellAnimationState::closed();
    const bool useSpring = m_reduceMotionEnabled || isReversing;

    withoutAnimation([&]() {
        assign(m_presentationPhase, Phase::expandingShell, Property::presentationPhase);
        assign(m_hoverPin->m_hoverPhase, Hover::expanded, Property::hoverPhase);
        assign(m_openingMotionPhase, Motion::opening, Property::openingMotionPhase);
        assign(m_contentRevealProgress, 0.0, Property::contentRevealProgress);
        assign(m_secondaryContentRevealProgress, 0.0, Property::secondaryContentRevealProgress);
        assign(m_visibleCardCount, 0, Property::visibleCardCount);
        assign(m_shouldMountExpandedContent, true, Property::shouldMountExpandedContent);
        m_hoverPin->assignCapsuleScale(1.0, 1.0);
        assign(m_openingKeyframeStartState, start, Property::openingKeyframeStartState);
        if (useSpring) {
            assign(m_usesOpeningKeyframes, false, Property::usesOpeningKeyframes);
        } else {
            // The stored shell state jumps to open at once, while the start state, the flag and
            // the trigger describe the keyframe run. The trigger goes up by one each time, so it
            // changes even when two openings have identical start values.
            assign(m_shellAnimationState, IslandShellAnimationState::open(), Property::shellAnimationState);
            assign(m_usesOpeningKeyframes, true, Property::usesOpeningKeyframes);
            assign(m_openingAnimationTrigger, m_openingAnimationTrigger + 1, Property::openingAnimationTrigger);
        }
    });
    withAnimation(Animation::easeOut(0.1), [this]() {
        assign(m_compactContentRevealProgress, 0.0, Property::compactContentRevealProgress);
    });

    const double opening = IslandMotionTiming::openingDuration(m_settings.island().openSpeed());
    const auto timing = IslandDesignTokens::ShellOpenTiming::islandOpening(opening);
    // Only the spring path uses this total; the keyframe path waits on the separate parts of the
    // timing.
    const double total = m_reduceMotionEnabled ? 0.18 : timing.total();

    startMotion(m_presentationTask, [g, useSpring, total, timing](QPointer<IslandViewModel> self, MotionTask *t) {
        if (!isStill(self, *t, g, Phase::expandingShell))
            return;
        auto settleShell = [](IslandViewModel *vm) {
            vm->withoutAnimation([vm]() {
                vm->assign(vm->m_usesOpeningKeyframes, false, Property::usesOpeningKeyframes);
                vm->assign(vm->m_shellAnimationState, IslandShellAnimationState::open(), Property::shellAnimationState);
                vm->assign(vm->m_openingMotionPhase, Motion::expanded, Property::openingMotionPhase);
            });
        };

        if (useSpring) {
            self->withAnimation(criticalSpring(total), [vm = self.data()]() {
                vm->assign(vm->m_shellAnimationState, IslandShellAnimationState::open(), Property::shellAnimationState);
            });
            // The wait equals the spring's response, and the content begins to load only after it.
            t->wait(total, [self, t, g, settleShell]() {
                if (!isStill(self, *t, g, Phase::expandingShell))
                    return;
                settleShell(self);
                self->loadExpandedContent(t, g, [self, t, g](bool ok) {
                    if (self && ok && self->isCurrent(*t, g))
                        self->finishExpandedPresentation(g);
                });
            });
            return;
        }

        // Keyframes: the content starts loading at the end of the rebound,
        // while the shell recovers and settles.
        t->wait(timing.expansion + timing.rebound, [self, t, g, timing, settleShell]() {
            if (!isStill(self, *t, g, Phase::expandingShell))
                return;
            // Loading and settling run side by side on the same task and may end in either order.
            // This holds the loading answer until the shell has settled, or the waiter until the
            // answer arrives, so the opening finishes after both.
            auto loaded = std::make_shared<MotionResult<bool>>();
            self->loadExpandedContent(t, g, [loaded](bool ok) { loaded->fulfil(ok); });
            t->wait(timing.recovery + timing.settle, [self, t, g, loaded, settleShell]() {
                // The expected phase is now loadingContent, because loadExpandedContent() sets it
                // before returning.
                if (!isStill(self, *t, g, Phase::loadingContent))
                    return;
                settleShell(self);
                loaded->await([self, t, g](bool ok) {
                    if (self && ok && self->isCurrent(*t, g))
                        self->finishExpandedPresentation(g);
                });
            });
        });
    });
}

// Reveals the content in stages and answers true only if the sequence is still current and loading
// at the end. A stale call or step answers false. If the task is cancelled or the view model is
// gone during a wait, the answer is not called at all, so callers must not depend on it for
// cleanup.
void IslandViewModel::loadExpandedContent(MotionTask *t, int g,
                                          std::function<void(bool)> answer)
{
    if (!isCurrent(*t, g)
        || (m_presentationPhase != Phase::expandingShell && m_presentationPhase != Phase::loadingContent)) {
        answer(false);
        return;
    }
    withoutAnimation([this]() {
        assign(m_presentationPhase, Phase::loadingContent, Property::presentationPhase);
        assign(m_shouldMountExpandedContent, true, Property::shouldMountExpandedContent);
        assign(m_contentRevealProgress, 1.0, Property::contentRevealProgress);
        assign(m_secondaryContentRevealProgress, 0.0, Property::secondaryContentRevealProgress);
        assign(m_visibleCardCount, 0, Property::visibleCardCount);
    });

    QPointer<IslandViewModel> self(this);
    auto stillLoading = [t, g](IslandViewModel *vm) {
        return vm->isCurrent(*t, g) && vm->m_presentationPhase == Phase::loadingContent;
    };
    // With full motion the waits add up to 0.08 + 0.05 + 0.24 = 0.37 s; with reduced motion to
    // 0.02 + 0.12 = 0.14 s.
    t->wait(m_reduceMotionEnabled ? 0.02 : 0.08, [self, t, answer, stillLoading]() {
        if (!self)
            return;
        if (!stillLoading(self)) {
            answer(false);
            return;
        }
        const int n = self->expandedVisualItemCount();
        auto finalAnswer = [self, answer, stillLoading]() {
            if (self)
                answer(stillLoading(self));
        };
        if (self->m_reduceMotionEnabled) {
            self->withAnimation(Animation::easeOut(0.12), [vm = self.data(), n]() {
                vm->assign(vm->m_secondaryContentRevealProgress, 1.0, Property::secondaryContentRevealProgress);
                vm->assign(vm->m_visibleCardCount, n, Property::visibleCardCount);
            });
            t->wait(0.12, finalAnswer);
            return;
        }
        // The first card leads and the others follow 0.05 s later: with four cards the count goes
        // 0, 1, 4.
        self->withAnimation(criticalSpring(0.22), [vm = self.data()]() {
            vm->assign(vm->m_visibleCardCount, 1, Property::visibleCardCount);
            vm->assign(vm->m_secondaryContentRevealProgress, 1.0, Property::secondaryContentRevealProgress);
        });
        t->wait(0.05, [self, t, answer, stillLoading, finalAnswer]() {
            if (!self)
                return;
            if (!stillLoading(self)) {
                answer(false);
                return;
            }
            // Counted afresh, since the number of items may have changed during the wait.
            const int count = self->expandedVisualItemCount();
            self->withAnimation(criticalSpring(0.26), [vm = self.data(), count]() {
                vm->assign(vm->m_visibleCardCount, count, Property::visibleCardCount);
            });
            t->wait(0.24, finalAnswer);
        });
    });
}

// Common end of the spring, keyframe and reversed paths. The shell values are assigned again
// because reverseContentReveal() does not set the shell state itself.
void IslandViewModel::finishExpandedPresentation(int generation)
{
    withoutAnimation([this]() {
        assign(m_usesOpeningKeyframes, false, Property::usesOpeningKeyframes);
        assign(m_shellAnimationState, IslandShellAnimationState::open(), Property::shellAnimationState);
        assign(m_openingMotionPhase, Motion::expanded, Property::openingMotionPhase);
        assign(m_presentationPhase, Phase::expanded, Property::presentationPhase);
    });
    scheduleExpandedRuntimeActivation(generation);
}

void IslandViewModel::scheduleExpandedRuntimeActivation(int g)
{
    // A pending activation carries an older number, so it is replaced rather than left to run.
    m_runtimeActivationTask.cancel();
    if (m_isExpandedRuntimeActive)
        return;
    startMotion(m_runtimeActivationTask, [g](QPointer<IslandViewModel> self, MotionTask *t) {
        t->wait(0.05, [self, t, g]() {
            // Both loadingContent and expanded are accepted; an island that started closing within
            // the 0.05 s does not get its runtime.
            if (!self || !self->isCurrent(*t, g) || !isContentShowing(self->m_presentationPhase))
                return;
            self->assign(self->m_isExpandedRuntimeActive, true, Property::isExpandedRuntimeActive);
            self->m_runtimeActivationTask.releaseIfHolding(t);
        });
    });
}

// Cancels the pending activation too, otherwise it could switch the runtime back on shortly after.
// The property is assigned only when it was active, since assign() notes a change even for an
// equal value.
void IslandViewModel::deactivateExpandedRuntime()
{
    m_runtimeActivationTask.cancel();
    if (m_isExpandedRuntimeActive)
        assign(m_isExpandedRuntimeActive, false, Property::isExpandedRuntimeActive);
}

// Brings back content that was being hidden. The phase goes straight to loadingContent and the
// reveal continues from the present progress values, without the staged cards of
// loadExpandedContent().
void IslandViewModel::reverseContentReveal()
{
    const int g = cancelPresentationTask();
    withoutAnimation([this]() {
        assign(m_shouldMountExpandedContent, true, Property::shouldMountExpandedContent);
        assign(m_presentationPhase, Phase::loadingContent, Property::presentationPhase);
        assign(m_openingMotionPhase, Motion::expanded, Property::openingMotionPhase);
    });
    const Animation reveal = m_reduceMotionEnabled ? Animation::easeOut(0.32) : criticalSpring(0.32);
    withAnimation(reveal, [this]() {
        assign(m_contentRevealProgress, 1.0, Property::contentRevealProgress);
        assign(m_secondaryContentRevealProgress, 1.0, Property::secondaryContentRevealProgress);
        assign(m_visibleCardCount, expandedVisualItemCount(), Property::visibleCardCount);
    });

    startMotion(m_presentationTask, [g](QPointer<IslandViewModel> self, MotionTask *t) {
        // Matches the 0.32 given to either reveal animation.
        t->wait(0.32, [self, t, g]() {
            if (!isStill(self, *t, g, Phase::loadingContent))
                return;
            self->finishExpandedPresentation(g);
        });
    });
}

// Only assigns values: it starts no task and sets no animation, so the caller decides how the
// changes appear and must continue the sequence. The shell counts as open already, with keyframes
// off, while the content is mounted but at zero. Leaving the phase at expandingShell lets
// loadExpandedContent() accept the next step.
void IslandViewModel::assignOpeningFromChooser()
{
    assign(m_presentationPhase, Phase::expandingShell, Property::presentationPhase);
    assign(m_hoverPin->m_hoverPhase, Hover::expanded, Property::hoverPhase);
    assign(m_compactContentRevealProgress, 0.0, Property::compactContentRevealProgress);
    assign(m_shellAnimationState, IslandShellAnimationState::open(), Property::shellAnimationState);
    assign(m_openingMotionPhase, Motion::expanded, Property::openingMotionPhase);
    assign(m_openingKeyframeStartState, IslandShellAnimationState::open(), Property::openingKeyframeStartState);
    assign(m_usesOpeningKeyframes, false, Property::usesOpeningKeyframes);
    assign(m_shouldMountExpandedContent, true, Property::shouldMountExpandedContent);
    assign(m_contentRevealProgress, 0.0, Property::contentRevealProgress);
    assign(m_secondaryContentRevealProgress, 0.0, Property::secondaryContentRevealProgress);
    assign(m_visibleCardCount, 0, Property::visibleCardCount);
    assign(m_tabTransitionCanvasSize, {}, Property::tabTransitionCanvasSize);
}
