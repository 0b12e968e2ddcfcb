#pragma once

#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>

class QThread;

// The one bridge to the media-remote adapter child process. Its work runs on
// its own worker thread; the process is started and stopped there.
class MediaRemoteStreamBridge : public QObject {
    Q_OBJECT
public:
    static MediaRemoteStreamBridge &shared();
    MediaRemoteStreamBridge();
    ~MediaRemoteStreamBridge() override;

    // How long `shutdown()` waits for the worker at most.
    static constexpr double defaultShutdownTimeout = 2.0;

    // Starts the adapter process on the worker (`program` with `arguments`).
    void startAdapter(const QString &program, const QStringList &arguments);
    // Marks the bridge as not to run and stops the adapter process, clearing
    // the cached state. Called from the main thread; runs the stop on the
    // worker and waits for it, but never longer than `timeoutSeconds`, so a
    // hung adapter cannot hold up quitting. True when the stop completed.
    bool shutdown(double timeoutSeconds = defaultShutdownTimeout);

    bool isRunning() const;
    // Process id of the adapter, 0 when none runs.
    qint64 adapterProcessId() const;

    // Runs `work` on the worker (in order with everything else queued there).
    void runOnQueue(std::function<void()> work);

signals:
    // Emitted on the worker once the adapter is stopped.
    void didShutDown();

private:
    void stopOnWorker();

    QThread *m_worker = nullptr;
    QObject *m_queueContext = nullptr;
    class QProcess *m_process = nullptr;
    std::atomic<bool> m_shouldRun{true};
    std::atomic<qint64> m_processId{0};
};
