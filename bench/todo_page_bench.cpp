#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>

#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "foundation/Calendar.h"
#include "foundation/Scheduler.h"
#include "todo/TodoViewModel.h"
#include "todo/page/TodoDateStripView.h"
#include "todo/page/TodoPageTexts.h"
#include "todo/page/TodoTaskListView.h"
#include "kit/settings/SettingsSectionCard.h"
#include "OffscreenScreens.h"
#include "PaintCounter.h"

// What the settings window's to-do page pays with 2,000 tasks.
// - One redraw's model work: the overview counts, the selected day's list
//   and its filter (the strip's 731 day cells are cached and rebuilt only
//   when tasks, selection or window change). Goal: at most 1 ms.
// - Rebuilding the day cells, for comparison (paid on a model change only).
// - One frame of the date strip while it scrolls, at device pixel ratio 2,
//   as the window pays it: the card's window on a screen of ratio 2, the
//   strip moved by a frame of its spring, then the repaint of what changed
//   into the window's backing store (window background and card under the
//   strip, then the strip over it). Goal: at most 4 ms.
// - The same frame when every card in view is new (after a jump, a count
//   or scheme change): each card's picture is drawn once.
// - Switching the day's task list between two days of 500 tasks each, as
//   the page shows it (in a scroll area of a regular window): the switch,
//   the layout and the frame that shows the new day.
// - A frame while the list is scrolled through after a switch.
// The offscreen platform gets two screens, at ratios 1 and 2.
namespace {

// Before QApplication exists (static initialisation of this executable).
const bool screensConfigured = [] { return configureOffscreenScreensAtRatios1And2("todo-page-bench"); }();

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

// The date card with its strip as the page builds it, at the width of a
// regular window, shown on the screen of ratio 2.
struct DateCard {
    VirtualScheduler scheduler {true, kNow};
    Calendar calendar;
    TodoViewModel model {kNow, calendar, tasks(calendar)};
    SettingsSectionCard card {std::nullopt, std::nullopt, std::nullopt};
    TodoDateStripView *strip = new TodoDateStripView(calendar);
    QString error;

    DateCard()
    {
        auto *holder = new QWidget;
        auto *line = new QVBoxLayout(holder);
        line->setContentsMargins(10, 10, 10, 10);
        line->addWidget(strip);
        card.addRow(holder);
        card.resize(760, 120);
        QScreen *screen = screenWithRatio(2);
        if (!screen) {
            error = QStringLiteral("no offscreen screen at device pixel ratio 2 (QT_QPA_PLATFORM set?)");
            return;
        }
        card.setScreen(screen);
        card.move(screen->geometry().topLeft() + QPoint(40, 40));
        card.show();
        const QDeadlineTimer deadline(2000);
        while (!qFuzzyCompare(strip->devicePixelRatioF(), 2.0) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!qFuzzyCompare(strip->devicePixelRatioF(), 2.0))
            error = QStringLiteral("the window did not reach the screen of ratio 2");
        strip->setDays(model.dayItems());
        QCoreApplication::processEvents();
    }
    // One frame: what changed painted again into the window.
    [[gnu::noinline]] void paintFrame()
    {
        card.repaint(QRect(strip->mapTo(&card, QPoint()), strip->size()));
    }
    // Moves the strip on by a frame of its spring, starting a new scroll of
    // three cards every quarter of a second.
    void nextFrame(double &t)
    {
        t += 1.0 / 60;
        scheduler.advance(1.0 / 60);
        if (t > 0.25) {
            t = 0;
            if (strip->scrollTarget() >= strip->maximumOffset())
                strip->scrollTo(0, false);
            strip->scrollTo(strip->scrollTarget() + 3 * TodoDateStripView::pitch, true);
        }
    }
};

void BM_TodoDateStripScrollFrame(benchmark::State &state)
{
    DateCard date;
    if (!date.error.isEmpty()) {
        state.SkipWithError(date.error.toUtf8().constData());
        return;
    }
    PaintCounter counter;
    date.strip->installEventFilter(&counter);
    double t = 0;
    for (auto _ : state) {
        date.nextFrame(t);
        date.paintFrame();
    }
    date.strip->removeEventFilter(&counter);
    state.counters["cards"] = date.strip->lastPaintedCardCount();
    state.counters["paints_per_frame"] = double(counter.paints) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["dpr"] = date.strip->devicePixelRatioF();
}
BENCHMARK(BM_TodoDateStripScrollFrame)->Unit(benchmark::kMicrosecond);

// The strip's own painting of that frame, over a frame cleared outside the
// timing.
void BM_TodoDateStripPaint(benchmark::State &state)
{
    DateCard date;
    QImage frame(date.strip->size() * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    double t = 0;
    for (auto _ : state) {
        date.nextFrame(t);
        state.PauseTiming();
        frame.fill(Qt::transparent);
        state.ResumeTiming();
        QPainter painter(&frame);
        date.strip->paintStrip(painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_TodoDateStripPaint)->Unit(benchmark::kMicrosecond);

void BM_TodoDateStripFrameOfNewCards(benchmark::State &state)
{
    DateCard date;
    if (!date.error.isEmpty()) {
        state.SkipWithError(date.error.toUtf8().constData());
        return;
    }
    QList<TodoDayItem> days = date.model.dayItems();
    double t = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // New counts everywhere: no card in view has a picture yet.
        for (TodoDayItem &day : days)
            ++day.taskCount;
        date.strip->setDays(days);
        state.ResumeTiming();
        date.nextFrame(t);
        date.paintFrame();
    }
}
BENCHMARK(BM_TodoDateStripFrameOfNewCards)->Unit(benchmark::kMicrosecond);

// Two days of 500 tasks each, half of them with a time or notes.
QList<TodoTask> busyDay(const Calendar &calendar, int offset)
{
    QList<TodoTask> day;
    const QDateTime date = calendar.addDays(calendar.startOfDay(kNow), offset);
    for (int i = 0; i < 500; ++i) {
        TodoTask task;
        task.id = QUuid::createUuid();
        task.reminderIdentifier = QStringLiteral("tasks/%1-%2").arg(offset).arg(i);
        task.title = QStringLiteral("任务 %1 季度报告整理").arg(i);
        task.notes = i % 4 ? QString() : QStringLiteral("#工作 带上资料");
        task.date = date;
        if (i % 3)
            task.dueTime = date.addSecs(3600 * (8 + i % 12));
        task.isCompleted = i % 5 == 0;
        task.createdAt = date;
        day.append(task);
    }
    return day;
}

// The list in the page's scroll area, 760 × 640 on the screen of ratio 1.
struct BusyList {
    VirtualScheduler scheduler {true, kNow};
    Calendar calendar;
    QScrollArea area;
    TodoTaskListView *list = new TodoTaskListView(calendar);
    QList<TodoTask> days[2] = {busyDay(calendar, 0), busyDay(calendar, 1)};
    int shown = 0;

    BusyList()
    {
        area.setWidgetResizable(true);
        area.setWidget(list);
        area.resize(760, 640);
        if (QScreen *screen = screenWithRatio(1))
            area.setScreen(screen);
        area.show();
        list->setDay(days[0], {});
        QCoreApplication::processEvents();
    }
    // The other day, laid out and shown (the rows it replaces deleted).
    [[gnu::noinline]] void switchDay()
    {
        shown = 1 - shown;
        list->setDay(days[shown], {});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        area.viewport()->repaint();
    }
};

void BM_TodoPageDaySwitch(benchmark::State &state)
{
    BusyList busy;
    for (auto _ : state)
        busy.switchDay();
    state.counters["rows_built"] = double(busy.list->rows().size());
}
BENCHMARK(BM_TodoPageDaySwitch)->Unit(benchmark::kMillisecond);

// The same switch after the day shown has been looked at long enough for
// all of its rows to be built (the frames that build them not timed).
void BM_TodoPageDaySwitchFromAWholeDay(benchmark::State &state)
{
    BusyList busy;
    for (auto _ : state) {
        state.PauseTiming();
        for (int frame = 0; frame < 600 && busy.list->rows().size() < busy.days[busy.shown].size(); ++frame) {
            busy.scheduler.advance(1.0 / 60);
            QCoreApplication::processEvents();
        }
        state.ResumeTiming();
        busy.switchDay();
    }
}
BENCHMARK(BM_TodoPageDaySwitchFromAWholeDay)->Unit(benchmark::kMillisecond);

// A frame of scrolling down a day just switched to: the clock moves on a
// frame (whatever waits for a frame runs), the view moves by 40 and is
// drawn.
void BM_TodoPageScrollFrameAfterSwitch(benchmark::State &state)
{
    BusyList busy;
    int frames = 0;
    for (auto _ : state) {
        if (frames++ % 60 == 0) {
            state.PauseTiming();
            busy.switchDay();
            busy.area.verticalScrollBar()->setValue(0);
            state.ResumeTiming();
        }
        busy.scheduler.advance(1.0 / 60);
        QScrollBar *bar = busy.area.verticalScrollBar();
        bar->setValue(bar->value() + 40);
        QCoreApplication::processEvents();
        busy.area.viewport()->repaint();
    }
}
BENCHMARK(BM_TodoPageScrollFrameAfterSwitch)->Unit(benchmark::kMicrosecond);

} // namespace
