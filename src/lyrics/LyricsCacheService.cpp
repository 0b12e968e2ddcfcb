/*
 * Answers lyric lookups and stores from a small memory map backed by a SQLite store, with the work
 * done on one dedicated thread. Public calls read the clock on the caller's thread, then queue a
 * lambda to the worker, so calls run in the order they were posted; results are queued back to the
 * context's thread. The worker opens the store on first use and prunes it in queued batches that
 * let other calls run in between. Only the two mutex-guarded status fields are read directly from
 * other threads.
 */
#include "lyrics/LyricsCacheService.h"

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/AppIdentity.h"
#include "foundation/Scheduler.h"
#include "lyrics/LyricsCacheStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QMutex>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <variant>

namespace {
// Queues `fn` on the thread of `context`, or of the application object when `context` is null.
// With neither present, `fn` is dropped without running.
void deliver(QObject *context, std::function<void()> fn)
{
    QObject *target = context ? context : QCoreApplication::instance();
    if (!target)
        return;
    QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
}
} // namespace

// Lives on the service's thread; everything here runs there.
class LyricsCacheWorker : public QObject {
public:
    // `fetchedAt` decides whether an entry is too old; `lastAccess` and then `accessOrder` decide
    // which entry is evicted first.
    struct MemoryEntry {
        QList<LyricLine> lyrics;
        double fetchedAt = 0;
        double lastAccess = 0;
        quint64 accessOrder = 0;
    };

    explicit LyricsCacheWorker(LyricsCacheService::Options options)
        : m_options(std::move(options))
    {
    }

    void openStore()
    {
        if (m_opened)
            return;
        // Set before the attempt, so a store that fails to open is not retried on each call; the
        // cache then stays in memory.
        m_opened = true;
        if (m_options.path.isEmpty())
            return;
        QString aside;
        m_store = LyricsCacheStore::open(m_options.path, &aside);
        // The lock covers only the two published fields. `m_store` itself is used on the worker's
        // thread alone and needs none.
        QMutexLocker lock(&m_stateMutex);
        m_hasStore = m_store != nullptr;
        m_damagedPath = aside;
    }

    void closeStore()
    {
        // Batches already queued see this flag and end the pass instead of touching the closed
        // store.
        m_stopping = true;
        m_store.reset();
    }

    // Looks in memory, then in the store. Age is judged against this caller's `maxAge`, and the
    // limit is exclusive: fetched at 1000 with a `maxAge` of 60, an entry is a hit at 1059 and
    // expired at 1060. An expired entry is removed, even if another caller would have accepted it.
    std::optional<QList<LyricLine>> get(const QString &key, double maxAge, double now)
    {
        openStore();
        scheduleDiskMaintenance(now, false);
        const auto found = m_memory.find(key);
        if (found != m_memory.end()) {
            if (now - found->fetchedAt < maxAge) {
                found->lastAccess = now;
                found->accessOrder = ++m_accessCounter;
                return found->lyrics;
            }
            m_memory.erase(found);
        }
        if (!m_store)
            return std::nullopt;
        const std::optional<LyricsCacheStore::Row> row = m_store->fetch(key);
        if (!row)
            return std::nullopt;
        // Undecodable data becomes an empty list, which the next check treats as a miss, so the
        // row is removed.
        const QList<LyricLine> lyrics = LyricJson::decodeLines(row->lyricsData).value_or(QList<LyricLine>());
        if (now - row->fetchedAt < maxAge && !lyrics.isEmpty()) {
            // Keeps the row's own fetch time, so moving an entry into memory does not extend its
            // life.
            m_memory.insert(key, MemoryEntry{lyrics, row->fetchedAt, now, ++m_accessCounter});
            trimMemory();
            return lyrics;
        }
        m_store->remove(key);
        return std::nullopt;
    }

    void set(const QString &key, const QString &title, const QString &artist, const QList<LyricLine> &lyrics,
             double now)
    {
        openStore();
        // Empty lyrics are not cached: storing them deletes what the key held in both places.
        if (lyrics.isEmpty()) {
            m_memory.remove(key);
            if (m_store)
                m_store->remove(key);
            return;
        }
        m_memory.insert(key, MemoryEntry{lyrics, now, now, ++m_accessCounter});
        trimMemory();
        if (!m_store)
            return;
        m_store->replace(key, title, artist, LyricJson::encodeLines(lyrics), now);
        // A write forces a pass without waiting for the interval, since it may have added a row.
        scheduleDiskMaintenance(now, true);
    }

    // Runs `done` once no maintenance pass is running.
    void whenIdle(std::function<void()> done)
    {
        openStore();
        // Calls posted earlier have already run here, so only a batched pass can still be pending.
        if (m_maintenanceRunning && !m_stopping) {
            m_idleWaiters.append(std::move(done));
            return;
        }
        done();
    }

    bool hasStore()
    {
        QMutexLocker lock(&m_stateMutex);
        return m_hasStore;
    }
    QString damagedPath()
    {
        QMutexLocker lock(&m_stateMutex);
        return m_damagedPath;
    }

private:
    // Evicts the least recently used entries. The pairs sort by access time, then by counter,
    // which settles accesses in the same millisecond. With 25 entries and a limit of 24, `excess`
    // is 1 and only the first in that order goes.
    void trimMemory()
    {
        if (m_memory.size() <= LyricsCacheService::maxMemoryEntries)
            return;
        std::vector<std::pair<std::pair<double, quint64>, QString>> order;
        order.reserve(m_memory.size());
        for (auto it = m_memory.cbegin(); it != m_memory.cend(); ++it)
            order.push_back({{it->lastAccess, it->accessOrder}, it.key()});
        std::sort(order.begin(), order.end());
        const qsizetype excess = m_memory.size() - LyricsCacheService::maxMemoryEntries;
        for (qsizetype i = 0; i < excess; ++i)
            m_memory.remove(order[size_t(i)].second);
    }

    void scheduleDiskMaintenance(double now, bool force)
    {
        // At most one pass runs at a time; a request during a pass is dropped, forced or not.
        if (!m_store || m_maintenanceRunning || m_stopping)
            return;
        if (!force && now - m_lastDiskMaintenance < LyricsCacheService::maintenanceInterval)
            return;
        m_maintenanceRunning = true;
        queueBatch(now);
    }

    void queueBatch(double now)
    {
        // Queued rather than looped, so reads and writes posted meanwhile run before the next
        // batch.
        QMetaObject::invokeMethod(this, [this, now] { runBatch(now); }, Qt::QueuedConnection);
    }

    // One step of a pass. A positive count queues another batch with the same `now`, zero
    // completes the pass, and a failure ends it at once.
    void runBatch(double now)
    {
        if (m_stopping || !m_store) {
            finishMaintenance(now, true);
            return;
        }
        const auto result = m_store->removeDiskBatch(now);
        if (const auto *failure = std::get_if<LyricsCacheStore::Failure>(&result)) {
            qWarning("Lyrics cache cleanup failed: %s", qPrintable(failure->message));
            if (m_options.reportFailure)
                m_options.reportFailure(failure->message);
            finishMaintenance(now, false);
            return;
        }
        if (std::get<int>(result) > 0) {
            queueBatch(now);
            return;
        }
        finishMaintenance(now, true);
    }

    void finishMaintenance(double now, bool completed)
    {
        // A failed pass leaves the old time in place, so the next lookup may try again without
        // waiting out the interval.
        if (completed)
            m_lastDiskMaintenance = now;
        m_maintenanceRunning = false;
        // The list is emptied and the flag cleared before the calls, so a waiter may call
        // `whenIdle` again without disturbing this loop.
        const auto waiters = std::exchange(m_idleWaiters, {});
        for (const auto &waiter : waiters)
            waiter();
    }

    LyricsCacheService::Options m_options;
    std::unique_ptr<LyricsCacheStore> m_store;
    bool m_opened = false;
    bool m_stopping = false;
    QHash<QString, MemoryEntry> m_memory;
    quint64 m_accessCounter = 0;
    // Minus infinity makes the first lookup start a pass whatever the clock says.
    double m_lastDiskMaintenance = -std::numeric_limits<double>::infinity();
    bool m_maintenanceRunning = false;
    QList<std::function<void()>> m_idleWaiters;

    QMutex m_stateMutex;
    bool m_hasStore = false;
    QString m_damagedPath;
};

QString LyricsCacheService::defaultPath()
{
    return QDir(AppIdentity::dataDirectory()).filePath(QStringLiteral("LyricsCache.sqlite"));
}

LyricsCacheService::LyricsCacheService()
    : LyricsCacheService(Options{defaultPath(), {}, {}})
{
}

LyricsCacheService::LyricsCacheService(Options options)
    : m_options(std::move(options))
{
    // The default must be filled in before the worker is created, because the worker takes its own
    // copy of the options. The callback is invoked on the worker's thread.
    if (!m_options.reportFailure) {
        m_options.reportFailure = [](const QString &message) {
            // Recorded on the main thread, where the diagnostics store lives.
            deliver(nullptr, [message] {
                AppDiagnosticStore::shared().record(QStringLiteral("歌词"), QStringLiteral("歌词缓存清理失败"),
                                                    std::optional<QString>(message),
                                                    Scheduler::instance().wallClock());
            });
        };
    }
    m_thread.setObjectName(QStringLiteral("LyricsCache"));
    m_worker = new LyricsCacheWorker(m_options);
    // Moving to another thread requires an object without a parent, so the destructor deletes the
    // worker by hand.
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

LyricsCacheService::~LyricsCacheService()
{
    // Blocks until the store is closed on the thread that opened it, after the calls queued
    // earlier. Destroying the service on its own worker thread would deadlock here. The worker is
    // deleted only once the thread has stopped, which keeps the raw pointers in queued lambdas
    // valid.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->closeStore(); },
                              Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

double LyricsCacheService::nowSeconds() const
{
    const QDateTime now = m_options.clock ? m_options.clock() : Scheduler::instance().wallClock();
    return double(now.toMSecsSinceEpoch()) / 1000.0;
}

QString LyricsCacheService::cacheKey(const std::optional<QString> &trackID, const QString &title,
                                     const QString &artist, const QString &album, double duration) const
{
    return lyricsCacheKey(trackID, title, artist, album, duration);
}

void LyricsCacheService::get(const QString &key, double maxAge, QObject *context, GetCompletion completion)
{
    // Read before queueing, so time spent waiting behind other calls does not count towards the
    // entry's age.
    const double now = nowSeconds();
    QPointer<QObject> guard(context);
    // Tells a context that was never given from one since destroyed; `guard` is null in both
    // cases, but only the first should still get its completion.
    const bool hadContext = context != nullptr;
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, key, maxAge, now, guard, hadContext, completion = std::move(completion)] {
            auto result = worker->get(key, maxAge, now);
            // Without this check a destroyed context would send the result to the application
            // object. The check is repeated on delivery because the context may die while the
            // event waits.
            if (hadContext && !guard)
                return;
            deliver(guard.data(), [guard, hadContext, completion, result] {
                if (hadContext && !guard)
                    return;
                if (completion)
                    completion(result);
            });
        },
        Qt::QueuedConnection);
}

void LyricsCacheService::set(const QString &key, const QString &title, const QString &artist,
                             const QList<LyricLine> &lyrics, QObject *context, std::function<void()> done)
{
    const double now = nowSeconds();
    QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, key, title, artist, lyrics, now, guard, hadContext, done = std::move(done)] {
            // The write happens even if the context is gone; only the `done` notification depends
            // on it.
            worker->set(key, title, artist, lyrics, now);
            if (!done)
                return;
            deliver(guard.data(), [guard, hadContext, done] {
                if (!hadContext || guard)
                    done();
            });
        },
        Qt::QueuedConnection);
}

void LyricsCacheService::whenIdle(QObject *context, std::function<void()> done)
{
    QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, guard, hadContext, done = std::move(done)] {
            // Two hops: the worker holds the inner callback until the pass ends, then `done` is
            // queued to the context's thread.
            worker->whenIdle([guard, hadContext, done] {
                deliver(guard.data(), [guard, hadContext, done] {
                    if (!hadContext || guard)
                        done();
                });
            });
        },
        Qt::QueuedConnection);
}

bool LyricsCacheService::hasStore() const
{
    return m_worker->hasStore();
}

QString LyricsCacheService::damagedStorePath() const
{
    return m_worker->damagedPath();
}
