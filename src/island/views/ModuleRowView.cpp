#include "island/views/ModuleRowView.h"

#include "core/settings/IslandSettings.h"
#include "island/geometry/IslandShellLayout.h"
#include "island/model/IslandViewModel.h"
#include "island/views/IslandContentMaterialization.h"
#include "island/views/ModuleCardSlot.h"

#include <QGraphicsOpacityEffect>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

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
    m_scrollArea->setWidgetResizable(false);
    m_scrollArea->setAttribute(Qt::WA_TranslucentBackground);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    m_scrollArea->viewport()->setAttribute(Qt::WA_TranslucentBackground);
    m_scrollArea->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("ModuleRowContent"));
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    m_content->setAutoFillBackground(false);
    m_scrollArea->setWidget(m_content);
    m_scrollArea->viewport()->installEventFilter(this);
    connect(m_scrollArea->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        updateMask();
        measureViewport();
    });

    m_mask = new QGraphicsOpacityEffect(m_scrollArea);
    m_mask->setOpacity(1);
    m_mask->setEnabled(false);
    m_scrollArea->setGraphicsEffect(m_mask);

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

bool ModuleRowView::isEdgeMaskActive() const
{
    return m_mask->isEnabled();
}

void ModuleRowView::setPlayback(const PlaybackSnapshot &snapshot)
{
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

void ModuleRowView::rebuild()
{
    const QList<IslandPanelModule> modules = IslandShellLayout::visibleModules(m_settings);
    const QuickAppsColumnCount columns = m_settings.quickAppsColumnCount();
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
        m_reveals.insert(module, new IslandContentMaterialization(slot, false));
        slot->show();
    }
    relayout();
    applyReveal();
}

void ModuleRowView::relayout()
{
    const double w = width();
    const double contentWidth = std::max(m_rowWidth, w);
    m_scrollArea->setGeometry(rect());
    m_content->resize(int(std::ceil(contentWidth)), int(std::ceil(m_rowHeight)));
    for (qsizetype i = 0; i < m_modules.size(); ++i) {
        ModuleCardSlot *slot = m_slots.value(m_modules[i]);
        slot->setSlotSize({m_layout.widths[i], m_rowHeight});
        slot->move(int(std::round(m_layout.offsets[i])), 0);
    }
    updateMask();
    measureViewport();
}

void ModuleRowView::updateMask()
{
    const double w = width();
    HorizontalScrollEdges edges;
    if (isOverflowing()) {
        // The edges follow the scroll position directly.
        const double minX = -scrollOffset();
        if (minX < -0.5)
            edges |= HorizontalScrollEdge::leading;
        if (minX + std::max(m_rowWidth, w) > w + 0.5)
            edges |= HorizontalScrollEdge::trailing;
    }
    if (!edges) {
        m_mask->setEnabled(false);
        return;
    }
    QLinearGradient gradient = horizontalEdgeMask(edges, ModuleRowLayout::fadeFraction(w));
    gradient.setCoordinateMode(QGradient::LogicalMode);
    gradient.setStart(0, 0);
    gradient.setFinalStop(w, 0);
    m_mask->setOpacityMask(QBrush(gradient));
    m_mask->setEnabled(true);
}

void ModuleRowView::measureViewport()
{
    const double w = width();
    const double minX = -scrollOffset();
    ModuleRowLayout::Viewport viewport =
        ModuleRowLayout::measureViewport(m_modules, m_layout, minX, std::max(m_rowWidth, w), w);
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
        reveal->setOpacity(m_revealProgress);
        reveal->setVisible(i + 1 < count, animation);
    }
}

void ModuleRowView::resizeEvent(QResizeEvent *)
{
    relayout();
}

void ModuleRowView::showEvent(QShowEvent *)
{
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
    if (watched == m_scrollArea->viewport() && event->type() == QEvent::Wheel && isOverflowing()) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const bool precise = !wheel->pixelDelta().isNull() || wheel->phase() != Qt::NoScrollPhase;
        const double lineStep = m_scrollArea->horizontalScrollBar()->singleStep();
        if (const auto distance = ModuleRowLayout::wheelScrollDistance(precise, wheel->angleDelta(), lineStep)) {
            QScrollBar *bar = m_scrollArea->horizontalScrollBar();
            bar->setValue(std::clamp(int(std::lround(bar->value() + *distance)), bar->minimum(), bar->maximum()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
