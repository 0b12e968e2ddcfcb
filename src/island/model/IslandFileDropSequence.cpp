#include "island/model/IslandFileDropSequence.h"

#include "core/settings/IslandSettings.h"
#include "island/geometry/IslandFileDropLayout.h"
#include "island/model/IslandMotionTiming.h"
#include "island/model/IslandViewModel.h"
#include "island/model/IslandViewModelSupport.h"

using namespace IslandViewModelSupport;

IslandFileDropSequence::IslandFileDropSequence(IslandViewModel &viewModel)
    : m_viewModel(viewModel)
{
}

double IslandFileDropSequence::fileDropOpeningTime() const
{
    const double opening = IslandMotionTiming::fileDropOpeningDuration(m_viewModel.m_settings.island().openSpeed());
    return m_viewModel.m_reduceMotionEnabled ? 0.18 : opening;
}

double IslandFileDropSequence::fileDropResumeTime() const
{
    const double opening = IslandMotionTiming::openingDuration(m_viewModel.m_settings.island().openSpeed());
    return m_viewModel.m_reduceMotionEnabled ? 0.18 : opening;
}

std::function<void()> IslandFileDropSequence::taskEnd(QPointer<IslandViewModel> self, MotionTask *t)
{
    return [self, t]() {
        if (self)
            self->m_fileDrop->m_fileDropTransitionTask.releaseIfHolding(t);
    };
}

bool IslandFileDropSequence::goesOn(const QPointer<IslandViewModel> &self, MotionTask *t, int g)
{
    if (!self)
        return false;
    if (self->isCurrent(*t, g))
        return true;
    self->m_fileDrop->m_fileDropTransitionTask.releaseIfHolding(t);
    return false;
}

void IslandFileDropSequence::clearDragDetails()
{
    m_viewModel.assign(m_fileDropHoverTarget, {}, Property::fileDropHoverTarget);
    m_viewModel.assign(m_fileDropPreviewName, {}, Property::fileDropPreviewName);
}

void IslandFileDropSequence::resetForIslandDisabled()
{
    m_fileDropTransitionTask.cancel();
    m_isFileDropDismissing = false;
    m_pendingFileDropDismissal = false;
}

// ===========================================================================
// Opening the chooser

void IslandFileDropSequence::beginFileDrop(const std::optional<QString> &previewName)
{
    IslandViewModel &vm = m_viewModel;
    vm.m_hoverPin->cancelScheduledCollapse();
    vm.m_hoverPin->m_isCameraHoverActive = false;
    vm.m_hoverPin->m_capsuleExpandTask.cancel();
    vm.assign(m_fileDropPreviewName, previewName, Property::fileDropPreviewName);

    if (m_isFileDropChooserVisible) {
        m_pendingFileDropDismissal = false;
        if (m_isFileDropDismissing)
            resumeFileDropChooser();
        return;
    }
    if (!m_fileDropTransitionTask.isEmpty())
        return;

    const bool wasOpen = isContentShowing(vm.m_presentationPhase);
    QSizeF sourceSize;
    double sourceMorph = 0;
    if (wasOpen) {
        sourceSize = vm.m_tabTransitionCanvasSize.value_or(vm.contentSize(vm.m_selectedTopTab));
        sourceMorph = 1;
    } else {
        sourceSize = QSizeF(vm.m_capsule->m_compactCapsuleSize.width() * vm.m_hoverPin->m_compactCapsuleScaleX,
                            vm.m_capsule->m_compactCapsuleSize.height() * vm.m_hoverPin->m_compactCapsuleScaleY);
        sourceMorph = 0;
    }

    const int g = vm.cancelPresentationTask();
    vm.m_tabCanvasTask.cancel();
    vm.deactivateExpandedRuntime();
    vm.setExpandedContentOverflowHeight(0);
    m_isFileDropDismissing = false;

    const bool keepContent = wasOpen && vm.m_shouldMountExpandedContent;
    const bool reduceMotion = vm.m_reduceMotionEnabled;
    vm.withoutAnimation([&]() {
        vm.assign(m_fileDropOpeningSourceSize, sourceSize, Property::fileDropOpeningSourceSize);
        vm.assign(m_fileDropOpeningSourceMorphProgress, sourceMorph, Property::fileDropOpeningSourceMorphProgress);
        vm.assign(m_fileDropShellCanvasSize,
                  IslandFileDropLayout::openingCanvasSize(sourceSize, vm.m_settings.island().bounceLevel()),
                  Property::fileDropShellCanvasSize);
        vm.assign(m_fileDropShellSize, reduceMotion ? sourceSize : chooserSize, Property::fileDropShellSize);
        vm.assign(m_fileDropShellMorphProgress, reduceMotion ? sourceMorph : 1.0, Property::fileDropShellMorphProgress);
        vm.assign(m_fileDropContentOpacity, 0.0, Property::fileDropContentOpacity);
        vm.assign(m_fileDropVisibleItemCount, 0, Property::fileDropVisibleItemCount);
        vm.assign(m_fileDropSourceShellOpacity, keepContent ? 1.0 : 0.0, Property::fileDropSourceShellOpacity);
        vm.assign(m_usesFileDropOpeningKeyframes, !reduceMotion, Property::usesFileDropOpeningKeyframes);
        if (m_usesFileDropOpeningKeyframes)
            vm.assign(m_fileDropOpeningAnimationTrigger, m_fileDropOpeningAnimationTrigger + 1,
                      Property::fileDropOpeningAnimationTrigger);
        vm.assign(m_isFileDropChooserVisible, true, Property::isFileDropChooserVisible);
        vm.assign(vm.m_presentationPhase, Phase::expanded, Property::presentationPhase);
        vm.assign(vm.m_hoverPin->m_hoverPhase, Hover::expanded, Property::hoverPhase);
        vm.m_hoverPin->assignCapsuleScale(1.0, 1.0);
        vm.assign(vm.m_compactContentRevealProgress, 0.0, Property::compactContentRevealProgress);
        vm.assign(vm.m_shellAnimationState, IslandShellAnimationState::open(), Property::shellAnimationState);
        vm.assign(vm.m_openingMotionPhase, Motion::expanded, Property::openingMotionPhase);
        vm.assign(vm.m_openingKeyframeStartState, IslandShellAnimationState::open(),
                  Property::openingKeyframeStartState);
        vm.assign(vm.m_usesOpeningKeyframes, false, Property::usesOpeningKeyframes);
        if (!keepContent)
            vm.assign(vm.m_shouldMountExpandedContent, false, Property::shouldMountExpandedContent);
    });

    const double opening = fileDropOpeningTime();
    vm.startMotion(m_fileDropTransitionTask, [g, reduceMotion, opening](QPointer<IslandViewModel> self, MotionTask *t) {
        if (!goesOn(self, t, g))
            return;
        IslandFileDropSequence &drop = *self->m_fileDrop;
        self->withAnimation(Animation::easeOut(0.12), [&]() {
            self->assign(drop.m_fileDropSourceShellOpacity, 0.0, Property::fileDropSourceShellOpacity);
        });
        if (reduceMotion) {
            self->withAnimation(Animation::easeOut(opening), [&]() {
                self->assign(drop.m_fileDropShellSize, chooserSize, Property::fileDropShellSize);
                self->assign(drop.m_fileDropShellMorphProgress, 1.0, Property::fileDropShellMorphProgress);
            });
        }
        t->wait(opening, [self, t, g]() {
            if (!goesOn(self, t, g))
                return;
            IslandFileDropSequence &drop = *self->m_fileDrop;
            self->withoutAnimation([&]() {
                self->assign(self->m_shouldMountExpandedContent, false, Property::shouldMountExpandedContent);
                self->assign(drop.m_fileDropShellSize, chooserSize, Property::fileDropShellSize);
                self->assign(drop.m_fileDropShellMorphProgress, 1.0, Property::fileDropShellMorphProgress);
                self->assign(drop.m_usesFileDropOpeningKeyframes, false, Property::usesFileDropOpeningKeyframes);
                self->assign(drop.m_fileDropSourceShellOpacity, 0.0, Property::fileDropSourceShellOpacity);
            });
            if (drop.m_pendingFileDropDismissal) {
                drop.m_pendingFileDropDismissal = false;
                drop.m_fileDropTransitionTask.releaseIfHolding(t);
                drop.dismissFileDropChooser();
                return;
            }
            const auto end = taskEnd(self, t);
            drop.loadFileDropContent(t, g, [end](bool) { end(); });
        });
    });
}

void IslandFileDropSequence::loadFileDropContent(MotionTask *t, int g, std::function<void(bool)> answer)
{
    auto shown = [t, g](IslandViewModel *vm) {
        return vm->isCurrent(*t, g) && vm->m_fileDrop->m_isFileDropChooserVisible;
    };
    IslandViewModel &vm = m_viewModel;
    if (!shown(&vm)) {
        answer(false);
        return;
    }
    vm.withoutAnimation([&]() {
        vm.assign(m_fileDropContentOpacity, 1.0, Property::fileDropContentOpacity);
        vm.assign(m_fileDropVisibleItemCount, 0, Property::fileDropVisibleItemCount);
    });

    QPointer<IslandViewModel> self(&vm);
    auto finalAnswer = [self, answer, shown]() {
        if (self)
            answer(shown(self));
    };
    t->wait(vm.m_reduceMotionEnabled ? 0.02 : 0.08, [self, t, g, answer, shown, finalAnswer]() {
        if (!self)
            return;
        if (!shown(self)) {
            answer(false);
            return;
        }
        IslandFileDropSequence &drop = *self->m_fileDrop;
        if (self->m_reduceMotionEnabled) {
            self->withAnimation(Animation::easeOut(0.12), [&]() {
                self->assign(drop.m_fileDropVisibleItemCount, 3, Property::fileDropVisibleItemCount);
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
    auto shown = [t, g](IslandViewModel *vm) {
        return vm->isCurrent(*t, g) && vm->m_fileDrop->m_isFileDropChooserVisible;
    };
    IslandViewModel &vm = m_viewModel;
    if (n > 1 && !shown(&vm)) {
        answer(false);
        return;
    }
    vm.withAnimation(Animation::spring(0.34, 0.88, 0),
                     [&]() { vm.assign(m_fileDropVisibleItemCount, n, Property::fileDropVisibleItemCount); });
    QPointer<IslandViewModel> self(&vm);
    if (n == 3) {
        t->wait(0.32, [self, answer, shown]() {
            if (self)
                answer(shown(self));
        });
        return;
    }
    t->wait(0.05, [self, t, g, n, answer]() {
        if (self)
            self->m_fileDrop->revealFileDropItem(t, g, n + 1, answer);
    });
}

// ===========================================================================
// The drag moves and ends

void IslandFileDropSequence::updateFileDropTarget(std::optional<IslandFileDropTarget> target)
{
    if (target == m_fileDropHoverTarget)
        return;
    m_viewModel.withAnimation(Animation::easeOut(0.12), [&]() {
        m_viewModel.assign(m_fileDropHoverTarget, target, Property::fileDropHoverTarget);
    });
}

void IslandFileDropSequence::finishFileDropInteraction()
{
    if (!m_isFileDropChooserVisible && m_fileDropTransitionTask.isEmpty())
        return;
    m_viewModel.m_hoverPin->cancelScheduledCollapse();
    m_viewModel.withAnimation(Animation::easeOut(0.12), [this]() { clearDragDetails(); });
    if (m_viewModel.m_hoverPin->m_isPinned)
        return;
    if (m_usesFileDropOpeningKeyframes)
        m_pendingFileDropDismissal = true;
    else
        dismissFileDropChooser();
}

// ===========================================================================
// Closing, growing again, restoring the island

void IslandFileDropSequence::dismissFileDropChooser()
{
    IslandViewModel &vm = m_viewModel;
    if (m_isFileDropDismissing)
        return;
    if (!m_isFileDropChooserVisible) {
        m_fileDropTransitionTask.cancel();
        m_isFileDropDismissing = false;
        m_pendingFileDropDismissal = false;
        vm.cancelPresentationTask();
        return;
    }
    m_fileDropTransitionTask.cancel();
    m_isFileDropDismissing = true;
    m_pendingFileDropDismissal = false;
    const int g = vm.cancelPresentationTask();
    vm.deactivateExpandedRuntime();
    vm.setExpandedContentOverflowHeight(0);
    vm.assign(m_usesFileDropOpeningKeyframes, false, Property::usesFileDropOpeningKeyframes);

    vm.startMotion(m_fileDropTransitionTask, [g](QPointer<IslandViewModel> self, MotionTask *t) {
        if (!self)
            return;
        IslandFileDropSequence &drop = *self->m_fileDrop;
        self->withAnimation(Animation::easeOut(0.08), [&]() {
            self->assign(drop.m_fileDropContentOpacity, 0.0, Property::fileDropContentOpacity);
        });
        t->wait(0.08, [self, t, g]() {
            if (!goesOn(self, t, g))
                return;
            IslandFileDropSequence &drop = *self->m_fileDrop;
            self->assign(drop.m_fileDropVisibleItemCount, 0, Property::fileDropVisibleItemCount);
            const bool reduceMotion = self->m_reduceMotionEnabled;
            self->withAnimation(reduceMotion ? Animation::easeOut(0.16) : criticalSpring(0.26), [&]() {
                self->assign(drop.m_fileDropShellSize, self->m_capsule->m_compactCapsuleSize,
                             Property::fileDropShellSize);
                self->assign(drop.m_fileDropShellMorphProgress, 0.0, Property::fileDropShellMorphProgress);
            });
            t->wait(reduceMotion ? 0.16 : 0.26, [self, t, g]() {
                if (!goesOn(self, t, g))
                    return;
                IslandFileDropSequence &drop = *self->m_fileDrop;
                self->withoutAnimation([&]() {
                    self->applyCollapsedState();
                    self->assign(drop.m_fileDropRestorationTarget, {}, Property::fileDropRestorationTarget);
                    drop.clearDragDetails();
                    self->assign(drop.m_fileDropVisibleItemCount, 0, Property::fileDropVisibleItemCount);
                    self->assign(drop.m_fileDropSourceShellOpacity, 0.0, Property::fileDropSourceShellOpacity);
                    self->assign(drop.m_isFileDropChooserVisible, false, Property::isFileDropChooserVisible);
                    drop.m_pendingFileDropDismissal = false;
                });
                drop.m_isFileDropDismissing = false;
                drop.m_fileDropTransitionTask.releaseIfHolding(t);
            });
        });
    });
}

void IslandFileDropSequence::resumeFileDropChooser()
{
    IslandViewModel &vm = m_viewModel;
    if (!m_isFileDropChooserVisible || !m_isFileDropDismissing)
        return;
    m_fileDropTransitionTask.cancel();
    m_isFileDropDismissing = false;
    const int g = vm.cancelPresentationTask();
    vm.withoutAnimation([&]() {
        vm.assign(vm.m_presentationPhase, Phase::expanded, Property::presentationPhase);
        vm.assign(vm.m_hoverPin->m_hoverPhase, Hover::expanded, Property::hoverPhase);
        vm.assign(vm.m_compactContentRevealProgress, 0.0, Property::compactContentRevealProgress);
        vm.assign(vm.m_shellAnimationState, IslandShellAnimationState::open(), Property::shellAnimationState);
        vm.assign(vm.m_openingMotionPhase, Motion::expanded, Property::openingMotionPhase);
        vm.assign(m_fileDropContentOpacity, 0.0, Property::fileDropContentOpacity);
        vm.assign(m_fileDropVisibleItemCount, 0, Property::fileDropVisibleItemCount);
        vm.assign(m_usesFileDropOpeningKeyframes, false, Property::usesFileDropOpeningKeyframes);
    });

    const double resume = fileDropResumeTime();
    vm.startMotion(m_fileDropTransitionTask, [g, resume](QPointer<IslandViewModel> self, MotionTask *t) {
        if (!self)
            return;
        IslandFileDropSequence &drop = *self->m_fileDrop;
        const Animation grow = self->m_reduceMotionEnabled ? Animation::easeOut(resume) : criticalSpring(resume);
        self->withAnimation(grow, [&]() {
            self->assign(drop.m_fileDropShellSize, chooserSize, Property::fileDropShellSize);
            self->assign(drop.m_fileDropShellMorphProgress, 1.0, Property::fileDropShellMorphProgress);
        });
        t->wait(resume, [self, t, g]() {
            if (!goesOn(self, t, g))
                return;
            IslandFileDropSequence &drop = *self->m_fileDrop;
            self->withoutAnimation([&]() {
                self->assign(drop.m_usesFileDropOpeningKeyframes, false, Property::usesFileDropOpeningKeyframes);
                self->assign(self->m_shouldMountExpandedContent, false, Property::shouldMountExpandedContent);
            });
            const auto end = taskEnd(self, t);
            drop.loadFileDropContent(t, g, [end](bool) { end(); });
        });
    });
}

void IslandFileDropSequence::restoreIslandFromFileDrop(IslandTopTab tab)
{
    IslandViewModel &vm = m_viewModel;
    if (!m_isFileDropChooserVisible)
        return;
    vm.playHaptic();
    vm.m_hoverPin->cancelScheduledCollapse();
    m_fileDropTransitionTask.cancel();
    m_isFileDropDismissing = false;
    m_pendingFileDropDismissal = false;
    vm.assign(m_usesFileDropOpeningKeyframes, false, Property::usesFileDropOpeningKeyframes);

    const int g = vm.cancelPresentationTask();
    const QSizeF size = vm.contentSize(tab);
    vm.withoutAnimation([&]() {
        vm.assign(vm.m_selectedTopTab, tab, Property::selectedTopTab);
        clearDragDetails();
        vm.assign(m_fileDropRestorationTarget, std::optional<IslandTopTab>(tab), Property::fileDropRestorationTarget);
    });

    vm.startMotion(m_fileDropTransitionTask, [g, size](QPointer<IslandViewModel> self, MotionTask *t) {
        if (!self)
            return;
        IslandFileDropSequence &drop = *self->m_fileDrop;
        self->withAnimation(Animation::easeOut(0.10), [&]() {
            self->assign(drop.m_fileDropContentOpacity, 0.0, Property::fileDropContentOpacity);
        });
        t->wait(0.1, [self, t, g, size]() {
            if (!goesOn(self, t, g))
                return;
            IslandFileDropSequence &drop = *self->m_fileDrop;
            self->assign(drop.m_fileDropVisibleItemCount, 0, Property::fileDropVisibleItemCount);
            const bool reduceMotion = self->m_reduceMotionEnabled;
            self->withAnimation(reduceMotion ? Animation::easeOut(0.18) : criticalSpring(0.32), [&]() {
                self->assign(drop.m_fileDropShellSize, size, Property::fileDropShellSize);
                self->assign(drop.m_fileDropShellMorphProgress, 1.0, Property::fileDropShellMorphProgress);
            });
            t->wait(reduceMotion ? 0.18 : 0.32, [self, t, g]() {
                if (!goesOn(self, t, g))
                    return;
                IslandFileDropSequence &drop = *self->m_fileDrop;
                self->withoutAnimation([&]() {
                    self->assignOpeningFromChooser();
                    self->assign(drop.m_fileDropRestorationTarget, {}, Property::fileDropRestorationTarget);
                    self->assign(drop.m_fileDropSourceShellOpacity, 0.0, Property::fileDropSourceShellOpacity);
                    self->assign(drop.m_isFileDropChooserVisible, false, Property::isFileDropChooserVisible);
                });
                const auto end = taskEnd(self, t);
                self->loadExpandedContent(t, g, [self, t, g, end](bool ok) {
                    if (!self)
                        return;
                    if (ok && self->isCurrent(*t, g))
                        self->finishExpandedPresentation(g);
                    end();
                });
            });
        });
    });
}
