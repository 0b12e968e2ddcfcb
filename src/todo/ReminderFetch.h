#pragma once

#include "platform/ReminderStore.h"
#include "todo/TodoTask.h"

#include <QMutex>
#include <QPointer>

#include <functional>
#include <memory>

// A summary row of an incomplete reminder (the provider's snapshot).
struct ReminderItemSummary {
    QString id;
    QString title;
    QString dueText;
    bool isOverdue = false;
    friend bool operator==(const ReminderItemSummary &, const ReminderItemSummary &) = default;
};

// What a read hands to the main thread, already filtered, ordered and
// converted on the reading thread.
struct PreparedReminders {
    QList<ReminderRecord> records;
    QList<TodoTask> tasks;
    QList<ReminderItemSummary> items;
    int incompleteCount = 0;
    QStringList newlyUnreadableFiles;
};

// One read of every reminder, awaited on the main thread. The store
// completes on a thread of its own; a cancellation stops the store's
// request. Whatever the order of completion and cancellation, the
// continuation runs exactly once, on the main thread, outside any lock: with
// the prepared result, or with nothing after a cancellation (a completion
// that arrives later is ignored). It is dropped when its context is gone.
// `prepare` runs on the completing thread: it must only use what it holds.
class ReminderFetch final : public std::enable_shared_from_this<ReminderFetch> {
public:
    using Prepare = std::function<PreparedReminders(ReminderFetchResult)>;
    using Continuation = std::function<void(std::optional<PreparedReminders>)>;

    // Starts the read; `continuation` runs later (never inside this call).
    static std::shared_ptr<ReminderFetch> start(ReminderStore &store, QObject *context, Prepare prepare,
                                                Continuation continuation);

    void cancel();
    bool isCancelled() const;

    // The steps of the exactly-once hand-over, each under the lock; the
    // first of `resolve` and `cancel` settles the read.
    bool setContinuation(Continuation continuation);
    void attachRequest(ReminderStore *store, quint64 request);
    void resolve(std::optional<PreparedReminders> result);

private:
    ReminderFetch(QObject *context);
    void deliver(Continuation continuation, std::optional<PreparedReminders> result);

    mutable QMutex m_lock;
    QPointer<QObject> m_context;
    ReminderStore *m_store = nullptr;
    std::optional<quint64> m_request;
    Continuation m_continuation;
    std::optional<PreparedReminders> m_pending;
    bool m_isResolved = false;
    bool m_cancelled = false;
};
