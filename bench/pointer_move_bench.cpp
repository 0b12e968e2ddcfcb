// Cost of one pointer move through the island's pointer layer (every move
// anywhere on the desktop goes through it while the island is on), and of
// one drag move over the open file-drop chooser.

#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "island/drop/IslandDropController.h"
#include "island/geometry/IslandPointerGeometry.h"
#include "island/model/IslandViewModel.h"
#include "island/pointer/IslandPointerHost.h"
#include "island/pointer/IslandPointerTracker.h"
#include "platform/ScreenDescription.h"
#include "platform/testing/FakeDragSessionMonitor.h"
#include "platform/testing/FakePointerMonitor.h"
#include "platform/testing/RecordingSendToDevice.h"
#include "platform/testing/FakeLoginItemService.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>

namespace {

// Stands in for the real window side of the pointer layer: every query has a fixed or trivial
// answer and the panel calls do nothing, so window work stays out of the timings. Frames use a
// bottom-left origin: with a 1080-high screen, panelRect for 1200 x 500 gives (960 - 600, 1080 -
// 500), the same (360, 580) that panelFrame reports. Change both together.
class BenchHost final : public IslandPointerHost {
public:
    BenchHost(IslandViewModel &vm, FakePointerMonitor &pointer) : m_vm(vm), m_pointer(pointer) {}
    IslandViewModel &viewModel() override { return m_vm; }
    QRectF panelFrame() override { return QRectF(360, 580, 1200, 500); }
    bool hasPanel() override { return true; }
    bool isPanelVisible() override { return true; }
    bool usesFloatingPillOutline() override { return false; }
    // The fake monitor holds Qt positions with y growing downwards, so they are converted to match
    // the frames above.
    QPointF pointerLocation() override { return space.fromQt(m_pointer.position()); }
    ScreenCoordinateSpace coordinateSpace() override { return space; }
    QRectF panelRect(QSizeF size) override { return QRectF(960 - size.width() / 2, 1080 - size.height(), size.width(), size.height()); }
    void applyPanelFrame(const QRectF &, bool, bool) override {}
    void setPanelFrameToCurrentEnvelope(bool) override {}
    void schedulePanelVisibilityReconciliation(double) override {}
    void cancelPanelVisibilityReconciliation() override {}
    void panelInputRegionChanged() override {}

    // Public because the open benchmark converts the shell rectangle back to Qt positions with it.
    ScreenCoordinateSpace space{QRectF(0, 0, 1920, 1080)};

private:
    IslandViewModel &m_vm;
    FakePointerMonitor &m_pointer;
};

// Member order matters. The folder must exist before the defaults file path is built in it, the
// settings need the defaults and login items, and the tracker needs the host and pointer.
// Destruction runs in reverse, so the clock outlives everything else here.
struct Island {
    Island()
        : defaults(folder.filePath(QStringLiteral("defaults.json"))), settings(defaults, loginItems), vm(settings, false),
          host(vm, pointer), tracker(host, pointer)
    {
        tracker.installPointerMonitors();
    }
    // Toggles rather than opens, so call it on a collapsed island. The three seconds are virtual
    // and let the expansion run before a caller reads the shell's size.
    void open()
    {
        vm.toggleExpandedByClick();
        clock.advance(3);
    }

    VirtualScheduler clock;
    QTemporaryDir folder;
    UserDefaults defaults;
    FakeLoginItemService loginItems;
    IslandSettings settings;
    IslandViewModel vm;
    FakePointerMonitor pointer;
    BenchHost host;
    IslandPointerTracker tracker;
};

// Qt positions near the capsule (top centre) that stay off its outline.
const std::array<QPointF, 6> aroundCapsule = {QPointF(700, 60), QPointF(780, 3),  QPointF(1140, 3),
                                              QPointF(300, 500), QPointF(960, 80), QPointF(1300, 40)};

// The island is built outside the loop and the clock is never advanced, so virtual time stands
// still while the moves are counted. Neighbouring positions differ, so no move repeats the one
// before.
void BM_PointerMoveCollapsed(benchmark::State &state)
{
    Island island;
    std::size_t i = 0;
    for (auto _ : state)
        island.pointer.moveTo(aroundCapsule[i++ % aroundCapsule.size()]);
    benchmark::DoNotOptimize(island.vm.hoverPin().hoverPhase());
}
BENCHMARK(BM_PointerMoveCollapsed);

void BM_PointerMoveOpen(benchmark::State &state)
{
    Island island;
    // The pointer is placed at the horizontal centre before opening, so the island does not open
    // with the pointer elsewhere.
    island.pointer.moveTo(QPointF(960, 100));
    island.open();
    // Positions spread over the open shell.
    const QRectF shell = island.host.space.toQt(island.tracker.currentInteractiveShellRect());
    std::array<QPointF, 6> overShell;
    // Runs diagonally across the shell: k = 0 gives 10% of the width and 20% of the height, k = 5
    // gives 85% and 70%, so all six points stay inside.
    for (std::size_t k = 0; k < overShell.size(); ++k)
        overShell[k] = shell.topLeft() + QPointF(shell.width() * (0.1 + 0.15 * double(k)), shell.height() * (0.2 + 0.1 * double(k)));
    std::size_t i = 0;
    for (auto _ : state)
        island.pointer.moveTo(overShell[i++ % overShell.size()]);
    // Had the moves closed the island, the figures would describe the collapsed case, so the run
    // is reported as failed.
    if (island.vm.presentationPhase() != IslandPresentationPhase::expanded)
        state.SkipWithError("the island closed");
}
BENCHMARK(BM_PointerMoveOpen);

// One drag move over the shown chooser: the payload comes from the cache.
void BM_DragMoveOverChooser(benchmark::State &state)
{
    Island island;
    FakeDragSessionMonitor drags;
    RecordingSendToDevice sender;
    IslandDropController::Environment env;
    env.sendToDevice = &sender;
    IslandDropController drop(island.host, island.tracker, drags, env);
    // The order sets the scene: observing starts before the drag, and the first update comes
    // before the virtual two seconds that let the chooser appear.
    drop.observe();
    drags.beginDrag();
    IslandDragEvent event;
    event.formats = {QStringLiteral("text/uri-list")};
    const QList<QUrl> urls = {QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))};
    event.readUrls = [urls] { return urls; };
    event.position = QPointF(600, 10);
    drop.updateFileDrop(event);
    island.clock.advance(2);
    std::size_t i = 0;
    for (auto _ : state) {
        // x runs from 350 to 849 and y from 40 to 159. Only the position changes between updates,
        // and the pair repeats after 3,000 moves.
        event.position = QPointF(350 + double(i % 500), 40 + double(i % 120));
        ++i;
        benchmark::DoNotOptimize(drop.updateFileDrop(event));
    }
}
BENCHMARK(BM_DragMoveOverChooser);

} // namespace
