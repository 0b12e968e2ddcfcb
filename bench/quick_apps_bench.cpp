#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "launcher/ApplicationsProvider.h"
#include "launcher/quickapps/QuickAppsCardView.h"
#include "launcher/quickapps/QuickAppsPickerCard.h"
#include "launcher/quickapps/QuickAppsSettingsView.h"
#include "launcher/quickapps/QuickAppsStore.h"
#include "platform/testing/FakeLoginItemService.h"

// The quick apps: the settings page's first paint with 500 applications in
// the picker (goal ≤ 50 ms), and the frames of one page turn of the island
// card (goal ≤ 4 ms each at DPR 1).
namespace {
struct Fixture {
    QTemporaryDir dir;
    FakeLoginItemService loginItems;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<UserDefaults> diagnosticsDefaults;
    std::unique_ptr<AppDiagnosticStore> diagnostics;
    std::unique_ptr<IslandSettings> settings;
    QList<ApplicationItem> applications;

    Fixture()
    {
        QDir().mkpath(dir.filePath("apps"));
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        diagnosticsDefaults = std::make_unique<UserDefaults>(dir.filePath("diagnostics.json"));
        diagnostics = std::make_unique<AppDiagnosticStore>(*diagnosticsDefaults);
        settings = std::make_unique<IslandSettings>(*defaults, loginItems);
        QJsonArray stored;
        for (int i = 0; i < 500; ++i) {
            const QString path = dir.filePath(QString("apps/app-%1.desktop").arg(i));
            if (i < 16) {
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write(QString("[Desktop Entry]\nType=Application\nName=Application %1\nExec=true\n")
                               .arg(i)
                               .toUtf8());
                QJsonObject o;
                o.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces));
                o.insert("name", QString("Application %1").arg(i));
                o.insert("applicationPath", path);
                o.insert("order", i);
                stored.append(o);
            }
            ApplicationItem item;
            item.id = path;
            item.url = path;
            item.name = QString("应用 %1").arg(i);
            applications << item;
        }
        defaults->setData(QuickAppsStore::storageKey, QJsonDocument(stored).toJson());
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}
} // namespace

// Building the page (both cards, 500 picker entries known) and drawing it
// once at a settings-window size.
static void BM_QuickAppsSettingsFirstPaint500(benchmark::State &state)
{
    Fixture &f = fixture();
    QuickAppsStore store(*f.defaults, f.diagnostics.get());
    // The page's provider has published its list (the scan itself runs in
    // the background and is measured by the launcher's benchmarks).
    ApplicationsProvider provider(QStringList{f.dir.filePath("none")}, *f.defaults);
    provider.load();
    while (provider.isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    provider.stopBrowsing();
    provider.setApplications(f.applications);
    QImage frame(QSize(900, 700), QImage::Format_ARGB32_Premultiplied);
    int listed = 0, gridHeight = 0;
    for (auto _ : state) {
        QuickAppsSettingsView view(*f.settings, store, &provider);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(900, 700);
        view.show();
        // Layout and the window's first paint into its backing store.
        QCoreApplication::sendPostedEvents();
        if (!qEnvironmentVariableIsEmpty("TARROWIN_BENCH_SAVE"))
            frame = view.grab().toImage();
        listed = int(view.pickerCard()->grid()->applications().size());
        gridHeight = view.pickerCard()->grid()->height();
    }
    state.counters["listed"] = listed; // 500: the picker holds every application
    state.counters["gridHeight"] = gridHeight;
    if (!qEnvironmentVariableIsEmpty("TARROWIN_BENCH_SAVE"))
        frame.save(qEnvironmentVariable("TARROWIN_BENCH_SAVE"));
}
BENCHMARK(BM_QuickAppsSettingsFirstPaint500)->Unit(benchmark::kMillisecond);

// One frame of the card while a page turn runs (16 apps, two columns, the
// frames of a whole turn at 60 Hz taken in turn).
static void BM_QuickAppsCardPageTurnFrame(benchmark::State &state)
{
    Fixture &f = fixture();
    VirtualScheduler clock;
    QuickAppsStore store(*f.defaults, f.diagnostics.get());
    f.settings->home().setQuickAppsColumnCount(QuickAppsColumnCount::two);
    QuickAppsCardView card(store, *f.settings, {});
    card.resize(132, 110);
    QImage frame(QSize(132, 110), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(1);
    frame.fill(Qt::transparent);
    card.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren); // icons resolved once
    double turnStarted = 0;
    int page = 0;
    for (auto _ : state) {
        if (clock.now() - turnStarted > 0.5) {
            page = 1 - page;
            card.selectPage(page);
            turnStarted = clock.now();
        }
        clock.advance(1.0 / 60);
        frame.fill(Qt::transparent);
        card.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_QuickAppsCardPageTurnFrame)->Unit(benchmark::kMicrosecond);
