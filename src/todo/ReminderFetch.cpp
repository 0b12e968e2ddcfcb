#include "todo/ReminderFetch.h"

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/Scheduler.h"
#include "todo/ReminderProvider.h"

#include <QCoreApplication>

namespace {

// The store names an unreadable file once, to whichever read finds it
// first (the provider's, the alarms'…): it is recorded then, on the main
// thread, whatever becomes of that read. The diagnostics keep one record,
// so it names every file of the store that cannot be read, once each.
void recordUnreadableReminderFiles(const ReminderFetchResult &result)
{
    QStringList named;
    for (const QString &path : result.unreadableFiles + result.newlyUnreadableFiles) {
        if (!named.contains(path))
            named.append(path);
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [named] {
            AppDiagnosticStore::shared().record(QString::fromUtf8(ReminderProvider::diagnosticsModule),
                                                QStringLiteral("无法读取提醒事项文件"), named.join(QStringLiteral("；")),
                                                Scheduler::instance().wallClock());
        },
        Qt::QueuedConnection);
}

// A time zone nobody knows, named once by the store as unreadable files are.
void recordUnknownTimeZones(const QStringList &zones)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [zones] {
            AppDiagnosticStore::shared().record(QString::fromUtf8(ReminderProvider::diagnosticsModule),
                                                QStringLiteral("提醒事项的时区无法识别，按本机时间读取"),
                                                zones.join(QStringLiteral("；")), Scheduler::instance().wallClock());
        },
        Qt::QueuedConnection);
}

// Every read, whatever becomes of it, tells which reminders exist: the
// completions of the others await no notice (on the main thread).
void forgetFollowUpsOfGoneReminders(const QPointer<ReminderStore> &store, const ReminderFetchResult &result,
                                    quint64 followUpsBeforeRead)
{
    QSet<QString> existing;
    existing.reserve(result.reminders.size());
    for (const ReminderRecord &record : result.reminders)
        existing.insert(record.identifier);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [store, existing = std::move(existing), followUpsBeforeRead] {
            if (store)
                ReminderProvider::forgetFollowUpsOfGoneReminders(store.data(), existing, followUpsBeforeRead);
        },
        Qt::QueuedConnection);
}

} // namespace

ReminderFetch::ReminderFetch(QObject *context)
    : m_context(context)
{
}

std::shared_ptr<ReminderFetch> ReminderFetch::start(ReminderStore &store, QObject *context, Prepare prepare,
                                                   Continuation continuation)
{
    std::shared_ptr<ReminderFetch> fetch(new ReminderFetch(context));
    if (!fetch->setContinuation(std::move(continuation)))
        return fetch;
    const quint64 followUpsBeforeRead = ReminderProvider::followUpsRecorded();
    // The store's completion keeps the read alive until it settles.
    const quint64 request = store.fetchReminders(
        [f = fetch, prepare = std::move(prepare), store = QPointer<ReminderStore>(&store),
         followUpsBeforeRead](std::optional<ReminderFetchResult> result) {
            if (result && !result->newlyUnreadableFiles.isEmpty())
                recordUnreadableReminderFiles(*result);
            if (result && !result->newlyUnknownTimeZones.isEmpty())
                recordUnknownTimeZones(result->newlyUnknownTimeZones);
            if (result)
                forgetFollowUpsOfGoneReminders(store, *result, followUpsBeforeRead);
            if (f->isCancelled())
                return;
            f->resolve(prepare(result ? std::move(*result) : ReminderFetchResult()));
        });
    fetch->attachRequest(&store, request);
    return fetch;
}

bool ReminderFetch::isCancelled() const
{
    QMutexLocker lock(&m_lock);
    return m_cancelled;
}

void ReminderFetch::deliver(Continuation continuation, std::optional<PreparedReminders> result)
{
    if (!continuation)
        return;
    // Always on the main thread and never inside the caller's own step.
    QPointer<QObject> context = m_context;
    const bool hadContext = !context.isNull();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [continuation = std::move(continuation), result = std::move(result), context, hadContext]() mutable {
            if (hadContext && !context)
                return;
            continuation(std::move(result));
        },
        Qt::QueuedConnection);
}

bool ReminderFetch::setContinuation(Continuation continuation)
{
    QMutexLocker lock(&m_lock);
    if (!m_isResolved) {
        m_continuation = std::move(continuation);
        return true;
    }
    auto pending = std::exchange(m_pending, std::nullopt);
    lock.unlock();
    deliver(std::move(continuation), std::move(pending));
    return false;
}

void ReminderFetch::attachRequest(ReminderStore *store, quint64 request)
{
    QMutexLocker lock(&m_lock);
    if (!m_isResolved) {
        m_store = store;
        m_request = request;
        return;
    }
    // Settled before the request was known: the store may stop it now.
    lock.unlock();
    store->cancelFetchRequest(request);
}

void ReminderFetch::resolve(std::optional<PreparedReminders> result)
{
    QMutexLocker lock(&m_lock);
    if (m_isResolved)
        return;
    m_isResolved = true;
    Continuation continuation = std::exchange(m_continuation, nullptr);
    m_store = nullptr;
    m_request.reset();
    if (!continuation)
        m_pending = result ? std::move(result) : std::optional(PreparedReminders());
    lock.unlock();
    if (continuation)
        deliver(std::move(continuation), result ? std::move(result) : std::optional(PreparedReminders()));
}

void ReminderFetch::cancel()
{
    QMutexLocker lock(&m_lock);
    if (m_isResolved)
        return;
    m_isResolved = true;
    m_cancelled = true;
    ReminderStore *store = std::exchange(m_store, nullptr);
    const std::optional<quint64> request = std::exchange(m_request, std::nullopt);
    Continuation continuation = std::exchange(m_continuation, nullptr);
    if (!continuation)
        m_pending.reset();
    lock.unlock();
    if (store && request)
        store->cancelFetchRequest(*request);
    deliver(std::move(continuation), std::nullopt);
}
