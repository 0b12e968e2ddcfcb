#include "island/model/IslandViewModel.h"

#include "core/haptics/TrackpadHapticFeedback.h"
#include "core/settings/IslandSettings.h"
#include "island/geometry/IslandShellLayout.h"
#include "island/model/IslandViewModelSupport.h"
#include "lyrics/LyricsProvider.h"
#include "nowplaying/PlaybackProvider.h"
#include "platform/AccessibilityPreferences.h"

#include <algorithm>
#include <cmath>

// The view model's construction, publishing and content state, and the
// pieces every sequence shares. The sequences themselves live in
// IslandViewModelOpening.cpp, IslandViewModelClosing.cpp,
// IslandViewModelInteraction.cpp (hover, click, pin, tabs) and
// IslandViewModelFileDrop.cpp.

using namespace IslandViewModelSupport;

namespace {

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

    const bool customIcons = settings.general().showCustomCompactIcons()
        && (settings.home().compactLeftSideIcon() != SettingsHomeSideIcon::none
            || settings.home().compactRightSideIcon() != SettingsHomeSideIcon::none);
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
    TrackpadHapticFeedback::perform(m_settings.general().trackpadFeedbackMode());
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
    return m_reduceMotionEnabled ? 0.18 : fileDropOpeningDuration(m_settings.island().openSpeed());
}

double IslandViewModel::fileDropResumeTime() const
{
    return m_reduceMotionEnabled ? 0.18 : openingDuration(m_settings.island().openSpeed());
}
