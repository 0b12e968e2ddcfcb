#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

#include "foundation/Scheduler.h"
#include "kit/AppFonts.h"
#include "kit/MarqueeText.h"
#include "kit/grid/GridRevealScheduler.h"
#include "kit/settings/SettingsPageScaffold.h"
#include "kit/settings/SettingsRow.h"
#include "kit/settings/SettingsSectionCard.h"
#include "kit/settings/SettingsSliderRow.h"

namespace {

SettingsPageScaffold *buildPage()
{
    auto *page = new SettingsPageScaffold(16, 20, 20, 860,
                                          new PageHeaderView(QStringLiteral("通用"), QStringLiteral("说明"), QString(), {}));
    for (int card = 0; card < 4; ++card) {
        auto *section = new SettingsSectionCard(QStringLiteral("分组"), std::nullopt, std::nullopt);
        for (int row = 0; row < 4; ++row) {
            if (row % 2)
                section->addRow(new AppSettingsToggleRow(QStringLiteral("gearshape.fill"), QStringLiteral("开关"),
                                                         QStringLiteral("一行说明文字"), true, true, row == 1));
            else
                section->addRow(new SettingsSliderRow(QString(), QStringLiteral("滑块"), std::nullopt, 0, 1, 0.25,
                                                      [](double v) { return QString::number(v); }, true, true, 0.5));
        }
        page->addSection(section);
    }
    return page;
}

} // namespace

// The layout part of one frame of a live window resize inside one tier: the
// tier stays, only the layout follows the width (painting not included).
static void BM_SettingsPageResizeWithinTier(benchmark::State &state)
{
    VirtualScheduler clock;
    std::unique_ptr<SettingsPageScaffold> page(buildPage());
    page->resize(760, 900);
    page->show();
    QApplication::processEvents();
    int width = 700;
    for (auto _ : state) {
        width = width >= 900 ? 700 : width + 3;
        page->resize(width, 900);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        page->layout()->activate();
    }
    state.counters["tier"] = double(int(page->effectiveTier()));
}
BENCHMARK(BM_SettingsPageResizeWithinTier)->Unit(benchmark::kMicrosecond);

// Drawing the whole page once (cards, rows, controls, shadows).
static void BM_SettingsPagePaint(benchmark::State &state)
{
    VirtualScheduler clock;
    std::unique_ptr<SettingsPageScaffold> page(buildPage());
    page->resize(760, 900);
    page->show();
    QApplication::processEvents();
    QImage target(page->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        page->render(&target);
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_SettingsPagePaint)->Unit(benchmark::kMicrosecond);

// One frame of the frosted page header while the page scrolls, at a device
// pixel ratio of 2: the content under the bar rendered, blurred and tinted
// (the scroll position changed), then the bar drawn.
static void BM_SettingsHeaderFrameWhileScrolling(benchmark::State &state)
{
    VirtualScheduler clock;
    std::unique_ptr<SettingsPageScaffold> page(buildPage());
    page->resize(900, 400); // short enough to scroll
    page->show();
    QApplication::processEvents();
    SettingsPageHeaderBar *bar = page->headerBar();
    QScrollBar *scroll = page->scrollArea()->verticalScrollBar();
    QImage target(bar->size() * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    int position = 0;
    for (auto _ : state) {
        position = position >= scroll->maximum() ? 0 : position + 3;
        scroll->setValue(position);
        bar->render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.bits());
    }
    state.counters["blurs"] = bar->backdropRenderCount();
}
BENCHMARK(BM_SettingsHeaderFrameWhileScrolling)->Unit(benchmark::kMicrosecond);

// One frame of a scrolling marquee: the text drawn into its layer and faded
// at both edges.
static void BM_MarqueeFrame(benchmark::State &state)
{
    VirtualScheduler clock;
    MarqueeText text(QStringLiteral("一首很长很长的歌曲名称 — 演唱者的名字也不短"), AppFonts::font(13, QFont::DemiBold),
                     AppColor::textPrimary(), 28, 0, 1.5, true);
    text.resize(170, 20);
    text.show();
    clock.advance(0.5);
    QImage target(170, 20, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        text.render(&target);
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_MarqueeFrame)->Unit(benchmark::kMicrosecond);

// The batches of a staggered reveal of a large grid.
static void BM_GridRevealBatches(benchmark::State &state)
{
    QStringList ids;
    for (int i = 0; i < state.range(0); ++i)
        ids << QStringLiteral("cell-%1").arg(i);
    for (auto _ : state)
        benchmark::DoNotOptimize(GridRevealScheduler::staggeredBatches(ids, {}, 0.018, 0.32));
}
BENCHMARK(BM_GridRevealBatches)->Arg(30)->Arg(500);
