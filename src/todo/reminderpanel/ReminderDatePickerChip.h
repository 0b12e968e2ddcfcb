#pragma once

#include "foundation/Calendar.h"
#include "todo/reminderpanel/ReminderChipPopover.h"
#include "todo/reminderpanel/ReminderInlineCalendarPicker.h"
#include "todo/reminderpanel/ReminderPanelControls.h"

#include <QPointer>

#include <functional>

// One row of a chip's popover: icon, title and subtitle; the whole row is
// the click target.
class ReminderSuggestionRow final : public QAbstractButton {
    Q_OBJECT
public:
    ReminderSuggestionRow(const QString &systemName, const QString &title, const QString &subtitle,
                          QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QSize sizeHint() const override { return {200, 38}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_systemName;
    QString m_title;
    QString m_subtitle;
};

// The date or time chip of the new-reminder panel. It edits its owner's
// switch and value through the given accessors and only ever switches the
// value on. A click switches it on and opens a popover below it with quick
// choices ("今天", "明天", "本周末", "下周" and "自定义..." for a date; five
// times of day for a time); a choice writes the value and closes the
// popover. "自定义..." replaces the list by the month calendar, where a
// picked day keeps the popover open. Each opening starts at the list.
class ReminderDatePickerChip final : public ReminderChip {
    Q_OBJECT
public:
    enum class Components { date, hourAndMinute };
    struct Binding {
        std::function<bool()> isOn;
        std::function<void(bool)> setOn;
        std::function<QDateTime()> selection;
        std::function<void(QDateTime)> setSelection;
    };

    ReminderDatePickerChip(const QString &systemName, Components components, Binding binding,
                           const Calendar &calendar, QWidget *parent = nullptr);
    ~ReminderDatePickerChip() override;

    bool isDateChip() const { return m_components == Components::date; }
    // The texts shown while on and while off; the chip reads its switch.
    void setTitles(const QString &title, const QString &inactiveTitle);

    bool isShowingPicker() const { return m_isShowingPicker; }
    bool isShowingCustomPicker() const { return m_isShowingCustomPicker; }
    double popoverWidth() const;
    ReminderChipPopover *popover() const { return m_popover; }
    ReminderInlineCalendarPicker *calendarPicker() const { return m_calendarPicker; }
    QList<ReminderSuggestionRow *> rows() const { return m_rows; }

    // The click: on, and the list.
    void openPicker();
    void chooseDateSuggestion(int index);
    void chooseTimeSuggestion(int index);
    void showCustomPicker();
    void closePicker();

signals:
    void pickerStateChanged();

private:
    void refreshLook();
    void buildList();
    void setShowingPicker(bool showing);

    Components m_components;
    Binding m_binding;
    Calendar m_calendar;
    QString m_title;
    QString m_inactiveTitle;
    bool m_isShowingPicker = false;
    bool m_isShowingCustomPicker = false;
    QPointer<ReminderChipPopover> m_popover;
    QPointer<ReminderInlineCalendarPicker> m_calendarPicker;
    QList<ReminderSuggestionRow *> m_rows;
};
