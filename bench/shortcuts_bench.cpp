// What the shortcuts page pays for a listing: the tool started, the folder
// read, the output collected off the main thread and parsed, compared with
// spawning `ls -1` on the same folder; and parsing a long listing alone.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

#include "shortcuts/ShortcutItem.h"
#include "shortcuts/ShortcutsCommandRunner.h"

namespace {
// The scripts live in a temporary directory that is deleted with this object, so it must outlive
// every run that reads the folder.
struct Folder {
    QTemporaryDir dir;
    QString shortcuts;
    Folder(int count)
    {
        shortcuts = dir.filePath("config/com.personal.Tarrowin/shortcuts");
        QDir().mkpath(shortcuts);
        for (int i = 0; i < count; ++i) {
            // Zero-padded to four digits: 7 gives shortcut-0007, and a count of 1000 gives 0000 to
            // 0999.
            QFile file(shortcuts + QStringLiteral("/shortcut-%1").arg(i, 4, 10, QLatin1Char('0')));
            file.open(QIODevice::WriteOnly);
            file.write("#!/bin/sh\ntrue\n");
            file.close();
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        // Set for the whole process, and a child inherits it by default, so a Folder must be made
        // before the listing tool is started.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    }
};

// Makes the runner's asynchronous call blocking by turning the event loop until the callback has
// filled the result. The callback writes to a local by reference, so the loop must not be left
// before it has run; there is no timeout.
ProcessResult runToEnd(ShortcutsCommandRunner &runner, const QStringList &arguments)
{
    std::optional<ProcessResult> result;
    runner.run(arguments, std::nullopt, nullptr, [&](ProcessResult r) { result = r; });
    while (!result)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return *result;
}

void BM_ListThousandShortcuts(benchmark::State &state)
{
    Folder folder(1000);
    ShortcutsCommandRunner runner(QCoreApplication::applicationDirPath() + "/../src/app/tarrowin-shortcuts");
    for (auto _ : state) {
        const ProcessResult result = runToEnd(runner, {"list", "--show-identifiers"});
        const auto items = ShortcutListing::parse(result.output);
        // A listing cut short would look faster than it is, so it is reported as an error instead
        // of a time.
        if (items.size() != 1000)
            state.SkipWithError("listing incomplete");
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(BM_ListThousandShortcuts)->Unit(benchmark::kMillisecond);

// Uses the same runner and waiting loop as the listing above, so the two differ in the program
// started and in the parsing, which is left out here.
void BM_ListThousandWithLsForComparison(benchmark::State &state)
{
    Folder folder(1000);
    ShortcutsCommandRunner runner(QStringLiteral("/bin/ls"));
    for (auto _ : state) {
        const ProcessResult result = runToEnd(runner, {"-1", folder.shortcuts});
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ListThousandWithLsForComparison)->Unit(benchmark::kMillisecond);

void BM_ParseTenThousandLines(benchmark::State &state)
{
    QByteArray output;
    // Each name has parentheses of its own, as in "Shortcut (with) 7 (UUID)", so the identifier is
    // the last parenthesised part, not the first.
    for (int i = 0; i < 10000; ++i)
        output += QStringLiteral("Shortcut (with) %1 (%2)\n")
                      .arg(i)
                      .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
                      .toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(ShortcutListing::parse(output));
}
BENCHMARK(BM_ParseTenThousandLines)->Unit(benchmark::kMillisecond);
} // namespace
