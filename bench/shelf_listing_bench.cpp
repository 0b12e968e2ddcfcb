/*
 * Measures the shelf's file list and thumbnails against plain counterparts: `ls -l` for the
 * listing and a whole decode for the thumbnail. The benchmarks share one fixture, built on first
 * use before any timed loop, while those that need a provider create their own on the fixture's
 * location. A provider is given its location, then loaded, and the event loop runs until loading
 * ends; only then is its filtered list read.
 */
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/filedata/FileDataAccess.h"
#include "foundation/UserDefaults.h"
#include "shelf/FileDataProvider.h"

// The shelf model on a folder of 5,000 files: listing it up to the first
// visible list (next to `ls -l` of the same folder, the ratio is the
// figure), one search keystroke's rebuild, and the thumbnail of a
// 24-megapixel JPEG next to decoding it whole.
namespace {
constexpr int fileCount = 5000;

// Member order matters: the temporary home comes first, so it is removed only after the stores
// living in it are gone, and the diagnostics, built on the defaults, are destroyed before them.
struct Shelf {
    QTemporaryDir home;
    QString root;
    FileDataLocation location;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppDiagnosticStore> diagnostics;
    QString jpeg;

    Shelf()
    {
        // Never the user's own folders.
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            qputenv(name, QFile::encodeName(home.path() + "/" + name));
        // Set before documentsDirectory() is asked below, so the lookup happens with the temporary
        // paths in the environment.
        qputenv("XDG_DOCUMENTS_DIR", QFile::encodeName(home.path() + "/HOME/Documents"));
        const QString documents = FileDataLocation::documentsDirectory();
        QDir().mkpath(documents);
        // The result is dereferenced unchecked, so the documents folder must exist and be accepted
        // by this point.
        location = *FileDataAccess::authorizedSelection(documents, true);
        root = documents + "/Tarrowin/FileData";
        const char *extensions[] = {"txt", "png", "pdf", "mp3", "zip", "jpg", "md", "bin"};
        for (int i = 0; i < fileCount; ++i) {
            // The eight extensions take turns, giving 625 files of each kind; file 10 becomes
            // file-10.pdf because 10 % 8 is 2.
            QFile file(root + QString("/file-%1.%2").arg(i).arg(extensions[i % 8]));
            file.open(QIODevice::WriteOnly);
            // Sizes go from 64 to 575 bytes and start again at file 512.
            file.write(QByteArray(64 + i % 512, 'a'));
        }
        for (int i = 0; i < 20; ++i)
            QDir().mkpath(root + QString("/folder-%1").arg(i));
        defaults = std::make_unique<UserDefaults>(home.path() + "/defaults.json");
        diagnostics = std::make_unique<AppDiagnosticStore>(*defaults);

        QImage photo(6000, 4000, QImage::Format_RGB32);
        QPainter painter(&photo);
        QLinearGradient gradient(0, 0, 6000, 4000);
        gradient.setColorAt(0, Qt::darkBlue);
        gradient.setColorAt(1, Qt::yellow);
        painter.fillRect(photo.rect(), gradient);
        // Coloured squares give the JPEG detail beyond the smooth gradient. The remainders keep
        // them inside the picture, as 5799 + 200 is still below 6000; square 15 lands at x = 5955
        // % 5800 = 155, y = 3165.
        for (int i = 0; i < 200; ++i)
            painter.fillRect((i * 397) % 5800, (i * 211) % 3800, 200, 200, QColor::fromHsv(i % 360, 200, 220));
        painter.end();
        jpeg = home.path() + "/photo-24mp.jpg";
        photo.save(jpeg, "JPEG", 90);
    }
    // Hands out plain pointers that the fixture keeps owning; as the fixture is static, they
    // outlive the providers in the benchmarks.
    FileDataProvider::Services services() { return {defaults.get(), diagnostics.get(), nullptr, nullptr}; }
};

Shelf &shelf()
{
    static Shelf s;
    return s;
}

// Keeps this thread's event loop running until the provider reports that loading is over, sleeping
// between events instead of spinning.
void waitForLoad(FileDataProvider &provider)
{
    while (provider.isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}
} // namespace

static void BM_ListShelfFolderToVisibleList(benchmark::State &state)
{
    Shelf &s = shelf();
    FileDataProvider provider(s.services());
    provider.useLocation(s.location);
    for (auto _ : state) {
        provider.load();
        waitForLoad(provider);
        benchmark::DoNotOptimize(provider.filteredFiles().size());
    }
    // The 20 folders count as entries too, so a complete listing has 5,020; a shorter one would
    // make the time meaningless.
    if (provider.filteredFiles().size() != fileCount + 20)
        state.SkipWithError("the listing is incomplete");
}
BENCHMARK(BM_ListShelfFolderToVisibleList)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_LsLongSameFolder(benchmark::State &state)
{
    Shelf &s = shelf();
    for (auto _ : state) {
        QProcess ls;
        // Discarding the output keeps a pipe and its reading out of the measured time.
        ls.setStandardOutputFile(QProcess::nullDevice());
        ls.start("ls", {"-l", s.root});
        ls.waitForFinished(-1);
    }
}
// The work happens in a child process, whose CPU time is not this process's own, so wall-clock
// time is what counts.
BENCHMARK(BM_LsLongSameFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

// Typing one more letter into the search field: the visible list rebuilt
// once (date sort) over 5,000 entries.
static void BM_SearchKeystrokeRebuild(benchmark::State &state)
{
    Shelf &s = shelf();
    FileDataProvider provider(s.services());
    provider.useLocation(s.location);
    provider.load();
    waitForLoad(provider);
    const QString texts[] = {"file-1", "file-12"};
    int i = 0;
    for (auto _ : state) {
        // Alternating the two texts makes each call a real change from the previous one.
        provider.setSearchText(texts[i++ % 2]);
        benchmark::DoNotOptimize(provider.filteredFiles().size());
    }
}
BENCHMARK(BM_SearchKeystrokeRebuild)->Unit(benchmark::kMicrosecond);

// Sorting the 5,000 entries by name (collation keys made once per listing).
static void BM_NameSortRebuild(benchmark::State &state)
{
    Shelf &s = shelf();
    FileDataProvider provider(s.services());
    provider.useLocation(s.location);
    provider.load();
    waitForLoad(provider);
    // Chosen once, after loading and before the loop, so the switch itself is not timed.
    provider.setSortOption(FileSortOption::name);
    const QString texts[] = {"", "f"};
    int i = 0;
    for (auto _ : state) {
        provider.setSearchText(texts[i++ % 2]);
        benchmark::DoNotOptimize(provider.filteredFiles().size());
    }
}
BENCHMARK(BM_NameSortRebuild)->Unit(benchmark::kMicrosecond);

static void BM_Thumbnail24MegapixelJpeg(benchmark::State &state)
{
    Shelf &s = shelf();
    for (auto _ : state) {
        auto thumbnail = ThreadSafeImageCache::imageThumbnail(s.jpeg, QSizeF(56, 56));
        if (!thumbnail)
            state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(thumbnail);
    }
}
BENCHMARK(BM_Thumbnail24MegapixelJpeg)->Unit(benchmark::kMillisecond);

// The yardstick for the thumbnail: each pass reads the file again and decodes all 6000 × 4000
// pixels, about 96 MB at four bytes each.
static void BM_FullDecode24MegapixelJpeg(benchmark::State &state)
{
    Shelf &s = shelf();
    for (auto _ : state) {
        QImage image(s.jpeg);
        benchmark::DoNotOptimize(image.width());
    }
}
BENCHMARK(BM_FullDecode24MegapixelJpeg)->Unit(benchmark::kMillisecond);
