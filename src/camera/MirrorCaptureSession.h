#pragma once

#include <QMutex>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "camera/CameraBackend.h"

class QVideoFrame;
class QVideoSink;

// The one camera pipeline behind a mirror card. Configures the camera lazily
// on the first start, lets every later start or stop supersede an earlier
// one that has not finished, and tells its caller once per start when the
// first picture arrived. Nothing is recorded or stored.
//
// `start()` and `stop()` take a request number and return at once; their
// work runs on a later turn of the main thread, in request order, and gives
// up as soon as a newer request exists. Only the latest start reports. The
// first-frame notice comes from the thread that delivers frames.
class MirrorCaptureSession final : public QObject {
    Q_OBJECT
public:
    // nullopt: the camera runs.
    using Completion = std::function<void(std::optional<MirrorCameraError>)>;

    explicit MirrorCaptureSession(std::unique_ptr<CameraBackend> backend, QObject *parent = nullptr);
    ~MirrorCaptureSession() override;

    // `completion` runs at most once, on the main thread, and only while this
    // start is the latest request. `onFirstFrame` runs at most once, on the
    // frame thread.
    void start(std::function<void()> onFirstFrame, Completion completion);
    void stop();

    // Where the camera's pictures arrive; the preview shows it.
    QVideoSink *videoSink() const { return m_sink; }
    CameraBackend &backend() { return *m_backend; }
    // A first frame is awaited (for tests).
    bool isAwaitingFirstFrame() const;

private:
    bool isLatest(quint64 id) const { return id == m_latestRequest; }
    void runStart(quint64 id, std::function<void()> onFirstFrame, const Completion &completion);
    void startFinished(quint64 id, std::optional<MirrorCameraError> outcome, const Completion &completion);
    void runStop(quint64 id);
    void armFirstFrame(quint64 id, std::function<void()> handler);
    void cancelFirstFrame(std::optional<quint64> id);
    void finishFirstFrame(quint64 id);
    void frameArrived(const QVideoFrame &frame);

    std::unique_ptr<CameraBackend> m_backend;
    QVideoSink *m_sink = nullptr;
    quint64 m_latestRequest = 0;
    bool m_latestIsStart = false;

    // Shared with the frame thread.
    mutable QMutex m_firstFrameLock;
    std::optional<quint64> m_firstFrameRequest;
    std::function<void()> m_firstFrameHandler;
    std::atomic<bool> m_observing{false};
};
