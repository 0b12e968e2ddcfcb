/*
 * Draws a scrolling row of days whose position is one animated number, the offset in days: at 2.0
 * the third option sits at the leading edge. Wheel and drag set that offset directly, and `snap`
 * then springs it to a whole day. The resting offset is kept apart from the moving one, so
 * `scrollPosition` names a settled day even during motion. A press that never becomes a drag is a
 * tap, which is reported through `onSelect` without changing the selection here.
 */
#include "todo/card/TodoDateSelectorView.h"

#include "foundation/AnimatedValue.h"
#include "foundation/Animation.h"
#include "kit/AppColor.h"
#include "kit/HandCursor.h"
#include "todo/card/TodoScheduleCardRules.h"
#include "todo/panel/TodoPanelChrome.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariant>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
// The other days' weekday and number: white, dimmed beside the selected day.
constexpr double otherWeekday = 0.25;
constexpr double otherDay = 0.32;

// Shared by selection changes and snapping, so both come to rest with the same motion.
const Animation &selectionSpring()
{
    static const Animation spring = Animation::spring(0.18, 1, 0);
    return spring;
}
} // namespace

TodoDateSelectorView::TodoDateSelectorView(QWidget *parent)
    : QWidget(parent)
    , m_accent(TodoScheduleCardMetrics::selectedBlue())
    , m_offset(new AnimatedValue(0, this))
{
    setObjectName(QStringLiteral("TodoDateSelector"));
    setAttribute(Qt::WA_TranslucentBackground);
    HandCursor::install(this);
    // The other days are quiet by design on the island's black.
    setProperty("quietText", QVariantList{TodoPanelStyle::white(otherWeekday), TodoPanelStyle::white(otherDay)});
    // Each change of the animated offset repaints the strip; `qOverload<>` picks the `update`
    // without arguments.
    connect(m_offset, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

double TodoDateSelectorView::spacing() const
{
    return TodoDateStripGeometry::spacing(m_isCompact, m_isNarrow);
}

double TodoDateSelectorView::dayWidth() const
{
    return TodoDateStripGeometry::dayWidth(width(), spacing());
}

QSize TodoDateSelectorView::sizeHint() const
{
    return {150, int(TodoDateStripGeometry::height(m_isCompact, m_isNarrow))};
}

double TodoDateSelectorView::offset() const
{
    return m_offset->value();
}

std::optional<QDateTime> TodoDateSelectorView::scrollPosition() const
{
    if (!m_restingOffset || m_dates.isEmpty())
        return std::nullopt;
    // The clamp matters when `setDates` brings a shorter list with the same selection, because the
    // resting offset is then left as it was.
    const int index = std::clamp(int(std::lround(*m_restingOffset)), 0, int(m_dates.size()) - 1);
    return m_dates.at(index).date;
}

double TodoDateSelectorView::clampedOffset(double offset) const
{
    // The last offset still fills the view: with 10 options and three visible days it is 7. With
    // fewer options than visible days it is 0, so the strip can't scroll.
    const double last = std::max(0, int(m_dates.size()) - TodoDateStripGeometry::visibleDayCount);
    return std::clamp(offset, 0.0, last);
}

void TodoDateSelectorView::setDates(const QList<TodoDateOption> &dates, const QDateTime &selectedDate)
{
    const bool firstTime = !m_hasDates;
    const bool selectionChanged = m_selectedDate != selectedDate;
    m_dates = dates;
    m_selectedDate = selectedDate;
    m_hasDates = true;
    // New options with an unchanged selection leave the offset alone, so a refresh doesn't undo
    // the user's scrolling.
    if (firstTime || selectionChanged) {
        const std::optional<QDateTime> start = TodoScheduleCardRules::visibleWindowStartDay(m_dates);
        std::optional<double> target;
        if (start) {
            for (int i = 0; i < m_dates.size(); ++i) {
                if (m_dates.at(i).date == *start) {
                    // Clamping keeps a start near the end of the list from leaving empty space:
                    // with 7 options and three visible days, index 5 becomes 4.
                    target = clampedOffset(i);
                    break;
                }
            }
        }
        // Empty when no start day is given or it isn't among the options; the strip then stays
        // where it is and reports no position.
        m_restingOffset = target;
        if (target) {
            if (firstTime)
                m_offset->setWithoutAnimation(*target);
            else
                m_offset->set(*target, selectionSpring());
        }
    }
    update();
}

void TodoDateSelectorView::setSizeClass(bool isCompact, bool isNarrow)
{
    if (isCompact == m_isCompact && isNarrow == m_isNarrow)
        return;
    m_isCompact = isCompact;
    m_isNarrow = isNarrow;
    // The hinted height depends on both flags, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void TodoDateSelectorView::setAccentColor(const QColor &accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    update();
}

std::optional<int> TodoDateSelectorView::indexAt(const QPointF &point) const
{
    const double step = dayWidth() + spacing();
    if (step <= 0 || m_dates.isEmpty())
        return std::nullopt;
    // Shifts the point into the coordinates of the whole row. With 40 px days, 6 px gaps and
    // offset 2, x = 50 becomes 142, and 142 / 46 rounds down to index 3.
    const double x = point.x() + offset() * step;
    const int index = int(std::floor(x / step));
    if (index < 0 || index >= m_dates.size())
        return std::nullopt;
    // In the same layout x = 43 becomes 135, which is 43 px into day 2 and so past its 40 px
    // width.
    if (x - index * step > dayWidth())
        return std::nullopt; // in the gap
    return index;
}

void TodoDateSelectorView::moveTo(double offset)
{
    // The resting offset is not touched, so `scrollPosition` keeps the previous day until `snap`
    // runs.
    m_offset->setWithoutAnimation(clampedOffset(offset));
}

void TodoDateSelectorView::snap()
{
    // An offset of 2.4 settles on 2 and 2.5 on 3.
    const double target = clampedOffset(std::round(offset()));
    m_restingOffset = target;
    m_offset->set(target, selectionSpring());
}

void TodoDateSelectorView::wheelEvent(QWheelEvent *event)
{
    const double step = dayWidth() + spacing();
    if (step <= 0 || m_dates.isEmpty())
        return;
    // Touchpads that report pixels scroll by that distance; other devices are converted from angle
    // steps, where 120 units make one notch.
    QPointF delta = event->pixelDelta();
    if (delta.isNull())
        delta = QPointF(event->angleDelta()) / 120.0 * step; // one notch, one day
    // The stronger axis wins, so a vertical wheel scrolls this horizontal strip too. A positive
    // delta lowers the offset, towards earlier days.
    const double along = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    moveTo(offset() - along / step);
    m_settle.set(Scheduler::instance().after(wheelSettleDelay, this, [this] { snap(); }));
    event->accept();
}

void TodoDateSelectorView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressPoint = event->position();
    m_pressOffset = offset();
    m_dragging = false;
    // Stops a running spring so that it doesn't pull the strip away while the pointer holds it.
    m_offset->stop();
}

void TodoDateSelectorView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressPoint)
        return;
    const double dx = event->position().x() - m_pressPoint->x();
    // Movement under 4 px still counts as a tap. Once the limit is passed the drag stays on, even
    // if the pointer returns to its start.
    if (!m_dragging && std::abs(dx) < 4)
        return;
    m_dragging = true;
    const double step = dayWidth() + spacing();
    // Measured from the offset at the press, not from the last move, so clamping at an end adds up
    // no error. With a 46 px step, dragging 92 px to the left adds two days.
    if (step > 0)
        moveTo(m_pressOffset - dx / step);
}

void TodoDateSelectorView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressPoint || event->button() != Qt::LeftButton)
        return;
    const bool dragged = m_dragging;
    // The press is cleared before `onSelect` runs, so the callback finds no gesture in progress.
    m_pressPoint.reset();
    m_dragging = false;
    if (dragged) {
        snap();
        return;
    }
    const std::optional<int> index = indexAt(event->position());
    // A tap in a gap or beyond the last day has no index and reports nothing.
    if (index && onSelect)
        onSelect(m_dates.at(*index).date);
}

void TodoDateSelectorView::paintEvent(QPaintEvent *)
{
    if (m_dates.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
    const double w = dayWidth();
    const double step = w + spacing();
    const double start = offset();
    // Takes in days partly in view and a margin, cut off by the clip. At offset 2.4 with three
    // visible days, indexes 1 to 6 are drawn if the list has them.
    const int first = std::max(0, int(std::floor(start)) - 1);
    const int last = std::min(int(m_dates.size()) - 1, int(std::ceil(start)) + TodoDateStripGeometry::visibleDayCount);
    const double weekdaySize = m_isCompact ? 8.6 : m_isNarrow ? 8.8 : 9.4;
    const double daySize = m_isCompact ? 18 : m_isNarrow ? 19 : 21;
    const QFont weekdayFont = TodoPanelStyle::font(weekdaySize, QFont::DemiBold);
    const QFont dayFont = TodoPanelStyle::font(daySize, QFont::Bold);
    const QFontMetricsF weekdayMetrics(weekdayFont);
    const QFontMetricsF dayMetrics(dayFont);
    // Weekday at the top, the number's baseline above the selection bar at
    // the bottom: both always inside the strip.
    const double barHeight = 2;
    // Positions count up from the bottom edge: in a strip 50 px high the bar starts at 47 and the
    // baseline is at 45.
    const double barTop = height() - barHeight - 1;
    const double dayBaseline = barTop - 2;
    const QRectF weekdayRect(0, 0, w, weekdayMetrics.height());
    for (int i = first; i <= last; ++i) {
        const TodoDateOption &option = m_dates.at(i);
        const double x = (i - start) * step;
        TodoPanelStyle::drawFittedText(painter, weekdayRect.translated(x, 0), option.weekday, weekdayFont,
                                       TodoPanelStyle::white(option.isSelected ? 0.93 : otherWeekday), Qt::AlignCenter, 0.82);
        // The number, shrunk (to 0.72 at most) to fit the day's width.
        const double advance = dayMetrics.horizontalAdvance(option.day);
        // With a 40 px day, a 50 px number is scaled to 0.8, while a 60 px one stops at 0.72 and
        // runs slightly over the day's width.
        const double scale = advance > w ? std::max(0.72, w / advance) : 1.0;
        painter.save();
        painter.setFont(dayFont);
        // Puts the origin at the day's centre on the baseline, so scaling keeps the number centred
        // and its baseline level with the other days.
        painter.translate(x + w / 2, dayBaseline);
        painter.scale(scale, scale);
        if (option.isSelected) {
            // A soft glow of the accent under the selected number.
            painter.setPen(withOpacity(m_accent, 0.24));
            painter.drawText(QPointF(-advance / 2, 1), option.day);
        }
        // Drawn after the glow, which lies one unit lower, so the number itself stays on top.
        painter.setPen(option.isSelected ? m_accent : TodoPanelStyle::white(otherDay));
        painter.drawText(QPointF(-advance / 2, 0), option.day);
        painter.restore();
        if (option.isSelected) {
            const double barWidth = m_isCompact ? 12 : 15;
            const QRectF bar(x + (w - barWidth) / 2, barTop, barWidth, barHeight);
            QPainterPath capsule;
            // A radius of half the bar's height rounds its ends fully.
            capsule.addRoundedRect(bar, 1, 1);
            painter.fillPath(capsule, withOpacity(m_accent, 0.62));
        }
    }
}
