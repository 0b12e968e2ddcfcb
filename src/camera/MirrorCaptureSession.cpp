/*
 * Runs one camera backend through numbered start and stop requests and reports the first frame of
 * each start. Requests are numbered at the call and carried out on a later turn, where an outdated
 * number makes the work give up. The first-frame handler is shared with the thread that delivers
 * frames: a mutex guards the handler and its request number, and an atomic flag lets later frames
 * pass without locking.
 */
#include "camera/MirrorCaptureSession.h"

#include <QMutexLocker>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>

#include "foundation/Scheduler.h"

MirrorCaptureSession::MirrorCaptureSession(std::unique_ptr<CameraBackend> backend, QObject *parent)
    : QObject(parent), m_backend(std::move(backend)), m_sink(new QVideoSink(this))
{
    // Direct: frames are noticed on the thread that delivers them.
    connect(m_sink, &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame &frame) { frameArrived(frame); }, Qt::DirectConnection);
}

MirrorCaptureSession::~MirrorCaptureSession()
{
    // The handler goes first and the sink is disconnected next, so frames that arrive while the
    // backend stops notify nobody.
    cancelFirstFrame(std::nullopt);
    disconnect(m_sink, nullptr, this, nullptr);
    if (m_backend->isRunning())
        m_backend->stop();
    // The backend is released here because the sink, a child object, is deleted only later by
    // QObject's destructor; the backend must not outlive the sink it was given.
    m_backend.reset();
}

void MirrorCaptureSession::start(std::function<void()> onFirstFrame, Completion completion)
{
    // The number is taken at the call, not when the work runs, so requests still queued are
    // outdated at once. With start as 1 and stop as 2, runStart(1) returns without touching the
    // camera.
    const quint64 id = ++m_latestRequest;
    m_latestIsStart = true;
    Scheduler::instance().nextTurn(this, [this, id, onFirstFrame = std::move(onFirstFrame),
                                          completion = std::move(completion)]() mutable {
        runStart(id, std::move(onFirstFrame), completion);
    });
}

void MirrorCaptureSession::stop()
{
    const quint64 id = ++m_latestRequest;
    m_latestIsStart = false;
    Scheduler::instance().nextTurn(this, [this, id] { runStop(id); });
}

bool MirrorCaptureSession::isAwaitingFirstFrame() const
{
    QMutexLocker lock(&m_firstFrameLock);
    return m_firstFrameRequest.has_value() && bool(m_firstFrameHandler);
}

void MirrorCaptureSession::runStart(quint64 id, std::function<void()> onFirstFrame, const Completion &completion)
{
    if (!isLatest(id))
        return;
    if (!m_backend->isConfigured()) {
        if (const std::optional<MirrorCameraError> error = m_backend->configure(m_sink)) {
            cancelFirstFrame(id);
            if (isLatest(id))
                completion(*error);
            return;
        }
    }
    // Armed before the backend starts, since a frame may arrive on its own thread before start()
    // returns.
    armFirstFrame(id, std::move(onFirstFrame));
    if (m_backend->isRunning()) {
        startFinished(id, std::nullopt, completion);
        return;
    }
    QPointer<MirrorCaptureSession> self(this);
    m_backend->start([self, id, completion](std::optional<MirrorCameraError> outcome) {
        if (self)
            self->startFinished(id, outcome, completion);
    });
}

void MirrorCaptureSession::startFinished(quint64 id, std::optional<MirrorCameraError> outcome,
                                         const Completion &completion)
{
    if (isLatest(id)) {
        if (outcome)
            cancelFirstFrame(id);
        completion(outcome);
        return;
    }
    // Superseded after starting: the observation ends, and the camera stops
    // again unless a newer start wants it.
    cancelFirstFrame(id);
    // A newer start finds the camera running and reuses it, so it is stopped only when the latest
    // request is a stop.
    if (!m_latestIsStart && m_backend->isRunning())
        m_backend->stop();
}

void MirrorCaptureSession::runStop(quint64 id)
{
    if (!isLatest(id))
        return;
    cancelFirstFrame(std::nullopt);
    // A configured backend that is not running may still be starting; stopping it drops the
    // pending start callback.
    if (m_backend->isRunning() || m_backend->isConfigured())
        m_backend->stop();
}

void MirrorCaptureSession::armFirstFrame(quint64 id, std::function<void()> handler)
{
    // Receives the old handler so that it is destroyed after the lock is released; destroying its
    // captures could otherwise run foreign code under the mutex.
    std::function<void()> released;
    {
        QMutexLocker lock(&m_firstFrameLock);
        m_firstFrameRequest = id;
        released = std::exchange(m_firstFrameHandler, std::move(handler));
    }
    m_observing.store(true);
}

void MirrorCaptureSession::cancelFirstFrame(std::optional<quint64> id)
{
    std::function<void()> released;
    {
        QMutexLocker lock(&m_firstFrameLock);
        // With a number, only that request's observation is cancelled, so an outdated start cannot
        // remove the handler of a newer one. Without a number, whatever is armed goes.
        if (id && (!m_firstFrameRequest || *m_firstFrameRequest != *id))
            return;
        m_firstFrameRequest.reset();
        released = std::exchange(m_firstFrameHandler, nullptr);
    }
    m_observing.store(false);
}

void MirrorCaptureSession::finishFirstFrame(quint64 id)
{
    QMutexLocker lock(&m_firstFrameLock);
    // An empty handler means the notice was delivered. If a newer start has armed its own
    // observation before this queued call runs, the numbers differ and observing continues.
    if (m_firstFrameRequest && *m_firstFrameRequest == id && !m_firstFrameHandler) {
        m_firstFrameRequest.reset();
        m_observing.store(false);
    }
}

void MirrorCaptureSession::frameArrived(const QVideoFrame &frame)
{
    // After the first frame nothing more is done per frame.
    if (!m_observing.load(std::memory_order_relaxed) || !frame.isValid())
        return;
    std::optional<quint64> id;
    std::function<void()> handler;
    {
        QMutexLocker lock(&m_firstFrameLock);
        id = m_firstFrameRequest;
        // Taking the handler out under the lock makes the notice single: a second frame finds it
        // empty. It is called after unlocking, so it may call back into this object without a
        // deadlock.
        handler = std::exchange(m_firstFrameHandler, nullptr);
    }
    if (!id || !handler)
        return;
    handler();
    QPointer<MirrorCaptureSession> self(this);
    const quint64 request = *id;
    QMetaObject::invokeMethod(this, [self, request] {
        if (self)
            self->finishFirstFrame(request);
    }, Qt::QueuedConnection);
}
