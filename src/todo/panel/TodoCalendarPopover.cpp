/*
 * Lays out and paints a small dark month calendar and turns clicks into a picked date or a change
 * of month. The grid functions derive the week count, and from it the page height, for a month;
 * the popover sizes itself from them and uses the same geometry for drawing and hit testing. A
 * month change keeps the outgoing month in m_previousMonth and runs m_slide from 0 to 1, and
 * paintEvent draws both months from that one value. A click counts only when press and release
 * land on the same target; picking a day emits datePicked and then closeRequested.
 */
#include "todo/panel/TodoCalendarPopover.h"

#include "foundation/AnimatedValue.h"
#include "foundation/Scheduler.h"
#include "kit/AppColor.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "todo/TodoTitles.h"
#include "todo/panel/TodoPanelChrome.h"

#include <QMouseEvent>
#include <QVariant>
#include <QPainter>

namespace {
// Sizing, hit testing and painting share these measures, so changing one moves the drawn cells and
// their click areas together. The 14 in pageHeight is written out separately and has to follow
// kWeekdayRowHeight plus kSpacing (9 + 5).
constexpr double kInset = 8;
constexpr double kSpacing = 5;
constexpr double kHeaderHeight = 20;
constexpr double kStepSize = 18;
constexpr double kCellHeight = 16;
constexpr double kGap = 1.5;
constexpr double kWeekdayRowHeight = 9;
// The white of a day of a neighbouring month, dimmed: it belongs to no
// day of the shown month.
constexpr double kOtherMonthDay = 0.24;
} // namespace

// Counts the week rows a month touches, rounding up the blank cells before the 1st plus the days:
// with weekday w counted from 1, (w - 1 + d + 6) / 7 is (w + d + 5) / 7. A 31-day month with w = 1
// gives 37 / 7 = 5 rows, with w = 7 it gives 43 / 7 = 6, and 28 days with w = 1 give 34 / 7 = 4. A
// day that cannot be resolved counts as a month of 31 days.
int TodoCalendarGrid::weekCount(const QDateTime &displayedMonth, const Calendar &calendar)
{
    const QDateTime start = calendar.startOfMonth(displayedMonth);
    const int w = calendar.weekday(start);
    const QDate day = calendar.day(start);
    const int d = day.isValid() ? Calendar::daysInMonth(day) : 31;
    const int o = w + d + 5;
    if (o <= 27)
        return 4;
    return qMin(o / 7, 6);
}

QList<TodoCalendarDay> TodoCalendarGrid::days(const QDateTime &displayedMonth, const Calendar &calendar)
{
    return TodoMonthGrid::days(displayedMonth, calendar, weekCount(displayedMonth, calendar));
}

QString TodoCalendarGrid::monthTitle(const QDateTime &displayedMonth, const Calendar &calendar)
{
    const QDate d = calendar.day(displayedMonth);
    return QStringLiteral("%1年%2月").arg(d.isValid() ? d.year() : 0).arg(d.isValid() ? d.month() : 1);
}

// The month is not padded, so March 2025 gives "2025-3"; an unresolvable date gives "0-1".
QString TodoCalendarGrid::monthPageID(const QDateTime &displayedMonth, const Calendar &calendar)
{
    const QDate d = calendar.day(displayedMonth);
    return QStringLiteral("%1-%2").arg(d.isValid() ? d.year() : 0).arg(d.isValid() ? d.month() : 1);
}

// Adds the weekday row and the space under it to the week rows and the gaps between them: 5 weeks
// give 80 + 14 + 6 = 100.
double TodoCalendarGrid::pageHeight(int weekCount)
{
    return weekCount * kCellHeight + 14 + (weekCount - 1) * kGap;
}

TodoDarkCalendarPopover::TodoDarkCalendarPopover(const QDateTime &selectedDate, const QColor &accent,
                                                 const Calendar &calendar, QWidget *parent)
    : QWidget(parent)
    , m_calendar(calendar)
    , m_selected(selectedDate)
    , m_accent(accent)
    , m_slide(new AnimatedValue(1, this))
{
    m_displayedMonth = Scheduler::instance().wallClock();
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    // It floats above the sheet's fields it opens over.
    setProperty("layoutCheckFloating", true);
    setProperty("inactiveText", QVariantList{TodoPanelStyle::white(kOtherMonthDay)});
    // Each animation step repaints the widget; paintEvent reads the slide's value itself.
    connect(m_slide, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    resetToSelectedMonth();
}

TodoDarkCalendarPopover::~TodoDarkCalendarPopover() = default;

// The shown month's start depends on the calendar, so it is worked out again, which also returns
// the view to the selected month.
void TodoDarkCalendarPopover::setCalendar(const Calendar &calendar)
{
    m_calendar = calendar;
    resetToSelectedMonth();
}

// Moves only the highlight. The shown month stays, so a date outside it becomes visible only after
// resetToSelectedMonth().
void TodoDarkCalendarPopover::setSelectedDate(const QDateTime &date)
{
    m_selected = date;
    update();
}

void TodoDarkCalendarPopover::setAccentColor(const QColor &accent)
{
    m_accent = accent;
    update();
}

void TodoDarkCalendarPopover::resetToSelectedMonth()
{
    m_displayedMonth = m_calendar.startOfMonth(m_selected);
    // An invalid previous month tells paintEvent to draw a single page at rest, so a slide in
    // progress is dropped at once.
    m_previousMonth = QDateTime();
    m_slide->setWithoutAnimation(1);
    relayout();
}

// Steps the shown month and starts the slide; a date the calendar cannot produce leaves everything
// as it was. A second step during a slide starts again from 0, with the month just sliding in as
// the outgoing one.
void TodoDarkCalendarPopover::changeMonth(int months)
{
    const QDateTime moved = m_calendar.addMonths(m_displayedMonth, months);
    if (!moved.isValid())
        return;
    m_slideDirection = months < 1 ? -1 : 1;
    m_previousMonth = m_displayedMonth;
    m_displayedMonth = m_calendar.startOfMonth(moved);
    m_slide->setWithoutAnimation(0);
    m_slide->set(1, Animation::spring(0.2, 1.0));
    // The widget takes the new month's height at once, so the outgoing page is clipped to the new
    // page area while it slides away.
    relayout();
}

QString TodoDarkCalendarPopover::monthTitle() const
{
    return TodoCalendarGrid::monthTitle(m_displayedMonth, m_calendar);
}

QList<TodoCalendarDay> TodoDarkCalendarPopover::calendarDays() const
{
    return TodoCalendarGrid::days(m_displayedMonth, m_calendar);
}

int TodoDarkCalendarPopover::calendarWeekCount() const
{
    return TodoCalendarGrid::weekCount(m_displayedMonth, m_calendar);
}

QSize TodoDarkCalendarPopover::sizeHint() const
{
    const double h = kInset * 2 + kHeaderHeight + kSpacing + TodoCalendarGrid::pageHeight(calendarWeekCount());
    // Rounded up so the last row is not cut: 6 weeks need 16 + 20 + 5 + 117.5 = 158.5 and get 159.
    return {152, int(std::ceil(h))};
}

void TodoDarkCalendarPopover::relayout()
{
    // A width given from outside is kept; 152 is used only when there is none yet.
    resize(width() > 0 ? width() : 152, sizeHint().height());
    update();
}

QRectF TodoDarkCalendarPopover::nextButtonRect() const
{
    return {width() - kInset - kStepSize, kInset + (kHeaderHeight - kStepSize) / 2, kStepSize, kStepSize};
}

QRectF TodoDarkCalendarPopover::previousButtonRect() const
{
    return nextButtonRect().translated(-(kStepSize + kSpacing), 0);
}

QRectF TodoDarkCalendarPopover::dayRect(int index) const
{
    const double top = kInset + kHeaderHeight + kSpacing + kWeekdayRowHeight + kSpacing;
    const double columnWidth = (width() - 2 * kInset - 6 * kGap) / 7;
    const int row = index / 7;
    const int column = index % 7;
    return {kInset + column * (columnWidth + kGap), top + row * (kCellHeight + kGap), columnWidth, kCellHeight};
}

QDateTime TodoDarkCalendarPopover::today() const
{
    return Scheduler::instance().wallClock();
}

void TodoDarkCalendarPopover::pick(const TodoCalendarDay &day)
{
    // The time of day is dropped, so listeners receive the start of the day.
    m_selected = m_calendar.startOfDay(day.date);
    update();
    // The date goes out before the close request, so listeners have it by the time they close the
    // popover.
    emit datePicked(m_selected);
    emit closeRequested();
}

// Returns a day index from 0 up, -2 for the previous button, -3 for the next one and -1 for
// nothing. The gaps between cells belong to no day and give -1.
int TodoDarkCalendarPopover::hitTest(const QPointF &pos) const
{
    if (previousButtonRect().contains(pos))
        return -2;
    if (nextButtonRect().contains(pos))
        return -3;
    const int count = int(calendarDays().size());
    for (int i = 0; i < count; ++i) {
        if (dayRect(i).contains(pos))
            return i;
    }
    return -1;
}

void TodoDarkCalendarPopover::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? hitTest(event->position()) : -1;
    event->accept();
}

void TodoDarkCalendarPopover::mouseReleaseEvent(QMouseEvent *event)
{
    const int hit = hitTest(event->position());
    const int pressed = m_pressed;
    // Cleared before acting, so each press can trigger at most one action.
    m_pressed = -1;
    event->accept();
    // Dragging off a target before letting go cancels the click. Any button but the left stored -1
    // on press, which never gets past this test.
    if (hit != pressed || hit == -1)
        return;
    if (hit == -2) {
        changeMonth(-1);
    } else if (hit == -3) {
        changeMonth(1);
    } else {
        const auto cells = calendarDays();
        if (hit >= 0 && hit < cells.size())
            pick(cells.at(hit));
    }
}

void TodoDarkCalendarPopover::mouseMoveEvent(QMouseEvent *event)
{
    if (hitTest(event->position()) != -1)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void TodoDarkCalendarPopover::leaveEvent(QEvent *)
{
    unsetCursor();
}

// Paints the weekday titles and day cells of one month, shifted by dx and faded by opacity. The
// save and restore pair keeps both changes from reaching whatever is drawn next.
void TodoDarkCalendarPopover::paintPage(QPainter &painter, const QDateTime &month, const QRectF &area, double dx,
                                        double opacity)
{
    if (opacity <= 0)
        return;
    painter.save();
    painter.setOpacity(opacity);
    painter.translate(dx, 0);
    const QStringList &weekdays = todoNarrowWeekdayTitles();
    const double columnWidth = (area.width() - 6 * kGap) / 7;
    painter.setFont(TodoPanelStyle::font(7.5, QFont::Bold));
    painter.setPen(TodoPanelStyle::white(0.38));
    // Titles divide the full width without gaps, while the day columns leave six; the centres
    // still agree to within a point (at width 152 the first title is centred at 9.71 and its
    // column at 9.07).
    const double weekdayWidth = area.width() / 7;
    for (int i = 0; i < 7; ++i)
        painter.drawText(QRectF(area.left() + i * weekdayWidth, area.top(), weekdayWidth, kWeekdayRowHeight),
                         Qt::AlignCenter, weekdays[i]);
    const auto cells = TodoCalendarGrid::days(month, m_calendar);
    const QDateTime now = today();
    for (int i = 0; i < cells.size(); ++i) {
        const auto &cell = cells.at(i);
        const QRectF r(area.left() + (i % 7) * (columnWidth + kGap),
                       area.top() + kWeekdayRowHeight + kSpacing + (i / 7) * (kCellHeight + kGap), columnWidth,
                       kCellHeight);
        // Days are compared as calendar days, so the time of day in m_selected or the current time
        // does not matter.
        const bool selected = m_calendar.isSameDay(cell.date, m_selected);
        const bool isToday = m_calendar.isSameDay(cell.date, now);
        const QPainterPath shape = Painting::continuousRoundedRect(r, 6);
        // Selection wins over today: a selected today gets the accent fill alone, without the
        // faint fill or the outline.
        if (selected)
            painter.fillPath(shape, withOpacity(m_accent, 0.9));
        else if (isToday)
            painter.fillPath(shape, TodoPanelStyle::white(0.075));
        if (isToday && !selected) {
            painter.setPen(QPen(withOpacity(m_accent, 0.32), 0.7));
            painter.setBrush(Qt::NoBrush);
            // Inset by half the 0.7 pen width, so the outline stays inside the cell.
            painter.drawPath(Painting::continuousRoundedRect(r.adjusted(0.35, 0.35, -0.35, -0.35), 6));
        }
        painter.setFont(TodoPanelStyle::font(8.8, selected ? QFont::Bold : QFont::DemiBold));
        painter.setPen(TodoPanelStyle::white(selected ? 0.96 : cell.isCurrentMonth ? 0.84 : kOtherMonthDay));
        painter.drawText(r, Qt::AlignCenter, QString::number(m_calendar.day(cell.date).day()));
    }
    painter.restore();
}

void TodoDarkCalendarPopover::setPresentation(double progress)
{
    m_presentation = qBound(0.0, progress, 1.0);
    update();
}

void TodoDarkCalendarPopover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (m_presentation < 1) {
        // At a presentation of 0.5 the scale is 0.98; nothing is translated first, so the popover
        // grows from its top-left corner.
        const double scale = 0.96 + 0.04 * m_presentation;
        painter.setOpacity(m_presentation);
        painter.scale(scale, scale);
    }
    const QRectF body = rect();
    QLinearGradient fill(body.topLeft(), body.bottomRight());
    fill.setColorAt(0, QColor::fromRgbF(0.05f, 0.055f, 0.064f));
    fill.setColorAt(1, QColor::fromRgbF(0.014f, 0.016f, 0.02f));
    painter.fillPath(Painting::continuousRoundedRect(body, 14), fill);
    QLinearGradient rim(body.topLeft(), body.bottomRight());
    rim.setColorAt(0, TodoPanelStyle::white(0.16));
    rim.setColorAt(0.5, withOpacity(m_accent, 0.24));
    rim.setColorAt(1, TodoPanelStyle::white(0.06));
    painter.setPen(QPen(QBrush(rim), 0.8));
    painter.drawPath(Painting::continuousRoundedRect(body.adjusted(0.4, 0.4, -0.4, -0.4), 14));

    // Two pages stay exactly one travel apart. At width 152 travel is 136, so a step forward at p
    // = 0.25 puts the outgoing page at -34 with opacity 0.75 and the incoming one at 102 with
    // opacity 0.25; a step back mirrors the signs.
    const double p = m_slide->value();
    const double travel = width() - 2 * kInset;
    const double dir = m_slideDirection >= 1 ? 1 : -1;

    // Header: title area (clipped), then the two step buttons.
    const QRectF titleArea(kInset, kInset, previousButtonRect().left() - kSpacing - kInset, kHeaderHeight);
    painter.save();
    // Without the clip, a sliding title would run under the step buttons and past the inset.
    painter.setClipRect(titleArea);
    const QFont titleFont = TodoPanelStyle::font(11, QFont::Bold);
    auto drawTitle = [&](const QDateTime &month, double dx, double opacity) {
        painter.setOpacity(opacity);
        painter.setFont(titleFont);
        painter.setPen(TodoPanelStyle::white(0.92));
        painter.drawText(titleArea.translated(dx, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         TodoCalendarGrid::monthTitle(month, m_calendar));
    };
    // m_previousMonth stays set after the slide has finished, so p decides whether the outgoing
    // month is still drawn.
    if (m_previousMonth.isValid() && p < 1)
        drawTitle(m_previousMonth, -dir * travel * p, 1 - p);
    drawTitle(m_displayedMonth, m_previousMonth.isValid() ? dir * travel * (1 - p) : 0,
              m_previousMonth.isValid() ? p : 1);
    painter.restore();

    for (const auto &[r, symbol] : {std::pair {previousButtonRect(), QStringLiteral("chevron.left")},
                                    std::pair {nextButtonRect(), QStringLiteral("chevron.right")}}) {
        painter.fillPath(Painting::continuousRoundedRect(r, 7), TodoPanelStyle::white(0.07));
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(8.5, r.center()), symbol,
                              TodoPanelStyle::white(0.7));
    }

    const QRectF pageArea(kInset, kInset + kHeaderHeight + kSpacing, travel,
                          TodoCalendarGrid::pageHeight(calendarWeekCount()));
    painter.save();
    // Keeps both sliding pages inside the insets, since each starts or ends a full page width to
    // the side.
    painter.setClipRect(pageArea);
    if (m_previousMonth.isValid() && p < 1)
        paintPage(painter, m_previousMonth, pageArea, -dir * travel * p, 1 - p);
    paintPage(painter, m_displayedMonth, pageArea, m_previousMonth.isValid() ? dir * travel * (1 - p) : 0,
              m_previousMonth.isValid() ? qBound(0.0, p, 1.0) : 1);
    painter.restore();
}
