/*
 * Draws a month grid by hand in one widget and turns clicks on it into day choices or month
 * paging. m_visibleMonth is the page on show; the day list, the title and the hit tests all derive
 * from it, while the chosen day stays with the owner and is read through m_selection. A mouse
 * press records what lies under the pointer, and the release acts if it lands on the same target.
 * Painting, clicking and layoutBoxes() share the same rectangle functions, so what is drawn and
 * what reacts stay aligned.
 */
#include "todo/reminderpanel/ReminderInlineCalendarPicker.h"

#include "foundation/Scheduler.h"
#include "kit/AppColor.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "todo/TodoTitles.h"
#include "todo/reminderpanel/ReminderPanelControls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantMap>

using namespace ReminderPanelLook;

namespace {
// These measures feed both the painting and the hit tests. A change here also alters the widget's
// fixed height or the place of the buttons.
constexpr double headingHeight = 22;
// The white of a day of a neighbouring month, dimmed: it belongs to no day
// of the shown month.
constexpr double otherMonthDay = 0.25;
constexpr double headingSpacing = 7;
constexpr double weekdayHeight = 16;
constexpr double buttonSize = 14;
} // namespace

ReminderInlineCalendarPicker::ReminderInlineCalendarPicker(std::function<QDateTime()> selection,
                                                           std::function<void(QDateTime)> setSelection,
                                                           std::function<void(QDateTime)> onSelect,
                                                           const Calendar &calendar, QWidget *parent)
    : QWidget(parent), m_selection(std::move(selection)), m_setSelection(std::move(setSelection)),
      m_onSelect(std::move(onSelect)), m_calendar(calendar),
      m_visibleMonth(calendar.startOfMonth(Scheduler::instance().wallClock()))
{
    // Without tracking, move events arrive only while a button is held, and the pointing hand
    // would not appear on hover.
    setMouseTracking(true);
    setProperty("inactiveText", QVariantList{whiteColor(otherMonthDay)});
    setFixedSize(sizeHint());
}

QSize ReminderInlineCalendarPicker::sizeHint() const
{
    // Heading, weekday row and six rows of days: the height never changes.
    const double height = headingHeight + headingSpacing + weekdayHeight + 6 * (rowSpacing + cellHeight);
    // 22 + 7 + 16 + 6 × (6 + 22) = 213.
    return {pickerWidth, int(std::ceil(height))};
}

void ReminderInlineCalendarPicker::moveMonth(int months)
{
    m_visibleMonth = InlineCalendarMonth::movedMonth(m_visibleMonth, months, m_calendar);
    update();
}

void ReminderInlineCalendarPicker::showSelectedMonth()
{
    // m_selection and m_setSelection are called without a check, so the owner must pass both;
    // m_onSelect may be empty.
    m_visibleMonth = m_calendar.startOfMonth(m_selection());
    update();
}

void ReminderInlineCalendarPicker::clickDay(int index)
{
    const QList<TodoCalendarDay> days = calendarDays();
    if (index < 0 || index >= days.size())
        return;
    // Take the date before the month changes below: `index` counts cells of the page that was
    // clicked, and the same index means another day once the page moves.
    const QDateTime date = days[index].date;
    m_setSelection(date);
    // For a day of a neighbouring month this turns the page to it. The callback comes last, so it
    // finds the selection written and the page already moved.
    m_visibleMonth = m_calendar.startOfMonth(date);
    update();
    if (m_onSelect)
        m_onSelect(date);
}

QRectF ReminderInlineCalendarPicker::nextButtonRect() const
{
    // Flush with the right edge and centred in the heading: x = 206 - 14 = 192, y = (22 - 14) / 2
    // = 4.
    return {pickerWidth - buttonSize, (headingHeight - buttonSize) / 2, buttonSize, buttonSize};
}

// Placed from the next button, so moving that one moves both: x = 192 - (14 + 8 + 7 + 8) = 155.
QRectF ReminderInlineCalendarPicker::previousButtonRect() const
{
    // previous, 8, dot (7), 8, next
    return nextButtonRect().translated(-(buttonSize + 8 + 7 + 8), 0);
}

double ReminderInlineCalendarPicker::gridTop() const
{
    return headingHeight + headingSpacing;
}

QRectF ReminderInlineCalendarPicker::cellRect(int index) const
{
    // Cells run left to right, then down. Index 9 is row 1, column 2: x = 2 × 29 = 58 and top = 29
    // + 16 + 6 + 28 = 79. The last column ends at 199, which leaves 7 free on the right.
    const int row = index / 7;
    const int column = index % 7;
    const double top = gridTop() + weekdayHeight + rowSpacing + row * (cellHeight + rowSpacing);
    return {double(column * (columnWidth + columnSpacing)), top, double(columnWidth), double(cellHeight)};
}

// Gives the index into calendarDays(), or -1 for the gaps between cells and everything outside the
// grid.
int ReminderInlineCalendarPicker::hitCell(QPointF point) const
{
    const int count = int(calendarDays().size());
    for (int i = 0; i < count; ++i) {
        if (cellRect(i).contains(point))
            return i;
    }
    return -1;
}

bool ReminderInlineCalendarPicker::isClickable(QPointF point) const
{
    // The 14-wide buttons react 4 further out on each side. That fills the heading's height (0 to
    // 22), stays above the first cells at 51 and leaves the two targets apart (151 to 173, and
    // from 188). The press and release handlers use the same margin; change all of them together,
    // or the hand cursor will promise clicks that do nothing.
    return hitCell(point) >= 0 || previousButtonRect().adjusted(-4, -4, 4, 4).contains(point)
        || nextButtonRect().adjusted(-4, -4, 4, 4).contains(point);
}

void ReminderInlineCalendarPicker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF p = event->position();
    m_pressedCell = hitCell(p);
    // The value doubles as the step handed to moveMonth() on release: -1 for back, 1 for forward,
    // 0 for no button.
    m_pressedButton = previousButtonRect().adjusted(-4, -4, 4, 4).contains(p) ? -1
        : nextButtonRect().adjusted(-4, -4, 4, 4).contains(p)                 ? 1
                                                                               : 0;
    event->accept();
}

void ReminderInlineCalendarPicker::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF p = event->position();
    if (m_pressedButton != 0) {
        // Sliding off the button before letting go cancels the click, and so does sliding from one
        // button to the other.
        const QRectF button = (m_pressedButton < 0 ? previousButtonRect() : nextButtonRect()).adjusted(-4, -4, 4, 4);
        if (button.contains(p))
            moveMonth(m_pressedButton);
    } else if (m_pressedCell >= 0 && hitCell(p) == m_pressedCell) {
        // Reached when the press and the release hit the same cell; a drag across days chooses
        // nothing.
        clickDay(m_pressedCell);
    }
    // Forget the press, so that a release without a new one does nothing.
    m_pressedCell = -1;
    m_pressedButton = 0;
}

void ReminderInlineCalendarPicker::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(isClickable(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ReminderInlineCalendarPicker::leaveEvent(QEvent *)
{
    unsetCursor();
}

// Repeats the rectangles, texts and fonts of paintEvent() as data, so a change to the drawing has
// to be made here too. The dot between the buttons has no entry.
QVariantList ReminderInlineCalendarPicker::layoutBoxes() const
{
    const auto box = [](const QString &name, const QRectF &rect, bool input, const QString &text = {},
                        const QFont &font = {}) {
        QVariantMap map{{QStringLiteral("name"), name}, {QStringLiteral("rect"), rect},
                        {QStringLiteral("input"), input}};
        // Boxes without text, here the two arrows, get neither a "text" nor a "font" key.
        if (!text.isEmpty()) {
            map.insert(QStringLiteral("text"), text);
            map.insert(QStringLiteral("font"), font);
        }
        return QVariant(map);
    };
    QVariantList boxes{
        box(QStringLiteral("month title"), QRectF(0, 0, previousButtonRect().left() - 8, headingHeight), false,
            monthTitle(), rounded(15, QFont::Bold)),
        box(QStringLiteral("previous month"), previousButtonRect(), true),
        box(QStringLiteral("next month"), nextButtonRect(), true),
    };
    // Indexed by column from 0 to 6, so the list needs at least seven titles, in the order of the
    // grid's columns.
    const QStringList &weekdays = todoNarrowWeekdayTitles();
    for (int column = 0; column < 7; ++column)
        boxes << box(QStringLiteral("weekday %1").arg(column),
                     QRectF(column * (columnWidth + columnSpacing), gridTop(), columnWidth, weekdayHeight), false,
                     weekdays[column], rounded(11, QFont::DemiBold));
    const QList<TodoCalendarDay> days = calendarDays();
    for (int i = 0; i < days.size(); ++i)
        boxes << box(QStringLiteral("day %1").arg(i), cellRect(i), true,
                     QString::number(m_calendar.day(days[i].date).day()), rounded(12, QFont::DemiBold));
    return boxes;
}

void ReminderInlineCalendarPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // Heading.
    painter.setFont(rounded(15, QFont::Bold));
    painter.setPen(whiteColor(0.92));
    const QRectF titleBox(0, 0, previousButtonRect().left() - 8, headingHeight);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, monthTitle());
    const QRectF previous = previousButtonRect();
    const QRectF next = nextButtonRect();
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(10, previous.center()),
                          QStringLiteral("chevron.left"), whiteColor(0.52));
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(10, next.center()), QStringLiteral("chevron.right"),
                          whiteColor(0.52));
    // Midway between the buttons: (169 + 192) / 2 = 180.5. With radius 3.5 the dot spans 177 to
    // 184, which leaves the 8 on either side that previousButtonRect() allows for.
    const QPointF dotCenter((previous.right() + next.left()) / 2, headingHeight / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(whiteColor(0.46));
    painter.drawEllipse(dotCenter, 3.5, 3.5);

    // Weekday letters.
    painter.setFont(rounded(11, QFont::DemiBold));
    painter.setPen(whiteColor(0.46));
    const QStringList &weekdays = todoNarrowWeekdayTitles();
    for (int column = 0; column < 7; ++column) {
        const QRectF box(column * (columnWidth + columnSpacing), gridTop(), columnWidth, weekdayHeight);
        painter.drawText(box, Qt::AlignCenter, weekdays[column]);
    }

    // Days.
    const QDateTime selection = m_selection();
    const QList<TodoCalendarDay> days = calendarDays();
    painter.setFont(rounded(12, QFont::DemiBold));
    for (int i = 0; i < days.size(); ++i) {
        const QRectF box = cellRect(i);
        // Compares days, not moments, so a selection at 15:00 still marks its cell.
        const bool selected = m_calendar.isSameDay(days[i].date, selection);
        if (selected)
            painter.fillPath(Painting::continuousRoundedRect(box, 6), withOpacity(AppColor::accent().dark(), 0.9));
        // Being selected wins over the dimming: a chosen day of a neighbouring month is drawn in
        // full white.
        painter.setPen(selected ? QColor(Qt::white) : whiteColor(days[i].isCurrentMonth ? 0.86 : otherMonthDay));
        painter.drawText(box, Qt::AlignCenter, QString::number(m_calendar.day(days[i].date).day()));
    }
}
