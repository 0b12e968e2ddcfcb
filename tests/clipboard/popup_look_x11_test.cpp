// How the clipboard popup looks on a real X server: laid out right on every
// showing, and readable over any window, with and without a compositing
// manager. Screenshots go to the test-output folder ("clipboard-popup").

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "clipboard/ClipboardPopupItemCard.h"
#include "clipboard/ClipboardPopupView.h"
#include "clipboard/ClipboardPopupWindowController.h"
#include "clipboard/store_support.h"
#include "platform/PointerMonitor.h"
#include "platform/linux/QtScreenSource.h"
#include "platform/x11_test_support.h"
#include "support/LayoutCheck.h"
#include "support/TestCompositor.h"
#include "support/TestSupport.h"

namespace {

// A window of another application: black and white stripes, such as text.
class PopupLookStripes final : public QWidget
{
protected:
    // Bands three pixels black and three white repeat every six rows. A check that reads every
    // second row then meets both colours, whichever row it starts on, so a popup that lets the
    // stripes through cannot match a picture taken without them.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        for (int y = 0; y < height(); y += 6)
            painter.fillRect(0, y, width(), 3, Qt::black);
    }
};

// Inside the rounded outline, most of the light popup is light.
bool mostlyLight(const QImage &image)
{
    // The 16 pixels cut from each side keep the rounded corners, where the window behind is in
    // sight, out of the count.
    const QRect inside = image.rect().adjusted(16, 16, -16, -16);
    int light = 0;
    int all = 0;
    for (int y = inside.top(); y <= inside.bottom(); y += 4) {
        for (int x = inside.left(); x <= inside.right(); x += 4) {
            light += qGray(image.pixel(x, y)) > 200;
            ++all;
        }
    }
    // Whole-number form of "at least 60 percent": of 100 samples, 60 must be brighter than 200.
    // The test for zero samples makes a null or tiny image count as not light, so a failed grab is
    // tried again.
    return all > 0 && light * 10 >= all * 6;
}

struct PopupLookX11 : ::testing::Test {
    void SetUp() override
    {
        // The controller is built on *store, so the store is made, started and filled first. The
        // three records are what the card count in the tests below relies on.
        store = f.make();
        store->start();
        for (const char *text : {"会议纪要：周四下午三点", "https://example.org/release/notes", "第三条记录"})
            store->recordText(QString::fromUtf8(text), {}, {}, QStringLiteral("Editor"), std::nullopt,
                              QDateTime::currentDateTimeUtc());
        controller = std::make_unique<ClipboardPopupWindowController>(
            *store, f.defaults,
            ClipboardPopupWindowController::Services{&screens, nullptr, [] { return PointerMonitor::create(); },
                                                     &f.autoPaster});
    }
    // Hiding comes first, and one second of scheduler time lets work it has queued run while the
    // store is still open. Only then does the store shut down.
    void TearDown() override
    {
        controller->hide();
        f.scheduler.advance(1);
        store->shutdown();
    }
    // The controller's own state and the window's exposure on the X server come at different
    // moments, so both are awaited. The second of scheduler time and the event round afterwards
    // let delayed work and layout finish before a test measures anything.
    void showPopup()
    {
        controller->show();
        ASSERT_TRUE(x11test::waitFor([&] { return controller->isPanelVisible(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->panel(), TestSupport::eventBoundMs));
        f.scheduler.advance(1);
        QApplication::processEvents();
    }
    void hidePopup()
    {
        controller->hide();
        f.scheduler.advance(1);
        ASSERT_TRUE(x11test::waitFor([&] { return !controller->isPanelVisible(); }));
    }
    // Returns a picture, and the ASSERT macros need a void function, so a popup that never turns
    // light is reported with EXPECT. The last grab is then still saved and returned, which shows
    // what the screen held.
    QImage screenshot(const QString &name)
    {
        f.scheduler.advance(0.5);
        QApplication::processEvents();
        // The screen shows the light popup (a window mapped again can stay
        // black until its content reaches the screen).
        QImage image;
        EXPECT_TRUE(x11test::waitFor([&] {
            controller->panel()->repaint();
            x11test::roundTrip();
            if (!waitForScreenPainted()) // the compositor's next frame
                return false;
            const QRect frame = controller->panel()->frameGeometry();
            // Window 0 means the screen itself, so the picture holds what a user would see,
            // including anything shining through; grabbing the widget would only draw the popup
            // again. RGB32 leaves no alpha to disturb the pixel comparison.
            image = QGuiApplication::primaryScreen()
                        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                        .toImage()
                        .convertToFormat(QImage::Format_RGB32);
            return mostlyLight(image);
        })) << name.toStdString() << ": the screen does not show the popup";
        image.save(TestSupport::outputDirectory(QStringLiteral("clipboard-popup")) + QLatin1Char('/') + name);
        return image;
    }

    ClipboardStoreFixture f;
    std::unique_ptr<ClipboardStore> store;
    QtScreenSource screens;
    std::unique_ptr<ClipboardPopupWindowController> controller;
};

TEST_F(PopupLookX11, TheCardsTakeTheListsWidthOnEveryShowing)
{
    // The same controller is shown and hidden three times, because a layout that is right at first
    // can go wrong when the window is mapped again.
    for (int showing = 1; showing <= 3; ++showing) {
        SCOPED_TRACE(showing);
        showPopup();
        ClipboardPopupView *view = controller->view();
        const QList<ClipboardPopupItemCard *> cards = view->cards();
        ASSERT_EQ(cards.size(), 3);
        // The width is read from the cards' parent on each showing: a list 360 wide must give
        // cards of 340.
        const int listWidth = cards.first()->parentWidget()->width();
        for (const ClipboardPopupItemCard *card : cards)
            EXPECT_EQ(card->width(), listWidth - 20) << "10 pt margins either side";
        EXPECT_TRUE(LayoutCheck::clean(controller->panel()));
        screenshot(QStringLiteral("popup-showing-%1.png").arg(showing));
        hidePopup();
    }
}

TEST_F(PopupLookX11, NothingOfTheWindowBehindShowsThroughWithOrWithoutACompositor)
{
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "with a compositor" : "without a compositor");
        const std::unique_ptr<TestCompositor> compositor = TestCompositor::startedIf(composited);
        ASSERT_TRUE(TestCompositor::isRunningIf(composited)) << "picom did not start";
        // This first showing only tells where the popup opens. The stripes have to be up before
        // the popup is shown again over them, and they reach 40 pixels past it on each side.
        showPopup();
        const QRect frame = controller->panel()->frameGeometry();
        hidePopup();
        PopupLookStripes stripes;
        stripes.setWindowFlag(Qt::FramelessWindowHint);
        stripes.setGeometry(frame.adjusted(-40, -40, 40, 40));
        stripes.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&stripes, TestSupport::eventBoundMs));
        showPopup();
        // Had the popup opened elsewhere, the stripes might not lie behind all of it and the
        // comparison would prove little.
        ASSERT_EQ(controller->panel()->frameGeometry(), frame);
        const QImage over = screenshot(composited ? QStringLiteral("popup-over-stripes-compositor.png")
                                                  : QStringLiteral("popup-over-stripes.png"));
        // The popup stays open while the stripes go, so both pictures come from one showing and
        // differ only in what lies behind.
        stripes.hide();
        QApplication::processEvents();
        const QImage bare = screenshot(composited ? QStringLiteral("popup-compositor.png") : QStringLiteral("popup.png"));
        // Inside the rounded outline, the same picture whatever lies behind.
        const QRect inside = over.rect().adjusted(16, 16, -16, -16);
        // Every second pixel in both directions is compared exactly; one differing sample fails
        // the test.
        int differing = 0;
        for (int y = inside.top(); y <= inside.bottom(); y += 2)
            for (int x = inside.left(); x <= inside.right(); x += 2)
                differing += over.pixel(x, y) != bare.pixel(x, y);
        EXPECT_EQ(differing, 0);
        hidePopup();
    }
}

} // namespace
