/*
 * Turns a held press on a card into a reordering drag, driven by one event filter. The filter
 * records the press, a timer arms it, and the first move that goes far enough calls start(), which
 * pictures the card, grabs the mouse and begins the drag in the controller. After that, moves go
 * to the controller, whose signals come back to followDrag() for the cards and placePreview() for
 * the floating copy. Press state and drag state are separate: cancelPress() clears the first,
 * endDrag() the second. A release goes through finish(), which reads the result before endDrag()
 * resets the controller.
 */
#include "island/views/ModuleRowDragGesture.h"

#include "core/haptics/TrackpadHapticFeedback.h"
#include "core/settings/IslandSettings.h"
#include "foundation/AnimatedValue.h"
#include "island/geometry/IslandShellLayout.h"
#include "island/model/IslandViewModel.h"
#include "island/views/ModuleCardSlot.h"
#include "island/views/ModuleDragController.h"
#include "island/views/ModuleRowView.h"
#include "kit/AppColor.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace {

constexpr double previewScale = 1.03;
constexpr double shadowRadius = 12;
constexpr double shadowOffsetY = 6;
constexpr double cornerRadius = 16;
// Room around the card for its growth and shadow: 12 + 6 + 4 = 22 points per side. placePreview()
// subtracts the same value, so the two must stay in step.
constexpr double margin = shadowRadius + shadowOffsetY + 4;

} // namespace

// The floating copy: the grabbed card, a hairline border, 3 % larger (not
// under reduce motion) and a soft shadow; it takes no clicks.
class ModuleRowDragGesture::Preview final : public QWidget {
public:
    explicit Preview(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("ModuleDragPreview"));
        // The lifted card (scaled up, with its shadow) rises over the row.
        setProperty("layoutCheckOverflow", true);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        hide();
    }
    QPixmap card;
    // The card's logical size. The pixmap may hold more pixels on a dense screen, so painting
    // stretches it into this rectangle and does not use its own size.
    QSizeF cardSize;
    bool reduceMotion = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF cardRect(margin, margin, cardSize.width(), cardSize.height());
        // Scaling happens about the card's centre, so the copy grows evenly on all sides and stays
        // centred where placePreview() puts it.
        painter.translate(cardRect.center());
        const double scale = reduceMotion ? 1.0 : previewScale;
        painter.scale(scale, scale);
        painter.translate(-cardRect.center());
        // The shadow: black 0.35 spread over 12 points, 6 lower.
        painter.setPen(Qt::NoPen);
        const int rings = 6;
        // Six translucent shapes, largest first, pile up towards the middle to imitate a blur.
        // Ring 6 has grow 12 and reaches 6 points beyond the card on each side, ring 1 only 1
        // point; each adds about 0.058 of black.
        for (int i = rings; i >= 1; --i) {
            const double grow = shadowRadius * i / rings;
            painter.setBrush(blackColor(0.35 / rings));
            painter.drawRoundedRect(cardRect.translated(0, shadowOffsetY).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2),
                                    cornerRadius + grow / 2, cornerRadius + grow / 2);
        }
        QPainterPath clip;
        clip.addRoundedRect(cardRect, cornerRadius, cornerRadius);
        painter.save();
        painter.setClipPath(clip);
        painter.drawPixmap(cardRect, card, QRectF(card.rect()));
        painter.restore();
        // One device pixel in logical units, 0.5 at a ratio of 2. The outline is inset by half of
        // that so the whole stroke lies inside the card's edge.
        const double pixel = 1.0 / std::max(1.0, devicePixelRatioF());
        painter.setPen(QPen(whiteColor(0.42), pixel));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(cardRect.adjusted(pixel / 2, pixel / 2, -pixel / 2, -pixel / 2), cornerRadius,
                                cornerRadius);
    }
};

ModuleRowDragGesture::ModuleRowDragGesture(ModuleRowView &row, ModuleDragController &controller,
                                           IslandSettings &settings, IslandViewModel &viewModel,
                                           std::function<bool()> isScrubbing, QObject *parent)
    : QObject(parent)
    , m_row(row)
    , m_controller(controller)
    , m_settings(settings)
    , m_viewModel(viewModel)
    , m_isScrubbing(std::move(isScrubbing))
{
    m_preview = new Preview(&row);
    // The controller gets the row's own scroll bar, so the row must have built its scroll area
    // before this object is made.
    m_controller.setScrollBar(row.scrollArea()->horizontalScrollBar());
    // The row is watched for being hidden, its viewport for wheel events.
    row.installEventFilter(this);
    row.scrollArea()->viewport()->installEventFilter(this);
    attach();
    connect(&m_controller, &ModuleDragController::dragChanged, this, &ModuleRowDragGesture::followDrag);
    connect(&m_controller, &ModuleDragController::previewMoved, this, &ModuleRowDragGesture::placePreview);
    connect(row.scrollArea()->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &ModuleRowDragGesture::placePreview);
    // The cards changed (the row rebuilt first): any drag ends.
    connect(&settings, &IslandSettings::changed, this, [this] {
        attach();
        if (m_controller.isDragging() && m_row.modules() != m_dragModules)
            endDrag();
    });
    connect(&viewModel, &IslandViewModel::presentationPhaseChanged, this, [this] {
        if (m_viewModel.presentationPhase() != IslandPresentationPhase::expanded) {
            cancelPress();
            endDrag();
        }
    });
}

// Only the controller is reset, as it outlives this object's drag. The offset animations are
// children of this object and go with it.
ModuleRowDragGesture::~ModuleRowDragGesture()
{
    if (m_controller.isDragging())
        m_controller.reset();
}

QWidget *ModuleRowDragGesture::preview() const
{
    return m_preview;
}

void ModuleRowDragGesture::attach()
{
    for (IslandPanelModule module : m_row.modules()) {
        if (ModuleCardSlot *slot = m_row.slot(module)) {
            watch(slot);
            const QList<QWidget *> children = slot->findChildren<QWidget *>();
            for (QWidget *child : children)
                watch(child);
        }
    }
}

void ModuleRowDragGesture::watch(QWidget *widget)
{
    // Installing again keeps a single filter.
    widget->installEventFilter(this);
}

QPointF ModuleRowDragGesture::rowPoint(const QPointF &globalPoint) const
{
    return m_row.mapFromGlobal(globalPoint);
}

// Forgets the press but leaves a running drag alone. The release handler relies on this: it calls
// cancelPress() first and then finish(), which needs only the controller and the row.
void ModuleRowDragGesture::cancelPress()
{
    m_longPress.cancel();
    m_isPressing = false;
    m_isArmed = false;
    m_pressedWidget = nullptr;
    m_pressedModule.reset();
}

// Asked when a drag is about to begin, not while it runs. An empty scrubbing callback counts as
// not scrubbing.
bool ModuleRowDragGesture::canStart() const
{
    return m_viewModel.presentationPhase() == IslandPresentationPhase::expanded
        && !(m_isScrubbing && m_isScrubbing())
        && m_row.modules().size() >= ModuleDragController::minimumCardCount;
}

void ModuleRowDragGesture::start(const QPointF &point)
{
    // The module may have left the row since the press; then there is nothing to drag.
    const int index = int(m_row.modules().indexOf(*m_pressedModule));
    if (index < 0)
        return;
    ModuleCardSlot *slot = m_row.slot(*m_pressedModule);
    // followDrag() does nothing unless this list equals the row's, so it is taken before the
    // controller begins and can signal.
    m_dragModules = m_row.modules();
    const bool reduceMotion = m_viewModel.reduceMotionEnabled();
    // The picture must be taken now: followDrag() later turns the slot transparent, and a grab
    // after that would show no card.
    m_preview->card = slot->grab();
    m_preview->cardSize = slot->size();
    m_preview->reduceMotion = reduceMotion;
    m_preview->resize(int(std::ceil(slot->width() + 2 * margin)), int(std::ceil(slot->height() + 2 * margin)));
    // The pressed widget lets go without a click: the release lands far outside it.
    if (m_pressedWidget) {
        const QPointF outside(-1e5, -1e5);
        QMouseEvent release(QEvent::MouseButtonRelease, outside, m_pressedWidget->mapToGlobal(outside), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        // The filter is off while the made-up release is delivered. Otherwise it would reach our
        // own release branch with m_isPressing still set and no drag begun, and cancelPress()
        // would clear m_pressedWidget before the grab below.
        m_pressedWidget->removeEventFilter(this);
        QApplication::sendEvent(m_pressedWidget, &release);
        m_pressedWidget->installEventFilter(this);
    }
    // The pointer stays with the drag wherever it goes until the release.
    if (m_pressedWidget && m_pressedWidget->isVisible()) {
        m_pressedWidget->grabMouse();
        m_grabbed = m_pressedWidget;
    }
    m_controller.begin(index, point, m_row.layout().midXs, m_row.size(), reduceMotion);
    TrackpadHapticFeedback::perform(m_settings.general().trackpadFeedbackMode());
    // Shown before the call to placePreview(), which returns early for a hidden preview.
    m_preview->show();
    m_preview->raise();
    placePreview();
}

void ModuleRowDragGesture::finish()
{
    // The order of steps matters. The result is read first, because endDrag() resets the
    // controller. It is stored last, so a settings change that follows finds no drag left to end.
    // Without a result nothing is stored.
    const std::optional<QList<IslandPanelModule>> order = m_controller.commitDrop(IslandShellLayout::visibleModules(m_settings));
    endDrag();
    if (order)
        IslandShellLayout::saveVisibleModuleOrder(*order, m_settings);
}

// Also called when no drag is running, for example when the row hides, so each step has to work
// from the idle state too.
void ModuleRowDragGesture::endDrag()
{
    // The grab may have passed to another widget meanwhile; only our own is released.
    if (m_grabbed && QWidget::mouseGrabber() == m_grabbed)
        m_grabbed->releaseMouse();
    m_grabbed = nullptr;
    m_controller.reset();
    m_preview->hide();
    m_preview->card = QPixmap();
    // The animations go before the row lays out its cards again. One still running would move its
    // slot away from the resting place.
    for (AnimatedValue *value : std::as_const(m_offsets))
        delete value;
    m_offsets.clear();
    m_row.setDraggedModule(std::nullopt);
    m_row.relayoutCards();
}

// Works out where the cards belong for the current drag and sends them there. Without a source
// index, as after a reset, or with a changed card list it leaves the slots alone.
void ModuleRowDragGesture::followDrag()
{
    const std::optional<int> source = m_controller.sourceIndex();
    if (!source || m_row.modules() != m_dragModules)
        return;
    const QList<IslandPanelModule> &modules = m_dragModules;
    m_row.setDraggedModule(modules.value(*source));
    const ModuleRowLayout::Layout &resting = m_row.layout();
    auto widthFor = [&](IslandPanelModule module) { return resting.widths.value(modules.indexOf(module)); };
    // The gap is read back from the resting layout: offsets 0 and 208 with a first width of 200
    // give 8. A single card has no second offset to read, hence the fixed 8.
    const double spacing = modules.size() > 1 ? resting.offsets[1] - resting.offsets[0] - resting.widths[0] : 8;
    const ModuleDragController::Layout layout = m_controller.rearrangedLayout(modules, spacing, widthFor);
    const Animation animation = m_controller.reduceMotion() ? Animation::none()
                                                            : Animation::easeOut(ModuleDragController::rearrangeDuration);
    for (qsizetype i = 0; i < modules.size(); ++i) {
        ModuleCardSlot *slot = m_row.slot(modules[i]);
        // A reference into the hash, so the new animation is stored by the assignment below. It
        // starts from the slot's present x, and later calls reuse it, which lets a card change
        // direction midway.
        AnimatedValue *&value = m_offsets[modules[i]];
        if (!value) {
            value = new AnimatedValue(slot->x(), this);
            // The slot is the connection's context, so the connection ends with the slot if the
            // row deletes it.
            connect(value, &AnimatedValue::changed, slot, [slot](double x) { slot->move(int(std::lround(x)), slot->y()); });
        }
        value->set(layout.offsets[i], animation);
    }
}

// Converts the controller's centre, measured along the scrolled content, to a position in the row.
// With a card 200 wide in content of 600, the centre is kept within 100 to 500. A centre of 300 at
// scroll offset 50 gives x = 300 - 50 - 100 - 22 = 128, so the card itself appears at 150.
void ModuleRowDragGesture::placePreview()
{
    if (!m_controller.isDragging() || !m_preview->isVisible())
        return;
    const double width = m_preview->cardSize.width();
    const double contentWidth = std::max(m_row.rowWidth(), double(m_row.width()));
    const double center = std::min(std::max(m_controller.previewCenterX(), width / 2), contentWidth - width / 2);
    const double x = center - m_row.scrollOffset() - width / 2 - margin;
    m_preview->move(int(std::lround(x)), int(std::lround(-margin)));
}

// Returning true withholds the event from the watched widget; false lets it through.
bool ModuleRowDragGesture::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == &m_row) {
        if (type == QEvent::Hide) {
            cancelPress();
            endDrag();
        }
        return false;
    }
    if (type == QEvent::Wheel)
        return m_controller.isDragging(); // the row stays put during a drag
    if (watched == m_row.scrollArea()->viewport())
        return false;

    switch (type) {
    case QEvent::ChildAdded: {
        // Widgets a card adds later are watched too.
        auto *child = static_cast<QChildEvent *>(event)->child();
        // The child may still be under construction when this event arrives, so it is handled only
        // as a plain QWidget. Its present descendants are added by hand; later ones are reported
        // through its own filter.
        if (child->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(child);
            watch(widget);
            const QList<QWidget *> descendants = widget->findChildren<QWidget *>();
            for (QWidget *descendant : descendants)
                watch(descendant);
        }
        return false;
    }
    // Qt passes an ignored press on to the parent widget, which is watched as well. Each such
    // delivery starts over here, so the last widget to see the press becomes the pressed one.
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // A press always starts afresh (a release that went elsewhere is forgotten).
        if (m_controller.isDragging())
            endDrag();
        cancelPress();
        auto *widget = qobject_cast<QWidget *>(watched);
        std::optional<IslandPanelModule> module;
        // Climbs from the pressed widget to the card slot around it. A press outside the slots
        // leaves no press recorded.
        for (QWidget *w = widget; w && w != &m_row; w = w->parentWidget()) {
            if (auto *slot = qobject_cast<ModuleCardSlot *>(w)) {
                module = slot->module();
                break;
            }
        }
        if (!module)
            return false;
        m_isPressing = true;
        m_pressedWidget = widget;
        m_pressedModule = module;
        m_pressGlobal = mouse->globalPosition();
        m_longPress.set(Scheduler::instance().after(ModuleDragController::longPressDuration, this, [this] {
            if (m_isPressing)
                m_isArmed = true;
        }));
        return false; // the card's own controls still get the press
    }
    case QEvent::MouseMove: {
        // An ignored move also climbs through the parents. Only the delivery to the pressed widget
        // counts, and others are swallowed during a drag.
        if (!m_isPressing || watched != m_pressedWidget)
            return m_controller.isDragging();
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPointF delta = mouse->globalPosition() - m_pressGlobal;
        const double distance = std::hypot(delta.x(), delta.y());
        // Before arming, a move beyond the slop means a swipe or a selection rather than a hold,
        // so the press is given up and waits for the next button press.
        if (!m_isArmed) {
            if (distance > ModuleDragController::longPressSlop)
                cancelPress();
            return false;
        }
        const QPointF point = rowPoint(mouse->globalPosition());
        if (!m_controller.isDragging()) {
            // Distance is measured from the press point, not from where the pointer was when the
            // press armed, so drift during the hold counts. A refused start keeps the press armed
            // and a later move tries again.
            if (distance < ModuleDragController::dragThreshold || !canStart())
                return false;
            // The drag begins at the press point and the move below then brings it to the pointer,
            // so the distance already covered is not lost.
            start(rowPoint(m_pressGlobal));
        }
        m_controller.move(point);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !m_isPressing)
            return false;
        const bool dragging = m_controller.isDragging();
        cancelPress();
        // A drag's release is swallowed because start() already sent the widget one. Without a
        // drag the real release passes through and completes the click.
        if (dragging) {
            finish();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}
