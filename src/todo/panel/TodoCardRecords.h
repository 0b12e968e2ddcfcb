#pragma once

#include "foundation/Calendar.h"
#include "todo/ReminderProvider.h"
#include "todo/TodoTask.h"

#include <QColor>
#include <QDateTime>
#include <QString>

// The small records the to-do card and its floating panel share: the card's
// selection blue, the accent colour of a highlight colour, one day of the
// card's date strip and the draft of a new to-do. Rows of the lists come from
// TodoSchedulePreviewItem::from (todo/TodoTask.h). Plain values.

namespace TodoScheduleCardMetrics {
// The card's blue accent, sRGB (0.06, 0.43, 1.0), opaque.
QColor selectedBlue();
} // namespace TodoScheduleCardMetrics

// The accent colour of a highlight colour.
QColor todoAccentColor(TodoHighlightColor color);
// The accent colour of a stored raw text; a text naming no colour gives blue.
QColor todoAccentColor(const QString &highlightColorRaw);

// What a row of the card's list or of the panel's all page says, in the
// alert orange, when its completion was not written.
inline constexpr const char *todoCompletionFailedText = "未能完成，任务未更改";
// How long it says so.
inline constexpr double todoCompletionFailedNoteDuration = 4;

// One day of the card's date strip; identified by `date`.
struct TodoDateOption {
    QDateTime date; // start of day
    QString weekday;
    QString day; // day of the month without a leading zero
    bool isSelected = false;
    friend bool operator==(const TodoDateOption &, const TodoDateOption &) = default;
};

// The new to-do being composed on the panel's create page.
struct TodoCardCreateDraft {
    QString title;
    QDateTime date; // start of day
    bool hasTime = false;
    QDateTime time; // time of day on `date`
    TodoCategory category = TodoCategory::none;
    TodoPriority priority = TodoPriority::normal;
    QString note;
    bool hasReminder = false;

    TodoCardCreateDraft() = default;
    // The draft for a new to-do on the day of `date`: empty texts, the start
    // of the day, 09:00 of that day as the (unused) time, no category, normal
    // priority, no alarm.
    TodoCardCreateDraft(const QDateTime &date, const Calendar &calendar);

    // The category's tag word, then the priority's ("重要", "紧急"), absent
    // words skipped, joined by one space.
    QString tagsText() const;
    // The reminder request for this draft: always with a due date, a due time
    // only when `hasTime` (the time is passed along either way).
    ReminderCreationRequest reminderCreationRequest() const;

    friend bool operator==(const TodoCardCreateDraft &, const TodoCardCreateDraft &) = default;
};
