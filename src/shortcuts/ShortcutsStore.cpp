/*
 * Keeps the two island slots in the user defaults, lists and runs shortcuts through the command
 * runner, and reports failures as a passing notice, in the diagnostics and in the system log. An
 * id stays in `m_running` from the start of a run until a short hold after its end, which bars a
 * second start. Live runs are in `m_runs` if this instance started them, or in `m_adopted` if an
 * earlier one did, and `m_stopping` marks those the user asked to stop. Run records found on disk
 * turn into adopted runs, watched and signalled directly, as no runner thread belongs to them.
 */
#include "shortcuts/ShortcutsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QSocketNotifier>
#include <QThreadPool>

#include <algorithm>
#include <chrono>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <syslog.h>
#include <unistd.h>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/diagnostics/DamagedStoredValue.h"
#include "foundation/AppIdentity.h"
#include "foundation/UserDefaults.h"
#include "shortcuts/ShortcutIconPreset.h"
#include "foundation/WorkThreads.h"

namespace {
// Stored as UTF-8 bytes, so it must be turned into a QString with fromUtf8; fromLatin1 would
// garble it.
const char *moduleName = "快捷指令";

QString trimmed(const QString &text) { return text.trimmed(); }
} // namespace

ShortcutsStore::ShortcutsStore(UserDefaults &defaults, std::shared_ptr<ShortcutsCommandRunner> runner,
                               AppDiagnosticStore *diagnostics, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_runner(std::move(runner))
    , m_diagnostics(diagnostics)
{
    load();
}

// A run an earlier instance left running, known by its record. `pidfd`
// pins the very process recorded (opened, then the record checked again),
// so no signal and no end can be taken from a process that later got its
// number.
struct ShortcutsStore::AdoptedRun {
    RecordedRun record;
    QString recordPath;
    int pidfd = -1;
    std::unique_ptr<QSocketNotifier> ended;
    // Without a pidfd (a kernel before 5.3) the end is looked for every
    // second.
    TaskSlot lookAgain;
    TaskSlot forcedEnd;

    ~AdoptedRun()
    {
        // The notifier goes before its descriptor is closed, because Qt would otherwise still be
        // watching a number that is closed or already reused.
        ended.reset();
        if (pidfd >= 0)
            ::close(pidfd);
    }

    // Whether the recorded process runs; waits up to `waitMs` for its end.
    bool runs(int waitMs = 0) const
    {
        // Without a pidfd the answer comes from the record alone and at once; `waitMs` has no
        // effect.
        if (pidfd < 0)
            return ShortcutRunRecords::isRunning(record);
        // A pidfd becomes readable when its process ends, so a poll that runs out with 0 means the
        // process still runs. An interrupted poll is repeated with the full wait.
        pollfd polled{pidfd, POLLIN, 0};
        int got = 0;
        while ((got = ::poll(&polled, 1, waitMs)) < 0 && errno == EINTR) {
        }
        return got == 0;
    }

    // Signals the run's whole group while its leader still runs (so the
    // group's number is still its own); never a group no run may have.
    void signalGroup(int signal) const
    {
        // A negative number makes kill address the process group. The leader's pid serves as the
        // group's number because the tool was started in a session of its own.
        if (ShortcutRunRecords::maySignalGroup(record.pid) && runs())
            ::kill(-pid_t(record.pid), signal);
    }
};

namespace {
// A descriptor for the process `pid` (close-on-exec), or -1.
int openPidfd(qint64 pid)
{
#ifdef SYS_pidfd_open
    // Called by number, so it needs no wrapper in the C library. A kernel that lacks the call
    // makes it return -1, and the caller then falls back to looking every second.
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd >= 0)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
#else
    Q_UNUSED(pid);
    return -1;
#endif
}
} // namespace

ShortcutsStore::~ShortcutsStore() = default;

// For quitting: deals with the adopted runs being stopped, then lets the runner hand over its own.
// Adopted runs nobody stopped are left alone, and their records stay for the next start.
void ShortcutsStore::handOverRuns()
{
    // A run of an earlier instance the user stopped still ends: it has what
    // is left of its grace, then its group is killed.
    const auto deadline = std::chrono::steady_clock::now()
                          + std::chrono::milliseconds(qint64(ShortcutsCommandRunner::terminationGrace * 1000));
    // All runs share one deadline. With a grace of 2 seconds, if the first takes 1.5 to end, the
    // second is waited for at most 0.5, and one reached after the deadline is just checked without
    // waiting. Ids of this instance's own runs are skipped here, since the runner ends those.
    for (const QUuid &id : std::as_const(m_stopping)) {
        const auto adopted = m_adopted.constFind(id);
        if (adopted == m_adopted.cend())
            continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if ((*adopted)->runs(int(std::max<qint64>(0, left.count()))))
            (*adopted)->signalGroup(SIGKILL);
    }
    m_runner->handOver();
}

// Reads the records on a pool thread and adopts the runs on the main thread. While
// `m_readingRecords` is set, `run` only queues what it is asked for; otherwise a shortcut still
// running from before could be started twice.
void ShortcutsStore::adoptRunsLeftRunning()
{
    if (m_readingRecords)
        return;
    m_readingRecords = true;
    QPointer<ShortcutsStore> self(this);
    const QString folder = ShortcutRunRecords::folder();
    WorkThreads::pool().start([self, folder] {
        const QList<RecordedRun> runs = ShortcutRunRecords::readRunning(folder);
        // Posted to the application object rather than to the store, which may be gone by then;
        // `self` is checked only once back on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, runs] {
                if (!self)
                    return;
                // Cleared before the queued items are run below, or `run` would put them straight
                // back into the queue.
                self->m_readingRecords = false;
                QList<QUuid> ids;
                for (const RecordedRun &run : runs) {
                    // A run of this instance started meanwhile is its own.
                    if (self->m_running.contains(run.id))
                        continue;
                    self->adopt(run);
                    if (self->m_adopted.contains(run.id))
                        ids.append(run.id);
                }
                if (!ids.isEmpty())
                    Q_EMIT self->runningShortcutIDsChanged();
                // Emitted even with an empty list, so listeners learn that the reading is over.
                Q_EMIT self->adoptedRuns(ids);
                // Asked for while the records were read: started unless
                // they run already.
                for (const ShortcutItem &item : std::exchange(self->m_runsAfterRecords, {}))
                    if (self)
                        self->run(item);
            },
            Qt::QueuedConnection);
    });
}

// Takes over one recorded run. If it has ended in the meantime, its record is removed and nothing
// is adopted, which the caller notices by the id missing from `m_adopted`.
void ShortcutsStore::adopt(const RecordedRun &run)
{
    auto adopted = std::make_shared<AdoptedRun>();
    adopted->record = run;
    adopted->recordPath = ShortcutRunRecords::pathFor(ShortcutRunRecords::folder(), run.id);
    adopted->pidfd = openPidfd(run.pid);
    // Checked again once pinned: the number may have passed on meanwhile.
    if (!ShortcutRunRecords::isRunning(run)) {
        QFile::remove(adopted->recordPath);
        return;
    }
    const QUuid id = run.id;
    if (adopted->pidfd >= 0) {
        // Readable means ended. Only the id is captured, so `adoptedRunEnded` looks the run up
        // again and does nothing if it is already gone.
        adopted->ended = std::make_unique<QSocketNotifier>(adopted->pidfd, QSocketNotifier::Read);
        connect(adopted->ended.get(), &QSocketNotifier::activated, this, [this, id] { adoptedRunEnded(id); });
    }
    m_adopted.insert(id, adopted);
    m_running.insert(id);
    if (adopted->pidfd < 0)
        lookForAdoptedEnd(id);
}

// Looks again after one second and re-arms itself until the run has ended or is no longer in
// `m_adopted`. Used only for runs without a pidfd.
void ShortcutsStore::lookForAdoptedEnd(const QUuid &id)
{
    const std::shared_ptr<AdoptedRun> adopted = m_adopted.value(id);
    if (!adopted)
        return;
    adopted->lookAgain.set(Scheduler::instance().after(1, this, [this, id] {
        const std::shared_ptr<AdoptedRun> run = m_adopted.value(id);
        if (run && !run->runs())
            return adoptedRunEnded(id);
        lookForAdoptedEnd(id);
    }));
}

// Ends the adoption: drops the run, its record and its stop mark. The id stays in `m_running` for
// `holdTime`, so the shortcut cannot be started again at once. Taking the run out of the map first
// makes a second call for the same id harmless.
void ShortcutsStore::adoptedRunEnded(const QUuid &id)
{
    const std::shared_ptr<AdoptedRun> adopted = m_adopted.take(id);
    if (!adopted)
        return;
    // Called from the notifier's own signal: it goes later.
    if (adopted->ended) {
        // Disabled at once, because the pidfd is closed as soon as the last holder of the run lets
        // go, while the notifier lives on until the event loop deletes it.
        adopted->ended->setEnabled(false);
        adopted->ended.release()->deleteLater();
    }
    QFile::remove(adopted->recordPath);
    m_stopping.remove(id);
    Q_EMIT runningShortcutIDsChanged(); // held, no longer stoppable
    QPointer<ShortcutsStore> self(this);
    Scheduler::instance().after(holdTime, this, [self, id] {
        // Only an id without a live run is released, and the signal goes out only if it was really
        // removed.
        if (self && !self->m_runs.contains(id) && !self->m_adopted.contains(id) && self->m_running.remove(id))
            Q_EMIT self->runningShortcutIDsChanged();
    });
}

// Asks the group to end with SIGTERM and follows with SIGKILL after the grace. The entry in
// `m_stopping` turns later calls away, so repeated presses do not push the forced end back.
void ShortcutsStore::stopAdopted(const QUuid &id)
{
    const std::shared_ptr<AdoptedRun> adopted = m_adopted.value(id);
    if (!adopted || m_stopping.contains(id))
        return;
    m_stopping.insert(id);
    adopted->signalGroup(SIGTERM);
    // The run is looked up again when the time comes: if it ended within the grace it has left
    // `m_adopted`, and nothing is signalled.
    adopted->forcedEnd.set(Scheduler::instance().after(ShortcutsCommandRunner::terminationGrace, this, [this, id] {
        if (const std::shared_ptr<AdoptedRun> run = m_adopted.value(id))
            run->signalGroup(SIGKILL);
    }));
    Q_EMIT runningShortcutIDsChanged();
}

QString ShortcutsStore::shortcutsFolder()
{
    return QDir(AppIdentity::configDirectory()).filePath(QStringLiteral("shortcuts"));
}

// Reads the stored slots. A missing key is a normal first start and leaves them empty without a
// word; a value that cannot be decoded is kept aside and reported.
void ShortcutsStore::load()
{
    const QString key = QString::fromLatin1(storageKey);
    if (!m_defaults.contains(key))
        return;
    const auto data = m_defaults.dataValue(key);
    auto decoded = data ? ShortcutSlotsCoding::decode(*data) : std::nullopt;
    // A value under the key that is not raw data counts as damaged too. It has no bytes of its
    // own, so it is kept aside as JSON.
    if (!decoded) {
        // The slots start empty; the user learns why and where the stored
        // value was kept. Without a copy it is never written over.
        const QByteArray bytes = data ? *data : QJsonDocument::fromVariant(m_defaults.object(key)).toJson();
        if (DamagedStoredValue::keepAside(m_diagnostics ? *m_diagnostics : AppDiagnosticStore::shared(),
                                          QString::fromUtf8(moduleName), QStringLiteral("shortcuts"), bytes,
                                          QStringLiteral("已存的灵动岛席位"), QStringLiteral("两个席位从空开始"))
                .isEmpty())
            m_unreadableStoredValue = bytes;
        return;
    }
    // Brings the list to exactly two entries, which `setSlot` relies on when it indexes: a stored
    // list of one gets an empty second slot, and of three the first two are kept.
    while (decoded->size() < 2)
        decoded->append(std::nullopt);
    m_slots = decoded->mid(0, 2);
}

// Writes the slots. If a damaged value is still waiting for its copy, the copy is tried again
// first; when that fails the user is told, and the new slots live in memory only until a later
// save succeeds.
void ShortcutsStore::save()
{
    if (m_unreadableStoredValue) {
        if (ShortcutsDamagedCopy::keepAside(QStringLiteral("shortcuts"), *m_unreadableStoredValue).isEmpty()) {
            // Without a copy the unreadable value is never written over.
            showNotice(ShortcutsDamagedCopy::notSavedSummary() + QStringLiteral("。")
                       + ShortcutsDamagedCopy::notSavedDetail());
            record(ShortcutsDamagedCopy::notSavedSummary(), ShortcutsDamagedCopy::notSavedDetail());
            return;
        }
        m_unreadableStoredValue.reset();
    }
    m_defaults.setData(QString::fromLatin1(storageKey), ShortcutSlotsCoding::encode(m_slots));
}

void ShortcutsStore::setSlot(const std::optional<ShortcutItem> &item, int index)
{
    Q_ASSERT(index >= 0 && index < 2);
    // The assertion is gone in release builds, so the range is checked again before indexing.
    if (index < 0 || index >= 2)
        return;
    m_slots[index] = item;
    save();
    Q_EMIT slotsChanged();
}

// Matches the pinned items against a fresh listing by id. A renamed shortcut is taken over from
// the listing, and saved once however many changed. Those not listed are returned but stay in
// their slots, so the decision about them is the caller's.
QList<ShortcutItem> ShortcutsStore::reconcileSlots(const QList<ShortcutItem> &listing)
{
    QList<ShortcutItem> missing;
    bool changed = false;
    for (auto &slot : m_slots) {
        if (!slot)
            continue;
        auto found = std::find_if(listing.cbegin(), listing.cend(),
                                  [&](const ShortcutItem &a) { return a.id == slot->id; });
        if (found == listing.cend()) {
            missing.append(*slot);
        } else if (found->name != slot->name) {
            slot = *found;
            changed = true;
        }
    }
    if (changed) {
        save();
        Q_EMIT slotsChanged();
    }
    return missing;
}

void ShortcutsStore::record(const QString &summary, const QString &detail)
{
    AppDiagnosticStore &store = m_diagnostics ? *m_diagnostics : AppDiagnosticStore::shared();
    store.record(QString::fromUtf8(moduleName), summary, detail, Scheduler::instance().wallClock());
}

// Starts a shortcut unless its id is already running, held after its end, or waiting for the
// records to be read. The id enters `m_running` before the runner is called, so a second request
// is turned away from then on.
void ShortcutsStore::run(const ShortcutItem &item)
{
    if (m_running.contains(item.id))
        return;
    if (m_readingRecords) {
        if (std::none_of(m_runsAfterRecords.cbegin(), m_runsAfterRecords.cend(),
                         [&](const ShortcutItem &asked) { return asked.id == item.id; }))
            m_runsAfterRecords.append(item);
        return;
    }
    m_running.insert(item.id);
    const QUuid id = item.id;
    const QString name = item.name;
    QPointer<ShortcutsStore> self(this);
    // Only a validated identifier reaches the tool. No time-out: the user
    // may work for hours in what the shortcut opened.
    m_runs.insert(id, m_runner->run({QStringLiteral("run"), ShortcutText::canonical(id)}, std::nullopt, this,
                                    [self, id, name](const ProcessResult &result) {
                                        if (!self)
                                            return;
                                        self->m_runs.remove(id);
                                        // Taken out and remembered in one step: a run the user
                                        // stopped also ends with a failing status, but must not be
                                        // reported as a failure.
                                        const bool stopped = self->m_stopping.remove(id);
                                        // Held, no longer stoppable.
                                        Q_EMIT self->runningShortcutIDsChanged();
                                        if (result.status != 0 && !stopped)
                                            self->reportRunFailure(id, name, result);
                                        // The id stays in `m_running` for `holdTime` after the
                                        // end, so the running state does not flicker on very short
                                        // runs and a quick second press starts nothing.
                                        Scheduler::instance().after(holdTime, self, [self, id] {
                                            if (self && self->m_running.remove(id))
                                                Q_EMIT self->runningShortcutIDsChanged();
                                        });
                                    },
                                    // Recorded for the next start while it runs.
                                    ShortcutRunRecords::pathFor(ShortcutRunRecords::folder(), id)));
    Q_EMIT runningShortcutIDsChanged();
}

// Adopted runs are signalled directly, this instance's own are cancelled through the runner. An id
// that is unknown, or already being stopped, is ignored.
void ShortcutsStore::stop(const QUuid &id)
{
    if (m_adopted.contains(id))
        return stopAdopted(id);
    const auto run = m_runs.constFind(id);
    if (run == m_runs.cend() || m_stopping.contains(id))
        return;
    // Marked before cancelling, so that the completion finds the mark and keeps quiet about the
    // failing status.
    m_stopping.insert(id);
    (*run)->cancel();
    Q_EMIT runningShortcutIDsChanged();
}

// Chooses the text for a failed run: the tool's own error output if there is any, else the exit
// code, else a general hint. A silent exit with 3 names the code 3; a silent 127, or the -1 of a
// run that never gave a status, gets the hint.
void ShortcutsStore::reportRunFailure(const QUuid &id, const QString &name, const ProcessResult &result)
{
    QString detail = trimmed(result.errorOutput);
    // Silent failures: 126 and 127 are what a program that cannot be
    // executed or found exits with; any other status is the shortcut's own.
    if (detail.isEmpty() && result.status > 0 && result.status != 126 && result.status != 127)
        detail = QStringLiteral("快捷指令运行失败（退出码 %1）。").arg(result.status);
    if (detail.isEmpty())
        detail = QStringLiteral("请确认该快捷指令仍存在并允许被执行。");
    const QString message = QStringLiteral("“") + name + QStringLiteral("”执行失败。") + detail;
    showNotice(message);
    record(QStringLiteral("执行“") + name + QStringLiteral("”失败"), detail);
    syslog(LOG_WARNING, "ShortcutsStore: failed to run shortcut '%s': %s", name.toUtf8().constData(),
           detail.toUtf8().constData());
    Q_EMIT runFailed(id, message);
}

// Replaces the notice and restarts its lifetime. The old timer is cancelled first, or it would
// clear the new notice too early. The fresh id tells two notices with the same text apart.
void ShortcutsStore::showNotice(const QString &message)
{
    m_noticeDismissal.cancel();
    m_notice = ShortcutNotice{QUuid::createUuid(), message};
    Q_EMIT noticeChanged();
    m_noticeDismissal.set(Scheduler::instance().after(noticeLifetime, this, [this] {
        m_notice.reset();
        Q_EMIT noticeChanged();
    }));
}

// Lists the shortcuts and passes the parsed items or an error text to `completion`. The returned
// run lets the caller cancel the listing.
std::shared_ptr<ShortcutsCommandRun>
ShortcutsStore::fetchAvailableShortcuts(QObject *context, std::function<void(ShortcutListResult)> completion)
{
    QPointer<ShortcutsStore> self(this);
    QPointer<QObject> guard(context);
    // Remembered apart from the guard, since a null guard alone cannot tell a caller that gave no
    // context, and still wants its answer, from one whose context has been destroyed.
    const bool hadContext = context != nullptr;
    // The store, not the caller's object, is the runner's context, so a failed listing is still
    // recorded after the caller has gone.
    return m_runner->run(
        {QStringLiteral("list"), QStringLiteral("--show-identifiers")}, listingTimeout, this,
        [self, guard, hadContext, completion = std::move(completion)](const ProcessResult &result) {
            ShortcutListResult outcome;
            if (result.status == 0) {
                outcome.items = ShortcutListing::parse(result.output);
            } else {
                outcome.errorMessage = trimmed(result.errorOutput);
                if (outcome.errorMessage.isEmpty())
                    outcome.errorMessage = QStringLiteral("无法读取快捷指令列表。");
                // Status -1 covers every run that gave no status, time-outs included, so the text
                // is compared as well to single out a cancellation.
                outcome.cancelled = result.status == -1
                                    && result.errorOutput == processInterruptionText(ProcessInterruption::cancelled);
                // A listing cancelled by its caller is no failure worth
                // keeping: it would replace a real one in the diagnostics.
                if (!outcome.cancelled && self) {
                    self->record(QStringLiteral("读取快捷指令文件夹失败"), outcome.errorMessage);
                    syslog(LOG_WARNING, "ShortcutsStore: failed to list shortcuts: %s",
                           outcome.errorMessage.toUtf8().constData());
                }
            }
            if (hadContext && !guard)
                return;
            if (completion)
                completion(outcome);
        });
}
