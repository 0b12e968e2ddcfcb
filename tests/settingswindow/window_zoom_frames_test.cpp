// What the frames of the maximise and restore animation cost the content:
// in between, the window only clips a picture of the content laid out once
// at the larger size; the last frame lays the content out and paints it once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPointer>

#include "foundation/FrameTicker.h"
#include "platform/testing/FakeAccessibilityPreferences.h"
#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/SettingsRootView.h"
#include "settingswindow/SettingsWindowController.h"
#include "settings_window_support.h"
#include "support/LayoutCheck.h"

namespace {

const QRect visibleFrame(0, 30, 1920, 1050);

// Counts, per widget, the resizes, paints and layout requests delivered
// inside one window.
class ContentEvents final : public QObject {
public:
    explicit ContentEvents(QWidget *root) : m_root(root) { qApp->installEventFilter(this); }
    ~ContentEvents() override { qApp->removeEventFilter(this); }

    void reset()
    {
        resizes.clear();
        paints.clear();
        layoutRequests = 0;
    }

    QHash<const QObject *, int> resizes;
    QHash<const QObject *, int> paints;
    int layoutRequests = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !m_root || !(widget == m_root || m_root->isAncestorOf(widget)))
            return false;
        if (event->type() == QEvent::Resize)
            ++resizes[watched];
        else if (event->type() == QEvent::Paint)
            ++paints[watched];
        else if (event->type() == QEvent::LayoutRequest && widget != m_root)
            ++layoutRequests; // the window itself has no layout
        return false;
    }

private:
    QPointer<QWidget> m_root;
};

class WindowZoomFramesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller = std::make_unique<SettingsWindowController>(*f.settings, nullptr, nullptr, f.screens, f.services());
        SettingsWindowController::Screens screens;
        screens.preferredVisibleFrame = [] { return std::optional<QRect>(visibleFrame); };
        screens.visibleFrameOf = [](const QWidget &) { return std::optional<QRect>(visibleFrame); };
        controller->setScreens(screens);
        controller->show(SettingsPage::general, false);
        f.clock.advance(1);
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
    }

    // One display frame, then the window's paint.
    void frame()
    {
        f.clock.advance(FrameTicker::instance().frameInterval());
        QApplication::sendPostedEvents();
    }

    SettingsFixture f;
    FakeAccessibilityPreferences accessibility;
    std::unique_ptr<SettingsWindowController> controller;
};

TEST_F(WindowZoomFramesTest, FramesInBetweenLayOutAndPaintNothingOfThePage)
{
    SettingsWindow *window = controller->window();
    SettingsRootView *root = controller->rootView();
    QWidget *page = root->currentPage();
    const QRect restored = controller->frame();
    const QSize restoredSize = window->size();

    struct Direction {
        const char *name;
        QSize held;       // the content's size while the frame animates
        int pageResizesAtEnd;
    };
    const QSize maximised = visibleFrame.size() - (restored.size() - restoredSize);
    const Direction directions[] = {
        {"maximise", maximised, 0}, // laid out at its final size already
        {"restore", maximised, 1},  // laid out again, at the restored size
    };
    for (const Direction &direction : directions) {
        SCOPED_TRACE(direction.name);
        controller->toggleMaximizeRestore();
        ASSERT_TRUE(controller->isZoomAnimating());
        ASSERT_TRUE(window->isContentHeld());
        EXPECT_EQ(window->heldContentSize(), direction.held);
        EXPECT_EQ(root->geometry(), QRect(QPoint(0, 0), direction.held));
        QWidget *still = window->contentStill();
        ASSERT_TRUE(still);
        EXPECT_TRUE(still->isVisible());
        EXPECT_TRUE(still->testAttribute(Qt::WA_TransparentForMouseEvents));
        const QImage picture = still->grab().toImage();

        ContentEvents events(window);
        int between = 0;
        QSize last = window->size();
        while (controller->isZoomAnimating()) {
            events.reset();
            frame();
            if (!controller->isZoomAnimating())
                break; // the last frame: looked at below
            ++between;
            EXPECT_NE(window->size(), last);
            last = window->size();
            EXPECT_EQ(root->geometry(), QRect(QPoint(0, 0), direction.held));
            EXPECT_EQ(events.resizes.value(page), 0);
            EXPECT_EQ(events.resizes.value(root), 0);
            EXPECT_EQ(events.layoutRequests, 0);
            EXPECT_EQ(events.paints.value(page), 0);
            EXPECT_EQ(events.paints.value(root), 0);
            EXPECT_EQ(events.paints.value(still), 1);
        }
        EXPECT_GE(between, 5);

        // The last frame: exact, live, laid out and painted once.
        EXPECT_FALSE(window->isContentHeld());
        EXPECT_FALSE(window->contentStill());
        EXPECT_EQ(root->geometry(), window->rect());
        EXPECT_EQ(events.resizes.value(page), direction.pageResizesAtEnd);
        EXPECT_EQ(events.paints.value(page), 1);
        EXPECT_EQ(events.paints.value(root), 1);

        if (direction.pageResizesAtEnd == 0) {
            // Nothing jumps at the end: the live page looks as its picture did.
            EXPECT_EQ(root->grab().toImage().convertToFormat(QImage::Format_RGB32),
                      picture.convertToFormat(QImage::Format_RGB32));
        }
    }
    EXPECT_EQ(controller->frame(), restored);
}

TEST_F(WindowZoomFramesTest, AnyEndOfTheAnimationLetsTheContentGo)
{
    SettingsWindow *window = controller->window();
    SettingsRootView *root = controller->rootView();

    // Turned back halfway: the hold at the maximised size covers the way back.
    controller->toggleMaximizeRestore();
    const std::optional<QSize> held = window->heldContentSize();
    frame();
    frame();
    controller->toggleMaximizeRestore();
    EXPECT_EQ(window->heldContentSize(), held);

    // Resized by hand: the content fills the window at once.
    frame();
    window->resize(1001, 701);
    EXPECT_FALSE(controller->isZoomAnimating());
    EXPECT_FALSE(window->isContentHeld());
    EXPECT_EQ(root->geometry(), QRect(0, 0, 1001, 701));

    // Reduce Motion: one frame change, nothing held.
    accessibility.setReduceMotion(true);
    controller->toggleMaximizeRestore();
    EXPECT_FALSE(window->isContentHeld());
    EXPECT_EQ(root->geometry(), window->rect());
    accessibility.setReduceMotion(false);

    // Closed mid-animation.
    controller->toggleMaximizeRestore();
    ASSERT_TRUE(window->isContentHeld());
    QPointer<QWidget> still = window->contentStill();
    window->close();
    EXPECT_FALSE(window->isContentHeld());
    EXPECT_FALSE(still);
}

} // namespace
