/*
 * Drives MirrorCameraController through fake permission, camera, sleep and alert services and
 * checks the state it reports after each step. A start first consults the camera access, then
 * starts the backend; the backend's outcome makes the state running or an error, and the first
 * frame makes the preview ready. Much of this is queued, so the tests call settle() between steps
 * before reading the result. The last two tests use the device-node access check, first with
 * made-up nodes and then together with the Qt Multimedia backend.
 */
#include <QCoreApplication>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QVideoSink>

#include <gtest/gtest.h>

#include "camera/MirrorCameraController.h"
#include "camera/QtCameraBackend.h"
#include "camera/testing/FakeCameraAccess.h"
#include "camera/testing/FakeCameraBackend.h"
#include "camera/testing/VideoFrames.h"
#include "foundation/Scheduler.h"
#include "platform/testing/FakeSleepMonitor.h"
#include "platform/testing/RecordingAlertPresenter.h"

namespace {

using State = MirrorCameraController::State;

// The controller is declared last and so destroyed first, while the services it holds pointers to
// still exist.
struct ControllerFixture : ::testing::Test {
    VirtualScheduler clock;
    FakeCameraAccess access;
    FakeSleepMonitor sleep;
    RecordingAlertPresenter alerts;
    // Not owned: the controller owns the fake, so this pointer is valid only as long as `camera`
    // is.
    FakeCameraBackend *backend = nullptr;
    std::unique_ptr<MirrorCameraController> camera;

    void SetUp() override
    {
        MirrorCameraController::Services services;
        auto fake = std::make_unique<FakeCameraBackend>();
        // The plain pointer has to be taken before the move below empties `fake`.
        backend = fake.get();
        services.backend = std::move(fake);
        services.access = &access;
        services.sleepMonitor = &sleep;
        services.alerts = &alerts;
        camera = std::make_unique<MirrorCameraController>(std::move(services));
    }
    void settle()
    {
        // Scheduler work can post Qt events and the other way round, so several rounds let such
        // chains run out. Virtual time is not advanced here.
        for (int i = 0; i < 3; ++i) {
            clock.runPending();
            QCoreApplication::processEvents();
        }
    }
    // Frames enter through the session's sink, so they take the path on which the session watches
    // for its first picture.
    void frame() { camera->captureSession().videoSink()->setVideoFrame(solidVideoFrame(Qt::gray)); }
    // Started, running and showing the picture.
    void runToPicture()
    {
        // Relies on the fake's default authorization, with which a start goes on to the camera
        // without asking.
        camera->start();
        settle();
        backend->finishStart();
        settle();
        frame();
        settle();
    }
};

TEST_F(ControllerFixture, StartFromIdleByAuthorisation)
{
    struct Case {
        CameraAuthorization authorization;
        State state;
        int requests;
    };
    const Case cases[] = {
        {CameraAuthorization::notDetermined, State::requestingPermission, 1},
        {CameraAuthorization::authorized, State::starting, 0},
        {CameraAuthorization::denied, State::denied, 0},
        {CameraAuthorization::restricted, State::denied, 0},
        {CameraAuthorization::unknown, State::unavailable, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.authorization));
        // Returns to idle after the previous case, because a start does nothing while the camera
        // is already wanted.
        camera->stop();
        settle();
        access.requests.clear();
        access.authorization = c.authorization;
        const quint64 generation = camera->previewGeneration();
        camera->start();
        // Read without settling: start() has to set the state before it returns.
        EXPECT_EQ(camera->state(), c.state);
        EXPECT_EQ(int(access.requests.size()), c.requests);
        // The generation counts attempts that reach the camera: authorized adds 1, while asking,
        // denied, restricted and unknown leave it as it was.
        EXPECT_EQ(camera->previewGeneration(), generation + (c.state == State::starting ? 1 : 0));
        EXPECT_FALSE(camera->isPreviewReady());
    }
}

TEST_F(ControllerFixture, PermissionAnswers)
{
    access.authorization = CameraAuthorization::notDetermined;
    camera->start();
    access.answer(false);
    settle();
    EXPECT_EQ(camera->state(), State::denied);

    camera->stop();
    // Set again so that the second start has to ask, whatever the first answer left behind.
    access.authorization = CameraAuthorization::notDetermined;
    camera->start();
    access.answer(true);
    settle();
    EXPECT_EQ(camera->state(), State::starting);
    // Still 1 after two starts, since the refused one never reached the camera.
    EXPECT_EQ(camera->previewGeneration(), 1u);
}

TEST_F(ControllerFixture, StartingRunningAndThePicture)
{
    camera->start();
    camera->start(); // the second does nothing
    settle();
    EXPECT_EQ(backend->startCalls, 1);
    EXPECT_EQ(camera->state(), State::starting);
    backend->finishStart();
    settle();
    EXPECT_EQ(camera->state(), State::running);
    // Running alone is not enough: the preview is ready only once a frame has arrived.
    EXPECT_FALSE(camera->isPreviewReady());
    frame();
    settle();
    EXPECT_EQ(camera->state(), State::running);
    EXPECT_TRUE(camera->isPreviewReady());
}

TEST_F(ControllerFixture, CaptureFailuresByKind)
{
    const std::pair<MirrorCameraError, State> cases[] = {
        {MirrorCameraError::noCamera, State::unavailable},
        {MirrorCameraError::cannotAddInput, State::failed},
        {MirrorCameraError::cannotAddOutput, State::failed},
        {MirrorCameraError::failed, State::failed},
    };
    for (const auto &[error, state] : cases) {
        SCOPED_TRACE(int(error));
        camera->stop();
        settle();
        camera->start();
        settle();
        // The failure comes through the start's completion. Only noCamera ends as unavailable; the
        // other kinds end as failed.
        backend->finishStart(error);
        settle();
        EXPECT_EQ(camera->state(), state);
        camera->start(); // still wanted: nothing changes until stop and start
        settle();
        EXPECT_EQ(camera->state(), state);
    }
}

TEST_F(ControllerFixture, StopOnAFreshControllerDoesNothing)
{
    int changes = 0;
    // Counts notifications, so even a change to the same idle state would be noticed.
    QObject::connect(camera.get(), &MirrorCameraController::changed, [&] { ++changes; });
    camera->stop();
    settle();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(backend->stopCalls, 0);
}

TEST_F(ControllerFixture, StaleResultsAfterStopAreDropped)
{
    // A late permission answer.
    access.authorization = CameraAuthorization::notDetermined;
    camera->start();
    camera->stop();
    EXPECT_EQ(camera->state(), State::idle);
    access.answer(true);
    settle();
    EXPECT_EQ(camera->state(), State::idle);
    EXPECT_EQ(backend->startCalls, 0);

    // A late completion and a late first frame.
    camera->start();
    settle();
    ASSERT_EQ(backend->pending.size(), 1u);
    // Copied out before the stop, so that the completion can still be called however the stop
    // treats the pending list.
    auto late = backend->pending.front();
    camera->stop();
    settle();
    // An empty outcome means success, so without the staleness check this call would bring the
    // stopped camera to running.
    late(std::nullopt);
    frame();
    settle();
    EXPECT_EQ(camera->state(), State::idle);
    EXPECT_FALSE(camera->isPreviewReady());
    EXPECT_FALSE(backend->running);
}

TEST_F(ControllerFixture, SleepStopsAndWakeStartsAfresh)
{
    runToPicture();
    ASSERT_TRUE(camera->isPreviewReady());
    // Compared by difference: the start after a wake has to be a new generation, not the old
    // preview continued.
    const quint64 generation = camera->previewGeneration();
    sleep.sleep();
    settle();
    EXPECT_EQ(camera->state(), State::idle);
    EXPECT_FALSE(camera->isPreviewReady());
    EXPECT_FALSE(backend->running);

    sleep.wake();
    settle();
    EXPECT_EQ(camera->state(), State::starting);
    EXPECT_EQ(camera->previewGeneration(), generation + 1);
    backend->finishStart();
    settle();
    EXPECT_EQ(camera->state(), State::running);
    frame();
    settle();
    EXPECT_TRUE(camera->isPreviewReady());

    // The screens' sleep does the same; both wakes: the second supersedes.
    sleep.screensSleep();
    settle();
    EXPECT_EQ(camera->state(), State::idle);
    // Both wakes come before settling, and a single finishStart() afterwards is enough to reach
    // running.
    sleep.wake();
    sleep.screensWake();
    settle();
    EXPECT_EQ(camera->state(), State::starting);
    backend->finishStart();
    settle();
    EXPECT_EQ(camera->state(), State::running);
}

TEST_F(ControllerFixture, SleepIsIgnoredWhenNotWanted)
{
    runToPicture();
    camera->stop();
    settle();
    // Taken after the stop, so any start caused by the wake would show as a higher count.
    const int starts = backend->startCalls;
    sleep.sleep();
    sleep.wake();
    settle();
    EXPECT_EQ(camera->state(), State::idle);
    EXPECT_EQ(backend->startCalls, starts);
}

TEST_F(ControllerFixture, WakeWhileNotAuthorisedSaysWhy)
{
    // Denied before sleeping: after the wake the card shows why again
    // instead of staying on and empty.
    access.authorization = CameraAuthorization::denied;
    camera->start();
    // Sleep leads to idle even from denied, but the wish for the camera is kept, so the wake
    // checks the access again.
    sleep.sleep();
    settle();
    EXPECT_EQ(camera->state(), State::idle);
    sleep.wake();
    settle();
    EXPECT_EQ(camera->state(), State::denied);

    // Asked but unanswered when sleeping: the old answer is dropped, a new
    // request is made.
    camera->stop();
    access.authorization = CameraAuthorization::notDetermined;
    camera->start();
    ASSERT_EQ(access.requests.size(), 1u);
    // The old callback is kept aside and the list cleared, so the answer given after the wake goes
    // to the new request.
    auto oldAnswer = access.requests.front();
    access.requests.clear();
    sleep.sleep();
    settle();
    oldAnswer(true);
    settle();
    EXPECT_EQ(camera->state(), State::idle);
    sleep.wake();
    settle();
    EXPECT_EQ(camera->state(), State::requestingPermission);
    access.answer(true);
    settle();
    EXPECT_EQ(camera->state(), State::starting);
}

TEST_F(ControllerFixture, AccessExplanationChangesNoState)
{
    access.authorization = CameraAuthorization::denied;
    camera->start();
    camera->openCameraPrivacySettings();
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].messageText, QStringLiteral("无法访问摄像头"));
    EXPECT_EQ(alerts.shown[0].buttonTitle, QStringLiteral("知道了"));
    EXPECT_EQ(camera->state(), State::denied);
}

TEST_F(ControllerFixture, ReleaseWhileAStartIsPendingIsHarmless)
{
    camera->start();
    settle();
    ASSERT_EQ(backend->pending.size(), 1u);
    // The completion of the pending start outlives the controller here. There is nothing to
    // compare afterwards: the test passes if the remaining queued work runs without touching the
    // destroyed object. `backend` must not be used after this line.
    camera.reset();
    settle();
}

TEST(DeviceNodeCameraAccess, StatusFollowsTheDeviceNodes)
{
    struct Case {
        QStringList nodes;
        // Runs parallel to `nodes`: the error at an index belongs to the node at that index, and 0
        // means the node can be opened.
        std::vector<int> errors;
        CameraAuthorization expected;
    };
    // Denied needs a permission error and no usable node: {EACCES, 0} is authorized because the
    // second node opens. A busy device counts as authorized, and so does having no node at all,
    // which leaves it to the backend to report the missing camera.
    const Case cases[] = {
        {{}, {}, CameraAuthorization::authorized},
        {{"/dev/video0"}, {0}, CameraAuthorization::authorized},
        {{"/dev/video0"}, {EACCES}, CameraAuthorization::denied},
        {{"/dev/video0"}, {EPERM}, CameraAuthorization::denied},
        {{"/dev/video0"}, {EBUSY}, CameraAuthorization::authorized},
        {{"/dev/video0", "/dev/video2"}, {EACCES, 0}, CameraAuthorization::authorized},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nodes.join(QLatin1Char(',')).toStdString());
        // Both lambdas refer to the current case, which is fine because `access` lives only for
        // this round of the loop.
        DeviceNodeCameraAccess access([&] { return c.nodes; },
                                      [&](const QString &node) { return c.errors[size_t(c.nodes.indexOf(node))]; });
        EXPECT_EQ(int(access.status()), int(c.expected));
    }
}

TEST(MirrorCameraWithQtMultimedia, NoCameraMeansUnavailable)
{
    VirtualScheduler clock;
    DeviceNodeCameraAccess access;
    MirrorCameraController::Services services;
    services.backend = std::make_unique<QtCameraBackend>();
    services.access = &access;
    MirrorCameraController camera(std::move(services));
    // Checked before the start, so that a real camera is not switched on by the test.
    if (!QMediaDevices::defaultVideoInput().isNull())
        GTEST_SKIP() << "this machine has a camera";
    camera.start();
    for (int i = 0; i < 3; ++i) {
        clock.runPending();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(camera.state(), MirrorCameraController::State::unavailable);
}

} // namespace
