#include <QApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "kit/MovedSliderScrollBar.h"
#include "support/TestSupport.h"

namespace {

// What the window system shows of a top-level widget: its backing store.
QImage shown(QWidget &widget)
{
    QCoreApplication::processEvents();
    return widget.screen()->grabWindow(widget.winId()).toImage();
}

TEST(MovedSliderScrollBar, RepaintsOnlyWhenTheSliderMovesAndShowsWhatAFullRepaintShows)
{
    struct Case {
        int maximum;
        int step;
        bool mostStepsRepaint;
    };
    // A long list (the slider moves by less than a pixel a step) and a short
    // one (it moves every step).
    for (const Case &c : {Case{200000, 40, false}, Case{1200, 40, true}}) {
        MovedSliderScrollBar bar(Qt::Vertical);
        bar.setRange(0, c.maximum);
        bar.setPageStep(560);
        bar.resize(16, 480);
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
        QCoreApplication::processEvents();
        const int before = bar.repaintRequests();
        int steps = 0;
        for (int value = c.step; value <= std::min(c.maximum, 40 * c.step); value += c.step, ++steps) {
            bar.setValue(value);
            QCoreApplication::processEvents();
        }
        const int requests = bar.repaintRequests() - before;
        if (c.mostStepsRepaint)
            EXPECT_GT(requests, steps / 2) << c.maximum;
        else
            EXPECT_LT(requests, steps / 4) << c.maximum;
        const QImage lazy = shown(bar);
        bar.repaint();
        EXPECT_TRUE(lazy == shown(bar)) << c.maximum;
        // Reaching an end repaints (styles may draw its arrow disabled).
        const int atEnd = bar.repaintRequests();
        bar.setValue(c.maximum);
        bar.setValue(0);
        EXPECT_GE(bar.repaintRequests() - atEnd, 1) << c.maximum;
        const QImage top = shown(bar);
        bar.repaint();
        EXPECT_TRUE(top == shown(bar)) << c.maximum;
    }
}

} // namespace
