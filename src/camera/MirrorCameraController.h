#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>

#include "camera/CameraAccess.h"
#include "camera/CameraBackend.h"
#include "camera/MirrorCaptureSession.h"

class AlertPresenter;
class SleepMonitor;

// The model behind one mirror card: decides when the camera runs, asks for
// access, drives one MirrorCaptureSession, follows system and screen sleep,
// and publishes what the card draws. Every asynchronous result carries the
// generation of the request that caused it and is applied only while that
// generation is current. Main thread only.
class MirrorCameraController final : public QObject {
    Q_OBJECT
public:
    enum class State { idle, requestingPermission, starting, running, denied, unavailable, failed };

    struct Services {
        std::unique_ptr<CameraBackend> backend;
        CameraAccess *access = nullptr;
        SleepMonitor *sleepMonitor = nullptr; // may be null: no sleep events
        AlertPresenter *alerts = nullptr;     // may be null: no explanation shown
    };
    // The services of each new card's camera (the application makes Qt
    // Multimedia's camera over its device-node access and the desktop's
    // sleep and screen-saver signals).
    using ServicesMaker = std::function<Services()>;

    explicit MirrorCameraController(Services services, QObject *parent = nullptr);
    ~MirrorCameraController() override;

    State state() const { return m_state; }
    quint64 previewGeneration() const { return m_previewGeneration; }
    bool isPreviewReady() const { return m_previewReady; }
    MirrorCaptureSession &captureSession() { return *m_captureSession; }

    // Turns the camera on; nothing while it is already wanted (a failed or
    // denied camera is retried through stop() and start()).
    void start();
    // Turns the camera off; nothing when it is neither wanted nor busy.
    void stop();
    // Explains why the camera cannot be opened (there is no settings page
    // for camera access on this system). Changes no state.
    void openCameraPrivacySettings();

signals:
    // State, preview generation or readiness changed.
    void changed();

private:
    void runAuthorization(quint64 generation);
    void startAuthorizedSession(quint64 generation);
    bool isCurrent(quint64 generation) const { return m_wantsRunning && m_operationGeneration == generation; }
    void installSleepObserversIfNeeded();
    void removeSleepObservers();
    void handleSleep();
    void handleWake();
    void setState(State state);
    void setPreviewReady(bool ready);

    Services m_services;
    std::unique_ptr<MirrorCaptureSession> m_captureSession;
    State m_state = State::idle;
    quint64 m_previewGeneration = 0;
    bool m_previewReady = false;
    bool m_wantsRunning = false;
    quint64 m_operationGeneration = 0;
    QList<QMetaObject::Connection> m_sleepObservers;
};
