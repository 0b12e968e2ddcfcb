/*
 * Holds the callbacks of registered caches and, when asked, has the larger ones give up memory to
 * bring the total towards a limit. shrink() reads costs and floors, shares() turns them into
 * limits, and a large enough release leads to a delayed trim of the allocator. The mutex is
 * dropped before a cache's callback runs, so callbacks may call back into the budget. The limit
 * and the trim state have no lock.
 */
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
        // Never deleted, so an owner destroyed late in the program's exit can still call remove()
        // on it.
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

// Works in two passes: floors first, then what is left, divided by how much each member holds past
// its floor. With a limit of 10, costs 8 and 6 and floors 2 and 0, the floors take 2, both rests
// are 6, and each gets 8 * 6 / 12 = 4, so the limits are 6 and 4.
std::vector<qint64> MemoryBudget::shares(qint64 limit, const std::vector<qint64> &costs,
                                         const std::vector<qint64> &floors)
{
    std::vector<qint64> result(costs.size(), 0);
    qint64 floorTotal = 0;
    qint64 restTotal = 0;
    for (std::size_t i = 0; i < costs.size(); ++i) {
        const qint64 cost = std::max<qint64>(0, costs[i]);
        const qint64 floor = std::clamp<qint64>(i < floors.size() ? floors[i] : 0, 0, cost);
        result[i] = floor;
        floorTotal += floor;
        restTotal += cost - floor;
    }
    // When the floors alone pass the limit nothing is left, and the results add up to more than
    // `limit`.
    const qint64 left = std::max<qint64>(0, limit - floorTotal);
    if (restTotal <= 0)
        return result;
    for (std::size_t i = 0; i < costs.size(); ++i) {
        const qint64 cost = std::max<qint64>(0, costs[i]);
        const qint64 rest = cost - result[i];
        // Multiplied as double because the product of two byte counts could overflow qint64; min()
        // keeps a member at its cost when there is room for more.
        result[i] += std::min(rest, qint64(double(left) * double(rest) / double(restTotal)));
    }
    return result;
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
    std::vector<qint64> floors;
    qint64 total = 0;
    for (const Entry &entry : members) {
        costs.push_back(std::max<qint64>(0, entry.member.cost ? entry.member.cost() : 0));
        floors.push_back(entry.member.floor ? entry.member.floor() : 0);
        total += costs.back();
    }
    if (total <= m_limit)
        return 0;
    const std::vector<qint64> limits = shares(m_limit, costs, floors);
    qint64 released = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (costs[i] == 0 || costs[i] <= limits[i] || !members[i].member.shrinkTo)
            continue;
        members[i].member.shrinkTo(limits[i]);
        // Read again, since a cache may stop above the limit it was given.
        const qint64 after = members[i].member.cost ? members[i].member.cost() : 0;
        released += std::max<qint64>(0, costs[i] - after);
    }
    if (released >= trimThreshold)
        releaseFreedMemory();
    return released;
}

void MemoryBudget::releaseFreedMemory()
{
    // The trim already waiting will cover this release too, so the delay is not restarted.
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
