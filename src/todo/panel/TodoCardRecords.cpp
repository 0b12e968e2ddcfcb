/*
 * Maps highlight colours to concrete colours and turns the draft of a new to-do into the request
 * used to create it. A stored raw text is first parsed to the enum, so both accent overloads end
 * in the same switch.
 */
#include "todo/panel/TodoCardRecords.h"

#include "kit/AppColor.h"
#include "todo/TodoCardSettings.h"

QColor TodoScheduleCardMetrics::selectedBlue()
{
    return AppColor::selectionBlue();
}

QColor todoAccentColor(TodoHighlightColor color)
{
    switch (color) {
    case TodoHighlightColor::blue:
        return TodoScheduleCardMetrics::selectedBlue();
    case TodoHighlightColor::purple:
        return QColor::fromRgbF(0.6f, 0.39f, 1.0f, 1.0f);
    case TodoHighlightColor::orange:
        return AppColor::alertOrange();
    case TodoHighlightColor::green:
        return QColor::fromRgbF(0.26f, 0.78f, 0.5f, 1.0f);
    }
    // Reached only by a value outside the four enumerators; the switch has no default branch.
    return TodoScheduleCardMetrics::selectedBlue();
}

QColor todoAccentColor(const QString &highlightColorRaw)
{
    return todoAccentColor(todoFromRawValue<TodoHighlightColor>(highlightColorRaw)
                               .value_or(TodoCardSettings::defaults().highlightColor));
}

TodoCardCreateDraft::TodoCardCreateDraft(const QDateTime &moment, const Calendar &calendar)
{
    date = calendar.startOfDay(moment);
    // Needs `date` to be set first: it is the fallback when the calendar gives no moment for 09:00
    // on that day.
    time = calendar.dateTime(calendar.day(moment), QTime(9, 0)).value_or(date);
}

QString TodoCardCreateDraft::tagsText() const
{
    // Built from the enums on each call, so it cannot lag behind them.
    return todoTagsText(category, priority);
}

ReminderCreationRequest TodoCardCreateDraft::reminderCreationRequest() const
{
    ReminderCreationRequest request;
    request.title = title;
    request.notes = note;
    request.hasDueDate = true;
    request.dueDate = date;
    request.hasDueTime = hasTime;
    request.dueTime = time;
    request.hasAlarm = hasReminder;
    request.location = QString();
    request.tagsText = tagsText();
    request.category = category;
    request.priority = priority;
    return request;
}
