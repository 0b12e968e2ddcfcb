#include "island/model/IslandViewModel.h"

#include "core/haptics/TrackpadHapticFeedback.h"
#include "core/settings/IslandSettings.h"
#include "island/geometry/IslandDesignTokens.h"
#include "island/geometry/IslandFileDropLayout.h"
#include "island/geometry/IslandShellLayout.h"
#include "lyrics/LyricsProvider.h"
#include "nowplaying/PlaybackProvider.h"
#include "platform/AccessibilityPreferences.h"

#include <algorithm>
#include <cmath>

namespace {

using Phase = IslandPresentationPhase;
using Hover = IslandHoverPhase;
using Motion = IslandOpeningMotionPhase;
using Property = IslandViewModel::Property;

const QSizeF chooserSize{IslandFileDropLayout::chooserWidth, IslandFileDropLayout::chooserHeight};

// Springs of the content reveal: critically damped, no blend.
Animation criticalSpring(double response)
{
    return Animation::spring(response, 1.0, 0);
}

bool isClosingOrClosed(Phase phase)
{
    return phase == Phase::collapsed || phase == Phase::hidingContent || phase == Phase::collapsingShell;
}

bool isContentShowing(Phase phase)
{
    return phase == Phase::loadingContent || phase == Phase::expanded;
}

using Signal = void (IslandViewModel::*)();
constexpr std::array<Signal, IslandViewModel::propertyCount> propertySignals = {
    &IslandViewModel::presentationPhaseChanged,
    &IslandViewModel::hoverPhaseChanged,
    &IslandViewModel::selectedTopTabChanged,
    &IslandViewModel::isPinnedChanged,
    &IslandViewModel::contentRevealProgressChanged,
    &IslandViewModel::secondaryContentRevealProgressChanged,
    &IslandViewModel::visibleCardCountChanged,
    &IslandViewModel::compactContentRevealProgressChanged,
    &IslandViewModel::shellAnimationStateChanged,
    &IslandViewModel::compactCapsuleSizeChanged,
    &IslandViewModel::compactContentModeChanged,
    &IslandViewModel::notchGeometryChanged,
    &IslandViewModel::compactCapsuleScaleXChanged,
    &IslandViewModel::compactCapsuleScaleYChanged,
    &IslandViewModel::openingMotionPhaseChanged,
    &IslandViewModel::openingAnimationTriggerChanged,
    &IslandViewModel::openingKeyframeStartStateChanged,
    &IslandViewModel::usesOpeningKeyframesChanged,
    &IslandViewModel::shouldMountExpandedContentChanged,
    &IslandViewModel::isExpandedRuntimeActiveChanged,
    &IslandViewModel::tabTransitionCanvasSizeChanged,
    &IslandViewModel::isFileDropChooserVisibleChanged,
    &IslandViewModel::fileDropHoverTargetChanged,
    &IslandViewModel::fileDropPreviewNameChanged,
    &IslandViewModel::fileDropShellSizeChanged,
    &IslandViewModel::fileDropShellMorphProgressChanged,
    &IslandViewModel::fileDropOpeningSourceSizeChanged,
    &IslandViewModel::fileDropOpeningSourceMorphProgressChanged,
    &IslandViewModel::fileDropShellCanvasSizeChanged,
    &IslandViewModel::fileDropOpeningAnimationTriggerChanged,
    &IslandViewModel::usesFileDropOpeningKeyframesChanged,
    &IslandViewModel::fileDropContentOpacityChanged,
    &IslandViewModel::fileDropVisibleItemCountChanged,
    &IslandViewModel::fileDropSourceShellOpacityChanged,
    &IslandViewModel::fileDropRestorationTargetChanged,
    &IslandViewModel::fileDataRefreshTokenChanged,
    &IslandViewModel::reduceMotionEnabledChanged,
    &IslandViewModel::expandedContentOverflowHeightChanged,
    &IslandViewModel::externalInteractiveFrameChanged,
    &IslandViewModel::pendingAlertRequestChanged,
    &IslandViewModel::pendingFileAuthorizationRequestChanged,
    &IslandViewModel::todoTasksChanged,
};

} // namespace

const char *debugName(IslandPresentationPhase phase)
{
    switch (phase) {
    case Phase::collapsed: return "collapsed";
    case Phase::expandingShell: return "expandingShell";
    case Phase::loadingContent: return "loadingContent";
    case Phase::expanded: return "expanded";
    case Phase::hidingContent: return "hidingContent";
    case Phase::collapsingShell: return "collapsingShell";
    }
    return "?";
}

const char *debugName(IslandHoverPhase phase)
{
    switch (phase) {
    case Hover::idle: return "idle";
    case Hover::preview: return "preview";
    case Hover::waiting: return "waiting";
    case Hover::expanded: return "expanded";
    case Hover::collapsing: return "collapsing";
    }
    return "?";
}

const char *debugName(IslandOpeningMotionPhase phase)
{
    switch (phase) {
    case Motion::collapsed: return "collapsed";
    case Motion::opening: return "opening";
    case Motion::primarySettled: return "primarySettled";
    case Motion::undershoot: return "undershoot";
    case Motion::expanded: return "expanded";
    case Motion::closing: return "closing";
    }
    return "?";
}

// ===========================================================================
// Construction and tear-down

IslandViewModel::IslandViewModel(IslandSettings &settings, bool enablesLiveServices, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_enablesLiveServices(enablesLiveServices)
{
    m_playbackProvider = std::make_unique<PlaybackProvider>(settings, enablesLiveServices);
    m_lyricsProvider = enablesLiveServices ? std::make_unique<LyricsProvider>(true) : LyricsProvider::disabled();

    const bool customIcons = settings.showCustomCompactIcons()
        && (settings.compactLeftSideIcon() != SettingsHomeSideIcon::none
            || settings.compactRightSideIcon() != SettingsHomeSideIcon::none);
    m_compactContentMode = customIcons ? CompactCapsuleContentMode::status : CompactCapsuleContentMode::camera;

    // A card switched on or off while the island stands open is revealed
    // or dropped at once; the count would otherwise wait for the next opening.
    connect(&settings, &IslandSettings::changed, this, [this]() {
        if (m_presentationPhase != Phase::expanded || m_visibleCardCount == 0)
            return;
        const int count = expandedVisualItemCount();
        if (count != m_visibleCardCount)
            withAnimation(Animation::easeOut(0.18),
                          [this, count]() { assign(m_visibleCardCount, count, Property::visibleCardCount); });
    });

    // Reduce motion follows the desktop's accessibility preferences.
    AccessibilityPreferences &preferences = AccessibilityPreferences::instance();
    m_reduceMotionEnabled = preferences.reduceMotion();
    QPointer<AccessibilityPreferences> source(&preferences);
    connect(&preferences, &AccessibilityPreferences::changed, this, [this, source]() {
        if (source)
            setReduceMotionEnabled(source->reduceMotion());
    });
}

IslandViewModel::~IslandViewModel()
{
    m_collapseWork.cancel();
    m_capsuleExpandTask.cancel();
    m_presentationTask.cancel();
    m_runtimeActivationTask.cancel();
    m_fileDropTransitionTask.cancel();
    m_tabCanvasTask.cancel();
    m_playbackProvider->stop();
}

// ===========================================================================
// Publishing

template <typename T>
void IslandViewModel::assign(T &field, std::type_identity_t<T> value, Property property)
{
    field = std::move(value);
    m_lastAnimation[std::size_t(property)] = m_currentAnimation;
    announce(property);
}

void IslandViewModel::withAnimation(const Animation &animation, const std::function<void()> &changes)
{
    const Animation outer = m_currentAnimation;
    m_currentAnimation = animation;
    ++m_transactionDepth;
    changes();
    --m_transactionDepth;
    m_currentAnimation = outer;
    if (m_transactionDepth == 0)
        flushAnnouncements();
}

void IslandViewModel::announce(Property property)
{
    const auto index = std::size_t(property);
    if (!m_isAnnouncementPending[index]) {
        m_isAnnouncementPending[index] = true;
        m_pendingAnnouncements.push_back(property);
    }
    if (m_transactionDepth == 0)
        flushAnnouncements();
}

void IslandViewModel::flushAnnouncements()
{
    while (!m_pendingAnnouncements.empty()) {
        const std::vector<Property> batch = std::move(m_pendingAnnouncements);
        m_pendingAnnouncements.clear();
        for (Property property : batch)
            m_isAnnouncementPending[std::size_t(property)] = false;
        QPointer<IslandViewModel> self(this);
        for (Property property : batch) {
            (this->*propertySignals[std::size_t(property)])();
            if (!self)
                return;
            emit propertyChanged(property);
            if (!self)
                return;
        }
    }
}

// ===========================================================================
// Small operations

int IslandViewModel::expandedVisualItemCount() const
{
    if (m_selectedTopTab != IslandTopTab::home)
        return 2;
    const int modules = int(IslandShellLayout::visibleModules(m_settings).size());
    return std::max(modules, 1) + 1;
}

QSizeF IslandViewModel::contentSize(IslandTopTab tab) const
{
    return IslandShellLayout::contentSize(m_settings, tab);
}

void IslandViewModel::setReduceMotionEnabled(bool enabled)
{
    assign(m_reduceMotionEnabled, enabled, Property::reduceMotionEnabled);
}

void IslandViewModel::setExternalInteractiveFrame(std::optional<QRectF> frame)
{
    assign(m_externalInteractiveFrame, frame, Property::externalInteractiveFrame);
}

void IslandViewModel::setPendingAlertRequest(std::optional<IslandAlertRequest> request)
{
    assign(m_pendingAlertRequest, std::move(request), Property::pendingAlertRequest);
}

void IslandViewModel::setPendingFileAuthorizationRequest(std::optional<FileDataAuthorizationRequest> request)
{
    assign(m_pendingFileAuthorizationRequest, request, Property::pendingFileAuthorizationRequest);
}

void IslandViewModel::setTodoTasks(TodoTaskList tasks)
{
    assign(m_todoTasks, std::move(tasks), Property::todoTasks);
}

void IslandViewModel::setFileDataRefreshToken(int token)
{
    assign(m_fileDataRefreshToken, token, Property::fileDataRefreshToken);
}

void IslandViewModel::updateNotchGeometry(const NotchGeometry &geometry)
{
    if (geometry == m_notchGeometry)
        return;
    assign(m_notchGeometry, geometry, Property::notchGeometry);
}

void IslandViewModel::updateCompactContentMode(CompactCapsuleContentMode mode)
{
    if (mode == m_compactContentMode)
        return;
    assign(m_compactContentMode, mode, Property::compactContentMode);
    applyCompactCapsuleSizeForCurrentMode();
}

void IslandViewModel::applyCompactCapsuleSizeForCurrentMode()
{
    QSizeF size;
    switch (m_compactContentMode) {
    case CompactCapsuleContentMode::camera: size = m_compactCameraCapsuleSize; break;
    case CompactCapsuleContentMode::status: size = m_compactStatusCapsuleSize; break;
    case CompactCapsuleContentMode::lyrics: size = m_compactLyricsCapsuleSize; break;
    }
    if (size.width() != m_compactCapsuleSize.width() || size.height() != m_compactCapsuleSize.height())
        assign(m_compactCapsuleSize, size, Property::compactCapsuleSize);
}

void IslandViewModel::presentStandaloneAlert(const QString &title, const QString &message,
                                             const QString &buttonTitle)
{
    cancelScheduledCollapse();
    setPendingAlertRequest(IslandAlertRequest{QUuid::createUuid(), title, message, buttonTitle});
}

void IslandViewModel::requestFileDataAuthorization(bool useDefault)
{
    cancelScheduledCollapse();
    setPendingFileAuthorizationRequest(FileDataAuthorizationRequest{QUuid::createUuid(), useDefault});
}

void IslandViewModel::setExpandedContentOverflowHeight(double height)
{
    const double value = std::max(std::ceil(height), 0.0);
    if (std::abs(value - m_expandedContentOverflowHeight) > 0.5)
        assign(m_expandedContentOverflowHeight, value, Property::expandedContentOverflowHeight);
}

void IslandViewModel::resetForIslandDisabled()
{
    cancelScheduledCollapse();
    cancelPendingCapsuleExpand();
    cancelPresentationTask();
    deactivateExpandedRuntime();

    m_fileDropTransitionTask.cancel();
    m_tabCanvasTask.cancel();
    m_isFileDropDismissing = false;
    m_pendingFileDropDismissal = false;

    m_playbackProvider->stop();
    m_lyricsProvider->clear();

    withoutAnimation([this]() {
        assign(m_isPinned, false, Property::isPinned);
        assign(m_isFileDropChooserVisible, false, Property::isFileDropChooserVisible);
        assign(m_fileDropHoverTarget, {}, Property::fileDropHoverTarget);
        assign(m_fileDropPreviewName, {}, Property::fileDropPreviewName);
        assign(m_fileDropRestorationTarget, {}, Property::fileDropRestorationTarget);
        assign(m_fileDropVisibleItemCount, 0, Property::fileDropVisibleItemCount);
        assign(m_fileDropSourceShellOpacity, 0.0, Property::fileDropSourceShellOpacity);
        assign(m_usesFileDropOpeningKeyframes, false, Property::usesFileDropOpeningKeyframes);
        assign(m_pendingAlertRequest, {}, Property::pendingAlertRequest);
        assign(m_externalInteractiveFrame, {}, Property::externalInteractiveFrame);
        assign(m_expandedContentOverflowHeight, 0.0, Property::expandedContentOverflowHeight);
        assign(m_tabTransitionCanvasSize, {}, Property::tabTransitionCanvasSize);
        assign(m_presentationPhase, Phase::collapsed, Property::presentationPhase);
        assign(m_hoverPhase, Hover::idle, Property::hoverPhase);
        assign(m_shellAnimationState, IslandShellAnimationState::closed(), Property::shellAnimationState);
        assign(m_openingMotionPhase, Motion::collapsed, Property::openingMotionPhase);
        assign(m_openingKeyframeStartState, IslandShellAnimationState::closed(), Property::openingKeyframeStartState);
        assign(m_usesOpeningKeyframes, false, Property::usesOpeningKeyframes);
        assign(m_shouldMountExpandedContent, false, Property::shouldMountExpandedContent);
        assign(m_contentRevealProgress, 0.0, Property::contentRevealProgress);
        assign(m_secondaryContentRevealProgress, 0.0, Property::secondaryContentRevealProgress);
        assign(m_visibleCardCount, 0, Property::visibleCardCount);
        assign(m_compactContentRevealProgress, 1.0, Property::compactContentRevealProgress);
        assign(m_compactCapsuleScaleX, 1.0, Property::compactCapsuleScaleX);
        assign(m_compactCapsuleScaleY, 1.0, Property::compactCapsuleScaleY);
    });
}

// ===========================================================================
// Sequences: generations, tasks, timing

int IslandViewModel::cancelPresentationTask()
{
    m_presentationTask.cancel();
    return ++m_presentationGeneration;
}

bool IslandViewModel::isCurrent(const MotionTask &task, int generation) const
{
    return !task.isCancelled() && generation == m_presentationGeneration;
}

std::shared_ptr<MotionTask> IslandViewModel::newTask()
{
    return MotionTask::create(this);
}

void IslandViewModel::playHaptic()
{
    TrackpadHapticFeedback::perform(m_settings.trackpadFeedbackMode());
}

double IslandViewModel::openingDuration(double openSpeed)
{
    return std::clamp(openSpeed - 0.59 + 0.78, 0.69, 0.87);
}

double IslandViewModel::fileDropOpeningDuration(double openSpeed)
{
    return std::clamp(openSpeed - 0.59 + 0.48, 0.39, 0.57);
}

double IslandViewModel::collapseShellDuration(double closeSpeed, bool reduceMotion)
{
    if (reduceMotion)
        return 0.16;
    const double f = (closeSpeed - 0.34) / 0.34;
    if (f <= 0)
        return 0.25;
    return 0.25 + 0.38 * std::min(f, 1.0);
}

double IslandViewModel::fileDropOpeningTime() const
{
    return m_reduceMotionEnabled ? 0.18 : fileDropOpeningDuration(m_settings.openSpeed());
}

double IslandViewModel::fileDropResumeTime() const
{
    return m_reduceMotionEnabled ? 0.18 : openingDuration(m_settings.openSpeed());
}

// ===========================================================================
// Hover preview and opening

void IslandViewModel::beginCapsuleHoverPreviewIfNeeded()
{
    if (m_settings.expansionMode() != IslandExpansionMode::hover || m_presentationPhase != Phase::collapsed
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
            const double rest = std::max(self->m_settings.hoverExpansionDelay() - 0.12, 0.0);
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

void IslandViewModel::expand()
{
    if (m_isFileDropChooserVisible)
        return;
    cancelScheduledCollapse();
    switch (m_presentationPhase) {
    case Phase::hidingContent:
        reverseContentReveal();
        return;
    case Phase::collapsingShell:
        beginShellExpansion(true, false);
        return;
    case Phase::expandingShell:
    case Phase::loadingContent:
    case Phase::expanded:
        return;
    case Phase::collapsed:
        break;
    }

    const bool fromPreview = m_hoverPhase == Hover::preview || m_hoverPhase == Hover::waiting;
    m_capsuleExpandTask.cancel();
    if (fromPreview) {
        beginShellExpansion(false, true);
        return;
    }
    cancelPendingCapsuleExpand();
    auto task = newTask();
    m_capsuleExpandTask.set(task);
    QPointer<IslandViewModel> self(this);
    MotionTask *t = task.get();
    task->start([self, t]() {
        t->wait(0, [self, t]() {
            if (!self || t->isCancelled() || self->m_presentationPhase != Phase::collapsed)
                return;
            self->beginShellExpansion(false, false);
        });
    });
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

IslandShellAnimationState IslandViewModel::hoverPreviewOpeningState() const
{
    const QSizeF open = contentSize(m_selectedTopTab);
    const double w = m_compactCapsuleSize.width();
    const double h = m_compactCapsuleSize.height();
    const double widthGap = open.width() - w;
    const double heightGap = open.height() - h;
    IslandShellAnimationState state;
    state.widthProgress = std::abs(widthGap) > 0.001 ? w * (1.08 - 1) / widthGap : 0;
    state.heightProgress = std::abs(heightGap) > 0.001 ? h * (1.04 - 1) / heightGap : 0;
    state.morphProgress = 0;
    return state;
}

void IslandViewModel::beginShellExpansion(bool isReversing, bool startingFromHoverPreview)
{
    playHaptic();
    const int g = cancelPresentationTask();
    deactivateExpandedRuntime();
    m_capsuleExpandTask.cancel();

    const IslandShellAnimationState start =
        startingFromHoverPreview ? hoverPreviewOpeningState() : IslandShellAnimationState::closed();
    const bool useSpring = m_reduceMotionEnabled || isReversing;

    withoutAnimation([&]() {
        assign(m_presentationPhase, Phase::expandingShell, Property::presentationPhase);
        assign(m_hoverPhase, Hover::expanded, Property::hoverPhase);
        assign(m_openingMotionPhase, Motion::opening, Property::openingMotionPhase);
        assign(m_contentRevealProgress, 0.0, Property::contentRevealProgress);
        assign(m_secondaryContentRevealProgress, 0.0, Property::secondaryContentRevealProgress);
        assign(m_visibleCardCount, 0, Property::visibleCardCount);
        assign(m_shouldMountExpandedContent, true, Property::shouldMountExpandedContent);
        assign(m_compactCapsuleScaleX, 1.0, Property::compactCapsuleScaleX);
        assign(m_compactCapsuleScaleY, 1.0, Property::compactCapsuleScaleY);
        assign(m_openingKeyframeStartState, start, Property::openingKeyframeStartState);
        if (useSpring) {
            assign(m_usesOpeningKeyframes, false, Property::usesOpeningKeyframes);
        } else {
            assign(m_shellAnimationState, IslandShellAnimationState::open(), Property::shellAnimationState);
            assign(m_usesOpeningKeyframes, true, Property::usesOpeningKeyframes);
            assign(m_openingAnimationTrigger, m_openingAnimationTrigger + 1, Property::openingAnimationTrigger);
        }
    });
    withAnimation(Animation::easeOut(0.1), [this]() {
        assign(m_compactContentRevealProgress, 0.0, Property::compactContentRevealProgress);
    });

    const auto timing = IslandDesignTokens::ShellOpenTiming::islandOpening(openingDuration(m_settings.openSpeed()));
    const double total = m_reduceMotionEnabled ? 0.18 : timing.total();

    auto task = newTask();
    m_presentationTask.set(task);
    QPointer<IslandViewModel> self(this);
    MotionTask *t = task.get();
    task->start([self, t, g, useSpring, total, timing]() {
        if (!self || !self->isCurrent(*t, g) || self->m_presentationPhase != Phase::expandingShell)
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
            t->wait(total, [self, t, g, settleShell]() {
                if (!self || !self->isCurrent(*t, g) || self->m_presentationPhase != Phase::expandingShell)
                    return;
                settleShell(self);
                self->loadExpandedContent(t->shared_from_this(), g, [self, t, g](bool ok) {
                    if (self && ok && self->isCurrent(*t, g))
                        self->finishExpandedPresentation(g);
                });
            });
            return;
        }

        // Keyframes: the content starts loading at the end of the rebound,
        // while the shell recovers and settles.
        t->wait(timing.expansion + timing.rebound, [self, t, g, timing, settleShell]() {
            if (!self || !self->isCurrent(*t, g) || self->m_presentationPhase != Phase::expandingShell)
                return;
            auto loaded = std::make_shared<MotionResult<bool>>();
            self->loadExpandedContent(t->shared_from_this(), g, [loaded](bool ok) { loaded->fulfil(ok); });
            t->wait(timing.recovery + timing.settle, [self, t, g, loaded, settleShell]() {
                if (!self || !self->isCurrent(*t, g) || self->m_presentationPhase != Phase::loadingContent)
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

void IslandViewModel::loadExpandedContent(const std::shared_ptr<MotionTask> &task, int g,
                                          std::function<void(bool)> answer)
{
    if (!isCurrent(*task, g)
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
    MotionTask *t = task.get();
    auto stillLoading = [t, g](IslandViewModel *vm) {
        return vm->isCurrent(*t, g) && vm->m_presentationPhase == Phase::loadingContent;
    };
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
            const int count = self->expandedVisualItemCount();
            self->withAnimation(criticalSpring(0.26), [vm = self.data(), count]() {
                vm->assign(vm->m_visibleCardCount, count, Property::visibleCardCount);
            });
            t->wait(0.24, finalAnswer);
        });
    });
}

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
    m_runtimeActivationTask.cancel();
    if (m_isExpandedRuntimeActive)
        return;
    auto task = newTask();
    m_runtimeActivationTask.set(task);
    QPointer<IslandViewModel> self(this);
    MotionTask *t = task.get();
    task->start([self, t, g]() {
        t->wait(0.05, [self, t, g]() {
            if (!self || !self->isCurrent(*t, g) || !isContentShowing(self->m_presentationPhase))
                return;
            self->assign(self->m_isExpandedRuntimeActive, true, Property::isExpandedRuntimeActive);
            self->m_runtimeActivationTask.releaseIfHolding(t);
        });
    });
}

void IslandViewModel::deactivateExpandedRuntime()
{
    m_runtimeActivationTask.cancel();
    if (m_isExpandedRuntimeActive)
        assign(m_isExpandedRuntimeActive, false, Property::isExpandedRuntimeActive);
}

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

    auto task = newTask();
    m_presentationTask.set(task);
    QPointer<IslandViewModel> self(this);
    MotionTask *t = task.get();
    task->start([self, t, g]() {
        t->wait(0.32, [self, t, g]() {
            if (!self || !self->isCurrent(*t, g) || self->m_presentationPhase != Phase::loadingContent)
                return;
            self->finishExpandedPresentation(g);
        });
    });
}

// ===========================================================================
// Collapse, pin, tabs

void IslandViewModel::collapse()
{
    if (m_isFileDropChooserVisible || isClosingOrClosed(m_presentationPhase) || m_isPinned)
        return;
    cancelScheduledCollapse();
    deactivateExpandedRuntime();
    setExpandedContentOverflowHeight(0);
    cancelPendingCapsuleExpand();
    assign(m_hoverPhase, Hover::collapsing, Property::hoverPhase);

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

    const double shell = collapseShellDuration(m_settings.closeSpeed(), m_reduceMotionEnabled);
    const Animation shellCurve = contentWasShowing && !m_reduceMotionEnabled
        ? Animation::timingCurve(0.28, 0.46, 0.32, 1.0, shell)
        : Animation::easeOut(shell);

    auto task = newTask();
    m_presentationTask.set(task);
    QPointer<IslandViewModel> self(this);
    MotionTask *t = task.get();
    task->start([self, t, g, fade, shell, shellCurve]() {
        t->wait(fade, [self, t, g, shell, shellCurve]() {
            if (!self || !self->isCurrent(*t, g) || self->m_presentationPhase != Phase::hidingContent)
                return;
            self->withoutAnimation([vm = self.data()]() {
                vm->assign(vm->m_visibleCardCount, 0, Property::visibleCardCount);
                vm->assign(vm->m_presentationPhase, Phase::collapsingShell, Property::presentationPhase);
            });
            self->withAnimation(shellCurve, [vm = self.data()]() {
                vm->assign(vm->m_usesOpeningKeyframes, false, Property::usesOpeningKeyframes);
                vm->assign(vm->m_shellAnimationState, IslandShellAnimationState::closed(),
                           Property::shellAnimationState);
            });
            self->revealCompactContentNearCollapseEnd(t->shared_from_this(), shell, g, [self, t, g]() {
                if (!self || !self->isCurrent(*t, g) || self->m_presentationPhase != Phase::collapsingShell)
                    return;
                self->applyCollapsedState();
            });
        });
    });
}

void IslandViewModel::revealCompactContentNearCollapseEnd(const std::shared_ptr<MotionTask> &task,
                                                          double shellDuration, int g, std::function<void()> then)
{
    const double reveal = std::min(shellDuration, 0.1);
    QPointer<IslandViewModel> self(this);
    MotionTask *t = task.get();
    t->wait(std::max(shellDuration - reveal, 0.0), [self, t, g, reveal, then]() {
        if (!self)
            return;
        if (self->isCurrent(*t, g)) {
            self->withAnimation(Animation::easeOut(reveal), [vm = self.data()]() {
                vm->assign(vm->m_compactContentRevealProgress, 1.0, Property::compactContentRevealProgress);
            });
        }
        t->wait(reveal, then);
    });
}

void IslandViewModel::applyCollapsedState()
{
    withoutAnimation([this]() {
        assign(m_presentationPhase, Phase::collapsed, Property::presentationPhase);
        assign(m_hoverPhase, Hover::idle, Property::hoverPhase);
        assign(m_compactCapsuleScaleX, 1.0, Property::compactCapsuleScaleX);
        assign(m_compactCapsuleScaleY, 1.0, Property::compactCapsuleScaleY);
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

void IslandViewModel::scheduleCollapse(std::optional<double> delay)
{
    if (m_isFileDropChooserVisible || isClosingOrClosed(m_presentationPhase) || m_isPinned)
        return;
    cancelScheduledCollapse();
    const double d = delay.value_or(m_settings.closeDelay());
    if (!(d > 0)) {
        collapse();
        return;
    }
    QPointer<IslandViewModel> self(this);
    m_collapseWork.set(Scheduler::instance().after(d, this, [self]() {
        if (self)
            self->collapse();
    }));
}

void IslandViewModel::togglePin()
{
    playHaptic();
    withAnimation(Animation::spring(m_settings.springAnimation()), [this]() {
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

// ===========================================================================
// File-drop chooser

void IslandViewModel::beginFileDrop(const std::optional<QString> &previewName)
{
    cancelScheduledCollapse();
    m_isCameraHoverActive = false;
    m_capsuleExpandTask.cancel();
    assign(m_fileDropPreviewName, previewName, Property::fileDropPreviewName);

    if (m_isFileDropChooserVisible) {
        m_pendingFileDropDismissal = false;
        if (m_isFileDropDismissing)
            resumeFileDropChooser();
        return;
    }
    if (!m_fileDropTransitionTask.isEmpty())
        return;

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

    const bool keepContent = wasOpen && m_shouldMountExpandedContent;
    const bool reduceMotion = m_reduceMotionEnabled;
    withoutAnimation([&]() {
        assign(m_fileDropOpeningSourceSize, sourceSize, Property::fileDropOpeningSourceSize);
        assign(m_fileDropOpeningSourceMorphProgress, sourceMorph, Property::fileDropOpeningSourceMorphProgress);
        assign(m_fileDropShellCanvasSize, IslandFileDropLayout::openingCanvasSize(sourceSize, m_settings.bounceLevel()),
               Property::fileDropShellCanvasSize);
        assign(m_fileDropShellSize, reduceMotion ? sourceSize : chooserSize, Property::fileDropShellSize);
        assign(m_fileDropShellMorphProgress, reduceMotion ? sourceMorph : 1.0, Property::fileDropShellMorphProgress);
        assign(m_fileDropContentOpacity, 0.0, Property::fileDropContentOpacity);
        assign(m_fileDropVisibleItemCount, 0, Property::fileDropVisibleItemCount);
        assign(m_fileDropSourceShellOpacity, keepContent ? 1.0 : 0.0, Property::fileDropSourceShellOpacity);
        assign(m_usesFileDropOpeningKeyframes, !reduceMotion, Property::usesFileDropOpeningKeyframes);
        if (m_usesFileDropOpeningKeyframes)
            assign(m_fileDropOpeningAnimationTrigger, m_fileDropOpeningAnimationTrigger + 1,
                   Property::fileDropOpeningAnimationTrigger);
        assign(m_isFileDropChooserVisible, true, Property::isFileDropChooserVisible);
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
            self->withoutAnimation([vm = self.data()]() {
                vm->assign(vm->m_shouldMountExpandedContent, false, Property::shouldMountExpandedContent);
                vm->assign(vm->m_fileDropShellSize, chooserSize, Property::fileDropShellSize);
                vm->assign(vm->m_fileDropShellMorphProgress, 1.0, Property::fileDropShellMorphProgress);
                vm->assign(vm->m_usesFileDropOpeningKeyframes, false, Property::usesFileDropOpeningKeyframes);
                vm->assign(vm->m_fileDropSourceShellOpacity, 0.0, Property::fileDropSourceShellOpacity);
            });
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

void IslandViewModel::loadFileDropContent(const std::shared_ptr<MotionTask> &task, int g,
                                          std::function<void(bool)> answer)
{
    MotionTask *t = task.get();
    auto shown = [t, g](IslandViewModel *vm) { return vm->isCurrent(*t, g) && vm->m_isFileDropChooserVisible; };
    if (!shown(this)) {
        answer(false);
        return;
    }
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
    if (target == m_fileDropHoverTarget)
        return;
    withAnimation(Animation::easeOut(0.12), [&]() { assign(m_fileDropHoverTarget, target, Property::fileDropHoverTarget); });
}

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

void IslandViewModel::dismissFileDropChooser()
{
    if (m_isFileDropDismissing)
        return;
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

void IslandViewModel::restoreIslandFromFileDrop(IslandTopTab tab)
{
    if (!m_isFileDropChooserVisible)
        return;
    playHaptic();
    cancelScheduledCollapse();
    m_fileDropTransitionTask.cancel();
    m_isFileDropDismissing = false;
    m_pendingFileDropDismissal = false;
    assign(m_usesFileDropOpeningKeyframes, false, Property::usesFileDropOpeningKeyframes);

    const int g = cancelPresentationTask();
    const QSizeF size = contentSize(tab);
    withoutAnimation([&]() {
        assign(m_selectedTopTab, tab, Property::selectedTopTab);
        assign(m_fileDropHoverTarget, {}, Property::fileDropHoverTarget);
        assign(m_fileDropPreviewName, {}, Property::fileDropPreviewName);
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
                    end();
                });
            });
        });
    });
}
