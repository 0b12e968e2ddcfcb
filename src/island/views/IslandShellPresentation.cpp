/*
 * Turns the view model's published targets into the values the shell shows right now. The
 * constructor seeds one animated value per quantity from the current model state and subscribes to
 * the model's change signals. Each signal then sets a new target together with the animation the
 * model recorded for that property, and every step of a running value is passed on as changed().
 * Listeners answer by reading the getters or asking for frame(), which gathers the current values
 * into one set of inputs and recomputes the geometry only when those inputs differ from the last
 * ones.
 */
#include "island/views/IslandShellPresentation.h"

#include "core/settings/IslandSettings.h"
#include "foundation/AnimatedValue.h"
#include "island/geometry/IslandShellLayout.h"
#include "island/model/IslandViewModel.h"
#include "island/views/IslandOpeningKeyframeAnimator.h"

namespace {

using P = IslandViewModel::Property;

// The order width, height, morph is a contract with modelShellState(), which reads the components
// back by index. Change both together.
QList<double> shellComponents(const IslandShellAnimationState &s)
{
    return {s.widthProgress, s.heightProgress, s.morphProgress};
}

QList<double> shellComponents(QSizeF s)
{
    return {s.width(), s.height()};
}

} // namespace

// Every animated value starts at the model's current value, so building the object plays no
// motion. The values are children of this object and are freed with it, while the view model and
// settings are held by reference and must outlive it.
IslandShellPresentation::IslandShellPresentation(IslandViewModel &viewModel, IslandSettings &settings,
                                                 QObject *parent)
    : QObject(parent)
    , m_viewModel(viewModel)
    , m_settings(settings)
    , m_keyframes(new IslandOpeningKeyframeAnimator(this))
    , m_shellState(new AnimatedVector(shellComponents(viewModel.shellAnimationState()), this))
    , m_compactSize(new AnimatedVector(shellComponents(viewModel.capsule().compactCapsuleSize()), this))
    , m_expandedSize(new AnimatedVector(
          shellComponents(IslandShellLayout::contentSize(settings, viewModel.selectedTopTab())), this))
    , m_scaleX(new AnimatedValue(viewModel.hoverPin().compactCapsuleScaleX(), this))
    , m_scaleY(new AnimatedValue(viewModel.hoverPin().compactCapsuleScaleY(), this))
    , m_compactReveal(new AnimatedValue(viewModel.compactContentRevealProgress(), this))
    , m_contentReveal(new AnimatedValue(viewModel.contentRevealProgress(), this))
    , m_secondaryReveal(new AnimatedValue(viewModel.secondaryContentRevealProgress(), this))
    , m_fileDropSourceOpacity(new AnimatedValue(viewModel.fileDrop().fileDropSourceShellOpacity(), this))
{
    m_keyframes->setInitialValue(viewModel.openingKeyframeStartState());
    m_keyframes->setTiming(IslandOpeningKeyframeAnimator::islandTiming(settings.island().openSpeed()));
    m_keyframes->setBounce(settings.island().bounceLevel());
    // The current trigger is where the animator starts: nothing plays for it.
    m_keyframes->adoptTrigger(viewModel.openingAnimationTrigger());

    // The three vectors go through QObject pointers and back. The downcast is valid only because
    // every entry in this list is an AnimatedVector, so put an AnimatedValue in the next loop
    // instead.
    for (QObject *value : {static_cast<QObject *>(m_shellState), static_cast<QObject *>(m_compactSize),
                           static_cast<QObject *>(m_expandedSize)})
        connect(static_cast<AnimatedVector *>(value), &AnimatedVector::changed, this, &IslandShellPresentation::changed);
    for (AnimatedValue *value : {m_scaleX, m_scaleY, m_compactReveal, m_contentReveal, m_secondaryReveal,
                                 m_fileDropSourceOpacity})
        connect(value, &AnimatedValue::changed, this, &IslandShellPresentation::changed);
    connect(m_keyframes, &IslandOpeningKeyframeAnimator::valueChanged, this, &IslandShellPresentation::changed);

    IslandViewModel *vm = &m_viewModel;
    connect(vm, &IslandViewModel::shellAnimationStateChanged, this, &IslandShellPresentation::followShellState);
    connect(&vm->capsule(), &IslandCompactCapsule::compactCapsuleSizeChanged, this,
            &IslandShellPresentation::followCompactSize);
    // A tab switch and a settings change both end in a new open size, but only the tab switch
    // moves to it with the model's recorded animation. A settings change passes Animation::none().
    connect(vm, &IslandViewModel::selectedTopTabChanged, this,
            [this] { followExpandedSize(animationOf(int(P::selectedTopTab))); });
    connect(&m_settings, &IslandSettings::changed, this, [this] { followExpandedSize(Animation::none()); });
    connect(&vm->hoverPin(), &IslandHoverPinRules::compactCapsuleScaleXChanged, this,
            [this] {
                m_scaleX->set(m_viewModel.hoverPin().compactCapsuleScaleX(), animationOf(int(P::compactCapsuleScaleX)));
            });
    connect(&vm->hoverPin(), &IslandHoverPinRules::compactCapsuleScaleYChanged, this,
            [this] {
                m_scaleY->set(m_viewModel.hoverPin().compactCapsuleScaleY(), animationOf(int(P::compactCapsuleScaleY)));
            });
    connect(vm, &IslandViewModel::compactContentRevealProgressChanged, this, [this] {
        m_compactReveal->set(m_viewModel.compactContentRevealProgress(),
                             animationOf(int(P::compactContentRevealProgress)));
    });
    connect(vm, &IslandViewModel::contentRevealProgressChanged, this, [this] {
        m_contentReveal->set(m_viewModel.contentRevealProgress(), animationOf(int(P::contentRevealProgress)));
    });
    connect(vm, &IslandViewModel::secondaryContentRevealProgressChanged, this, [this] {
        m_secondaryReveal->set(m_viewModel.secondaryContentRevealProgress(),
                               animationOf(int(P::secondaryContentRevealProgress)));
    });
    connect(&vm->fileDrop(), &IslandFileDropSequence::fileDropSourceShellOpacityChanged, this, [this] {
        m_fileDropSourceOpacity->set(m_viewModel.fileDrop().fileDropSourceShellOpacity(),
                                     animationOf(int(P::fileDropSourceShellOpacity)));
    });
    // Opening speed and bounce are not followed on their own. followKeyframes() reads them again
    // at each new trigger, so a settings change made during an opening counts from the next one.
    connect(vm, &IslandViewModel::openingAnimationTriggerChanged, this, &IslandShellPresentation::followKeyframes);
    // Phase and other plain values change the geometry without motion.
    for (auto signal : {&IslandViewModel::presentationPhaseChanged, &IslandViewModel::usesOpeningKeyframesChanged,
                        &IslandViewModel::tabTransitionCanvasSizeChanged,
                        &IslandViewModel::expandedContentOverflowHeightChanged})
        connect(vm, signal, this, &IslandShellPresentation::changed);
    connect(&vm->capsule(), &IslandCompactCapsule::notchGeometryChanged, this, &IslandShellPresentation::changed);
    connect(&vm->fileDrop(), &IslandFileDropSequence::isFileDropChooserVisibleChanged, this,
            &IslandShellPresentation::changed);
    connect(&vm->hoverPin(), &IslandHoverPinRules::hoverPhaseChanged, this, &IslandShellPresentation::changed);
}

IslandShellPresentation::~IslandShellPresentation() = default;

// Takes an int because the header only forward-declares the view model and so cannot name its
// nested Property enum. The lookup runs while a change signal is being handled, so the model must
// have recorded the animation before it emits the signal.
Animation IslandShellPresentation::animationOf(int property) const
{
    return m_viewModel.lastAnimation(P(property));
}

void IslandShellPresentation::followShellState()
{
    m_shellState->set(shellComponents(m_viewModel.shellAnimationState()), animationOf(int(P::shellAnimationState)));
}

void IslandShellPresentation::followCompactSize()
{
    // An override set by withCapsuleAnimation() wins over the animation the model recorded.
    // Without one, the recorded animation is used.
    const Animation animation = m_capsuleAnimationOverride.value_or(animationOf(int(P::compactCapsuleSize)));
    m_compactSize->set(shellComponents(m_viewModel.capsule().compactCapsuleSize()), animation);
}

void IslandShellPresentation::followExpandedSize(const Animation &animation)
{
    const QSizeF size = IslandShellLayout::contentSize(m_settings, m_viewModel.selectedTopTab());
    m_expandedSize->set(shellComponents(size), animation);
}

// The start state, timing and bounce go in before the trigger, because the new trigger is what
// sets the keyframes playing and the run should use the values of this opening, not those of the
// one before.
void IslandShellPresentation::followKeyframes()
{
    m_keyframes->setInitialValue(m_viewModel.openingKeyframeStartState());
    m_keyframes->setTiming(IslandOpeningKeyframeAnimator::islandTiming(m_settings.island().openSpeed()));
    m_keyframes->setBounce(m_settings.island().bounceLevel());
    m_keyframes->setTrigger(m_viewModel.openingAnimationTrigger());
}

// The override holds only while `changes` runs, so the capsule size signal has to arrive before it
// returns; a resize that comes later uses the recorded animation. Saving the outer value lets
// calls nest: with B inside A, resizes use B within the inner call, A again after it, and the
// model's own animation once the outer call ends.
void IslandShellPresentation::withCapsuleAnimation(const Animation &animation, const std::function<void()> &changes)
{
    const std::optional<Animation> outer = m_capsuleAnimationOverride;
    m_capsuleAnimationOverride = animation;
    changes();
    m_capsuleAnimationOverride = outer;
}

void IslandShellPresentation::settleAll()
{
    m_shellState->setWithoutAnimation(shellComponents(m_viewModel.shellAnimationState()));
    m_compactSize->setWithoutAnimation(shellComponents(m_viewModel.capsule().compactCapsuleSize()));
    m_expandedSize->setWithoutAnimation(
        shellComponents(IslandShellLayout::contentSize(m_settings, m_viewModel.selectedTopTab())));
    m_scaleX->setWithoutAnimation(m_viewModel.hoverPin().compactCapsuleScaleX());
    m_scaleY->setWithoutAnimation(m_viewModel.hoverPin().compactCapsuleScaleY());
    m_compactReveal->setWithoutAnimation(m_viewModel.compactContentRevealProgress());
    m_contentReveal->setWithoutAnimation(m_viewModel.contentRevealProgress());
    m_secondaryReveal->setWithoutAnimation(m_viewModel.secondaryContentRevealProgress());
    m_fileDropSourceOpacity->setWithoutAnimation(m_viewModel.fileDrop().fileDropSourceShellOpacity());
    // This last signal comes after all nine values have been settled, so a listener that reads on
    // it sees one consistent set, even if it was also notified part way through.
    emit changed();
}

IslandShellAnimationState IslandShellPresentation::modelShellState() const
{
    const QList<double> v = m_shellState->value();
    return {v.at(0), v.at(1), v.at(2)};
}

IslandShellAnimationState IslandShellPresentation::shellState() const
{
    // The source switches at once when usesOpeningKeyframes changes. That is why the constructor
    // also forwards that signal to changed(), although no animated value moves at that moment.
    return m_viewModel.usesOpeningKeyframes() ? m_keyframes->value() : modelShellState();
}

QSizeF IslandShellPresentation::compactSize() const
{
    return m_compactSize->sizeValue();
}

double IslandShellPresentation::compactScaleX() const
{
    return m_scaleX->value();
}

double IslandShellPresentation::compactScaleY() const
{
    return m_scaleY->value();
}

QSizeF IslandShellPresentation::expandedSize() const
{
    return m_expandedSize->sizeValue();
}

double IslandShellPresentation::compactContentReveal() const
{
    return m_compactReveal->value();
}

double IslandShellPresentation::contentReveal() const
{
    return m_contentReveal->value();
}

double IslandShellPresentation::secondaryContentReveal() const
{
    return m_secondaryReveal->value();
}

double IslandShellPresentation::fileDropSourceShellOpacity() const
{
    return m_fileDropSourceOpacity->value();
}

IslandShellVisualStyle IslandShellPresentation::visualStyle() const
{
    return IslandShellGeometry::visualStyle(m_viewModel.enablesLiveServices(),
                                            m_viewModel.capsule().notchGeometry().usesFloatingPillShell);
}

bool IslandShellPresentation::rendersShellChrome() const
{
    return !m_viewModel.fileDrop().isFileDropChooserVisible();
}

// Everything except hostWidth comes from the model or the animated values, so two calls with the
// same width and no change in between give equal inputs. frame() relies on this.
IslandShellGeometry::FrameInputs IslandShellPresentation::frameInputs(double hostWidth) const
{
    IslandShellGeometry::FrameInputs in;
    in.style = visualStyle();
    in.state = shellState();
    in.canvas.phase = m_viewModel.presentationPhase();
    in.canvas.hoverPhase = m_viewModel.hoverPin().hoverPhase();
    // The canvas gets the model's own animated state, while in.state above may hold the keyframe
    // value. The two differ while the opening keyframes are in use, so do not merge them.
    in.canvas.shellState = modelShellState();
    in.canvas.compact = compactSize();
    in.canvas.expanded = expandedSize();
    in.canvas.scaleX = compactScaleX();
    in.canvas.scaleY = compactScaleY();
    in.canvas.tabTransitionCanvasSize = m_viewModel.tabTransitionCanvasSize();
    in.overflowHeight = m_viewModel.expandedContentOverflowHeight();
    in.hostWidth = hostWidth;
    return in;
}

// Keeps a single entry, so asking in turn for two different host widths recomputes each time.
// Nothing has to clear it, because the inputs are gathered afresh on each call and compared whole.
// A new geometry input must therefore go into FrameInputs, or a stale frame would be returned. The
// cache is written from a const method without a lock, which fits the main thread rule.
IslandShellGeometry::Frame IslandShellPresentation::frame(double hostWidth) const
{
    IslandShellGeometry::FrameInputs inputs = frameInputs(hostWidth);
    if (m_lastFrame && m_lastFrame->first == inputs)
        return m_lastFrame->second;
    IslandShellGeometry::Frame frame = IslandShellGeometry::frame(inputs);
    // The inputs are moved into the cache only after the geometry has been computed from them;
    // they must not be read after this line.
    m_lastFrame.emplace(std::move(inputs), frame);
    return frame;
}
