#include <benchmark/benchmark.h>

#include <QDate>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "foundation/Calendar.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/IslandPanelWindow.h"
#include "platform/testing/FakeScreenSource.h"
#include "todo/TodoTask.h"
#include "todo/card/TodoListPreviewView.h"
#include "todo/card/TodoScheduleCardView.h"
#include "todo/panel/TodoFloatingPanelPresenter.h"

// What the to-do card costs with 5,000 to-dos in the reminders:
// - one recomputation of the card (date options, the day's selection and
//   sort, the rows and the list's footer) as it runs on every change of the
//   list, the day or a setting; goal: at most 1 ms;
// - opening the floating panel: present (window, root view, menu) up to the
//   first painted frame of its content; goal: at most 30 ms.
namespace {

QList<TodoTask> tasks(const Calendar &calendar, const QDateTime &today)
{
    QList<TodoTask> result;
    for (int i = 0; i < 5000; ++i) {
        TodoTask task;
        task.id = QUuid::createUuid();
        task.reminderIdentifier = QStringLiteral("tasks/%1").arg(i);
        task.title = QStringLiteral("任务 %1 整理季度报告").arg(i);
        task.date = calendar.addDays(today, i % 120 - 40);
        if (i % 3)
            task.dueTime = task.date.addSecs(3600 * (i % 24));
        task.isCompleted = i % 7 == 0;
        task.priority = TodoPriority(i % 3);
        task.createdAt = today.addSecs(-i);
        result.append(task);
    }
    return result;
}

void BM_TodoCardRecompute(benchmark::State &state)
{
    VirtualScheduler scheduler(true, QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    FakeScreenSource screens({FakeScreenSource::plainScreen()});
    TodoFloatingPanelPresenter presenter({&screens, nullptr, &defaults});
    const Calendar calendar;
    TodoScheduleCardView card(calendar, {}, &presenter, &defaults);
    card.resize(300, 140);
    card.setTasks(tasks(calendar, calendar.startOfDay(scheduler.wallClock())));
    for (auto _ : state) {
        card.refresh();
        benchmark::DoNotOptimize(card.list()->footerText());
    }
}
BENCHMARK(BM_TodoCardRecompute)->Unit(benchmark::kMicrosecond);

void BM_TodoPanelPresentToFirstFrame(benchmark::State &state)
{
    VirtualScheduler scheduler(true, QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    FakeScreenSource screens({FakeScreenSource::plainScreen()});
    TodoFloatingPanelPresenter presenter({&screens, nullptr, &defaults});
    const Calendar calendar;
    const QDateTime today = calendar.startOfDay(scheduler.wallClock());
    const QList<TodoTask> list = tasks(calendar, today);
    QImage frame(228, 480, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    for (auto _ : state) {
        TodoFloatingPanelRequest request;
        request.anchor = {700, 850};
        request.tasks = list;
        request.selectedDate = today;
        request.calendar = calendar;
        request.cardSize = {300, 140};
        presenter.present(std::move(request));
        frame.fill(Qt::transparent);
        presenter.rootView()->render(&frame);
        state.PauseTiming();
        presenter.close();
        scheduler.advance(0.1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TodoPanelPresentToFirstFrame)->Unit(benchmark::kMillisecond);

} // namespace
