/*
 * Builds the view model with its parts and carries their changes to the listeners. A write by the
 * view model or a part is noted with the current animation and queued; when the outermost step
 * ends, the queue is flushed through a table of change signals. The parts reach the view model
 * through one host object, so their writes land in the same steps as its own. Sequences share a
 * generation counter: cancelling raises it, and a callback that still carries an older number
 * finds itself outdated. Disabling the island stops the running work first and then writes the
 * closed state in one step.
 */
#include "island/model/IslandViewModel.h"

#include "core/haptics/TrackpadHapticFeedback.h"
#include "core/settings/IslandSettings.h"
#include "island/geometry/IslandShellLayout.h"
#include "island/model/IslandModelParts.h"
#include "island/model/IslandViewModelSupport.h"
#include "lyrics/LyricsProvider.h"
#include "nowplaying/PlaybackProvider.h"
#include "platform/AccessibilityPreferences.h"

#include <algorithm>
#include <cmath>

// The view model's construction, publishing and content state, and the
// pieces every sequence shares. The sequences themselves live in
// IslandViewModelOpening.cpp, IslandViewModelClosing.cpp and
// IslandViewModelInteraction.cpp (click, open at once, tabs); the hover
// preview and the pin in IslandHoverPinRules, the file-drop chooser in
// IslandFileDropSequence.

using namespace IslandViewModelSupport;

namespace {

// Emits the change signal of one published member, on the object that
// publishes it.
using Emitter = void (*)(IslandViewModel &);
// Indexed by the numeric value of Property, so the entries must stand in exactly the order of that
// enum. A swapped pair would compile and emit the wrong signals. A missing entry would leave a
// null pointer at the end of the array, called when that last property is announced; one too many
// does not compile.
constexpr std::array<Emitter, IslandViewModel::propertyCount> propertySignals = {
    [](IslandViewModel &vm) { emit vm.presentationPhaseChanged(); },
    [](IslandViewModel &vm) { emit vm.hoverPin().hoverPhaseChanged(); },
    [](IslandViewModel &vm) { emit vm.selectedTopTabChanged(); },
    [](IslandViewModel &vm) { emit vm.hoverPin().isPinnedChanged(); },
    [](IslandViewModel &vm) { emit vm.contentRevealProgressChanged(); },
    [](IslandViewModel &vm) { emit vm.secondaryContentRevealProgressChanged(); },
    [](IslandViewModel &vm) { emit vm.visibleCardCountChanged(); },
    [](IslandViewModel &vm) { emit vm.compactContentRevealProgressChanged(); },
    [](IslandViewModel &vm) { emit vm.shellAnimationStateChanged(); },
    [](IslandViewModel &vm) { emit vm.capsule().compactCapsuleSizeChanged(); },
    [](IslandViewModel &vm) { emit vm.capsule().compactContentModeChanged(); },
    [](IslandViewModel &vm) { emit vm.capsule().notchGeometryChanged(); },
    [](IslandViewModel &vm) { emit vm.hoverPin().compactCapsuleScaleXChanged(); },
    [](IslandViewModel &vm) { emit vm.hoverPin().compactCapsuleScaleYChanged(); },
    [](IslandViewModel &vm) { emit vm.openingMotionPhaseChanged(); },
    [](IslandViewModel &vm) { emit vm.openingAnimationTriggerChanged(); },
    [](IslandViewModel &vm) { emit vm.openingKeyframeStartStateChanged(); },
    [](IslandViewModel &vm) { emit vm.usesOpeningKeyframesChanged(); },
    [](IslandViewModel &vm) { emit vm.shouldMountExpandedContentChanged(); },
    [](IslandViewModel &vm) { emit vm.isExpandedRuntimeActiveChanged(); },
    [](IslandViewModel &vm) { emit vm.tabTransitionCanvasSizeChanged(); },
    [](IslandViewModel &vm) { emit vm.fileDrop().isFileDropChooserVisibleChanged(); },
    [](IslandViewModel &vm) { emit vm.fileDrop().fileDropHoverTargetChanged(); },
    [](IslandViewModel &vm) { emit vm.fileDrop().fileDropPreviewNameChanged(); },
    [](IslandViewModel &vm) { emit vm.fileDrop().fileDropShellSizeChanged(); },
    [](IslandViewModel &vm) { emit vm.fileDrop().fileDropShellMorphProgressChanged(); },
    [](IslandViewModel &vm) { emit vm.fileDrop().fileDropOpeningSourceSizeChanged(); },
    [](IslandViewModel &vm) { emit vm.fileDrop().fileDropOpeningSourceMorphProgressChanged(); },
    [](IslandViewModel &vm) { emit vm.fileDrop().fileDropShellCanvasSizeChanged(); },
    [](IslandViewModel &vm) { emit vm.fileDrop().fileDropOpeningAnimationTriggerChanged(); },
    [](IslandViewModel &vm) { emit vm.fileDrop().usesFileDropOpeningKeyframesChanged(); },
    [](IslandViewModel &vm) { emit vm.fileDrop().fileDropContentOpacityChanged(); },
    [](IslandViewModel &vm) { emit vm.fileDrop().fileDropVisibleItemCountChanged(); },
    [](IslandViewModel &vm) { emit vm.fileDrop().fileDropSourceShellOpacityChanged(); },
    [](IslandViewModel &vm) { emit vm.fileDrop().fileDropRestorationTargetChanged(); },
    [](IslandViewModel &vm) { emit vm.relay().fileDataRefreshTokenChanged(); },
    [](IslandViewModel &vm) { emit vm.reduceMotionEnabledChanged(); },
    [](IslandViewModel &vm) { emit vm.expandedContentOverflowHeightChanged(); },
    [](IslandViewModel &vm) { emit vm.relay().externalInteractiveFrameChanged(); },
    [](IslandViewModel &vm) { emit vm.relay().pendingAlertRequestChanged(); },
    [](IslandViewModel &vm) { emit vm.relay().pendingFileAuthorizationRequestChanged(); },
    [](IslandViewModel &vm) { emit vm.relay().todoTasksChanged(); },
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
    // Reached only by a value that is none of the enumerators. The switch has no default, which
    // lets compilers warn when a new phase is added without a name here.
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
// What the parts ask of the view model

class IslandViewModel::PartHost final : public IslandHoverPinHost, public IslandFileDropHost {
public:
    // Only keeps the reference, because the view model is still being constructed at this point.
    // The host exists before the parts that are built on it, so a part must not use its own
    // constructor to ask for something another part answers.
    explicit PartHost(IslandViewModel &viewModel)
        : m_vm(viewModel)
    {
    }

    // ---- publishing
    void withAnimation(const Animation &animation, const std::function<void()> &changes) override
    {
        // Runs on the view model's own step counter, so a step opened by a part inside one of the
        // view model's steps joins it and is announced with it.
        m_vm.withAnimation(animation, changes);
    }

    // ---- both parts
    IslandSettings &settings() const override { return m_vm.m_settings; }
    void playHaptic() override { m_vm.playHaptic(); }

    // ---- the hover preview, the pin and the delayed collapse
    IslandPresentationPhase presentationPhase() const override { return m_vm.m_presentationPhase; }
    void beginShellExpansionFromHoverPreview() override { m_vm.beginShellExpansion(false, true); }
    void presentOpenAtOnce() override { m_vm.presentOpenAtOnce(); }
    bool canCollapse() const override { return m_vm.canCollapse(); }
    void collapse() override { m_vm.collapse(); }
    bool isFileDropChooserVisible() const override { return m_vm.m_fileDrop->isFileDropChooserVisible(); }
    void dismissFileDropChooser() override { m_vm.m_fileDrop->dismissFileDropChooser(); }

    // ---- the file-drop chooser
    bool reduceMotionEnabled() const override { return m_vm.m_reduceMotionEnabled; }
    bool isContentShowing() const override
    {
        // The qualified name is needed: the member function of the same name hides the namespace's
        // one and takes no argument.
        return IslandViewModelSupport::isContentShowing(m_vm.m_presentationPhase);
    }
    QSizeF openIslandSize() const override
    {
        // During a tab switch the canvas is the size on screen, so it wins over the size of the
        // selected tab.
        return m_vm.m_tabTransitionCanvasSize.value_or(m_vm.contentSize(m_vm.m_selectedTopTab));
    }
    QSizeF capsuleShownSize() const override
    {
        const QSizeF size = m_vm.m_capsule->compactCapsuleSize();
        const IslandHoverPinRules &hover = *m_vm.m_hoverPin;
        // Each axis has its own scale: a 200 by 30 capsule with scales 1.05 and 1.1 is shown as
        // 210 by 33.
        return QSizeF(size.width() * hover.compactCapsuleScaleX(), size.height() * hover.compactCapsuleScaleY());
    }
    QSizeF capsuleSize() const override { return m_vm.m_capsule->compactCapsuleSize(); }
    QSizeF contentSize(IslandTopTab tab) const override { return m_vm.contentSize(tab); }
    bool isExpandedContentMounted() const override { return m_vm.m_shouldMountExpandedContent; }
    bool isPinned() const override { return m_vm.m_hoverPin->isPinned(); }
    int cancelPresentationTask() override { return m_vm.cancelPresentationTask(); }
    bool isCurrent(const MotionTask &task, int generation) const override { return m_vm.isCurrent(task, generation); }
    int suspendOpenIsland(bool alsoTabSwitch) override
    {
        // Raises the generation before anything else is torn down, so callbacks of the old
        // sequence are already outdated while the runtime stops. The caller carries the returned
        // number into its own isCurrent() checks.
        const int generation = m_vm.cancelPresentationTask();
        if (alsoTabSwitch)
            m_vm.m_tabCanvasTask.cancel();
        m_vm.deactivateExpandedRuntime();
        // Goes through the setter, so nothing is announced when the height is 0 already.
        m_vm.setExpandedContentOverflowHeight(0);
        return generation;
    }
    void stopHoverRulesForDrag() override { m_vm.m_hoverPin->stopForDrag(); }
    void cancelScheduledCollapse() override { m_vm.m_hoverPin->cancelScheduledCollapse(); }
    void revealOpenIsland(MotionTask *t, int g, std::function<void()> end) override
    {
        // Loading may finish after the view model is gone. The guard is tested before the task
        // pointer is read, and in that case `end` does not run either. With the view model alive,
        // `end` runs on success, on failure and when the generation has moved on; only the
        // finishing of the presentation depends on the outcome.
        QPointer<IslandViewModel> self(&m_vm);
        m_vm.loadExpandedContent(t, g, [self, t, g, end](bool ok) {
            if (!self)
                return;
            if (ok && self->isCurrent(*t, g))
                self->finishExpandedPresentation(g);
            end();
        });
    }
    void assignShownBehindChooser(bool keepContent) override
    {
        // These writes open no step of their own. The caller must already be in one, otherwise
        // listeners would be told of each member while the others still hold their old values.
        IslandViewModel &vm = m_vm;
        vm.assign(vm.m_presentationPhase, Phase::expanded, Property::presentationPhase);
        vm.assign(vm.m_hoverPin->m_hoverPhase, Hover::expanded, Property::hoverPhase);
        // Drops the hover swell, after which capsuleShownSize() is the plain capsule size. A
        // caller that wants to start a motion from the swollen size has to read it before this.
        vm.m_hoverPin->assignCapsuleScale(1.0, 1.0);
        vm.assign(vm.m_compactContentRevealProgress, 0.0, Property::compactContentRevealProgress);
        vm.assign(vm.m_shellAnimationState, IslandShellAnimationState::open(), Property::shellAnimationState);
        vm.assign(vm.m_openingMotionPhase, Motion::expanded, Property::openingMotionPhase);
        vm.assign(vm.m_openingKeyframeStartState, IslandShellAnimationState::open(),
                  Property::openingKeyframeStartState);
        vm.assign(vm.m_usesOpeningKeyframes, false, Property::usesOpeningKeyframes);
        // With `keepContent` the flag is left as it is, not set: content that was not mounted
        // stays unmounted.
        if (!keepContent)
            vm.assign(vm.m_shouldMountExpandedContent, false, Property::shouldMountExpandedContent);
    }
    void assignResumedBehindChooser() override
    {
        // Writes less than assignShownBehindChooser(): the capsule scale, the opening keyframes
        // and the mounting of the content are left as they are. Like there, the caller provides
        // the step.
        IslandViewModel &vm = m_vm;
        vm.assign(vm.m_presentationPhase, Phase::expanded, Property::presentationPhase);
        vm.assign(vm.m_hoverPin->m_hoverPhase, Hover::expanded, Property::hoverPhase);
        vm.assign(vm.m_compactContentRevealProgress, 0.0, Property::compactContentRevealProgress);
        vm.assign(vm.m_shellAnimationState, IslandShellAnimationState::open(), Property::shellAnimationState);
        vm.assign(vm.m_openingMotionPhase, Motion::expanded, Property::openingMotionPhase);
    }
    void assignExpandedContentUnmounted() override
    {
        m_vm.assign(m_vm.m_shouldMountExpandedContent, false, Property::shouldMountExpandedContent);
    }
    void assignSelectedTab(IslandTopTab tab) override
    {
        m_vm.assign(m_vm.m_selectedTopTab, tab, Property::selectedTopTab);
    }
    void applyCollapsedState() override { m_vm.applyCollapsedState(); }
    void assignOpeningFromChooser() override { m_vm.assignOpeningFromChooser(); }

protected:
    // The end of every part's assign(): the field has its new value by now, and the view model
    // records the animation and queues the announcement as for its own members.
    void assigned(Property property) override { m_vm.noteAssigned(property); }

private:
    IslandViewModel &m_vm;
};

// ===========================================================================
// Construction and tear-down

IslandViewModel::IslandViewModel(IslandSettings &settings, bool enablesLiveServices, PlaybackServices media,
                                 QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_enablesLiveServices(enablesLiveServices)
    , m_partHost(std::make_unique<PartHost>(*this))
    , m_hoverPin(std::make_unique<IslandHoverPinRules>(*m_partHost))
    , m_fileDrop(std::make_unique<IslandFileDropSequence>(*m_partHost))
    , m_relay(std::make_unique<IslandRelay>(*m_partHost, *m_hoverPin))
{
    // Both pointers are dereferenced or handed on below, so a live view model without them ends
    // the process here. Without live services the media argument is not looked at, and the
    // providers are built without players or bridge.
    if (enablesLiveServices) {
        if (!media.players || !media.mediaBridge)
            qFatal("A live island view model needs the media players and the media bridge");
        m_playbackProvider = std::make_unique<PlaybackProvider>(settings, true, *media.players, *media.mediaBridge);
        m_lyricsProvider = std::make_unique<LyricsProvider>(media.mediaBridge);
    } else {
        m_playbackProvider = std::make_unique<PlaybackProvider>(settings);
        m_lyricsProvider = LyricsProvider::disabled();
    }

    // The switch alone is not enough: at least one side must have an icon. Switched on with both
    // sides set to none, the capsule still starts in camera mode.
    const bool customIcons = settings.general().showCustomCompactIcons()
        && (settings.home().compactLeftSideIcon() != SettingsHomeSideIcon::none
            || settings.home().compactRightSideIcon() != SettingsHomeSideIcon::none);
    // Created after the other parts, since its first mode comes from the settings read above. The
    // host's capsule sizes dereference this pointer, so nothing may ask for them earlier.
    m_capsule = std::make_unique<IslandCompactCapsule>(
        *m_partHost, customIcons ? CompactCapsuleContentMode::status : CompactCapsuleContentMode::camera);

    // A card switched on or off while the island stands open is revealed
    // or dropped at once; the count would otherwise wait for the next opening.
    connect(&settings, &IslandSettings::changed, this, [this]() {
        // Outside the expanded phase, or with no card revealed yet, the count is left to the
        // running or next opening.
        if (m_presentationPhase != Phase::expanded || m_visibleCardCount == 0)
            return;
        // With three visible modules on the home tab the count is 4; switching one off makes it 3,
        // and the change is announced with the short ease.
        const int count = expandedVisualItemCount();
        if (count != m_visibleCardCount)
            withAnimation(Animation::easeOut(0.18),
                          [this, count]() { assign(m_visibleCardCount, count, Property::visibleCardCount); });
    });

    // Reduce motion follows the desktop's accessibility preferences.
    AccessibilityPreferences &preferences = AccessibilityPreferences::instance();
    // Written directly, without an announcement: nobody can be connected to this object while it
    // is being constructed.
    m_reduceMotionEnabled = preferences.reduceMotion();
    QPointer<AccessibilityPreferences> source(&preferences);
    connect(&preferences, &AccessibilityPreferences::changed, this, [this, source]() {
        if (source)
            setReduceMotionEnabled(source->reduceMotion());
    });
}

IslandViewModel::~IslandViewModel()
{
    // Pending work is stopped here because the parts and task slots still exist; the members are
    // destroyed only after this body, and a callback arriving in between would reach into them.
    m_hoverPin->cancelAll();
    m_presentationTask.cancel();
    m_runtimeActivationTask.cancel();
    m_fileDrop->resetForIslandDisabled();
    m_tabCanvasTask.cancel();
    m_playbackProvider->stop();
}

// ===========================================================================
// Publishing

void IslandViewModel::withAnimation(const Animation &animation, const std::function<void()> &changes)
{
    // Steps can nest. The outer animation is put back afterwards, so members assigned after an
    // inner step get the outer step's animation again. Two nested steps take the depth 0, 1, 2, 1,
    // 0, and only the return to 0 announces.
    const Animation outer = m_currentAnimation;
    m_currentAnimation = animation;
    ++m_transactionDepth;
    changes();
    --m_transactionDepth;
    m_currentAnimation = outer;
    // The animation is restored before the flush, so what a listener assigns in answer does not
    // inherit the animation of the step that has just ended.
    if (m_transactionDepth == 0)
        flushAnnouncements();
}

void IslandViewModel::noteAssigned(Property property)
{
    // The last write counts: a member assigned twice in one step reports the animation of the
    // second write, though it is announced once.
    m_lastAnimation[std::size_t(property)] = m_currentAnimation;
    announce(property);
}

void IslandViewModel::announce(Property property)
{
    const auto index = std::size_t(property);
    // The flag keeps a member from being queued twice. Announcements follow the order of first
    // assignment: writing A, B, A announces A, then B.
    if (!m_isAnnouncementPending[index]) {
        m_isAnnouncementPending[index] = true;
        m_pendingAnnouncements.push_back(property);
    }
    // Outside a step there is nothing to wait for, so a single write is announced at once.
    if (m_transactionDepth == 0)
        flushAnnouncements();
}

void IslandViewModel::flushAnnouncements()
{
    while (!m_pendingAnnouncements.empty()) {
        // The batch is taken out of the member first, because a listener may assign again and
        // queue new entries while this one is being walked. Such a write re-enters this function
        // and is announced before the rest of the batch.
        const std::vector<Property> batch = std::move(m_pendingAnnouncements);
        m_pendingAnnouncements.clear();
        // Cleared before the first signal goes out. If a flag were still set, a listener's new
        // write to that member would not be queued, and those already told would miss it.
        for (Property property : batch)
            m_isAnnouncementPending[std::size_t(property)] = false;
        // A listener may delete the view model. The guard is checked after each signal, before any
        // member is touched again; the batch is a local and outlives the object.
        QPointer<IslandViewModel> self(this);
        for (Property property : batch) {
            // The member's own signal comes first, then the general one with the property as its
            // argument.
            propertySignals[std::size_t(property)](*this);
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
    // The other tabs do not depend on the module settings and have a fixed count.
    if (m_selectedTopTab != IslandTopTab::home)
        return 2;
    const int modules = int(IslandShellLayout::visibleModules(m_settings).size());
    // An empty home tab counts as one module, so the result is never below 2; four visible modules
    // give 5.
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

void IslandViewModel::setExpandedContentOverflowHeight(double height)
{
    // Rounds up to whole units and turns negative heights into 0. Moving from 12.2 to 12.9 gives
    // 13 both times and announces nothing, which spares listeners a relayout for fractions. As
    // whole numbers differ by at least 1, the 0.5 below only absorbs floating-point noise.
    const double value = std::max(std::ceil(height), 0.0);
    if (std::abs(value - m_expandedContentOverflowHeight) > 0.5)
        assign(m_expandedContentOverflowHeight, value, Property::expandedContentOverflowHeight);
}

void IslandViewModel::resetForIslandDisabled()
{
    // Everything that could still write state is stopped before the closed state is assigned. In
    // the other order, a task ending in between could open the island again over it.
    m_hoverPin->cancelScheduledCollapse();
    m_hoverPin->cancelPendingCapsuleExpand();
    cancelPresentationTask();
    deactivateExpandedRuntime();

    m_fileDrop->resetForIslandDisabled();
    m_tabCanvasTask.cancel();

    m_playbackProvider->stop();
    m_lyricsProvider->clear();

    // One step without motion: listeners hear of the changes only once the whole closed state is
    // in place, so none sees a collapsed phase with an open shell. The hover and pin members
    // belong to a part but are assigned here directly, to fall into the same step.
    withoutAnimation([this]() {
        assign(m_hoverPin->m_isPinned, false, Property::isPinned);
        m_fileDrop->assignClosedForIslandDisabled();
        m_relay->setPendingAlertRequest({});
        m_relay->setExternalInteractiveFrame({});
        assign(m_expandedContentOverflowHeight, 0.0, Property::expandedContentOverflowHeight);
        assign(m_tabTransitionCanvasSize, {}, Property::tabTransitionCanvasSize);
        assign(m_presentationPhase, Phase::collapsed, Property::presentationPhase);
        assign(m_hoverPin->m_hoverPhase, Hover::idle, Property::hoverPhase);
        assign(m_shellAnimationState, IslandShellAnimationState::closed(), Property::shellAnimationState);
        assign(m_openingMotionPhase, Motion::collapsed, Property::openingMotionPhase);
        assign(m_openingKeyframeStartState, IslandShellAnimationState::closed(), Property::openingKeyframeStartState);
        assign(m_usesOpeningKeyframes, false, Property::usesOpeningKeyframes);
        assign(m_shouldMountExpandedContent, false, Property::shouldMountExpandedContent);
        assign(m_contentRevealProgress, 0.0, Property::contentRevealProgress);
        assign(m_secondaryContentRevealProgress, 0.0, Property::secondaryContentRevealProgress);
        assign(m_visibleCardCount, 0, Property::visibleCardCount);
        // The opposite of the other reveal values: closed means the compact content is fully shown
        // and the expanded content is not.
        assign(m_compactContentRevealProgress, 1.0, Property::compactContentRevealProgress);
        m_hoverPin->assignCapsuleScale(1.0, 1.0);
    });
}

// ===========================================================================
// Sequences: generations, tasks, timing

int IslandViewModel::cancelPresentationTask()
{
    m_presentationTask.cancel();
    // A sequence started under generation 7 fails its next check once this returns 8, even if its
    // callback was already on its way when the task was cancelled.
    return ++m_presentationGeneration;
}

bool IslandViewModel::isCurrent(const MotionTask &task, int generation) const
{
    // Both tests are needed. A task other than the presentation task, as revealOpenIsland() may be
    // given, is not cancelled by cancelPresentationTask(), yet its generation is outdated by it.
    return !task.isCancelled() && generation == m_presentationGeneration;
}

// For callbacks that may outlive the view model. It is static so that it can be called with an
// empty guard, and the guard must stay the first test because the others go through it. The phase
// is compared as well, since it can change within one generation.
bool IslandViewModel::isStill(const QPointer<IslandViewModel> &self, const MotionTask &task, int generation,
                              IslandPresentationPhase phase)
{
    return self && self->isCurrent(task, generation) && self->m_presentationPhase == phase;
}

void IslandViewModel::startMotion(MotionTaskSlot &slot, MotionBody body)
{
    startMotionTask(this, slot, std::move(body));
}

void IslandViewModel::playHaptic()
{
    // The mode is read at each call, so a changed setting applies from the next haptic on.
    TrackpadHapticFeedback::perform(m_settings.general().trackpadFeedbackMode());
}
