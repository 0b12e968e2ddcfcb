#pragma once

#include <functional>
#include <optional>

class QVideoSink;

// Why the camera could not be set up.
enum class MirrorCameraError {
    noCamera,        // there is no video camera
    cannotAddInput,  // the capture session refused the camera
    cannotAddOutput, // the capture session refused the video sink
    failed,          // anything else
};

// The camera pipeline behind one mirror card, used on the main thread only.
// The real one is Qt Multimedia's (QtCameraBackend); tests use
// FakeCameraBackend.
class CameraBackend {
public:
    // nullopt: the camera runs; otherwise why it did not start.
    using StartDone = std::function<void(std::optional<MirrorCameraError>)>;

    virtual ~CameraBackend() = default;

    // Builds the pipeline for the default camera, delivering frames to
    // `sink`. A failure leaves nothing built: the next call starts afresh.
    virtual std::optional<MirrorCameraError> configure(QVideoSink *sink) = 0;
    virtual bool isConfigured() const = 0;
    virtual bool isRunning() const = 0;
    // Asks the camera to start and returns at once; `done` runs later on the
    // main thread, never inside this call. A stop drops pending `done`s.
    virtual void start(StartDone done) = 0;
    virtual void stop() = 0;
};
