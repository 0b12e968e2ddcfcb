/*
 * Times the import of a generated folder tree and a `cp -r` of the same tree as a yardstick. Both
 * benchmarks share one source tree and copy it into a new folder beside it, so they stay on one
 * file system. Creating and removing that folder happens with the timer paused.
 */
#include <benchmark/benchmark.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "shelf/ShelfImport.h"

// Importing a dropped folder of 2,000 small files, next to `cp -r` of the
// same folder on the same disk; the ratio of the two times is the figure.
namespace {
struct Tree {
    QTemporaryDir dir;
    QString source;
    Tree()
    {
        source = dir.path() + "/dropped";
        for (int d = 0; d < 20; ++d) {
            const QString sub = source + QString("/folder-%1").arg(d);
            QDir().mkpath(sub);
            for (int f = 0; f < 100; ++f) {
                QFile file(sub + QString("/file-%1.txt").arg(f));
                file.open(QIODevice::WriteOnly);
                // Sizes run from 512 to 611 bytes and the letter repeats every 26 files: file-27
                // holds 539 times 'b'.
                file.write(QByteArray(512 + f, 'a' + char(f % 26)));
            }
        }
    }
};
Tree &tree()
{
    static Tree t;
    return t;
}
} // namespace

static void BM_ImportDroppedFolder(benchmark::State &state)
{
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The first tree() call builds the source files, so it has to stay inside the paused part.
        const QString root = tree().dir.path() + QString("/shelf-%1").arg(round++);
        QDir().mkpath(root);
        state.ResumeTiming();
        FileImportResult result;
        ShelfImport::importInto({QUrl::fromLocalFile(tree().source)}, root, result);
        benchmark::DoNotOptimize(result.importedCount);
        state.PauseTiming();
        QDir(root).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportDroppedFolder)->Unit(benchmark::kMillisecond);

static void BM_CpRecursiveSameFolder(benchmark::State &state)
{
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString root = tree().dir.path() + QString("/cp-%1").arg(round++);
        QDir().mkpath(root);
        state.ResumeTiming();
        // The target name does not exist yet, so cp creates it as the copy; execute() blocks until
        // cp has ended.
        QProcess::execute("cp", {"-r", tree().source, root + "/dropped"});
        state.PauseTiming();
        QDir(root).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CpRecursiveSameFolder)->Unit(benchmark::kMillisecond);
