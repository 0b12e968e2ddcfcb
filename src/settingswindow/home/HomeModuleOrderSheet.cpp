/*
 * Shows the modules as draggable rows in a window-modal dialog with a done button and a message
 * for an empty list. The list's mouse handlers feed the drag state, whose changed signal runs
 * syncMotion; that sets animated offsets, and painting reads them. The list does not reorder
 * itself on a drag or an arrow click. It reports the move through onMove or onStep, and a new
 * order takes effect only when it comes back through setModules. Flushing a settling drag must
 * therefore come before steps that rely on the current order, and before the dialog closes.
 */
#include "settingswindow/home/HomeModuleOrderSheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "foundation/AnimatedValue.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/AppMotion.h"
#include "kit/AppFonts.h"
#include "kit/AppleSettingsIconBadge.h"
#include "kit/BoxLayouts.h"
#include "kit/KitEnvironment.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"
#include "kit/ThinScrollBar.h"
#include "kit/grid/ReorderDragState.h"
#include "kit/settings/EmptyStateView.h"
#include "kit/settings/KitTextLabel.h"
#include "settingswindow/home/HomeModuleOrderAccessibility.h"
#include "settingswindow/home/HomeModuleStyle.h"

namespace {

// The widget draws nothing and only reserves one pixel of height in the layout. The dialog's
// paintEvent finds it by this object name and draws the line in its place, so both strings must
// stay the same. It has no parent until the layout hands it to the dialog.
QWidget *divider()
{
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setObjectName(QStringLiteral("orderSheetDivider"));
    line->setAutoFillBackground(false);
    return line;
}

} // namespace

// ---- HomeModuleOrderList ----------------------------------------------------

HomeModuleOrderList::HomeModuleOrderList(double rowHeight, double rowSpacing, QWidget *parent)
    : QWidget(parent), m_rowHeight(rowHeight), m_rowSpacing(rowSpacing),
      m_drag(new ReorderDragState(rowHeight + rowSpacing, this)), m_lift(new AnimatedValue(0, this))
{
    connect(m_lift, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    setObjectName(QStringLiteral("moduleOrderList"));
    // Without tracking, move events arrive only while a button is held, and rows would not react
    // to a plain hover.
    setMouseTracking(true);
    HomeModuleOrderListAccessible::installFactory();
    m_drag->setReduceMotion(KitStyle::of(this).reduceMotion);
    // The source index is ignored in favour of the remembered module. When that module already
    // stands at the target, for example because the list was reordered during the drag, there is
    // nothing to report.
    m_drag->onCommit = [this](int, int target) {
        const std::optional<IslandPanelModule> module = m_dragModule;
        // A module gone by now, or a place that no longer exists, moves nothing.
        if (!module || !m_modules.contains(*module) || target < 0 || target >= m_modules.size())
            return;
        if (onMove && m_modules[target] != *module)
            onMove(*module, m_modules[target]);
    };
    connect(m_drag, &ReorderDragState::changed, this, [this] {
        // The module is remembered when its drag begins, so a list that
        // changed meanwhile cannot redirect the move.
        if (!m_drag->isDragging())
            m_dragModule.reset();
        else if (!m_dragModule && *m_drag->source() < m_modules.size())
            m_dragModule = m_modules[*m_drag->source()];
        syncMotion();
        update();
    });
}

// An index without an offset reads as 0, so the row counts as being at rest.
double HomeModuleOrderList::drawnOffset(int index) const
{
    return index >= 0 && index < m_offsets.size() ? m_offsets[index]->value() : 0;
}

double HomeModuleOrderList::liftProgress() const
{
    return m_lift->value();
}

namespace {
// Stands at `v` now, even when a spring toward `v` is under way.
void jump(AnimatedValue *value, double v)
{
    value->stop();
    value->setWithoutAnimation(v);
}
} // namespace

// Carries the drag state over to the animated values and runs on each changed signal. Targets are
// compared before set is called, so that repeated signals with the same target do not start a
// running spring again.
void HomeModuleOrderList::syncMotion()
{
    const bool reduce = KitStyle::of(this).reduceMotion;
    if (!m_drag->isDragging()) {
        // A landed move: the new order arrives in this same update, so every
        // row stands where it was drawn.
        for (AnimatedValue *offset : std::as_const(m_offsets))
            jump(offset, 0);
        jump(m_lift, 0);
        return;
    }
    // source() is dereferenced without a check of its own, which relies on it holding a row
    // whenever isDragging() is true.
    const int source = *m_drag->source();
    const bool lifted = m_drag->isLifted();
    for (int i = 0; i < m_offsets.size(); ++i) {
        AnimatedValue *offset = m_offsets[i];
        const double target = m_drag->rowOffset(i);
        // The dragged row must not lag behind the pointer, so it jumps while lifted. Once released
        // it springs to its slot, and the other rows spring in both phases unless reduce motion is
        // on.
        if (i == source) {
            if (lifted || reduce)
                jump(offset, target); // follows the pointer
            else if (offset->target() != target)
                offset->set(target, Animation::spring(0.26, 0.9)); // glides into its place
        } else if (offset->target() != target) {
            offset->set(target, reduce ? Animation::none() : Animation::spring(0.36, 0.88));
        }
    }
    const double lift = lifted ? 1 : 0;
    if (m_lift->target() != lift) {
        if (reduce)
            jump(m_lift, lift);
        else
            m_lift->set(lift, lifted ? Animation::spring(0.22, 0.88) : Animation::spring(0.26, 0.9));
    }
}

void HomeModuleOrderList::setModules(const QList<IslandPanelModule> &modules)
{
    // An unchanged order returns here, which leaves running springs and an active drag
    // undisturbed.
    if (modules == m_modules)
        return;
    const QList<IslandPanelModule> previous = m_modules;
    m_modules = modules;
    // m_offsets runs parallel to m_modules, one value per row index. Surplus values are deleted at
    // once instead of waiting for the list, their parent, to be destroyed.
    while (m_offsets.size() > m_modules.size())
        delete m_offsets.takeLast();
    while (m_offsets.size() < m_modules.size()) {
        auto *offset = new AnimatedValue(0, this);
        connect(offset, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
        m_offsets.append(offset);
    }
    // Offsets belong to indexes, not modules, so whatever the old order left in them has no
    // meaning for the new one and is cleared first.
    for (AnimatedValue *offset : std::as_const(m_offsets)) {
        offset->stop();
        offset->setWithoutAnimation(0);
    }
    // A step (arrow or assistive action) that reordered the same rows: each
    // row springs from where it stood to its new place. A landed drag does
    // not: its rows already stand in their new places.
    const bool reduce = KitStyle::of(this).reduceMotion;
    // Lists of a different length are shown in place without springs, and so is an order that
    // arrives while a drag is still active.
    if (!reduce && !m_drag->isDragging() && previous.size() == m_modules.size()) {
        for (int j = 0; j < m_modules.size(); ++j) {
            const qsizetype i = previous.indexOf(m_modules[j]);
            if (i < 0 || i == j)
                continue;
            // The row starts at its old position and springs to 0. With a pitch of 58, swapping
            // rows 0 and 1 starts the new row 0 at +58 and the new row 1 at -58, which is exactly
            // where each was drawn before.
            m_offsets[j]->setWithoutAnimation((i - j) * pitch());
            m_offsets[j]->set(0, AppMotion::settingsStandard());
        }
    }
    updateGeometry();
    // The scroll area resizes the list to its viewport but respects this minimum. Without it, a
    // long list would be squeezed to the visible height and could not scroll.
    setMinimumHeight(sizeHint().height());
    update();
}

QSize HomeModuleOrderList::sizeHint() const
{
    const qsizetype n = m_modules.size();
    // There is one gap fewer than there are rows. Three rows of 52 with gaps of 6 need 28 + 156 +
    // 12 = 196; an empty list keeps just the padding, 28.
    const double height = 2 * verticalPadding + (n > 0 ? n * m_rowHeight + (n - 1) * m_rowSpacing : 0);
    return {HomeModuleOrderSheet::sheetWidth, int(std::ceil(height))};
}

QRectF HomeModuleOrderList::rowRect(int index) const
{
    // Drag offsets are left out, and the width follows the current widget width. With a pitch of
    // 58, row 2 starts at y = 14 + 116 = 130.
    return {horizontalPadding, verticalPadding + index * pitch(), width() - 2 * horizontalPadding, m_rowHeight};
}

// A 24-point square, 12 in from the row's right edge and centred vertically. Clicks and painting
// both use it, so the drawn arrow and its hit area stay together.
QRectF HomeModuleOrderList::downArrowRect(int index) const
{
    const QRectF row = rowRect(index);
    return {row.right() - 12 - 24, row.center().y() - 12, 24, 24};
}

QRectF HomeModuleOrderList::upArrowRect(int index) const
{
    // The shift of 28 is the arrow's width of 24 plus a gap of 4. paintRow repeats this number for
    // the moving row.
    return downArrowRect(index).translated(-28, 0);
}

// Tests the resting rectangles, so the gaps between rows belong to no row. With rows of 52 and
// gaps of 6, row 0 covers y 14 to 66 and row 1 starts at 72; y = 69 gives no row.
std::optional<int> HomeModuleOrderList::rowAt(QPointF point) const
{
    for (int i = 0; i < m_modules.size(); ++i) {
        if (rowRect(i).contains(point))
            return i;
    }
    return std::nullopt;
}

void HomeModuleOrderList::step(int index, int delta)
{
    // The flush can hand over a settling move and so bring in a new list, which is why the index
    // is checked only afterwards.
    m_drag->flush();
    if (index < 0 || index >= m_modules.size())
        return;
    const int target = index + delta;
    // An up step on the first row or a down step on the last ends here, so callers need not check
    // the edges themselves.
    if (target < 0 || target >= m_modules.size())
        return;
    if (onStep)
        onStep(m_modules[index], delta);
}

void HomeModuleOrderList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressedRow = rowAt(event->position());
    // Global coordinates keep the drag distance right even if the list scrolls under the pointer,
    // which would shift widget coordinates.
    m_pressGlobal = event->globalPosition();
    m_dragStarted = false;
}

void HomeModuleOrderList::mouseMoveEvent(QMouseEvent *event)
{
    const std::optional<int> hovered = rowAt(event->position());
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
    if (!m_pressedRow || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF delta = event->globalPosition() - m_pressGlobal;
    if (!m_dragStarted) {
        // The distance counts in both directions: (3, 2) is about 3.6 and still a click, while (3,
        // 3) is about 4.2 and starts a drag. After that only the vertical part moves the row.
        if (std::hypot(delta.x(), delta.y()) < dragThreshold)
            return;
        m_dragStarted = true;
        m_drag->setReduceMotion(KitStyle::of(this).reduceMotion);
        // An earlier row may still be gliding into place. Its move is finished first, and only
        // then is the pressed row checked against the list, which may have changed through it.
        if (m_drag->isSettling())
            m_drag->flush();
        if (*m_pressedRow >= m_modules.size())
            return;
        // Clears the module of the previous drag, so that the changed handler can remember the one
        // now being dragged.
        m_dragModule.reset();
    }
    // Once a drag has a source, that source is kept; the pressed row only serves to begin it.
    m_drag->dragChanged(m_drag->source().value_or(*m_pressedRow), int(m_modules.size()), delta.y());
}

void HomeModuleOrderList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const std::optional<int> pressed = m_pressedRow;
    m_pressedRow.reset();
    // A press that turned into a drag never counts as an arrow click, even when the button is
    // released over an arrow.
    if (m_dragStarted) {
        m_dragStarted = false;
        m_drag->finish();
        return;
    }
    if (!pressed)
        return;
    // The release must land on an arrow of the row that was pressed. Ending on another row's arrow
    // does nothing.
    if (upArrowRect(*pressed).contains(event->position()))
        step(*pressed, -1);
    else if (downArrowRect(*pressed).contains(event->position()))
        step(*pressed, +1);
}

void HomeModuleOrderList::leaveEvent(QEvent *event)
{
    // No move events arrive once the pointer is outside, so the highlight has to be cleared here.
    m_hovered.reset();
    update();
    QWidget::leaveEvent(event);
}

// `box` is where the row is drawn now, including its offset, while `index` selects the module and
// the usable arrows. `lifted` switches colours at once, whereas `lift` is the animated amount, so
// the shadow can still fade after the release.
void HomeModuleOrderList::paintRow(QPainter &painter, int index, QRectF box, bool lifted, double lift) const
{
    const KitStyle style = KitStyle::of(this);
    const IslandPanelModule module = m_modules[index];
    const bool hovering = m_hovered == index;
    QColor fill = AppColor::elevatedSurface().resolve(style);
    if (lifted)
        fill = style.isDark() ? srgbColor(0.21, 0.215, 0.235) : AppColor::solidSurface().resolve(style);
    else if (hovering)
        fill = style.isDark() ? srgbColor(0.19, 0.195, 0.212) : AppColor::solidSurface().resolve(style);
    if (lift > 0.001) {
        // One shadow, faded with the lift (a shadow per frame's colour would
        // fill the shadow cache as the row lifts).
        Painting::Shadow shadow;
        shadow.color = blackColor(style.isDark() ? 0.36 : 0.14);
        shadow.blurRadius = 12;
        shadow.offset = {0, 5};
        painter.save();
        // The cap holds the shadow at full strength should the spring run past 1.
        painter.setOpacity(painter.opacity() * std::min(lift, 1.0));
        Painting::drawShadow(painter, box, 11, shadow);
        painter.restore();
    }
    painter.fillPath(Painting::continuousRoundedRect(box, 11), fill);
    if (lifted)
        Painting::strokeInside(painter, box, 11, withOpacity(AppColor::accent().resolve(style), 0.65), 1.15);
    else
        Painting::strokeInside(painter, box, 11,
                               hovering ? AppColor::border().resolve(style)
                                        : withOpacity(AppColor::border().resolve(style), 0.75),
                               0.65);
    const double cy = box.center().y();
    double x = box.left() + 12;
    const QColor handle = (lifted || hovering) ? AppColor::textSecondary().resolve(style)
                                               : AppColor::textTertiary().resolve(style);
    SymbolRegistry::paint(painter, QRectF(x + 2.25, cy - 5.75, 11.5, 11.5), QStringLiteral("line.3.horizontal"), handle);
    x += 16 + 11;
    AppleSettingsIconBadge::paint(painter, {x, cy - 14}, 28, HomeModuleStyle::symbol(module),
                                  HomeModuleStyle::accentColor(module), 0.49 * 28, style.colorScheme, false);
    x += 28 + 11;
    // Stops the text 8 points before the up arrow, by adding up both arrows, the gap between them
    // and the margin. A row ending at x = 422 has its up arrow at 358 and its text ending at 350.
    const double textRight = box.right() - 12 - 24 - 4 - 24 - 8;
    const QFont titleFont = AppFonts::font(style.fontPreference, 13.5, QFont::Medium);
    const QFont detailFont = AppFonts::font(11, QFont::Normal);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF detailMetrics(detailFont);
    // Title, gap and description form one block that is centred in the row, so other font sizes
    // stay centred too.
    const double textHeight = titleMetrics.height() + 1.5 + detailMetrics.height();
    const double top = cy - textHeight / 2;
    painter.setFont(titleFont);
    painter.setPen(AppColor::textPrimary().resolve(style));
    painter.drawText(QRectF(x, top, textRight - x, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(HomeModuleStyle::title(module), Qt::ElideRight, textRight - x));
    painter.setFont(detailFont);
    painter.setPen(AppColor::textSecondary().resolve(style));
    painter.drawText(QRectF(x, top + titleMetrics.height() + 1.5, textRight - x, detailMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     detailMetrics.elidedText(HomeModuleStyle::description(module), Qt::ElideRight, textRight - x));
    // The arrow rectangle is computed for the resting row and then shifted by the row's drawn
    // offset; otherwise the arrows would stay behind while the row moves.
    const QRectF down = downArrowRect(index).translated(0, box.top() - rowRect(index).top());
    const QRectF up = down.translated(-28, 0);
    const auto arrow = [&](QRectF rect, const QString &name, bool possible) {
        painter.fillPath(Painting::continuousRoundedRect(rect, 6), AppColor::controlFill().resolve(style));
        const QColor ink = possible ? AppColor::textSecondary().resolve(style)
                                    : withOpacity(AppColor::textTertiary().resolve(style), 0.35);
        SymbolRegistry::paint(painter, QRectF(rect.center().x() - 5, rect.center().y() - 5, 10, 10), name, ink);
    };
    // An impossible direction is only dimmed. Its click still reaches step, which ignores it.
    arrow(up, QStringLiteral("chevron.up"), index > 0);
    arrow(down, QStringLiteral("chevron.down"), index < m_modules.size() - 1);
}

void HomeModuleOrderList::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The dragged row is skipped in the loop and painted last, so that it lies above the rows it
    // passes. With no drag the optional equals no index and the loop paints every row.
    const std::optional<int> dragged = m_drag->source();
    for (int i = 0; i < m_modules.size(); ++i) {
        if (dragged == i)
            continue;
        paintRow(painter, i, rowRect(i).translated(0, drawnOffset(i)), false, 0);
    }
    // Guards against a list that became shorter while the drag was active.
    if (dragged && *dragged < m_modules.size()) {
        const bool lifted = m_drag->isLifted();
        const double lift = liftProgress();
        QRectF box = rowRect(*dragged).translated(0, drawnOffset(*dragged));
        painter.save();
        if (lift > 0) {
            const double scale = 1 + 0.016 * lift;
            // Moving the origin to the row's centre makes it grow evenly on all sides. At full
            // lift a row 404 wide gains about 6.5, a good 3 on each side.
            painter.translate(box.center());
            painter.scale(scale, scale);
            painter.translate(-box.center());
        }
        paintRow(painter, *dragged, box, lifted, lift);
        painter.restore();
    }
}

// ---- HomeModuleOrderSheet ---------------------------------------------------

int HomeModuleOrderSheet::sheetHeight(int rowCount, double pitch)
{
    // With a pitch of 58, two rows give 264 and are raised to 280, three give 322, and seven give
    // 554, capped at 520, from where the list scrolls.
    return int(std::round(std::min(std::max(rowCount * pitch + 148, 280.0), 520.0)));
}

HomeModuleOrderSheet::HomeModuleOrderSheet(const QList<IslandPanelModule> &modules,
                                           std::function<void(IslandPanelModule, IslandPanelModule)> onMoveModule,
                                           std::function<void(IslandPanelModule, int)> onStepModule,
                                           double rowHeight, double rowSpacing, QWidget *parent)
    : QDialog(parent), m_pitch(rowHeight + rowSpacing)
{
    setObjectName(QStringLiteral("homeModuleOrderSheet"));
    setWindowTitle(QStringLiteral("调整展开卡片顺序"));
    setWindowModality(Qt::WindowModal);
    auto *column = BoxLayouts::column(this, 0);

    auto *header = BoxLayouts::row(nullptr, 12, {20, 18, 20, 14});
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new KitTextLabel(QStringLiteral("调整展开卡片顺序"), {13.5, QFont::DemiBold, true},
                                       AppColor::textPrimary()));
    auto *hint = new KitTextLabel(QStringLiteral("上下拖动卡片或点击箭头，实时调整灵动岛从左到右的排布。"),
                                  {12, QFont::Normal, true}, AppColor::textSecondary());
    hint->setWraps(true);
    titles->addWidget(hint);
    header->addLayout(titles, 1);
    header->addSpacing(12);
    m_done = new AppButton(AppButtonRole::primary, QStringLiteral("完成"));
    m_done->setObjectName(QStringLiteral("orderSheetDoneButton"));
    // The settling move is handed over before the dialog reports acceptance. Routes that bypass
    // this button are covered by hideEvent.
    connect(m_done, &QAbstractButton::clicked, this, [this] {
        flushPendingSettle();
        accept();
    });
    header->addWidget(m_done, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(divider());

    m_list = new HomeModuleOrderList(rowHeight, rowSpacing);
    m_list->onMove = std::move(onMoveModule);
    m_list->onStep = std::move(onStepModule);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("orderSheetScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ThinScrollBar::install(m_scroll);
    m_scroll->setWidget(m_list);
    // setWidget turns the list's automatic background on, so it can only be switched off after
    // that call.
    m_list->setAutoFillBackground(false); // the sheet's colour shows through
    m_scroll->viewport()->setAutoFillBackground(false);
    m_empty = new EmptyStateView(QStringLiteral("rectangle.3.group"), QStringLiteral("暂无已启用的展开卡片"),
                                 QStringLiteral("请先在首页开启至少两张展开卡片，再调整显示顺序。"));
    column->addWidget(m_scroll, 1);
    column->addWidget(m_empty, 1);
    column->addWidget(divider());

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(20, 11, 20, 11);
    footer->addWidget(new KitTextLabel(QStringLiteral("越靠上的卡片，在灵动岛展开面板中越靠左显示"),
                                       {12, QFont::Normal, true}, AppColor::textTertiary()));
    footer->addStretch(1);
    column->addLayout(footer);

    // Needs the list, the scroll area and the empty view, so it has to come after all of them are
    // created.
    setOrderedModules(modules);
}

// Exactly one of the scroll area and the empty view is visible and takes the space between the
// dividers. The fixed size is set anew because the height depends on the row count.
void HomeModuleOrderSheet::setOrderedModules(const QList<IslandPanelModule> &modules)
{
    m_list->setModules(modules);
    m_scroll->setVisible(!modules.isEmpty());
    m_empty->setVisible(modules.isEmpty());
    setFixedSize(sheetWidth, sheetHeight(int(modules.size()), m_pitch));
}

bool HomeModuleOrderSheet::showsEmptyState() const
{
    return m_list->modules().isEmpty();
}

void HomeModuleOrderSheet::flushPendingSettle()
{
    m_list->drag().flush();
}

// Escape also ends in hiding the dialog, so a row still settling at that moment is not lost.
void HomeModuleOrderSheet::hideEvent(QHideEvent *event)
{
    flushPendingSettle();
    QDialog::hideEvent(event);
}

void HomeModuleOrderSheet::keyPressEvent(QKeyEvent *event)
{
    // Both Enter keys take the button's own path, including its flush. Other keys go to QDialog,
    // where Escape rejects the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_done->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void HomeModuleOrderSheet::paintEvent(QPaintEvent *)
{
    const KitStyle style = KitStyle::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), AppColor::pageBackground().resolve(style));
    // The two dividers.
    painter.setPen(Qt::NoPen);
    // The layout made the dividers direct children of the dialog, so a search one level deep finds
    // them. Taking 0.5 off the bottom leaves a line half a point high.
    for (QWidget *child : findChildren<QWidget *>(QStringLiteral("orderSheetDivider"), Qt::FindDirectChildrenOnly))
        painter.fillRect(QRectF(child->geometry()).adjusted(0, 0, 0, -0.5), AppColor::divider().resolve(style));
}
