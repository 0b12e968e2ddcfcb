#pragma once

#include "foundation/Calendar.h"
#include "todo/TodoMonthGrid.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

class AnimatedValue;

// The month grid arithmetic: whole weeks starting on Sunday.
namespace TodoCalendarGrid {
// 4, 5 or 6 rows.
int weekCount(const QDateTime &displayedMonth, const Calendar &calendar);
QList<TodoCalendarDay> days(const QDateTime &displayedMonth, const Calendar &calendar);
// "2024年3月" and "2024-3".
QString monthTitle(const QDateTime &displayedMonth, const Calendar &calendar);
QString monthPageID(const QDateTime &displayedMonth, const Calendar &calendar);
// The page area's height: rows × 16 + 14 + (rows − 1) × 1.5.
double pageHeight(int weekCount);
} // namespace TodoCalendarGrid

// The small dark month calendar laid under the create page's date field.
// It opens on the selected day's month, steps month by month with a sliding
// page (a spring of 0.2 s), marks today and the selected day, and a click on
// any cell (also a grey day of a neighbouring month) picks that day and asks
// to close. Painted in one widget; 152 wide.
class TodoDarkCalendarPopover final : public QWidget {
    Q_OBJECT
public:
    TodoDarkCalendarPopover(const QDateTime &selectedDate, const QColor &accent,
                            const Calendar &calendar = Calendar::current(), QWidget *parent = nullptr);
    ~TodoDarkCalendarPopover() override;

    void setCalendar(const Calendar &calendar);
    // Moves the selection mark; the displayed month stays.
    void setSelectedDate(const QDateTime &date);
    QDateTime selectedDate() const { return m_selected; }
    void setAccentColor(const QColor &accent);

    // Shows the selected day's month (called each time the popover opens).
    void resetToSelectedMonth();
    void changeMonth(int months);
    QDateTime displayedMonth() const { return m_displayedMonth; }
    int monthSlideDirection() const { return m_slideDirection; }
    QString monthTitle() const;
    QList<TodoCalendarDay> calendarDays() const;
    int calendarWeekCount() const;
    // The slide of the last step: 0 → 1.
    const AnimatedValue &slide() const { return *m_slide; }

    // Geometry, for clicks and tests.
    QRectF previousButtonRect() const;
    QRectF nextButtonRect() const;
    QRectF dayRect(int index) const;
    // Picks the cell's day and asks to close.
    void pick(const TodoCalendarDay &day);

    // How far the popover has appeared (0 → 1): it fades in while growing
    // from 96 % about its top-leading corner.
    void setPresentation(double progress);
    double presentation() const { return m_presentation; }

    QSize sizeHint() const override;

signals:
    void datePicked(const QDateTime &date);
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void paintPage(QPainter &painter, const QDateTime &month, const QRectF &area, double dx, double opacity);
    void relayout();
    int hitTest(const QPointF &pos) const; // -2 previous, -3 next, cell index, -1 nothing
    QDateTime today() const;

    Calendar m_calendar;
    QDateTime m_selected;
    QColor m_accent;
    QDateTime m_displayedMonth;
    QDateTime m_previousMonth;
    int m_slideDirection = 1;
    AnimatedValue *m_slide = nullptr;
    int m_pressed = -1;
    double m_presentation = 1;
};
