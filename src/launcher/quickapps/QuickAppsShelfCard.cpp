/*
 * Paints the shelf preview as a strip of pages and turns mouse, wheel and tooltip events into
 * calls on the shared settings model, then wraps it in a card with a capacity bar, page controls
 * and a column choice. The pager holds just the state of the current press and hover; page, drag
 * and item data are read from the model at each paint. Input therefore travels to the model first,
 * and its signals bring back repaints of the pager and a refresh() of the card. Slot geometry
 * lives in slotRect(), which painting and hit testing share, so the two have to shift it in
 * matching ways.
 */
#include "launcher/quickapps/QuickAppsShelfCard.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVariant>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

#include "core/settings/IslandSettings.h"
#include "foundation/AnimatedValue.h"
#include "foundation/Scheduler.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/AppMotion.h"
#include "kit/AppSurface.h"
#include "kit/AppTypography.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"
#include "kit/grid/GridDragHelpers.h"
#include "kit/settings/InsetDivider.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/SettingsRow.h"
#include "kit/settings/SettingsSliderRow.h"
#include "launcher/quickapps/QuickAppsSettingsModel.h"

namespace L = QuickAppsSettingsLayout;

namespace {

constexpr double tileRadius = 10;

// The caption of a slot nothing fills ("席位 N"), dimmed as a placeholder.
DynamicColor emptySlotCaption()
{
    return AppColor::textTertiary().opacity(0.85);
}

// The capacity bar: a track and a fill scaled from its leading edge.
class ShelfFillBar final : public QWidget {
public:
    // Both arguments are kept as references and read at paint time, so they must outlive the bar's
    // last paint. A change of the fill repaints by signal, but a plain bool can't announce itself:
    // whoever flips `warns` must call update().
    ShelfFillBar(AnimatedValue &fill, const bool &warns, QWidget *parent)
        : QWidget(parent), m_fill(fill), m_warns(warns)
    {
        setFixedHeight(4);
        connect(&fill, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF track(0, 0, width(), 3.5);
        p.setBrush(AppColor::controlFillHover().resolve(this));
        p.drawPath(Painting::capsule(track));
        // A negative value, such as an animation undershooting zero, counts as empty and leaves
        // the bare track. Otherwise the width is proportional: 0.25 on a 200-wide bar fills 50.
        const double fraction = std::max(m_fill.value(), 0.0);
        if (fraction <= 0)
            return;
        p.setBrush((m_warns ? AppColor::warning() : AppColor::accent()).resolve(this));
        p.drawPath(Painting::capsule(QRectF(0, 0, track.width() * fraction, track.height())));
    }

private:
    AnimatedValue &m_fill;
    const bool &m_warns;
};

// One page dot: a capsule, wide for the page shown.
class ShelfPageDot final : public QAbstractButton {
public:
    ShelfPageDot(int page, QWidget *parent) : QAbstractButton(parent), m_page(page)
    {
        setAccessibleName(QStringLiteral("第 %1 页").arg(page + 1));
        setCursor(Qt::PointingHandCursor);
        // This size has to agree with m_current starting as true: setCurrent(true) on a new dot
        // returns early and never sets the width.
        setFixedSize(16, 12);
        setCheckable(false);
    }
    void setCurrent(bool current)
    {
        if (current == m_current)
            return;
        m_current = current;
        // The widget itself shrinks, not just the drawing, so the layout closes up around the
        // narrow dots. The height stays 12 to leave a click area taller than the 6-high capsule.
        setFixedSize(current ? 16 : 6, 12);
        update();
    }
    bool isCurrent() const { return m_current; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush((m_current ? AppColor::accent() : AppColor::controlFillHover()).resolve(this));
        // Capsule height is 6, so a dot that isn't current comes out as a 6 by 6 circle, and the
        // current one as a 16-wide pill.
        const double w = m_current ? 16 : 6;
        p.drawPath(Painting::capsule(QRectF((width() - w) / 2, (height() - 6) / 2.0, w, 6)));
    }

private:
    int m_page;
    bool m_current = true;
};

QString elided(const QString &text, const QFont &font, double width)
{
    // The width is clamped at zero because a very narrow tile minus its text margins would go
    // negative.
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, width));
}

} // namespace

// ---- pager -----------------------------------------------------------------

QuickAppsShelfPager::QuickAppsShelfPager(QuickAppsSettingsModel &model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    // Without tracking, Qt sends move events only while a button is held, and the hover border and
    // remove button would not follow the pointer.
    setMouseTracking(true);
    // Publishes the light and dark variants of the caption colour as a dynamic property, readable
    // from outside the widget.
    setProperty("inactiveText", QVariantList{emptySlotCaption().light(), emptySlotCaption().dark()});
    setFixedHeight(int(L::previewPageHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Everything painted comes from the model, so each source that can change the picture is wired
    // to a repaint: the sliding offset, the contents, the drag state and the position of the
    // lifted tile.
    connect(&m_model.pageOffset(), &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    connect(&m_model, &QuickAppsSettingsModel::changed, this, qOverload<>(&QWidget::update));
    connect(&m_model, &QuickAppsSettingsModel::dragChanged, this, qOverload<>(&QWidget::update));
    connect(&m_model.dragPreviewPosition(), &GridDragPreviewPosition::locationChanged, this,
            qOverload<>(&QWidget::update));
}

QSize QuickAppsShelfPager::sizeHint() const
{
    return {400, int(L::previewPageHeight)};
}

// Returns the slot in strip coordinates, where page 0 starts at x = 0 and page n at n * (width +
// gap). Callers must subtract their own shift to get widget coordinates. The width is floored at 1
// so an unsized widget still gives a usable cell width; the other places that compute a page shift
// use the same floor and must keep doing so.
QRectF QuickAppsShelfPager::slotRect(int page, int indexOnPage) const
{
    const double w = std::max(double(width()), 1.0);
    const double c = L::previewCellWidth(w, m_model.pageSize());
    const double x = page * (w + L::previewPageGap) + indexOnPage * (c + L::slotSpacing);
    return QRectF(x, (L::previewPageHeight - L::previewCellHeight) / 2, c, L::previewCellHeight);
}

// A 16 by 16 square set 4 in from the tile's top right corner. For a tile with right edge 120 and
// top 8 it spans x 100 to 116 and y 12 to 28.
QRectF QuickAppsShelfPager::removeButtonRect(const QRectF &tile)
{
    return QRectF(tile.right() - 4 - 16, tile.top() + 4, 16, 16);
}

// Finds the item index under a point in widget coordinates. It tests against the model's current
// page rather than the animated offset, so during a slide the hits already belong to the page
// being settled on. Empty slots, the spacing between cells and points outside the page all give
// nullopt.
std::optional<int> QuickAppsShelfPager::tileAt(const QPointF &point) const
{
    const int page = m_model.currentPage();
    const double shift = page * (std::max(double(width()), 1.0) + L::previewPageGap);
    const int size = m_model.pageSize();
    for (int k = 0; k < size; ++k) {
        // Indices run on across pages: with a page size of 6, slot 1 of page 1 is item 7. Filled
        // slots come first, so the first index past the visible count ends the search.
        const int g = page * size + k;
        if (g >= m_model.visibleItemCount())
            break;
        if (slotRect(page, k).translated(-shift, 0).contains(point))
            return g;
    }
    return std::nullopt;
}

// Draws one tile in whatever coordinates the painter has, which lets paintEvent() use it both for
// tiles in their slots and for the lifted copy. Being a drop target wins over being hovered for
// the border. The painter's pen, brush, font and hints are left changed, so callers wrap it in
// save() and restore().
void QuickAppsShelfPager::paintTile(QPainter &p, const QRectF &rect, const QuickAppItem &item, bool dropTarget,
                                    bool hovered, bool removeButton)
{
    p.setPen(Qt::NoPen);
    p.setBrush((dropTarget ? AppColor::accentSoft() : AppColor::controlFill()).resolve(this));
    p.drawPath(Painting::continuousRoundedRect(rect, tileRadius));
    const QColor border = dropTarget ? AppColor::accent().resolve(this)
                          : hovered  ? AppColor::textTertiary().opacity(0.45).resolve(this)
                                     : AppColor::border().resolve(this);
    Painting::strokeInside(p, rect, tileRadius, border, dropTarget ? 1.5 : 0.8);

    const QFont nameFont = AppFonts::font(11, QFont::Medium);
    const double nameHeight = QFontMetricsF(nameFont).height();
    // Icon, a gap of 4 and the name are centred as one block. The icon's space is reserved even
    // when the image is null, so the name keeps its place.
    const double contentHeight = L::previewIconSize + 4 + nameHeight;
    const double top = rect.center().y() - contentHeight / 2;
    const QRectF iconBox(rect.center().x() - L::previewIconSize / 2, top, L::previewIconSize, L::previewIconSize);
    const QImage icon = m_model.store().icon(item);
    if (!icon.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scaling to the box with the aspect ratio kept means a 64 by 32 icon fills the width and
        // half the height, and the draw below centres it.
        const QSizeF fitted = QSizeF(icon.size()).scaled(iconBox.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(iconBox.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted), icon);
    }
    p.setFont(nameFont);
    p.setPen(AppColor::textPrimary().resolve(this));
    const QRectF nameRect(rect.left() + 6, iconBox.bottom() + 4, rect.width() - 12, nameHeight);
    p.drawText(nameRect, Qt::AlignCenter, elided(item.name, nameFont, nameRect.width()));

    if (removeButton) {
        const QRectF button = removeButtonRect(rect);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // A disc 10 across (16 less 3 on each side) goes under the glyph, whose colour is partly
        // transparent, so the tile doesn't show through its middle.
        p.drawEllipse(button.adjusted(3, 3, -3, -3));
        SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(14, button.center()),
                              QStringLiteral("xmark.circle.fill"),
                              AppColor::textSecondary().opacity(0.88).resolve(this));
    }
}

// `number` is the 1-based position on the whole shelf, not on the page: with 6 slots a page, the
// first slot of the second page is captioned 7.
void QuickAppsShelfPager::paintEmptySlot(QPainter &p, const QRectF &rect, int number)
{
    QPen pen(AppColor::border().resolve(this), 1);
    // Dash lengths are in units of the pen width, here 1, so this is 4 on and 3 off. Flat caps
    // keep the gaps from being eaten by the dash ends.
    pen.setDashPattern({4, 3});
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The pen is centred on the path, so insetting by half its width keeps the whole stroke inside
    // the slot.
    p.drawPath(Painting::continuousRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), tileRadius));

    const QFont font = AppFonts::font(10, QFont::Medium);
    const double textHeight = QFontMetricsF(font).height();
    // 14 for the symbol's band, 4 for the gap, then the text. The symbol is centred at top + 7 and
    // the caption starts at top + 18, both following from these numbers.
    const double total = 14 + 4 + textHeight;
    const double top = rect.center().y() - total / 2;
    const QColor tertiary = AppColor::textTertiary().resolve(this);
    SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(12, QPointF(rect.center().x(), top + 7)),
                          QStringLiteral("plus"), tertiary);
    p.setFont(font);
    p.setPen(emptySlotCaption().resolve(this));
    p.drawText(QRectF(rect.left(), top + 18, rect.width(), textHeight), Qt::AlignCenter,
               QStringLiteral("席位 %1").arg(number));
}

void QuickAppsShelfPager::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Neighbouring pages and the lifted tile with its shadow can reach past the edges; the clip
    // holds them to the pager.
    p.setClipRect(rect());
    const double w = std::max(double(width()), 1.0);
    const double offset = m_model.pageOffset().value();
    const int size = m_model.pageSize();
    const int visible = m_model.visibleItemCount();
    const QList<QuickAppItem> &items = m_model.store().items();
    const auto dragged = m_model.draggedItemID();
    const auto target = m_model.dragTargetVisualIndex();
    const double shift = offset * (w + L::previewPageGap);
    // Only pages touching the view are painted. An offset of 0.4 gives pages 0 and 1, and exactly
    // 1 gives page 1 alone. The clamps cover an offset that overshoots either end, such as -0.2,
    // which still paints page 0.
    const int first = std::max(0, int(std::floor(offset)));
    const int last = std::min(m_model.pageCount() - 1, int(std::ceil(offset)));
    for (int page = first; page <= last; ++page) {
        for (int k = 0; k < size; ++k) {
            const int g = page * size + k;
            const QRectF slot = slotRect(page, k).translated(-shift, 0);
            if (g >= visible) {
                paintEmptySlot(p, slot, g + 1);
                continue;
            }
            const QuickAppItem &item = items[g];
            // The dragged tile is matched by id, not by index, and stays in its slot as a faint
            // ghost while the lifted copy is drawn later.
            const bool isDragged = dragged && *dragged == item.id;
            const bool hovered = m_hovered == g && !m_tileDragging;
            p.save();
            p.setOpacity(isDragged ? 0.28 : 1.0);
            // A tile is not marked as a drop target for itself, and the remove button is held back
            // while the model has a drag.
            paintTile(p, slot, item, target && *target == g && !isDragged, hovered, hovered && !dragged);
            p.restore();
        }
    }
    // Painted after the slots so that it lies above them.
    if (const auto item = m_model.draggedItem()) {
        const double c = L::previewCellWidth(w, size);
        const QPointF at = m_model.dragPreviewPosition().location();
        const QRectF tile(at.x() - c / 2, at.y() - L::previewCellHeight / 2, c, L::previewCellHeight);
        p.save();
        // Moving the origin to the tile's centre and back makes the 1.05 scale grow it evenly
        // around that point instead of pushing it away from the widget's corner.
        p.translate(at);
        p.scale(1.05, 1.05);
        p.translate(-at);
        Painting::drawShadow(p, tile, tileRadius, {blackColor(0.18), 12, QPointF(0, 6)});
        // The lifted copy is opaque: the tile's own fill is translucent.
        p.setPen(Qt::NoPen);
        p.setBrush(AppColor::solidSurface().resolve(this));
        p.drawPath(Painting::continuousRoundedRect(tile, tileRadius));
        paintTile(p, tile, *item, false, false, false);
        p.restore();
    }
}

// Records what the press landed on, and the later move and release handlers decide by it: a remove
// button, a tile that may be dragged, or, with m_pressTile empty, a place from which a swipe can
// start.
void QuickAppsShelfPager::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_pressPoint = event->position();
    m_pressTile = tileAt(m_pressPoint);
    m_pressOnRemove = false;
    m_tileDragging = false;
    if (m_pressTile && !m_model.draggedItemID()) {
        const int page = m_model.currentPage();
        // The modulo turns the shelf index back into a slot on the page, and the translation takes
        // the rectangle from strip to widget coordinates.
        const QRectF tile = slotRect(page, *m_pressTile % m_model.pageSize())
                                .translated(-page * (std::max(double(width()), 1.0) + L::previewPageGap), 0);
        m_pressOnRemove = removeButtonRect(tile).contains(m_pressPoint);
    }
    event->accept();
}

// With no button down this tracks hover, repainting just when the tile under the pointer changes.
// With one down it feeds a drag, unless the press began on a remove button or off the tiles.
void QuickAppsShelfPager::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    if (!m_pressed) {
        const auto hovered = tileAt(at);
        if (hovered != m_hovered) {
            m_hovered = hovered;
            update();
        }
        return;
    }
    if (!m_pressTile || m_pressOnRemove)
        return;
    const QPointF moved = at - m_pressPoint;
    // Straight-line distance counts, so 3 across and 4 down is a move of 5. The threshold applies
    // until the drag starts; after that, going back near the press point keeps updating it.
    if (!m_tileDragging && std::hypot(moved.x(), moved.y()) < L::dragStartThreshold)
        return;
    const QList<QuickAppItem> &items = m_model.store().items();
    // The list is read afresh on each move, and the store may have shrunk since the press, so the
    // remembered index is checked before use.
    if (*m_pressTile >= items.size())
        return;
    m_tileDragging = true;
    // The page width goes along because the model has no access to the widget's geometry; the
    // position is in pager coordinates.
    m_model.updateQuickAppDrag(items[*m_pressTile], *m_pressTile, at, std::max(double(width()), 1.0));
}

// Ends a press in one of three ways: it drops a dragged tile, removes an app, or hands a swipe to
// the model. A plain click on a tile's body does nothing.
void QuickAppsShelfPager::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    const QPointF at = event->position();
    const double w = std::max(double(width()), 1.0);
    if (m_tileDragging) {
        m_tileDragging = false;
        m_model.endQuickAppDrag(at, w);
    } else if (m_pressOnRemove && m_pressTile && tileAt(at) == m_pressTile) {
        const int page = m_model.currentPage();
        const QRectF tile = slotRect(page, *m_pressTile % m_model.pageSize()).translated(-page * (w + L::previewPageGap), 0);
        if (removeButtonRect(tile).contains(at) && *m_pressTile < m_model.store().items().size())
            m_model.removeItem(m_model.store().items()[*m_pressTile]);
    } else if (!m_pressTile) {
        const QPointF moved = at - m_pressPoint;
        // The total distance decides whether this was a swipe, but the model gets just the signed
        // horizontal part, negative for a movement to the left.
        if (std::hypot(moved.x(), moved.y()) >= L::swipeStartDistance)
            m_model.horizontalSwipe(moved.x());
    }
    m_pressTile.reset();
    m_pressOnRemove = false;
    // A drop, removal or swipe can put another tile under a pointer that hasn't moved, so the
    // hover is worked out again.
    m_hovered = tileAt(at);
    update();
}

void QuickAppsShelfPager::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_hovered) {
        m_hovered.reset();
        update();
    }
}

void QuickAppsShelfPager::wheelEvent(QWheelEvent *event)
{
    // The tracker keeps state between wheel events and takes its time from the scheduler's clock;
    // a page turns only when it reports one.
    const auto outcome = m_tracker.scroll(PageSwipeTracker::sample(*event, true, Scheduler::instance().now()));
    if (outcome.turn) {
        if (*outcome.turn == PageSwipeDirection::next)
            m_model.goToNextPage();
        else
            m_model.goToPreviousPage();
    }
    // Qt passes an ignored wheel event on to the parent widget, so scrolling the tracker doesn't
    // consume can still move the surrounding page.
    event->setAccepted(outcome.consumed);
}

// Tiles are painted rather than being widgets, so the tooltip has to be chosen here from the
// position. The remove button's text yields to the reordering hint while a drag is under way.
bool QuickAppsShelfPager::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const auto tile = tileAt(help->pos());
        if (!tile || *tile >= m_model.store().items().size()) {
            // Without this, the tip of the tile just left could linger over an empty slot.
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        const QuickAppItem &item = m_model.store().items()[*tile];
        const int page = m_model.currentPage();
        const QRectF rect = slotRect(page, *tile % m_model.pageSize())
                                .translated(-page * (std::max(double(width()), 1.0) + L::previewPageGap), 0);
        const QString text = removeButtonRect(rect).contains(help->pos()) && !m_model.draggedItemID()
                                 ? QStringLiteral("从灵动岛移除“%1”").arg(item.name)
                                 : item.name + QStringLiteral("（拖动调整顺序）");
        QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

// ---- card ------------------------------------------------------------------

QuickAppsShelfCard::QuickAppsShelfCard(QuickAppsSettingsModel &model, QWidget *parent)
    : SettingsSectionCard(QStringLiteral("灵动岛应用栏"), std::nullopt, QString(), parent)
    , m_model(model)
    , m_fill(new AnimatedValue(0, this))
{
    setObjectName(QStringLiteral("quickAppsShelfCard"));

    // Capacity block.
    auto *capacity = new QWidget(card());
    auto *capacityColumn = new QVBoxLayout(capacity);
    capacityColumn->setContentsMargins(14, 12, 14, 12);
    capacityColumn->setSpacing(7);
    auto *headline = new QHBoxLayout;
    headline->setSpacing(8);
    m_pinned = new KitTextLabel(QString(), {12.5, QFont::DemiBold, true}, AppColor::textPrimary(), capacity);
    m_pinned->setMonospacedDigits(true);
    m_pages = new KitTextLabel(QString(), {12, QFont::Normal, true}, AppColor::textTertiary(), capacity);
    m_badge = new SettingsStatusBadge(QString(), QString(), SettingsStatusTone::neutral, capacity);
    headline->addWidget(m_pinned);
    headline->addWidget(m_pages);
    headline->addStretch(1);
    headline->addSpacing(8);
    headline->addWidget(m_badge);
    capacityColumn->addLayout(headline);
    // The bar reads m_fillWarns through a reference, which is why refresh() changes the member and
    // then asks the bar to repaint.
    m_bar = new ShelfFillBar(*m_fill, m_fillWarns, capacity);
    capacityColumn->addWidget(m_bar);
    addRow(capacity);
    addRow(new InsetDivider(card()));

    // Pager block.
    auto *pagerBlock = new QWidget(card());
    auto *pagerColumn = new QVBoxLayout(pagerBlock);
    pagerColumn->setContentsMargins(14, 12, 14, 12);
    pagerColumn->setSpacing(10);
    m_pager = new QuickAppsShelfPager(m_model, pagerBlock);
    pagerColumn->addWidget(m_pager);
    m_controls = new QWidget(pagerBlock);
    auto *controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    controls->addStretch(1);
    m_previous = new AppButton(AppButtonRole::icon, QString(), m_controls);
    m_previous->setSymbol(QStringLiteral("chevron.left"), 11);
    m_previous->setAccessibleName(QStringLiteral("上一页"));
    m_next = new AppButton(AppButtonRole::icon, QString(), m_controls);
    m_next->setSymbol(QStringLiteral("chevron.right"), 11);
    m_next->setAccessibleName(QStringLiteral("下一页"));
    m_dotRow = new QWidget(m_controls);
    m_dotLayout = new QHBoxLayout(m_dotRow);
    m_dotLayout->setContentsMargins(0, 0, 0, 0);
    m_dotLayout->setSpacing(5);
    m_position = new KitTextLabel(QString(), {11, QFont::Medium, true}, AppColor::textTertiary(), m_controls);
    m_position->setMonospacedDigits(true);
    controls->addWidget(m_previous);
    controls->addWidget(m_dotRow);
    controls->addWidget(m_next);
    controls->addSpacing(4);
    controls->addWidget(m_position);
    controls->addStretch(1);
    pagerColumn->addWidget(m_controls);
    addRow(pagerBlock);
    addRow(new InsetDivider(card()));
    // The buttons and dots never touch the pager: they move the model, whose `changed` signal
    // updates their enabled and current states in refresh().
    connect(m_previous, &QAbstractButton::clicked, &m_model, &QuickAppsSettingsModel::goToPreviousPage);
    connect(m_next, &QAbstractButton::clicked, &m_model, &QuickAppsSettingsModel::goToNextPage);

    // Column count.
    const QList<QVariant> options{QVariant::fromValue(QuickAppsColumnCount::two),
                                  QVariant::fromValue(QuickAppsColumnCount::three)};
    // The label prints the enumerator's integer value, so changing those values changes the text
    // the user sees.
    m_columns = new SettingsSegmentedRow(
        QStringLiteral("square.grid.2x2"), QStringLiteral("灵动岛列数"), std::nullopt, options,
        [](const QVariant &v) { return QStringLiteral("%1 列").arg(int(v.value<QuickAppsColumnCount>())); }, true,
        false, QVariant::fromValue(m_model.columnCount()), card());
    // The choice is written to the settings, while the row's displayed selection is set from the
    // model's column count in refresh().
    connect(m_columns, &SettingsSegmentedRow::selectionWritten, this, [this](const QVariant &option) {
        m_model.settings().home().setQuickAppsColumnCount(option.value<QuickAppsColumnCount>());
    });
    addRow(m_columns);

    connect(&m_model, &QuickAppsSettingsModel::changed, this, &QuickAppsShelfCard::refresh);
    refresh();
    // Must follow refresh(), which starts animating the fill from 0. Setting the value outright
    // makes a new card open with its bar already at the right length.
    m_fill->setWithoutAnimation(L::shelfSummary(int(m_model.store().items().size()), m_model.columnCount()).fill);
}

QList<QAbstractButton *> QuickAppsShelfCard::dots() const
{
    return m_dots;
}

double QuickAppsShelfCard::fillFraction() const
{
    return m_fill->value();
}

// isHidden() reflects an explicit hide on the container, so the answer is right even while the
// card itself is not on screen, where isVisible() would be false.
bool QuickAppsShelfCard::showsFooter() const
{
    return footnoteLabel() && !footnoteLabel()->parentWidget()->isHidden();
}

QString QuickAppsShelfCard::footerText() const
{
    return showsFooter() ? footnoteLabel()->text() : QString();
}

// Existing dots are kept when the count is unchanged, so turning a page doesn't recreate them. New
// dots start out marked as current, so the caller has to run setCurrent() over the whole list
// afterwards.
void QuickAppsShelfCard::rebuildDots(int count)
{
    if (m_dots.size() == count)
        return;
    qDeleteAll(m_dots);
    m_dots.clear();
    for (int i = 0; i < count; ++i) {
        auto *dot = new ShelfPageDot(i, m_dotRow);
        // The connection belongs to the dot as sender and goes away when the dot is deleted.
        connect(dot, &QAbstractButton::clicked, &m_model, [this, i] { m_model.goToPage(i); });
        m_dotLayout->addWidget(dot);
        m_dots << dot;
    }
}

// Brings every part of the card in line with the model and store. It sets state outright instead
// of tracking differences, so it can run at any time after the constructor has built the widgets.
void QuickAppsShelfCard::refresh()
{
    const auto summary = L::shelfSummary(int(m_model.store().items().size()), m_model.columnCount());
    m_pinned->setText(summary.pinnedText);
    m_pages->setText(summary.pagesText);
    m_badge->setTitle(summary.badgeText);
    m_badge->setTone(summary.badgeWarns ? SettingsStatusTone::warning : SettingsStatusTone::neutral);
    if (summary.badgeWarns != m_fillWarns) {
        m_fillWarns = summary.badgeWarns;
        m_bar->update();
    }
    // The bar glides to its new length, unless the style asks for reduced motion.
    m_fill->set(summary.fill, AppMotion::unlessReduced(AppMotion::standard(), KitStyle::of(this).reduceMotion));
    if (footnoteLabel()) {
        footnoteLabel()->setText(summary.footer.value_or(QString()));
        footnoteLabel()->parentWidget()->setVisible(summary.footer.has_value());
    }

    const int pages = m_model.pageCount();
    const int page = m_model.currentPage();
    // With a single page there is nowhere to go, so the arrows, dots and position text disappear
    // together.
    m_controls->setVisible(pages >= 2);
    rebuildDots(pages);
    for (int i = 0; i < m_dots.size(); ++i) {
        auto *dot = static_cast<ShelfPageDot *>(m_dots[i]);
        dot->setCurrent(i == page);
        dot->setAccessibleDescription(i == page ? QStringLiteral("已选中") : QString());
    }
    // Pages are counted from 0: with 3 pages the back arrow is off on page 0 and the forward arrow
    // on page 2, where the text below shows 3 / 3.
    m_previous->setEnabled(page > 0);
    m_next->setEnabled(page < pages - 1);
    m_position->setText(QStringLiteral("第 %1 / %2 页").arg(page + 1).arg(pages));
    m_columns->setSelection(QVariant::fromValue(m_model.columnCount()));
}
