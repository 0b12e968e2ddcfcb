/*
 * Shows to-dos as rows that fade and slide, and turns a click on a row's circle into a call of
 * onComplete. Each row in m_rows pairs a to-do with two animated values, one for its opacity and
 * one for its top; setContent matches these rows by id against the new content, and painting, hit
 * testing and the footer all read them back. While the pointer is over the list, m_holdsPlaces
 * sends changes to holdRowPlaces, and leaveEvent runs setContent again on the stored content to
 * catch up. A row that fades out stays in m_rows until its opacity settles at 0, so code walking
 * the list has to check isLeaving.
 */
#include "todo/card/TodoListPreviewView.h"

#include "foundation/AnimatedValue.h"
#include "kit/AppColor.h"
#include "kit/SymbolRegistry.h"
#include "todo/card/TodoScheduleCardRules.h"
#include "todo/panel/TodoPanelChrome.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

TodoListPreviewView::TodoListPreviewView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TodoListPreview"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, Qt sends move events only while a button is down, and mouseMoveEvent could
    // not change the cursor on a plain hover.
    setMouseTracking(true);
}

void TodoListPreviewView::setContent(Content content, const Animation &animation)
{
    // Stored before anything else, since visibleItems, rowHeight and holdRowPlaces below all read
    // m_content and not the argument.
    m_content = std::move(content);
    const bool animated = !animation.isNone();
    // Once held, the places stay held until the pointer leaves, through
    // any number of changes (also ones that change nothing, and after every
    // held row has left).
    if (underMouse()
        && (m_holdsPlaces
            || std::any_of(m_rows.cbegin(), m_rows.cend(), [](const RowPresence &r) { return !r.isLeaving; }))) {
        // A change that asks for no animation still fades its leaving rows here, over 0.18,
        // instead of removing them under the pointer.
        holdRowPlaces(animated ? animation : Animation::easeOut(placesAnimationDuration));
        return;
    }
    // Reached when the pointer is elsewhere, or when no hold is on and no staying row exists to
    // protect: an empty list under the pointer fills at once.
    m_holdsPlaces = false;
    const QList<TodoSchedulePreviewItem> rows = visibleItems();
    // Rows no longer shown leave; the others take their new place.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        RowPresence &row = m_rows[i];
        const auto kept = std::find_if(rows.cbegin(), rows.cend(),
                                       [&](const TodoSchedulePreviewItem &item) { return item.id == row.item.id; });
        if (kept != rows.cend())
            continue;
        // Dropping row i shifts only the rows behind it, which this backward loop has already
        // visited. The reference `row` is dead afterwards, hence the continue.
        if (!animated) {
            dropPresence(i);
            continue;
        }
        // Marked before the fade starts, because the settled handler below drops a row only when
        // it finds this flag set.
        row.isLeaving = true;
        row.presence->set(0, animation);
    }
    for (int index = 0; index < rows.size(); ++index) {
        const TodoSchedulePreviewItem &item = rows.at(index);
        // For example, the third row (index 2) stands at 2 × (24 + 6) = 60, or at 2 × (20 + 6) =
        // 52 when compact.
        const double top = index * (rowHeight() + rowSpacing());
        // Rows are matched by id alone, so two items with the same id share one row, which ends up
        // with the later item and place.
        const auto found = std::find_if(m_rows.begin(), m_rows.end(),
                                        [&](const RowPresence &row) { return row.item.id == item.id; });
        if (found != m_rows.end()) {
            found->item = item;
            // A row caught while fading out is taken back: with the flag cleared and its target at
            // 1 again, it keeps its animated values and the settled handler lets it live.
            found->isLeaving = false;
            settle(found->presence, 1, animation);
            settle(found->top, top, animation);
            continue;
        }
        RowPresence row;
        row.item = item;
        // Starts at 0 only when there is a fade to play. The top starts at its final place, so a
        // new row does not slide in from another row's position.
        row.presence = new AnimatedValue(animated ? 0 : 1, this);
        row.top = new AnimatedValue(top, this);
        connect(row.presence, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
        connect(row.top, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
        AnimatedValue *presence = row.presence;
        // Runs at the end of fades in both directions; a value above 0 is a row that has arrived.
        // The row is looked up by its presence pointer, as an index captured here would go stale
        // once another row is dropped. The isLeaving check spares a row that was taken back in the
        // meantime.
        connect(presence, &AnimatedValue::settled, this, [this, presence](double value) {
            if (value > 0)
                return;
            for (int i = 0; i < m_rows.size(); ++i) {
                if (m_rows.at(i).presence == presence && m_rows.at(i).isLeaving) {
                    dropPresence(i);
                    update();
                    return;
                }
            }
        });
        row.presence->set(1, animation);
        // New rows go to the end whatever their place, so the order of m_rows is not the order on
        // screen; `top` alone decides where a row is drawn.
        m_rows.append(row);
    }
    update();
}

void TodoListPreviewView::settle(AnimatedValue *value, double target, const Animation &animation)
{
    // A change without animation puts a row where it belongs at once, also
    // one still on its way from an earlier change.
    if (animation.isNone() && value->isAnimating())
        value->stop();
    value->set(target, animation);
}

void TodoListPreviewView::holdRowPlaces(const Animation &animation)
{
    // Under the pointer nothing moves: a row shows its to-do's new state
    // where it is, or fades out there; new rows wait, and so does a row
    // whose to-do comes back while it leaves.
    m_holdsPlaces = true;
    for (RowPresence &row : m_rows) {
        if (row.isLeaving)
            continue;
        // Searched in all items, not just the visible ones: a to-do that a new sort order pushes
        // past the shown count keeps its row during the hold. Only one gone from the content fades
        // out.
        const auto now = std::find_if(m_content.items.cbegin(), m_content.items.cend(),
                                      [&](const TodoSchedulePreviewItem &item) { return item.id == row.item.id; });
        if (now != m_content.items.cend()) {
            row.item = *now;
            continue;
        }
        row.isLeaving = true;
        row.presence->set(0, animation);
    }
    update();
}

int TodoListPreviewView::stayingRowCount() const
{
    return int(std::count_if(m_rows.cbegin(), m_rows.cend(), [](const RowPresence &r) { return !r.isLeaving; }));
}

// Takes the row out of m_rows before retiring its values. This can run inside the settled signal
// of the very presence it retires, so the objects are released with deleteLater and not deleted on
// the spot; disconnecting first keeps late signals from reaching the widget.
void TodoListPreviewView::dropPresence(int index)
{
    RowPresence row = m_rows.takeAt(index);
    row.presence->disconnect(this);
    row.presence->deleteLater();
    row.top->disconnect(this);
    row.top->deleteLater();
}

QList<TodoListPreviewView::PresentedRow> TodoListPreviewView::presentedRows() const
{
    QList<PresentedRow> result;
    for (const RowPresence &row : m_rows) {
        // The clamp also bounds the offset to 0 … 5: at opacity 0.6 the row is drawn 5 × 0.4 = 2
        // below its top.
        const double opacity = std::clamp(row.presence->value(), 0.0, 1.0);
        result.append({row.item.id, opacity, row.top->value(), transitionOffset * (1 - opacity), row.isLeaving});
    }
    return result;
}

int TodoListPreviewView::shownRowCount() const
{
    // visibleCount answers at least 1, which keeps the clamp's bounds in order. With 4 rows
    // allowed, a rowsThatFit of 2 gives 2, one of 0 gives 1 and one of 9 gives 4.
    const int rows = TodoListPreviewRules::visibleCount(m_content.maxVisibleItems);
    return m_content.rowsThatFit ? std::clamp(*m_content.rowsThatFit, 1, rows) : rows;
}

QList<TodoSchedulePreviewItem> TodoListPreviewView::visibleItems() const
{
    return m_content.items.mid(0, shownRowCount());
}

bool TodoListPreviewView::takesClicks(const QUuid &id) const
{
    // Shown whole: not leaving, not fading in.
    return std::any_of(m_rows.cbegin(), m_rows.cend(), [&](const RowPresence &row) {
        return row.item.id == id && !row.isLeaving && !row.presence->isAnimating() && row.presence->value() >= 1;
    });
}

std::optional<QString> TodoListPreviewView::footerText() const
{
    // A null rect stands for "no footer", whether there is no text or no room for it.
    return footerRect().isNull() ? std::nullopt : footerTextUnfitted();
}

// footerRect asks this method and not footerText, which itself calls footerRect; the two would
// otherwise recurse without end. During a hold, 5 to-dos with 3 rows of which one is leaving count
// 2 as shown, so without a today text the footer says "还有 3 项".
std::optional<QString> TodoListPreviewView::footerTextUnfitted() const
{
    const int itemCount = int(m_content.items.size());
    if (m_holdsPlaces) {
        // The to-dos no held row shows (a leaving row shows none; new ones
        // wait for the pointer to leave).
        return TodoListPreviewRules::footerTextShowing(itemCount, stayingRowCount(), m_content.todayFooterText);
    }
    return TodoListPreviewRules::footerText(itemCount, shownRowCount(), m_content.todayFooterText);
}

double TodoListPreviewView::rowHeight() const
{
    return TodoListPreviewRules::rowHeight(m_content.isCompact);
}

QRectF TodoListPreviewView::completeButtonRect(const QUuid &id) const
{
    // Where the row is drawn.
    const double size = m_content.isCompact ? 9 : 10;
    for (const RowPresence &row : m_rows) {
        if (row.item.id != id || row.isLeaving)
            continue;
        // A slightly larger hit area around the small circle.
        return QRectF(0, row.top->value() + (rowHeight() - size) / 2, size, size).adjusted(-3, -3, 3, 3);
    }
    return {};
}

// The result points into m_rows and holds only until that list changes. Asking takesClicks first
// means the transition offset is 0 for a row that is hit, so the button rect, which leaves the
// offset out, agrees with the drawing.
const TodoSchedulePreviewItem *TodoListPreviewView::rowAt(const QPointF &point) const
{
    for (const RowPresence &row : m_rows) {
        if (takesClicks(row.item.id) && completeButtonRect(row.item.id).contains(point))
            return &row.item;
    }
    return nullptr;
}

void TodoListPreviewView::showCompletionFailure(const QUuid &id)
{
    // Only one id is kept, so a failure on another row moves the note there. If the row is not in
    // the list, nothing is drawn for it.
    m_failureNote = id;
    m_failureNoteEnd.set(Scheduler::instance().after(failureNoteDuration, this, [this] {
        m_failureNote.reset();
        update();
    }));
    update();
}

void TodoListPreviewView::mousePressEvent(QMouseEvent *event)
{
    // The click belongs to the to-do drawn under the press.
    const TodoSchedulePreviewItem *row = event->button() == Qt::LeftButton ? rowAt(event->position()) : nullptr;
    // The id is remembered, not the row, since the rows may change before the release. A press
    // that hits no button is ignored, which makes Qt offer it to the parent widget.
    m_pressed = row ? std::optional(row->id) : std::nullopt;
    if (!m_pressed)
        event->ignore();
}

void TodoListPreviewView::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared whatever happens next, so that one press cannot serve two releases. The release has
    // to land on the button of the same to-do; moving off it first cancels the click.
    const std::optional<QUuid> pressed = std::exchange(m_pressed, std::nullopt);
    const TodoSchedulePreviewItem *row = rowAt(event->position());
    if (!pressed || !row || row->id != *pressed)
        return;
    // Copied because onComplete may lead to a new setContent, which can replace or remove the row
    // the pointer refers to.
    const TodoSchedulePreviewItem item = *row;
    if (item.isCompleted)
        return; // the button is disabled
    if (onComplete)
        onComplete(item);
}

void TodoListPreviewView::mouseMoveEvent(QMouseEvent *event)
{
    const TodoSchedulePreviewItem *row = rowAt(event->position());
    setCursor(row && !row->isCompleted ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Relies on underMouse() already being false when Qt delivers this event; otherwise setContent
// would take the hold branch again and the rows would stay put.
void TodoListPreviewView::leaveEvent(QEvent *)
{
    unsetCursor();
    // The rows take their places once the pointer has left them.
    if (m_holdsPlaces)
        setContent(m_content, Animation::easeOut(placesAnimationDuration));
}

void TodoListPreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool compact = m_content.isCompact;
    const QColor accent = m_content.accent.isValid() ? m_content.accent : QColor(15, 110, 255);
    // There is no return after the empty text, so rows still fading out are painted along with it.
    if (m_content.items.isEmpty()) {
        const QFont font = TodoPanelStyle::font(compact ? 11 : 13, QFont::Medium, false);
        const double top = compact ? 1 : 5;
        const double h = QFontMetricsF(font).height();
        const QRectF icon(0, top, h, h);
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(compact ? 11 : 13, icon.center()),
                              QStringLiteral("checklist"), TodoPanelStyle::white(0.64));
        TodoPanelStyle::drawFittedText(painter, QRectF(icon.right() + 5, top, width() - icon.right() - 5, h),
                                       QString::fromUtf8(TodoListPreviewRules::emptyText), font,
                                       TodoPanelStyle::white(0.64), Qt::AlignLeft | Qt::AlignVCenter, 0.76);
    }
    for (const PresentedRow &shown : presentedRows()) {
        const auto row = std::find_if(m_rows.cbegin(), m_rows.cend(),
                                      [&](const RowPresence &r) { return r.item.id == shown.id; });
        if (shown.opacity <= 0 || row == m_rows.cend())
            continue;
        // Keeps the row's opacity, and the pen, brush and font that paintRow sets, from carrying
        // over to the next row and the footer.
        painter.save();
        painter.setOpacity(shown.opacity);
        paintRow(painter, row->item, QRectF(0, shown.top + shown.offset, width(), rowHeight()), accent);
        painter.restore();
    }
    if (const std::optional<QString> footer = footerText()) {
        TodoPanelStyle::drawFittedText(painter, footerRect(), *footer, footerFont(), withOpacity(accent, 0.78),
                                       Qt::AlignLeft | Qt::AlignVCenter);
    }
}

QRectF TodoListPreviewView::failureNoteRect(double rowTop) const
{
    // The same left edge as the title in paintRow, circle plus gap: 9 + 5 = 14 when compact, 10 +
    // 7 = 17 otherwise.
    const double left = (m_content.isCompact ? 9 : 10) + (m_content.isCompact ? 5 : 7);
    return QRectF(left, rowTop, std::max(0.0, width() - left), rowHeight());
}

QFont TodoListPreviewView::failureNoteFont() const
{
    return TodoPanelStyle::font(m_content.isCompact ? 10 : 11, QFont::DemiBold);
}

QFont TodoListPreviewView::footerFont() const
{
    return footerFont(m_content.isCompact);
}

QFont TodoListPreviewView::footerFont(bool isCompact)
{
    return TodoPanelStyle::font(isCompact ? 10 : 11, QFont::DemiBold);
}

double TodoListPreviewView::footerHeight(bool isCompact)
{
    return QFontMetricsF(footerFont(isCompact)).height();
}

// Counts places, not rows: in a hold, rows at 0 and 60 with a step of 30 give 60 / 30 + 1 = 3,
// leaving the gap between them open. Targets are used instead of current values, so the footer
// does not trail a slide still running. With no rows left the count is 0 and the footer moves to
// the top.
int TodoListPreviewView::footerPlaces() const
{
    if (!m_holdsPlaces)
        return int(visibleItems().size());
    // Under the rows still drawn: a row that has faded out gives its place back.
    int places = 0;
    const double step = rowHeight() + rowSpacing();
    for (const RowPresence &row : m_rows)
        places = std::max(places, int(std::lround(row.top->target() / step)) + 1);
    return places;
}

QRectF TodoListPreviewView::footerRect() const
{
    if (m_content.items.isEmpty() || !footerTextUnfitted())
        return {};
    // Two regular rows put the footer at 61; if it is 14 high, it ends at 75 and needs a widget at
    // least 74.5 high, given the half-unit tolerance below.
    const QRectF rect(0, TodoListPreviewRules::footerTop(footerPlaces(), m_content.isCompact), width(),
                      footerHeight(m_content.isCompact));
    // Drawn whole or not at all.
    if (rect.bottom() > height() + 0.5)
        return {};
    return rect;
}

QVariantList TodoListPreviewView::layoutBoxes() const
{
    QVariantList boxes;
    int index = 0;
    for (const RowPresence &row : m_rows) {
        if (row.isLeaving)
            continue;
        const QString name = QStringLiteral("row %1").arg(++index);
        boxes << QVariantMap{{QStringLiteral("name"), name},
                             {QStringLiteral("rect"), QRectF(0, row.top->value(), width(), rowHeight())}};
        // Takes back the 3 units that completeButtonRect adds on each side, so the box is the
        // circle as drawn. The two margins have to change together.
        boxes << QVariantMap{{QStringLiteral("name"), QString(name + QStringLiteral(" button"))},
                             {QStringLiteral("rect"), completeButtonRect(row.item.id).adjusted(3, 3, -3, -3)},
                             {QStringLiteral("parent"), name},
                             {QStringLiteral("input"), true}};
    }
    if (m_failureNote) {
        for (const RowPresence &row : m_rows) {
            if (row.item.id == *m_failureNote && !row.isLeaving)
                boxes << QVariantMap{{QStringLiteral("name"), QStringLiteral("failure note")},
                                     {QStringLiteral("rect"), failureNoteRect(row.top->value())},
                                     {QStringLiteral("text"), QString::fromUtf8(completionFailedText)},
                                     {QStringLiteral("font"), failureNoteFont()}};
        }
    }
    if (const std::optional<QString> footer = footerText(); footer && !m_content.items.isEmpty())
        boxes << QVariantMap{{QStringLiteral("name"), QStringLiteral("footer")},
                             {QStringLiteral("rect"), footerRect()},
                             {QStringLiteral("text"), *footer},
                             {QStringLiteral("font"), footerFont()}};
    return boxes;
}

void TodoListPreviewView::paintRow(QPainter &painter, const TodoSchedulePreviewItem &item, const QRectF &row,
                                   const QColor &accent) const
{
    const bool compact = m_content.isCompact;
    const double circle = compact ? 9 : 10;
    const QFont titleFont = TodoPanelStyle::font(compact ? 10.5 : 12, QFont::DemiBold);
    const QFont detailFont = TodoPanelStyle::font(compact ? 9 : 10, QFont::Medium);
    const QFontMetricsF detailMetrics(detailFont);
    const QRectF dot(0, row.center().y() - circle / 2, circle, circle);
    painter.setPen(QPen(TodoPanelStyle::white(item.isCompleted ? 0.24 : 0.18), 0.7));
    painter.setBrush(item.isCompleted ? TodoPanelStyle::white(0.16) : withOpacity(accent, 0.82));
    painter.drawEllipse(dot);
    if (item.isCompleted)
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(compact ? 4.3 : 5, dot.center()),
                              QStringLiteral("checkmark"), TodoPanelStyle::white(0.7));
    // Takes the place of title, details and strike-through; the circle above is already painted
    // and stays.
    if (m_failureNote == item.id) {
        // The completion that failed, said where the user clicked.
        TodoPanelStyle::drawFittedText(painter, failureNoteRect(row.top()), QString::fromUtf8(completionFailedText),
                                       failureNoteFont(), AppColor::alertOrange(), Qt::AlignLeft | Qt::AlignVCenter,
                                       0.8);
        return;
    }
    const double gap = compact ? 5 : 7;
    // The details stand at the trailing end and are never squeezed.
    const QList<TodoListPreviewRules::Detail> details =
        TodoListPreviewRules::details(item, m_content.showTime, m_content.showCategory);
    // The sum doubles as the test for "not the first", adding 6 between neighbours. Details 30 and
    // 20 wide make 56: in a row 200 wide they start at 144 and 180, and the title has to end at
    // 200 − 56 − 6 = 138.
    double detailsWidth = 0;
    for (const auto &d : details)
        detailsWidth += detailMetrics.horizontalAdvance(d.text) + (detailsWidth > 0 ? 6 : 0);
    double x = row.right() - detailsWidth;
    for (const auto &d : details) {
        const double w = detailMetrics.horizontalAdvance(d.text);
        const QColor color = d.isPriority ? withOpacity(accent, 0.72)
                                          : TodoPanelStyle::white(item.isCompleted ? 0.25 : 0.5);
        painter.setFont(detailFont);
        painter.setPen(color);
        // The box is one unit wider than the measured text because drawText clips to it; x still
        // advances by the measured width.
        painter.drawText(QRectF(x, row.top(), w + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter, d.text);
        x += w + 6;
    }
    const double titleLeft = dot.right() + gap;
    const double titleRight = row.right() - detailsWidth - (detailsWidth > 0 ? 6 : 0);
    // Details wider than the row would make this width negative, so it stops at 0.
    const QRectF titleBox(titleLeft, row.top(), std::max(0.0, titleRight - titleLeft), row.height());
    TodoPanelStyle::drawFittedText(painter, titleBox, item.title, titleFont,
                                   TodoPanelStyle::white(item.isCompleted ? 0.42 : 0.86),
                                   Qt::AlignLeft | Qt::AlignVCenter);
    if (item.isCompleted) {
        // The line ends with the text or with the title box, whichever is shorter, and so does not
        // run into the details.
        const double textWidth = std::min(QFontMetricsF(titleFont).horizontalAdvance(item.title), titleBox.width());
        painter.setPen(QPen(TodoPanelStyle::white(0.3), 1));
        painter.drawLine(QPointF(titleLeft, row.center().y()), QPointF(titleLeft + textWidth, row.center().y()));
    }
}
