/*
 * Tests MirrorCaptureSession, which turns start and stop requests into calls on a camera backend,
 * here a fake one. Requests are queued and the latest wins: a start configures the backend if
 * needed, starts it, reports one outcome and then waits for the first valid frame. A request
 * overtaken by a later one must not report its completion. The tests let queued work run with
 * settle() and decide through the fake when the camera has come up.
 */
#include <QCoreApplication>
#include <QImage>
#include <QVideoFrame>
#include <QVideoSink>

#include <gtest/gtest.h>

#include "camera/MirrorCaptureSession.h"
#include "camera/testing/FakeCameraBackend.h"
#include "camera/testing/VideoFrames.h"
#include "foundation/Scheduler.h"

namespace {

QVideoFrame solidFrame(QColor color = Qt::gray)
{
    return solidVideoFrame(color);
}

// One session over a fake camera, with a record of what it reported.
struct SessionFixture : ::testing::Test {
    VirtualScheduler clock;
    // Has to be declared before `session`, whose initializer takes ownership of it; this pointer
    // only serves to control and inspect the fake.
    FakeCameraBackend *backend = new FakeCameraBackend;
    MirrorCaptureSession session{std::unique_ptr<CameraBackend>(backend)};
    // Pairs the tag of a start with its outcome, where an empty outcome means success, so a test
    // can tell which start completed.
    std::vector<std::pair<int, std::optional<MirrorCameraError>>> completions;
    int firstFrames = 0;

    void start(int tag)
    {
        session.start([this] { ++firstFrames; },
                      [this, tag](std::optional<MirrorCameraError> outcome) { completions.push_back({tag, outcome}); });
    }
    void settle()
    {
        // The second pass runs what the Qt events in between have put on the scheduler.
        clock.runPending();
        QCoreApplication::processEvents();
        clock.runPending();
    }
};

TEST_F(SessionFixture, StartThenStopBeforeItRunsDoesNothing)
{
    start(1);
    // The start is still queued at this point, so the backend must see neither a configure nor a
    // start.
    session.stop();
    settle();
    EXPECT_TRUE(completions.empty());
    EXPECT_EQ(backend->configureCalls, 0);
    EXPECT_EQ(backend->startCalls, 0);
    EXPECT_FALSE(backend->running);
}

TEST_F(SessionFixture, StopThenStartFindsTheRunningCamera)
{
    start(1);
    settle();
    // The completion is delivered within this call, so it can be checked without settling.
    backend->finishStart();
    ASSERT_EQ(completions.size(), 1u);
    session.stop();
    start(2);
    settle();
    EXPECT_EQ(backend->stopCalls, 0) << "the superseded stop does nothing";
    ASSERT_EQ(completions.size(), 2u);
    EXPECT_EQ(completions[1], std::make_pair(2, std::optional<MirrorCameraError>()));
    // The second start succeeds without another finishStart() and without configuring again, since
    // the camera never stopped.
    EXPECT_EQ(backend->configureCalls, 1);
}

TEST_F(SessionFixture, OnlyTheSecondOfTwoStartsCompletes)
{
    start(1);
    start(2);
    settle();
    backend->finishStart();
    settle();
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].first, 2);
    EXPECT_TRUE(backend->running);
}

TEST_F(SessionFixture, NoCameraReportsAndTheNextStartConfiguresAgain)
{
    // Fails while configuring, so the completion comes without finishStart(), and the next start
    // has to configure once more.
    backend->hasCamera = false;
    start(1);
    settle();
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].second, MirrorCameraError::noCamera);
    EXPECT_FALSE(session.isAwaitingFirstFrame());

    backend->hasCamera = true;
    start(2);
    settle();
    EXPECT_EQ(backend->configureCalls, 2);
    backend->finishStart();
    ASSERT_EQ(completions.size(), 2u);
    EXPECT_EQ(completions[1].second, std::nullopt);
}

TEST_F(SessionFixture, RetryAfterAPartWayFailureSucceeds)
{
    // The camera is refused once; nothing of that attempt blocks the next.
    for (MirrorCameraError error : {MirrorCameraError::cannotAddInput, MirrorCameraError::cannotAddOutput,
                                    MirrorCameraError::failed}) {
        SCOPED_TRACE(int(error));
        completions.clear();
        session.stop();
        settle();
        // Makes the fake need configuring again in each round; otherwise the start would skip that
        // step and never meet the error set below.
        backend->configured = false;
        backend->failNextConfigure = error;
        start(1);
        settle();
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_EQ(completions[0].second, error);
        start(2);
        settle();
        backend->finishStart();
        ASSERT_EQ(completions.size(), 2u);
        EXPECT_EQ(completions[1].second, std::nullopt);
    }
}

TEST_F(SessionFixture, StartSupersededAfterStartingStopsTheCameraAgain)
{
    start(1);
    settle();
    ASSERT_EQ(backend->pending.size(), 1u);
    EXPECT_TRUE(session.isAwaitingFirstFrame());
    session.stop();
    // The camera comes up only after the stop was requested.
    backend->running = true;
    // The stop request may itself have reached the backend, so only a further stop after the late
    // completion counts.
    const int stopsBefore = backend->stopCalls;
    backend->pending.front()(std::nullopt);
    backend->pending.clear();
    EXPECT_TRUE(completions.empty());
    EXPECT_FALSE(session.isAwaitingFirstFrame());
    EXPECT_GT(backend->stopCalls, stopsBefore);
    EXPECT_FALSE(backend->running);
    settle();
    EXPECT_TRUE(completions.empty());
}

TEST_F(SessionFixture, FirstFrameIsReportedOnce)
{
    start(1);
    settle();
    backend->finishStart();
    // An invalid frame must not use up the one report of a first frame.
    session.videoSink()->setVideoFrame(QVideoFrame()); // not a picture
    EXPECT_EQ(firstFrames, 0);
    session.videoSink()->setVideoFrame(solidFrame());
    // Arrives before anything has settled, so the session has to stop watching with the first
    // valid frame.
    session.videoSink()->setVideoFrame(solidFrame(Qt::red));
    settle();
    session.videoSink()->setVideoFrame(solidFrame());
    EXPECT_EQ(firstFrames, 1);
    EXPECT_FALSE(session.isAwaitingFirstFrame());

    // A new start reports its own first frame.
    session.stop();
    start(2);
    settle();
    backend->finishStart();
    session.videoSink()->setVideoFrame(solidFrame());
    EXPECT_EQ(firstFrames, 2);
}

TEST_F(SessionFixture, StopWhileWaitingReleasesTheHandler)
{
    auto token = std::make_shared<int>(0);
    // Shows whether the handler still exists without keeping it alive: once the local token is
    // dropped, only the handler's captured copy holds the value.
    std::weak_ptr<int> watch = token;
    session.start([token] { ++*token; }, [](std::optional<MirrorCameraError>) {});
    token.reset();
    settle();
    backend->finishStart();
    EXPECT_FALSE(watch.expired());
    session.stop();
    settle();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(backend->running);
    // A late frame after the handler's release must not be taken for a first frame.
    session.videoSink()->setVideoFrame(solidFrame());
    EXPECT_FALSE(session.isAwaitingFirstFrame());
}

} // namespace
