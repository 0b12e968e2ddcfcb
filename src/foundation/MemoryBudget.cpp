#include "foundation/MemoryBudget.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

MemoryBudget &MemoryBudget::shared()
{
    // A cache on a worker thread may be the first to register: the budget
    // still lives on the main thread, where its trims run.
    static MemoryBudget *budget = [] {
        auto *made = new MemoryBudget();
        if (QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *budget;
}

void MemoryBudget::configureAllocator()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

MemoryBudget::MemoryBudget(QObject *parent) : QObject(parent) {}

MemoryBudget::~MemoryBudget() = default;

int MemoryBudget::add(Member member, QObject *owner)
{
    int id = 0;
    {
        QMutexLocker lock(&m_mutex);
        id = m_nextId++;
        m_members.push_back(Entry{id, std::move(member)});
    }
    // Removed in the owner's destructor, on whatever thread it runs.
    if (owner)
        connect(owner, &QObject::destroyed, this, [this, id] { remove(id); }, Qt::DirectConnection);
    return id;
}

void MemoryBudget::remove(int id)
{
    QMutexLocker lock(&m_mutex);
    m_members.erase(std::remove_if(m_members.begin(), m_members.end(), [id](const Entry &e) { return e.id == id; }),
                    m_members.end());
}

int MemoryBudget::memberCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_members.size());
}

qint64 MemoryBudget::totalCost() const
{
    std::vector<Entry> members;
    {
        QMutexLocker lock(&m_mutex);
        members = m_members;
    }
    qint64 total = 0;
    for (const Entry &entry : members)
        total += std::max<qint64>(0, entry.member.cost ? entry.member.cost() : 0);
    return total;
}

qint64 MemoryBudget::shrink()
{
    // A copy: a member's shrinking may register or remove members.
    std::vector<Entry> members;
    {
        QMutexLocker lock(&m_mutex);
        members = m_members;
    }
    std::vector<qint64> costs;
    qint64 total = 0;
    for (const Entry &entry : members) {
        costs.push_back(std::max<qint64>(0, entry.member.cost ? entry.member.cost() : 0));
        total += costs.back();
    }
    if (total <= m_limit)
        return 0;
    qint64 released = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (costs[i] == 0 || !members[i].member.shrinkTo)
            continue;
        // The member's share of the budget, as it had of the total.
        const qint64 share = qint64(double(m_limit) * double(costs[i]) / double(total));
        members[i].member.shrinkTo(share);
        const qint64 after = members[i].member.cost ? members[i].member.cost() : 0;
        released += std::max<qint64>(0, costs[i] - after);
    }
    if (released >= trimThreshold)
        releaseFreedMemory();
    return released;
}

void MemoryBudget::releaseFreedMemory()
{
    if (m_pendingTrim.isPending())
        return;
    m_pendingTrim.set(Scheduler::instance().after(trimDelay, this, [this] {
        ++m_trims;
        if (m_trim) {
            m_trim();
            return;
        }
        // Off the main thread: trimming every arena takes a few
        // milliseconds.
        QThreadPool::globalInstance()->start([] {
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
        });
    }));
}
