#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>

#include "foundation/Scheduler.h"
#include "kit/AppColor.h"
#include "kit/Painting.h"
#include "kit/settings/SettingsPageScaffold.h"
#include "kit/settings/SettingsRow.h"
#include "kit/settings/SettingsSectionCard.h"

namespace {

// The shadow of an elevated card in the dark scheme, the largest the kit casts.
const Painting::Shadow cardShadow{blackColor(0.24), 6, QPointF(0, 2.5)};

// Widths a card goes through during a live resize: more sizes than any cache
// of whole shadows holds, so each iteration draws a size it has not seen lately.
double nextWidth(double width)
{
    return width >= 860 ? 600 : width + 1;
}

} // namespace

// One card shadow drawn at a new size every iteration, as during a live
// resize. Argument: device pixel ratio × 100.
static void BM_CardShadowAtNewSize(benchmark::State &state)
{
    const double dpr = double(state.range(0)) / 100;
    QImage target(QSize(920, 320) * dpr, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    target.fill(Qt::transparent);
    Painting::clearShadowCache();
    double width = 600;
    for (auto _ : state) {
        width = nextWidth(width);
        QPainter painter(&target);
        Painting::drawShadow(painter, QRectF(20, 20, width, 260), 13, cardShadow);
    }
    state.counters["cached"] = Painting::shadowCacheCount();
}
BENCHMARK(BM_CardShadowAtNewSize)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

// The same card shadow at one fixed size: what a frame costs once nothing is
// made any more.
static void BM_CardShadowAtSameSize(benchmark::State &state)
{
    QImage target(920, 320, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    for (auto _ : state) {
        QPainter painter(&target);
        Painting::drawShadow(painter, QRectF(20, 20, 720, 260), 13, cardShadow);
    }
}
BENCHMARK(BM_CardShadowAtSameSize)->Unit(benchmark::kMicrosecond);

// One frame of a live resize of a settings page: a new width, its layout and
// the drawing of the whole page with every card's shadow.
static void BM_SettingsPageLiveResizeFrame(benchmark::State &state)
{
    VirtualScheduler clock;
    auto page = std::make_unique<SettingsPageScaffold>(
        16, 20, 20, 860, new PageHeaderView(QStringLiteral("通用"), QStringLiteral("说明"), QString(), {}));
    for (int card = 0; card < 4; ++card) {
        auto *section = new SettingsSectionCard(QStringLiteral("分组"), std::nullopt, std::nullopt);
        for (int row = 0; row < 3; ++row)
            section->addRow(new AppSettingsToggleRow(QStringLiteral("gearshape.fill"), QStringLiteral("开关"),
                                                     QStringLiteral("一行说明文字"), true, true, row == 1));
        page->addSection(section);
    }
    page->resize(760, 900);
    page->show();
    QApplication::processEvents();
    QImage target(QSize(900, 900), QImage::Format_ARGB32_Premultiplied);
    double width = 700;
    for (auto _ : state) {
        width = width >= 860 ? 700 : width + 1;
        page->resize(int(width), 900);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        page->layout()->activate();
        page->render(&target);
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_SettingsPageLiveResizeFrame)->Unit(benchmark::kMillisecond);
