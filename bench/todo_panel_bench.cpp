/*
 * Times a search over 5,000 generated to-dos at two depths. Both benchmarks build their rows
 * before the timed loop, so creating tasks is not measured. One calls the filter and grouping
 * functions directly; the other drives a list view through its query setter.
 */
#include <benchmark/benchmark.h>

#include <QDate>

#include "foundation/Calendar.h"
#include "foundation/Scheduler.h"
#include "todo/TodoTask.h"
#include "todo/panel/TodoListViews.h"
#include "todo/panel/TodoPanelLists.h"

// What one keystroke in the "全部待办" search costs with 5,000 to-dos: the
// filter and the grouping alone, and the whole page update (filter, group,
// lay out the painted rows and the header count). Goal: at most 2 ms.
namespace {

QList<TodoSchedulePreviewItem> rows(const Calendar &calendar)
{
    QList<TodoSchedulePreviewItem> items;
    const QDateTime base = calendar.startOfDay(QDate(2026, 3, 4));
    for (int i = 0; i < 5000; ++i) {
        TodoTask task;
        task.id = QUuid::createUuid();
        task.title = QStringLiteral("任务 %1 Quarterly Report 整理").arg(i);
        // Dates cycle through 60 days, from 20 before the base to 39 after: i = 0 gives 12
        // February, i = 59 gives 12 April.
        task.date = calendar.addDays(base, i % 60 - 20);
        if (i % 3)
            task.dueTime = task.date.addSecs(3600 * (i % 24));
        task.isCompleted = i % 7 == 0;
        task.createdAt = base;
        items.append(TodoSchedulePreviewItem::from(task, calendar));
    }
    return items;
}

void BM_TodoAllListFilterAndGroup(benchmark::State &state)
{
    const Calendar calendar;
    const auto items = rows(calendar);
    const QDateTime now = calendar.startOfDay(QDate(2026, 3, 4)).addSecs(36000);
    const QString query = QStringLiteral("report 1");
    for (auto _ : state) {
        const auto groups = todoGroupedItems(todoFilteredItems(items, false, query), now, calendar, 2);
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(BM_TodoAllListFilterAndGroup)->Unit(benchmark::kMicrosecond);

void BM_TodoAllListKeystroke(benchmark::State &state)
{
    // Declared before the view, so it is destroyed after it; 10:00 matches `now` in the benchmark
    // above.
    VirtualScheduler scheduler(true, QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
    const Calendar calendar;
    TodoAllListView view(rows(calendar), Qt::blue, [] {}, [](const TodoSchedulePreviewItem &, std::function<void(bool)>) {});
    view.resize(340, 520);
    bool flip = false;
    for (auto _ : state) {
        // Alternating the text makes each call a change of query, so the reported time averages
        // the two.
        view.setQuery(flip ? QStringLiteral("report") : QStringLiteral("report 1"));
        flip = !flip;
    }
}
BENCHMARK(BM_TodoAllListKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace
