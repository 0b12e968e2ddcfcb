/*
 * Puts up the file-drop chooser as two sibling widgets: a painted outline behind, and a content
 * widget with the top bar and two cards in front. The view model holds the state; its signals
 * retarget animated values or call a sync method, and each animated step repaints or sets opacity.
 * User clicks go the other way, into the view model or a callback, and return as signals. The
 * outline and the content centre themselves separately on the same host width, so both have to be
 * placed together, and the content has to be raised after the outline.
 */
#include "island/views/FileDropChooser.h"

#include "core/settings/IslandSettings.h"
#include "foundation/AnimatedValue.h"
#include "island/geometry/IslandDesignTokens.h"
#include "island/geometry/IslandShapes.h"
#include "island/model/IslandViewModel.h"
#include "island/views/FileDropTargetCard.h"
#include "island/views/IslandContentMaterialization.h"
#include "island/views/IslandOpeningKeyframeAnimator.h"
#include "island/views/IslandShellPainter.h"
#include "island/views/IslandTopBarButtons.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using P = IslandViewModel::Property;

namespace {

// Spare space left, right and below the canvas, with none above it. place() widens the widget by
// it, and the outline and paint code shift their content rect by it, so these have to agree: a
// canvas 560 wide gives a widget 640 wide with content starting at x = 40.
constexpr double surfaceRoom = 40;

// Rounds the edges outward rather than the size, so no fraction is cut off. A rect from 10.5 to
// 30.5 becomes 10 to 31, 21 wide, where keeping the width of 20 would lose half a pixel on one
// side.
QRect chooserOutward(const QRectF &r)
{
    const int left = int(std::floor(r.left()));
    const int top = int(std::floor(r.top()));
    return QRect(left, top, int(std::ceil(r.right())) - left, int(std::ceil(r.bottom())) - top);
}

} // namespace

// ---- the outline ---------------------------------------------------------------------

FileDropShellSurface::FileDropShellSurface(IslandViewModel &viewModel, IslandSettings &settings, QWidget *parent,
                                           std::optional<int> restingTrigger)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_settings(settings)
    , m_animator(new IslandOpeningKeyframeAnimator(this))
    , m_width(new AnimatedValue(viewModel.fileDrop().fileDropShellSize().width(), this))
    , m_height(new AnimatedValue(viewModel.fileDrop().fileDropShellSize().height(), this))
    , m_morph(new AnimatedValue(viewModel.fileDrop().fileDropShellMorphProgress(), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_animator->setInitialValue(IslandShellAnimationState::closed());
    // With a resting trigger that differs from the current one, say 3 against 4, the check at the
    // end of the constructor runs followTrigger(). Without one the current trigger is adopted and
    // the constructor starts no opening.
    m_animator->adoptTrigger(restingTrigger.value_or(viewModel.fileDrop().fileDropOpeningAnimationTrigger()));
    IslandViewModel *vm = &viewModel;
    connect(&vm->fileDrop(), &IslandFileDropSequence::fileDropOpeningAnimationTriggerChanged, this,
            &FileDropShellSurface::followTrigger);
    connect(&vm->fileDrop(), &IslandFileDropSequence::fileDropShellSizeChanged, this, [this, vm] {
        // Width and height take the same animation, the one the view model last used for the shell
        // size, so the two sides move in step.
        const Animation animation = vm->lastAnimation(P::fileDropShellSize);
        m_width->set(vm->fileDrop().fileDropShellSize().width(), animation);
        m_height->set(vm->fileDrop().fileDropShellSize().height(), animation);
    });
    connect(&vm->fileDrop(), &IslandFileDropSequence::fileDropShellMorphProgressChanged, this, [this, vm] {
        m_morph->set(vm->fileDrop().fileDropShellMorphProgress(), vm->lastAnimation(P::fileDropShellMorphProgress));
    });
    // Shared by the sources below that feed the outline: they repaint this widget and tell
    // listeners to fetch outline() again.
    auto moved = [this] {
        update();
        emit outlineChanged();
    };
    for (AnimatedValue *value : {m_width, m_height, m_morph})
        connect(value, &AnimatedValue::changed, this, moved);
    connect(m_animator, &IslandOpeningKeyframeAnimator::valueChanged, this, moved);
    // Switching keyframes on or off changes which values shellSize() and morphProgress() read, and
    // the source size and morph are read afresh on each call. The outline can therefore move
    // without any animated value changing.
    for (auto signal : {&IslandFileDropSequence::usesFileDropOpeningKeyframesChanged,
                        &IslandFileDropSequence::fileDropOpeningSourceSizeChanged,
                        &IslandFileDropSequence::fileDropOpeningSourceMorphProgressChanged})
        connect(&vm->fileDrop(), signal, this, moved);
    for (auto signal : {&IslandCompactCapsule::compactCapsuleSizeChanged, &IslandCompactCapsule::notchGeometryChanged})
        connect(&vm->capsule(), signal, this, moved);
    connect(&vm->fileDrop(), &IslandFileDropSequence::fileDropShellCanvasSizeChanged, this, moved);
    // Made as the chooser opens: its opening plays now.
    if (restingTrigger && *restingTrigger != viewModel.fileDrop().fileDropOpeningAnimationTrigger())
        followTrigger();
}

FileDropShellSurface::~FileDropShellSurface() = default;

// Plays one opening from the closed state. Speed and bounce are read from the settings here, so a
// changed setting takes effect at the next opening.
void FileDropShellSurface::followTrigger()
{
    m_animator->setInitialValue(IslandShellAnimationState::closed());
    m_animator->setTiming(IslandOpeningKeyframeAnimator::fileDropTiming(m_settings.island().openSpeed()));
    m_animator->setBounce(m_settings.island().bounceLevel());
    // Set last, so that the start value, timing and bounce are in place before the new trigger
    // reaches the animator.
    m_animator->setTrigger(m_viewModel.fileDrop().fileDropOpeningAnimationTrigger());
}

// Under keyframes, each side runs from the source size to the chooser size by its own progress.
// From a source 200 wide to 560, progress 0.5 gives 200 + 0.5 × 360 = 380. Progress is not
// clamped, so a bounce to 1.02 gives 567.2, briefly wider than the chooser.
QSizeF FileDropShellSurface::shellSize() const
{
    if (m_viewModel.fileDrop().usesFileDropOpeningKeyframes()) {
        const IslandShellAnimationState v = m_animator->value();
        const QSizeF s0 = m_viewModel.fileDrop().fileDropOpeningSourceSize();
        return {s0.width() + v.widthProgress * (IslandFileDropLayout::chooserWidth - s0.width()),
                s0.height() + v.heightProgress * (IslandFileDropLayout::chooserHeight - s0.height())};
    }
    return {m_width->value(), m_height->value()};
}

// Covers only the morph still left to do: from a source at 0.25, progress 0.5 gives 0.25 + 0.5 ×
// 0.75 = 0.625. A source already at 1 stays at 1 throughout.
double FileDropShellSurface::morphProgress() const
{
    if (m_viewModel.fileDrop().usesFileDropOpeningKeyframes()) {
        const double m0 = m_viewModel.fileDrop().fileDropOpeningSourceMorphProgress();
        return m0 + m_animator->value().morphProgress * (1 - m0);
    }
    return m_morph->value();
}

IslandShellVisualStyle FileDropShellSurface::visualStyle() const
{
    return IslandShellGeometry::visualStyle(m_viewModel.enablesLiveServices(),
                                            m_viewModel.capsule().notchGeometry().usesFloatingPillShell);
}

// Built from the live size and morph, as paintEvent() does, so a caller gets the shape that is
// drawn. The content rect starts at y = 0 because the shell hangs from the top edge.
QPainterPath FileDropShellSurface::outline() const
{
    const QSizeF canvas = m_viewModel.fileDrop().fileDropShellCanvasSize();
    const QRectF content(surfaceRoom, 0, canvas.width(), canvas.height());
    return IslandShellGeometry::outlinePath(visualStyle(), shellSize(), m_viewModel.capsule().compactCapsuleSize(),
                                            morphProgress(), content);
}

// Uses the full chooser size and a morph of 1 instead of the animated values, so the progress of
// an opening does not affect the result.
QPainterPath FileDropShellSurface::settledOutline() const
{
    const QSizeF canvas = m_viewModel.fileDrop().fileDropShellCanvasSize();
    const QRectF content(surfaceRoom, 0, canvas.width(), canvas.height());
    return IslandShellGeometry::outlinePath(visualStyle(), IslandFileDropLayout::chooserShellSize(),
                                            m_viewModel.capsule().compactCapsuleSize(), 1, content);
}

// Reads the canvas size, so it has to run again when that changes. In a host 1000 wide, a canvas
// 560 wide gives a widget from x = 180, and its content rect starts at 220, where the content
// widget is placed too.
void FileDropShellSurface::place(double hostWidth)
{
    const QSizeF canvas = m_viewModel.fileDrop().fileDropShellCanvasSize();
    const double w = canvas.width() + 2 * surfaceRoom;
    setGeometry(chooserOutward(QRectF(hostWidth / 2 - w / 2, 0, w, canvas.height() + surfaceRoom)));
}

void FileDropShellSurface::paintEvent(QPaintEvent *)
{
    const QSizeF canvas = m_viewModel.fileDrop().fileDropShellCanvasSize();
    IslandShellGeometry::Frame frame;
    frame.shellSize = shellSize();
    frame.canvasSize = canvas;
    frame.contentRect = QRectF(surfaceRoom, 0, canvas.width(), canvas.height());
    frame.outerRect = rect();
    // Centred on the canvas, not on its left edge, so the shell grows evenly to both sides. In a
    // canvas 560 wide the centre is x = 320: a shell of 380 starts at 130, and one overshooting to
    // 567.2 starts at 36.4, inside the spare room.
    frame.shellRect = QRectF(frame.contentRect.center().x() - frame.shellSize.width() / 2, 0,
                             frame.shellSize.width(), frame.shellSize.height());
    frame.outline = outline();
    IslandShellPainter::Chrome chrome;
    chrome.style = visualStyle();
    // Unlike the island's shell, the chooser always draws its chrome and shadow.
    chrome.rendersChrome = true;
    // Passed as expanded even while the shell is still growing; the progress of the opening
    // reaches the painter through the frame and the morph.
    chrome.phase = IslandPresentationPhase::expanded;
    chrome.morphProgress = morphProgress();
    chrome.compactSize = m_viewModel.capsule().compactCapsuleSize();
    QPainter painter(this);
    IslandShellPainter::paint(painter, frame, chrome);
}

// ---- the content ---------------------------------------------------------------------

FileDropChooserContent::FileDropChooserContent(IslandViewModel &viewModel, IslandSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_islandSettings(settings)
    , m_opacity(new AnimatedValue(viewModel.fileDrop().fileDropContentOpacity(), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Full size from the start, and before the rest: the mask, cards and top bar are laid out once
    // against it. The mask also limits where the widget receives the mouse, and it does not follow
    // the growing outline.
    resize(int(IslandFileDropLayout::chooserWidth), int(IslandFileDropLayout::chooserHeight));
    // The content always follows the notch outline of the full chooser.
    setMask(QRegion(clipPath().toFillPolygon().toPolygon()));

    m_topBar = new QWidget(this);
    m_topBar->setObjectName(QStringLiteral("FileDropTopBar"));
    IslandViewModel *vm = &viewModel;
    for (IslandTopTab tab : allIslandTopTabs) {
        auto *button = new TopTabButton(tab, tab == viewModel.selectedTopTab(), m_topBar);
        // The click only asks the view model. The button's selected look is set by sync() when the
        // selected tab changes, so both stay in agreement.
        connect(button, &QAbstractButton::clicked, this, [vm, tab] { vm->selectTopTab(tab); });
        // Indexed by the tab's enum value, which has to stay below the array's four slots; sync()
        // and tabButton() look tabs up the same way.
        m_tabs[std::size_t(tab)] = button;
    }
    m_pin = new PinButton(viewModel.hoverPin().isPinned(), m_topBar);
    connect(m_pin, &QAbstractButton::clicked, this, [vm] { vm->hoverPin().togglePin(); });
    m_settings = new SettingsButton(m_topBar);
    m_settings->setAccessibleName(QStringLiteral("设置"));
    m_settings->setToolTip(QStringLiteral("设置"));
    connect(m_settings, &QAbstractButton::clicked, this, [this] {
        // Looked up at click time, so the callback may be set after construction; while it is
        // empty the click does nothing.
        if (onOpenSettings)
            onOpenSettings();
    });

    const QRectF shell(0, 0, IslandFileDropLayout::chooserWidth, IslandFileDropLayout::chooserHeight);
    m_staging = new FileDropTargetCard(IslandFileDropTarget::staging, this);
    m_staging->setCardGeometry(chooserOutward(IslandFileDropLayout::stagingCardRect(shell)));
    m_airDrop = new FileDropTargetCard(IslandFileDropTarget::airDrop, this);
    m_airDrop->setCardGeometry(chooserOutward(IslandFileDropLayout::airDropCardRect(shell)));
    m_topBar->setGeometry(QRect(0, 0, width(), int(topBarHeight)));
    layoutTopBar();

    // Items start in the state that followReveal() would give them: a count of 2 starts the top
    // bar and the staging card shown and the other card hidden.
    const int count = viewModel.fileDrop().fileDropVisibleItemCount();
    m_reveals[0] = new IslandContentMaterialization(m_topBar, count > 0);
    m_reveals[1] = new IslandContentMaterialization(m_staging, count > 1);
    m_reveals[2] = new IslandContentMaterialization(m_airDrop, count > 2);

    connect(&vm->fileDrop(), &IslandFileDropSequence::fileDropVisibleItemCountChanged, this,
            &FileDropChooserContent::followReveal);
    connect(vm, &IslandViewModel::reduceMotionEnabledChanged, this, &FileDropChooserContent::followReveal);
    connect(&vm->fileDrop(), &IslandFileDropSequence::fileDropContentOpacityChanged, this, [this, vm] {
        m_opacity->set(vm->fileDrop().fileDropContentOpacity(), vm->lastAnimation(P::fileDropContentOpacity));
    });
    // The content's opacity multiplies into each item's reveal (one effect per item).
    auto applyOpacity = [this] {
        // Clamped because an animated value may overshoot: 1.03 is applied as 1.
        for (IslandContentMaterialization *reveal : m_reveals)
            reveal->setOpacity(std::clamp(m_opacity->value(), 0.0, 1.0));
    };
    connect(m_opacity, &AnimatedValue::changed, this, applyOpacity);
    applyOpacity();
    for (auto signal : {&IslandFileDropSequence::fileDropHoverTargetChanged,
                        &IslandFileDropSequence::fileDropPreviewNameChanged})
        connect(&vm->fileDrop(), signal, this, &FileDropChooserContent::sync);
    connect(vm, &IslandViewModel::selectedTopTabChanged, this, &FileDropChooserContent::sync);
    connect(&vm->hoverPin(), &IslandHoverPinRules::isPinnedChanged, this, &FileDropChooserContent::sync);
    connect(&settings.general(), &GeneralSettings::showPinButtonChanged, this, &FileDropChooserContent::sync);
    // Also hands the reveals the reduce-motion setting, which their constructors were not given.
    followReveal();
    sync();
}

FileDropChooserContent::~FileDropChooserContent() = default;

QPainterPath FileDropChooserContent::clipPath()
{
    DynamicIslandShape shape;
    shape.shoulderWidth = 56;
    shape.shoulderDepth = 17;
    shape.sideInset = 10;
    shape.bottomCornerRadius = 20;
    shape.visibleSize = IslandFileDropLayout::chooserShellSize();
    return shape.path(QRectF(QPointF(0, 0), IslandFileDropLayout::chooserShellSize()));
}

FileDropTargetCard *FileDropChooserContent::card(IslandFileDropTarget target) const
{
    return target == IslandFileDropTarget::staging ? m_staging : m_airDrop;
}

// Rounded to whole pixels. A host 1000 wide puts the content at x = 220; one narrower than the
// chooser, say 500, gives -30 and cuts both sides equally.
void FileDropChooserContent::place(double hostWidth)
{
    move(int(std::round(hostWidth / 2 - IslandFileDropLayout::chooserWidth / 2)), 0);
}

void FileDropChooserContent::layoutTopBar()
{
    // Tabs from the leading edge; the gear, and the pin before it, from the trailing padding.
    double x = 0;
    for (TopTabButton *button : m_tabs) {
        const QSize size = button->sizeHint();
        button->setGeometry(QRect(int(std::round(x)), 0, size.width(), size.height()));
        x += size.width() + topBarSpacing;
    }
    // Works leftwards from the padding. With a width of 560 and two buttons 24 wide, the gear
    // starts at 560 - 18 - 24 = 518 and the pin at 518 - 8 - 24 = 486. As the pin is the inner
    // one, sync() can hide it without a new layout.
    double right = width() - topBarTrailingPadding;
    const QSize gear = m_settings->sizeHint();
    right -= gear.width();
    m_settings->setGeometry(QRect(int(std::round(right)), 0, gear.width(), gear.height()));
    const QSize pin = m_pin->sizeHint();
    right -= topBarSpacing + pin.width();
    m_pin->setGeometry(QRect(int(std::round(right)), 0, pin.width(), pin.height()));
}

// Copies the whole state from the view model and settings whichever signal called it, so it can
// run at any time and as often as needed.
void FileDropChooserContent::sync()
{
    for (IslandTopTab tab : allIslandTopTabs)
        m_tabs[std::size_t(tab)]->setSelected(tab == m_viewModel.selectedTopTab());
    m_pin->setPinned(m_viewModel.hoverPin().isPinned());
    m_pin->setVisible(m_islandSettings.general().showPinButton());
    const std::optional<IslandFileDropTarget> hovered = m_viewModel.fileDrop().fileDropHoverTarget();
    for (FileDropTargetCard *card : {m_staging, m_airDrop}) {
        // The name goes first, so a card that becomes hovered in this pass starts its chip with
        // the new name.
        card->setPreviewName(m_viewModel.fileDrop().fileDropPreviewName());
        // An empty hover target equals neither card's target, so both are cleared; otherwise at
        // most one is hovered.
        card->setHovered(hovered == card->target());
    }
}

void FileDropChooserContent::followReveal()
{
    const int count = m_viewModel.fileDrop().fileDropVisibleItemCount();
    const bool reduceMotion = m_viewModel.reduceMotionEnabled();
    const Animation animation = m_viewModel.lastAnimation(P::fileDropVisibleItemCount);
    for (std::size_t i = 0; i < m_reveals.size(); ++i) {
        // Set before the visibility, so a change started on the next line already uses the right
        // kind of motion.
        m_reveals[i]->setReduceMotion(reduceMotion);
        // Compared as int: an unsigned comparison would turn a negative count into a huge one and
        // reveal all three items.
        m_reveals[i]->setVisible(count > int(i), animation);
    }
}

// ---- both ------------------------------------------------------------------------------

FileDropChooser::FileDropChooser(IslandViewModel &viewModel, IslandSettings &settings, QWidget *host,
                                 std::optional<int> restingTrigger)
    : QObject(host)
    , m_viewModel(viewModel)
    , m_host(host)
    , m_shell(new FileDropShellSurface(viewModel, settings, host, restingTrigger))
    , m_content(new FileDropChooserContent(viewModel, settings, host))
{
    // Visibility and canvas size are the two changes heard here. The host's width is not watched,
    // so whoever resizes the host has to call layout().
    connect(&viewModel.fileDrop(), &IslandFileDropSequence::isFileDropChooserVisibleChanged, this,
            &FileDropChooser::layout);
    connect(&viewModel.fileDrop(), &IslandFileDropSequence::fileDropShellCanvasSizeChanged, this,
            &FileDropChooser::layout);
    layout();
}

FileDropChooser::~FileDropChooser() = default;

bool FileDropChooser::isVisible() const
{
    return m_viewModel.fileDrop().isFileDropChooserVisible();
}

void FileDropChooser::layout()
{
    // The host owns both widgets and may delete them first; the guarded pointers then read null
    // and the call does nothing.
    if (!m_host || !m_shell || !m_content)
        return;
    const bool visible = isVisible();
    // Placed even while hidden, so they are in position before they are shown.
    m_shell->place(m_host->width());
    m_content->place(m_host->width());
    m_shell->setVisible(visible);
    m_content->setVisible(visible);
    if (visible) {
        // The order matters: the content is raised last and ends above the outline, which would
        // otherwise cover the cards.
        m_shell->raise();
        m_content->raise();
    }
}
