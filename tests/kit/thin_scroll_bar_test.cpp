/*
 * Checks a ThinScrollBar's geometry, mouse handling, colours and repainting. Two tests install it
 * on a shown QScrollArea through ThinScrollFixture, then send it events or change the area's
 * colour scheme and read back knobRect(), knobColor() and value(). The last test uses a bar in a
 * window of its own and sets two things against each other: how few repaints it asks for, and
 * whether the window still shows what a full repaint would.
 */
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "kit/KitEnvironment.h"
#include "kit/ThinScrollBar.h"
#include "kit/Theme.h"
#include "support/TestSupport.h"

namespace {

// A scroll area of `contentHeight` points in a 300 × 200 frame, with a thin bar.
struct ThinScrollFixture {
    QScrollArea area;
    ThinScrollBar *bar;
    ThinScrollFixture(ThinScrollBar::Tone tone, ThinScrollBar::Placement placement, bool styleSheet)
    {
        KitEnvironment::of(&area).setColorScheme(ColorScheme::dark);
        area.setFrameShape(QFrame::NoFrame);
        // A horizontal bar would take height from the viewport and upset the numbers below, which
        // count on the full 200.
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setWidgetResizable(true);
        if (styleSheet) // as the clipboard tab has it
            area.setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        bar = ThinScrollBar::install(&area, tone, placement);
        auto *content = new QWidget;
        // 1000 points in a viewport 200 high leave 800 to scroll; QScrollArea makes the page step
        // the viewport's height, 200.
        content->setMinimumHeight(1000);
        area.setWidget(content);
        area.resize(300, 200);
        area.show();
        QCoreApplication::processEvents();
    }
};

TEST(ThinScrollBar, LiesOverOrBesideTheViewportWithoutArrows)
{
    // Lying over the viewport leaves it the full 300; lying beside takes the bar's width away: 300
    // - 11 = 289, 300 - 8 = 292.
    const struct {
        ThinScrollBar::Tone tone;
        ThinScrollBar::Placement placement;
        bool styleSheet;
        int barWidth;
        int viewportWidth;
        double knobWidth;
    } cases[] = {
        {ThinScrollBar::Tone::scheme, ThinScrollBar::Placement::overlay, false, 11, 300, 5},
        {ThinScrollBar::Tone::scheme, ThinScrollBar::Placement::beside, false, 11, 289, 5},
        {ThinScrollBar::Tone::island, ThinScrollBar::Placement::beside, true, 8, 292, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.barWidth + c.viewportWidth);
        ThinScrollFixture f(c.tone, c.placement, c.styleSheet);
        EXPECT_TRUE(f.bar->isVisible());
        EXPECT_EQ(f.bar->width(), c.barWidth);
        EXPECT_EQ(f.bar->mapTo(&f.area, QPoint()).x() + f.bar->width(), 300) << "at the right edge";
        EXPECT_EQ(f.area.viewport()->width(), c.viewportWidth);
        const QRectF knob = f.bar->knobRect();
        EXPECT_DOUBLE_EQ(knob.width(), c.knobWidth);
        // The knob shows the visible fifth of the content, from the top.
        EXPECT_NEAR(knob.height(), (200 - 2 * ThinScrollBar::metrics(c.tone).alongInset) / 5.0, 1.5);
        EXPECT_NEAR(knob.top(), ThinScrollBar::metrics(c.tone).alongInset, 0.5);

        // A click below the knob pages down; dragging the knob to the end scrolls to the end.
        QTest::mouseClick(f.bar, Qt::LeftButton, {}, QPoint(f.bar->width() / 2, 190));
        EXPECT_EQ(f.bar->value(), f.bar->pageStep());
        // Read again, as paging has moved the knob; a press at its old place could miss it.
        const QPoint grip = f.bar->knobRect().center().toPoint();
        QTest::mousePress(f.bar, Qt::LeftButton, {}, grip);
        // A move has no button of its own, only the left one held. At 400 it is far below the 200
        // high bar, so the value has to stop at the maximum.
        QMouseEvent move(QEvent::MouseMove, QPointF(grip.x(), 400), f.bar->mapToGlobal(QPointF(grip.x(), 400)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.bar, &move);
        QTest::mouseRelease(f.bar, Qt::LeftButton, {}, QPoint(grip.x(), 400));
        EXPECT_EQ(f.bar->value(), f.bar->maximum());
    }
}

TEST(ThinScrollBar, KnobFollowsTheSchemeAndHover)
{
    ThinScrollFixture f(ThinScrollBar::Tone::scheme, ThinScrollBar::Placement::overlay, false);
    const QColor dark = f.bar->knobColor();
    EXPECT_GT(dark.lightness(), 200) << "a light knob on a dark page";
    const double restingWidth = f.bar->knobRect().width();
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(f.bar, &enter);
    EXPECT_GT(f.bar->knobColor().alpha(), dark.alpha());
    EXPECT_GT(f.bar->knobRect().width(), restingWidth);
    QEvent leave(QEvent::Leave);
    // Back to rest before the scheme changes, or the alpha compared below would be the one for
    // hovering.
    QApplication::sendEvent(f.bar, &leave);
    KitEnvironment::of(&f.area).setColorScheme(ColorScheme::light);
    EXPECT_LT(f.bar->knobColor().lightness(), 50) << "a dark knob on a light page";
    EXPECT_EQ(f.bar->knobColor().alpha(), dark.alpha() + 6);

    ThinScrollFixture island(ThinScrollBar::Tone::island, ThinScrollBar::Placement::beside, true);
    KitEnvironment::of(&island.area).setColorScheme(ColorScheme::light);
    EXPECT_EQ(island.bar->knobColor(), QColor(255, 255, 255, 56)) << "the island is black in either scheme";
}

// What the window system shows of a top-level widget: its backing store.
QImage shownThinBar(QWidget &widget)
{
    QCoreApplication::processEvents();
    // Reads what is on the screen. QWidget::grab() would paint the widget anew and so hide pixels
    // left over from a partial repaint.
    return widget.screen()->grabWindow(widget.winId()).toImage();
}

TEST(ThinScrollBar, RepaintsOnlyWhenTheKnobMovesAndShowsWhatAFullRepaintShows)
{
    struct Case {
        int maximum;
        int step;
        bool mostStepsRepaint;
    };
    // A long list (the knob moves by less than a pixel a step) and a short
    // one (it moves every step).
    for (const Case &c : {Case{200000, 40, false}, Case{1200, 40, true}}) {
        ThinScrollBar bar(Qt::Vertical, ThinScrollBar::Tone::island);
        bar.setRange(0, c.maximum);
        bar.setPageStep(560);
        bar.resize(8, 480);
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar, TestSupport::eventBoundMs));
        QCoreApplication::processEvents();
        const int before = bar.repaintRequests();
        int steps = 0;
        // The long list takes 40 steps, up to 1600, in which the knob moves at most 480 × 1600 /
        // 200000 = 3.84 points: fewer than 10 requests are allowed. The short one takes 30, each a
        // thirtieth of the knob's way: more than 15 are expected.
        for (int value = c.step; value <= std::min(c.maximum, 40 * c.step); value += c.step, ++steps) {
            bar.setValue(value);
            QCoreApplication::processEvents();
        }
        const int requests = bar.repaintRequests() - before;
        if (c.mostStepsRepaint)
            EXPECT_GT(requests, steps / 2) << c.maximum;
        else
            EXPECT_LT(requests, steps / 4) << c.maximum;
        // What the partial repaints left behind, taken before repaint() paints the whole bar.
        const QImage lazy = shownThinBar(bar);
        bar.repaint();
        EXPECT_TRUE(lazy == shownThinBar(bar)) << c.maximum;
        // A jump over the whole way, with no events handled between the calls: nothing of the knob
        // may stay at the lower end. The short list already stands at its maximum here, so only
        // the second call moves it.
        bar.setValue(c.maximum);
        bar.setValue(0);
        const QImage top = shownThinBar(bar);
        bar.repaint();
        EXPECT_TRUE(top == shownThinBar(bar)) << c.maximum;
    }
}

} // namespace
