#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include <functional>

#include "foundation/FrameTicker.h"
#include "foundation/Scheduler.h"
#include "kit/ActivitySpinner.h"
#include "support/TestSupport.h"
#include "support/UnseenFrames.h"

namespace {

// A running spinner in a shown window, and the frames the application ticks
// while the virtual clock moves.
class SpinnerFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(200, 120);
        holder = new QWidget(&window);
        holder->setGeometry(20, 20, 100, 60);
        spinner = new ActivitySpinner(holder);
        spinner->setGeometry(10, 10, 16, 16);
        window.show();
        ASSERT_TRUE(TestSupport::waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        spinner->setRunning(true);
    }

    // Frames ticked over `seconds` of the clock, events handled between them.
    quint64 framesOver(double seconds) { return UnseenFrames::framesOver(clock, seconds); }

    VirtualScheduler clock;
    QWidget window;
    QWidget *holder = nullptr;
    ActivitySpinner *spinner = nullptr;
};

// A running spinner that cannot be seen asks for no frames, so nothing
// wakes for it: in a minimised window, outside what its parent shows, cut
// away by a parent's mask, hidden with its parent or in a hidden window.
// Brought back into sight it turns again, its spokes moving on.
TEST_F(SpinnerFrames, ASpinnerNobodyCanSeeAsksForNoFrames)
{
    const double second = 1;
    ASSERT_GT(framesOver(second), 30u) << "a spinner in sight turns";
    struct Case {
        const char *name;
        std::function<void()> hide;
        std::function<void()> bringBack;
    };
    const Case cases[] = {
        {"its window minimised", [&] { window.showMinimized(); }, [&] { window.showNormal(); }},
        {"outside its parent", [&] { spinner->move(150, 10); }, [&] { spinner->move(10, 10); }},
        {"under its parent's mask", [&] { holder->setMask(QRegion(60, 0, 40, 60)); },
         [&] { holder->clearMask(); }},
        {"its parent hidden", [&] { holder->hide(); }, [&] { holder->show(); }},
        {"its window hidden", [&] { window.hide(); }, [&] { window.show(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.hide();
        framesOver(second); // the frame that notices
        EXPECT_EQ(framesOver(10 * second), 0u) << "the hidden spinner still turns";
        EXPECT_FALSE(spinner->isAnimating());
        c.bringBack();
        ASSERT_TRUE(TestSupport::waitFor([&] { return window.windowHandle()->isExposed(); }));
        const int spoke = spinner->leadingSpoke();
        EXPECT_GT(framesOver(second / 2), 15u) << "the spinner did not turn again";
        EXPECT_TRUE(spinner->isAnimating());
        EXPECT_NE(spinner->leadingSpoke(), spoke);
    }
    spinner->setRunning(false);
    EXPECT_EQ(framesOver(second), 0u) << "a stopped spinner turns";
}

} // namespace
