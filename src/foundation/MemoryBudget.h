#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

#include "foundation/Scheduler.h"

// One memory budget shared by the application's caches of pictures and
// drawn templates. Each cache registers how to read its cost (bytes), the
// part of it that it keeps whatever the budget (its floor: what is on screen
// or current, such as the playing track's cover or the thumbnails a view
// shows) and how to shrink to a given cost, never below its floor; `shrink()`
// (called when the island collapses) brings their total down to the budget:
// each cache keeps its floor, and what the budget has left past the floors
// is shared out as each cache had of the rest, its most recently used
// entries first. A cache keeps its own limits while the island is open.
//
// `releaseFreedMemory()` hands pages the allocator keeps after large
// releases back to the system. It runs shortly after the call, on a worker
// thread, never on the caller's frame. Caches may register and leave on any
// thread; the rest runs on the main thread.
class MemoryBudget final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 defaultLimit = 12ll * 1024 * 1024;
    // Releases smaller than this are not worth trimming the allocator for.
    static constexpr qint64 trimThreshold = 1024 * 1024;
    // Seconds from a large release to the trim.
    static constexpr double trimDelay = 0.5;

    struct Member {
        QString name;
        std::function<qint64()> cost;
        std::function<void(qint64 limit)> shrinkTo;
        // The bytes the cache keeps in any case (none when empty); counted
        // up to its cost.
        std::function<qint64()> floor = {};
    };

    // Each member's limit for `shrink()`: its floor (at most its cost), plus
    // of what `limit` leaves past all floors a share proportional to what it
    // holds past its own; a member within its share keeps its cost.
    static std::vector<qint64> shares(qint64 limit, const std::vector<qint64> &costs,
                                      const std::vector<qint64> &floors);

    static MemoryBudget &shared();

    // Sets the process's allocator up for a long-running program with
    // worker threads: at most two arenas (each thread that allocates would
    // otherwise keep an arena of its own, with its free pages, for the whole
    // run) and large blocks (pictures) always mapped on their own, so they
    // go back to the system when freed. Called once, before any thread.
    static void configureAllocator();

    explicit MemoryBudget(QObject *parent = nullptr);
    ~MemoryBudget() override;

    // Registers a cache; the id removes it. A member is removed with its
    // `owner` when one is given and it is destroyed first.
    int add(Member member, QObject *owner = nullptr);
    void remove(int id);
    int memberCount() const;

    qint64 limit() const { return m_limit; }
    void setLimit(qint64 bytes) { m_limit = bytes < 0 ? 0 : bytes; }
    qint64 totalCost() const;

    // Shrinks the members to the budget; returns the bytes released. A
    // large release schedules `releaseFreedMemory()`.
    qint64 shrink();
    // Returns freed pages to the system, after `trimDelay` (one pending
    // trim at a time).
    void releaseFreedMemory();
    // The number of trims done so far.
    int trimCount() const { return m_trims; }

    // Replaces the allocator's trim (tests count calls); empty restores it.
    void setTrimFunction(std::function<void()> trim) { m_trim = std::move(trim); }

private:
    struct Entry {
        int id = 0;
        Member member;
    };
    mutable QMutex m_mutex; // guards m_members and m_nextId
    std::vector<Entry> m_members;
    int m_nextId = 1;
    qint64 m_limit = defaultLimit;
    TaskSlot m_pendingTrim;
    int m_trims = 0;
    std::function<void()> m_trim;
};
