#include "nowplaying/MediaRemoteStreamBridge.h"

#include <QMetaObject>
#include <QProcess>
#include <QSemaphore>
#include <QThread>

#include <cmath>
#include <memory>

MediaRemoteStreamBridge &MediaRemoteStreamBridge::shared()
{
    static MediaRemoteStreamBridge *bridge = new MediaRemoteStreamBridge;
    return *bridge;
}

MediaRemoteStreamBridge::MediaRemoteStreamBridge()
{
    m_worker = new QThread;
    m_worker->setObjectName(QStringLiteral("com.personal.Tarrowin.media-remote"));
    m_queueContext = new QObject;
    m_queueContext->moveToThread(m_worker);
    m_worker->start();
}

MediaRemoteStreamBridge::~MediaRemoteStreamBridge()
{
    shutdown();
    QMetaObject::invokeMethod(m_queueContext, &QObject::deleteLater);
    m_worker->quit();
    if (m_worker->wait(std::chrono::milliseconds(2000)))
        delete m_worker;
    // A worker still stuck is left behind rather than blocking the caller.
}

void MediaRemoteStreamBridge::runOnQueue(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_queueContext, std::move(work), Qt::QueuedConnection);
}

void MediaRemoteStreamBridge::startAdapter(const QString &program, const QStringList &arguments)
{
    m_shouldRun = true;
    runOnQueue([this, program, arguments]() {
        if (!m_shouldRun || m_process)
            return;
        m_process = new QProcess;
        m_process->start(program, arguments);
        if (m_process->waitForStarted(2000)) {
            m_processId = m_process->processId();
        } else {
            delete m_process;
            m_process = nullptr;
        }
    });
}

void MediaRemoteStreamBridge::stopOnWorker()
{
    if (m_process) {
        m_process->terminate();
        if (!m_process->waitForFinished(500)) {
            m_process->kill();
            m_process->waitForFinished(500);
        }
        delete m_process;
        m_process = nullptr;
    }
    m_processId = 0;
    emit didShutDown();
}

bool MediaRemoteStreamBridge::shutdown(double timeoutSeconds)
{
    m_shouldRun = false;
    if (QThread::currentThread() == m_worker) {
        // Already on the worker: waiting for it here would never end.
        stopOnWorker();
        return true;
    }
    auto done = std::make_shared<QSemaphore>(0);
    runOnQueue([this, done]() {
        stopOnWorker();
        done->release();
    });
    const int waitMs = std::isfinite(timeoutSeconds) ? int(std::max(0.0, timeoutSeconds) * 1000) : 0;
    return done->tryAcquire(1, waitMs);
}

bool MediaRemoteStreamBridge::isRunning() const
{
    return m_processId != 0;
}

qint64 MediaRemoteStreamBridge::adapterProcessId() const
{
    return m_processId;
}
