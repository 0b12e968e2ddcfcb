/*
 * Imitates a camera with plain public state: `configure` fails as told or keeps the sink, `start`
 * queues its callback, and `finishStart` sets `running` and then answers the queue. The counters
 * rise before any outcome is chosen, so refused calls count too.
 */
#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <vector>

#include "camera/CameraBackend.h"
#include "foundation/Scheduler.h"

// A camera that tests drive: configuration outcomes are set beforehand,
// starts wait until `finishStart()` (or finish on the next turn with
// `startsAtOnce`).
class FakeCameraBackend final : public QObject, public CameraBackend {
public:
    std::optional<MirrorCameraError> configure(QVideoSink *videoSink) override
    {
        ++configureCalls;
        // A repeated call succeeds without replacing the first sink or using up a prepared
        // failure.
        if (configured)
            return std::nullopt;
        if (!hasCamera)
            return MirrorCameraError::noCamera;
        if (failNextConfigure) {
            // Copied before the reset empties the optional; the failure serves one call.
            const MirrorCameraError error = *failNextConfigure;
            failNextConfigure.reset();
            return error;
        }
        configured = true;
        sink = videoSink;
        return std::nullopt;
    }
    bool isConfigured() const override { return configured; }
    bool isRunning() const override { return running; }
    void start(StartDone done) override
    {
        ++startCalls;
        if (running) {
            // Even a running camera answers on a later turn, not inside `start`.
            Scheduler::instance().nextTurn(this, [done] { done(std::nullopt); });
            return;
        }
        pending.push_back(std::move(done));
        if (startsAtOnce)
            Scheduler::instance().nextTurn(this, [this] { finishStart(startOutcome); });
    }
    void stop() override
    {
        ++stopCalls;
        // Told before `running` is cleared, so the callback hears the earlier state.
        if (onStop)
            onStop(running);
        running = false;
        // Waiting starts are dropped without an answer.
        pending.clear();
    }

    // Completes every pending start with `outcome`.
    void finishStart(std::optional<MirrorCameraError> outcome = std::nullopt)
    {
        // Set before the callbacks run, so they see the new state; no error means running.
        running = !outcome;
        // A callback may call `start` again without changing the list being walked.
        std::vector<StartDone> waiting;
        waiting.swap(pending);
        for (StartDone &done : waiting)
            done(outcome);
    }

    bool hasCamera = true;
    std::optional<MirrorCameraError> failNextConfigure;
    bool startsAtOnce = false;
    std::optional<MirrorCameraError> startOutcome;
    bool configured = false;
    bool running = false;
    QVideoSink *sink = nullptr;
    // Told of every stop (whether the camera ran); outlives the fake.
    std::function<void(bool wasRunning)> onStop;
    std::vector<StartDone> pending;
    int configureCalls = 0;
    int startCalls = 0;
    int stopCalls = 0;
};
