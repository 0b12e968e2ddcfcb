/*
 * Draws the enabled file types as rows that can be dragged, stepped or removed, and passes these
 * changes to the store, which holds the order. Mouse events feed m_drag, whose notifications reach
 * onDragChanged(); that sets animated offsets, and their changes ask updateRow() to repaint just
 * the area a row leaves and enters. paintEvent() draws the rows at their index plus offset,
 * through an image cache and a text cache. It also fills m_rowIndex and m_coveredRects, which
 * later partial repaints read.
 */
#include "findermenu/FinderTemplateOrderList.h"

#include <QVariantMap>

#include <QDataStream>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QSet>
#include <QHelpEvent>
#include <QToolTip>

#include <algorithm>

#include "findermenu/FinderMenuStore.h"
#include "findermenu/FinderTemplateTiles.h"
#include "foundation/AnimatedValue.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/KitEnvironment.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"

namespace {

const Animation &shiftSpring()
{
    static const Animation spring = Animation::spring(0.36, 0.88);
    return spring;
}

QFont monospaced(double size, QFont::Weight weight)
{
    // The system lookup is done once and then copied. Sizes are whole pixels: 9.5 becomes 10 and
    // 8.5 becomes 9, with 1 as the floor.
    static const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont font = fixed;
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(weight);
    return font;
}

// The trailing buttons of a row at rest: [up][down][remove], 24 wide, 4
// apart, 14 from the edge.
QRectF buttonRectIn(double width, int row, bool custom, int index)
{
    const int slotCount = custom ? 3 : 2;
    // A built-in row has no third slot; the empty rectangle makes hit tests fail and painting skip
    // it.
    if (index >= slotCount)
        return {};
    const double right = width - 14;
    // Slots are counted from the right edge, so a built-in row leaves no hole. At width 520 a
    // custom row has buttons at 426, 454 and 482, a built-in one at 454 and 482.
    const double x = right - (slotCount - index) * 24 - (slotCount - index - 1) * 4;
    const double y = row * FinderTemplateOrderList::rowHeight + (FinderTemplateOrderList::rowHeight - 0.5 - 24) / 2;
    return {x, y, 24, 24};
}

} // namespace

FinderTemplateOrderList::FinderTemplateOrderList(FinderMenuStore &store, QWidget *parent)
    : QWidget(parent), m_store(store),
      m_drag([this] {
                 QStringList ids;
                 for (const FinderFileTypeDescriptor &d : rows())
                     ids.append(d.id());
                 return ids;
             },
             [this](const QString &id, const QString &toID) { m_store.moveEnabledDescriptor(id, toID); })
{
    setObjectName(QStringLiteral("finderTemplateOrderList"));
    // Hover needs move events while no button is down.
    setMouseTracking(true);
    m_draggedOffset = new AnimatedValue(0, this);
    m_lift = new AnimatedValue(0, this);
    // The dragged row repaints where it was and where it is, nothing else.
    const auto updateDragged = [this] {
        if (m_drag.draggingID())
            updateRow(*m_drag.draggingID());
        else
            update();
    };
    connect(m_draggedOffset, &AnimatedValue::changed, this, updateDragged);
    connect(m_lift, &AnimatedValue::changed, this, updateDragged);
    m_reduceMotion = KitStyle::of(this).reduceMotion;
    m_drag.reduceMotion = m_reduceMotion;
    m_drag.changed = [this](FinderTemplateOrderDrag::Motion motion) { onDragChanged(motion); };
    connect(&m_store, &FinderMenuStore::preferencesChanged, this, [this] {
        updateGeometry();
        update();
    });
}

FinderTemplateOrderList::~FinderTemplateOrderList()
{
    // The callback captures this list and uses its animated values, so it is cut before the
    // members go.
    m_drag.changed = nullptr;
}

// Both copies must agree: m_drag uses its own to commit without delay and to turn motions into
// none, the list uses its own to choose between a spring and a jump.
void FinderTemplateOrderList::setReduceMotion(bool reduceMotion)
{
    m_reduceMotion = reduceMotion;
    m_drag.reduceMotion = reduceMotion;
}

void FinderTemplateOrderList::setCachesRows(bool cachesRows)
{
    m_cachesRows = cachesRows;
    m_rowImages.clear();
    m_rowTexts.clear();
    update();
}

QList<FinderFileTypeDescriptor> FinderTemplateOrderList::rows() const
{
    return m_store.preferences().enabledDescriptorsInOrder();
}

bool FinderTemplateOrderList::isInteractive() const
{
    return m_store.preferences().isEnabled && m_store.preferences().isNewFileEnabled;
}

QSize FinderTemplateOrderList::sizeHint() const { return {520, int(rows().size() * rowHeight)}; }
QSize FinderTemplateOrderList::minimumSizeHint() const { return {240, int(rows().size() * rowHeight)}; }

// Creates the offset of a row on first use, owned by this list, and repaints that row whenever it
// changes. The connection captures the id, not an index, so it stays with the row after a reorder.
AnimatedValue &FinderTemplateOrderList::offsetOf(const QString &id)
{
    auto it = m_offsets.find(id);
    if (it == m_offsets.end()) {
        auto *value = new AnimatedValue(0, this);
        connect(value, &AnimatedValue::changed, this, [this, id] { updateRow(id); });
        it = m_offsets.insert(id, value);
    }
    return **it;
}

// Copies the drag's state into the animated values. The offsets come in the pitch of
// FinderTemplateOrderDrag and are added to multiples of this class's rowHeight, so the two pitches
// must be equal.
void FinderTemplateOrderList::onDragChanged(FinderTemplateOrderDrag::Motion motion)
{
    using Motion = FinderTemplateOrderDrag::Motion;
    const QList<FinderFileTypeDescriptor> list = rows();
    const int count = int(list.size());
    for (int i = 0; i < count; ++i) {
        const QString id = list.at(i).id();
        const bool dragged = m_drag.draggingID() == id;
        const double target = m_drag.rowOffsetY(i, count, dragged);
        if (dragged) {
            if (motion == Motion::settle)
                m_draggedOffset->set(target, Animation::spring(0.26, 0.9));
            else
                m_draggedOffset->setWithoutAnimation(target);
            continue;
        }
        AnimatedValue &offset = offsetOf(id);
        // Settle leaves the other rows alone, as they already head for the right slots. Once the
        // drag is over the commit has gone to the store, so offsets drop to 0 at once: with a
        // pitch of 44, row 2 shifted up by 44 stands at 44, and as the new row 1 with offset 0 it
        // still does. A spring here would make it jump and slide back.
        if (motion == Motion::shift)
            offset.set(target, shiftSpring());
        else if (motion == Motion::none && !m_drag.draggingID())
            offset.setWithoutAnimation(0);
        else if (motion != Motion::settle)
            offset.set(target, m_reduceMotion ? Animation::none() : shiftSpring());
    }
    if (!m_drag.draggingID())
        m_draggedOffset->setWithoutAnimation(0);
    const double lift = m_drag.isLifted() ? 1.0 : 0.0;
    if (motion == Motion::lift)
        m_lift->set(lift, Animation::spring(0.22, 0.88));
    else if (motion == Motion::settle)
        m_lift->set(lift, Animation::spring(0.26, 0.9));
    else
        m_lift->setWithoutAnimation(lift);
    // While the pointer moves a row, only the rows that move repaint (their
    // values report it); the start and end of a drag change every row.
    if (!m_drag.draggingID() || motion == Motion::lift || motion == Motion::settle)
        update();
}

QRectF FinderTemplateOrderList::coveredRect(const QString &id) const
{
    // m_rowIndex is filled by painting. An id it does not hold, as before the first paint, gives
    // the whole widget, which repaints too much rather than too little.
    const auto index = m_rowIndex.constFind(id);
    if (index == m_rowIndex.constEnd())
        return rect();
    const bool dragged = m_drag.draggingID() == id;
    const bool lifted = dragged && m_lift->value() > 0.001;
    const QRectF row(0, *index * rowHeight + drawnOffset(id), width(), rowHeight);
    return liftTransform(row, lifted, m_lift->value()).mapRect(paintedBounds(row, lifted)).adjusted(-1, -1, 1, 1);
}

// Called before and after m_hoverRow changes, so that the row losing the highlight and the one
// gaining it both repaint; -1 or an index past the end does nothing.
void FinderTemplateOrderList::updateHoverRow()
{
    const QList<FinderFileTypeDescriptor> list = rows();
    if (m_hoverRow >= 0 && m_hoverRow < list.size())
        updateRow(list.at(m_hoverRow).id());
}

// Repaints where the row was last recorded together with where it stands now, or the whole widget
// if there is no record. Storing the new place at once loses nothing when several changes come
// before a paint, because Qt joins the waiting regions and the place still on screen is in the
// first of them.
void FinderTemplateOrderList::updateRow(const QString &id)
{
    const QRectF now = coveredRect(id);
    const auto before = m_coveredRects.constFind(id);
    update((before == m_coveredRects.constEnd() ? rect() : before->united(now)).toAlignedRect());
    m_coveredRects.insert(id, now);
}

double FinderTemplateOrderList::drawnOffset(int row) const
{
    const QList<FinderFileTypeDescriptor> list = rows();
    return row < 0 || row >= list.size() ? 0 : drawnOffset(list.at(row).id());
}

double FinderTemplateOrderList::drawnOffset(const QString &id) const
{
    if (m_drag.draggingID() == id)
        return m_draggedOffset->value();
    const auto it = m_offsets.constFind(id);
    return it == m_offsets.constEnd() ? 0 : (*it)->value();
}

// Reports the rows as drawn, offsets included, as maps with a name, a rectangle and, for some, a
// parent or an input mark. It repeats the arithmetic of paintRowContent(), so a gap or width
// changed there has to be changed here too.
QVariantList FinderTemplateOrderList::layoutBoxes() const
{
    QVariantList boxes;
    if (!m_fonts.valid) // not painted yet
        return boxes;
    const QList<FinderFileTypeDescriptor> list = rows();
    for (int row = 0; row < list.size(); ++row) {
        const FinderFileTypeDescriptor &descriptor = list.at(row);
        const QString name = QStringLiteral("row ") + descriptor.menuTitle();
        const double shift = drawnOffset(row);
        const bool custom = !descriptor.isBuiltIn();
        const bool lifted = m_drag.draggingID() == descriptor.id();
        // The labels' room: from after the badge to 8 before the buttons.
        const double x = 14 + 16 + 11 + 34 + 11;
        // x is 86. At width 520 a custom row has buttonsLeft at 418 and 332 left for its labels, a
        // built-in row 446 and 360.
        const double buttonsLeft = buttonRectIn(width(), row, custom, 0).x() - 8;
        const QRectF room(x, row * rowHeight + shift, std::max(0.0, buttonsLeft - x), rowHeight);
        boxes << QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("rect"), room}};
        const QString title = m_fonts.titleMetrics.elidedText(descriptor.menuTitle(), Qt::ElideRight,
                                                              std::max(20.0, buttonsLeft - x - 80));
        double labels = m_fonts.titleMetrics.horizontalAdvance(title) + 6
                        + m_fonts.extensionMetrics.horizontalAdvance(FinderTemplateTiles::extensionLabel(descriptor));
        if (custom)
            labels += 6 + QFontMetricsF(m_fonts.tag).horizontalAdvance(QStringLiteral("自定义")) + 10;
        boxes << QVariantMap{{QStringLiteral("name"), QString(name + QStringLiteral(" labels"))},
                             {QStringLiteral("rect"), QRectF(x, room.y() + 4, labels, rowHeight - 8)},
                             {QStringLiteral("parent"), name}};
        if (lifted)
            continue;
        for (int index = 0; index < 3; ++index) {
            const QRectF button = buttonRectIn(width(), row, custom, index);
            if (!button.isEmpty())
                boxes << QVariantMap{{QStringLiteral("name"), QString(name + QStringLiteral(" button %1").arg(index))},
                                     {QStringLiteral("rect"), button.translated(0, shift)},
                                     {QStringLiteral("input"), true}};
        }
    }
    return boxes;
}

QRectF FinderTemplateOrderList::buttonRect(int row, Button button) const
{
    const QList<FinderFileTypeDescriptor> list = rows();
    if (row < 0 || row >= list.size() || button == Button::none)
        return {};
    const int index = button == Button::up ? 0 : button == Button::down ? 1 : 2;
    return buttonRectIn(width(), row, !list.at(row).isBuiltIn(), index);
}

bool FinderTemplateOrderList::isButtonEnabled(int row, Button button) const
{
    const int count = int(rows().size());
    if (!isInteractive())
        return false;
    switch (button) {
    case Button::up: return row > 0;
    case Button::down: return row < count - 1;
    // Also true for a built-in row, whose remove button has an empty rectangle and so is never
    // returned by buttonAt().
    case Button::remove: return true;
    case Button::none: return false;
    }
    return false;
}

int FinderTemplateOrderList::rowAt(double y) const
{
    // floor(), not a plain cast: a y just above the list gives -1 and is refused, where a cast
    // would turn it into row 0.
    const int row = int(std::floor(y / rowHeight));
    return row >= 0 && row < rows().size() ? row : -1;
}

FinderTemplateOrderList::Button FinderTemplateOrderList::buttonAt(int row, const QPointF &pos) const
{
    for (const Button b : {Button::up, Button::down, Button::remove}) {
        if (buttonRect(row, b).contains(pos))
            return b;
    }
    return Button::none;
}

// Finishes a drag first, so that the step starts from the order it leaves behind. The row is named
// by id because that commit can change its index.
void FinderTemplateOrderList::step(const QString &id, int by)
{
    m_drag.flushPendingSettle();
    m_store.moveEnabledDescriptor(id, by);
}

void FinderTemplateOrderList::removeCustom(const QString &extension)
{
    // Flushed first, since a pending commit would otherwise look up its target index in the
    // shortened list.
    m_drag.flushPendingSettle();
    m_store.removeCustomExtension(extension);
}

void FinderTemplateOrderList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressPos = event->position();
    m_pressRow = rowAt(m_pressPos.y());
    m_pressButton = m_pressRow >= 0 ? buttonAt(m_pressRow, m_pressPos) : Button::none;
    m_dragging = false;
}

void FinderTemplateOrderList::mouseMoveEvent(QMouseEvent *event)
{
    const int hover = rowAt(event->position().y());
    if (hover != m_hoverRow) {
        updateHoverRow();
        m_hoverRow = hover;
        updateHoverRow();
    }
    // A press that began on a button never turns into a drag.
    if (!(event->buttons() & Qt::LeftButton) || m_pressRow < 0 || m_pressButton != Button::none)
        return;
    const QPointF delta = event->position() - m_pressPos;
    // The threshold counts only until it is first passed: m_dragging then stays set, so moving
    // back near the start can still return the row to its slot.
    if (!m_dragging && std::hypot(delta.x(), delta.y()) < dragThreshold)
        return;
    // Set even if the list is not interactive; the release then goes to finish(), which just
    // resets when no row was picked up.
    m_dragging = true;
    if (!isInteractive())
        return;
    const QList<FinderFileTypeDescriptor> list = rows();
    if (m_pressRow >= list.size())
        return;
    QStringList ids;
    for (const FinderFileTypeDescriptor &d : list)
        ids.append(d.id());
    const QString id = m_drag.draggingID().value_or(list.at(m_pressRow).id());
    m_drag.dragChanged(id, ids, delta.y());
}

void FinderTemplateOrderList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A click counts only if the release is on the button that was pressed and that button is
    // enabled at this moment.
    if (m_dragging) {
        m_drag.finish();
    } else if (m_pressButton != Button::none && buttonAt(m_pressRow, event->position()) == m_pressButton
               && isButtonEnabled(m_pressRow, m_pressButton)) {
        // A copy, because rows() returns a temporary list.
        const FinderFileTypeDescriptor descriptor = rows().at(m_pressRow);
        if (m_pressButton == Button::remove)
            removeCustom(descriptor.fileExtension());
        else
            step(descriptor.id(), m_pressButton == Button::up ? -1 : 1);
    }
    m_dragging = false;
    m_pressRow = -1;
    m_pressButton = Button::none;
}

bool FinderTemplateOrderList::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const int row = rowAt(help->pos().y());
        const Button button = row >= 0 ? buttonAt(row, help->pos()) : Button::none;
        const QString text = button == Button::up     ? QStringLiteral("上移")
                             : button == Button::down ? QStringLiteral("下移")
                             : button == Button::remove ? QStringLiteral("删除自定义后缀")
                                                        : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

void FinderTemplateOrderList::leaveEvent(QEvent *event)
{
    // Comes before the index is cleared, since updateHoverRow() reads it; the paint itself runs
    // later and sees -1.
    updateHoverRow();
    m_hoverRow = -1;
    QWidget::leaveEvent(event);
}

void FinderTemplateOrderList::hideEvent(QHideEvent *event)
{
    // Commits at the current target even if the pointer is still down, so a drag does not stay
    // open in a hidden list.
    m_drag.flushPendingSettle();
    QWidget::hideEvent(event);
}

void FinderTemplateOrderList::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitStyle style = KitStyle::of(this);
    // Fonts and their metrics are kept until the font preference changes. The caches hold laid-out
    // text and shapes placed by the old widths, so they are emptied at the same time.
    if (!m_fonts.valid || m_fonts.preference != style.fontPreference) {
        m_fonts.title = AppFonts::font(style.fontPreference, 13.5, QFont::Medium);
        m_fonts.titleMetrics = QFontMetricsF(m_fonts.title);
        m_fonts.extension = monospaced(11, QFont::Normal);
        m_fonts.extensionMetrics = QFontMetricsF(m_fonts.extension);
        m_fonts.tag = AppFonts::font(9.5, QFont::Medium);
        m_fonts.badge = monospaced(9.5, QFont::DemiBold);
        m_fonts.longBadge = monospaced(8.5, QFont::DemiBold);
        m_fonts.preference = style.fontPreference;
        m_fonts.valid = true;
        m_rowImages.clear();
        m_rowTexts.clear();
    }
    const QList<FinderFileTypeDescriptor> list = rows();
    const int count = int(list.size());
    const bool interactive = isInteractive();
    const QRectF dirty = event->rect();
    m_rowIndex.clear();
    for (int i = 0; i < count; ++i)
        m_rowIndex.insert(list.at(i).id(), i);
    int draggedIndex = -1;
    for (int i = 0; i < count; ++i) {
        if (m_drag.draggingID() == list.at(i).id()) {
            draggedIndex = i;
            continue;
        }
        const RowLook look{list.at(i), i, count, style, interactive, m_hoverRow == i && !m_drag.draggingID(), false, false, 0};
        paintRow(p, look, QRectF(0, i * rowHeight + drawnOffset(list.at(i).id()), width(), rowHeight), dirty);
    }
    if (draggedIndex >= 0) { // on top of the others
        const double lift = m_lift->value();
        // The tail of the spring, up to 0.001, counts as at rest and is passed as exactly 0. The
        // value is part of the image's state, so each tiny step would otherwise paint the row
        // again.
        const RowLook look{list.at(draggedIndex), draggedIndex, count, style, interactive, false, lift > 0.001, true,
                           lift > 0.001 ? lift : 0.0};
        paintRow(p, look, QRectF(0, draggedIndex * rowHeight + m_draggedOffset->value(), width(), rowHeight), dirty);
    }
    // Entries are kept by id, so more entries than rows means some belong to rows that are gone.
    // Comparing counts first spares building the set on an ordinary paint.
    if (m_rowImages.count() > count || int(m_rowTexts.size()) > count) {
        QSet<QString> ids;
        for (const FinderFileTypeDescriptor &d : list)
            ids.insert(d.id());
        m_rowImages.retainOnly([&](const QString &id) { return ids.contains(id); });
        std::erase_if(m_rowTexts, [&](const auto &it) { return !ids.contains(it.first); });
    }
}

QRectF FinderTemplateOrderList::paintedBounds(const QRectF &rect, bool lifted)
{
    // A lifted row's shadow reaches 5 around it and 9 below (a pixel more
    // for its soft edge); its growth about the centre is the transform's.
    if (!lifted)
        return rect;
    // The widest shadow layer grows the row by 5 and sits 4 lower: 1 above, 9 below and 5 at the
    // sides, each plus the one spare pixel.
    return rect.adjusted(-6, -2, 6, 10);
}

// Full lift scales by 1.014: a row 520 wide grows by 7.28, half on each side. Qt applies the last
// of these calls to a point first, so the centre moves to the origin, the row is scaled there and
// then moved back. With no rotation involved, FinderRowImageCache can still keep the result as an
// image.
QTransform FinderTemplateOrderList::liftTransform(const QRectF &row, bool lifted, double lift)
{
    QTransform local;
    if (lifted) { // about the centre
        const double scale = 1.0 + 0.014 * lift;
        local.translate(row.center().x(), row.center().y());
        local.scale(scale, scale);
        local.translate(-row.center().x(), -row.center().y());
    }
    return local;
}

void FinderTemplateOrderList::paintRow(QPainter &p, const RowLook &look, const QRectF &rect, const QRectF &dirty)
{
    const QTransform local = liftTransform(rect, look.lifted, look.lift);
    const QRectF covered = local.mapRect(paintedBounds(rect, look.lifted));
    // Recorded before the test below, so a row outside the dirty area has its current place on
    // record as well.
    m_coveredRects.insert(look.descriptor.id(), covered.adjusted(-1, -1, 1, 1));
    if (!covered.intersects(dirty))
        return;
    if (!m_cachesRows) {
        p.save();
        p.setTransform(local, true);
        paintRowContent(p, look, rect, RowLayers::all, nullptr);
        p.restore();
        return;
    }
    // Everything the row's pixels depend on besides where it stands.
    QByteArray state;
    {
        // The index and count are here because they decide the divider and the faded arrows.
        // Whatever else paintRowContent() comes to read must be added, or an old image is shown.
        QDataStream out(&state, QIODevice::WriteOnly);
        out << look.descriptor.id() << look.descriptor.menuTitle() << look.descriptor.badgeText() << look.index
            << look.count << int(look.style.colorScheme) << look.style.increaseContrast
            << look.style.reduceTransparency << int(look.style.fontPreference) << look.interactive << look.hovered
            << look.lifted << look.dragged << look.lift << rect.width();
    }
    // Text is blended with the pixels it lands on (gamma-corrected on
    // opaque ones), so it goes into the image only on a row's own opaque
    // background (the lifted row's); elsewhere it is drawn on the list.
    const bool opaque = look.lifted;
    // The vertical position is left out of `state`; the cache keeps it as a fraction of a device
    // pixel. A row sliding from 88.25 to 89.25 at ratio 1 reuses its image, while 88.5 paints it
    // again.
    m_rowImages.draw(p, look.descriptor.id(), state, paintedBounds(rect, look.lifted), local, this,
                     [&](QPainter &painter) { paintRowContent(painter, look, rect, opaque ? RowLayers::all : RowLayers::shapes, nullptr); });
    if (!opaque) {
        p.save();
        p.setTransform(local, true);
        paintRowContent(p, look, rect, RowLayers::text, &m_rowTexts[look.descriptor.id()]);
        p.restore();
    }
}

// Draws one row in full, or only its shapes, or only its text. The widths are measured in each
// case, because the tag's background stands after the title and extension; the two partial passes
// must arrive at the same x.
void FinderTemplateOrderList::paintRowContent(QPainter &p, const RowLook &look, const QRectF &rect, RowLayers layers,
                                              RowTexts *cache) const
{
    // Text in the painter's font and pen, laid out once when a cache is given.
    const auto drawText = [&](int slot, const QRectF &r, Qt::Alignment flags, const QString &text) {
        if (!cache) {
            p.drawText(r, int(flags), text);
            return;
        }
        // Slots 0 to 3 are the badge, the title, the extension and the tag.
        cache->items[slot].draw(p, r, int(flags), text);
    };
    const bool shapes = layers != RowLayers::text;
    const bool texts = layers != RowLayers::shapes;
    const KitStyle &style = look.style;
    const FinderFileTypeDescriptor &descriptor = look.descriptor;
    const int index = look.index;
    const int count = look.count;
    const bool interactive = look.interactive;
    const bool hovered = look.hovered;
    const bool lifted = look.lifted;
    const bool dragged = look.dragged;
    const bool showsDivider = index < count - 1 && !lifted;
    const double lift = look.lift;

    p.save();
    const QRectF content(rect.x() + 0, rect.y(), rect.width(), rect.height() - (showsDivider ? 0.5 : 0));
    if (lifted && shapes) {
        const QColor shadow = blackColor(int(255 * (style.isDark() ? 0.36 : 0.13) * lift) / 255.0); // 8-bit alpha steps
        for (int r = 10; r > 0; r -= 2) { // a soft shadow 4 below
            QColor layer = shadow;
            layer.setAlphaF(shadow.alphaF() * 0.2);
            p.fillPath(Painting::continuousRoundedRect(content.translated(0, 4).adjusted(-r / 2.0, -r / 2.0, r / 2.0, r / 2.0), 9 + r / 2.0),
                       layer);
        }
    }
    // The lifted surface has to stay opaque: paintRow() lets text into the image on that ground.
    QColor background = Qt::transparent;
    if (lifted)
        background = style.isDark() ? AppColor::liftedSurfaceDark() : AppColor::solidSurface().resolve(style);
    else if (hovered && interactive)
        background = withOpacity(AppColor::controlFill().resolve(style), 0.5);
    if (background.alpha() > 0 && shapes)
        p.fillPath(Painting::continuousRoundedRect(content, 9), background);
    if (lifted && shapes)
        Painting::strokeInside(p, content, 9, AppColor::border().resolve(style), 0.75);

    const double cy = content.center().y();
    double x = content.x() + 14;
    // Grip.
    if (shapes)
        SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(11, QPointF(x + 8, cy)), QStringLiteral("line.3.horizontal"),
                          (dragged || hovered) ? AppColor::textSecondary().resolve(style)
                                               : AppColor::textTertiary().resolve(style));
    x += 16 + 11;
    // Badge.
    const QRectF badge(x, cy - 11, 34, 22);
    if (shapes) {
        p.fillPath(Painting::continuousRoundedRect(badge, 5), AppColor::controlFill().resolve(style));
        Painting::strokeInside(p, badge, 5, withOpacity(AppColor::border().resolve(style), 0.65), 0.5);
    }
    const QString badgeText = descriptor.badgeText();
    if (texts) {
        p.setFont(badgeText.size() < 4 ? m_fonts.badge : m_fonts.longBadge);
        p.setPen(AppColor::textSecondary().resolve(style));
        drawText(0, badge, Qt::AlignCenter, badgeText);
    }
    x += 34 + 11;
    // Title, extension label, custom tag.
    const QFont &titleFont = m_fonts.title;
    const bool custom = !descriptor.isBuiltIn();
    const double buttonsLeft = buttonRectIn(width(), index, custom, 0).x() - 8;
    const QFontMetricsF &titleMetrics = m_fonts.titleMetrics;
    // 80 is held back for the extension and the tag, yet the title gets at least 20. At width 520
    // a built-in title may take 280; at 240 a custom one would get -28 and so takes 20.
    const QString title = titleMetrics.elidedText(descriptor.menuTitle(), Qt::ElideRight, std::max(20.0, buttonsLeft - x - 80));
    const double titleWidth = titleMetrics.horizontalAdvance(title);
    if (texts) {
        p.setFont(titleFont);
        p.setPen(AppColor::textPrimary().resolve(style));
        drawText(1, QRectF(x, content.y(), titleWidth + 1, content.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    }
    x += titleWidth + 6;
    const QFont &extFont = m_fonts.extension;
    const QString ext = FinderTemplateTiles::extensionLabel(descriptor);
    const double extWidth = m_fonts.extensionMetrics.horizontalAdvance(ext);
    if (texts) {
        p.setFont(extFont);
        p.setPen(AppColor::textTertiary().resolve(style));
        drawText(2, QRectF(x, content.y(), extWidth + 1, content.height()), Qt::AlignVCenter | Qt::AlignLeft, ext);
    }
    x += extWidth + 6;
    if (!descriptor.isBuiltIn()) {
        const QFont &tagFont = m_fonts.tag;
        const QString tag = QStringLiteral("自定义");
        const QRectF tagRect(x, cy - 8.5, QFontMetricsF(tagFont).horizontalAdvance(tag) + 10, 17);
        if (shapes)
            p.fillPath(Painting::continuousRoundedRect(tagRect, 8.5), AppColor::controlFill().resolve(style));
        if (texts) {
            p.setFont(tagFont);
            p.setPen(AppColor::textSecondary().resolve(style));
            drawText(3, tagRect, Qt::AlignCenter, tag);
        }
    }
    // Buttons (laid out at the row's resting place, moved with it).
    if (!shapes) {
        p.restore();
        return;
    }
    // The row's drag offset, got back from where it is drawn: with a pitch of 44, row 2 drawn at y
    // 71 gives -17.
    const double shift = content.y() - index * rowHeight;
    for (const Button b : {Button::up, Button::down, Button::remove}) {
        QRectF r = buttonRectIn(width(), index, custom, b == Button::up ? 0 : b == Button::down ? 1 : 2);
        if (r.isEmpty())
            continue;
        r.translate(0, shift);
        p.fillPath(Painting::continuousRoundedRect(r, 6), AppColor::controlFill().resolve(style));
        const bool enabled = interactive && (b == Button::remove || (b == Button::up ? index > 0 : index < count - 1));
        QColor color = AppColor::textSecondary().resolve(style);
        // An arrow at its end of the list is faded to 0.35. In a list that is not interactive the
        // remove symbol is faded to 0.45, while the other arrows keep their colour.
        if (b != Button::remove && !(b == Button::up ? index > 0 : index < count - 1))
            color = withOpacity(AppColor::textTertiary().resolve(style), 0.35);
        if (!enabled && b == Button::remove)
            color = withOpacity(color, 0.45);
        const QString symbol = b == Button::up ? QStringLiteral("chevron.up")
                               : b == Button::down ? QStringLiteral("chevron.down")
                                                   : QStringLiteral("trash");
        SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(b == Button::remove ? 10.5 : 10, r.center()), symbol,
                              color);
    }
    p.restore();
    // Fills the strip that `content` left free, from 48 to 14 before the right edge. The text pass
    // has returned by now, so the line is not drawn twice.
    if (showsDivider)
        p.fillRect(QRectF(48, rect.bottom() - 0.5, width() - 48 - 14, 0.5), AppColor::divider().resolve(style));
}
