#include <QCoreApplication>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include "foundation/FrameTicker.h"
#include "foundation/Scheduler.h"
#include "platform/linux/X11IslandPanelWindow.h"

namespace {

class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::black);
    }
};

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(IslandPanelTest, WhileFramesRunAChangeBetweenTwoFramesIsPaintedWithTheNext)
{
    VirtualScheduler clock;
    X11IslandPanelWindow panel;
    auto *content = new PaintCounter;
    panel.setContentWidget(content);
    panel.setFrame(QRectF(100, 0, 400, 120), false);
    panel.orderFront();
    settle();
    ASSERT_GT(content->paints, 0);

    QObject motion;
    FrameTicker &ticker = FrameTicker::instance();
    ticker.add(&motion, [](double) {});
    const double frame = ticker.frameInterval();
    int paints = content->paints;
    clock.advance(frame); // a frame begins…
    content->update();    // …and changes what is drawn: painted at once
    settle();
    EXPECT_EQ(content->paints, paints + 1);
    content->update(); // changes between this frame and the next…
    settle();
    clock.advance(frame / 2);
    content->update();
    settle();
    EXPECT_EQ(content->paints, paints + 1) << "a change between frames waits for the next frame";
    clock.advance(frame / 2);
    settle();
    EXPECT_EQ(content->paints, paints + 2) << "…and is painted once, with it";

    // A repaint asked for at once (a new frame of the window) is not held back.
    paints = content->paints;
    panel.setFrame(QRectF(100, 0, 420, 120), true);
    EXPECT_GT(content->paints, paints);

    // With no motion running, a change paints at once.
    ticker.remove(&motion);
    clock.advance(frame);
    settle();
    paints = content->paints;
    content->update();
    settle();
    EXPECT_EQ(content->paints, paints + 1);
}
