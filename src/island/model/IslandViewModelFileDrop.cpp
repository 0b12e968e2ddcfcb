/*
 * Drives the chooser shown for a dragged file, as one timed sequence at a time held in the
 * file-drop task slot. Opening grows a shell from the capsule or the open island and then reveals
 * the items. From there the chooser shrinks to the capsule, grows again if a drag returns during
 * that shrinking, or turns into the open island on a chosen tab. A sequence notes the presentation
 * generation when it starts, and its later steps give up once that is stale. The dismissing and
 * pending flags tell a new call what is under way.
 */
#include "island/model/IslandViewModel.h"

#include "core/settings/IslandSettings.h"
#include "island/geometry/IslandFileDropLayout.h"
#include "island/model/IslandViewModelSupport.h"

// The file-drop chooser: opening it over the capsule or the open island,
// revealing its items, and closing it or restoring the island from it.

using namespace IslandViewModelSupport;

// ===========================================================================
// File-drop chooser

void IslandViewModel::beginFileDrop(const std::optional<QString> &previewName)
{
    cancelScheduledCollapse();
    m_isCameraHoverActive = false;
    m_capsuleExpandTask.cancel();
    assign(m_fileDropPreviewName, previewName, Property::fileDropPreviewName);

    // A drag that comes back while the chooser is up starts no second opening. It withdraws a
    // dismissal still waiting for the opening to end, and turns round one that is already running.
    if (m_isFileDropChooserVisible) {
        m_pendingFileDropDismissal = false;
        if (m_isFileDropDismissing)
            resumeFileDropChooser();
        return;
    }
    // The slot can be taken with no chooser visible: restoreIslandFromFileDrop() hides the chooser
    // before the island's content has loaded. A drag arriving in that gap gets no opening of its
    // own.
    if (!m_fileDropTransitionTask.isEmpty())
        return;

    // The start size comes from the present state and must be read before the assignments below
    // reset phase and scale. The open island gives its tab canvas, or the tab's content size when
    // no canvas is set. The capsule gives its scaled size, so 200 by 30 at scales 1.05 and 1.1
    // starts as 210 by 33.
    const bool wasOpen = isContentShowing(m_presentationPhase);
    QSizeF sourceSize;
    double sourceMorph = 0;
    if (wasOpen) {
        sourceSize = m_tabTransitionCanvasSize.value_or(contentSize(m_selectedTopTab));
        sourceMorph = 1;
    } else {
        sourceSize = QSizeF(m_compactCapsuleSize.width() * m_compactCapsuleScaleX,
                            m_compactCapsuleSize.height() * m_compactCapsuleScaleY);
        sourceMorph = 0;
    }

    const int g = cancelPresentationTask();
    m_tabCanvasTask.cancel();
    deactivateExpandedRuntime();
    setExpandedContentOverflowHeight(0);
    m_isFileDropDismissing = false;

    // Content of an open island stays mounted while the source shell fades, and is unmounted once
    // the opening time has passed. From the capsule there is nothing to keep, so the source shell
    // starts at zero opacity.
    const bool keepContent = wasOpen && m_shouldMountExpandedContent;
    const bool reduceMotion = m_reduceMotionEnabled;
    withoutAnimation([&]() {
        assign(m_fileDropOpeningSourceSize, sourceSize, Property::fileDropOpeningSourceSize);
        assign(m_fileDropOpeningSourceMorphProgress, sourceMorph, Property::fileDropOpeningSourceMorphProgress);
        assign(m_fileDropShellCanvasSize, IslandFileDropLayout::openingCanvasSize(sourceSize, m_settings.island().bounceLevel()),
               Property::fileDropShellCanvasSize);
        // With keyframes the shell takes its final values at once, and the source size and morph
        // published above give the starting point. With reduced motion there are no keyframes, so
        // the shell starts at the source and is eased to the chooser's size by the task.
        assign(m_fileDropShellSize, reduceMotion ? sourceSize : chooserSize, Property::fileDropShellSize);
        assign(m_fileDropShellMorphProgress, reduceMotion ? sourceMorph : 1.0, Property::fileDropShellMorphProgress);
        assign(m_fileDropContentOpacity, 0.0, Property::fileDropContentOpacity);
        assign(m_fileDropVisibleItemCount, 0, Property::fileDropVisibleItemCount);
        assign(m_fileDropSourceShellOpacity, keepContent ? 1.0 : 0.0, Property::fileDropSourceShellOpacity);
        assign(m_usesFileDropOpeningKeyframes, !reduceMotion, Property::usesFileDropOpeningKeyframes);
        // Tests the member just assigned: it already holds the new value, although its
        // announcement waits for the end of the block.
        if (m_usesFileDropOpeningKeyframes)
            assign(m_fileDropOpeningAnimationTrigger, m_fileDropOpeningAnimationTrigger + 1,
                   Property::fileDropOpeningAnimationTrigger);
        assign(m_isFileDropChooserVisible, true, Property::isFileDropChooserVisible);
        // The regular island state goes straight to fully open, without its own opening motion,
        // because the chooser's shell does the moving.
        assign(m_presentationPhase, Phase::expanded, Property::presentationPhase);
        assign(m_hoverPhase, Hover::expanded, Property::hoverPhase);
        assign(m_compactCapsuleScaleX, 1.0, Property::compactCapsuleScaleX);
        assign(m_compactCapsuleScaleY, 1.0, Property::compactCapsuleScaleY);
        assign(m_compactContentRevealProgress, 0.0, Property::compactContentRevealProgress);
        assign(m_shellAnimationState, IslandShellAnimationState::open(), Property::shellAnimationState);
        assign(m_openingMotionPhase, Motion::expanded, Property::openingMotionPhase);
        assign(m_openingKeyframeStartState, IslandShellAnimationState::open(), Property::openingKeyframeStartState);
        assign(m_usesOpeningKeyframes, false, Property::usesOpeningKeyframes);
        if (!keepContent)
            assign(m_shouldMountExpandedContent, false, Property::shouldMountExpandedContent);
    });

    const double opening = fileDropOpeningTime();
    auto task = newTask();
    m_fileDropTransitionTask.set(task);
    QPointer<IslandViewModel> self(this);
    MotionTask *t = task.get();
    // A file-drop sequence that stops on a stale generation frees its slot,
    // so that a later drag is not taken for an opening still under way.
    auto end = [self, t]() {
        if (self)
            self->m_fileDropTransitionTask.releaseIfHolding(t);
    };
    task->start([self, t, g, reduceMotion, opening, end]() {
        if (!self)
            return;
        if (!self->isCurrent(*t, g))
            return end();
        self->withAnimation(Animation::easeOut(0.12), [vm = self.data()]() {
            vm->assign(vm->m_fileDropSourceShellOpacity, 0.0, Property::fileDropSourceShellOpacity);
        });
        if (reduceMotion) {
            self->withAnimation(Animation::easeOut(opening), [vm = self.data()]() {
                vm->assign(vm->m_fileDropShellSize, chooserSize, Property::fileDropShellSize);
                vm->assign(vm->m_fileDropShellMorphProgress, 1.0, Property::fileDropShellMorphProgress);
            });
        }
        t->wait(opening, [self, t, g, end]() {
            if (!self)
                return;
            if (!self->isCurrent(*t, g))
                return end();
            // Puts the end values in place for both kinds of motion. Clearing the keyframe flag
            // also marks the opening as over: from here on finishFileDropInteraction() dismisses
            // directly instead of leaving a pending request.
            self->withoutAnimation([vm = self.data()]() {
                vm->assign(vm->m_shouldMountExpandedContent, false, Property::shouldMountExpandedContent);
                vm->assign(vm->m_fileDropShellSize, chooserSize, Property::fileDropShellSize);
                vm->assign(vm->m_fileDropShellMorphProgress, 1.0, Property::fileDropShellMorphProgress);
                vm->assign(vm->m_usesFileDropOpeningKeyframes, false, Property::usesFileDropOpeningKeyframes);
                vm->assign(vm->m_fileDropSourceShellOpacity, 0.0, Property::fileDropSourceShellOpacity);
            });
            // The drag ended while the keyframes were playing. The shell now has its full size, so
            // the postponed dismissal starts from a settled state and the items are not loaded.
            if (self->m_pendingFileDropDismissal) {
                self->m_pendingFileDropDismissal = false;
                end();
                self->dismissFileDropChooser();
                return;
            }
            self->loadFileDropContent(t->shared_from_this(), g, [end](bool) { end(); });
        });
    });
}

// Reveals the chooser's items and reports whether it was still visible and current at the end. A
// failed check answers false at once; if the view model is gone there is no answer. The answer
// takes about 0.08 + 0.05 + 0.05 + 0.32 = 0.5 s, or 0.02 + 0.12 = 0.14 s with reduced motion.
void IslandViewModel::loadFileDropContent(const std::shared_ptr<MotionTask> &task, int g,
                                          std::function<void(bool)> answer)
{
    MotionTask *t = task.get();
    auto shown = [t, g](IslandViewModel *vm) { return vm->isCurrent(*t, g) && vm->m_isFileDropChooserVisible; };
    if (!shown(this)) {
        answer(false);
        return;
    }
    // The content becomes opaque while no item is counted as visible, which leaves it to the count
    // to bring the items in.
    withoutAnimation([this]() {
        assign(m_fileDropContentOpacity, 1.0, Property::fileDropContentOpacity);
        assign(m_fileDropVisibleItemCount, 0, Property::fileDropVisibleItemCount);
    });

    QPointer<IslandViewModel> self(this);
    auto finalAnswer = [self, answer, shown]() {
        if (self)
            answer(shown(self));
    };
    t->wait(m_reduceMotionEnabled ? 0.02 : 0.08, [self, t, g, answer, shown, finalAnswer]() {
        if (!self)
            return;
        if (!shown(self)) {
            answer(false);
            return;
        }
        if (self->m_reduceMotionEnabled) {
            self->withAnimation(Animation::easeOut(0.12), [vm = self.data()]() {
                vm->assign(vm->m_fileDropVisibleItemCount, 3, Property::fileDropVisibleItemCount);
            });
            t->wait(0.12, finalAnswer);
            return;
        }
        self->revealFileDropItem(t, g, 1, answer);
    });
}

// The three items one by one, 50 ms apart; the content counts as fully shown
// 0.32 s after the third.
void IslandViewModel::revealFileDropItem(MotionTask *t, int g, int n, std::function<void(bool)> answer)
{
    auto shown = [t, g](IslandViewModel *vm) { return vm->isCurrent(*t, g) && vm->m_isFileDropChooserVisible; };
    // The caller has just made this check for the first item. The later ones come after a wait,
    // during which the chooser may have been closed or the sequence replaced.
    if (n > 1 && !shown(this)) {
        answer(false);
        return;
    }
    withAnimation(Animation::spring(0.34, 0.88, 0), [this, n]() {
        assign(m_fileDropVisibleItemCount, n, Property::fileDropVisibleItemCount);
    });
    QPointer<IslandViewModel> self(this);
    if (n == 3) {
        t->wait(0.32, [self, answer, shown]() {
            if (self)
                answer(shown(self));
        });
        return;
    }
    t->wait(0.05, [self, t, g, n, answer]() {
        if (self)
            self->revealFileDropItem(t, g, n + 1, answer);
    });
}

void IslandViewModel::updateFileDropTarget(std::optional<IslandFileDropTarget> target)
{
    // An assignment is announced even when the value is equal, so repeated reports of the same
    // target are stopped here.
    if (target == m_fileDropHoverTarget)
        return;
    withAnimation(Animation::easeOut(0.12), [&]() { assign(m_fileDropHoverTarget, target, Property::fileDropHoverTarget); });
}

// Ends the drag's part in the chooser. Target and preview name are cleared even when the pin then
// keeps the chooser open. An opening that still plays its keyframes is left to finish and finds
// the pending flag at its end; otherwise the dismissal starts at once.
void IslandViewModel::finishFileDropInteraction()
{
    if (!m_isFileDropChooserVisible && m_fileDropTransitionTask.isEmpty())
        return;
    cancelScheduledCollapse();
    withAnimation(Animation::easeOut(0.12), [this]() {
        assign(m_fileDropHoverTarget, {}, Property::fileDropHoverTarget);
        assign(m_fileDropPreviewName, {}, Property::fileDropPreviewName);
    });
    if (m_isPinned)
        return;
    if (m_usesFileDropOpeningKeyframes)
        m_pendingFileDropDismissal = true;
    else
        dismissFileDropChooser();
}

// Closes the chooser in three steps: the content fades for 0.08 s, the shell shrinks to the
// capsule for 0.26 s (0.16 s with reduced motion), then the collapsed state is put in place, about
// 0.34 s in all. A repeated call meanwhile does nothing, so the running sequence is not restarted.
void IslandViewModel::dismissFileDropChooser()
{
    if (m_isFileDropDismissing)
        return;
    // No chooser shell is left to shrink, so it is enough to stop the running sequences and clear
    // the flags.
    if (!m_isFileDropChooserVisible) {
        m_fileDropTransitionTask.cancel();
        m_isFileDropDismissing = false;
        m_pendingFileDropDismissal = false;
        cancelPresentationTask();
        return;
    }
    m_fileDropTransitionTask.cancel();
    m_isFileDropDismissing = true;
    m_pendingFileDropDismissal = false;
    const int g = cancelPresentationTask();
    deactivateExpandedRuntime();
    setExpandedContentOverflowHeight(0);
    // The shell has to follow the animated assignments below, not the opening keyframes.
    assign(m_usesFileDropOpeningKeyframes, false, Property::usesFileDropOpeningKeyframes);

    auto task = newTask();
    m_fileDropTransitionTask.set(task);
    QPointer<IslandViewModel> self(this);
    MotionTask *t = task.get();
    auto end = [self, t]() {
        if (self)
            self->m_fileDropTransitionTask.releaseIfHolding(t);
    };
    task->start([self, t, g, end]() {
        if (!self)
            return;
        self->withAnimation(Animation::easeOut(0.08), [vm = self.data()]() {
            vm->assign(vm->m_fileDropContentOpacity, 0.0, Property::fileDropContentOpacity);
        });
        t->wait(0.08, [self, t, g, end]() {
            if (!self)
                return;
            if (!self->isCurrent(*t, g))
                return end();
            self->assign(self->m_fileDropVisibleItemCount, 0, Property::fileDropVisibleItemCount);
            const bool reduceMotion = self->m_reduceMotionEnabled;
            self->withAnimation(reduceMotion ? Animation::easeOut(0.16) : criticalSpring(0.26),
                                [vm = self.data()]() {
                                    // The capsule size is read at this moment, so a change made
                                    // during the fade is already part of the target.
                                    vm->assign(vm->m_fileDropShellSize, vm->m_compactCapsuleSize,
                                               Property::fileDropShellSize);
                                    vm->assign(vm->m_fileDropShellMorphProgress, 0.0,
                                               Property::fileDropShellMorphProgress);
                                });
            t->wait(reduceMotion ? 0.16 : 0.26, [self, t, g, end]() {
                if (!self)
                    return;
                if (!self->isCurrent(*t, g))
                    return end();
                // The collapsed state and the hidden chooser are announced as one change, although
                // applyCollapsedState() has a block of its own. Announced apart, observers would
                // see a collapsed island with the chooser still visible.
                self->withoutAnimation([vm = self.data()]() {
                    vm->applyCollapsedState();
                    vm->assign(vm->m_fileDropRestorationTarget, {}, Property::fileDropRestorationTarget);
                    vm->assign(vm->m_fileDropHoverTarget, {}, Property::fileDropHoverTarget);
                    vm->assign(vm->m_fileDropPreviewName, {}, Property::fileDropPreviewName);
                    vm->assign(vm->m_fileDropVisibleItemCount, 0, Property::fileDropVisibleItemCount);
                    vm->assign(vm->m_fileDropSourceShellOpacity, 0.0, Property::fileDropSourceShellOpacity);
                    vm->assign(vm->m_isFileDropChooserVisible, false, Property::isFileDropChooserVisible);
                    vm->m_pendingFileDropDismissal = false;
                });
                self->m_isFileDropDismissing = false;
                end();
            });
        });
    });
}

// Turns a running dismissal round. The chooser stays visible until the dismissal's last step, so
// its shell can simply be sent back to full size, by a spring or an ease-out instead of the
// keyframes.
void IslandViewModel::resumeFileDropChooser()
{
    if (!m_isFileDropChooserVisible || !m_isFileDropDismissing)
        return;
    m_fileDropTransitionTask.cancel();
    m_isFileDropDismissing = false;
    const int g = cancelPresentationTask();
    withoutAnimation([this]() {
        assign(m_presentationPhase, Phase::expanded, Property::presentationPhase);
        assign(m_hoverPhase, Hover::expanded, Property::hoverPhase);
        assign(m_compactContentRevealProgress, 0.0, Property::compactContentRevealProgress);
        assign(m_shellAnimationState, IslandShellAnimationState::open(), Property::shellAnimationState);
        assign(m_openingMotionPhase, Motion::expanded, Property::openingMotionPhase);
        // The items may be half faded by now. They start again from none, and
        // loadFileDropContent() reveals them once the shell has grown back.
        assign(m_fileDropContentOpacity, 0.0, Property::fileDropContentOpacity);
        assign(m_fileDropVisibleItemCount, 0, Property::fileDropVisibleItemCount);
        assign(m_usesFileDropOpeningKeyframes, false, Property::usesFileDropOpeningKeyframes);
    });

    const double resume = fileDropResumeTime();
    auto task = newTask();
    m_fileDropTransitionTask.set(task);
    QPointer<IslandViewModel> self(this);
    MotionTask *t = task.get();
    auto end = [self, t]() {
        if (self)
            self->m_fileDropTransitionTask.releaseIfHolding(t);
    };
    task->start([self, t, g, resume, end]() {
        if (!self)
            return;
        const Animation grow = self->m_reduceMotionEnabled ? Animation::easeOut(resume) : criticalSpring(resume);
        self->withAnimation(grow, [vm = self.data()]() {
            vm->assign(vm->m_fileDropShellSize, chooserSize, Property::fileDropShellSize);
            vm->assign(vm->m_fileDropShellMorphProgress, 1.0, Property::fileDropShellMorphProgress);
        });
        t->wait(resume, [self, t, g, end]() {
            if (!self)
                return;
            if (!self->isCurrent(*t, g))
                return end();
            self->withoutAnimation([vm = self.data()]() {
                vm->assign(vm->m_usesFileDropOpeningKeyframes, false, Property::usesFileDropOpeningKeyframes);
                vm->assign(vm->m_shouldMountExpandedContent, false, Property::shouldMountExpandedContent);
            });
            self->loadFileDropContent(t->shared_from_this(), g, [end](bool) { end(); });
        });
    });
}

// Turns the chooser into the open island on the given tab: the items fade for 0.1 s, the shell
// takes that tab's size in 0.32 s (0.18 s with reduced motion), then the regular content takes
// over and loads. This also works during a dismissal, since the chooser is still visible then.
void IslandViewModel::restoreIslandFromFileDrop(IslandTopTab tab)
{
    if (!m_isFileDropChooserVisible)
        return;
    playHaptic();
    cancelScheduledCollapse();
    m_fileDropTransitionTask.cancel();
    // The flag has to go with the task it belonged to: left set, it would make a later
    // dismissFileDropChooser() return at once.
    m_isFileDropDismissing = false;
    m_pendingFileDropDismissal = false;
    assign(m_usesFileDropOpeningKeyframes, false, Property::usesFileDropOpeningKeyframes);

    const int g = cancelPresentationTask();
    const QSizeF size = contentSize(tab);
    withoutAnimation([&]() {
        assign(m_selectedTopTab, tab, Property::selectedTopTab);
        assign(m_fileDropHoverTarget, {}, Property::fileDropHoverTarget);
        assign(m_fileDropPreviewName, {}, Property::fileDropPreviewName);
        // Holds the tab while the chooser's shell changes size; the step that hands over to the
        // island clears it.
        assign(m_fileDropRestorationTarget, std::optional<IslandTopTab>(tab), Property::fileDropRestorationTarget);
    });

    auto task = newTask();
    m_fileDropTransitionTask.set(task);
    QPointer<IslandViewModel> self(this);
    MotionTask *t = task.get();
    auto end = [self, t]() {
        if (self)
            self->m_fileDropTransitionTask.releaseIfHolding(t);
    };
    task->start([self, t, g, size, end]() {
        if (!self)
            return;
        self->withAnimation(Animation::easeOut(0.10), [vm = self.data()]() {
            vm->assign(vm->m_fileDropContentOpacity, 0.0, Property::fileDropContentOpacity);
        });
        t->wait(0.1, [self, t, g, size, end]() {
            if (!self)
                return;
            if (!self->isCurrent(*t, g))
                return end();
            self->assign(self->m_fileDropVisibleItemCount, 0, Property::fileDropVisibleItemCount);
            const bool reduceMotion = self->m_reduceMotionEnabled;
            self->withAnimation(reduceMotion ? Animation::easeOut(0.18) : criticalSpring(0.32),
                                [vm = self.data(), size]() {
                                    vm->assign(vm->m_fileDropShellSize, size, Property::fileDropShellSize);
                                    vm->assign(vm->m_fileDropShellMorphProgress, 1.0,
                                               Property::fileDropShellMorphProgress);
                                });
            t->wait(reduceMotion ? 0.18 : 0.32, [self, t, g, end]() {
                if (!self)
                    return;
                if (!self->isCurrent(*t, g))
                    return end();
                self->withoutAnimation([vm = self.data()]() {
                    // The hand-over is announced as one step, so observers do not see the chooser
                    // gone before the island's content is mounted. The phase is expandingShell and
                    // the reveal values start at zero because that content has yet to load.
                    vm->assign(vm->m_presentationPhase, Phase::expandingShell, Property::presentationPhase);
                    vm->assign(vm->m_hoverPhase, Hover::expanded, Property::hoverPhase);
                    vm->assign(vm->m_compactContentRevealProgress, 0.0, Property::compactContentRevealProgress);
                    vm->assign(vm->m_shellAnimationState, IslandShellAnimationState::open(),
                               Property::shellAnimationState);
                    vm->assign(vm->m_openingMotionPhase, Motion::expanded, Property::openingMotionPhase);
                    vm->assign(vm->m_openingKeyframeStartState, IslandShellAnimationState::open(),
                               Property::openingKeyframeStartState);
                    vm->assign(vm->m_usesOpeningKeyframes, false, Property::usesOpeningKeyframes);
                    vm->assign(vm->m_shouldMountExpandedContent, true, Property::shouldMountExpandedContent);
                    vm->assign(vm->m_contentRevealProgress, 0.0, Property::contentRevealProgress);
                    vm->assign(vm->m_secondaryContentRevealProgress, 0.0, Property::secondaryContentRevealProgress);
                    vm->assign(vm->m_visibleCardCount, 0, Property::visibleCardCount);
                    vm->assign(vm->m_tabTransitionCanvasSize, {}, Property::tabTransitionCanvasSize);
                    vm->assign(vm->m_fileDropRestorationTarget, {}, Property::fileDropRestorationTarget);
                    vm->assign(vm->m_fileDropSourceShellOpacity, 0.0, Property::fileDropSourceShellOpacity);
                    vm->assign(vm->m_isFileDropChooserVisible, false, Property::isFileDropChooserVisible);
                });
                self->loadExpandedContent(t->shared_from_this(), g, [self, t, g, end](bool ok) {
                    if (!self)
                        return;
                    // The phase becomes expanded only on a good answer that is still current. The
                    // runtime is scheduled after that, under this sequence's generation.
                    if (ok && self->isCurrent(*t, g)) {
                        self->withoutAnimation([vm = self.data()]() {
                            vm->assign(vm->m_usesOpeningKeyframes, false, Property::usesOpeningKeyframes);
                            vm->assign(vm->m_shellAnimationState, IslandShellAnimationState::open(),
                                       Property::shellAnimationState);
                            vm->assign(vm->m_openingMotionPhase, Motion::expanded, Property::openingMotionPhase);
                            vm->assign(vm->m_presentationPhase, Phase::expanded, Property::presentationPhase);
                        });
                        self->scheduleExpandedRuntimeActivation(g);
                    }
                    // Needed after a failed load too: the chooser is hidden by now, and a slot
                    // still held would make beginFileDrop() turn new drags away.
                    end();
                });
            });
        });
    });
}
