#include <gtest/gtest.h>

#include <QWidget>
#include <QWindow>

#include "foundation/Scheduler.h"
#include "kit/ActivitySpinner.h"
#include "support/TestCompositor.h"
#include "support/TestSupport.h"
#include "support/UnseenFrames.h"

namespace {

// A running spinner in a window on the display with its window manager, and
// another program's window put over it: covered whole, the spinner asks for
// no frames, so nothing wakes for it; covered in part it turns on; once the
// other window goes it turns again.
TEST(SeenFramesX11, ASpinnerCoveredWholeByAnotherWindowAsksForNoFrames)
{
    VirtualScheduler clock;
    QWidget window;
    window.setWindowTitle(QStringLiteral("spinner"));
    window.setGeometry(200, 200, 240, 160);
    auto *holder = new QWidget(&window);
    holder->setGeometry(20, 20, 100, 60);
    auto *spinner = new ActivitySpinner(holder);
    spinner->setGeometry(10, 10, 16, 16);
    window.show();
    ASSERT_TRUE(waitForWindowPlaced(window));
    ASSERT_TRUE(TestSupport::waitFor([&] { return UnseenFrames::exposed(window); }));
    spinner->setRunning(true);
    ASSERT_GT(UnseenFrames::framesOver(clock, 1), 30u) << "a spinner in sight turns";

    struct Case {
        const char *name;
        QRect cover; // in screen coordinates
        bool stops;
    };
    const QRect frame = window.frameGeometry();
    const Case cases[] = {
        {"covered whole", frame.adjusted(-60, -60, 60, 60), true},
        {"covered in part", QRect(frame.left() - 60, frame.top() - 60, frame.width() / 2 + 60, frame.height() + 120),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget other;
        other.setWindowTitle(QStringLiteral("other"));
        other.setWindowFlag(Qt::FramelessWindowHint);
        other.setGeometry(c.cover);
        other.show();
        ASSERT_TRUE(waitForWindowPlaced(other));
        ASSERT_TRUE(TestSupport::waitFor([&] { return UnseenFrames::exposed(other); }));
        if (c.stops) {
            ASSERT_TRUE(TestSupport::waitFor([&] { return !spinner->isAnimating(); }))
                << "the covered spinner turns on";
            EXPECT_EQ(UnseenFrames::framesOver(clock, 10), 0u) << "frames ticked for a covered spinner";
            EXPECT_TRUE(UnseenFrames::exposed(window)) << "the case needs a window Qt calls exposed";
        } else {
            EXPECT_GT(UnseenFrames::framesOver(clock, 1), 30u) << "a spinner in sight stopped";
        }
        other.hide();
        ASSERT_TRUE(TestSupport::waitFor([&] { return spinner->isAnimating(); })) << "the spinner does not turn again";
        const int spoke = spinner->leadingSpoke();
        EXPECT_GT(UnseenFrames::framesOver(clock, 0.5), 15u);
        EXPECT_NE(spinner->leadingSpoke(), spoke);
    }
}

} // namespace
