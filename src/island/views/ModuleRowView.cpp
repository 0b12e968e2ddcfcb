/*
 * Shows the visible modules as card slots in a sideways scroll area and reports which of them are
 * in view. rebuild() matches the slots to the settings, then relayout() places them and
 * applyReveal() sets how far they are shown. Scrolling and resizing lead to updateMask() for the
 * faded edges and measureViewport() for the report, which is sent only when it changes. m_modules,
 * m_layout and the slot and reveal tables must agree, because the later steps look them up without
 * checks. A module marked as dragged turns transparent and stops the row's wheel scrolling.
 */
#include "island/views/ModuleRowView.h"

#include "core/settings/IslandSettings.h"
#include "island/geometry/IslandShellLayout.h"
#include "island/model/IslandViewModel.h"
#include "island/views/IslandContentMaterialization.h"
#include "island/views/ModuleCardSlot.h"

#include "island/geometry/IslandDesignTokens.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <QPointingDevice>

#include <cmath>

// The faded edges: the island's own fill laid over the row, opaque at an
// edge with cards beyond it and clear inside, the inverse of the edge mask.
// The row sits on that fill, so the cards fade into the island.
class ModuleRowView::EdgeFade final : public QWidget {
public:
    explicit EdgeFade(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }
    HorizontalScrollEdges edges;
    double fadeFraction = 0.14;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor fill = IslandDesignTokens::panelColor();
        QLinearGradient gradient(0, 0, width(), 0);
        for (const EdgeMaskStop &stop : horizontalEdgeMaskStops(edges, fadeFraction)) {
            QColor c = fill;
            // The stop gives the opacity a mask would leave to the cards, so the cover takes the
            // rest: a stop of 0 paints the full fill, 0.25 three quarters of it, 1 nothing.
            c.setAlphaF(float(fill.alphaF() * (1 - stop.opacity)));
            gradient.setColorAt(stop.position, c);
        }
        painter.fillRect(rect(), gradient);
    }
};

ModuleRowView::ModuleRowView(IslandSettings &settings, IslandViewModel &viewModel, ContentFactory factory,
                             QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_viewModel(viewModel)
    , m_factory(std::move(factory))
{
    setObjectName(QStringLiteral("ModuleRow"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("ModuleRowScroll"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // relayout() sizes the content itself; a resizable widget would be fitted by the scroll area
    // instead.
    m_scrollArea->setWidgetResizable(false);
    // Nothing of the scroll area paints: the cards sit on the island's fill.
    QPalette clear = m_scrollArea->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    clear.setColor(QPalette::Window, Qt::transparent);
    m_scrollArea->setPalette(clear);
    m_scrollArea->setAutoFillBackground(false);
    m_scrollArea->viewport()->setPalette(clear);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("ModuleRowContent"));
    // A row wider than the island scrolls sideways (wheel, drag, edge fade).
    m_content->setProperty("layoutCheckOverflow", true);
    m_content->setPalette(clear);
    m_content->setAutoFillBackground(false);
    // The scroll area takes ownership of the content, which was made without a parent.
    m_scrollArea->setWidget(m_content);
    // The row sees a wheel event before the card under the pointer does: a
    // card's own wheel handling (the to-do card's date strip) must not keep
    // an overflowing row from scrolling.
    qApp->installEventFilter(this);
    connect(m_scrollArea->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        updateMask();
        measureViewport();
    });

    // Must exist before rebuild() below, which reaches updateMask(). As a later sibling of the
    // scroll area it also lies above the cards.
    m_mask = new EdgeFade(this);

    connect(&m_settings, &IslandSettings::changed, this, &ModuleRowView::rebuild);
    connect(&m_viewModel, &IslandViewModel::visibleCardCountChanged, this, &ModuleRowView::applyReveal);
    connect(&m_viewModel, &IslandViewModel::reduceMotionEnabledChanged, this, &ModuleRowView::applyReveal);
    rebuild();
}

ModuleRowView::~ModuleRowView() = default;

bool ModuleRowView::isOverflowing() const
{
    return ModuleRowLayout::isOverflowing(m_rowWidth, width());
}

int ModuleRowView::scrollOffset() const
{
    return m_scrollArea->horizontalScrollBar()->value();
}

void ModuleRowView::setScrollOffset(int offset)
{
    m_scrollArea->horizontalScrollBar()->setValue(offset);
}

// False as well for a module that has no slot at present.
bool ModuleRowView::isCardRevealed(IslandPanelModule module) const
{
    const IslandContentMaterialization *reveal = m_reveals.value(module);
    return reveal && reveal->isVisible();
}

bool ModuleRowView::isEdgeMaskActive() const
{
    return m_mask->isVisible();
}

void ModuleRowView::setPlayback(const PlaybackSnapshot &snapshot)
{
    // The snapshot is kept even without a media card, so rebuild() can give the right accent to
    // one added later.
    m_playback = snapshot;
    if (ModuleCardSlot *media = m_slots.value(IslandPanelModule::media))
        media->setAccent(ModuleRowLayout::atmosphereAccent(IslandPanelModule::media, snapshot));
}

void ModuleRowView::setContentRevealProgress(double progress)
{
    if (m_revealProgress == progress)
        return;
    m_revealProgress = progress;
    applyReveal();
}

// Runs on every settings change, so it first checks whether anything the row depends on differs.
// Slots are reused by module, and a new order only moves them, keeping their content and state.
void ModuleRowView::rebuild()
{
    const QList<IslandPanelModule> modules = IslandShellLayout::visibleModules(m_settings);
    const QuickAppsColumnCount columns = m_settings.home().quickAppsColumnCount();
    const ModuleRowLayout::Layout layout = ModuleRowLayout::computeLayout(modules, columns);
    const double height = ModuleRowLayout::rowHeight(m_settings);
    if (modules == m_modules && layout == m_layout && height == m_rowHeight && m_slots.size() == modules.size())
        return;
    m_modules = modules;
    m_layout = layout;
    m_rowHeight = height;
    m_rowWidth = IslandShellLayout::moduleRowWidth(modules, columns);

    // Slots keep their identity: only modules that left lose theirs.
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        if (!modules.contains(it.key())) {
            // The reveal acts on the slot, so it is deleted first. take() also removes its entry,
            // leaving no dangling pointer in the table.
            delete m_reveals.take(it.key());
            delete it.value();
            it = m_slots.erase(it);
        } else {
            ++it;
        }
    }
    for (IslandPanelModule module : modules) {
        if (m_slots.contains(module))
            continue;
        auto *slot = new ModuleCardSlot(module, height, m_content);
        m_slots.insert(module, slot);
        if (module == IslandPanelModule::media)
            slot->setAccent(ModuleRowLayout::atmosphereAccent(module, m_playback));
        if (m_factory)
            slot->setContent(m_factory(*slot));
        // The reveal starts out hidden; applyReveal() at the end brings the card in. That call
        // expects a reveal for each entry in m_modules, so a slot must not be added without one.
        m_reveals.insert(module, new IslandContentMaterialization(slot, false));
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        slot->show();
    }
    // Comes after the tables are complete, since it uses the slot of each module without a null
    // check.
    relayout();
    applyReveal();
}

void ModuleRowView::relayout()
{
    const double w = width();
    // The content is never narrower than the row: cards 500 wide in a row of 700 still get content
    // of 700, and there is nothing to scroll.
    const double contentWidth = std::max(m_rowWidth, w);
    m_scrollArea->setGeometry(rect());
    m_content->resize(int(std::ceil(contentWidth)), int(std::ceil(m_rowHeight)));
    // Puts the cards at their resting places. Slots keep fractional widths, while positions are
    // rounded to whole points.
    for (qsizetype i = 0; i < m_modules.size(); ++i) {
        ModuleCardSlot *slot = m_slots.value(m_modules[i]);
        slot->setSlotSize({m_layout.widths[i], m_rowHeight});
        slot->move(int(std::round(m_layout.offsets[i])), 0);
    }
    // Both read the scroll offset, which the new sizes above may have changed, so they run last.
    updateMask();
    measureViewport();
}

void ModuleRowView::updateMask()
{
    const double w = width();
    HorizontalScrollEdges edges;
    // With a row of 600 in a width of 400, offset 0 fades only the trailing edge, 100 fades both
    // and 200 only the leading one. A row that fits has no fade and the mask is hidden.
    if (isOverflowing()) {
        // The edges follow the scroll position directly.
        const double minX = -scrollOffset();
        if (minX < -0.5)
            edges |= HorizontalScrollEdge::leading;
        if (minX + std::max(m_rowWidth, w) > w + 0.5)
            edges |= HorizontalScrollEdge::trailing;
    }
    m_mask->setGeometry(rect());
    m_mask->raise();
    m_mask->edges = edges;
    m_mask->fadeFraction = ModuleRowLayout::fadeFraction(w);
    m_mask->setVisible(bool(edges));
    m_mask->update();
}

void ModuleRowView::measureViewport()
{
    const double w = width();
    const double minX = -scrollOffset();
    ModuleRowLayout::Viewport viewport =
        ModuleRowLayout::measureViewport(m_modules, m_layout, minX, std::max(m_rowWidth, w), w);
    // Slots are told before the early return: one just created needs its state even if the report
    // as a whole is unchanged.
    for (auto it = m_slots.cbegin(); it != m_slots.cend(); ++it)
        it.value()->setInViewport(viewport.modules.contains(it.key()));
    if (viewport == m_viewport)
        return;
    m_viewport = viewport;
    emit viewportChanged(m_viewport);
}

void ModuleRowView::applyReveal()
{
    const int count = m_viewModel.visibleCardCount();
    const Animation animation = m_viewModel.lastAnimation(IslandViewModel::Property::visibleCardCount);
    for (qsizetype i = 0; i < m_modules.size(); ++i) {
        IslandContentMaterialization *reveal = m_reveals.value(m_modules[i]);
        reveal->setReduceMotion(m_viewModel.reduceMotionEnabled());
        reveal->setOpacity(m_draggedModule == m_modules[i] ? 0.0 : m_revealProgress);
        // The count runs one ahead of the cards: 1 reveals none, 3 reveals the first two.
        reveal->setVisible(i + 1 < count, animation);
    }
}

void ModuleRowView::setDraggedModule(std::optional<IslandPanelModule> module)
{
    // followDrag() calls this repeatedly during a drag, so an unchanged module returns at once.
    if (m_draggedModule == module)
        return;
    m_draggedModule = module;
    applyReveal();
}

void ModuleRowView::resizeEvent(QResizeEvent *)
{
    relayout();
}

void ModuleRowView::showEvent(QShowEvent *)
{
    // hideEvent() put the report back to its starting value, so it has to be measured again.
    measureViewport();
}

void ModuleRowView::hideEvent(QHideEvent *)
{
    // A row that goes away reports the starting state again.
    ModuleRowLayout::Viewport reset;
    if (!(reset == m_viewport)) {
        m_viewport = reset;
        emit viewportChanged(m_viewport);
    }
}

bool ModuleRowView::eventFilter(QObject *watched, QEvent *event)
{
    // As a filter on the application this sees the events of all its objects, so the test is
    // narrow and checks for a widget before the cast. During a drag it stands back, and the
    // gesture's own filter swallows the wheel.
    if (event->type() == QEvent::Wheel && !m_draggedModule && isOverflowing() && watched->isWidgetType()
        && (watched == m_scrollArea->viewport() || m_scrollArea->viewport()->isAncestorOf(static_cast<QWidget *>(watched)))) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (m_wheelPassThrough && m_wheelPassThrough(wheel->globalPosition()))
            return false;
        // A wheel that turns in steps finer than a notch (a high-resolution
        // wheel) is still a mouse wheel: only a touchpad, or an event that
        // measures in pixels, scrolls the area natively.
        const QPointingDevice *device = wheel->pointingDevice();
        const bool precise = !wheel->pixelDelta().isNull()
            || (device && device->type() == QInputDevice::DeviceType::TouchPad);
        const double lineStep = m_scrollArea->horizontalScrollBar()->singleStep();
        // No distance means a precise or mostly horizontal event, which falls through to the
        // normal handling.
        if (const auto distance = ModuleRowLayout::wheelScrollDistance(precise, wheel->angleDelta(), lineStep)) {
            QScrollBar *bar = m_scrollArea->horizontalScrollBar();
            // Fractions of a point add up over a notch's steps.
            const double target = bar->value() + m_wheelRemainder + *distance;
            const int value = std::clamp(int(std::lround(target)), bar->minimum(), bar->maximum());
            // When the value was clamped at an end the remainder is dropped, so nothing carries
            // over into a turn back.
            m_wheelRemainder = value == int(std::lround(target)) ? target - value : 0;
            bar->setValue(value);
            // Taken even if the bar is already at its end, so the card under the pointer does not
            // get the event.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
