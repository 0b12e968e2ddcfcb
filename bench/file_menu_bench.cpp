/*
 * Times two separate paths of the new-file menu feature. The first encodes preferences into a
 * payload, hands it to a sync object once, then times repeated menu building for one folder. The
 * second puts an order list over a store in a temporary directory, leaves its drag in progress and
 * times repeated painting into one image. Setup stays outside the timed loops.
 */
#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "findermenu/FinderMenuStore.h"
#include "findermenu/FinderTemplateOrderList.h"
#include "findermenu/extension/FinderSync.h"
#include "findermenu/model/FinderMenuIPC.h"
#include "foundation/UserDefaults.h"

// What the file manager pays per right-click: the module's whole menu for
// a folder with the twelve built-in and 100 custom types (path checks,
// ordering, titles, icon names). Goal: 1 ms. And one frame of the order
// list while a row is dragged over 12 rows. Goal: 4 ms.
namespace {

FinderMenuPreferences manyTypes(const QString &folder)
{
    FinderMenuPreferences preferences;
    preferences.enabledTemplates = FinderNewFileTemplates::allCases();
    for (int i = 0; i < 100; ++i)
        preferences.customTemplates.append({QStringLiteral("ext%1").arg(i), true});
    preferences.authorizedFolderPaths = {folder};
    return preferences;
}

void BM_ModuleMenuWith112Types(benchmark::State &state)
{
    QTemporaryDir dir;
    // The menu is asked for two levels below the authorized folder `Work`, so the context path is
    // a descendant of it rather than the folder itself.
    QDir(dir.path()).mkpath(QStringLiteral("Work/deep/er"));
    FinderSync sync(FinderSyncPorts{});
    sync.handleConfigDidChange(FinderMenuIPC::encodePayload(manyTypes(dir.path() + QStringLiteral("/Work")).toJson()));
    const FinderContext context{dir.path() + QStringLiteral("/Work/deep/er"), {}};
    for (auto _ : state) {
        const FinderSyncMenu menu = sync.menu(FinderMenuKind::container, context);
        // 12 built-in plus 100 custom types give 112 submenu entries; any other count means a
        // different workload was timed.
        if (menu.items.isEmpty() || menu.items.first().submenu.size() != 112)
            state.SkipWithError("unexpected menu");
        benchmark::DoNotOptimize(menu);
    }
}
BENCHMARK(BM_ModuleMenuWith112Types)->Unit(benchmark::kMicrosecond);

void BM_OrderListFrameMidDrag(benchmark::State &state)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    FinderMenuStoreEnvironment env = FinderMenuStoreEnvironment::system();
    env.installMenuIcons = nullptr;
    FinderMenuStore store(defaults, env);
    FinderMenuPreferences preferences = store.preferences();
    preferences.enabledTemplates = FinderNewFileTemplates::allCases();
    store.setPreferences(preferences);
    FinderTemplateOrderList list(store);
    list.resize(640, int(12 * FinderTemplateOrderList::rowHeight));
    QStringList ids;
    for (const FinderFileTypeDescriptor &d : list.rows())
        ids.append(d.id());
    // No call ends the drag, so every timed frame paints the same held state.
    list.drag().dragChanged(ids.at(2), ids, 5);
    list.drag().dragChanged(ids.at(2), ids, 120);
    // At ratio 2 the 640-point width needs 1280 pixels.
    QImage frame(list.size() * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    for (auto _ : state) {
        // Rendering blends over existing pixels, so each frame must start transparent; the
        // clearing is part of the measured time.
        frame.fill(Qt::transparent);
        list.render(&frame);
    }
}
BENCHMARK(BM_OrderListFrameMidDrag)->Unit(benchmark::kMicrosecond);

} // namespace
