#include "core/filedata/UserFileReads.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QThreadPool>

#include <atomic>

struct UserFileReads::State {
    enum class Phase { queued, running, ended };
    std::atomic_bool dropped{false};
    // Guarded by the reads' lock.
    Phase phase = Phase::queued;
    // A thread was added to the pool while this read, dropped, still runs.
    bool addedThread = false;
};

namespace {

struct Reads {
    QMutex lock;
    // Never deleted: a thread still waiting on a disk at exit is not waited
    // for (deleting a pool waits for its threads).
    QThreadPool *pool = new QThreadPool;
    // Lives on the main thread; results are posted to it.
    QObject *carrier = new QObject;
    bool closed = false;
    int running = 0;
    // Threads added for dropped reads still waiting on their disks.
    int added = 0;

    Reads()
    {
        pool->setObjectName(QStringLiteral("UserFileReads"));
        pool->setMaxThreadCount(UserFileReads::width);
        if (QCoreApplication *application = QCoreApplication::instance())
            carrier->moveToThread(application->thread());
    }
};

Reads &reads()
{
    static Reads *shared = new Reads;
    return *shared;
}

} // namespace

UserFileReads::Ticket::Ticket() : m_state(std::make_shared<State>()) {}

void UserFileReads::Ticket::drop() const
{
    if (m_state->dropped.exchange(true))
        return;
    Reads &r = reads();
    QMutexLocker locker(&r.lock);
    // A read already waiting on its disk keeps its thread until the disk
    // answers: another takes its place meanwhile (up to a bound: a hung
    // mount does not take thread after thread).
    if (m_state->phase == State::Phase::running && !m_state->addedThread
        && r.added < UserFileReads::maximumAddedThreads) {
        m_state->addedThread = true;
        ++r.added;
        r.pool->setMaxThreadCount(r.pool->maxThreadCount() + 1);
    }
}

bool UserFileReads::Ticket::isDropped() const
{
    return m_state->dropped.load();
}

const std::atomic_bool *UserFileReads::Ticket::droppedFlag() const
{
    return &m_state->dropped;
}

bool UserFileReads::Ticket::wanted() const
{
    return !isDropped() && !isClosed();
}

void UserFileReads::execute(const Ticket &ticket, const std::function<void()> &body)
{
    Reads &r = reads();
    {
        QMutexLocker locker(&r.lock);
        if (r.closed || ticket.isDropped()) {
            ticket.m_state->phase = State::Phase::ended;
            return;
        }
        ticket.m_state->phase = State::Phase::running;
        ++r.running;
    }
    body();
    QMutexLocker locker(&r.lock);
    --r.running;
    ticket.m_state->phase = State::Phase::ended;
    if (ticket.m_state->addedThread) {
        ticket.m_state->addedThread = false;
        --r.added;
        r.pool->setMaxThreadCount(r.pool->maxThreadCount() - 1);
    }
}

UserFileReads::Ticket UserFileReads::post(QObject *receiver,
                                          std::function<std::function<void()>(const Ticket &)> read,
                                          Urgency urgency)
{
    QPointer<QObject> guard(receiver);
    return run(
        [guard, read = std::move(read)](const Ticket &current) {
            const std::function<void()> deliver = read(current);
            if (!deliver || !current.wanted())
                return;
            Reads &r = reads();
            // Under the lock: once `close()` returns, nothing is posted.
            QMutexLocker locker(&r.lock);
            if (r.closed)
                return;
            QMetaObject::invokeMethod(
                r.carrier,
                [guard, current, deliver] {
                    if (guard && !current.isDropped() && !isClosed())
                        deliver();
                },
                Qt::QueuedConnection);
        },
        urgency);
}

UserFileReads::Ticket UserFileReads::run(std::function<void(const Ticket &)> work, Urgency urgency)
{
    Ticket ticket;
    run(ticket, std::move(work), urgency);
    return ticket;
}

void UserFileReads::run(const Ticket &ticket, std::function<void(const Ticket &)> work, Urgency urgency)
{
    Reads &r = reads();
    {
        QMutexLocker locker(&r.lock);
        if (r.closed || ticket.isDropped()) {
            ticket.m_state->dropped = true;
            return;
        }
    }
    r.pool->start([ticket, work = std::move(work)] { execute(ticket, [&] { work(ticket); }); }, int(urgency));
}

void UserFileReads::close()
{
    Reads &r = reads();
    {
        QMutexLocker locker(&r.lock);
        r.closed = true;
    }
    // Outside the lock: what the queued reads held goes with them. A read
    // queued after this never starts either.
    r.pool->clear();
}

bool UserFileReads::isClosed()
{
    Reads &r = reads();
    QMutexLocker locker(&r.lock);
    return r.closed;
}

int UserFileReads::stillReading()
{
    Reads &r = reads();
    QMutexLocker locker(&r.lock);
    return r.running;
}

bool UserFileReads::waitUntilIdle(int milliseconds)
{
    return reads().pool->waitForDone(milliseconds);
}
