/*
 * Turns the view model's published members into text and logs each announcement with its virtual
 * time and animation, so tests can compare whole timelines as strings. The fixture builds its
 * settings over a file in a temporary folder; make() then creates a view model and attaches a
 * recorder, whose handler calls describe() while the change is being announced. The accessors vm()
 * and recorder() dereference pointers that make() fills, so make() has to run before either of
 * them and before openAndSettle().
 */
#include "island/view_model_support.h"

#include "nowplaying/MediaRemoteStreamBridge.h"
#include "platform/MediaPlayerBus.h"

#include <cmath>

namespace {

QString number(double value)
{
    // Round away float noise so "0.5294" style values compare as text.
    const double rounded = std::round(value * 1e6) / 1e6;
    // The 'g' format drops trailing zeros, so a count of 4 reads "4" and a scale of 1.08 reads
    // "1.08". Ten significant digits hold all six kept decimals for values below 10000.
    return QString::number(rounded, 'g', 10);
}

QString size(const QSizeF &s)
{
    return number(s.width()) + QLatin1Char('x') + number(s.height());
}

// Tests search for the exact text, spaces included: the fully grown shell reads "(1, 1, 1)" and
// the fully shrunken one "(0, 0, 0)".
QString state(const IslandShellAnimationState &s)
{
    return QStringLiteral("(%1, %2, %3)").arg(number(s.widthProgress), number(s.heightProgress), number(s.morphProgress));
}

QString boolean(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString tab(IslandTopTab t)
{
    // Without a default case, a compiler that checks enum switches can point out a new tab that
    // has no name here. A value outside the list falls through to a null QString.
    switch (t) {
    case IslandTopTab::home: return QStringLiteral("home");
    case IslandTopTab::applications: return QStringLiteral("applications");
    case IslandTopTab::files: return QStringLiteral("files");
    case IslandTopTab::clipboard: return QStringLiteral("clipboard");
    }
    return {};
}

QString target(IslandFileDropTarget t)
{
    return t == IslandFileDropTarget::staging ? QStringLiteral("staging") : QStringLiteral("airDrop");
}

// The formatter is called only for a present value, so the functions passed in need no handling of
// an empty optional.
template <typename T, typename F>
QString optional(const std::optional<T> &value, F format)
{
    return value ? format(*value) : QStringLiteral("none");
}

} // namespace

// Reads the member's current value through the view model or the part that owns it, so the text is
// only as fresh as the moment of the call.
QString describe(const IslandViewModel &vm, IslandViewModel::Property property)
{
    using P = IslandViewModel::Property;
    switch (property) {
    case P::presentationPhase: return QLatin1String(debugName(vm.presentationPhase()));
    case P::hoverPhase: return QLatin1String(debugName(vm.hoverPin().hoverPhase()));
    case P::selectedTopTab: return tab(vm.selectedTopTab());
    case P::isPinned: return boolean(vm.hoverPin().isPinned());
    case P::contentRevealProgress: return number(vm.contentRevealProgress());
    case P::secondaryContentRevealProgress: return number(vm.secondaryContentRevealProgress());
    case P::visibleCardCount: return number(vm.visibleCardCount());
    case P::compactContentRevealProgress: return number(vm.compactContentRevealProgress());
    case P::shellAnimationState: return state(vm.shellAnimationState());
    case P::compactCapsuleSize: return size(vm.capsule().compactCapsuleSize());
    case P::compactContentMode: return number(int(vm.capsule().compactContentMode()));
    // Only the total width enters the text, so changes to other fields of the geometry are
    // announced with identical values.
    case P::notchGeometry: return number(vm.capsule().notchGeometry().totalWidth);
    case P::compactCapsuleScaleX: return number(vm.hoverPin().compactCapsuleScaleX());
    case P::compactCapsuleScaleY: return number(vm.hoverPin().compactCapsuleScaleY());
    case P::openingMotionPhase: return QLatin1String(debugName(vm.openingMotionPhase()));
    case P::openingAnimationTrigger: return number(vm.openingAnimationTrigger());
    case P::openingKeyframeStartState: return state(vm.openingKeyframeStartState());
    case P::usesOpeningKeyframes: return boolean(vm.usesOpeningKeyframes());
    case P::shouldMountExpandedContent: return boolean(vm.shouldMountExpandedContent());
    case P::isExpandedRuntimeActive: return boolean(vm.isExpandedRuntimeActive());
    case P::tabTransitionCanvasSize: return optional(vm.tabTransitionCanvasSize(), size);
    case P::isFileDropChooserVisible: return boolean(vm.fileDrop().isFileDropChooserVisible());
    case P::fileDropHoverTarget: return optional(vm.fileDrop().fileDropHoverTarget(), target);
    case P::fileDropPreviewName: return optional(vm.fileDrop().fileDropPreviewName(), [](const QString &s) { return s; });
    case P::fileDropShellSize: return size(vm.fileDrop().fileDropShellSize());
    case P::fileDropShellMorphProgress: return number(vm.fileDrop().fileDropShellMorphProgress());
    case P::fileDropOpeningSourceSize: return size(vm.fileDrop().fileDropOpeningSourceSize());
    case P::fileDropOpeningSourceMorphProgress: return number(vm.fileDrop().fileDropOpeningSourceMorphProgress());
    case P::fileDropShellCanvasSize: return size(vm.fileDrop().fileDropShellCanvasSize());
    case P::fileDropOpeningAnimationTrigger: return number(vm.fileDrop().fileDropOpeningAnimationTrigger());
    case P::usesFileDropOpeningKeyframes: return boolean(vm.fileDrop().usesFileDropOpeningKeyframes());
    case P::fileDropContentOpacity: return number(vm.fileDrop().fileDropContentOpacity());
    case P::fileDropVisibleItemCount: return number(vm.fileDrop().fileDropVisibleItemCount());
    case P::fileDropSourceShellOpacity: return number(vm.fileDrop().fileDropSourceShellOpacity());
    case P::fileDropRestorationTarget: return optional(vm.fileDrop().fileDropRestorationTarget(), tab);
    case P::fileDataRefreshToken: return number(vm.relay().fileDataRefreshToken());
    case P::reduceMotionEnabled: return boolean(vm.reduceMotionEnabled());
    case P::expandedContentOverflowHeight: return number(vm.expandedContentOverflowHeight());
    // The position is left out: moving the frame without resizing it gives an event with the same
    // text as before.
    case P::externalInteractiveFrame:
        return optional(vm.relay().externalInteractiveFrame(), [](const QRectF &r) { return size(r.size()); });
    // Requests are told apart by id, so two alerts with the same wording still give different
    // texts.
    case P::pendingAlertRequest:
        return optional(vm.relay().pendingAlertRequest(), [](const IslandAlertRequest &r) { return r.id.toString(); });
    case P::pendingFileAuthorizationRequest:
        return optional(vm.relay().pendingFileAuthorizationRequest(),
                        [](const FileDataAuthorizationRequest &r) { return r.id.toString(); });
    // The text is the number of tasks; editing a task in place does not alter it.
    case P::todoTasks: return number(vm.relay().todoTasks().size());
    }
    return {};
}

ViewModelRecorder::ViewModelRecorder(IslandViewModel &viewModel)
{
    // The view model is the context object, so the connection ends when it is destroyed. The
    // handler holds this recorder's address, which therefore must not change while announcements
    // can arrive.
    QObject::connect(&viewModel, &IslandViewModel::propertyChanged, &viewModel,
                     [this, &viewModel](IslandViewModel::Property property) {
                         // Time, animation and value are all taken during the signal, because a
                         // later change of the same member would overwrite the last animation and
                         // the value.
                         m_events.push_back({Scheduler::instance().now(), property,
                                             viewModel.lastAnimation(property), describe(viewModel, property)});
                     });
}

// Scans in the order of announcement and compares the text exactly, so "1" matches but "1.0" does
// not. The result is a copy and survives a later clear().
std::optional<ViewModelEvent> ViewModelRecorder::first(IslandViewModel::Property property, const QString &value) const
{
    for (const auto &event : m_events) {
        if (event.property == property && event.value == value)
            return event;
    }
    return std::nullopt;
}

std::vector<ViewModelEvent> ViewModelRecorder::all(IslandViewModel::Property property) const
{
    std::vector<ViewModelEvent> result;
    for (const auto &event : m_events) {
        if (event.property == property)
            result.push_back(event);
    }
    return result;
}

std::vector<ViewModelEvent> ViewModelRecorder::after(double time) const
{
    std::vector<ViewModelEvent> result;
    for (const auto &event : m_events) {
        // Events at the given instant are excluded along with rounding noise: for a time of 0.3,
        // an event at 0.3000005 is dropped and one at 0.31 is kept.
        if (event.time > time + timeTolerance)
            result.push_back(event);
    }
    return result;
}

ViewModelFixture::ViewModelFixture()
{
    defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.json")));
    // The settings are built on the defaults, so the defaults come first; the members are declared
    // in the same order and are therefore destroyed in reverse.
    settings = std::make_unique<IslandSettings>(*defaults, loginItems);
    // With single feedback an opening plays one haptic, which lets tests compare the complete
    // haptic list. The continuous mode would add a second one.
    settings->general().setTrackpadFeedbackMode(TrackpadFeedbackMode::single);
}

// The view model goes before the settings, media objects and clock it was built on.
ViewModelFixture::~ViewModelFixture()
{
    m_recorder.reset();
    m_viewModel.reset();
}

// May be called repeatedly in one test: each call replaces the view model and its recorder, while
// settings, clock and haptics carry on.
IslandViewModel &ViewModelFixture::make(bool enablesLiveServices)
{
    PlaybackServices media;
    if (enablesLiveServices) {
        // The media objects are created on the first live call and shared by later live instances;
        // a preview instance gets an empty PlaybackServices.
        if (!m_mediaPlayers) {
            m_mediaPlayers = MediaPlayerBus::create();
            m_mediaBridge = std::make_unique<MediaRemoteStreamBridge>();
        }
        media = {m_mediaPlayers.get(), m_mediaBridge.get()};
    }
    // The new instance is built before the assignment destroys the old one, so the two exist
    // together briefly. The recorder is attached afterwards and sees nothing announced during
    // construction.
    m_viewModel = std::make_unique<IslandViewModel>(*settings, enablesLiveServices, media);
    m_recorder = std::make_unique<ViewModelRecorder>(*m_viewModel);
    return *m_viewModel;
}

void ViewModelFixture::showThreeModules()
{
    showModules(3);
}

void ViewModelFixture::showModules(int count)
{
    settings->home().setShowWeatherModule(count > 0);
    settings->home().setShowTodoModule(count > 1);
    settings->home().setShowMediaModule(count > 2);
    settings->home().setShowQuickAppsModule(count > 3);
    settings->home().setShowShortcutsModule(count > 4);
    settings->home().setShowImageCardModule(count > 5);
    settings->home().setShowDeviceInfoModule(count > 6);
    settings->home().setShowMirrorModule(count > 7);
}

void ViewModelFixture::openAndSettle()
{
    // The click toggles, so the island must be closed here; on an open one it would start a
    // collapse and the assertions below would fail.
    vm().toggleExpandedByClick();
    advance(3);
    // A failed ASSERT returns from this helper only; the calling test carries on after it.
    ASSERT_EQ(vm().presentationPhase(), IslandPresentationPhase::expanded);
    ASSERT_TRUE(vm().isExpandedRuntimeActive());
    // Cleared last, so a test sees just the events and haptics of its own actions, not those of
    // the opening.
    recorder().clear();
    haptics.clear();
}
