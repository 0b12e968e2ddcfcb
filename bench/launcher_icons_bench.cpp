#include "foundation/WorkThreads.h"
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>

#include <map>

#include "foundation/UserDefaults.h"
#include "kit/images/ThreadSafeImageCache.h"
#include "launcher/ApplicationsGridArea.h"
#include "launcher/ApplicationsGridView.h"
#include "launcher/ApplicationsProvider.h"
#include "platform/linux/XdgIconThemeLookup.h"

// The applications tab over 1,000 (and 5,000) desktop entries whose icons
// are the installed Adwaita theme's (looked up by name and decoded for
// real): how long the main thread takes to show the tab, how long until
// every cell in view has its icon, and the memory a scroll through the
// whole list leaves.
namespace {
struct IconsBenchFixture {
    QTemporaryDir dir;
    QString folder = dir.filePath("applications");
    std::unique_ptr<UserDefaults> defaults;
    int count;
    explicit IconsBenchFixture(int entries) : count(entries)
    {
        QDir().mkpath(folder);
        QStringList names;
        for (const QString &file : QDir("/usr/share/icons/Adwaita/48x48/legacy").entryList({"*.png"}))
            if (!file.contains("symbolic"))
                names << file.chopped(4);
        if (names.isEmpty())
            names << "application-x-executable";
        for (int i = 0; i < count; ++i) {
            QFile file(folder + QString("/app-%1.desktop").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write(QString("[Desktop Entry]\nType=Application\nName=Application %1\nExec=true\nIcon=%2\n")
                           .arg(i)
                           .arg(names[i % names.size()])
                           .toUtf8());
        }
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
    }
};
IconsBenchFixture &iconsBenchFixture(int entries = 1000)
{
    static std::map<int, std::unique_ptr<IconsBenchFixture>> made;
    auto &f = made[entries];
    if (!f)
        f = std::make_unique<IconsBenchFixture>(entries);
    return *f;
}

double iconsBenchResidentMiB()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 / 1048576 : 0;
}

void iconsBenchWait(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// A provider with the applications published, nothing loaded.
struct IconsBenchProvider {
    IconsBenchFixture &fixture;
    ApplicationsProvider provider{{fixture.folder}, *fixture.defaults};
    explicit IconsBenchProvider(int entries = 1000) : fixture(iconsBenchFixture(entries))
    {
        provider.load();
        iconsBenchWait([&] { return provider.applications().size() == fixture.count && !provider.isLoading(); });
    }
    void forgetIcons()
    {
        QThreadPool::globalInstance()->waitForDone();
        WorkThreads::pool().waitForDone();
        QCoreApplication::processEvents();
        ThreadSafeImageCache::shared().clear();
        provider.iconLoader().invalidate();
    }
};

// Whether every cell in view has its icon; `shown` is the page's displayed
// list (sorting it is the page's work, not the icons').
bool iconsBenchAllInView(ApplicationsGridView &page, const QList<ApplicationItem> &shown)
{
    ApplicationsGridArea *area = page.gridArea();
    const double dpr = area->viewport()->devicePixelRatioF();
    for (int slot : area->slotsInView())
        if (page.provider().iconLoader().icon(shown[slot], ApplicationsGridArea::iconPoints(), dpr).isNull())
            return false;
    return true;
}
} // namespace

// Showing the tab: building the page over the published list, laying it
// out and drawing its first frame, on the main thread, with no icon loaded.
static void BM_ShowTab(benchmark::State &state)
{
    IconsBenchProvider p(int(state.range(0)));
    QImage target(760, 440, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        p.forgetIcons();
        state.ResumeTiming();
        ApplicationsGridView page(p.provider, false, 760, {});
        page.resize(760, 440);
        page.show();
        QPainter painter(&target);
        page.render(&painter);
        painter.end();
        state.PauseTiming();
        page.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowTab)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// From showing the tab until every cell in view has its icon (found in the
// icon themes and decoded on the thread pool).
static void BM_VisibleIconsArrive(benchmark::State &state)
{
    IconsBenchProvider p;
    for (auto _ : state) {
        state.PauseTiming();
        p.forgetIcons();
        state.ResumeTiming();
        ApplicationsGridView page(p.provider, false, 760, {});
        page.resize(760, 440);
        page.show();
        const QList<ApplicationItem> shown = page.displayedItems(page.visibleItems());
        iconsBenchWait([&] { return iconsBenchAllInView(page, shown); });
        state.PauseTiming();
        state.counters["cells"] = double(page.gridArea()->slotsInView().size());
        page.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VisibleIconsArrive)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole first browse of the thousand entries, from load() to the
// published list (the scan in the background, the publishing on the main
// thread; icons are not part of it any more).
static void BM_FirstBrowse1000ToPublishedList(benchmark::State &state)
{
    IconsBenchFixture &f = iconsBenchFixture();
    for (auto _ : state) {
        ApplicationsProvider provider({f.folder}, *f.defaults);
        provider.load();
        iconsBenchWait([&] { return provider.applications().size() == f.count && !provider.isLoading(); });
        provider.stopBrowsing();
    }
}
BENCHMARK(BM_FirstBrowse1000ToPublishedList)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scrolling through the whole list a screen at a time, each screen's icons
// waited for: the time per screen and the icon memory kept at the end
// (bounded by the caches' limits, not by the number of applications).
static void BM_ScrollThroughAllIcons(benchmark::State &state)
{
    IconsBenchProvider p(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        p.forgetIcons();
        ApplicationsGridView page(p.provider, false, 760, {});
        page.resize(760, 440);
        page.show();
        state.ResumeTiming();
        QScrollBar *bar = page.gridArea()->verticalScrollBar();
        const QList<ApplicationItem> shown = page.displayedItems(page.visibleItems());
        int screens = 0;
        for (int value = 0;; value += bar->pageStep()) {
            bar->setValue(std::min(value, bar->maximum()));
            iconsBenchWait([&] { return iconsBenchAllInView(page, shown); });
            ++screens;
            if (value >= bar->maximum())
                break;
        }
        state.PauseTiming();
        state.counters["screens"] = screens;
        state.counters["loaderMiB"] = double(p.provider.iconLoader().cachedBytes()) / 1048576;
        state.counters["imageCacheIcons"] = ThreadSafeImageCache::shared().iconCount();
        state.counters["residentMiB"] = iconsBenchResidentMiB();
        page.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScrollThroughAllIcons)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// For comparison, what publishing a refresh used to cost: every icon of the
// thousand looked up and decoded on the main thread at 64 points × 2.
static void BM_AllIconsOnTheMainThreadAsBefore(benchmark::State &state)
{
    IconsBenchProvider p;
    for (auto _ : state) {
        state.PauseTiming();
        p.forgetIcons();
        state.ResumeTiming();
        for (const ApplicationItem &item : p.provider.applications())
            benchmark::DoNotOptimize(
                ThreadSafeImageCache::shared().applicationIcon(item.url, item.entry.icon, QSize(64, 64), 2));
    }
}
BENCHMARK(BM_AllIconsOnTheMainThreadAsBefore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
