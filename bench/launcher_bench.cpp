#include <benchmark/benchmark.h>

#include <ctime>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include "foundation/UserDefaults.h"
#include "kit/grid/GridRevealScheduler.h"
#include "launcher/ApplicationsGridArea.h"
#include "launcher/ApplicationsGridView.h"
#include "launcher/ApplicationsProvider.h"

// The applications tab over 500 generated desktop entries: scanning the
// folders, reopening the page with nothing changed, and drawing the grid;
// and opening the tab over 500 and 5,000 entries.
namespace {
struct Fixture {
    QTemporaryDir dir;
    QStringList folders;
    std::unique_ptr<UserDefaults> defaults;
    Fixture()
    {
        for (const char *name : {"user", "local", "system"}) {
            const QString folder = dir.filePath(QString(name) + "/applications");
            QDir().mkpath(folder);
            folders << folder;
        }
        for (int i = 0; i < 500; ++i) {
            QFile file(folders[i % 3] + QString("/app-%1.desktop").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write(QString("[Desktop Entry]\nType=Application\nName=Application %1\nName[zh_CN]=应用 %1\n"
                               "Exec=true %%U\nIcon=app-%1\nCategories=Utility;\n")
                           .arg(i)
                           .toUtf8());
        }
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
    }
};
Fixture &fixture()
{
    static Fixture f;
    return f;
}

void waitUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
} // namespace

// Folder scan and item building of all three folders (what the first
// browse of a provider does in the background).
static void BM_ColdScan500Entries(benchmark::State &state)
{
    Fixture &f = fixture();
    const QSet<QString> dirty(f.folders.begin(), f.folders.end());
    for (auto _ : state) {
        QHash<QString, QList<ApplicationCandidate>> index;
        for (const QString &folder : f.folders)
            index.insert(folder, ApplicationScan::scanDirectory(folder, f.folders));
        benchmark::DoNotOptimize(ApplicationScan::makeItems(index, f.folders, dirty, {}));
    }
}
BENCHMARK(BM_ColdScan500Entries)->Unit(benchmark::kMillisecond);

// A whole browse from load() to the published list, icons included.
static void BM_FirstBrowseToPublishedList(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        ApplicationsProvider provider(f.folders, *f.defaults);
        provider.load();
        waitUntil([&] { return !provider.isLoading(); });
        benchmark::DoNotOptimize(provider.applications().size());
        provider.stopBrowsing();
    }
}
BENCHMARK(BM_FirstBrowseToPublishedList)->Unit(benchmark::kMillisecond);

// Reopening the page with nothing changed: the folder comparison only.
static void BM_ReopenUnchanged(benchmark::State &state)
{
    Fixture &f = fixture();
    ApplicationsProvider provider(f.folders, *f.defaults);
    provider.load();
    waitUntil([&] { return !provider.isLoading(); });
    provider.stopBrowsing();
    for (auto _ : state) {
        provider.load();
        benchmark::DoNotOptimize(provider.scanningDirectories().size());
        provider.stopBrowsing();
    }
}
BENCHMARK(BM_ReopenUnchanged)->Unit(benchmark::kMillisecond);

namespace {
// `count` applications as the provider publishes them, half with Chinese
// names.
QList<ApplicationItem> generatedItems(int count)
{
    QList<ApplicationItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        ApplicationItem item;
        item.id = QStringLiteral("/usr/share/applications/org.example.App%1.desktop").arg(i);
        item.name = i % 2 ? QString::fromUtf8("应用程序 %1").arg(i) : QStringLiteral("Application Number %1").arg(i);
        item.phoneticSortName = i % 2 ? QStringLiteral("yingyongchengxu %1").arg(i) : item.name.toLower();
        item.catalogIdentity = QStringLiteral("bundle:org.example.App%1.desktop").arg(i);
        item.url = item.id;
        item.entry.name = item.name;
        item.entry.exec = QStringLiteral("true");
        item.entry.icon = QStringLiteral("org.example.App%1").arg(i);
        items << item;
    }
    return items;
}

// The longest time the main thread did not answer: a precise 1 ms timer's
// longest gap between two firings, less its interval, in wall time and in
// the main thread's CPU time (which a busy machine's other programs do not
// lengthen).
class StallProbe : public QObject {
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 cpu = threadCpuNs();
            if (m_last.isValid()) {
                m_longest = std::max(m_longest, m_last.nsecsElapsed());
                m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
            }
            m_last.start();
            m_lastCpu = cpu;
        });
        m_timer.start();
    }
    double longestMs() const { return std::max<qint64>(0, m_longest - 1'000'000) / 1e6; }
    double longestCpuMs() const { return m_longestCpu / 1e6; }

private:
    static qint64 threadCpuNs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }
    QTimer m_timer;
    QElapsedTimer m_last;
    qint64 m_longest = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longestCpu = 0;
};

struct Page {
    ApplicationsProvider provider{fixture().folders, *fixture().defaults};
    std::unique_ptr<ApplicationsGridView> view;
    QImage target;
    explicit Page(double dpr)
    {
        provider.load();
        waitUntil([&] { return !provider.isLoading(); });
        view = std::make_unique<ApplicationsGridView>(provider, false, 760, ApplicationsGridView::Hooks{});
        view->resize(760, 420);
        view->show();
        waitUntil([&] {
            return !view->revealScheduler().isRevealing() && !view->gridArea()->isBuildingCells();
        });
        target = QImage(QSize(760, 420) * dpr, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(dpr);
    }
    void paint()
    {
        target.fill(Qt::transparent);
        QPainter p(&target);
        view->render(&p);
    }
};
} // namespace

// Opening the applications tab over N entries as the user pays for it: the
// page built, shown and drawn once (the timed part, the opening frame).
// Then, untimed, the page runs until the reveal has ended and every cell is
// built: `all_built_ms` is how long after opening that took,
// `longest_stall_ms` the longest the main thread did not answer meanwhile
// (the reveal, its motion, the slices of cells and the frames drawn), and
// `longest_stall_cpu_ms` the main thread's CPU time in that gap. Goal with
// 5,000 entries: the opening frame well under 0.5 s, no stall over 10 ms.
static void BM_OpenApplicationsTab(benchmark::State &state)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("defaults.json"));
    ApplicationsProvider provider(QStringList{}, defaults);
    provider.setApplications(generatedItems(int(state.range(0))));
    QImage target(QSize(760, 420), QImage::Format_ARGB32_Premultiplied);
    double allBuilt = 0, longest = 0, longestCpu = 0;
    for (auto _ : state) {
        QElapsedTimer opened;
        opened.start();
        auto view = std::make_unique<ApplicationsGridView>(provider, false, 760, ApplicationsGridView::Hooks{});
        view->resize(760, 420);
        view->show();
        target.fill(Qt::transparent);
        {
            QPainter p(&target);
            view->render(&p);
        }
        state.PauseTiming();
        auto probe = std::make_unique<StallProbe>();
        waitUntil([&] { return !view->revealScheduler().isRevealing() && !view->gridArea()->isBuildingCells(); });
        allBuilt = std::max(allBuilt, opened.nsecsElapsed() / 1e6);
        longest = std::max(longest, probe->longestMs());
        longestCpu = std::max(longestCpu, probe->longestCpuMs());
        probe.reset();
        view.reset();
        provider.stopBrowsing();
        state.ResumeTiming();
    }
    state.counters["all_built_ms"] = allBuilt;
    state.counters["longest_stall_ms"] = longest;
    state.counters["longest_stall_cpu_ms"] = longestCpu;
}
BENCHMARK(BM_OpenApplicationsTab)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// One scroll frame: move by 24 points and draw the page.
static void BM_GridScrollFrame(benchmark::State &state)
{
    Page page(state.range(0));
    QScrollBar *bar = page.view->gridArea()->verticalScrollBar();
    int step = 24;
    for (auto _ : state) {
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0)
            step = -step;
        bar->setValue(bar->value() + step);
        page.paint();
    }
}
BENCHMARK(BM_GridScrollFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

#ifdef TARROWIN_GLIB_PEER
#include <QProcess>

// The peer: GLib's g_app_info_get_all() over the same three folders, on its
// first call in a fresh process (the time it reports for that call alone).
// Compare with BM_ColdScan500Entries.
static void BM_GLibPeerFirstListing(benchmark::State &state)
{
    Fixture &f = fixture();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", f.dir.filePath("user"));
    env.insert("XDG_DATA_DIRS", f.dir.filePath("local") + ':' + f.dir.filePath("system"));
    qint64 found = 0;
    for (auto _ : state) {
        QProcess peer;
        peer.setProcessEnvironment(env);
        peer.start(QStringLiteral(TARROWIN_GLIB_PEER), {});
        if (!peer.waitForFinished(30000)) {
            state.SkipWithError("the GLib peer did not finish");
            return;
        }
        const QList<QByteArray> fields = peer.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() != 2) {
            state.SkipWithError("the GLib peer printed nothing");
            return;
        }
        state.SetIterationTime(fields[0].toDouble() / 1e6);
        found = fields[1].toLongLong();
    }
    state.counters["applications"] = double(found);
}
BENCHMARK(BM_GLibPeerFirstListing)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif
