/*
 * Checks the values behind the to-do card: the draft of a new to-do, the request made from it, the
 * accent colour for a stored name and the time text of a row. A draft is built from a moment and a
 * calendar, which fix its day and its suggested time; the fields set afterwards are carried into
 * the reminder request. The cases lean on time zone changes, unknown names and absent times, where
 * a simpler calculation would go wrong.
 */
#include "todo/panel/TodoCardRecords.h"

#include "todo_support.h"

#include <gtest/gtest.h>

namespace {

// A wall-clock moment in a named zone; the test joins the three parts into one QDateTime.
struct DraftCase {
    const char *zone;
    QDate day;
    QTime at;
};

TEST(TodoCardCreateDraft, AnyMomentOfADayGivesItsStartAndNineOClock)
{
    // 8 March 2026 is the spring-forward day in New York (02:00 → 03:00);
    // 1 November 2026 repeats 01:00-02:00.
    const DraftCase cases[] = {
        {"Asia/Shanghai", QDate(2026, 3, 2), QTime(0, 0)},
        {"Asia/Shanghai", QDate(2026, 3, 2), QTime(13, 37)},
        {"Asia/Shanghai", QDate(2026, 3, 2), QTime(23, 59)},
        {"America/New_York", QDate(2026, 3, 8), QTime(0, 0)},
        {"America/New_York", QDate(2026, 3, 8), QTime(13, 37)},
        {"America/New_York", QDate(2026, 3, 8), QTime(23, 59)},
        {"America/New_York", QDate(2026, 11, 1), QTime(1, 30)},
        {"America/Sao_Paulo", QDate(2018, 11, 4), QTime(12, 0)}, // a day without a midnight
    };
    for (const auto &c : cases) {
        const QTimeZone zone{QByteArray(c.zone)};
        const Calendar calendar(zone);
        const QDateTime moment(c.day, c.at, zone);
        const TodoCardCreateDraft draft(moment, calendar);
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.zone, c.day.toString(Qt::ISODate), c.at.toString()).toStdString());
        EXPECT_EQ(calendar.day(draft.date), c.day);
        // Compared with the calendar's start of day rather than with 00:00, since in São Paulo on
        // 4 November 2018 the clocks went from 00:00 to 01:00 and the day began at 01:00.
        EXPECT_EQ(draft.date, calendar.startOfDay(c.day));
        EXPECT_EQ(calendar.day(draft.time), c.day);
        // Nine o'clock is a wall-clock time, not nine hours after the day starts. In New York,
        // adding nine hours would give 10:00 on 8 March and 08:00 on 1 November.
        EXPECT_EQ(calendar.timeOfDay(draft.time), QTime(9, 0));
        EXPECT_TRUE(draft.title.isEmpty());
        EXPECT_TRUE(draft.note.isEmpty());
        // The draft already holds 09:00 as its time, but the flag stays off until a time is asked
        // for.
        EXPECT_FALSE(draft.hasTime);
        EXPECT_FALSE(draft.hasReminder);
        EXPECT_EQ(draft.category, TodoCategory::none);
        EXPECT_EQ(draft.priority, TodoPriority::normal);
    }
}

TEST(TodoCardCreateDraft, TagWordsFollowCategoryThenPriority)
{
    // The category word comes first, then the priority word, with a space between. A category of
    // none and a normal priority add no word, so one of them alone leaves no stray space and both
    // give an empty text. Equal words are not merged.
    const struct {
        TodoCategory category;
        TodoPriority priority;
        const char *tags;
    } cases[] = {
        {TodoCategory::work, TodoPriority::normal, "工作"},
        {TodoCategory::none, TodoPriority::urgent, "紧急"},
        {TodoCategory::study, TodoPriority::important, "学习 重要"},
        {TodoCategory::important, TodoPriority::important, "重要 重要"},
        {TodoCategory::none, TodoPriority::normal, ""},
        {TodoCategory::life, TodoPriority::urgent, "生活 紧急"},
    };
    for (const auto &c : cases) {
        TodoCardCreateDraft draft(shanghaiTime(2026, 3, 2, 10), shanghaiCalendar());
        draft.category = c.category;
        draft.priority = c.priority;
        const ReminderCreationRequest request = draft.reminderCreationRequest();
        EXPECT_EQ(request.tagsText, QString::fromUtf8(c.tags));
        // What was picked travels along, so a single "重要" reads back as made.
        EXPECT_EQ(request.category, c.category);
        EXPECT_EQ(request.priority, c.priority);
    }
}

TEST(TodoCardCreateDraft, RequestAlwaysHasADueDateAndTheTimeOnlyWhenAsked)
{
    TodoCardCreateDraft draft(shanghaiTime(2026, 3, 2, 10), shanghaiCalendar());
    draft.title = QStringLiteral("  交报告 ");
    draft.note = QStringLiteral("第二版");
    draft.hasReminder = true;
    ReminderCreationRequest request = draft.reminderCreationRequest();
    // The title is passed on untrimmed, with its spaces at both ends.
    EXPECT_EQ(request.title, QStringLiteral("  交报告 "));
    EXPECT_EQ(request.notes, QStringLiteral("第二版"));
    EXPECT_TRUE(request.hasDueDate);
    // The draft was made at 10:00, yet the due date is the start of the day and the due time is
    // the draft's nine o'clock.
    EXPECT_EQ(request.dueDate, shanghaiTime(2026, 3, 2));
    EXPECT_FALSE(request.hasDueTime);
    EXPECT_EQ(request.dueTime, shanghaiTime(2026, 3, 2, 9)); // passed along anyway
    // The alarm follows the reminder flag and does not depend on a time having been chosen.
    EXPECT_TRUE(request.hasAlarm);
    EXPECT_TRUE(request.location.isEmpty());
    draft.hasTime = true;
    EXPECT_TRUE(draft.reminderCreationRequest().hasDueTime);
}

TEST(TodoCardRecords, AccentColourByStoredText)
{
    // Names are matched exactly. An unknown name, an empty one and "Blue" with a capital all fall
    // back to the same colour as "blue".
    const struct {
        const char *raw;
        QColor color;
    } cases[] = {
        {"blue", QColor::fromRgbF(0.06f, 0.43f, 1.0f)},
        {"purple", QColor::fromRgbF(0.6f, 0.39f, 1.0f)},
        {"orange", QColor::fromRgbF(1.0f, 0.55f, 0.18f)},
        {"green", QColor::fromRgbF(0.26f, 0.78f, 0.5f)},
        {"magenta", QColor::fromRgbF(0.06f, 0.43f, 1.0f)},
        {"", QColor::fromRgbF(0.06f, 0.43f, 1.0f)},
        {"Blue", QColor::fromRgbF(0.06f, 0.43f, 1.0f)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(todoAccentColor(QString::fromUtf8(c.raw)), c.color) << c.raw;
    EXPECT_EQ(TodoScheduleCardMetrics::selectedBlue().alphaF(), 1.0f);
}

TEST(TodoCardRecords, RowTimeIsTwoDigitHourAndMinuteOrEmpty)
{
    const Calendar calendar = shanghaiCalendar();
    // An hour of -1 gives an empty text, while midnight must still read "00:00"; treating hour
    // zero as no time would lose it.
    const struct {
        int hour;
        int minute;
        const char *time;
    } cases[] = {{9, 5, "09:05"}, {-1, 0, ""}, {23, 59, "23:59"}, {0, 0, "00:00"}};
    for (const auto &c : cases) {
        TodoTask task = makeTask(QStringLiteral("t"), QDate(2026, 3, 2), c.hour, c.minute);
        // Set by hand before the conversion, so the check below shows that the identifier is
        // carried over.
        task.reminderIdentifier = QStringLiteral("r-1");
        const auto row = TodoSchedulePreviewItem::from(task, calendar);
        EXPECT_EQ(row.time, QString::fromUtf8(c.time));
        EXPECT_EQ(row.id, task.id);
        EXPECT_EQ(row.reminderIdentifier, task.reminderIdentifier);
        EXPECT_EQ(row.date, task.date);
    }
}

} // namespace
