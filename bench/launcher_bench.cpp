#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include "foundation/UserDefaults.h"
#include "kit/grid/GridRevealScheduler.h"
#include "launcher/ApplicationsGridArea.h"
#include "launcher/ApplicationsGridView.h"
#include "launcher/ApplicationsProvider.h"

// The applications tab over 500 generated desktop entries: scanning the
// folders, reopening the page with nothing changed, and drawing the grid.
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
        waitUntil([&] { return !view->revealScheduler().isRevealing(); });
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

// The grid's first frame: the whole page drawn once.
static void BM_GridFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Page page(1);
        state.ResumeTiming();
        page.paint();
    }
}
BENCHMARK(BM_GridFirstPaint)->Unit(benchmark::kMillisecond);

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
