// A shortcut that writes 100 MB to standard error and exits 1, run from the
// island's shortcuts card as the user would: how long the main thread is
// held up at most between two turns of its event loop while the run goes and
// its notice shows, and how far the peak resident memory rises above where it
// stood before the run. Both figures go to standard error.
// Goals: longest stall at most 50 ms, peak at most 20 MiB above the start.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/settings/IslandSettings.h"
#include "foundation/UserDefaults.h"
#include "shortcuts/ShortcutsCardView.h"
#include "shortcuts/ShortcutsStore.h"
#include "platform/testing/FakeLoginItemService.h"

namespace {
// VmRSS or VmHWM of this process, in bytes.
qint64 statusBytes(const char *field)
{
    qint64 kib = 0;
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, length) == 0 && line[length] == ':')
                std::sscanf(line + length + 1, "%lld", &kib);
        std::fclose(f);
    }
    return kib * 1024;
}

// Starts the peak over again at the present resident size.
void resetPeak()
{
    if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

void BM_HundredMegabytesOfErrors(benchmark::State &state)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("defaults.json"));
    UserDefaults diagnosticsDefaults(dir.filePath("diagnostics.json"));
    AppDiagnosticStore diagnostics(diagnosticsDefaults);
    FakeLoginItemService loginItems;
    IslandSettings settings(defaults, loginItems);
    const QString script = dir.filePath("shortcut");
    {
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n"
                   "yes 'Traceback: something went wrong in a long line of the tool output' | head -c 100000000 >&2\n"
                   "exit 1\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ShortcutsStore store(defaults, std::make_shared<ShortcutsCommandRunner>(script), &diagnostics);
    ShortcutItem item;
    item.id = QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111"));
    item.name = QStringLiteral("Errors");
    item.shortcutIdentifier = ShortcutText::canonical(item.id);
    store.setSlot(item, 0);
    ShortcutsCardView card(store, settings, defaults);
    card.resize(168, 110);
    card.show();
    QCoreApplication::processEvents();

    double longestStall = 0;
    qint64 peakRise = 0;
    for (auto _ : state) {
        QCoreApplication::processEvents();
        const qint64 before = statusBytes("VmRSS");
        resetPeak();
        // A tick every millisecond; the gap between two is how long the loop
        // was held up.
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        double stall = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            stall = std::max(stall, (now - last) / 1e6);
            last = now;
        });
        probe.start(1);
        store.run(item);
        while (!card.shownNotice())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // The notice drawn and a few more turns.
        card.repaint();
        const qint64 shownAt = clock.nsecsElapsed();
        while (clock.nsecsElapsed() - shownAt < 200'000'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        probe.stop();
        longestStall = std::max(longestStall, stall);
        peakRise = std::max(peakRise, statusBytes("VmHWM") - before);
        // Ready for the next round: the hold over.
        while (!store.runningShortcutIDs().isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    state.counters["stall_ms"] = longestStall;
    state.counters["peak_rise_MiB"] = peakRise / 1048576.0;
    std::fprintf(stderr, "100 MB on standard error: longest main-thread stall %.1f ms (goal <= 50), "
                         "peak RSS +%.1f MiB (goal <= 20)\n",
                 longestStall, peakRise / 1048576.0);
}
BENCHMARK(BM_HundredMegabytesOfErrors)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
