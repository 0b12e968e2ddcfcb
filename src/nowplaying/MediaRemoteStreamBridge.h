#pragma once

#include "core/playback/PlaybackSnapshot.h"
#include "nowplaying/MediaRemoteStreamState.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QProcess;
class QThread;

// When the bridge tries the stream process again after it ended. Runs its
// work once, after the delay, unless cancelled. Called on the bridge's worker.
class MediaRemoteRestartTimer {
public:
    virtual ~MediaRemoteRestartTimer() = default;
    virtual void schedule(double seconds, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
    virtual bool isPending() const = 0;
};

// The bridge to our media adapter, `tarrowin-media-adapter`, installed
// beside the application binary and run by absolute path; the application
// makes one and hands it to the providers that follow the adapter. While
// the playback provider wants the QQ Music or NetEase Cloud Music players it
// keeps one stream process ("stream --debounce=100") alive on its own worker
// thread, restarting it after 1, 2, 4, 8, then every 15 seconds; it parses
// the stream there (see MediaRemoteStreamState) and announces changes with
// signals that reach receivers on the main thread. One-shot runs ("send N",
// "seek µs") are asynchronous processes on the main thread, given up after
// 3 seconds on the Scheduler's clock.
class MediaRemoteStreamBridge : public QObject {
    Q_OBJECT
public:
    explicit MediaRemoteStreamBridge(QObject *parent = nullptr);
    ~MediaRemoteStreamBridge() override;

    static constexpr double defaultShutdownTimeout = 2.0;
    static constexpr double oneShotTimeout = 3.0;
    static constexpr const char *adapterName = "tarrowin-media-adapter";

    // The adapter's absolute path: beside the application binary unless set.
    QString adapterProgram() const;
    void setAdapterProgram(const QString &absolutePath);
    // Replaces the restart timer (not owned; before the first `configure`).
    void setRestartTimer(MediaRemoteRestartTimer *timer);
    // The clock that stamps change messages (the system's by default).
    void setClock(std::function<QDateTime()> clock);

    // Whether the stream should run and which players' data is accepted;
    // returns at once, the work runs on the worker. Enabled with an empty set
    // counts as disabled: the process stops and the empty state is published.
    void configure(bool isEnabled, const QSet<QString> &allowedBundleIdentifiers);
    // Stops the process and clears the state. Called on the main thread; runs
    // on the worker and waits for it at most `timeoutSeconds`, so a hung
    // worker never holds up quitting. True when the stop completed.
    bool shutdown(double timeoutSeconds = defaultShutdownTimeout);

    // The snapshot of the stream's player when it is in `allowed`. Any thread.
    std::optional<PlaybackSnapshot> snapshot(const QSet<QString> &allowed, const QDateTime &now) const;
    // The upcoming track of an allowed player. Any thread.
    std::optional<MediaRemoteNextTrack> nextTrack() const;

    // One-shot runs on the main thread; `done` gets true when the adapter
    // exited with status 0 (false for a missing adapter, a failed launch, an
    // error exit or a run cut off after 3 s).
    void sendCommand(int number, QObject *context, std::function<void(bool)> done);
    void seek(double seconds, QObject *context, std::function<void(bool)> done);
    void runOneShot(const QStringList &arguments, QObject *context, std::function<void(bool)> done);
    // The position as whole microseconds (halves away from zero; negative or
    // not-a-number as 0; clamped to the 64-bit range).
    static QString seekMicrosecondsText(double seconds);

    bool isRunning() const;
    // Process id of the stream process, 0 when none runs.
    qint64 adapterProcessId() const;
    int restartAttempt() const { return m_restartAttempt.load(); }

    // Hands output bytes to the parser, as the stream process's output does.
    // On the worker (tests and benchmarks may call it while no process runs).
    void consume(const QByteArray &bytes);
    // Runs `work` on the worker, in order with everything else there.
    void runOnQueue(std::function<void()> work);

signals:
    // The published now-playing state changed (emitted on the worker;
    // receivers on the main thread get it queued).
    void streamDidUpdate();
    // The upcoming track changed.
    void queueDidUpdate();
    // Emitted on the worker once a shutdown stopped the adapter.
    void didShutDown();

private:
    void startIfNeeded();
    void stopProcess(bool clearSnapshot);
    void handleTermination(QProcess *process);
    void scheduleRestart();
    bool hasAdapter() const;
    QDateTime now() const;

    QThread *m_worker = nullptr;
    QObject *m_queueContext = nullptr;
    // Worker only.
    QProcess *m_process = nullptr;
    MediaRemoteLineBuffer m_outputBuffer;
    bool m_shouldRun = false;
    std::unique_ptr<MediaRemoteRestartTimer> m_ownTimer;
    MediaRemoteRestartTimer *m_restartTimer = nullptr;
    std::atomic<int> m_restartAttempt{0};
    std::atomic<qint64> m_processId{0};
    // Guarded by m_lock.
    mutable QMutex m_lock;
    MediaRemoteStreamState m_state;
    QString m_program;
    std::function<QDateTime()> m_clock;
};
