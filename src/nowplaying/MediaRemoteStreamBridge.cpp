/*
 * Keeps a streaming adapter process alive on a worker thread and runs short adapter commands
 * beside it. Control enters through configure, which queues a start or stop on the worker; output
 * flows through consume into m_state, and a signal tells receivers to read it back with snapshot
 * or nextTrack. An ended process leads through handleTermination and scheduleRestart back to
 * startIfNeeded. The process, line buffer and restart timer belong to the worker, while m_lock
 * guards the state, program path and clock that other threads also touch. That lock is not
 * recursive, so signals and the clock run outside it.
 */
#include "nowplaying/MediaRemoteStreamBridge.h"

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/Scheduler.h"
#include "platform/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

constexpr double maximumRestartDelay = 15;
constexpr int launchWaitMs = 3000;
constexpr int stopWaitMs = 500;

// The real restart timer: a single-shot timer on the worker's event loop.
class WorkerRestartTimer final : public MediaRemoteRestartTimer {
public:
    explicit WorkerRestartTimer(QObject *workerContext) : m_timer(new QTimer(workerContext))
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::CoarseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] {
            // Emptying m_fire before the call lets the callback schedule again without its new
            // function being wiped afterwards.
            if (auto fire = std::exchange(m_fire, {}))
                fire();
        });
    }
    ~WorkerRestartTimer() override { delete m_timer; }
    void schedule(double seconds, std::function<void()> fire) override
    {
        m_fire = std::move(fire);
        m_timer->start(int(seconds * 1000));
    }
    void cancel() override
    {
        m_timer->stop();
        m_fire = {};
    }
    bool isPending() const override { return m_timer->isActive(); }

private:
    QTimer *m_timer;
    std::function<void()> m_fire;
};

} // namespace

MediaRemoteStreamBridge::MediaRemoteStreamBridge(QObject *parent) : QObject(parent)
{
    m_worker = new QThread;
    m_worker->setObjectName(QStringLiteral("com.personal.Tarrowin.media-remote-stream"));
    m_queueContext = new QObject;
    // Work queued to this object runs on the thread it lives on, which is how runOnQueue reaches
    // the worker. It has no parent, because an object with a parent cannot be moved to another
    // thread.
    m_queueContext->moveToThread(m_worker);
    m_worker->start(QThread::LowPriority);
}

MediaRemoteStreamBridge::~MediaRemoteStreamBridge()
{
    // Waits up to 2 seconds here and up to 2 more below, so destruction takes about 4 seconds at
    // worst.
    shutdown();
    // The worker lets its timer go, then stops: work queued before runs first.
    runOnQueue([this] {
        m_ownTimer.reset();
        QThread::currentThread()->quit();
    });
    if (m_worker->wait(std::chrono::milliseconds(2000))) {
        delete m_queueContext; // its thread has finished
        delete m_worker;
    }
    // A worker still stuck is left behind rather than blocking the caller.
}

QString MediaRemoteStreamBridge::adapterProgram() const
{
    QMutexLocker locker(&m_lock);
    if (!m_program.isEmpty())
        return m_program;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(adapterName));
}

void MediaRemoteStreamBridge::setAdapterProgram(const QString &absolutePath)
{
    QMutexLocker locker(&m_lock);
    m_program = absolutePath;
}

void MediaRemoteStreamBridge::setRestartTimer(MediaRemoteRestartTimer *timer)
{
    runOnQueue([this, timer] { m_restartTimer = timer; });
}

void MediaRemoteStreamBridge::setClock(std::function<QDateTime()> clock)
{
    QMutexLocker locker(&m_lock);
    m_clock = std::move(clock);
}

QDateTime MediaRemoteStreamBridge::now() const
{
    // The clock is copied under the lock and called outside it, so a clock that calls back into
    // the bridge does not deadlock.
    std::function<QDateTime()> clock;
    {
        QMutexLocker locker(&m_lock);
        clock = m_clock;
    }
    return clock ? clock() : QDateTime::currentDateTimeUtc();
}

bool MediaRemoteStreamBridge::hasAdapter() const
{
    const QFileInfo info(adapterProgram());
    return info.isAbsolute() && info.isFile() && info.isExecutable();
}

void MediaRemoteStreamBridge::runOnQueue(std::function<void()> work)
{
    // Queued even when the caller is already on the worker: the work runs in a later event loop
    // turn, after what was posted before it, and never inside the current call.
    QMetaObject::invokeMethod(m_queueContext, std::move(work), Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// The stream process (worker)

void MediaRemoteStreamBridge::configure(bool isEnabled, const QSet<QString> &allowedBundleIdentifiers)
{
    runOnQueue([this, isEnabled, allowedBundleIdentifiers] {
        {
            QMutexLocker locker(&m_lock);
            // The filter is stored before the process is started or stopped. If a process already
            // runs, startIfNeeded returns at once, so a changed set takes effect without a
            // relaunch.
            m_state.setAllowedBundleIdentifiers(allowedBundleIdentifiers);
        }
        if (isEnabled && !allowedBundleIdentifiers.isEmpty()) {
            m_shouldRun = true;
            startIfNeeded();
        } else {
            m_shouldRun = false;
            stopProcess(true);
        }
    });
}

void MediaRemoteStreamBridge::startIfNeeded()
{
    if (!m_shouldRun || m_process)
        return;
    // A missing adapter schedules no retry; the next configure call that enables the stream looks
    // for it again.
    if (!hasAdapter()) {
        bool cleared = false;
        {
            QMutexLocker locker(&m_lock);
            cleared = m_state.publishEmptyStateIfNeeded();
        }
        // Emitted after the lock is released, since a directly connected receiver may call
        // snapshot, which takes the same lock.
        if (cleared)
            emit streamDidUpdate();
        return;
    }
    // This launch replaces a retry still waiting; left pending, the timer would also block
    // scheduleRestart later.
    if (m_restartTimer)
        m_restartTimer->cancel();

    auto *process = new QProcess(m_queueContext);
    process->setProgram(adapterProgram());
    process->setArguments({QStringLiteral("stream"), QStringLiteral("--debounce=100")});
    // Standard input stays an open pipe that nothing is written to: when this
    // process ends, however it ends, the adapter reads its end and quits.
    process->setStandardErrorFile(QProcess::nullDevice());
    ChildProcess::prepare(*process);
    connect(process, &QProcess::readyReadStandardOutput, m_queueContext,
            [this, process] { consume(process->readAllStandardOutput()); });
    connect(process, &QProcess::finished, m_queueContext, [this, process] { handleTermination(process); });
    // Must be set before the process can end, because handleTermination ignores a process that
    // m_process does not name.
    m_process = process;
    process->start();
    if (process->waitForStarted(launchWaitMs)) {
        m_processId = process->processId();
        return;
    }
    AppDiagnosticStore::shared().record(QStringLiteral("媒体播放"), QStringLiteral("启动媒体监听桥接失败"),
                                        process->errorString(), now());
    // Cuts the signals first, so a late end of this process cannot reach the handlers; the failed
    // launch then counts as one restart attempt.
    process->disconnect();
    process->deleteLater();
    m_process = nullptr;
    m_processId = 0;
    scheduleRestart();
}

void MediaRemoteStreamBridge::handleTermination(QProcess *process)
{
    if (!m_process || m_process != process)
        return;
    // What the process wrote before it ended still counts.
    consume(process->readAllStandardOutput());
    process->disconnect();
    process->deleteLater();
    m_process = nullptr;
    m_processId = 0;
    // Leftover bytes of the ended process must not be joined to the first output of the next one.
    m_outputBuffer.clear();
    if (m_shouldRun)
        scheduleRestart();
}

void MediaRemoteStreamBridge::scheduleRestart()
{
    if (!m_restartTimer) {
        // Created on first need because this runs on the worker, and a QTimer must be started and
        // stopped on the thread it lives on.
        m_ownTimer = std::make_unique<WorkerRestartTimer>(m_queueContext);
        m_restartTimer = m_ownTimer.get();
    }
    // A retry already pending keeps its delay and does not raise the attempt count again.
    if (!m_shouldRun || m_restartTimer->isPending())
        return;
    const int attempt = ++m_restartAttempt;
    // Attempts 1 to 4 wait 1, 2, 4 and 8 seconds; attempt 5 would wait 16 and is cut to 15, as are
    // all later ones.
    const double delay = std::min(std::pow(2.0, attempt - 1), maximumRestartDelay);
    // Going through the queue brings the start onto the worker whichever thread an injected timer
    // fires on.
    m_restartTimer->schedule(delay, [this] { runOnQueue([this] { startIfNeeded(); }); });
}

void MediaRemoteStreamBridge::stopProcess(bool clearSnapshot)
{
    if (m_restartTimer)
        m_restartTimer->cancel();
    m_restartAttempt = 0;
    m_outputBuffer.clear();
    if (QProcess *process = std::exchange(m_process, nullptr)) {
        // Its end must schedule nothing.
        process->disconnect();
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            // Allows 500 ms for a polite exit and 500 ms after the kill, so stopping holds the
            // worker for about 1 second at most, within the default shutdown timeout.
            if (!process->waitForFinished(stopWaitMs)) {
                process->kill();
                process->waitForFinished(stopWaitMs);
            }
        }
        delete process;
    }
    m_processId = 0;
    if (clearSnapshot) {
        {
            QMutexLocker locker(&m_lock);
            m_state.reset(true);
        }
        emit streamDidUpdate();
    }
}

bool MediaRemoteStreamBridge::shutdown(double timeoutSeconds)
{
    auto stop = [this] {
        m_shouldRun = false;
        stopProcess(true);
        emit didShutDown();
    };
    if (QThread::currentThread() == m_worker) {
        // Already on the worker: waiting for it here would never end.
        stop();
        return true;
    }
    // Shared with the queued work, because that work may release the semaphore after this call has
    // timed out and returned. False therefore means not finished yet; the stop stays queued.
    auto done = std::make_shared<QSemaphore>(0);
    runOnQueue([stop, done] {
        stop();
        done->release();
    });
    // A negative wait would make tryAcquire block without limit, so it becomes 0. A timeout that
    // is not finite also becomes 0: the stop is queued but not waited for.
    const int waitMs = std::isfinite(timeoutSeconds) ? int(std::max(0.0, timeoutSeconds) * 1000) : 0;
    return done->tryAcquire(1, waitMs);
}

bool MediaRemoteStreamBridge::isRunning() const
{
    // Reads the atomic id rather than m_process, which only the worker may touch. It turns true
    // once the launch is confirmed.
    return m_processId != 0;
}

qint64 MediaRemoteStreamBridge::adapterProcessId() const
{
    return m_processId;
}

void MediaRemoteStreamBridge::consume(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    const QList<QByteArray> lines = m_outputBuffer.append(bytes);
    for (const QByteArray &line : lines) {
        // Parsing and the artwork's shrinking happen outside the lock.
        const MediaRemoteStreamState::Message message = MediaRemoteStreamState::parseLine(line);
        if (message.type == MediaRemoteStreamState::Message::Type::ignored)
            continue;
        // Taken before locking, since now() locks m_lock itself.
        const QDateTime stamp = now();
        MediaRemoteStreamState::Outcome outcome;
        {
            QMutexLocker locker(&m_lock);
            outcome = m_state.applyMessage(message, stamp);
        }
        if (outcome == MediaRemoteStreamState::Outcome::dataChanged) {
            // Only changed data resets the delays to 1 second. An adapter that starts but ends
            // without delivering any keeps climbing towards 15.
            m_restartAttempt = 0;
            emit streamDidUpdate();
        } else if (outcome == MediaRemoteStreamState::Outcome::queueChanged) {
            emit queueDidUpdate();
        }
    }
}

std::optional<PlaybackSnapshot> MediaRemoteStreamBridge::snapshot(const QSet<QString> &allowed,
                                                                  const QDateTime &now) const
{
    // The time comes in as an argument; calling the method now() here would lock m_lock twice.
    QMutexLocker locker(&m_lock);
    return m_state.snapshot(allowed, now);
}

std::optional<MediaRemoteNextTrack> MediaRemoteStreamBridge::nextTrack() const
{
    QMutexLocker locker(&m_lock);
    return m_state.nextTrack();
}

// ---------------------------------------------------------------------------
// One-shot runs (main thread)

QString MediaRemoteStreamBridge::seekMicrosecondsText(double seconds)
{
    // Positive infinity becomes the largest value, while NaN and negative infinity fall through to
    // "0" below.
    if (!std::isfinite(seconds) && seconds > 0)
        return QString::number(std::numeric_limits<qint64>::max());
    if (!(seconds > 0))
        return QStringLiteral("0");
    const double micro = std::round(seconds * 1e6);
    // The limit lies just under the 64-bit maximum of about 9.223e18, keeping the cast in range.
    // 1.5 seconds gives "1500000"; 1e13 seconds gives 1e19 and is clamped.
    if (micro >= 9.2e18)
        return QString::number(std::numeric_limits<qint64>::max());
    return QString::number(static_cast<qint64>(micro));
}

void MediaRemoteStreamBridge::sendCommand(int number, QObject *context, std::function<void(bool)> done)
{
    runOneShot({QStringLiteral("send"), QString::number(number)}, context, std::move(done));
}

void MediaRemoteStreamBridge::seek(double seconds, QObject *context, std::function<void(bool)> done)
{
    runOneShot({QStringLiteral("seek"), seekMicrosecondsText(seconds)}, context, std::move(done));
}

void MediaRemoteStreamBridge::runOneShot(const QStringList &arguments, QObject *context,
                                         std::function<void(bool)> done)
{
    struct Run {
        bool answered = false;
        TaskHandle timeout;
        QPointer<QObject> context;
        std::function<void(bool)> done;
        // Exit, failed launch and timeout can each end a run; the first one answers and later ones
        // are ignored. Nothing is called when the context is null or already destroyed.
        void finish(bool ok)
        {
            if (answered)
                return;
            answered = true;
            timeout.cancel();
            if (context && done)
                done(ok);
        }
    };
    auto run = std::make_shared<Run>();
    run->context = context;
    run->done = std::move(done);
    if (!hasAdapter()) {
        // Answers on a later turn, so `done` never runs inside the caller's own call.
        Scheduler::instance().nextTurn(this, [run] { run->finish(false); });
        return;
    }
    auto *process = new QProcess(this);
    process->setProgram(adapterProgram());
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    ChildProcess::prepare(*process);
    connect(process, &QProcess::finished, this, [run, process](int code, QProcess::ExitStatus status) {
        run->finish(status == QProcess::NormalExit && code == 0);
        process->deleteLater();
    });
    connect(process, &QProcess::errorOccurred, this, [run, process](QProcess::ProcessError error) {
        // A process that failed to start never emits finished, so it is answered and deleted here.
        // Other errors, such as a crash, are left to finished, which would otherwise delete the
        // process a second time.
        if (error != QProcess::FailedToStart)
            return;
        run->finish(false);
        process->deleteLater();
    });
    // Set before start, so an answer arriving during the launch has a timeout to cancel. On expiry
    // false is reported first, then the kill leads to finished, which only deletes the process.
    // The QPointer covers a process that is already gone.
    run->timeout = Scheduler::instance().after(oneShotTimeout, this, [run, process = QPointer(process)] {
        run->finish(false);
        if (process && process->state() != QProcess::NotRunning)
            process->kill();
    });
    process->start();
}
