/*
 * Tests the mirror card, the widget that switches the camera on and off and shows its state, over
 * fake services and with real mouse clicks. A click on the off button enables the camera; the card
 * then follows the controller's state in its status text, centre text and buttons until a frame
 * brings up the preview. Closing the card's camera, or making the card inactive, leads back to the
 * off look. Time is virtual, so settle() has to run queued work and move the clock on before the
 * result is read. One test also saves pictures of the states and checks their layout.
 */
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVideoSink>

#include <gtest/gtest.h>

#include "camera/MirrorCardView.h"
#include "camera/MirrorControlButton.h"
#include "camera/MirrorPreviewView.h"
#include "camera/QtCameraBackend.h"
#include "camera/testing/FakeCameraAccess.h"
#include "camera/testing/FakeCameraBackend.h"
#include "camera/testing/VideoFrames.h"
#include "foundation/Scheduler.h"
#include "platform/testing/FakeAccessibilityPreferences.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

namespace {

using State = MirrorCardView::State;

const QColor orange(255, 159, 10);
const QColor green(48, 209, 88);

// The card comes last so that it is destroyed before the access and alert fakes its controller
// points to.
struct CardFixture : ::testing::Test {
    VirtualScheduler clock;
    FakeAccessibilityPreferences accessibility;
    FakeCameraAccess access;
    RecordingAlertPresenter alerts;
    FakeCameraBackend *backend = nullptr;
    std::unique_ptr<MirrorCardView> card;

    // Can be called again to replace the card: `backend` then already points to the new fake, and
    // the old card goes away with its own.
    void makeCard(bool active = true)
    {
        MirrorCameraController::Services services;
        auto fake = std::make_unique<FakeCameraBackend>();
        backend = fake.get();
        services.backend = std::move(fake);
        services.access = &access;
        services.alerts = &alerts;
        card = std::make_unique<MirrorCardView>(active, std::move(services));
        card->resize(168, 125);
        card->show();
    }
    void SetUp() override { makeCard(); }
    void settle(double seconds = 0.5)
    {
        // The rounds let scheduler work and Qt events set each other off; the time step afterwards
        // carries fades and presses to their end. The default of 0.5 s is well over the 0.16 s
        // state fade.
        for (int i = 0; i < 3; ++i) {
            clock.runPending();
            QCoreApplication::processEvents();
        }
        clock.advance(seconds);
        QCoreApplication::processEvents();
        clock.runPending();
    }
    void click(QWidget *widget)
    {
        // A failed assertion leaves only this helper, not the calling test, but it marks the test
        // as failed.
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    void frame(QColor color = QColor(200, 120, 90))
    {
        card->camera().captureSession().videoSink()->setVideoFrame(solidVideoFrame(color));
        settle();
    }
    // Camera running and the picture shown.
    void runToPicture()
    {
        // Needs the off button to be visible, so the card must be off when this is called.
        click(card->offButton());
        backend->finishStart();
        settle();
        frame();
    }
    bool looksOff() const
    {
        // Off means more than the buttons: the preview widget has to be gone too, not merely
        // hidden.
        return !card->isCameraEnabled() && card->offButton()->isVisible() && !card->closeButton()->isVisible() &&
               card->centreText() == QStringLiteral("开启镜子") && !card->preview();
    }
};

// The status text depends on whether the card is active, the colour does not: the first row is
// inactive yet running with a picture, so it reads "准备中" in green. Running without a picture still
// counts as connecting and stays dim.
TEST(MirrorCardTables, StatusTextAndColour)
{
    struct Row {
        bool active;
        State state;
        bool ready;
        const char *text;
        QColor colour;
    };
    const QColor dim = QColor::fromRgbF(1, 1, 1, 0.55f);
    const Row rows[] = {
        {false, State::running, true, "准备中", green},
        {true, State::idle, false, "未开启", dim},
        {true, State::requestingPermission, false, "等待权限", dim},
        {true, State::starting, false, "正在开启", dim},
        {true, State::running, true, "使用中", green},
        {true, State::running, false, "正在连接", dim},
        {true, State::denied, false, "权限受限", orange},
        {true, State::unavailable, false, "暂不可用", orange},
        {true, State::failed, false, "暂不可用", orange},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(MirrorCardView::statusText(row.active, row.state, row.ready), QString::fromUtf8(row.text));
        EXPECT_EQ(MirrorCardView::statusColor(row.state, row.ready), row.colour);
    }
}

TEST_F(CardFixture, ShownActiveItIsOffAndTouchesNoCamera)
{
    EXPECT_TRUE(looksOff());
    EXPECT_TRUE(card->offButton()->isEnabled());
    EXPECT_EQ(card->offButton()->toolTip(), QStringLiteral("开启镜子 · 仅实时预览，不会保存"));
    settle();
    // Checked after settling, so a start that was merely queued when the card was shown would be
    // noticed as well.
    EXPECT_EQ(backend->configureCalls, 0);
    EXPECT_EQ(backend->startCalls, 0);
    EXPECT_EQ(card->camera().state(), State::idle);
}

TEST_F(CardFixture, InactiveCardCannotBeTurnedOn)
{
    // Replaces the active card that SetUp() has made.
    makeCard(false);
    EXPECT_FALSE(card->offButton()->isEnabled());
    QTest::mouseClick(card->offButton(), Qt::LeftButton, {}, card->offButton()->rect().center());
    settle();
    EXPECT_TRUE(looksOff());
    EXPECT_EQ(backend->startCalls, 0);
    EXPECT_EQ(card->statusText(), QStringLiteral("准备中"));
}

TEST_F(CardFixture, AClickRunsThroughToThePicture)
{
    access.authorization = CameraAuthorization::notDetermined;
    click(card->offButton());
    EXPECT_TRUE(card->closeButton()->isVisible());
    EXPECT_EQ(card->centreText(), QStringLiteral("等待权限确认"));
    // One click is enough: the start goes on by itself once permission is granted.
    access.answer(true);
    settle();
    EXPECT_EQ(card->centreText(), QStringLiteral("正在开启"));
    EXPECT_TRUE(card->showsSpinner());
    backend->finishStart();
    settle();
    EXPECT_EQ(card->centreText(), QStringLiteral("正在连接画面"));
    // The close button's description carries the short status, while the centre text is the longer
    // wording.
    EXPECT_EQ(card->closeButton()->accessibleDescription(), QStringLiteral("正在连接"));
    frame();
    EXPECT_EQ(card->centreText(), QString());
    EXPECT_FALSE(card->showsSpinner());
    EXPECT_EQ(card->statusColor(), green);
    EXPECT_EQ(card->closeButton()->accessibleDescription(), QStringLiteral("使用中"));
    ASSERT_TRUE(card->preview());
    // The preview has to hold the frame itself; a visible but empty preview would not do.
    EXPECT_FALSE(card->preview()->picture().isNull());
    EXPECT_TRUE(card->preview()->isVisible());
}

TEST_F(CardFixture, InactiveOrCloseTurnsItOff)
{
    runToPicture();
    card->setActive(false);
    settle();
    EXPECT_TRUE(looksOff());
    EXPECT_FALSE(backend->running);
    card->setActive(true);
    settle();
    EXPECT_TRUE(looksOff()) << "the choice is forgotten";

    runToPicture();
    click(card->closeButton());
    EXPECT_TRUE(looksOff());
    EXPECT_FALSE(backend->running);

    // While a start is still pending.
    click(card->offButton());
    // The start is left unfinished, so its completion arrives when the card is already off and
    // must not turn it on again.
    card->setActive(false);
    settle();
    backend->finishStart();
    settle();
    EXPECT_TRUE(looksOff());
    EXPECT_EQ(card->camera().state(), State::idle);
}

TEST_F(CardFixture, DestroyingTheCardStopsTheCamera)
{
    runToPicture();
    // Shared, because the fake is destroyed along with the card and the flag must still be
    // readable afterwards.
    auto stoppedRunning = std::make_shared<bool>(false);
    // Once true the flag stays true, so a second stop that finds the camera already off does not
    // erase the first.
    backend->onStop = [stoppedRunning](bool wasRunning) { *stoppedRunning = *stoppedRunning || wasRunning; };
    card.reset();
    settle();
    EXPECT_TRUE(*stoppedRunning);
}

TEST_F(CardFixture, RetryRestartsAfterAFailure)
{
    backend->hasCamera = false;
    click(card->offButton());
    EXPECT_EQ(card->camera().state(), State::unavailable);
    EXPECT_EQ(card->statusColor(), orange);
    EXPECT_EQ(card->centreText(), QStringLiteral("摄像头暂时不可用"));
    ASSERT_TRUE(card->actionButton()->isVisible());
    EXPECT_EQ(card->actionButton()->text(), QStringLiteral("重试"));

    backend->hasCamera = true;
    // The retry is made while the camera is still wanted, so it has to stop before it starts; a
    // plain start would change nothing after a failure.
    click(card->actionButton());
    EXPECT_EQ(card->camera().state(), State::starting);
    EXPECT_FALSE(card->actionButton()->isVisible());
    backend->finishStart();
    settle();
    EXPECT_EQ(card->camera().state(), State::running);
}

TEST_F(CardFixture, DeniedExplainsWithoutChangingTheCard)
{
    access.authorization = CameraAuthorization::denied;
    click(card->offButton());
    EXPECT_EQ(card->centreText(), QStringLiteral("需要摄像头权限"));
    EXPECT_EQ(card->actionButton()->text(), QStringLiteral("查看原因"));
    click(card->actionButton());
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].messageText, QStringLiteral("无法访问摄像头"));
    EXPECT_EQ(alerts.shown[0].informativeText,
              QStringLiteral("当前用户没有访问摄像头设备的权限。请确认在本机桌面会话中运行，或将用户加入 video 组后重新登录。"));
    EXPECT_EQ(card->camera().state(), State::denied);
    // Reading the explanation leaves the card switched on, so the reason and its button stay in
    // view.
    EXPECT_TRUE(card->isCameraEnabled());
}

TEST_F(CardFixture, PressStyleAndFadesFollowReduceMotion)
{
    click(card->offButton());
    MirrorControlButton *close = card->closeButton();
    EXPECT_DOUBLE_EQ(card->stateFadeDuration(), 0.16);
    QTest::mousePress(close, Qt::LeftButton, {}, close->rect().center());
    // The press is animated: after 0.05 s the scale lies between the pressed value and 1, and by
    // 0.15 s in total it has arrived.
    clock.advance(0.05);
    EXPECT_GT(close->pressScale(), MirrorControlButton::pressedScale);
    EXPECT_LT(close->pressScale(), 1.0);
    clock.advance(0.1);
    EXPECT_DOUBLE_EQ(close->pressScale(), MirrorControlButton::pressedScale);
    EXPECT_DOUBLE_EQ(close->pressOpacity(), MirrorControlButton::pressedOpacity);
    QTest::mouseRelease(close, Qt::LeftButton, {}, QPoint(-50, -50)); // released outside: stays on
    clock.advance(0.2);

    // Takes effect on the existing card: the fade halves from 0.16 s to 0.08 s, and the press
    // changes only the opacity.
    accessibility.setReduceMotion(true);
    EXPECT_DOUBLE_EQ(card->stateFadeDuration(), 0.08);
    QTest::mousePress(close, Qt::LeftButton, {}, close->rect().center());
    // Read without advancing the clock, so any animation would show as a value in between.
    EXPECT_DOUBLE_EQ(close->pressScale(), 1.0) << "no shrinking";
    EXPECT_DOUBLE_EQ(close->pressOpacity(), MirrorControlButton::pressedOpacity) << "at once";
    QTest::mouseRelease(close, Qt::LeftButton, {}, QPoint(-50, -50));
}

TEST(MirrorCardWithQtMultimedia, NoCameraShowsUnavailable)
{
    VirtualScheduler clock;
    DeviceNodeCameraAccess access;
    MirrorCameraController::Services services;
    services.backend = std::make_unique<QtCameraBackend>();
    services.access = &access;
    MirrorCardView card(true, std::move(services));
    card.resize(176, 110);
    card.show();
    QTest::mouseClick(card.offButton(), Qt::LeftButton, {}, card.offButton()->rect().center());
    for (int i = 0; i < 3; ++i) {
        clock.runPending();
        QCoreApplication::processEvents();
    }
    // Whether there is a camera is judged by the state after the click; starting or running means
    // that one was found.
    if (card.camera().state() == State::running || card.camera().state() == State::starting)
        GTEST_SKIP() << "this machine has a camera";
    EXPECT_EQ(card.statusText(), QStringLiteral("暂不可用"));
    EXPECT_EQ(card.centreText(), QStringLiteral("摄像头暂时不可用"));
}

TEST_F(CardFixture, Screenshots)
{
    const QString folder = TestSupport::outputDirectory(QStringLiteral("camera"));
    // Settles first, so callers need not do so, then saves the present state on two backdrops and
    // checks the layout at both slot heights.
    const auto shoot = [&](const QString &name) {
        settle(0.5);
        for (const auto &[scheme, backdrop] :
             {std::pair{QStringLiteral("dark"), QColor(24, 24, 26)}, std::pair{QStringLiteral("light"), QColor(58, 58, 62)}}) {
            // Twice the size with a pixel ratio of 2: a 168 by 125 card becomes a picture of 336
            // by 250 pixels.
            QImage image(card->size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(backdrop);
            // Only the children flag is passed, without the window background, so the filled
            // backdrop stays visible behind the card.
            card->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            image.save(folder + QStringLiteral("/mirror-%1-%2.png").arg(name, scheme));
        }
        // The card slot of the island's row: 168 wide, 125 high at the
        // default island height, 123 at the lowest.
        EXPECT_TRUE(LayoutCheck::clean(card.get(), {QSize(168, 125), QSize(168, 123)})) << name.toStdString();
    };
    shoot(QStringLiteral("off"));
    access.authorization = CameraAuthorization::notDetermined;
    click(card->offButton());
    shoot(QStringLiteral("permission"));
    access.answer(true);
    settle();
    shoot(QStringLiteral("starting"));
    backend->finishStart();
    shoot(QStringLiteral("connecting"));
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(90, 120, 160));
    // The temporary painter ends with this statement, before the picture is turned into a frame.
    // The halves differ in colour, so the saved image shows which way round the preview is drawn.
    QPainter(&picture).fillRect(QRect(0, 0, 320, 480), QColor(220, 150, 110));
    card->camera().captureSession().videoSink()->setVideoFrame(videoFrameFromImage(picture));
    shoot(QStringLiteral("picture"));
    click(card->closeButton());
    access.authorization = CameraAuthorization::denied;
    click(card->offButton());
    shoot(QStringLiteral("denied"));
    click(card->closeButton());
    access.authorization = CameraAuthorization::authorized;
    backend->hasCamera = false;
    // The fake was configured by the earlier start; without this reset the next start would skip
    // configuring and not notice that the camera is gone.
    backend->configured = false;
    click(card->offButton());
    ASSERT_EQ(card->camera().state(), State::unavailable);
    shoot(QStringLiteral("unavailable"));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/mirror-unavailable-dark.png")));
}

} // namespace
