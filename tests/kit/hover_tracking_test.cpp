/*
 * Checks a template that wraps a widget class and adds a hover flag driven by enter and leave
 * events. The wrapped class here records what reaches it, so one log shows both the hook calls and
 * the forwarded events in their order. One test replaces the hook to watch it directly; the other
 * keeps the default hook and counts real paints, which needs an exposed window.
 */
#include <QCoreApplication>
#include <QEnterEvent>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "kit/HoverTracking.h"
#include "support/TestSupport.h"

namespace {

// A widget class that logs the enters, leaves and paints it gets.
class Recorder : public QWidget {
public:
    using QWidget::QWidget;
    QStringList log;
    int paints = 0;

protected:
    void enterEvent(QEnterEvent *) override { log << QStringLiteral("enter"); }
    void leaveEvent(QEvent *) override { log << QStringLiteral("leave"); }
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// Logs each hover change instead of repainting.
class Notifying final : public HoverTracking<Recorder> {
public:
    using HoverTracking::HoverTracking;
    using HoverTracking::setHovering;

protected:
    // Writes to the same log as the wrapped class, which lets a test compare the order of hook and
    // event.
    void hoverChanged(bool hovering) override
    {
        log << (hovering ? QStringLiteral("hover on") : QStringLiteral("hover off"));
    }
};

void enter(QWidget *widget)
{
    // All three positions are the same point; the tests depend on the event's type alone.
    QEnterEvent event(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QCoreApplication::sendEvent(widget, &event);
}

void leave(QWidget *widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

TEST(HoverTracking, FollowsEnterAndLeaveAndCallsTheHookOnlyOnChange)
{
    Notifying widget;
    EXPECT_FALSE(widget.isHovering());

    enter(&widget);
    EXPECT_TRUE(widget.isHovering());
    EXPECT_EQ(widget.log, QStringList({"hover on", "enter"})) << "the flag changes before the wrapped class sees it";

    widget.log.clear();
    enter(&widget);
    // The repeated enter still reaches the wrapped class; only the hook is held back.
    EXPECT_EQ(widget.log, QStringList({"enter"})) << "no change, no hook";

    widget.log.clear();
    leave(&widget);
    EXPECT_FALSE(widget.isHovering());
    EXPECT_EQ(widget.log, QStringList({"hover off", "leave"}));

    // Hover set from outside (a widget following the pointer itself, or
    // dropping hover when hidden): the same hook, once per change.
    widget.log.clear();
    widget.setHovering(true);
    widget.setHovering(true);
    EXPECT_TRUE(widget.isHovering());
    widget.setHovering(false);
    // Hover is already off here, so this leave adds "leave" and no second "hover off".
    leave(&widget);
    EXPECT_EQ(widget.log, QStringList({"hover on", "hover off", "leave"}));
}

TEST(HoverTracking, RepaintsOnEachChangeByDefault)
{
    HoverTracking<Recorder> widget;
    widget.resize(40, 20);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, TestSupport::eventBoundMs));
    // The first paint has to be over before the loop takes its baseline, or it could be mistaken
    // for a repaint caused by hover.
    ASSERT_TRUE(TestSupport::waitFor([&] { return widget.paints > 0; }));

    for (const bool hovering : {true, false}) {
        // Taken anew in each round, so the paint for "on" cannot satisfy the wait for "off".
        const int before = widget.paints;
        hovering ? enter(&widget) : leave(&widget);
        EXPECT_EQ(widget.isHovering(), hovering);
        EXPECT_TRUE(TestSupport::waitFor([&] { return widget.paints > before; }))
            << "repainted on hover " << (hovering ? "on" : "off");
        EXPECT_EQ(widget.log.last(), hovering ? "enter" : "leave");
    }
}

} // namespace
