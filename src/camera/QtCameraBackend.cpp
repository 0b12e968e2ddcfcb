/*
 * Runs the default camera through Qt Multimedia and feeds its pictures to a sink given by the
 * caller. Configuring builds the camera and its session, and must succeed before a start can.
 * Start callbacks wait in a list until the camera reports that it is active or has an error, and
 * then all receive the same outcome. Stopping empties that list.
 */
#include "camera/QtCameraBackend.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoSink>

#include <cstdlib>
#include <limits>

#include "foundation/Scheduler.h"

QtCameraBackend::QtCameraBackend(QObject *parent) : QObject(parent) {}

QtCameraBackend::~QtCameraBackend()
{
    // Cleared first, so a signal raised while the camera stops cannot call back into a caller
    // during destruction.
    m_pending.clear();
    tearDown();
}

// Picks the size nearest 640 x 480 by summed differences: 640 x 360 is 120 away and beats 1280 x
// 720 at 880. Without formats the result is null, and configure leaves the camera's own choice.
QCameraFormat QtCameraBackend::mediumFormat(const QCameraDevice &device)
{
    QCameraFormat best;
    long bestDistance = std::numeric_limits<long>::max();
    for (const QCameraFormat &format : device.videoFormats()) {
        const QSize size = format.resolution();
        const long distance = std::labs(long(size.width()) - 640) + std::labs(long(size.height()) - 480);
        // Equal sizes: the higher frame rate wins.
        if (distance < bestDistance || (distance == bestDistance && format.maxFrameRate() > best.maxFrameRate())) {
            best = format;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<MirrorCameraError> QtCameraBackend::configure(QVideoSink *sink)
{
    // Once configured, the first sink stays; a different one passed later is ignored.
    if (m_camera)
        return std::nullopt;
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull())
        return MirrorCameraError::noCamera;
    auto camera = std::make_unique<QCamera>(device);
    if (camera->error() != QCamera::NoError)
        return MirrorCameraError::failed;
    const QCameraFormat format = mediumFormat(device);
    if (!format.isNull())
        camera->setCameraFormat(format);
    auto session = std::make_unique<QMediaCaptureSession>();
    session->setCamera(camera.get());
    if (session->camera() != camera.get())
        return MirrorCameraError::cannotAddInput; // both are released here: nothing stays behind
    session->setVideoSink(sink);
    if (session->videoSink() != sink)
        return MirrorCameraError::cannotAddOutput;

    connect(camera.get(), &QCamera::activeChanged, this, [this](bool active) {
        if (active)
            finishPending(std::nullopt);
    });
    connect(camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &) {
        if (error != QCamera::NoError)
            finishPending(MirrorCameraError::failed);
    });
    // Stored only after every check has passed, so isConfigured never reports a half-built
    // session.
    m_camera = std::move(camera);
    m_session = std::move(session);
    return std::nullopt;
}

bool QtCameraBackend::isConfigured() const
{
    return bool(m_camera);
}

bool QtCameraBackend::isRunning() const
{
    return m_camera && m_camera->isActive();
}

void QtCameraBackend::start(StartDone done)
{
    if (!m_camera) {
        Scheduler::instance().nextTurn(this, [done] { done(MirrorCameraError::failed); });
        return;
    }
    if (m_camera->isActive()) {
        Scheduler::instance().nextTurn(this, [done] { done(std::nullopt); });
        return;
    }
    // Queued before starting, because the camera may report its outcome from within start().
    m_pending.push_back(std::move(done));
    m_camera->start();
}

void QtCameraBackend::stop()
{
    // The waiting callbacks are dropped without being called.
    m_pending.clear();
    if (m_camera)
        m_camera->stop();
}

void QtCameraBackend::finishPending(std::optional<MirrorCameraError> outcome)
{
    std::vector<StartDone> pending;
    // Callbacks may call start or stop, which change m_pending; the loop runs over its own list,
    // and new requests wait for the next outcome.
    pending.swap(m_pending);
    for (StartDone &done : pending)
        done(outcome);
}

void QtCameraBackend::tearDown()
{
    if (m_camera)
        m_camera->stop();
    if (m_session) {
        m_session->setVideoSink(nullptr);
        m_session->setCamera(nullptr);
    }
    m_session.reset();
    m_camera.reset();
}
