#pragma once

#include "foundation/Calendar.h"
#include "todo/reminderpanel/InlineCalendarMonth.h"

#include <QVariantList>
#include <QWidget>

#include <functional>

// The compact month calendar of the date chip: 206 pt wide, a heading with
// the month and two paging buttons, the weekday letters, and six weeks of
// day cells. A click on a day writes its start into the selection (through
// `setSelection`, the owner's binding), pages to its month and calls
// `onSelect` once. Paging never touches the selection. Main thread only.
class ReminderInlineCalendarPicker final : public QWidget {
    Q_OBJECT
public:
    static constexpr int pickerWidth = 206;
    static constexpr int columnWidth = 25;
    static constexpr int columnSpacing = 4;
    static constexpr int cellHeight = 22;
    static constexpr int rowSpacing = 6;

    ReminderInlineCalendarPicker(std::function<QDateTime()> selection, std::function<void(QDateTime)> setSelection,
                                 std::function<void(QDateTime)> onSelect, const Calendar &calendar,
                                 QWidget *parent = nullptr);

    QDateTime visibleMonth() const { return m_visibleMonth; }
    QList<TodoCalendarDay> calendarDays() const { return InlineCalendarMonth::days(m_visibleMonth, m_calendar); }
    QString monthTitle() const { return InlineCalendarMonth::monthTitle(m_visibleMonth, m_calendar); }
    void moveMonth(int months);
    // Coming on screen: shows the selection's month.
    void showSelectedMonth();
    // What a click on cell `index` of `calendarDays()` does.
    void clickDay(int index);

    // Geometry, for clicks and tests.
    QRectF previousButtonRect() const;
    QRectF nextButtonRect() const;
    QRectF cellRect(int index) const;
    // The drawn pieces (heading, arrows, weekday letters, day cells) for
    // layout checks.
    Q_INVOKABLE QVariantList layoutBoxes() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    double gridTop() const;
    int hitCell(QPointF point) const;
    bool isClickable(QPointF point) const;

    std::function<QDateTime()> m_selection;
    std::function<void(QDateTime)> m_setSelection;
    std::function<void(QDateTime)> m_onSelect;
    Calendar m_calendar;
    QDateTime m_visibleMonth;
    int m_pressedCell = -1;
    int m_pressedButton = 0; // -1 previous, 1 next
};
