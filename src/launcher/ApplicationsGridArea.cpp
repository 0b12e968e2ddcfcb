/*
 * Paints the application grid in one scrolling viewport and turns pointer events into hover, drag,
 * open and menu calls. setItems replaces the entries, their order and the slot map together, then
 * moves or retires the existing cells; missing cells are built at once when in view and in frame
 * slices otherwise. A cell's animated values ask for a repaint when they change, and paintEvent
 * draws from their current values. Positions are kept in content coordinates, and the scroll
 * offset is subtracted when drawing or hit testing. Icons are requested for slots near the view
 * and looked up again at each paint.
 */
#include "launcher/ApplicationsGridArea.h"

#include "launcher/ApplicationsGridView.h"

#include "foundation/AnimatedValue.h"
#include "foundation/FrameSlices.h"
#include "foundation/FrameTicker.h"
#include "kit/SeenFrames.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/SymbolRegistry.h"
#include "kit/grid/GridMotion.h"
#include "kit/grid/GridRevealScheduler.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextLayout>

#include <cmath>

namespace {
constexpr const GridCellLayout::Spec &L = ApplicationsGridArea::cellLayout;
// Room for the name under the icon; nameLines shortens whatever does not fit in it.
constexpr double nameBoxHeight = 26;
constexpr double nameSpacing = 6;

QFont nameFont()
{
    return AppFonts::font(10, QFont::Medium);
}
} // namespace

// A cell owns its animated values: they have no parent, so dropping many
// cells at once never searches the area's list of children.
struct ApplicationsGridArea::Cell {
    // The pointers may be null here: the settled handler in cellFor hands the values to
    // deleteLater first, and deleting null does nothing.
    ~Cell()
    {
        for (AnimatedValue *v : {x, y, reveal, hover})
            delete v;
    }
    // The entry as last passed to refreshCell. itemFor returns a pointer into it, which dies with
    // the cell.
    ApplicationItem item;
    // Top left corner in content coordinates, without the scroll offset.
    AnimatedValue *x = nullptr;
    AnimatedValue *y = nullptr;
    // 0 is hidden and 1 fully shown; it drives opacity, scale and the vertical shift.
    AnimatedValue *reveal = nullptr;
    AnimatedValue *hover = nullptr;
    // The wrapped name, kept so that painting needs no text layout.
    QStringList nameLines;
    bool nameCut = false;
    // The entry is no longer displayed. The cell lives on for its exit, or hidden in case the
    // entry returns.
    bool leaving = false;
};

ApplicationsGridArea::ApplicationsGridArea(ApplicationsGridView &page, QWidget *parent)
    : PaintedGridArea(parent)
    , m_page(page)
    , m_spinner(new SeenFrames(*viewport(), [this](double) { viewport()->update(); }))
{
    ApplicationIconLoader &icons = m_page.provider().iconLoader();
    connect(&icons, &ApplicationIconLoader::iconLoaded, this, &ApplicationsGridArea::iconArrived);
    connect(&icons, &ApplicationIconLoader::iconsInvalidated, this, [this] {
        requestIconsInView();
        viewport()->update();
    });
    // An entry revealed before its cell is built: a cell built in the same
    // turn (it came into view with the change) still plays the reveal.
    connect(&m_page.revealScheduler(), &GridRevealScheduler::revealedIDsChanged, this,
            [this](const QSet<QString> &added, const QSet<QString> &, const Animation &animation) {
                if (added.isEmpty())
                    return;
                m_revealsToPlay.append({added, animation});
                // One pending clear is enough for several reveals arriving in the same turn.
                if (!m_forgetReveals.isPending())
                    m_forgetReveals.set(Scheduler::instance().nextTurn(this, [this] { m_revealsToPlay.clear(); }));
            });
}

ApplicationsGridArea::~ApplicationsGridArea()
{
    // The ticker knows the area by its address, so it must let go before the object is gone.
    FrameTicker::instance().remove(this);
    delete m_spinner; // before the viewport it looks at is taken apart
    qDeleteAll(m_cells);
}

// Finds or builds the cell of an entry. The origin counts only for a new cell; an existing one
// keeps its position and just has its item and name refreshed.
ApplicationsGridArea::Cell &ApplicationsGridArea::cellFor(const ApplicationItem &item, const QPointF &origin)
{
    // This is a reference into the hash, so nothing may be added to m_cells before the return, or
    // a rehash could leave it dangling.
    Cell *&cell = m_cells[item.id];
    if (!cell) {
        cell = new Cell;
        const auto repaint = [this] { viewport()->update(); };
        cell->x = new AnimatedValue(origin.x());
        cell->y = new AnimatedValue(origin.y());
        const bool revealed = m_page.revealScheduler().isRevealed(item.id);
        const Animation *plays = nullptr;
        // The loop does not stop at a match, so the latest reveal that names the entry supplies
        // the animation.
        for (const RevealToPlay &reveal : std::as_const(m_revealsToPlay))
            if (revealed && reveal.ids.contains(item.id))
                plays = &reveal.animation;
        // An entry revealed earlier starts fully shown; one still waiting, or about to play its
        // reveal below, starts at 0.
        cell->reveal = new AnimatedValue(revealed && !plays ? 1 : 0);
        cell->hover = new AnimatedValue(0);
        for (AnimatedValue *v : {cell->x, cell->y, cell->reveal, cell->hover})
            connect(v, &AnimatedValue::changed, this, repaint);
        const QString id = item.id;
        connect(cell->reveal, &AnimatedValue::settled, this, [this, id](double value) {
            // A cell that left is forgotten once its exit ends.
            // (It is the sender: its values go on the next turn, the
            // area's until then.)
            Cell *c = m_cells.value(id);
            // Both tests matter: the entry may have come back during its exit, and a settled value
            // above 0 is not the end of an exit.
            if (c && c->leaving && value <= 0) {
                m_cells.remove(id);
                // Parenting to the area ensures the values are freed even if it is destroyed
                // before the deferred deletion. Nulling the pointers keeps the cell's destructor
                // from deleting the signal's sender.
                for (AnimatedValue **v : {&c->x, &c->y, &c->reveal, &c->hover}) {
                    (*v)->setParent(this);
                    std::exchange(*v, nullptr)->deleteLater();
                }
                delete c;
            }
        });
        // Started after the connections are made, so that no signal of the run is missed.
        if (plays)
            cell->reveal->set(1, *plays);
    }
    refreshCell(*cell, item);
    return *cell;
}

void ApplicationsGridArea::refreshCell(Cell &cell, const ApplicationItem &item)
{
    // The old name must be compared before the item is overwritten below. Text layout is costly,
    // so an unchanged name keeps its lines.
    if (cell.item.name != item.name || cell.nameLines.isEmpty())
        cell.nameLines = nameLines(item.name, &cell.nameCut);
    cell.item = item;
}

// Looks in the cells first, so an entry that is leaving can still be found. The pointer is good
// until the cell is dropped or the displayed list is replaced; callers that go on to open the
// entry or show a menu copy it first.
const ApplicationItem *ApplicationsGridArea::itemFor(const QString &id) const
{
    if (const Cell *cell = m_cells.value(id))
        return &cell->item;
    const auto slot = m_slots.constFind(id);
    return slot == m_slots.constEnd() ? nullptr : &m_displayed.at(*slot);
}

// Ensures that each slot in view, plus one row below, has a cell. With no previous slots given,
// missing cells are simply placed where they belong.
void ApplicationsGridArea::buildCellsInView(const QHash<QString, int> &previousSlots, const Animation &animation)
{
    for (const int slot : slotsInView(1)) {
        const ApplicationItem &item = m_displayed.at(slot);
        if (m_cells.contains(item.id))
            continue;
        // An entry without a cell stood still at its previous slot.
        const QPointF to = slotOrigin(slot);
        const auto from = previousSlots.constFind(item.id);
        // New entries, unmoved ones and changes without animation need no travel.
        if (from == previousSlots.constEnd() || *from == slot || animation.kind() == Animation::Kind::None) {
            cellFor(item, to);
            continue;
        }
        // An entry that went from slot 9 to slot 2 without a cell is built at slot 9 and glides to
        // slot 2, as if it had been there before.
        Cell &cell = cellFor(item, slotOrigin(*from));
        cell.x->set(to.x(), animation);
        cell.y->set(to.y(), animation);
    }
}

bool ApplicationsGridArea::isBuildingCells() const
{
    return FrameTicker::instance().contains(this);
}

void ApplicationsGridArea::scheduleBuilding()
{
    // Cells built by scrolling need no slice, so the cursor passes over them.
    while (m_buildCursor < m_order.size() && m_cells.contains(m_order.at(m_buildCursor)))
        ++m_buildCursor;
    // Slices are wanted while slots remain and the area is visible; showEvent calls this again
    // after a hide.
    FrameSlices::keep(this, m_buildCursor < m_order.size() && isVisible(), [this] { buildSlice(); });
}

void ApplicationsGridArea::buildSlice()
{
    // The first reveal's frames are left to the cells in view.
    if (m_page.revealScheduler().isRevealing())
        return;
    FrameSlices::run(cellsPerSlice, sliceBudgetSeconds, [this](bool &built) {
        // Returning false ends the slice. A slot that already had a cell leaves built untouched,
        // which tells skipped slots from real work.
        if (m_buildCursor >= m_order.size())
            return false;
        const int slot = m_buildCursor++;
        const ApplicationItem &item = m_displayed.at(slot);
        if (!m_cells.contains(item.id)) {
            cellFor(item, slotOrigin(slot));
            built = true;
        }
        return true;
    });
    // Checks again whether anything is left, so building stops once the cursor reaches the end.
    scheduleBuilding();
}

// Wraps the name to the cell's width and returns all lines if they fit the name box, else two with
// the second elided. The cut flag is optional and tells toolTipFor whether the full name is worth
// showing.
QStringList ApplicationsGridArea::nameLines(const QString &name, bool *cut)
{
    const QFont font = nameFont();
    const QFontMetricsF fm(font);
    QTextLayout layout(name, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    double height = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(L.cellWidth);
        height += fm.lineSpacing();
        lines << name.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // The half point absorbs rounding in the font metrics.
    const bool fits = height <= nameBoxHeight + 0.5;
    if (cut)
        *cut = !fits;
    if (fits)
        return lines;
    // Two lines at most, the second cut with an ellipsis.
    QStringList two{lines.value(0)};
    // The first line was trimmed, so its place in the name is searched for. With "Alpha Beta" as
    // the first line of "Alpha Beta Gamma Delta", the rest starts at 0 + 10 and trims to "Gamma
    // Delta".
    const QString rest = name.mid(name.indexOf(lines.value(0)) + lines.value(0).size()).trimmed();
    two << fm.elidedText(rest, Qt::ElideRight, L.cellWidth);
    return two;
}

QPointF ApplicationsGridArea::slotOrigin(int slot) const
{
    return m_page.layout().slotOrigin(slot);
}

double ApplicationsGridArea::contentHeight() const
{
    const int count = int(m_order.size());
    // An empty list still needs the 120 points in which paintEvent centres its message.
    if (count == 0)
        return 120;
    return m_page.layout().contentHeight(count, m_page.layout().metrics().columnCount);
}

// Switches to a new list of entries. The slot map must be complete before the cells are visited,
// and the geometry reported before new cells are built, because the scroll offset decides which
// slots are in view.
void ApplicationsGridArea::setItems(const QList<ApplicationItem> &displayed, const QSet<QString> &duplicates,
                                    const Animation &animation)
{
    // Taken before the map is refilled: entries without a cell start their move from these slots.
    const QHash<QString, int> previousSlots = std::exchange(m_slots, {});
    m_displayed = displayed;
    m_order.clear();
    m_order.reserve(displayed.size());
    m_slots.reserve(displayed.size());
    for (int i = 0; i < displayed.size(); ++i) {
        m_order << displayed[i].id;
        m_slots.insert(displayed[i].id, i);
    }
    // The built cells move to their new slots or leave; the others are
    // built when they come into view. Only what the view shows moves with
    // the animation: a cell whose way lies wholly outside the view, before
    // and after the content's new height, stands at its slot at once, and
    // one that leaves outside the view is hidden at once and kept for its
    // entry's return (forgetting thousands at once would hold the thread).
    const double before = verticalScrollBar()->value();
    // Predicts the offset once the scroll bar is clamped to the new height: at 900, with content
    // shrinking to 1000 in a view 400 high, it becomes 600.
    const double after = std::min(before, std::max(0.0, std::ceil(contentHeight() - viewport()->height())));
    const auto seen = [&](double from, double to) { return crossesView(from, to, before, after); };
    for (auto it = m_cells.begin(); it != m_cells.end(); ++it) {
        Cell &cell = **it;
        const auto slot = m_slots.constFind(it.key());
        if (slot == m_slots.constEnd()) {
            // For a cell in view this is just a mark; its exit animation is not started here.
            cell.leaving = true;
            if (!seen(cell.y->value(), cell.y->target())) {
                // Quietly: the view is drawn once below, and a cell whose
                // exit was running is kept as well.
                const QSignalBlocker quiet(cell.reveal);
                cell.reveal->setWithoutAnimation(0);
            }
            continue;
        }
        // An entry returning to a leaving cell counts as new and stands at its slot at once
        // instead of gliding from its old place.
        const bool isNew = cell.leaving;
        cell.leaving = false;
        refreshCell(cell, m_displayed.at(*slot));
        const QPointF origin = slotOrigin(*slot);
        // A cell already in motion is retargeted even when its way lies outside the view; only one
        // at rest is put in place directly.
        if (isNew || animation.kind() == Animation::Kind::None
            || (!cell.y->isAnimating() && !seen(cell.y->value(), origin.y()))) {
            cell.x->setWithoutAnimation(origin.x());
            cell.y->setWithoutAnimation(origin.y());
        } else {
            // Comparing with the target, not the current value, lets a cell already heading there
            // finish its run undisturbed.
            if (cell.x->target() != origin.x())
                cell.x->set(origin.x(), animation);
            if (cell.y->target() != origin.y())
                cell.y->set(origin.y(), animation);
        }
    }
    m_duplicates = duplicates;
    reportGeometry();
    buildCellsInView(previousSlots, animation);
    // The old cursor counted slots of the previous order.
    m_buildCursor = 0;
    scheduleBuilding();
    requestIconsInView();
    viewport()->update();
}

// Null when the entry has no cell yet.
AnimatedValue *ApplicationsGridArea::revealOf(const QString &id) const
{
    const Cell *cell = m_cells.value(id);
    return cell ? cell->reveal : nullptr;
}

// Tells whether an animation of this cell could be noticed: it is moving vertically, or it lies in
// or near the view.
bool ApplicationsGridArea::playsReveal(const QString &id) const
{
    const Cell *cell = m_cells.value(id);
    const double offset = verticalScrollBar()->value();
    return cell && (cell->y->isAnimating() || crossesView(cell->y->value(), cell->y->target(), offset, offset));
}

// Whether a cell travelling between two heights can be seen at either scroll offset. It errs
// towards yes, with a row's pitch to spare on both ends.
bool ApplicationsGridArea::crossesView(double fromY, double toY, double offsetA, double offsetB) const
{
    const double top = std::min(offsetA, offsetB) - L.cellHeight;
    const double bottom = std::max(offsetA, offsetB) + viewport()->height();
    // A spring overshoots its target by a hundredth of the way or so.
    const double beyond = toY + 0.02 * (toY - fromY);
    return std::max(fromY, beyond) + L.rowPitch >= top && std::min(fromY, beyond) - L.rowPitch <= bottom;
}

void ApplicationsGridArea::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    // The spinner's angle is counted from here, so each loading starts at the same position.
    m_loadingStart = Scheduler::instance().now();
    m_spinner->setWanted(loading);
    // Does nothing while loading, but fetches the icons once loading has ended.
    requestIconsInView();
    viewport()->update();
}

void ApplicationsGridArea::reportGeometry()
{
    const double h = contentHeight();
    // Must come first: a new height can change the scroll bar's value, which the next line reads.
    // Scrolled by 300, the content rectangle starts at y = -300 in the viewport.
    setScrollContentHeight(h);
    m_page.setGridGeometry(QSizeF(viewport()->size()), QRectF(0, -verticalScrollBar()->value(), viewport()->width(), h));
}

void ApplicationsGridArea::resizeEvent(QResizeEvent *event)
{
    PaintedGridArea::resizeEvent(event);
    reportGeometry();
    buildCellsInView();
    requestIconsInView();
}

void ApplicationsGridArea::showEvent(QShowEvent *event)
{
    PaintedGridArea::showEvent(event);
    buildCellsInView();
    scheduleBuilding();
    // Requests made while hidden were dropped, so they are repeated here.
    requestIconsInView();
}

void ApplicationsGridArea::hideEvent(QHideEvent *event)
{
    PaintedGridArea::hideEvent(event);
    // Ends the building slices; m_buildCursor keeps its place for the next show.
    FrameTicker::instance().remove(this);
}

// The deltas are not needed, since positions are worked out from the scroll bar's value and the
// whole viewport is repainted.
void ApplicationsGridArea::scrollContentsBy(int, int)
{
    reportGeometry();
    buildCellsInView();
    requestIconsInView();
    viewport()->update();
}

// Scrolls by the least amount that brings the cell into view, and not at all if it is already
// there or the id is unknown. The scroll bar takes whole numbers, so the top rounds down and the
// bottom up to avoid clipping an edge: a bottom at 812.4 in a view 400 high scrolls to 413.
void ApplicationsGridArea::scrollToItem(const QString &id)
{
    const int slot = int(m_order.indexOf(id));
    if (slot < 0)
        return;
    const double top = slotOrigin(slot).y();
    const double bottom = top + L.cellHeight;
    const int offset = verticalScrollBar()->value();
    if (top < offset)
        verticalScrollBar()->setValue(int(std::floor(top)));
    else if (bottom > offset + viewport()->height())
        verticalScrollBar()->setValue(int(std::ceil(bottom - viewport()->height())));
}

// Tests the places of the slots, not the animated positions, so during a move the pointer hits
// entries where they will stand. Gaps between cells and the area outside their rounded corners
// give no entry.
std::optional<QString> ApplicationsGridArea::itemAt(const QPointF &point) const
{
    const double offset = verticalScrollBar()->value();
    const int columns = std::max(1, m_page.layout().metrics().columnCount);
    // Only the row at the point can hold it.
    const int row = int(std::floor((point.y() + offset - L.insetTop) / L.rowPitch));
    if (row < 0)
        return std::nullopt;
    // With 5 columns, row 2 covers slots 10 to 14; the order's size ends a last row that is not
    // full.
    for (int slot = row * columns; slot < (row + 1) * columns && slot < m_order.size(); ++slot) {
        const QPointF o = slotOrigin(slot);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(o.x(), o.y() - offset, L.cellWidth, L.cellHeight), cellRadius,
                             cellRadius);
        if (shape.contains(point))
            return m_order[slot];
    }
    return std::nullopt;
}

QString ApplicationsGridArea::toolTipFor(const QString &id) const
{
    const ApplicationItem *item = itemFor(id);
    if (!item)
        return {};
    // Entries sharing a name are told apart by their id; otherwise a tip appears just for a
    // shortened name.
    if (m_duplicates.contains(ApplicationsGridView::foldedName(item->name)))
        return item->id;
    bool cut = false;
    if (const Cell *cell = m_cells.value(id))
        cut = cell->nameCut;
    else
        nameLines(item->name, &cut);
    return cut && !m_page.isDraggingItem() ? item->name : QString();
}

// The share of the height over which an edge fades: 18 points, so 0.045 at a height of 400. The
// cap of 0.2 keeps the top and bottom fades from meeting in a low view, and heights below 1 avoid
// the division.
double ApplicationsGridArea::edgeFadeFraction(double height)
{
    return height >= 1 ? std::min(18.0 / height, 0.2) : 0.2;
}

double ApplicationsGridArea::iconPoints()
{
    // Large enough for the hovered cell's grown icon.
    return std::ceil(iconSize * 1.04);
}

double ApplicationsGridArea::iconPixelRatio() const
{
    return std::max(1.0, viewport()->devicePixelRatioF());
}

QPixmap ApplicationsGridArea::iconPixmap(const Cell &cell) const
{
    return m_page.provider().iconLoader().icon(cell.item, iconPoints(), iconPixelRatio());
}

// Lists the slots whose rows touch the view, top to bottom, plus extraRows rows below.
QList<int> ApplicationsGridArea::slotsInView(int extraRows) const
{
    QList<int> out;
    const int count = int(m_order.size());
    const int columns = std::max(1, m_page.layout().metrics().columnCount);
    if (count == 0 || viewport()->height() <= 0)
        return out;
    const double offset = verticalScrollBar()->value();
    // The first row whose bottom edge lies below the offset. Supposing a pitch of 100, cells 90
    // high and no inset, offset 250 gives floor(1.6) + 1 = 2, as row 1 ends at 190.
    const int firstRow = std::max(0, int(std::floor((offset - L.insetTop - L.cellHeight) / L.rowPitch)) + 1);
    const int lastRow = int(std::floor((offset + viewport()->height() - L.insetTop) / L.rowPitch)) + extraRows;
    for (int slot = firstRow * columns; slot < count && slot < (lastRow + 1) * columns; ++slot)
        out << slot;
    return out;
}

void ApplicationsGridArea::requestIconsInView()
{
    // setLoading and showEvent call this again when the state changes.
    if (m_loading || !isVisible())
        return;
    // The cells in view first, top to bottom, then one screen further.
    const int screenRows = int(std::ceil(viewport()->height() / L.rowPitch)) + 1;
    QList<ApplicationItem> wanted;
    for (const int slot : slotsInView(screenRows))
        wanted << m_displayed.at(slot);
    m_page.provider().iconLoader().request(wanted, iconPoints(), iconPixelRatio());
}

void ApplicationsGridArea::iconArrived(const QString &id)
{
    const Cell *cell = m_cells.value(id);
    // A cell built later looks its icon up when painted, so there is nothing to refresh now.
    if (!cell)
        return;
    const QRectF box(cell->x->value(), cell->y->value() - verticalScrollBar()->value(), L.cellWidth,
                     L.cellHeight);
    viewport()->update(box.adjusted(-2, -12, 2, 2).toAlignedRect());
}

// Draws one cell at a viewport position. The grid, the ghost and the drag preview share it; the
// latter two pass interactive as false, which leaves out hover effects.
void ApplicationsGridArea::paintCell(QPainter &p, const Cell &cell, const QPointF &origin, double opacity,
                                     double scale, bool hovered, bool selected, bool interactive)
{
    if (opacity <= 0.001)
        return;
    const QRectF box(origin, QSizeF(L.cellWidth, L.cellHeight));
    p.save();
    p.setOpacity(p.opacity() * opacity);
    if (scale != 1) {
        // Scales about the cell's centre instead of the painter's origin.
        p.translate(box.center());
        p.scale(scale, scale);
        p.translate(-box.center());
    }
    const double hover = interactive ? cell.hover->value() : 0;
    // Selection replaces the hover tint; the two do not add up.
    const double fill = selected ? 0.15 : 0.08 * hover;
    if (fill > 0) {
        QPainterPath bg;
        bg.addRoundedRect(box, cellRadius, cellRadius);
        p.fillPath(bg, whiteColor(fill));
    }
    const double contentHeight = iconSize + nameSpacing + nameBoxHeight;
    const double top = box.top() + (box.height() - contentHeight) / 2;
    const double iconScale = hovered && interactive ? 1 + 0.04 * hover : 1;
    const double side = iconSize * iconScale;
    // Grows about the icon's centre, so the name below stays still.
    const QRectF iconBox(box.center().x() - side / 2, top + (iconSize - side) / 2, side, side);
    const QPixmap icon = iconPixmap(cell);
    if (!icon.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Fits icons that are not square without distortion: one of 64 by 32 in a 48-point box
        // becomes 48 by 24.
        const QSizeF logical = icon.deviceIndependentSize().scaled(iconBox.size(), Qt::KeepAspectRatio);
        p.drawPixmap(QRectF(iconBox.center() - QPointF(logical.width() / 2, logical.height() / 2), logical), icon,
                     QRectF(icon.rect()));
    }
    p.setFont(nameFont());
    p.setPen(AppColor::islandTextPrimary());
    const double lineHeight = QFontMetricsF(p.font()).lineSpacing();
    double y = top + iconSize + nameSpacing;
    for (const QString &line : cell.nameLines) {
        p.drawText(QRectF(box.left(), y, L.cellWidth, lineHeight), Qt::AlignHCenter | Qt::AlignTop, line);
        y += lineHeight;
    }
    // The pin's centre lies 4 points in from the top right corner plus 4.5, half its point size.
    if (m_page.provider().pinnedApplicationIDs().contains(cell.item.id))
        SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(9, QPointF(box.right() - 4 - 4.5, box.top() + 4 + 4.5)),
                              QStringLiteral("pin.fill"), whiteColor(0.55));
    p.restore();
}

void ApplicationsGridArea::paintEvent(QPaintEvent *event)
{
    // Last chance to fill slots that came into view without a scroll or resize event.
    buildCellsInView();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    if (m_loading) {
        const QPointF c = QRectF(viewport()->rect()).center();
        p.translate(c);
        // One turn per second: after 2.25 seconds the remainder 0.25 gives 90 degrees.
        p.rotate(360 * std::fmod(Scheduler::instance().now() - m_loadingStart, 1.0));
        p.setPen(QPen(whiteColor(0.7), 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt measures arcs in sixteenths of a degree.
        p.drawArc(QRectF(-10, -10, 20, 20), 0, 270 * 16);
        return;
    }
    // No return here: cells of entries that just left may still be playing their exit.
    if (m_order.isEmpty()) {
        p.setFont(AppFonts::font(13, QFont::Medium));
        p.setPen(AppColor::islandTextSecondary());
        p.drawText(QRectF(0, 0, viewport()->width(), 120), Qt::AlignCenter, QString::fromUtf8("没有匹配项目"));
    }
    const bool top = m_page.layout().hasTopOverflow(), bottom = m_page.layout().hasBottomOverflow();
    const double dpr = viewport()->devicePixelRatioF();
    QImage layer;
    QPainter layerPainter;
    QPainter *target = &p;
    // The edge fade multiplies alpha, which has to happen on a separate image so that it does not
    // erase what is already behind the grid. Without overflow the cells go straight to the
    // viewport.
    if (top || bottom) {
        layer = QImage((QSizeF(viewport()->size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(dpr);
        layer.fill(Qt::transparent);
        layerPainter.begin(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        layerPainter.setClipRect(event->rect());
        target = &layerPainter;
    }
    const double offset = verticalScrollBar()->value();
    const QRectF visible = QRectF(event->rect()).adjusted(-8, -8, 8, 8);
    const bool dragging = m_page.isDraggingItem();
    const std::optional<QString> dragId =
        m_page.dragSourceItem() ? std::optional<QString>(m_page.dragSourceItem()->id) : std::nullopt;
    const QSet<QString> &hidden = m_page.provider().hiddenApplicationIdentities();
    // Goes through the cells, not the slots, so leaving cells are drawn too.
    for (const Cell *cell : std::as_const(m_cells)) {
        const QPointF origin(cell->x->value(), cell->y->value() - offset);
        if (!visible.intersects(QRectF(origin, QSizeF(L.cellWidth, L.cellHeight))))
            continue;
        const double r = cell->reveal->value();
        // A spring can overshoot 1, which opacity must not.
        double opacity = std::clamp(r, 0.0, 1.0);
        // The dragged entry is blanked in place, as the ghost and preview stand for it.
        if (dragging && dragId == cell->item.id)
            opacity = 0;
        else if (hidden.contains(cell->item.catalogIdentity))
            opacity *= GridMotion::hiddenOpacity;
        // Halfway through, an arriving cell is at 0.86 and a leaving one at 0.59. Arriving uses
        // the raw value, so an overshoot shows as a slight bounce.
        const double scale = cell->leaving ? 0.18 + 0.82 * std::clamp(r, 0.0, 1.0) : 0.72 + 0.28 * r;
        // Arriving cells rise into place from 10 points below; leaving ones shrink where they are.
        const QPointF shifted = cell->leaving ? origin : origin + QPointF(0, 10 * (1 - r));
        const bool selected = !dragging && m_page.keyboardSelection() == cell->item.id;
        paintCell(*target, *cell, shifted, opacity, scale, m_hovered == cell->item.id, selected, !dragging);
    }
    if (layerPainter.isActive()) {
        const double h = viewport()->height();
        const double f = edgeFadeFraction(h);
        QLinearGradient mask(0, 0, 0, h);
        mask.setColorAt(0, top ? QColor(Qt::transparent) : QColor(Qt::black));
        mask.setColorAt(f, Qt::black);
        mask.setColorAt(1 - f, Qt::black);
        mask.setColorAt(1, bottom ? QColor(Qt::transparent) : QColor(Qt::black));
        layerPainter.setClipping(false);
        // Keeps the layer's pixels in proportion to the mask's alpha: black keeps them whole and
        // transparent removes them. An edge without overflow stays black and does not fade.
        layerPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        layerPainter.fillRect(QRectF(0, 0, viewport()->width(), h), mask);
        layerPainter.end();
        p.drawImage(QPointF(0, 0), layer);
    }
    // The ghost at the target slot and the preview under the pointer.
    if (dragging && dragId) {
        // Drawn after the layer, so neither the ghost nor the preview is touched by the edge fade.
        if (const Cell *cell = m_cells.value(*dragId)) {
            const QRectF ghost(ghostPosition(), QSizeF(L.cellWidth, L.cellHeight));
            QPainterPath shape;
            shape.addRoundedRect(ghost, cellRadius, cellRadius);
            p.fillPath(shape, QColor(0, 0, 0, int(0.46 * 255)));
            QPainterPath inner;
            // Inset by half the 0.7 pen width, so the outline stays within the filled shape.
            inner.addRoundedRect(ghost.adjusted(0.35, 0.35, -0.35, -0.35), cellRadius - 0.35,
                                 cellRadius - 0.35);
            p.setPen(QPen(whiteColor(0.16), 0.7));
            p.drawPath(inner);
            paintCell(p, *cell, ghost.topLeft(), 0.42, 1, false, false, false);
            const QPointF at = m_page.dragPreviewPosition().location();
            // The preview is centred on the drag location.
            paintCell(p, *cell, at - QPointF(L.cellWidth / 2, L.cellHeight / 2), 1, 1, false, false, false);
        }
    }
}

// Moves the ghost to the dragged entry's current slot. The layout's frame for that slot is
// preferred; the frame stored with the drag serves when the entry has no slot or the layout gives
// none.
void ApplicationsGridArea::dragStateChanged()
{
    const auto dragged = m_page.dragSourceItem();
    if (m_page.isDraggingItem() && dragged) {
        const int slot = int(m_order.indexOf(dragged->id));
        QRectF frame = m_page.dragSourceFrame();
        if (slot >= 0)
            if (const auto f = m_page.layout().cellFrame(slot))
                frame = *f;
        const QPointF at = frame.center() - QPointF(L.cellWidth / 2, L.cellHeight / 2);
        // The first placement is immediate, so the ghost does not fly in from elsewhere; later
        // ones glide.
        if (!hasGhostTarget())
            placeGhost(at);
        else
            moveGhost(at, GridMotion::dragReorder());
    } else {
        // Without a drag paintEvent draws no ghost, so this jump is not seen.
        placeGhost({0, 0});
    }
    viewport()->update();
}

// Repaints the preview's old place, to erase it, and its new one, instead of the whole viewport.
void ApplicationsGridArea::previewMoved(const QPointF &oldLocation, const QPointF &newLocation)
{
    const QSizeF half(L.cellWidth / 2 + 2, L.cellHeight / 2 + 2);
    viewport()->update(QRectF(oldLocation - QPointF(half.width(), half.height()), half * 2).toAlignedRect());
    viewport()->update(QRectF(newLocation - QPointF(half.width(), half.height()), half * 2).toAlignedRect());
}

void ApplicationsGridArea::setHovered(const std::optional<QString> &id)
{
    if (id == m_hovered)
        return;
    // The entry under the pointer needs a cell to hold its hover value.
    buildCellsInView();
    // With nobody to see it, the change is applied without running an animation.
    const Animation ease = m_page.window() && m_page.isVisible() ? Animation::easeOut(0.14) : Animation::none();
    if (m_hovered)
        if (Cell *c = m_cells.value(*m_hovered))
            c->hover->set(0, ease);
    m_hovered = id;
    if (id)
        if (Cell *c = m_cells.value(*id))
            c->hover->set(1, ease);
    viewport()->setCursor(id ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
}

void ApplicationsGridArea::mousePressEvent(QMouseEvent *event)
{
    const QPointF point = event->position();
    // The secondary button's menu comes with the context-menu event.
    if (event->button() != Qt::LeftButton)
        return;
    // Empty when the press hit no cell; later moves then count as plain hovering.
    m_pressed = itemAt(point);
    m_pressPoint = point;
    m_dragging = false;
}

void ApplicationsGridArea::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF point = event->position();
    if (!(event->buttons() & Qt::LeftButton) || !m_pressed) {
        setHovered(m_page.isDraggingItem() ? std::nullopt : itemAt(point));
        return;
    }
    // The distance matters just until the drag starts; moving back near the press point does not
    // end it.
    if (!m_dragging && QLineF(point, m_pressPoint).length() < GridMotion::minimumDragDistance)
        return;
    // The entry can disappear from the list while the button is held.
    const ApplicationItem *item = itemFor(*m_pressed);
    if (!item)
        return;
    m_dragging = true;
    setHovered(std::nullopt);
    m_page.dragChanged(*item, point, m_pressPoint);
}

void ApplicationsGridArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    const QString id = *m_pressed;
    // Cleared before the page is called, so a press is handled once.
    m_pressed.reset();
    const ApplicationItem *pressed = itemFor(id);
    if (!pressed)
        return;
    // A copy, because dropping or opening may lead to a new list and invalidate the pointer.
    const ApplicationItem item = *pressed;
    if (m_dragging) {
        m_dragging = false;
        m_page.handleDragEnd(item, event->position());
        return;
    }
    // Opens the entry if the button is released over the one it was pressed on; sliding off
    // cancels the click.
    if (itemAt(event->position()) == id)
        m_page.open(item);
}

void ApplicationsGridArea::leaveEvent(QEvent *event)
{
    PaintedGridArea::leaveEvent(event);
    setHovered(std::nullopt);
}

bool ApplicationsGridArea::viewportEvent(QEvent *event)
{
    // The pointer moves over the viewport, so its leaving is caught here as well. A second call
    // finds nothing hovered and returns at once.
    if (event->type() == QEvent::Leave)
        setHovered(std::nullopt);
    return PaintedGridArea::viewportEvent(event);
}

void ApplicationsGridArea::showContextMenu(const QString &id, const QPoint &globalPos)
{
    const ApplicationItem *chosen = itemFor(id);
    if (!chosen)
        return;
    // popup returns at once, so the actions run later and need their own copy of the entry. The
    // guarded pointer covers the provider being destroyed while the menu is open.
    const ApplicationItem item = *chosen;
    ApplicationsProvider &provider = m_page.provider();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool pinned = provider.pinnedApplicationIDs().contains(item.id);
    const bool hidden = provider.hiddenApplicationIdentities().contains(item.catalogIdentity);
    QPointer<ApplicationsProvider> p(&provider);
    menu->addAction(QString::fromUtf8(pinned ? "取消置顶" : "置顶"), this, [p, item] {
        if (p)
            p->togglePin(item);
    });
    // Passes the opposite of the state the label was built from, so the action does what the menu
    // said even if the state has changed since.
    menu->addAction(QString::fromUtf8(hidden ? "取消隐藏" : "隐藏此应用"), this, [p, item, hidden] {
        if (p)
            p->setHidden(!hidden, item);
    });
    menu->popup(globalPos);
}
