#include "foundation/MemoryBudget.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Pages of read-only file mappings (the program, its libraries, the font
// files the text engine reads glyphs from) stay resident once touched: the
// settings window's code and every glyph ever drawn. A mapping that was never
// written to (no private copies) can drop them at any time; the next read
// maps them again from the page cache. Mappings with private copies (the
// relocated tables of libraries) are left alone.
void releaseCleanFilePages()
{
#if defined(__linux__)
    // Read line by line into a fixed buffer: a whole copy of the map would
    // leave its own megabytes in this thread's allocator arena.
    FILE *smaps = std::fopen("/proc/self/smaps", "re");
    if (!smaps)
        return;
    char line[512];
    unsigned long start = 0, end = 0;
    bool candidate = false;
    long rss = 0, privateCopies = -1;
    const auto release = [&] {
        if (candidate && rss > 0 && privateCopies == 0 && end > start)
            madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
    };
    while (std::fgets(line, sizeof line, smaps)) {
        const bool complete = std::strchr(line, '\n') != nullptr;
        char perms[8] = {};
        char path[2] = {};
        unsigned long s = 0, e = 0;
        // A mapping: start-end perms offset dev inode [path]
        const int fields = std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %1s", &s, &e, perms, path);
        if (fields >= 3 && std::strlen(perms) == 4) {
            release();
            start = s;
            end = e;
            rss = 0;
            privateCopies = -1;
            const char *name = std::strchr(line, '/');
            candidate = fields == 4 && path[0] == '/' && perms[1] == '-' && name
                        && std::strncmp(name, "/memfd:", 7) != 0 && std::strncmp(name, "/dev/", 5) != 0;
        } else if (std::strncmp(line, "Rss:", 4) == 0) {
            rss = std::strtol(line + 4, nullptr, 10);
        } else if (std::strncmp(line, "Anonymous:", 10) == 0) {
            privateCopies = std::strtol(line + 10, nullptr, 10);
        }
        // The rest of a path longer than the buffer.
        while (!complete && std::fgets(line, sizeof line, smaps) && !std::strchr(line, '\n')) {
        }
    }
    release();
    std::fclose(smaps);
#endif
}

} // namespace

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
        // Off the main thread: reading the memory map takes a few
        // milliseconds.
        QThreadPool::globalInstance()->start([] {
            releaseCleanFilePages();
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
        });
    }));
}
