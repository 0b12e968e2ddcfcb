#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

#include "camera/CameraBackend.h"

class QCamera;
class QCameraDevice;
class QCameraFormat;
class QMediaCaptureSession;

// Qt Multimedia's camera: QCamera on the default video input, in a
// QMediaCaptureSession that feeds the given QVideoSink. The camera starts
// asynchronously; its active and error signals finish a start.
class QtCameraBackend final : public QObject, public CameraBackend {
    Q_OBJECT
public:
    explicit QtCameraBackend(QObject *parent = nullptr);
    ~QtCameraBackend() override;

    std::optional<MirrorCameraError> configure(QVideoSink *sink) override;
    bool isConfigured() const override;
    bool isRunning() const override;
    void start(StartDone done) override;
    void stop() override;

    // The format nearest 640 × 480 (the "medium" picture); a null format
    // when the device lists none.
    static QCameraFormat mediumFormat(const QCameraDevice &device);

private:
    void finishPending(std::optional<MirrorCameraError> outcome);
    void tearDown();

    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
    std::vector<StartDone> m_pending;
};
