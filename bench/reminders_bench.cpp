/*
 * Measures the reminder store against real iCalendar files in temporary folders. The first three
 * benchmarks share one folder, built on first use; the load and change cases fill a page model
 * through a helper that runs the event loop until the tasks arrive. The change case rewrites one
 * file of that folder in place, so the count stays at 2,000. The repeat rule case uses a folder of
 * its own and times the completing call apart from the wait for its search.
 */
#include "foundation/WorkThreads.h"
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include "foundation/Scheduler.h"
#include "platform/linux/ICalReminderStore.h"
#include "todo/ReminderProvider.h"
#include "todo/TodoViewModel.h"

// What the user pays for the reminders folder: loading 2,000 task files into
// the to-do page's model (in total and on the main thread), one change made
// by another program until the model holds it (the 0.25 s settle excluded),
// and todoman listing the same folder for comparison. And completing a task
// whose repeat rule never occurs (or occurs only years away): the main
// thread's share (goal: at most 50 ms) and the time until the search for
// the next occurrence has answered.
namespace {

// Builds one task with CRLF line ends, as iCalendar requires. Every third task is due on a whole
// day, the others at a UTC time.
QByteArray taskFile(int i)
{
    const QByteArray n = QByteArray::number(i);
    // Stays within 10 to 27, so the day has two digits without padding and exists in July.
    const QByteArray day = QByteArray::number(10 + i % 18);
    // Task 18 gives the date 20260710; task 7 gives 20260717T073000Z. The hour is one digit behind
    // a written zero, so it runs from 00 to 09.
    const QByteArray due = i % 3 == 0 ? QByteArray("DUE;VALUE=DATE:202607" + day + "\r\n")
                                      : QByteArray("DUE:202607" + day + "T0" + QByteArray::number(i % 10) + "3000Z\r\n");
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VTODO\r\nUID:task-" + n
        + "\r\nSUMMARY:任务 " + n + " 整理季度报告\r\nDESCRIPTION:备注 " + n + "\\n#工作 #重要\r\n" + due
        + "STATUS:NEEDS-ACTION\r\nCREATED:20260601T000000Z\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
          "DESCRIPTION:任务\r\nTRIGGER;RELATED=END:PT0S\r\nEND:VALARM\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
}

struct Folder {
    QTemporaryDir dir;
    QString root;
    Folder()
    {
        root = dir.path() + "/reminders";
        QDir().mkpath(root + "/tasks");
        for (int i = 0; i < 2000; ++i) {
            QFile f(root + QStringLiteral("/tasks/task-%1.ics").arg(i));
            f.open(QIODevice::WriteOnly);
            f.write(taskFile(i));
        }
        QDir().mkpath(dir.path() + "/todoman/todoman");
        QFile config(dir.path() + "/todoman/todoman/config.py");
        config.open(QIODevice::WriteOnly);
        // The two-argument arg call fills %1 and %2 in one pass, so a percent sign in a path is
        // not expanded again. The date and time patterns survive because no digit follows their
        // percent signs.
        config.write(QStringLiteral("path = \"%1/*\"\ndate_format = \"%Y-%m-%d\"\ntime_format = \"%H:%M\"\n"
                                    "cache_path = \"%2/cache.sqlite3\"\n")
                         .arg(root, dir.path())
                         .toUtf8());
    }
};

// Built on the first call and kept until the program exits, when QTemporaryDir removes it. Callers
// touch it before their timed loop so that writing the files is not measured.
Folder &folder()
{
    static Folder f;
    return f;
}

// Loads every pending reminder into the page's model; answers the time spent
// on the main thread after the read was handed back.
double loadIntoModel(ReminderProvider &provider, TodoViewModel &model)
{
    bool done = false;
    double mainThreadMs = 0;
    // The callback refers to this function's locals, so the function must not return before it has
    // run; the loop below sees to that. The timer starts inside the callback, which leaves reading
    // the files out of the returned figure.
    provider.loadTodoTasksForSync(false, nullptr, [&](QList<TodoTask> tasks) {
        QElapsedTimer t;
        t.start();
        model.replaceTasks(std::move(tasks));
        benchmark::DoNotOptimize(model.inProgressCount());
        mainThreadMs = double(t.nsecsElapsed()) / 1e6;
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return mainThreadMs;
}

} // namespace

static void BM_LoadTwoThousandTaskFilesIntoThePageModel(benchmark::State &state)
{
    folder();
    ICalReminderStore store;
    store.setRootPathOverride(folder().root);
    ReminderProvider provider(store);
    TodoViewModel model(QDateTime::currentDateTime(), Calendar::current());
    double mainMs = 0;
    for (auto _ : state)
        mainMs += loadIntoModel(provider, model);
    // The average per pass: 30 ms summed over 10 passes reports 3. The benchmark's own time is
    // wall-clock time and also holds the wait for the read.
    state.counters["main_thread_ms"] = benchmark::Counter(mainMs / double(state.iterations()));
    state.counters["tasks"] = double(model.tasks().size());
}
BENCHMARK(BM_LoadTwoThousandTaskFilesIntoThePageModel)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ChangeByAnotherWriterUntilTheModelHoldsIt(benchmark::State &state)
{
    folder();
    VirtualScheduler clock; // the settle time passes at once
    ICalReminderStore store;
    store.setRootPathOverride(folder().root);
    ReminderProvider provider(store);
    TodoViewModel model(QDateTime::currentDateTime(), Calendar::current());
    // Done before connecting, so this first fill is not taken for a reload.
    loadIntoModel(provider, model);
    bool reloaded = false;
    // The flag is set after the nested load has returned, so a true value means the model has
    // already been refilled.
    QObject::connect(&provider, &ReminderProvider::storeChanged, [&] {
        loadIntoModel(provider, model);
        reloaded = true;
    });
    int round = 0;
    const QString path = folder().root + "/tasks/task-7.ics";
    for (auto _ : state) {
        // A new title each round, so a title left from the round before cannot satisfy the check
        // below.
        const QString title = QStringLiteral("改过的标题 %1").arg(++round);
        QByteArray bytes = taskFile(7);
        // The searched text must match the summary written by taskFile byte for byte. If they
        // drift apart nothing is replaced and the round ends in the error below.
        bytes.replace(QByteArray("任务 7 整理季度报告"), title.toUtf8());
        // Cleared before the file changes; left over from the last round it would end the wait at
        // once.
        reloaded = false;
        // Another writer replaces the file the way todoman and vdirsyncer do.
        QFile tmp(folder().root + "/tasks/.bench.tmp");
        tmp.open(QIODevice::WriteOnly);
        tmp.write(bytes);
        // Closing writes out the buffered bytes before the rename. The temporary file sits in the
        // same folder, so the rename swaps it in as one step and no reader sees half a file.
        tmp.close();
        ::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(path).constData());
        while (!reloaded) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            // Advanced on each pass because the change notice arrives at an unknown moment; the
            // settle period can only run out after it has started.
            clock.advance(ICalReminderStore::settleSeconds);
        }
        // A reload alone proves nothing about its content, so the new title is looked up.
        const bool holds = std::any_of(model.tasks().begin(), model.tasks().end(),
                                       [&](const TodoTask &t) { return t.title == title; });
        if (!holds)
            state.SkipWithError("the model does not hold the change");
    }
}
BENCHMARK(BM_ChangeByAnotherWriterUntilTheModelHoldsIt)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_TodomanListsTheSameFolder(benchmark::State &state)
{
    QString todoman = QStandardPaths::findExecutable("todo");
    if (todoman.isEmpty())
        todoman = QStandardPaths::findExecutable("todoman");
    if (todoman.isEmpty()) {
        state.SkipWithError("todoman is not installed");
        return;
    }
    folder();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for the child process only; this program's own environment is untouched.
    env.insert("XDG_CONFIG_HOME", folder().dir.path() + "/todoman");
    for (auto _ : state) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(todoman, {"--porcelain", "list"});
        p.waitForFinished(120000);
        benchmark::DoNotOptimize(p.readAllStandardOutput().size());
    }
}
BENCHMARK(BM_TodomanListsTheSameFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The rules that cost libical the longest walks: days that never come, at
// the finest frequencies, and rare days far away.
static const char *const hostileRules[] = {
    "FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30",
    "FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30",
    "FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=30",
    "FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=29;BYYEARDAY=60;BYDAY=SU",
    "FREQ=HOURLY;BYMONTHDAY=-1;BYMONTH=6",
    "FREQ=MONTHLY;BYDAY=5MO;BYMONTH=2;BYSETPOS=3",
};

static void BM_CompletingATaskWhoseRuleNeverOccurs(benchmark::State &state)
{
    const char *rule = hostileRules[state.range(0)];
    state.SetLabel(rule);
    QTemporaryDir dir;
    const QString root = dir.path() + "/reminders";
    QDir().mkpath(root + "/tasks");
    ICalReminderStore store;
    store.setRootPathOverride(root);
    bool answered = false;
    QObject::connect(&store, &ICalReminderStore::occurrenceSearchFinished, [&] { answered = true; });
    double mainMs = 0;
    double worstMainMs = 0;
    int round = 0;
    for (auto _ : state) {
        // A fresh task for each round, since the previous one has been completed. The file name
        // equals the UID, and the id passed to setCompleted is built from it.
        const QByteArray uid = "hostile-" + QByteArray::number(++round);
        QFile f(root + "/tasks/" + uid + ".ics");
        f.open(QIODevice::WriteOnly);
        f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VTODO\r\nUID:" + uid
                + "\r\nSUMMARY:永不\r\nDUE:20260701T080000Z\r\nRRULE:" + rule + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
        f.close();
        bool read = false;
        // The store reads the new file first, and both pools are drained, so background reading
        // does not run beside the timed call.
        store.fetchReminders([&](std::optional<ReminderFetchResult>) { read = true; });
        QThreadPool::globalInstance()->waitForDone();
        WorkThreads::pool().waitForDone();
        // Cleared before the call, because an answer given during the call would otherwise be
        // wiped out and the wait below would not end.
        answered = false;
        QElapsedTimer t;
        t.start();
        const ReminderWriteResult result =
            store.setCompleted("tasks/" + QString::fromLatin1(uid), true, QDateTime::currentDateTimeUtc());
        // Taken before waiting, so it covers the call alone; the pass's wall-clock time also
        // includes the search.
        const double ms = double(t.nsecsElapsed()) / 1e6;
        mainMs += ms;
        worstMainMs = std::max(worstMainMs, ms);
        if (!result.ok() || !read)
            state.SkipWithError("the task was not completed");
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    state.counters["main_thread_ms"] = benchmark::Counter(mainMs / double(state.iterations()));
    state.counters["worst_main_thread_ms"] = worstMainMs;
}
// DenseRange includes its upper end, hence the minus one: six rules give arguments 0 to 5. A rule
// added to the table is picked up without a change here.
BENCHMARK(BM_CompletingATaskWhoseRuleNeverOccurs)
    ->DenseRange(0, int(std::size(hostileRules)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
