/*
 * Times three steps of the reminder form as offscreen paints at double pixel density. The first
 * benchmark builds a new form on each pass, while the other two keep one shown form and reopen its
 * date chip's popover. Closing that popover and draining events happen with the timer paused, so
 * each pass starts from a closed chip.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>

#include "todo/reminderpanel/NewReminderDraft.h"
#include "todo/reminderpanel/NewReminderPanelView.h"
#include "todo/reminderpanel/ReminderChipPopover.h"
#include "todo/reminderpanel/ReminderDatePickerChip.h"

// What the user pays for the new-reminder panel: building its form, laying
// it out and painting its first frame (goal: at most 16 ms), and opening a
// chip's popover to its first painted frame (goal: at most 8 ms).
namespace {

void paintOnce(QWidget &widget)
{
    // Twice the size at ratio 2 keeps the logical size: a 300 x 200 widget paints into 600 x 400
    // pixels.
    QImage frame(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    frame.fill(Qt::transparent);
    widget.render(&frame, {}, {}, QWidget::DrawChildren);
    benchmark::DoNotOptimize(frame.constBits());
}

void BM_NewReminderPanelFirstFrame(benchmark::State &state)
{
    for (auto _ : state) {
        NewReminderDraft draft;
        NewReminderPanelView view(draft, {}, {});
        // The view is never shown here, so styling and layout, which showing would trigger, are
        // forced by hand before painting.
        view.ensurePolished();
        view.layout()->activate();
        paintOnce(view);
    }
}
BENCHMARK(BM_NewReminderPanelFirstFrame)->Unit(benchmark::kMillisecond);

void BM_DateChipPopoverOpening(benchmark::State &state)
{
    NewReminderDraft draft;
    NewReminderPanelView view(draft, {}, {});
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        view.dateChip()->click();
        paintOnce(*view.dateChip()->popover());
        state.PauseTiming();
        view.dateChip()->closePicker();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DateChipPopoverOpening)->Unit(benchmark::kMillisecond);

void BM_CalendarOpening(benchmark::State &state)
{
    NewReminderDraft draft;
    NewReminderPanelView view(draft, {}, {});
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        // Opening the popover is left out; the timer covers only the switch to the calendar and
        // its first paint.
        state.PauseTiming();
        view.dateChip()->click();
        state.ResumeTiming();
        view.dateChip()->showCustomPicker();
        paintOnce(*view.dateChip()->popover());
        state.PauseTiming();
        view.dateChip()->closePicker();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CalendarOpening)->Unit(benchmark::kMillisecond);

} // namespace
