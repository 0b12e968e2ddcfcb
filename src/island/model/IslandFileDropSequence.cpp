/*
 * Runs the file-drop chooser through four timed sequences: opening, closing, growing again and
 * restoring the open island. They share one slot, m_fileDropTransitionTask, so starting one means
 * cancelling or having finished another, and each carries a generation number from the host that
 * goesOn() checks after the sequence's own waits. Opening and growing again both end in
 * loadFileDropContent(), which reveals the items; closing ends in the host's collapsed state and
 * restoring in its open island. A drag that ends during the opening keyframes only sets
 * m_pendingFileDropDismissal, which the opening acts on once its wait is over.
 */
#include "island/model/IslandFileDropSequence.h"

#include "core/settings/IslandSettings.h"
#include "island/geometry/IslandFileDropLayout.h"
#include "island/model/IslandModelParts.h"
#include "island/model/IslandMotionTiming.h"
#include "island/model/IslandViewModelSupport.h"

using namespace IslandViewModelSupport;

IslandFileDropSequence::IslandFileDropSequence(IslandFileDropHost &host)
    : m_host(host)
{
}

// Reduced motion uses a fixed 0.18 s whatever the open speed is. In that case beginFileDrop() uses
// this one number for both the shell's animation and the wait after it, so the two end together.
double IslandFileDropSequence::fileDropOpeningTime() const
{
    const double opening = IslandMotionTiming::fileDropOpeningDuration(m_host.settings().island().openSpeed());
    return m_host.reduceMotionEnabled() ? 0.18 : opening;
}

// Growing again uses no keyframes, so it takes the island's ordinary opening duration as the
// length of its spring. The wait that follows has the same length.
double IslandFileDropSequence::fileDropResumeTime() const
{
    const double opening = IslandMotionTiming::openingDuration(m_host.settings().island().openSpeed());
    return m_host.reduceMotionEnabled() ? 0.18 : opening;
}

// The callback holds a QPointer, so it may still be called after the sequence has been destroyed.
// Passing the task keeps a late call from freeing a slot that a newer task has taken.
std::function<void()> IslandFileDropSequence::taskEnd(Self self, MotionTask *t)
{
    return [self, t]() {
        if (self)
            self->m_fileDropTransitionTask.releaseIfHolding(t);
    };
}

// Static, so that it can be called with a null `self`. The null check must come first, because
// both the host and the slot are reached through `self`.
bool IslandFileDropSequence::goesOn(const Self &self, MotionTask *t, int g)
{
    if (!self)
        return false;
    if (self->m_host.isCurrent(*t, g))
        return true;
    self->m_fileDropTransitionTask.releaseIfHolding(t);
    return false;
}

// Unlike goesOn() this frees nothing. The callers pass the result to their `answer` callback, and
// that callback releases the slot.
bool IslandFileDropSequence::isShownBy(const MotionTask &t, int g) const
{
    return m_host.isCurrent(t, g) && m_isFileDropChooserVisible;
}

// Opens no animation scope of its own, so the caller decides how the details go:
// finishFileDropInteraction() clears them over 0.12 s, closing and restoring do so without
// animation.
void IslandFileDropSequence::clearDragDetails()
{
    m_host.assign(m_fileDropHoverTarget, {}, Property::fileDropHoverTarget);
    m_host.assign(m_fileDropPreviewName, {}, Property::fileDropPreviewName);
}

// The pending flag has to go as well: beginFileDrop() does not clear it when it opens a new
// chooser, so a leftover one would close that chooser as soon as its opening ended.
void IslandFileDropSequence::resetForIslandDisabled()
{
    m_fileDropTransitionTask.cancel();
    m_isFileDropDismissing = false;
    m_pendingFileDropDismissal = false;
}

// Shell size, morph progress and content opacity keep their last values here. That does no harm,
// because beginFileDrop() assigns them anew before it shows the chooser again.
void IslandFileDropSequence::assignClosedForIslandDisabled()
{
    m_host.assign(m_isFileDropChooserVisible, false, Property::isFileDropChooserVisible);
    m_host.assign(m_fileDropHoverTarget, {}, Property::fileDropHoverTarget);
    m_host.assign(m_fileDropPreviewName, {}, Property::fileDropPreviewName);
    m_host.assign(m_fileDropRestorationTarget, {}, Property::fileDropRestorationTarget);
    m_host.assign(m_fileDropVisibleItemCount, 0, Property::fileDropVisibleItemCount);
    m_host.assign(m_fileDropSourceShellOpacity, 0.0, Property::fileDropSourceShellOpacity);
    m_host.assign(m_usesFileDropOpeningKeyframes, false, Property::usesFileDropOpeningKeyframes);
}

// ===========================================================================
// Opening the chooser

void IslandFileDropSequence::beginFileDrop(const std::optional<QString> &previewName)
{
    m_host.stopHoverRulesForDrag();
    m_host.assign(m_fileDropPreviewName, previewName, Property::fileDropPreviewName);

    // A drag that returns while the chooser is up withdraws a noted close or reverses a running
    // one. A chooser that is simply open stays as it is, with the new preview name.
    if (m_isFileDropChooserVisible) {
        m_pendingFileDropDismissal = false;
        if (m_isFileDropDismissing)
            resumeFileDropChooser();
        return;
    }
    // The slot can be held while the chooser is already hidden: restoreIslandFromFileDrop() keeps
    // it until revealOpenIsland() reports its end. A drag that arrives in between opens nothing.
    if (!m_fileDropTransitionTask.isEmpty())
        return;

    // Read before suspendOpenIsland(), so that nothing it changes can alter the starting point.
    // Morph progress is 1 for the open island and 0 for the capsule.
    const bool wasOpen = m_host.isContentShowing();
    const QSizeF sourceSize = wasOpen ? m_host.openIslandSize() : m_host.capsuleShownSize();
    const double sourceMorph = wasOpen ? 1 : 0;

    const int g = m_host.suspendOpenIsland(true);
    m_isFileDropDismissing = false;

    // The old content stays behind the chooser only if the island was open and its content is
    // still mounted after the suspension. The source shell then starts at opacity 1 and is faded
    // out by the task below.
    const bool keepContent = wasOpen && m_host.isExpandedContentMounted();
    const bool reduceMotion = m_host.reduceMotionEnabled();
    IslandFileDropHost &vm = m_host;
    // The starting state is set in one step without animation. With keyframes the shell already
    // holds its final size and morph, and the source values tell where the opening starts. With
    // reduced motion the shell holds the source values and the task below animates it to the
    // chooser size.
    vm.withoutAnimation([&]() {
        vm.assign(m_fileDropOpeningSourceSize, sourceSize, Property::fileDropOpeningSourceSize);
        vm.assign(m_fileDropOpeningSourceMorphProgress, sourceMorph, Property::fileDropOpeningSourceMorphProgress);
        vm.assign(m_fileDropShellCanvasSize,
                  IslandFileDropLayout::openingCanvasSize(sourceSize, vm.settings().island().bounceLevel()),
                  Property::fileDropShellCanvasSize);
        vm.assign(m_fileDropShellSize, reduceMotion ? sourceSize : chooserSize, Property::fileDropShellSize);
        vm.assign(m_fileDropShellMorphProgress, reduceMotion ? sourceMorph : 1.0, Property::fileDropShellMorphProgress);
        vm.assign(m_fileDropContentOpacity, 0.0, Property::fileDropContentOpacity);
        vm.assign(m_fileDropVisibleItemCount, 0, Property::fileDropVisibleItemCount);
        vm.assign(m_fileDropSourceShellOpacity, keepContent ? 1.0 : 0.0, Property::fileDropSourceShellOpacity);
        vm.assign(m_usesFileDropOpeningKeyframes, !reduceMotion, Property::usesFileDropOpeningKeyframes);
        // Reads the flag assigned just above. The counter grows with each keyframed opening, for
        // example from 0 to 1 and then to 2, so that a repeated opening still shows up as a change
        // of value.
        if (m_usesFileDropOpeningKeyframes)
            vm.assign(m_fileDropOpeningAnimationTrigger, m_fileDropOpeningAnimationTrigger + 1,
                      Property::fileDropOpeningAnimationTrigger);
        vm.assign(m_isFileDropChooserVisible, true, Property::isFileDropChooserVisible);
        vm.assignShownBehindChooser(keepContent);
    });

    const double opening = fileDropOpeningTime();
    startMotionTask(this, m_fileDropTransitionTask, [g, reduceMotion, opening](Self self, MotionTask *t) {
        if (!goesOn(self, t, g))
            return;
        IslandFileDropSequence &drop = *self;
        IslandFileDropHost &vm = drop.m_host;
        vm.withAnimation(Animation::easeOut(0.12), [&]() {
            vm.assign(drop.m_fileDropSourceShellOpacity, 0.0, Property::fileDropSourceShellOpacity);
        });
        if (reduceMotion) {
            vm.withAnimation(Animation::easeOut(opening), [&]() {
                vm.assign(drop.m_fileDropShellSize, chooserSize, Property::fileDropShellSize);
                vm.assign(drop.m_fileDropShellMorphProgress, 1.0, Property::fileDropShellMorphProgress);
            });
        }
        t->wait(opening, [self, t, g]() {
            if (!goesOn(self, t, g))
                return;
            IslandFileDropSequence &drop = *self;
            IslandFileDropHost &vm = drop.m_host;
            // The old content is unmounted only now, after the chooser has had its full opening
            // time. With the keyframes flag off, a drag that ends from here on closes the chooser
            // directly instead of noting it for later.
            vm.withoutAnimation([&]() {
                vm.assignExpandedContentUnmounted();
                vm.assign(drop.m_fileDropShellSize, chooserSize, Property::fileDropShellSize);
                vm.assign(drop.m_fileDropShellMorphProgress, 1.0, Property::fileDropShellMorphProgress);
                vm.assign(drop.m_usesFileDropOpeningKeyframes, false, Property::usesFileDropOpeningKeyframes);
                vm.assign(drop.m_fileDropSourceShellOpacity, 0.0, Property::fileDropSourceShellOpacity);
            });
            // The drag ended while the keyframes ran, so the close it asked for starts here and
            // the items are never loaded.
            if (drop.m_pendingFileDropDismissal) {
                drop.m_pendingFileDropDismissal = false;
                drop.m_fileDropTransitionTask.releaseIfHolding(t);
                drop.dismissFileDropChooser();
                return;
            }
            // The slot stays held while the items appear. Either answer releases it, so the bool
            // is not needed here.
            const auto end = taskEnd(self, t);
            drop.loadFileDropContent(t, g, [end](bool) { end(); });
        });
    });
}

// Answers true once the items are shown and the task is still current, and false as soon as it
// finds that it no longer counts. If the sequence is destroyed meanwhile, no answer comes. With
// reduced motion the three items appear together after 0.02 s and the answer follows 0.12 s later.
void IslandFileDropSequence::loadFileDropContent(MotionTask *t, int g, std::function<void(bool)> answer)
{
    if (!isShownBy(*t, g)) {
        answer(false);
        return;
    }
    // The opacity goes to 1 while the item count is 0, so what appears from here on depends on the
    // count alone.
    m_host.withoutAnimation([&]() {
        m_host.assign(m_fileDropContentOpacity, 1.0, Property::fileDropContentOpacity);
        m_host.assign(m_fileDropVisibleItemCount, 0, Property::fileDropVisibleItemCount);
    });

    Self self(this);
    // Checks once more at the end, because the chooser may have been closed or the task replaced
    // during the last wait.
    auto finalAnswer = [self, t, g, answer]() {
        if (self)
            answer(self->isShownBy(*t, g));
    };
    t->wait(m_host.reduceMotionEnabled() ? 0.02 : 0.08, [self, t, g, answer, finalAnswer]() {
        if (!self)
            return;
        if (!self->isShownBy(*t, g)) {
            answer(false);
            return;
        }
        IslandFileDropSequence &drop = *self;
        IslandFileDropHost &vm = drop.m_host;
        if (vm.reduceMotionEnabled()) {
            vm.withAnimation(Animation::easeOut(0.12), [&]() {
                vm.assign(drop.m_fileDropVisibleItemCount, 3, Property::fileDropVisibleItemCount);
            });
            t->wait(0.12, finalAnswer);
            return;
        }
        drop.revealFileDropItem(t, g, 1, answer);
    });
}

// The three items one by one, 50 ms apart; the content counts as fully shown
// 0.32 s after the third.
void IslandFileDropSequence::revealFileDropItem(MotionTask *t, int g, int n, std::function<void(bool)> answer)
{
    // The first item needs no check, since loadFileDropContent() has just made it. Later items
    // come after a wait, in which the chooser may have gone.
    if (n > 1 && !isShownBy(*t, g)) {
        answer(false);
        return;
    }
    m_host.withAnimation(Animation::spring(0.34, 0.88, 0), [&]() {
        m_host.assign(m_fileDropVisibleItemCount, n, Property::fileDropVisibleItemCount);
    });
    Self self(this);
    // The third item ends the chain. Counted from the start of loadFileDropContent(), the items
    // appear at 0.08, 0.13 and 0.18 s, and the answer comes at 0.50 s.
    if (n == 3) {
        t->wait(0.32, [self, t, g, answer]() {
            if (self)
                answer(self->isShownBy(*t, g));
        });
        return;
    }
    t->wait(0.05, [self, t, g, n, answer]() {
        if (self)
            self->revealFileDropItem(t, g, n + 1, answer);
    });
}

// ===========================================================================
// The drag moves and ends

void IslandFileDropSequence::updateFileDropTarget(std::optional<IslandFileDropTarget> target)
{
    // Repeated moves over the same target stop here, so they do not start the 0.12 s animation
    // again.
    if (target == m_fileDropHoverTarget)
        return;
    m_host.withAnimation(Animation::easeOut(0.12), [&]() {
        m_host.assign(m_fileDropHoverTarget, target, Property::fileDropHoverTarget);
    });
}

void IslandFileDropSequence::finishFileDropInteraction()
{
    if (!m_isFileDropChooserVisible && m_fileDropTransitionTask.isEmpty())
        return;
    m_host.cancelScheduledCollapse();
    m_host.withAnimation(Animation::easeOut(0.12), [this]() { clearDragDetails(); });
    // A pinned chooser stays open with its drag details cleared. togglePin() asks for it to close
    // when the pin is released.
    if (m_host.isPinned())
        return;
    // The close is put off only while keyframes run. With reduced motion the flag is off, so a
    // drag that ends in the middle of the opening closes the chooser at once.
    if (m_usesFileDropOpeningKeyframes)
        m_pendingFileDropDismissal = true;
    else
        dismissFileDropChooser();
}

// ===========================================================================
// Closing, growing again, restoring the island

void IslandFileDropSequence::dismissFileDropChooser()
{
    // A second request must not restart a close that is already under way.
    if (m_isFileDropDismissing)
        return;
    if (!m_isFileDropChooserVisible) {
        m_fileDropTransitionTask.cancel();
        m_isFileDropDismissing = false;
        m_pendingFileDropDismissal = false;
        m_host.cancelPresentationTask();
        return;
    }
    m_fileDropTransitionTask.cancel();
    // Stays true until the chooser is hidden. beginFileDrop() relies on it to tell a closing
    // chooser, which it grows again, from one that is simply open.
    m_isFileDropDismissing = true;
    m_pendingFileDropDismissal = false;
    const int g = m_host.suspendOpenIsland(false);
    m_host.assign(m_usesFileDropOpeningKeyframes, false, Property::usesFileDropOpeningKeyframes);

    startMotionTask(this, m_fileDropTransitionTask, [g](Self self, MotionTask *t) {
        if (!self)
            return;
        IslandFileDropSequence &drop = *self;
        IslandFileDropHost &vm = drop.m_host;
        vm.withAnimation(Animation::easeOut(0.08), [&]() {
            vm.assign(drop.m_fileDropContentOpacity, 0.0, Property::fileDropContentOpacity);
        });
        // The shell shrinks only after the content has faded. Closing takes 0.08 + 0.26 = 0.34 s,
        // or 0.08 + 0.16 = 0.24 s with reduced motion.
        t->wait(0.08, [self, t, g]() {
            if (!goesOn(self, t, g))
                return;
            IslandFileDropSequence &drop = *self;
            IslandFileDropHost &vm = drop.m_host;
            // The count drops only now that the content opacity has reached 0, so the items do not
            // visibly vanish one step early.
            vm.assign(drop.m_fileDropVisibleItemCount, 0, Property::fileDropVisibleItemCount);
            const bool reduceMotion = vm.reduceMotionEnabled();
            vm.withAnimation(reduceMotion ? Animation::easeOut(0.16) : criticalSpring(0.26), [&]() {
                // The capsule size is read when the shrinking starts, so a size that changed
                // during the fade is still met.
                vm.assign(drop.m_fileDropShellSize, vm.capsuleSize(), Property::fileDropShellSize);
                vm.assign(drop.m_fileDropShellMorphProgress, 0.0, Property::fileDropShellMorphProgress);
            });
            t->wait(reduceMotion ? 0.16 : 0.26, [self, t, g]() {
                if (!goesOn(self, t, g))
                    return;
                IslandFileDropSequence &drop = *self;
                IslandFileDropHost &vm = drop.m_host;
                // The collapsed state and the hiding of the chooser belong to one step, so the
                // capsule takes over exactly when the shell goes.
                vm.withoutAnimation([&]() {
                    vm.applyCollapsedState();
                    vm.assign(drop.m_fileDropRestorationTarget, {}, Property::fileDropRestorationTarget);
                    drop.clearDragDetails();
                    vm.assign(drop.m_fileDropVisibleItemCount, 0, Property::fileDropVisibleItemCount);
                    vm.assign(drop.m_fileDropSourceShellOpacity, 0.0, Property::fileDropSourceShellOpacity);
                    vm.assign(drop.m_isFileDropChooserVisible, false, Property::isFileDropChooserVisible);
                    drop.m_pendingFileDropDismissal = false;
                });
                drop.m_isFileDropDismissing = false;
                drop.m_fileDropTransitionTask.releaseIfHolding(t);
            });
        });
    });
}

// Cancels the closing and runs the shell back to the chooser size. The items start over from
// hidden, because the closing may already have faded them or reset their count.
void IslandFileDropSequence::resumeFileDropChooser()
{
    if (!m_isFileDropChooserVisible || !m_isFileDropDismissing)
        return;
    m_fileDropTransitionTask.cancel();
    m_isFileDropDismissing = false;
    const int g = m_host.cancelPresentationTask();
    // Shell size and morph are left out of this reset, so the growth starts from wherever the
    // closing had brought them.
    m_host.withoutAnimation([&]() {
        m_host.assignResumedBehindChooser();
        m_host.assign(m_fileDropContentOpacity, 0.0, Property::fileDropContentOpacity);
        m_host.assign(m_fileDropVisibleItemCount, 0, Property::fileDropVisibleItemCount);
        m_host.assign(m_usesFileDropOpeningKeyframes, false, Property::usesFileDropOpeningKeyframes);
    });

    const double resume = fileDropResumeTime();
    startMotionTask(this, m_fileDropTransitionTask, [g, resume](Self self, MotionTask *t) {
        if (!self)
            return;
        IslandFileDropSequence &drop = *self;
        IslandFileDropHost &vm = drop.m_host;
        const Animation grow = vm.reduceMotionEnabled() ? Animation::easeOut(resume) : criticalSpring(resume);
        vm.withAnimation(grow, [&]() {
            vm.assign(drop.m_fileDropShellSize, chooserSize, Property::fileDropShellSize);
            vm.assign(drop.m_fileDropShellMorphProgress, 1.0, Property::fileDropShellMorphProgress);
        });
        t->wait(resume, [self, t, g]() {
            if (!goesOn(self, t, g))
                return;
            IslandFileDropSequence &drop = *self;
            IslandFileDropHost &vm = drop.m_host;
            vm.withoutAnimation([&]() {
                vm.assign(drop.m_usesFileDropOpeningKeyframes, false, Property::usesFileDropOpeningKeyframes);
                vm.assignExpandedContentUnmounted();
            });
            const auto end = taskEnd(self, t);
            drop.loadFileDropContent(t, g, [end](bool) { end(); });
        });
    });
}

// Also works on a chooser that is closing: the closing task is cancelled and its flags are dropped
// before the new sequence starts.
void IslandFileDropSequence::restoreIslandFromFileDrop(IslandTopTab tab)
{
    if (!m_isFileDropChooserVisible)
        return;
    m_host.playHaptic();
    m_host.cancelScheduledCollapse();
    m_fileDropTransitionTask.cancel();
    m_isFileDropDismissing = false;
    m_pendingFileDropDismissal = false;
    m_host.assign(m_usesFileDropOpeningKeyframes, false, Property::usesFileDropOpeningKeyframes);

    const int g = m_host.cancelPresentationTask();
    // Worked out once for the chosen tab and carried by value through the waits, so the shell
    // heads for this size even if the tab's size changes meanwhile.
    const QSizeF size = m_host.contentSize(tab);
    m_host.withoutAnimation([&]() {
        m_host.assignSelectedTab(tab);
        clearDragDetails();
        m_host.assign(m_fileDropRestorationTarget, std::optional<IslandTopTab>(tab),
                      Property::fileDropRestorationTarget);
    });

    startMotionTask(this, m_fileDropTransitionTask, [g, size](Self self, MotionTask *t) {
        if (!self)
            return;
        IslandFileDropSequence &drop = *self;
        IslandFileDropHost &vm = drop.m_host;
        vm.withAnimation(Animation::easeOut(0.10), [&]() {
            vm.assign(drop.m_fileDropContentOpacity, 0.0, Property::fileDropContentOpacity);
        });
        // Same order as in closing: fade first, then move the shell. Restoring takes 0.10 + 0.32 =
        // 0.42 s, or 0.10 + 0.18 = 0.28 s with reduced motion, before the island's own reveal
        // begins.
        t->wait(0.1, [self, t, g, size]() {
            if (!goesOn(self, t, g))
                return;
            IslandFileDropSequence &drop = *self;
            IslandFileDropHost &vm = drop.m_host;
            vm.assign(drop.m_fileDropVisibleItemCount, 0, Property::fileDropVisibleItemCount);
            const bool reduceMotion = vm.reduceMotionEnabled();
            vm.withAnimation(reduceMotion ? Animation::easeOut(0.18) : criticalSpring(0.32), [&]() {
                vm.assign(drop.m_fileDropShellSize, size, Property::fileDropShellSize);
                // Usually 1 already, but an interrupted close may have set it to 0, the capsule's
                // value.
                vm.assign(drop.m_fileDropShellMorphProgress, 1.0, Property::fileDropShellMorphProgress);
            });
            t->wait(reduceMotion ? 0.18 : 0.32, [self, t, g]() {
                if (!goesOn(self, t, g))
                    return;
                IslandFileDropSequence &drop = *self;
                IslandFileDropHost &vm = drop.m_host;
                // The island is marked as opening in the same step that hides the chooser, so no
                // state with neither of them is announced in between.
                vm.withoutAnimation([&]() {
                    vm.assignOpeningFromChooser();
                    vm.assign(drop.m_fileDropRestorationTarget, {}, Property::fileDropRestorationTarget);
                    vm.assign(drop.m_fileDropSourceShellOpacity, 0.0, Property::fileDropSourceShellOpacity);
                    vm.assign(drop.m_isFileDropChooserVisible, false, Property::isFileDropChooserVisible);
                });
                // The host gets the release of the slot as its end callback, so the slot stays
                // taken until the reveal is over.
                vm.revealOpenIsland(t, g, taskEnd(self, t));
            });
        });
    });
}
