#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include "findermenu/FinderFileTemplateBuilder.h"
#include "findermenu/StoreZipArchive.h"

// What a new Office file costs: assembling the PowerPoint package (the
// largest, eleven parts) and the whole creation of a Word document in a
// folder (name search, exclusive create, write, close). Goal: under 1 ms
// each. The CRC-32 of 1 MiB runs next to zlib's; the ratio is the figure.
namespace {

void BM_PackMinimalPPTX(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(FinderFileTemplateBuilder::minimalPPTX());
}
BENCHMARK(BM_PackMinimalPPTX)->Unit(benchmark::kMicrosecond);

void BM_CreateDOCX(benchmark::State &state)
{
    QTemporaryDir dir;
    const FinderFileTypeDescriptor word(FinderNewFileTemplate::word);
    for (auto _ : state) {
        const auto result = FinderFileTemplateBuilder::createFile(dir.path(), word, FinderFileOperations::system());
        state.PauseTiming();
        if (const auto *path = std::get_if<QString>(&result))
            QFile::remove(*path);
        else
            state.SkipWithError("creation failed");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateDOCX)->Unit(benchmark::kMicrosecond);

QByteArray oneMiB()
{
    QByteArray data(1 << 20, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 131) ^ (i >> 7));
    return data;
}

void BM_Crc32OneMiB(benchmark::State &state)
{
    const QByteArray data = oneMiB();
    for (auto _ : state)
        benchmark::DoNotOptimize(StoreZipArchive::crc32(data));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_Crc32OneMiB)->Unit(benchmark::kMicrosecond);

void BM_Crc32OneMiBZlib(benchmark::State &state)
{
    const QByteArray data = oneMiB();
    for (auto _ : state)
        benchmark::DoNotOptimize(::crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_Crc32OneMiBZlib)->Unit(benchmark::kMicrosecond);

} // namespace
