#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <ctime>
#include <utility>

#include "clipboard/ClipboardAutoPaster.h"
#include "clipboard/ClipboardHotKeyManager.h"
#include "clipboard/ClipboardIslandGridCard.h"
#include "clipboard/ClipboardIslandPageView.h"
#include "clipboard/ClipboardSettingsView.h"
#include "clipboard/ClipboardStore.h"
#include "clipboard/ClipboardThumbnailSlot.h"
#include "clipboard/ClipboardThumbnails.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "foundation/WorkThreads.h"
#include "platform/testing/FakeAccessibilityBusStatus.h"
#include "platform/testing/FakeAutoPasteService.h"
#include "platform/testing/FakeGlobalHotKeyGrabber.h"
#include "platform/testing/FakeSystemClipboard.h"
#include "PaintCounter.h"

// What the user pays for the clipboard pages with a full history (50
// records, thumbnails already cached): the island's clipboard tab and the
// settings window's clipboard page from construction to their first painted
// frame (the very first time in the process beside it, first_ms: fonts,
// glyphs and formatters loaded; run one benchmark alone to see it), and one
// repaint of a card when the pointer enters it.
namespace {

QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(30, 80, 160));
    gradient.setColorAt(1, QColor(220, 180, 90));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 200; ++i)
        painter.fillRect((i * 97) % width, (i * 61) % height, 60, 40, QColor::fromHsv((i * 37) % 360, 160, 200));
    return image;
}

struct History {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    FakeSystemClipboard clipboard;
    FakeAutoPasteService desktop;
    ClipboardAutoPaster autoPaster{desktop};
    std::unique_ptr<ClipboardStore> store;

    // `longTexts`: every text record as long as the history keeps (100,000
    // characters), the previews' worst case.
    explicit History(bool longTexts = false)
    {
        store = std::make_unique<ClipboardStore>(dir.filePath(QStringLiteral("ClipboardHistory")), defaults,
                                                 ClipboardStore::Services{&clipboard});
        QDir().mkpath(store->imagesDirectory());
        // What the store's start prepares when the application starts.
        ClipboardRelativeAge::prepare();
        WorkThreads::pool().waitForDone();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < 50; ++i) {
            if (i % 10 == 3) {
                ClipboardItem image;
                image.id = QUuid::createUuid();
                image.kind = ClipboardItemKind::image;
                image.createdAt = now.addSecs(-i * 60);
                image.imageFileName = image.id.toString(QUuid::WithoutBraces) + QStringLiteral(".png");
                image.imagePixelWidth = 1280;
                image.imagePixelHeight = 800;
                image.contentHash = image.id.toString();
                photo(1280, 800).save(store->imagesDirectory() + QLatin1Char('/') + *image.imageFileName);
                store->upsertItem(image);
                // Cached, as after an earlier show.
                bool done = false;
                QObject context;
                // At the size a settings row draws it; the island's cards
                // load theirs off the main thread once they have their size.
                const int shown = ClipboardThumbnailSlot::pixelSizeFor(
                    image, QSizeF(44, 34), ClipboardThumbnailSlot::Fit::covering, qApp->devicePixelRatio());
                store->loadThumbnail(image, shown, &context, [&](const std::optional<QImage> &) { done = true; });
                while (!done)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            } else if (i % 10 == 7) {
                store->recordFiles({QStringLiteral("/home/u/Documents/report-%1.pdf").arg(i)}, QStringLiteral("文件管理器"),
                                   std::nullopt, now.addSecs(-i * 60));
            } else {
                const QString line = QStringLiteral("第 %1 条记录：复制的一段文字，可能很长，会在卡片里折成三行显示。").arg(i);
                store->recordText(longTexts ? line.repeated(100000 / line.size() + 1).left(100000)
                                            : line.repeated(1 + i % 3),
                                  i % 4 == 0 ? QByteArray("{\\rtf1 x}") : QByteArray(), {}, QStringLiteral("文本编辑器"),
                                  std::nullopt, now.addSecs(-i * 60));
            }
        }
    }

};

QImage paint(QWidget &widget)
{
    QImage frame(widget.size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    widget.render(&frame);
    return frame;
}

void BM_IslandClipboardPageBuildAndPaint(benchmark::State &state)
{
    History history(state.range(0) != 0);
    static bool first = true;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto page = std::make_unique<ClipboardIslandPageView>(*history.store, history.autoPaster, 900, false, true);
        page->resize(900, 420);
        benchmark::DoNotOptimize(paint(*page));
        if (std::exchange(first, false))
            state.counters["first_ms"] = timer.nsecsElapsed() / 1e6;
        state.PauseTiming();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_IslandClipboardPageBuildAndPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SettingsClipboardPageBuildAndPaint(benchmark::State &state)
{
    History history;
    FakeGlobalHotKeyGrabber grabber;
    ClipboardHotKeyManager manager(&grabber);
    FakeAccessibilityBusStatus bus;
    for (auto _ : state) {
        auto page = std::make_unique<ClipboardSettingsView>(*history.store, manager, bus, history.desktop);
        page->resize(820, 900);
        page->ensurePolished();
        benchmark::DoNotOptimize(paint(*page));
        state.PauseTiming();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettingsClipboardPageBuildAndPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

// Arg 1: 100,000-character records; a repaint lays out their 280-character
// previews only (about 1 ms of CPU; 0.7 ms with short records).
void BM_IslandCardHoverRepaint(benchmark::State &state)
{
    History history(state.range(0) != 0);
    ClipboardIslandPageView page(*history.store, history.autoPaster, 900, false, true);
    page.resize(900, 420);
    paint(page);
    ClipboardIslandGridCard *card = page.cards().first();
    QImage frame(card->size(), QImage::Format_ARGB32_Premultiplied);
    bool inside = false;
    for (auto _ : state) {
        inside = !inside;
        if (inside) {
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
            QApplication::sendEvent(card, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(card, &leave);
        }
        frame.fill(Qt::black);
        card->render(&frame);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_IslandCardHoverRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A burst of 50 copies with the island's clipboard tab open, then a minute
// of nothing but the ages moving on: every record's text changes each second
// from its 45th to its 60th second, each at its own moment, and again at its
// first minute. The minute passes on the virtual clock with every wake-up's
// repaints painted; reported is the process's CPU over it as a share of one
// core (goal 2 %), and how often the cards painted.
void BM_IslandClipboardAgesAfterABurst(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        VirtualScheduler clock;
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        FakeSystemClipboard clipboard;
        FakeAutoPasteService desktop;
        ClipboardAutoPaster autoPaster(desktop);
        ClipboardStore store(dir.filePath(QStringLiteral("ClipboardHistory")), defaults,
                             ClipboardStore::Services{&clipboard});
        const QDateTime now = clock.wallClock();
        for (int i = 0; i < 50; ++i) {
            const QString line = QStringLiteral("第 %1 条记录：复制的一段文字，会在卡片里折成三行显示。").arg(i);
            store.recordText(line.repeated(1 + i % 3), {}, {}, QStringLiteral("文本编辑器"), std::nullopt,
                             now.addMSecs(-1300 + i * 7 + (i * 379) % 1000));
        }
        ClipboardIslandPageView page(store, autoPaster, 900, false, true);
        page.resize(900, 420);
        page.show();
        clock.runPending();
        QApplication::processEvents();
        PaintCounter paints;
        for (ClipboardIslandGridCard *card : page.cards())
            card->installEventFilter(&paints);
        state.ResumeTiming();

        timespec start{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
        constexpr double minute = 60;
        while (clock.nextDueTime() <= minute) {
            clock.advanceTo(clock.nextDueTime());
            QApplication::processEvents();
        }
        clock.advanceTo(minute);
        QApplication::processEvents();
        timespec end{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
        const double cpu = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
        state.counters["cpu_share_of_core_pct"] = cpu / minute * 100;
        state.counters["card_paints"] = paints.paints;

        state.PauseTiming();
        page.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_IslandClipboardAgesAfterABurst)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
