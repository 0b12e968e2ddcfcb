#pragma once

#include "foundation/Calendar.h"
#include "todo/TodoTask.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

// Everything the new-task sheet holds, without any widget: the texts, the
// category, priority, alarm and location, and the date and time entry of
// five numeric fields (year, month, day, hour, minute) with four preset
// times and a custom one. Typed text is filtered and capped as it arrives,
// the arrow keys step the focused field, `date` and `customTime` follow the
// fields whenever they form a valid value, and `draft()` is what saving
// hands to the page. The sheet's widgets bind to it; `changed()` fires after
// every change. Main thread only.
class NewTodoSheetState final : public QObject {
    Q_OBJECT
public:
    enum class TimeOption { morning, noon, afternoon, evening, custom };
    enum class NumericField { year, month, day, hour, minute };

    static const QList<TimeOption> &presets(); // morning, noon, afternoon, evening
    static QString title(TimeOption option);    // "上午", "中午", "下午", "晚上", "自定义"
    static int presetHour(TimeOption option);   // 9, 12, 17, 21; -1 for custom

    NewTodoSheetState(const QDateTime &initialDate, Calendar calendar = Calendar::current(),
                      QObject *parent = nullptr);

    // ---- plain fields -------------------------------------------------------------------
    const QString &title() const { return m_title; }
    const QString &notes() const { return m_notes; }
    const QString &location() const { return m_location; }
    TodoCategory category() const { return m_category; }
    TodoPriority priority() const { return m_priority; }
    bool hasAlarm() const { return m_hasAlarm; }
    void setTitle(const QString &text);
    void setNotes(const QString &text);
    void setLocation(const QString &text);
    void setCategory(TodoCategory category);
    void setPriority(TodoPriority priority);
    void setHasAlarm(bool on);

    // ---- date and time ------------------------------------------------------------------
    const QDateTime &date() const { return m_date; }
    const QDateTime &customTime() const { return m_customTime; }
    TimeOption selectedTimeOption() const { return m_timeOption; }
    QString numericText(NumericField field) const;
    // A field's whole new text as typed: filtered, capped, then followed up.
    void setNumericText(NumericField field, const QString &typed);
    std::optional<NumericField> focusedNumericField() const { return m_focused; }
    void setFocusedNumericField(std::optional<NumericField> field);
    // A preset clears the numeric focus and sets the hour and minute texts;
    // custom only selects (texts, custom time and focus stay).
    void chooseTimeOption(TimeOption option);
    // +1 (Up) or -1 (Down) on the focused field, clamped, no wrap-around;
    // false when no numeric field has focus (the key is not ours).
    bool stepFocusedNumericField(int delta);

    std::optional<QString> dateValidationMessage() const; // "请输入有效日期"
    std::optional<QString> timeValidationMessage() const; // "请输入有效时间", custom only
    bool canSave() const;
    // The due time saving uses; always present.
    QDateTime resolvedDueTime() const;
    TodoTaskDraft draft() const;

    const Calendar &calendar() const { return m_calendar; }

signals:
    void changed();
    // The numeric focus was cleared or moved by the state (a preset).
    void focusedNumericFieldChanged();

private:
    QDateTime presetTime(int hour) const;
    void clampDayToSelectedMonth();
    void updateDateFromSegments();
    void updateCustomTimeFromSegments();
    void syncTimeText(TimeOption option);
    void store(NumericField field, const QString &text);

    Calendar m_calendar;
    QString m_title;
    QString m_notes;
    QString m_location;
    TodoCategory m_category = TodoCategory::none;
    TodoPriority m_priority = TodoPriority::normal;
    bool m_hasAlarm = false;
    QDateTime m_date;
    QString m_yearText;
    QString m_monthText;
    QString m_dayText;
    TimeOption m_timeOption = TimeOption::morning;
    QDateTime m_customTime;
    QString m_hourText = QStringLiteral("09");
    QString m_minuteText = QStringLiteral("00");
    std::optional<NumericField> m_focused;
};
