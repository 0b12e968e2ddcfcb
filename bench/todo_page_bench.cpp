#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "foundation/Calendar.h"
#include "foundation/Scheduler.h"
#include "todo/TodoViewModel.h"
#include "todo/page/TodoDateStripView.h"
#include "todo/page/TodoPageTexts.h"

// What the settings window's to-do page pays with 2,000 tasks.
// - One redraw's model work: the overview counts, the selected day's list
//   and its filter (the strip's 731 day cells are cached and rebuilt only
//   when tasks, selection or window change). Goal: at most 1 ms.
// - Rebuilding the day cells, for comparison (paid on a model change only).
// - One frame of the date strip while it scrolls, at scale 2: only the
//   visible cards are drawn (the frame is cleared outside the timing).
//   Goal: at most 4 ms.
namespace {

const QDateTime kNow(QDate(2026, 3, 4), QTime(10, 0));

QList<TodoTask> tasks(const Calendar &calendar)
{
    QList<TodoTask> list;
    const QDateTime base = calendar.startOfDay(kNow);
    for (int i = 0; i < 2000; ++i) {
        TodoTask task;
        task.id = QUuid::createUuid();
        task.reminderIdentifier = QStringLiteral("tasks/%1").arg(i);
        task.title = QStringLiteral("任务 %1 季度报告整理").arg(i);
        task.notes = i % 4 ? QString() : QStringLiteral("#工作 带上资料");
        task.date = calendar.addDays(base, i % 200 - 100);
        if (i % 3)
            task.dueTime = task.date.addSecs(3600 * (8 + i % 12));
        task.isCompleted = i % 5 == 0;
        task.createdAt = base;
        list.append(task);
    }
    return list;
}

void BM_TodoPageRedrawModelWork(benchmark::State &state)
{
    VirtualScheduler scheduler(true, kNow);
    const Calendar calendar;
    TodoViewModel model(kNow, calendar, tasks(calendar));
    for (auto _ : state) {
        const QList<TodoTask> day = model.selectedTasks();
        const TodoPageOverview overview = TodoPageOverview::make(model.tasks(), day, model.selectedDate(), kNow, calendar);
        const QList<TodoTask> rows = todoFilteredTasks(day, QStringLiteral("报告"), TodoTaskFilter::all);
        benchmark::DoNotOptimize(overview);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_TodoPageRedrawModelWork)->Unit(benchmark::kMicrosecond);

void BM_TodoPageDayCellsRebuild(benchmark::State &state)
{
    VirtualScheduler scheduler(true, kNow);
    const Calendar calendar;
    TodoViewModel model(kNow, calendar, tasks(calendar));
    for (auto _ : state)
        benchmark::DoNotOptimize(model.dayItems());
}
BENCHMARK(BM_TodoPageDayCellsRebuild)->Unit(benchmark::kMicrosecond);

void BM_TodoDateStripScrollFrame(benchmark::State &state)
{
    VirtualScheduler scheduler(true, kNow);
    const Calendar calendar;
    TodoViewModel model(kNow, calendar, tasks(calendar));
    TodoDateStripView strip(calendar);
    strip.resize(720, int(TodoDateStripView::cardHeight));
    strip.setDays(model.dayItems());
    QImage frame(QSize(720, int(TodoDateStripView::cardHeight)) * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    double t = 0;
    for (auto _ : state) {
        // The strip mid-scroll: a new offset each frame.
        t += 1.0 / 60;
        scheduler.advance(1.0 / 60);
        // Clearing the frame is the window's work, not the strip's.
        state.PauseTiming();
        frame.fill(Qt::transparent);
        state.ResumeTiming();
        QPainter painter(&frame);
        strip.paintStrip(painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
        if (t > 0.25) {
            t = 0;
            if (strip.scrollTarget() >= strip.maximumOffset())
                strip.scrollTo(0, false);
            strip.scrollTo(strip.scrollTarget() + 3 * TodoDateStripView::pitch, true);
        }
    }
}
BENCHMARK(BM_TodoDateStripScrollFrame)->Unit(benchmark::kMicrosecond);

} // namespace
