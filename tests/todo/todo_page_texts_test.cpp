/*
 * Pins the Chinese texts and the plain functions behind the to-do page: dates, counts and
 * subtitles, filtering, and the step from a draft to a creation request. No widget or store is
 * involved; each test passes in its tasks, its calendar and, where needed, the present moment. The
 * calendar is Shanghai's, so the results do not depend on the machine's time zone.
 */
#include <gtest/gtest.h>

#include "todo/page/TodoPageTexts.h"
#include "todo/todo_support.h"

namespace {

// A task due at 9 on the given day. The search for "09" further down relies on that hour.
TodoTask task(const QString &title, QDate day, bool completed = false)
{
    TodoTask t = makeTask(title, day, 9);
    t.isCompleted = completed;
    return t;
}

TEST(TodoPageTextsTest, FixedChineseDateForms)
{
    const Calendar cal = shanghaiCalendar();
    // A day, month, hour and minute of one digit each, which shows where zeros are added: "3月5日"
    // has none, "07:04" has both.
    const QDateTime thursday = shanghaiTime(2026, 3, 5, 7, 4);
    EXPECT_EQ(TodoPageText::monthHeader(thursday, cal), "2026年 3月");
    EXPECT_EQ(TodoPageText::shortDate(thursday, cal), "3月5日");
    EXPECT_EQ(TodoPageText::weekday(thursday, cal), "周四");
    EXPECT_EQ(TodoPageText::narrowWeekday(shanghaiTime(2026, 3, 8), cal), "日");
    EXPECT_EQ(TodoPageText::dayNumber(thursday, cal), "5");
    EXPECT_EQ(TodoPageText::time(thursday, cal), "07:04");
    // A moment given in another zone is written in the calendar's zone.
    EXPECT_EQ(TodoPageText::time(QDateTime(QDate(2026, 3, 5), QTime(0, 30), Qt::UTC), cal), "08:30");
}

TEST(TodoPageTextsTest, OverviewCountsAndTexts)
{
    const Calendar cal = shanghaiCalendar();
    const QDateTime now = shanghaiTime(2026, 3, 5, 10, 0);
    struct Case {
        int total;
        int completed;
        QString value;
        QString detail;
        QString subtitle;
    };
    // The rates are rounded to whole percent: 1 of 3 is 33.3 and gives 33, 2 of 3 is 66.7 and
    // gives 67. A day without tasks shows "0" and no rate, and a finished day gets a subtitle of
    // its own.
    const Case cases[] = {
        {0, 0, "0", "当天暂无安排", "当天还没有安排待办任务"},
        {5, 2, "2/5", "完成率 40%", "共 5 项，还有 3 项待完成"},
        {4, 4, "4/4", "完成率 100%", "当日 4 项任务已全部完成"},
        {3, 1, "1/3", "完成率 33%", "共 3 项，还有 2 项待完成"},
        {3, 2, "2/3", "完成率 67%", "共 3 项，还有 1 项待完成"},
        {8, 1, "1/8", "完成率 13%", "共 8 项，还有 7 项待完成"}, // 12.5 rounds away from zero
    };
    for (const Case &c : cases) {
        // The first `completed` tasks are done and the rest pending. The same list then serves as
        // all tasks and as the selected day's.
        QList<TodoTask> day;
        for (int i = 0; i < c.total; ++i)
            day << task(QString::number(i), QDate(2026, 3, 6), i < c.completed);
        const TodoPageOverview o = TodoPageOverview::make(day, day, shanghaiTime(2026, 3, 6), now, cal);
        EXPECT_EQ(o.completedValue(), c.value);
        EXPECT_EQ(o.completedDetail(), c.detail);
        EXPECT_EQ(o.taskListSubtitle(), c.subtitle);
    }

    // Card 1 counts today's pending tasks only; card 2 every pending task.
    const QList<TodoTask> all {task("t1", QDate(2026, 3, 5)), task("t2", QDate(2026, 3, 5), true),
                               task("t3", QDate(2026, 3, 9)), task("t4", QDate(2026, 2, 1), true)};
    // The selected day's list is empty here, which shows that the first two counts come from the
    // full list.
    const TodoPageOverview o = TodoPageOverview::make(all, {}, shanghaiTime(2026, 3, 9), now, cal);
    // t1 is the one pending task of today, since t2 is done. The count of all pending tasks adds
    // t3 on 9 March and leaves out t4, which is done.
    EXPECT_EQ(o.todayPendingCount, 1);
    EXPECT_EQ(o.inProgressCount, 2);
    EXPECT_FALSE(o.selectedIsToday);
    EXPECT_EQ(o.todayDetail(), "点按跳转今天");
    // The flag decides the wording and not the date: both calls pass 5 March.
    EXPECT_EQ(todoTaskListTitle(false, shanghaiTime(2026, 3, 5), cal), "3月5日 待办");
    EXPECT_EQ(todoTaskListTitle(true, shanghaiTime(2026, 3, 5), cal), "今日待办");
    EXPECT_EQ(todoSelectedDateSummary(false, shanghaiTime(2026, 3, 5), cal), "3月5日 · 周四");
    EXPECT_EQ(todoSelectedDateSummary(true, shanghaiTime(2026, 3, 5), cal), "今天 · 周四");
}

TEST(TodoPageTextsTest, FilterAndSearch)
{
    // Each task can be found through a different field: a by its title, b by its notes, c by its
    // location.
    TodoTask a = task("buy milk", QDate(2026, 3, 5));
    TodoTask b = task("会议", QDate(2026, 3, 5), true);
    b.notes = QStringLiteral("带上 Laptop");
    TodoTask c = task("跑步", QDate(2026, 3, 5));
    c.location = QStringLiteral("Central Park");
    const QList<TodoTask> day {a, b, c};
    auto titles = [](const QList<TodoTask> &rows) {
        QStringList out;
        for (const TodoTask &t : rows)
            out << t.title;
        return out.join(u',');
    };
    struct Case {
        QString query;
        TodoTaskFilter filter;
        QString rows;
    };
    // A query of blanks counts as none, letter case does not matter and the order of the day is
    // kept. Query and filter must both hold: "park" finds just c, which is pending, so with the
    // completed filter nothing is left.
    const Case cases[] = {
        {"", TodoTaskFilter::all, "buy milk,会议,跑步"},
        {"  \n ", TodoTaskFilter::all, "buy milk,会议,跑步"},
        {"MILK", TodoTaskFilter::all, "buy milk"},
        {"laptop", TodoTaskFilter::all, "会议"},
        {"park", TodoTaskFilter::all, "跑步"},
        {"", TodoTaskFilter::pending, "buy milk,跑步"},
        {"", TodoTaskFilter::completed, "会议"},
        {"park", TodoTaskFilter::completed, ""},
        {"09", TodoTaskFilter::all, ""}, // the time is not searched
    };
    for (const Case &cs : cases)
        EXPECT_EQ(titles(todoFilteredTasks(day, cs.query, cs.filter)), cs.rows) << cs.query.toStdString();
}

TEST(TodoPageTextsTest, DraftBecomesARequest)
{
    TodoTaskDraft d;
    // The blanks around the title are there on purpose: the request is expected to carry them
    // unchanged.
    d.title = QStringLiteral(" 写周报 ");
    d.notes = QStringLiteral("n");
    d.date = shanghaiTime(2026, 3, 5);
    d.location = QStringLiteral("办公室");
    d.hasAlarm = true;
    struct Case {
        TodoCategory category;
        TodoPriority priority;
        QString tags;
    };
    // The category's word comes first, then the priority's; "none" and "normal" add nothing. A
    // category and a priority that are both important give the word twice, while one alone gives
    // "重要" whichever it was, so the text cannot say which was picked.
    const Case cases[] = {{TodoCategory::work, TodoPriority::urgent, "工作 紧急"},
                          {TodoCategory::none, TodoPriority::normal, ""},
                          {TodoCategory::important, TodoPriority::important, "重要 重要"},
                          {TodoCategory::none, TodoPriority::important, "重要"},
                          {TodoCategory::study, TodoPriority::normal, "学习"}};
    for (const Case &c : cases) {
        d.category = c.category;
        d.priority = c.priority;
        const ReminderCreationRequest request = todoReminderCreationRequest(d);
        EXPECT_EQ(request.tagsText, c.tags);
        // What was picked travels along, so a single "重要" reads back as made.
        EXPECT_EQ(request.category, c.category);
        EXPECT_EQ(request.priority, c.priority);
    }
    // The draft still has no due time. The request marks that with hasDueTime and fills the time
    // with the day, so a reader has to look at the flag first.
    ReminderCreationRequest r = todoReminderCreationRequest(d);
    EXPECT_EQ(r.title, " 写周报 ");
    EXPECT_TRUE(r.hasDueDate);
    EXPECT_FALSE(r.hasDueTime);
    EXPECT_EQ(r.dueTime, d.date) << "no time: the day stands in";
    EXPECT_TRUE(r.hasAlarm);
    EXPECT_EQ(r.location, "办公室");
    // With a time set, the flag turns true and the time replaces the day that stood in for it.
    d.dueTime = shanghaiTime(2026, 3, 5, 17, 0);
    r = todoReminderCreationRequest(d);
    EXPECT_TRUE(r.hasDueDate);
    EXPECT_TRUE(r.hasDueTime);
    EXPECT_EQ(r.dueTime, shanghaiTime(2026, 3, 5, 17, 0));
}

} // namespace
