#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "clipboard/ClipboardImagePipeline.h"
#include "clipboard/ClipboardStore.h"
#include "foundation/UserDefaults.h"
#include "platform/SystemClipboard.h"
#include "platform/testing/FakeSystemClipboard.h"

// What the user pays for the clipboard history: one text capture with its
// rich forms on the main thread, one filtering pass of a list, a camera
// photo made ready for the history, and a copy reaching history.json.
namespace {

struct Store {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    FakeSystemClipboard clipboard;
    std::unique_ptr<ClipboardStore> store = std::make_unique<ClipboardStore>(
        dir.filePath(QStringLiteral("ClipboardHistory")), defaults, ClipboardStore::Services{&clipboard});
};

QByteArray filler(const QByteArray &head, qsizetype size, char fill)
{
    QByteArray bytes = head;
    bytes.append(QByteArray(size - head.size() - 1, fill));
    bytes.append('}');
    return bytes;
}

// Resident memory of this process in bytes.
qint64 residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return qint64(resident) * sysconf(_SC_PAGESIZE);
}

// Peak resident memory of this process in bytes (VmHWM).
qint64 peakResidentBytes()
{
    qint64 kib = 0;
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %lld kB", &kib) == 1)
                break;
        std::fclose(f);
    }
    return kib * 1024;
}

QByteArray photoJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(30, 80, 160));
    gradient.setColorAt(1, QColor(220, 180, 90));
    painter.fillRect(image.rect(), gradient);
    auto *random = QRandomGenerator::global();
    for (int i = 0; i < 4000; ++i)
        painter.fillRect(random->bounded(width), random->bounded(height), 40, 40, QColor::fromRgb(random->generate()));
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return jpeg;
}

} // namespace

// 100,000 CJK characters with a 2 MiB RTF and a 2 MiB HTML form, from the
// change report to the record (hash and both representation files). Goal:
// at most 50 ms.
static void BM_ClipboardTextCaptureWithRichForms(benchmark::State &state)
{
    Store s;
    s.store->start();
    const QByteArray rtf = filler("{\\rtf1\\ansi ", 2 * 1024 * 1024, 'r');
    const QByteArray html = filler("<html><body>", 2 * 1024 * 1024, 'h');
    QString text(100000, QChar(0x4E2D));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        text[0] = QChar(0x4E00 + (++round % 20000));
        s.clipboard.copy({{QStringLiteral("text/plain"), text.toUtf8()},
                          {QStringLiteral("text/rtf"), rtf},
                          {QStringLiteral("text/html"), html}});
        state.ResumeTiming();
        s.store->pollClipboardIfChanged();
        s.store->waitForBackgroundWork(); // the read of the copy comes back and is recorded
    }
    s.store->shutdown();
}
BENCHMARK(BM_ClipboardTextCaptureWithRichForms)->Unit(benchmark::kMillisecond);

// One filtering pass over 5,000 records (a stress size; the history holds
// at most 50). Goal: at most 5 ms.
static void BM_ClipboardFilter5000(benchmark::State &state)
{
    QList<ClipboardItem> items;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 5000; ++i) {
        ClipboardItem item;
        item.id = QUuid::createUuid();
        item.createdAt = now.addSecs(-i);
        item.contentHash = QStringLiteral("h%1").arg(i);
        switch (i % 3) {
        case 0:
            item.kind = ClipboardItemKind::text;
            item.textContent = QStringLiteral("会议纪要 %1 meeting notes with some longer text to search through ").arg(i)
                                   .repeated(4);
            break;
        case 1:
            item.kind = ClipboardItemKind::image;
            item.imagePixelWidth = 1920;
            item.imagePixelHeight = 1080;
            item.imageFileName = QStringLiteral("I.png");
            break;
        default:
            item.kind = ClipboardItemKind::file;
            item.filePaths = QStringList{QStringLiteral("/home/user/Documents/report-%1.pdf").arg(i),
                                         QStringLiteral("/home/user/Pictures/photo.jpg")};
            break;
        }
        item.sourceAppName = QStringLiteral("文本编辑器");
        items.append(item);
    }
    const QString query = state.range(0) == 0 ? QStringLiteral("notes 4999") : QString();
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipboardStore::filter(items, ClipboardFilterMode::all, query));
}
BENCHMARK(BM_ClipboardFilter5000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A 6000 × 4000 camera photo made upright, scaled to 2560 and encoded as
// PNG, as the image worker does it. Goal: at most 1.5 s. The counter
// peak_MiB is the most memory one run added; goal: at most 200 MiB.
static void BM_ClipboardPhotoToPng(benchmark::State &state)
{
    const QByteArray jpeg = photoJpeg(6000, 4000);
    for (auto _ : state) {
        const std::optional<ClipboardNormalizedImage> image = ClipboardImagePipeline::normalizeToPng(jpeg, 2560);
        benchmark::DoNotOptimize(image);
    }
    // Peak resident memory reset, one more run, then the new peak.
    if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    const qint64 before = residentBytes();
    benchmark::DoNotOptimize(ClipboardImagePipeline::normalizeToPng(jpeg, 2560));
    state.counters["peak_MiB"] = double(peakResidentBytes() - before) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ClipboardPhotoToPng)->Unit(benchmark::kMillisecond)->Iterations(3);

// From a copy to history.json on disk, the 0.22 s debounce included.
// Goal: at most 0.3 s.
static void BM_ClipboardCopyToHistoryFile(benchmark::State &state)
{
    Store s;
    s.store->start();
    const QString file = s.store->historyFilePath();
    int round = 0;
    for (auto _ : state) {
        const QDateTime before = QFileInfo(file).lastModified();
        const qint64 sizeBefore = QFileInfo(file).size();
        s.clipboard.copyText(QStringLiteral("copy %1").arg(++round));
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            s.store->waitForBackgroundWork();
            const QFileInfo info(file);
            if (info.exists() && (info.lastModified() != before || info.size() != sizeBefore))
                break;
        }
    }
    s.store->shutdown();
}
BENCHMARK(BM_ClipboardCopyToHistoryFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A 100 MB text copied by another client (xclip), from the change report to
// the record: main_ms is the poll's time on the main thread (the benchmark's
// own time), record_ms the time until the record is there, peak_MiB the
// most memory the capture added. Goals: main thread at most 50 ms (the
// offered types are still asked for there), the record within 1.5 s, at
// most 40 MiB (Qt's own read took 9 s and 550 MiB). Needs an X server
// (QT_QPA_PLATFORM=xcb and DISPLAY) and xclip; skipped otherwise.
static void BM_ClipboardHugeTextCapture(benchmark::State &state)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs QT_QPA_PLATFORM=xcb on an X server");
        return;
    }
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    std::unique_ptr<SystemClipboard> clipboard = SystemClipboard::create();
    ClipboardStore store(dir.filePath(QStringLiteral("ClipboardHistory")), defaults,
                         ClipboardStore::Services{clipboard.get()});
    const QString path = dir.filePath(QStringLiteral("huge.txt"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the copy");
            return;
        }
        const QByteArray line = QByteArrayLiteral("a line of a very long log, 日志的一行\n");
        QByteArray block;
        while (block.size() < 1024 * 1024)
            block += line;
        for (int i = 0; i < 100; ++i)
            file.write(block);
    }
    double recordMs = 0;
    qint64 peak = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        store.clearAll();
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                              QStringLiteral("-i"), path});
        xclip.waitForFinished(30000);
        // Wait for the change to be reported.
        const qint64 count = clipboard->changeCount();
        while (clipboard->changeCount() == count)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        const qint64 before = residentBytes();
        QElapsedTimer timer;
        timer.start();
        state.ResumeTiming();
        store.pollClipboardIfChanged();
        state.PauseTiming();
        while (store.items().isEmpty() && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        recordMs += double(timer.elapsed());
        peak = std::max(peak, peakResidentBytes() - before);
        ++round;
        state.ResumeTiming();
    }
    state.counters["record_ms"] = recordMs / std::max(round, 1);
    state.counters["peak_MiB"] = double(peak) / (1024.0 * 1024.0);
    store.shutdown();
}
BENCHMARK(BM_ClipboardHugeTextCapture)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
