#pragma once

#include "foundation/Calendar.h"
#include "platform/ReminderStore.h"
#include "todo/ReminderFetch.h"
#include "todo/TodoTask.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

// The provider's published summary of the incomplete reminders.
struct ReminderSnapshot {
    QString statusText;
    QList<ReminderItemSummary> items; // at most 50, in reminder order
    bool isAuthorized = false;

    static ReminderSnapshot placeholder() { return {QStringLiteral("正在读取提醒事项"), {}, false}; }
    friend bool operator==(const ReminderSnapshot &, const ReminderSnapshot &) = default;
};

// The one input of every path that creates a reminder.
struct ReminderCreationRequest {
    QString title;
    QString notes;
    bool hasDueDate = false;
    QDateTime dueDate; // its day
    bool hasDueTime = false;
    QDateTime dueTime; // its hour and minute
    bool hasAlarm = false;
    QString location;
    QString tagsText;
    // What the task is marked as, where the builder knows it (a draft's
    // pickers); else read from the tags, a single "重要" as the priority.
    // Stored also as CATEGORIES and PRIORITY, so that a single "#重要"
    // reads back as what it was made as (see todoCategoryOf).
    std::optional<TodoCategory> category = std::nullopt;
    std::optional<TodoPriority> priority = std::nullopt;
};

// When a created reminder is due, as wall-clock components of the
// provider's calendar, and whether it gets an alarm at that time.
struct ReminderSchedule {
    std::optional<QDate> day;
    std::optional<QTime> time;
    bool shouldAddAlarm = false;
    friend bool operator==(const ReminderSchedule &, const ReminderSchedule &) = default;
};

// A task load in flight; cancelling it makes the load answer no tasks.
class ReminderLoad {
public:
    struct State {
        bool cancelled = false;
        std::shared_ptr<ReminderFetch> fetch;
    };
    ReminderLoad() = default;
    explicit ReminderLoad(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    void cancel()
    {
        if (!m_state)
            return;
        m_state->cancelled = true;
        if (m_state->fetch)
            m_state->fetch->cancel();
    }
    bool isValid() const { return m_state != nullptr; }

private:
    std::shared_ptr<State> m_state;
};

// The main-thread bridge to the user's reminders (the ReminderStore its
// owner hands it, not owned; it outlives the provider): asks for access, reads every reminder and turns it into
// TodoTask values for the to-do page and the island's card, keeps a
// published summary of the incomplete ones, and creates, completes,
// restores and deletes reminders. Each owner (the island's root view, the
// to-do page, the settings preview) holds its own provider; they share the
// store. The provider starts no work of its own.
//
// Reading runs off the main thread (filtering, ordering and converting
// included); results come back queued and a snapshot load publishes only
// while it is the newest. Failures are answers (no identifier, false, an
// empty list) plus a short status text in the snapshot; failed writes and
// unreadable files are recorded in the diagnostics store under "待办" (by
// every read, see ReminderFetch). A store that can only be read is read,
// with a status saying that changes cannot be saved (not authorized).
// Changes to the reminders, ours included, are announced by `storeChanged`.
// "Now" is the scheduler's wall clock. Main thread only.
class ReminderProvider final : public QObject {
    Q_OBJECT
public:
    static constexpr int snapshotItemLimit = 50;
    static constexpr const char *diagnosticsModule = "待办";
    // The status after reading a store that can be read but not changed.
    static constexpr const char *readOnlyText = "提醒事项文件夹只读，更改无法保存";

    explicit ReminderProvider(ReminderStore &store, Calendar calendar = Calendar::current(),
                              QObject *parent = nullptr);
    ~ReminderProvider() override;

    const ReminderSnapshot &snapshot() const { return m_snapshot; }
    const Calendar &calendar() const { return m_calendar; }
    ReminderStore &store() const { return m_store; }

    // The to-do work's start flag and the snapshot load in flight; `stop()`
    // clears both.
    bool hasStarted() const { return m_hasStarted; }
    void setHasStarted(bool started) { m_hasStarted = started; }
    bool hasLoadTask() const { return m_loadTask != nullptr; }
    void stop();

    // ---- access and reading ---------------------------------------------------------
    // Answers true only with full access; may ask (once, when undetermined).
    void requestTodoSyncAccess(QObject *context, std::function<void(bool granted)> done);
    // Every reminder as tasks (pending only unless `includeCompleted`),
    // ordered by due date, then title; empty without access.
    ReminderLoad loadTodoTasksForSync(bool includeCompleted, QObject *context,
                                      std::function<void(QList<TodoTask>)> done);
    // Starts a snapshot load, cancelling the one in flight.
    void loadIncompleteReminders();

    // ---- writing ------------------------------------------------------------------------
    // The floating panel's create: access through the request path, then a
    // create that refreshes the snapshot. `done` (optional) receives the
    // new identifier or nothing.
    void addReminder(const ReminderCreationRequest &request,
                     std::function<void(std::optional<QString>)> done = nullptr);
    // The page's and the card's create; does not refresh the snapshot.
    void createTodoReminder(const ReminderCreationRequest &request, QObject *context,
                            std::function<void(std::optional<QString>)> done);
    // The caller has asked for access before.
    bool updateReminderCompletion(const QString &identifier, bool isCompleted, bool refreshSnapshot);
    bool removeReminder(const QString &identifier, bool refreshSnapshot);

    // ---- the completions awaiting a notice from the store -----------------------------
    // How many completions have been recorded so far (a read notes it as it starts).
    static quint64 followUpsRecorded();
    // After a complete read of `store`: the completions of reminders it no
    // longer holds (`existing` are the identifiers read), recorded before the
    // read began, await nothing any more. Main thread.
    static void forgetFollowUpsOfGoneReminders(const ReminderStore *store, const QSet<QString> &existing,
                                               quint64 recordedBeforeRead);
    // The reminders of `store` whose completion still awaits a notice, sorted.
    static QStringList followUpIdentifiers(const ReminderStore &store);

    // ---- conversion (pure) --------------------------------------------------------------
    static std::optional<QDateTime> resolvedDate(const std::optional<ReminderDateComponents> &components,
                                                 const Calendar &calendar);
    static std::optional<QDateTime> sortDate(const ReminderRecord &record, const Calendar &calendar);
    static TodoTask todoTask(const ReminderRecord &record, const Calendar &calendar, const QDateTime &now);
    // Orders records by sort date (undated last), then title (numeric,
    // case-insensitive collation).
    static void sortReminders(QList<ReminderRecord> &records, const Calendar &calendar);
    static ReminderItemSummary summary(const ReminderRecord &record, const Calendar &calendar, const QDateTime &now);
    static QString dueText(const ReminderRecord &record, const std::optional<QDateTime> &date,
                           const Calendar &calendar, const QDateTime &now);
    static std::optional<QString> timeTextIfNeeded(const ReminderRecord &record, const Calendar &calendar);
    // Both read paths, as they run on the reading thread.
    static PreparedReminders prepareTasks(ReminderFetchResult result, bool includeCompleted, const Calendar &calendar,
                                          const QDateTime &now);
    static PreparedReminders prepareSnapshot(ReminderFetchResult result, const Calendar &calendar,
                                             const QDateTime &now);

    // ---- the stored form ---------------------------------------------------------------
    static ReminderSchedule effectiveSchedule(const ReminderCreationRequest &request, const Calendar &calendar,
                                              const QDateTime &now);
    static QDateTime defaultAlarmTime(const QDateTime &on, const Calendar &calendar);
    static QStringList normalizedTags(const QString &text);
    static std::optional<QString> notesText(const ReminderCreationRequest &request);
    // What a create stores: the due time in UTC, an all-day due as a day.
    static NewReminder newReminder(const ReminderCreationRequest &request, const Calendar &calendar,
                                   const QDateTime &now);

signals:
    void snapshotChanged();
    // The reminders changed (settled), by another program or by a write.
    void storeChanged();
    // What the user should know about a write of this provider (a
    // repeating task that has no next occurrence, a reopened occurrence
    // whose next one was kept); also recorded in the diagnostics. A notice
    // the store sends later about a completion goes only to the provider
    // that made the completion last, so it shows in the view the user
    // acted in and is recorded once.
    void notice(const QString &text);

private:
    // Runs `action` once full access is there, else `dropped`.
    void withReminderAccess(std::function<void()> action, std::function<void()> dropped);
    void handleActionAuthorizationResult(bool granted, const std::optional<QString> &error,
                                         const std::function<void()> &action, const std::function<void()> &dropped);
    // The status text of an access state that is neither undetermined nor full.
    void setAccessProblem(ReminderAuthorizationStatus status);
    // Status text with `isAuthorized`; items unchanged.
    void setStatus(const QString &text, bool isAuthorized);
    void publish(ReminderSnapshot snapshot);
    void recordFailure(const QString &summary, const ReminderWriteResult &result);
    void postNotice(const QString &text);
    void onStoreNotice(const QString &identifier, const QString &text);
    std::optional<QString> createReminder(const ReminderCreationRequest &request, bool refreshSnapshot);
    static QDateTime now();

    ReminderStore &m_store;
    Calendar m_calendar;
    ReminderSnapshot m_snapshot = ReminderSnapshot::placeholder();
    bool m_hasStarted = false;
    std::shared_ptr<ReminderFetch> m_loadTask;
    quint64 m_loadGeneration = 0;
};
