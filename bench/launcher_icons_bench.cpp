#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>

#include "foundation/UserDefaults.h"
#include "launcher/ApplicationsGridArea.h"
#include "launcher/ApplicationsGridView.h"
#include "launcher/ApplicationsProvider.h"
#include "platform/linux/XdgIconThemeLookup.h"
#include "shelf/ThreadSafeImageCache.h"

// The applications tab over 1,000 desktop entries whose icons are the
// installed Adwaita theme's (looked up by name and decoded for real): how
// long the main thread takes to show the tab, and how long until every
// cell in view has its icon.
namespace {
struct IconsBenchFixture {
    QTemporaryDir dir;
    QString folder = dir.filePath("applications");
    std::unique_ptr<UserDefaults> defaults;
    IconsBenchFixture()
    {
        QDir().mkpath(folder);
        QStringList names;
        for (const QString &file : QDir("/usr/share/icons/Adwaita/48x48/legacy").entryList({"*.png"}))
            if (!file.contains("symbolic"))
                names << file.chopped(4);
        if (names.isEmpty())
            names << "application-x-executable";
        for (int i = 0; i < 1000; ++i) {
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
IconsBenchFixture &iconsBenchFixture()
{
    static IconsBenchFixture f;
    return f;
}

void iconsBenchWait(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// A provider with the thousand applications published, nothing loaded.
struct IconsBenchProvider {
    ApplicationsProvider provider{{iconsBenchFixture().folder}, *iconsBenchFixture().defaults};
    IconsBenchProvider()
    {
        provider.load();
        iconsBenchWait([&] { return provider.applications().size() == 1000 && !provider.isLoading(); });
    }
    void forgetIcons()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        ThreadSafeImageCache::shared().clear();
        provider.iconLoader().invalidate();
    }
};

bool iconsBenchAllInView(ApplicationsGridView &page)
{
    ApplicationsGridArea *area = page.gridArea();
    const QList<ApplicationItem> shown = page.displayedItems(page.visibleItems());
    const double dpr = area->viewport()->devicePixelRatioF();
    for (int slot : area->slotsInView())
        if (page.provider().iconLoader().icon(shown[slot], ApplicationsGridArea::iconPoints(), dpr).isNull())
            return false;
    return true;
}
} // namespace

// Showing the tab: building the page over the published list, laying it
// out and drawing its first frame, on the main thread, with no icon loaded.
static void BM_ShowTabWith1000Applications(benchmark::State &state)
{
    IconsBenchProvider p;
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
BENCHMARK(BM_ShowTabWith1000Applications)->Unit(benchmark::kMillisecond)->UseRealTime();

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
        iconsBenchWait([&] { return iconsBenchAllInView(page); });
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
        iconsBenchWait([&] { return provider.applications().size() == 1000 && !provider.isLoading(); });
        provider.stopBrowsing();
    }
}
BENCHMARK(BM_FirstBrowse1000ToPublishedList)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scrolling through the whole list a screen at a time, each screen's icons
// waited for: the time per screen and the icon memory kept at the end
// (bounded by the caches' limits, not by the number of applications).
static void BM_ScrollThroughAllIcons(benchmark::State &state)
{
    IconsBenchProvider p;
    for (auto _ : state) {
        state.PauseTiming();
        p.forgetIcons();
        ApplicationsGridView page(p.provider, false, 760, {});
        page.resize(760, 440);
        page.show();
        state.ResumeTiming();
        QScrollBar *bar = page.gridArea()->verticalScrollBar();
        int screens = 0;
        for (int value = 0;; value += bar->pageStep()) {
            bar->setValue(std::min(value, bar->maximum()));
            iconsBenchWait([&] { return iconsBenchAllInView(page); });
            ++screens;
            if (value >= bar->maximum())
                break;
        }
        state.PauseTiming();
        state.counters["screens"] = screens;
        state.counters["loaderMiB"] = double(p.provider.iconLoader().cachedBytes()) / 1024;
        state.counters["imageCacheIcons"] = ThreadSafeImageCache::shared().iconCount();
        page.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScrollThroughAllIcons)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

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
