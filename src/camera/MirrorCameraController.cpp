/*
 * Turns the wish for a running camera into permission checks, session requests and one published
 * state. A start goes through authorisation to the capture session, whose results come back as
 * queued calls. Each start, stop, sleep and wake raises the operation generation, and a result is
 * applied only if it carries the current one and the camera is still wanted. Sleep drops the
 * running camera but keeps the wish, so waking can begin again.
 */
#include "camera/MirrorCameraController.h"

#include <QPointer>

#include "foundation/Scheduler.h"
#include "platform/AlertPresenter.h"
#include "platform/SleepMonitor.h"

MirrorCameraController::MirrorCameraController(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    Q_ASSERT(m_services.backend && m_services.access);
    // The backend moves into the session here, so m_services.backend is empty from now on; the
    // other services stay in use.
    m_captureSession = std::make_unique<MirrorCaptureSession>(std::move(m_services.backend));
}

MirrorCameraController::~MirrorCameraController()
{
    removeSleepObservers();
    // The session's queued stop would never run once it is gone: stop now.
    m_captureSession->stop();
    // The session's destructor stops a backend that is still running, without waiting for another
    // turn.
    m_captureSession.reset();
}

void MirrorCameraController::start()
{
    if (m_wantsRunning)
        return;
    // Must be set before runAuthorization(): isCurrent() also tests this flag, and with status
    // authorized the check happens within this same call.
    m_wantsRunning = true;
    const quint64 generation = ++m_operationGeneration;
    installSleepObserversIfNeeded();
    runAuthorization(generation);
}

void MirrorCameraController::runAuthorization(quint64 generation)
{
    switch (m_services.access->status()) {
    case CameraAuthorization::notDetermined: {
        setState(State::requestingPermission);
        QPointer<MirrorCameraController> self(this);
        m_services.access->requestAccess([self, generation](bool granted) {
            // The answer may come from any thread.
            QMetaObject::invokeMethod(self, [self, generation, granted] {
                // Start takes generation 1 and a stop raises it to 2; an answer for 1 arriving
                // afterwards is dropped here, even if a new start has meanwhile made it 3.
                if (!self || !self->isCurrent(generation))
                    return;
                if (granted)
                    self->startAuthorizedSession(generation);
                else
                    self->setState(State::denied);
            }, Qt::QueuedConnection);
        });
        break;
    }
    case CameraAuthorization::authorized:
        startAuthorizedSession(generation);
        break;
    case CameraAuthorization::denied:
    case CameraAuthorization::restricted:
        setState(State::denied);
        break;
    case CameraAuthorization::unknown:
        setState(State::unavailable);
        break;
    }
}

void MirrorCameraController::startAuthorizedSession(quint64 generation)
{
    if (!isCurrent(generation))
        return;
    // The fields are written directly so that listeners get one signal with all three in place.
    // setState() would also stay silent when the state is already starting, as on a wake during a
    // start, although the preview generation has changed.
    ++m_previewGeneration;
    m_previewReady = false;
    m_state = State::starting;
    emit changed();
    QPointer<MirrorCameraController> self(this);
    m_captureSession->start(
        [self, generation] {
            // On the frame thread.
            QMetaObject::invokeMethod(self, [self, generation] {
                if (self && self->isCurrent(generation))
                    self->setPreviewReady(true);
            }, Qt::QueuedConnection);
        },
        [self, generation](std::optional<MirrorCameraError> outcome) {
            if (!self)
                return;
            // The outcome is applied one turn later, so the generation is tested again at that
            // point and not when the session reports.
            Scheduler::instance().nextTurn(self, [self, generation, outcome] {
                if (!self || !self->isCurrent(generation))
                    return;
                if (!outcome)
                    self->setState(State::running);
                else if (*outcome == MirrorCameraError::noCamera)
                    self->setState(State::unavailable);
                else
                    self->setState(State::failed);
            });
        });
}

void MirrorCameraController::stop()
{
    // Both are tested because after handleSleep() the state is idle while the camera is still
    // wanted; a stop must then still clear the wish and the observers.
    if (!m_wantsRunning && m_state == State::idle)
        return;
    m_wantsRunning = false;
    ++m_operationGeneration;
    removeSleepObservers();
    m_state = State::idle;
    m_previewReady = false;
    emit changed();
    m_captureSession->stop();
}

void MirrorCameraController::openCameraPrivacySettings()
{
    AlertContent alert;
    alert.messageText = QStringLiteral("无法访问摄像头");
    alert.informativeText =
        QStringLiteral("当前用户没有访问摄像头设备的权限。请确认在本机桌面会话中运行，或将用户加入 video 组后重新登录。");
    alert.buttonTitle = QStringLiteral("知道了");
    alert.style = AlertContent::Style::warning;
    if (m_services.alerts)
        m_services.alerts->runModal(alert);
}

void MirrorCameraController::installSleepObserversIfNeeded()
{
    SleepMonitor *monitor = m_services.sleepMonitor;
    // A filled list means the four connections exist already; connecting again would run each
    // handler twice per event.
    if (!monitor || !m_sleepObservers.isEmpty())
        return;
    // Queued: the handling runs on a later turn of the main thread.
    m_sleepObservers << connect(monitor, &SleepMonitor::willSleep, this, &MirrorCameraController::handleSleep,
                                Qt::QueuedConnection)
                     << connect(monitor, &SleepMonitor::screensDidSleep, this, &MirrorCameraController::handleSleep,
                                Qt::QueuedConnection)
                     << connect(monitor, &SleepMonitor::didWake, this, &MirrorCameraController::handleWake,
                                Qt::QueuedConnection)
                     << connect(monitor, &SleepMonitor::screensDidWake, this, &MirrorCameraController::handleWake,
                                Qt::QueuedConnection);
}

void MirrorCameraController::removeSleepObservers()
{
    // A handler queued before the disconnect can still run. In stop() the wish is already cleared
    // by then, so such a late call returns at its first test.
    for (const QMetaObject::Connection &connection : std::as_const(m_sleepObservers))
        disconnect(connection);
    m_sleepObservers.clear();
}

// Unlike stop(), this leaves m_wantsRunning and the observers in place, which is what lets
// handleWake() resume. System and screen sleep may both report; the second call merely repeats the
// same reset.
void MirrorCameraController::handleSleep()
{
    if (!m_wantsRunning)
        return;
    ++m_operationGeneration;
    m_state = State::idle;
    m_previewReady = false;
    emit changed();
    m_captureSession->stop();
}

void MirrorCameraController::handleWake()
{
    if (!m_wantsRunning)
        return;
    // Runs the whole authorisation again: a camera that is still denied says
    // so rather than staying switched on and empty.
    runAuthorization(++m_operationGeneration);
}

void MirrorCameraController::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit changed();
}

void MirrorCameraController::setPreviewReady(bool ready)
{
    if (m_previewReady == ready)
        return;
    m_previewReady = ready;
    emit changed();
}
