/*
 * Implements the panel's two list pages. The all page filters its items by status and search text,
 * groups them by date and hands the groups to a single canvas that paints the rows and does its
 * own hit testing. The completed page uses one widget per item, so that a row can fade and
 * collapse when it is restored or deleted. In both, an action goes to a callback that answers
 * through a `done` function, and an id stays in a pending set until then so a second click does
 * nothing. The pages do not edit their items themselves; changed items arrive through setItems,
 * and a refresh brings the count, the list and the empty state into line.
 */
#include "todo/panel/TodoListViews.h"

#include "foundation/AnimatedValue.h"
#include "foundation/Scheduler.h"
#include "kit/AppColor.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVariant>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Joins the parts that exist with two spaces. With no time and no tags the result is empty, and
// the canvas then centres the title as a one-line row.
QString metaText(const TodoSchedulePreviewItem &item)
{
    QStringList parts;
    if (!item.time.isEmpty())
        parts.append(item.time);
    if (const auto tag = todoCategoryTagText(item.category))
        parts.append(*tag);
    if (const auto tag = todoPriorityTagText(item.priority))
        parts.append(*tag);
    return parts.join(QStringLiteral("  "));
}

// Vertical measures of the canvas. setGroups turns them into positions, and painting and hit
// testing read those positions back, so a change here moves all of them together.
constexpr double kGroupTitleHeight = 13;
constexpr double kGroupTitleSpacing = 7;
constexpr double kGroupSpacing = 10;
constexpr double kListMargin = 2;

} // namespace

// --- TodoStatusSegmentedControl ---

TodoStatusSegmentedControl::TodoStatusSegmentedControl(const QColor &accent, QWidget *parent)
    : QWidget(parent)
    , m_accent(accent)
{
    setFixedHeight(32);
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change on hover.
    setMouseTracking(true);
    // A click here leaves the keyboard focus where it is, for example in the search field.
    setFocusPolicy(Qt::NoFocus);
}

void TodoStatusSegmentedControl::setShowsCompleted(bool showsCompleted)
{
    if (m_showsCompleted == showsCompleted)
        return;
    m_showsCompleted = showsCompleted;
    update();
    emit showsCompletedChanged(showsCompleted);
}

// The track begins 12 points after the caption and is at most 252 wide. With a caption of 26 it
// starts at 38: a control 300 wide gives the full 252, one 260 wide gives 222.
QRectF TodoStatusSegmentedControl::trackRect() const
{
    const QFontMetricsF fm(TodoPanelStyle::font(12.5, QFont::Bold));
    const double captionWidth = fm.horizontalAdvance(QStringLiteral("状态"));
    const double left = captionWidth + 12;
    return {left, 0, qMin(252.0, width() - left), 32};
}

// Two equal halves inside a 3 point inset, with a gap of 2. A track of 252 leaves 246, so each
// half is 122 wide and the second starts 124 after the first. Painting, clicks and the cursor all
// use this rectangle.
QRectF TodoStatusSegmentedControl::segmentRect(bool isCompleted) const
{
    const QRectF inner = trackRect().adjusted(3, 3, -3, -3);
    const double w = (inner.width() - 2) / 2;
    return {inner.left() + (isCompleted ? w + 2 : 0), inner.top(), w, inner.height()};
}

void TodoStatusSegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(TodoPanelStyle::font(12.5, QFont::Bold));
    painter.setPen(TodoPanelStyle::white(0.82));
    painter.drawText(QRectF(0, 0, trackRect().left() - 12, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("状态"));
    TodoPanelStyle::paintRoundedBackground(painter, trackRect(), 10, 0.075, 0.055, 0.7);
    for (bool completed : {false, true}) {
        const QRectF r = segmentRect(completed);
        const bool selected = completed == m_showsCompleted;
        if (selected)
            painter.fillPath(Painting::continuousRoundedRect(r, 8), withOpacity(m_accent, 0.78));
        TodoPanelStyle::drawFittedText(painter, r.adjusted(4, 0, -4, 0),
                                       completed ? QStringLiteral("已完成") : QStringLiteral("未完成"),
                                       TodoPanelStyle::font(12, QFont::Bold),
                                       TodoPanelStyle::white(selected ? 0.96 : 0.66), Qt::AlignCenter, 0.82);
    }
}

void TodoStatusSegmentedControl::mouseReleaseEvent(QMouseEvent *event)
{
    // The halves do not overlap, so at most one contains the point; the gap, the caption and the
    // half already selected change nothing.
    for (bool completed : {false, true}) {
        if (segmentRect(completed).contains(event->position()) && completed != m_showsCompleted) {
            setShowsCompleted(completed);
            return;
        }
    }
}

void TodoStatusSegmentedControl::mouseMoveEvent(QMouseEvent *event)
{
    if (segmentRect(false).contains(event->position()) || segmentRect(true).contains(event->position()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

// --- TodoAllListCanvas ---

TodoAllListCanvas::TodoAllListCanvas(const QColor &accent, QWidget *parent)
    : QWidget(parent)
    , m_accent(accent)
{
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// No repaint: the pending set blocks clicks but has no look of its own.
void TodoAllListCanvas::setPending(const QSet<QUuid> &pending)
{
    m_pending = pending;
}

void TodoAllListCanvas::showCompletionFailure(const QUuid &id)
{
    // There is room for one id, so a newer failure takes the note over from the row that had it.
    // When the time is up the note is cleared and the row's usual second line returns.
    m_failureNote = id;
    m_failureNoteEnd.set(Scheduler::instance().after(todoCompletionFailedNoteDuration, this, [this] {
        m_failureNote.reset();
        update();
    }));
    update();
}

// Lays titles and rows out from top to bottom in one flat list. For one group of two items and a
// row height of r, the title stands at 2, the rows at 22 and 29 + r, and the canvas is 31 + 2r
// high. Entries must stay in ascending order without overlap, because entryAt searches them by
// halves.
void TodoAllListCanvas::setGroups(const QList<TodoListGroup> &groups)
{
    m_entries.clear();
    double y = kListMargin;
    bool first = true;
    for (const auto &group : groups) {
        if (!first)
            y += kGroupSpacing;
        first = false;
        m_entries.append({true, group.title, {}, y, kGroupTitleHeight});
        y += kGroupTitleHeight;
        for (const auto &item : group.items) {
            y += kGroupTitleSpacing;
            m_entries.append({false, {}, item, y, rowHeight});
            y += rowHeight;
        }
    }
    // With no groups the margins go too, so the empty state below the canvas moves up to the top
    // of the list.
    m_height = groups.isEmpty() ? 0 : y + kListMargin;
    setFixedHeight(int(std::ceil(m_height)));
    // The index belongs to the old entries. Keeping it would let a release after a list change act
    // on whichever task now has that position.
    m_pressed = -1;
    update();
}

QSize TodoAllListCanvas::sizeHint() const
{
    return {280, int(std::ceil(m_height))};
}

// The clickable square is larger than the 14 point circle drawn at x = 10: it spans 7 to 27, so
// both share the centre 17.
QRectF TodoAllListCanvas::buttonRectFor(const Entry &entry) const
{
    return {10 - 3, entry.top + (entry.height - 20) / 2, 20, 20};
}

QRectF TodoAllListCanvas::completeButtonRect(const QUuid &id) const
{
    for (const auto &entry : m_entries) {
        // Titles carry a default item with a null id, so they are ruled out before ids are
        // compared; otherwise a null id would find the first title. An id that is not listed gives
        // an empty rectangle.
        if (!entry.isTitle && entry.item.id == id)
            return buttonRectFor(entry);
    }
    return {};
}

QRectF TodoAllListCanvas::rowRect(const QUuid &id) const
{
    for (const auto &entry : m_entries) {
        if (!entry.isTitle && entry.item.id == id)
            return {0, entry.top, double(width()), entry.height};
    }
    return {};
}

int TodoAllListCanvas::entryAt(const QPointF &pos) const
{
    // Entries are sorted by top: binary search.
    qsizetype lo = 0, hi = m_entries.size();
    // Finds the first entry that ends below the point; the check after the loop rejects points in
    // the space before it. With a title from 2 to 15 and the first row at 22, y = 18 ends at that
    // row, whose top is still below the point, so the answer is -1. An entry's bottom edge does
    // not belong to it.
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (m_entries.at(mid).top + m_entries.at(mid).height <= pos.y())
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < m_entries.size() && m_entries.at(lo).top <= pos.y())
        return int(lo);
    return -1;
}

void TodoAllListCanvas::mousePressEvent(QMouseEvent *event)
{
    // Remembers just presses on a row's circle; a press on a title, the text or a gap stores -1,
    // and the release then does nothing.
    const int i = entryAt(event->position());
    m_pressed = (i >= 0 && !m_entries.at(i).isTitle && buttonRectFor(m_entries.at(i)).contains(event->position()))
                    ? i
                    : -1;
}

void TodoAllListCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    // Taken and cleared before the signal goes out, so the canvas holds no old press while
    // listeners run, even if they replace the entries.
    const int pressed = m_pressed;
    m_pressed = -1;
    if (pressed < 0 || pressed >= m_entries.size())
        return;
    const Entry &entry = m_entries.at(pressed);
    // The release has to land on the circle that was pressed, so dragging off it cancels.
    // Completed rows do not react, nor do those whose completion is still waiting for an answer.
    if (!buttonRectFor(entry).contains(event->position()) || entry.item.isCompleted
        || m_pending.contains(entry.item.id))
        return;
    emit completeRequested(entry.item);
}

void TodoAllListCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const int i = entryAt(event->position());
    const bool overButton = i >= 0 && !m_entries.at(i).isTitle && !m_entries.at(i).item.isCompleted
                            && buttonRectFor(m_entries.at(i)).contains(event->position());
    if (overButton)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void TodoAllListCanvas::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF exposed = event->rect();
    // entryAt gives -1 when the exposed top lies between entries; painting then begins at entry 0,
    // and what lies above the exposed area is clipped.
    const int start = qMax(0, entryAt(QPointF(0, exposed.top())));
    const QFont titleFont = TodoPanelStyle::font(10, QFont::Bold);
    const QFont rowFont = TodoPanelStyle::font(12, QFont::DemiBold);
    const QFont metaFont = TodoPanelStyle::font(9.5, QFont::Medium);
    for (int i = start; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries.at(i);
        // Entries are in order, so the first one below the exposed area ends the work.
        if (entry.top > exposed.bottom())
            break;
        if (entry.isTitle) {
            painter.setFont(titleFont);
            painter.setPen(TodoPanelStyle::white(0.38));
            painter.drawText(QRectF(0, entry.top, width(), entry.height), Qt::AlignLeft | Qt::AlignVCenter,
                             entry.title);
            continue;
        }
        const QRectF row(0, entry.top, width(), entry.height);
        TodoPanelStyle::paintRowBackground(painter, row);
        const auto &item = entry.item;
        const QRectF button = buttonRectFor(entry);
        if (item.isCompleted)
            SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(14, button.center()),
                                  QStringLiteral("checkmark.circle.fill"), TodoPanelStyle::white(0.42));
        else
            SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(14, button.center()),
                                  QStringLiteral("circle"), m_accent);
        // Text starts at 33: the circle's left edge at 10, its 14 points and a gap of 9. On the
        // right the chevron, its gap and the margin take 28, which leaves 219 points of a row 280
        // wide.
        const double textLeft = 10 + 14 + 9;
        const double chevronWidth = 9;
        const double textWidth = row.width() - textLeft - 9 - chevronWidth - 10;
        const QString meta = metaText(item);
        // The failure note needs the second line even when the item has no details, so either one
        // moves the title up.
        const bool hasSecondLine = m_failureNote == item.id || !meta.isEmpty();
        // Without a second line the title sits across from the circle.
        const double titleTop = hasSecondLine ? row.top() + 10 : row.center().y() - 8;
        TodoPanelStyle::drawFittedText(painter, QRectF(textLeft, titleTop, textWidth, 16), item.title, rowFont,
                                       TodoPanelStyle::white(item.isCompleted ? 0.44 : 0.86),
                                       Qt::AlignLeft | Qt::AlignVCenter);
        const QRectF metaRect(textLeft, row.top() + 10 + 16 + 3, textWidth, 13);
        if (m_failureNote == item.id)
            // The completion that failed, said where the user clicked.
            TodoPanelStyle::drawFittedText(painter, metaRect, QString::fromUtf8(todoCompletionFailedText), metaFont,
                                           AppColor::alertOrange(), Qt::AlignLeft | Qt::AlignVCenter, 0.8);
        else if (!meta.isEmpty())
            TodoPanelStyle::drawFittedText(painter, metaRect, meta, metaFont, TodoPanelStyle::white(0.38),
                                           Qt::AlignLeft | Qt::AlignVCenter);
        SymbolRegistry::paint(painter,
                              SymbolRegistry::boxForPointSize(9, QPointF(row.right() - 10 - chevronWidth / 2,
                                                                         row.center().y())),
                              QStringLiteral("chevron.right"), TodoPanelStyle::white(0.22));
    }
}

// --- TodoAllListView ---

namespace {
// The search field's rounded background (never shown active).
class TodoSearchFieldFrame final : public QWidget {
public:
    TodoSearchFieldFrame(const QColor &accent, QWidget *parent)
        : QWidget(parent)
        , m_accent(accent)
    {
        // Fixed height; the row layout placed on this frame centres the label and the field in it.
        setFixedHeight(34);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        TodoPanelStyle::paintFieldBackground(painter, rect(), false, m_accent);
    }

private:
    QColor m_accent;
};

// The search field's label: the symbol, then its title "搜索", both rounded
// 10.5 semibold in white 0.38, before the field with its placeholder.
class TodoSearchLabel final : public QWidget {
public:
    static constexpr double symbolWidth = 12;
    static constexpr double titleGap = 4;

    explicit TodoSearchLabel(QWidget *parent)
        : QWidget(parent)
    {
        // The text is painted, not set on a label widget, so assistive tools need the name given
        // here.
        setAccessibleName(title());
        // The label keeps the width of its hint, and the field, added with a stretch of 1, takes
        // the rest of the row.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }
    static QString title() { return QStringLiteral("搜索"); }
    static QFont titleFont() { return TodoPanelStyle::font(10.5, QFont::DemiBold); }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(titleFont());
        // Uses the same symbol width and gap as paintEvent, and rounds up so that a fractional
        // text width does not cut off the last character.
        return {int(std::ceil(symbolWidth + titleGap + metrics.horizontalAdvance(title()))),
                int(std::ceil(std::max(20.0, metrics.height())))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(10.5, QPointF(symbolWidth / 2, height() / 2.0)),
                              QStringLiteral("magnifyingglass"), TodoPanelStyle::white(0.38));
        painter.setFont(titleFont());
        painter.setPen(TodoPanelStyle::white(0.38));
        painter.drawText(QRectF(symbolWidth + titleGap, 0, width() - symbolWidth - titleGap, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, title());
    }
};
} // namespace

TodoAllListView::TodoAllListView(const QList<TodoSchedulePreviewItem> &items, const QColor &accent,
                                 std::function<void()> onClose, TodoRowAction onToggleComplete, QWidget *parent)
    : TodoGlassPage(22, 14, parent)
    , m_items(items)
    , m_onToggleComplete(std::move(onToggleComplete))
    , m_firstWeekday(todoLocaleFirstWeekday())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0); // the glass page's inset is the only margin
    column->setSpacing(12);
    m_header = new TodoPanelHeader(QStringLiteral("全部待办"), QString(), std::move(onClose), this);
    column->addWidget(m_header);

    auto *frame = new TodoSearchFieldFrame(accent, this);
    auto *searchRow = new QHBoxLayout(frame);
    searchRow->setContentsMargins(10, 0, 10, 0);
    searchRow->setSpacing(8);
    searchRow->addWidget(new TodoSearchLabel(frame));
    m_search = new QLineEdit(frame);
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("搜索待办"));
    m_search->setFont(TodoPanelStyle::font(12, QFont::Medium));
    todoApplyDarkPalette(m_search, accent);
    // Read back after the dark palette is applied, so that this step changes the text colour and
    // keeps the other roles.
    QPalette p = m_search->palette();
    p.setColor(QPalette::Text, TodoPanelStyle::white(0.86));
    m_search->setPalette(p);
    todoStyleBareTextField(m_search, 0.86, accent);
    searchRow->addWidget(m_search, 1);
    column->addWidget(frame);

    m_status = new TodoStatusSegmentedControl(accent, this);
    column->addWidget(m_status);

    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    m_canvas = new TodoAllListCanvas(accent, content);
    list->addWidget(m_canvas);
    // Sits under the canvas in the same scrolled column. refresh shows it exactly when the canvas
    // has no entries and so no height.
    m_empty = new TodoPanelEmptyState(QString(), content);
    list->addWidget(m_empty);
    list->addStretch();
    column->addWidget(todoPanelScrollArea(this, content), 1);

    connect(m_search, &QLineEdit::textChanged, this, &TodoAllListView::setQuery);
    connect(m_status, &TodoStatusSegmentedControl::showsCompletedChanged, this, &TodoAllListView::setShowsCompleted);
    connect(m_canvas, &TodoAllListCanvas::completeRequested, this, &TodoAllListView::complete);
    // The first fill: header count, groups and empty state are not set until this call.
    refresh();
}

void TodoAllListView::setItems(const QList<TodoSchedulePreviewItem> &items)
{
    // Equal lists are dropped here, so a store update that changes nothing for this page does not
    // rebuild the canvas or cancel a press in progress.
    if (items == m_items)
        return;
    m_items = items;
    refresh();
}

// Starts one completion per id and waits for its answer. A missing callback or an id still in
// m_completing makes it a no-op.
void TodoAllListView::complete(const TodoSchedulePreviewItem &item)
{
    if (!m_onToggleComplete || m_completing.contains(item.id))
        return;
    m_completing.insert(item.id);
    // Blocked before the callback is called, because the answer may come during that call and must
    // find the id to remove.
    m_canvas->setPending(m_completing);
    // The answer may arrive after the page has been deleted; the guarded pointer is then null and
    // the answer is ignored.
    QPointer<TodoAllListView> self(this);
    const QUuid id = item.id;
    // A std::function can be copied, so the flag is shared by all copies; the first answer counts
    // and later ones are ignored.
    auto answered = std::make_shared<bool>(false);
    // The row shows the completion when the list comes back from the store.
    m_onToggleComplete(item, [self, id, answered](bool written) {
        if (*answered || !self)
            return;
        *answered = true;
        self->m_completing.remove(id);
        self->m_canvas->setPending(self->m_completing);
        // The item itself was never changed here, so a failure needs the note but nothing to be
        // put back.
        if (!written)
            self->m_canvas->showCompletionFailure(id);
    });
}

void TodoAllListView::setCalendar(const Calendar &calendar, int firstWeekday)
{
    m_calendar = calendar;
    m_firstWeekday = firstWeekday;
    // The groups depend on the calendar and the first weekday, so they are computed again even
    // when the items stay the same.
    refresh();
}

void TodoAllListView::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    // Set before the field is touched: setText makes the field emit textChanged, which calls this
    // method again, and the comparison above then ends that second call.
    m_query = query;
    if (m_search->text() != query)
        m_search->setText(query);
    refresh();
}

void TodoAllListView::setShowsCompleted(bool showsCompleted)
{
    if (m_showsCompleted == showsCompleted)
        return;
    // Stored first for the same reason as the query: the control's signal leads back here and
    // stops at the comparison.
    m_showsCompleted = showsCompleted;
    m_status->setShowsCompleted(showsCompleted);
    refresh();
}

// Computed from m_items on each call, so there is no stored result to keep in step with the status
// or the search text.
QList<TodoSchedulePreviewItem> TodoAllListView::filteredItems() const
{
    return todoFilteredItems(m_items, m_showsCompleted, m_query);
}

QList<TodoListGroup> TodoAllListView::groupedItems() const
{
    // Groups are made against the scheduler's wall clock at the time of the call, so the same
    // items can fall into different groups later on.
    return todoGroupedItems(filteredItems(), Scheduler::instance().wallClock(), m_calendar, m_firstWeekday);
}

// Filters once and uses that list for the count, the canvas and the empty state, so the three
// agree. Each change of items, status, query or calendar has to end here.
void TodoAllListView::refresh()
{
    const auto filtered = filteredItems();
    m_header->setSubtitle(QString::number(filtered.size()) + QStringLiteral(" 项"));
    m_canvas->setGroups(todoGroupedItems(filtered, Scheduler::instance().wallClock(), m_calendar, m_firstWeekday));
    // The wording follows the chosen status alone; a search without matches shows the same text as
    // an empty list.
    m_empty->setTitle(m_showsCompleted ? QStringLiteral("暂无已完成事项") : QStringLiteral("暂无待办"));
    m_empty->setVisible(filtered.isEmpty());
}

// --- TodoCompletedRow ---

namespace {
// The white of a finished to-do's time, dimmed with the row.
constexpr double kCompletedDetail = 0.3;
} // namespace

// Lays out the two buttons and ties the row's height and visibility to m_presence, which is 1 for
// a row in the list and 0 for one that has left. The title and the time are not child widgets:
// paintEvent draws them in the space the stretch keeps free on the left.
TodoCompletedRow::TodoCompletedRow(const TodoSchedulePreviewItem &item, const QColor &accent, QWidget *parent)
    : QWidget(parent)
    , m_item(item)
    , m_presence(new AnimatedValue(1, this))
{
    // The finished to-do's time (or "已完成") is dimmed: it is done.
    setProperty("inactiveText", QVariantList{TodoPanelStyle::white(kCompletedDetail)});
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    row->addStretch(1);
    auto *buttons = new QWidget(this);
    // Two buttons of 52 and the gap of 8 make 112. paintEvent and minimumSizeHint count on the
    // same number, so all three change together.
    buttons->setFixedWidth(112);
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    buttonRow->addStretch();
    m_restore = new TodoPanelButton(QStringLiteral("恢复"), TodoPanelButtonRole::secondary, accent,
                                    TodoPanelButton::Size::compact, buttons);
    m_delete = new TodoPanelButton(QStringLiteral("删除"), TodoPanelButtonRole::danger, accent,
                                   TodoPanelButton::Size::compact, buttons);
    m_restore->setFixedWidth(52);
    m_delete->setFixedWidth(52);
    buttonRow->addWidget(m_restore);
    buttonRow->addWidget(m_delete);
    row->addWidget(buttons);
    connect(m_presence, &AnimatedValue::changed, this, [this](double value) {
        // Caps the height while the row comes or goes: at 0.5 the 52 points become 26, and the
        // rows below move up. The value is held within 0 to 1 so that an overshoot cannot give a
        // negative or oversized cap.
        setMaximumHeight(int(std::ceil(sizeHint().height() * qBound(0.0, value, 1.0))));
        updateGeometry();
        update();
    });
    connect(m_presence, &AnimatedValue::settled, this, [this](double value) {
        // At rest a row that has left is hidden, which also removes its spacing from the layout.
        // The cap is then lifted, since the hidden state has taken over from it.
        setVisible(value > 0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    });
}

TodoCompletedRow::~TodoCompletedRow() = default;

// Replaces the text but leaves m_presence and the buttons alone, so a row in the middle of an
// action keeps its state when the list is refreshed.
void TodoCompletedRow::setItem(const TodoSchedulePreviewItem &item)
{
    if (item == m_item)
        return;
    m_item = item;
    update();
}

QSize TodoCompletedRow::sizeHint() const
{
    // The height is the sum of what paintEvent draws: margin 10, title 16, gap 3, detail 13,
    // margin 10.
    return {280, 52};
}

QSize TodoCompletedRow::minimumSizeHint() const
{
    // Whole in the list, which scrolls: the buttons and a line of title
    // beside them. (Leaving, the row's maximum height takes it down.)
    return {10 + 40 + 8 + 112 + 10, 52};
}

void TodoCompletedRow::setPresent(bool present)
{
    // A hidden row has to be shown before it can grow back. In the other direction the hiding
    // waits for the animation's end, in the settled handler.
    if (present)
        setVisible(true);
    m_presence->set(present ? 1 : 0, Animation::easeOut(0.16));
}

void TodoCompletedRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fades with the same value that sets the height, so a row vanishes and shrinks together. The
    // buttons are widgets of their own and are not covered by this painter's opacity.
    painter.setOpacity(qBound(0.0, m_presence->value(), 1.0));
    TodoPanelStyle::paintRowBackground(painter, QRectF(rect()));
    // What the margins, the gap and the button block leave: 140 points of a row 280 wide.
    const double textWidth = width() - 10 - 8 - 112 - 10;
    TodoPanelStyle::drawFittedText(painter, QRectF(10, 10, textWidth, 16), m_item.title,
                                   TodoPanelStyle::font(12, QFont::DemiBold), TodoPanelStyle::white(0.58),
                                   Qt::AlignLeft | Qt::AlignVCenter);
    TodoPanelStyle::drawFittedText(painter, QRectF(10, 10 + 16 + 3, textWidth, 13),
                                   m_item.time.isEmpty() ? QStringLiteral("已完成") : m_item.time,
                                   TodoPanelStyle::font(9.5, QFont::Medium), TodoPanelStyle::white(kCompletedDetail),
                                   Qt::AlignLeft | Qt::AlignVCenter);
}

// --- TodoCompletedListView ---

TodoCompletedListView::TodoCompletedListView(const QList<TodoSchedulePreviewItem> &items, const QColor &accent,
                                             std::function<void()> onClose, TodoRowAction onRestore,
                                             TodoRowAction onDelete, QWidget *parent)
    : TodoGlassPage(22, 14, parent)
    , m_accent(accent)
    , m_onRestore(std::move(onRestore))
    , m_onDelete(std::move(onDelete))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0); // the glass page's inset is the only margin
    column->setSpacing(12);
    m_header = new TodoPanelHeader(QStringLiteral("已完成事项"), QString(), std::move(onClose), this);
    column->addWidget(m_header);
    auto *content = new QWidget;
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(8);
    m_empty = new TodoPanelEmptyState(QStringLiteral("暂无已完成事项"), content);
    m_list->addWidget(m_empty);
    // Rows are inserted from index 0, so the empty state and this stretch stay behind them and the
    // list keeps to the top.
    m_list->addStretch();
    m_scroll = todoPanelScrollArea(this, content);
    column->addWidget(m_scroll, 1);
    // Comes last: it needs the header, the list layout and the empty state, and makeRow takes its
    // parent from m_scroll.
    setItems(items);
}

TodoCompletedRow *TodoCompletedListView::makeRow(const TodoSchedulePreviewItem &item)
{
    auto *row = new TodoCompletedRow(item, m_accent, m_scroll->widget());
    // The buttons remember the id, not the item, because setItem can change the row's content
    // later. A click looks the id up in m_items, so the action gets the current data, and an id no
    // longer listed does nothing.
    const QUuid id = item.id;
    const auto act = [this, id](const TodoRowAction TodoCompletedListView::*operation) {
        for (const TodoSchedulePreviewItem &shown : std::as_const(m_items)) {
            if (shown.id == id) {
                const TodoSchedulePreviewItem item = shown; // a copy: the action may set the items again
                perform(item, this->*operation);
                return;
            }
        }
    };
    connect(row->restoreButton(), &QAbstractButton::clicked, this,
            [act] { act(&TodoCompletedListView::m_onRestore); });
    connect(row->deleteButton(), &QAbstractButton::clicked, this, [act] { act(&TodoCompletedListView::m_onDelete); });
    return row;
}

void TodoCompletedListView::setItems(const QList<TodoSchedulePreviewItem> &items)
{
    // Rows are kept by id: a row acted on keeps its state.
    QHash<QUuid, TodoCompletedRow *> previous = std::exchange(m_rows, {});
    for (TodoCompletedRow *row : std::as_const(previous))
        m_list->removeWidget(row);
    m_items = items;
    int index = 0;
    for (const TodoSchedulePreviewItem &item : std::as_const(m_items)) {
        TodoCompletedRow *row = previous.take(item.id);
        if (row)
            row->setItem(item);
        else
            row = makeRow(item);
        m_rows.insert(item.id, row);
        // Counting up from 0 puts each row in item order, in front of the empty state.
        m_list->insertWidget(index++, row);
        // An item acted on can still be in the list that comes in, for example while its answer is
        // outstanding; its row must not reappear then.
        if (m_removed.contains(item.id))
            row->hide();
        else
            row->show();
    }
    for (TodoCompletedRow *row : std::as_const(previous)) {
        row->hide();
        // This can run inside a click on one of these rows' own buttons, so the deletion waits for
        // the event loop.
        row->deleteLater();
    }
    refresh();
}

// The items minus those acted on. Such an item stays in m_items until a new list arrives without
// it, and is left out here by its id.
QList<TodoSchedulePreviewItem> TodoCompletedListView::visibleItems() const
{
    QList<TodoSchedulePreviewItem> visible;
    for (const auto &item : m_items) {
        if (!m_removed.contains(item.id))
            visible.append(item);
    }
    return visible;
}

TodoCompletedRow *TodoCompletedListView::row(const QUuid &id) const
{
    // An unknown id gives nullptr, which the callers test for.
    return m_rows.value(id);
}

// Takes the row away at once and asks the callback afterwards. Deleting one of five items shows a
// count of 4 immediately; if the answer is false, the row grows back and the count returns to 5.
void TodoCompletedListView::perform(const TodoSchedulePreviewItem &item, const TodoRowAction &operation)
{
    // Restore and delete share this set, so while one of them is waiting the other is refused for
    // the same item.
    if (m_pending.contains(item.id))
        return;
    m_pending.insert(item.id);
    m_removed.insert(item.id);
    if (auto *r = row(item.id)) {
        // The row stays visible while it collapses, so its buttons are switched off to take no
        // further clicks.
        r->restoreButton()->setEnabled(false);
        r->deleteButton()->setEnabled(false);
        r->setPresent(false);
    }
    refresh();
    // Nothing will answer when there is no callback, so the pending entry is cleared here.
    if (!operation) {
        m_pending.remove(item.id);
        return;
    }
    // The answer can come after this page is gone; the guarded pointer is null by then.
    QPointer<TodoCompletedListView> self(this);
    const QUuid id = item.id;
    auto answered = std::make_shared<bool>(false);
    operation(item, [self, id, answered](bool succeeded) {
        // One answer per action; a late one after the page closed is dropped.
        if (*answered || !self)
            return;
        *answered = true;
        self->m_pending.remove(id);
        // Looked up again by id rather than captured, since setItems may have deleted the row
        // while the answer was outstanding.
        if (auto *r = self->row(id)) {
            r->restoreButton()->setEnabled(true);
            r->deleteButton()->setEnabled(true);
        }
        if (!succeeded) {
            // Just a failure takes the id out of m_removed. It has to happen before refresh, which
            // counts the items that are not in that set. After a success the id stays, so the row
            // does not flash back before the new list arrives.
            self->m_removed.remove(id);
            if (auto *r = self->row(id))
                r->setPresent(true);
            self->refresh();
        }
    });
}

// Count and empty state follow the visible items, not m_items, so they change with the click and
// do not wait for the answer.
void TodoCompletedListView::refresh()
{
    const auto visible = visibleItems();
    m_header->setSubtitle(QString::number(visible.size()) + QStringLiteral(" 项"));
    m_empty->setVisible(visible.isEmpty());
}
