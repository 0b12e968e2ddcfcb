#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <functional>

#include "foundation/FrameTicker.h"
#include "foundation/Scheduler.h"
#include "support/TestSupport.h"

// Whether an endless animation (a spinner, turning bars, a scrolling or sung
// line) wakes the application only while somebody can see it.
namespace UnseenFrames {

// Frames ticked over `seconds` of the virtual clock, events handled between
// them.
inline quint64 framesOver(VirtualScheduler &clock, double seconds)
{
    FrameTicker &ticker = FrameTicker::instance();
    const quint64 before = ticker.frameNumber();
    for (double t = 0; t < seconds; t += ticker.frameInterval()) {
        clock.advance(ticker.frameInterval());
        QCoreApplication::processEvents();
    }
    return ticker.frameNumber() - before;
}

inline bool exposed(const QWidget &widget)
{
    const QWindow *handle = widget.window()->windowHandle();
    return handle && handle->isExposed();
}

// The widget `animated` gives plays in a shown window, inside a parent that
// is not the window. Taken out of sight in each way (its window minimised or
// hidden, its parent hidden, moved outside its parent, cut away by its
// parent's mask) it asks for no frames; brought back it plays again.
// `animated` is asked again after each way (a page may build the widget
// anew as its window comes back). `rearm`, when given, is called before each
// way so that an animation that would end by itself over the clock's run (a
// sung line, a restart that gives up) still has something to play.
inline void expectFramesOnlyInSight(VirtualScheduler &clock, const std::function<QWidget *()> &animated,
                                    const std::function<void()> &rearm = {})
{
    struct Way {
        const char *name;
        std::function<void(QWidget &animated, QWidget &parent, const QRect &place)> hide;
        std::function<void(QWidget &animated, QWidget &parent, const QRect &place)> bringBack;
    };
    const Way ways[] = {
        {"its window minimised", [](QWidget &a, QWidget &, const QRect &) { a.window()->showMinimized(); },
         [](QWidget &a, QWidget &, const QRect &) { a.window()->showNormal(); }},
        {"outside its parent",
         [](QWidget &a, QWidget &parent, const QRect &place) { a.move(parent.width() + 10, place.top()); },
         [](QWidget &a, QWidget &, const QRect &place) { a.move(place.topLeft()); }},
        {"under its parent's mask",
         [](QWidget &, QWidget &parent, const QRect &place) { parent.setMask(QRegion(parent.rect()) - place); },
         [](QWidget &, QWidget &parent, const QRect &) { parent.clearMask(); }},
        {"its parent hidden", [](QWidget &, QWidget &parent, const QRect &) { parent.hide(); },
         [](QWidget &, QWidget &parent, const QRect &) { parent.show(); }},
        {"its window hidden", [](QWidget &a, QWidget &, const QRect &) { a.window()->hide(); },
         [](QWidget &a, QWidget &, const QRect &) { a.window()->show(); }},
    };
    const double second = 1;
    if (rearm)
        rearm();
    ASSERT_TRUE(animated());
    ASSERT_TRUE(TestSupport::waitFor([&] { return exposed(*animated()); }));
    ASSERT_GT(framesOver(clock, second), 30u) << "it does not play in sight";
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        if (rearm)
            rearm();
        QWidget *widget = animated();
        ASSERT_TRUE(widget);
        QWidget *parent = widget->parentWidget();
        QWidget *window = widget->window();
        ASSERT_NE(parent, window);
        const QRect place = widget->geometry();
        way.hide(*widget, *parent, place);
        framesOver(clock, second); // the frame that notices
        EXPECT_EQ(framesOver(clock, 10 * second), 0u) << "it plays where nobody sees it";
        way.bringBack(*widget, *parent, place);
        ASSERT_TRUE(TestSupport::waitFor([&] { return exposed(*window); }));
        if (rearm)
            rearm();
        EXPECT_GT(framesOver(clock, second / 2), 15u) << "it does not play again";
    }
}

inline void expectFramesOnlyInSight(VirtualScheduler &clock, QWidget &animated,
                                    const std::function<void()> &rearm = {})
{
    expectFramesOnlyInSight(clock, [&animated] { return &animated; }, rearm);
}

} // namespace UnseenFrames
