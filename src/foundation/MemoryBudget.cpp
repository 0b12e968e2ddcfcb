#include "foundation/MemoryBudget.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Font files the text engine maps read-only keep every page a glyph was
// read from resident. Unmodified pages of a read-only file mapping can be
// dropped at any time: the next read maps them again from the page cache.
void releaseMappedFontPages()
{
#if defined(__linux__)
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = maps.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // start-end perms offset dev inode path
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "r--p")
            continue;
        const QByteArray path = fields[5].toLower();
        if (!path.endsWith(".ttf") && !path.endsWith(".ttc") && !path.endsWith(".otf") && !path.endsWith(".otc"))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        bool startOk = false, endOk = false;
        const quintptr start = range.value(0).toULongLong(&startOk, 16);
        const quintptr end = range.value(1).toULongLong(&endOk, 16);
        if (startOk && endOk && end > start)
            madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
    }
#endif
}

} // namespace

MemoryBudget &MemoryBudget::shared()
{
    static MemoryBudget *budget = new MemoryBudget();
    return *budget;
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
    if (owner)
        connect(owner, &QObject::destroyed, this, [this, id] { remove(id); });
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
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
        releaseMappedFontPages();
    }));
}
