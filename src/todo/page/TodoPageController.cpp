/*
 * Runs the to-do page's asynchronous reads and writes between the reminders provider and the view
 * model, and announces progress through change signals. Each operation stores a shared Job in a
 * slot and its callback captures the same pointer, which lets the callback see whether it was
 * cancelled and whether the slot is still its own. pageShown starts the day watch and a first
 * sync; a store change then starts another sync or, during a running one, sets m_syncAgain.
 * pageHidden raises the cancelled flags before it empties the slots, and the destructor takes the
 * same path.
 */
#include "todo/page/TodoPageController.h"

#include "foundation/DayChangeNotifier.h"
#include "foundation/Scheduler.h"
#include "platform/linux/ICalReminderStore.h"
#include "todo/page/TodoPageTexts.h"

#include <QPointer>

// m_dayChange is a child of the controller, so QObject frees it; it is started in pageShown and
// stopped in pageHidden.
TodoPageController::TodoPageController(ReminderStore &store, Calendar calendar, QObject *parent)
    : QObject(parent),
      m_calendar(calendar),
      m_provider(store, calendar),
      m_model(Scheduler::instance().wallClock(), calendar),
      m_dayChange(new DayChangeNotifier(calendar, this))
{
    connect(m_dayChange, &DayChangeNotifier::dayChanged, this, &TodoPageController::dayChanged);
    connect(&m_provider, &ReminderProvider::storeChanged, this, &TodoPageController::onStoreChanged);
    // Only the page's own writes: the provider keeps other views' notices.
    connect(&m_provider, &ReminderProvider::notice, this, &TodoPageController::setErrorMessage);
}

TodoPageController::~TodoPageController()
{
    // The members are destroyed before the QObject base clears the QPointers. In between, `self`
    // still looks alive to a callback, and the cancelled flag set here is what turns a late answer
    // away.
    pageHidden();
}

QDateTime TodoPageController::now() const
{
    return Scheduler::instance().wallClock();
}

QSet<QUuid> TodoPageController::completingTaskIDs() const
{
    // A fresh set is built from the table's keys on each call, so a set the caller holds does not
    // follow later changes.
    QSet<QUuid> ids;
    for (auto it = m_completions.cbegin(); it != m_completions.cend(); ++it)
        ids.insert(it.key());
    return ids;
}

void TodoPageController::clearErrorMessage()
{
    if (!m_errorMessage)
        return;
    m_errorMessage.reset();
    emit errorMessageChanged();
}

void TodoPageController::setErrorMessage(const QString &text)
{
    // There is no comparison with the old text: the same failure twice in a row is announced
    // twice.
    m_errorMessage = text;
    emit errorMessageChanged();
}

void TodoPageController::setShowingNewTaskSheet(bool shown)
{
    // Leaving early on an unchanged value keeps a listener that writes the state back from setting
    // off another signal.
    if (shown == m_showingNewTaskSheet)
        return;
    m_showingNewTaskSheet = shown;
    emit newTaskSheetChanged();
}

void TodoPageController::setShowingSettings(bool shown)
{
    if (shown == m_showingSettings)
        return;
    m_showingSettings = shown;
    emit settingsSheetChanged();
}

QString TodoPageController::remindersFolder() const
{
    if (const auto *folder = qobject_cast<const ICalReminderStore *>(&m_provider.store()))
        return folder->rootPath();
    return {};
}

void TodoPageController::setSyncing(bool syncing)
{
    if (syncing == m_isSyncing)
        return;
    m_isSyncing = syncing;
    emit syncingChanged();
}

// ---- lifecycle ------------------------------------------------------------------------

void TodoPageController::pageShown()
{
    if (m_shown)
        return;
    // Set before the sync starts, because onStoreChanged and finishSync both consult it.
    m_shown = true;
    m_model.refreshForCurrentDate(now());
    m_dayChange->start();
    syncReminders();
}

void TodoPageController::pageHidden()
{
    // Lowered first, so that a store change arriving while the signals below are handled does not
    // begin a new sync.
    m_shown = false;
    m_syncAgain = false;
    m_dayChange->stop();
    if (m_syncJob) {
        // The flag must go up while the slot still points to the Job; after the reset only the
        // callback holds it.
        m_syncJob->cancelled = true;
        m_syncJob.reset();
        m_syncLoad.cancel();
        m_syncLoad = ReminderLoad();
    }
    setSyncing(false);
    if (m_createJob) {
        m_createJob->cancelled = true;
        m_createJob.reset();
        emit creatingChanged();
    }
    if (!m_completions.isEmpty()) {
        // All flags are raised before the table is cleared, and the single signal comes last, so
        // its listeners already see an empty set.
        for (const JobPtr &job : std::as_const(m_completions))
            job->cancelled = true;
        m_completions.clear();
        emit completingChanged();
    }
}

void TodoPageController::applicationBecameActive()
{
    m_model.refreshForCurrentDate(now());
}

void TodoPageController::dayChanged()
{
    m_model.refreshForCurrentDate(now());
}

void TodoPageController::onStoreChanged()
{
    // Every settled change syncs, the page's own writes included: what a
    // write did beyond the one task (the next occurrence of a repeating
    // task, a file rewritten) shows only in a fresh read.
    if (!m_shown)
        return;
    // The running sync may have read the store before this change, so the change is noted and not
    // ignored. Several changes during one sync lead to one further run.
    if (m_syncJob) {
        m_syncAgain = true;
        return;
    }
    syncReminders();
}

// ---- sync -----------------------------------------------------------------------------

void TodoPageController::syncReminders()
{
    // A direct call during a running sync is dropped without a repeat; only onStoreChanged asks
    // for one.
    if (m_syncJob)
        return;
    auto job = std::make_shared<Job>();
    m_syncJob = job;
    setSyncing(true);
    QPointer<TodoPageController> self(this);
    // Completed tasks too: a day's list counts and shows what was done.
    m_syncLoad = m_provider.loadTodoTasksForSync(true, this, [self, job](QList<TodoTask> tasks) {
        if (!self || job->cancelled)
            return;
        // The list is replaced whether or not access was granted; the snapshot is examined
        // afterwards.
        self->m_model.replaceTasks(std::move(tasks));
        const ReminderSnapshot &snapshot = self->m_provider.snapshot();
        // Stays empty when access is granted, so a sync that has regained access also clears the
        // earlier text.
        std::optional<QString> problem;
        if (!snapshot.isAuthorized)
            problem = snapshot.statusText;
        if (problem != self->m_accessProblem) {
            self->m_accessProblem = problem;
            emit self->accessProblemChanged();
        }
        self->finishSync(job);
    });
}

void TodoPageController::finishSync(const JobPtr &job)
{
    // Only the sync that holds the slot may release it.
    if (m_syncJob != job)
        return;
    // The slot has to be free before the repeat below, since syncReminders returns at once while
    // m_syncJob is set.
    m_syncJob.reset();
    m_syncLoad = ReminderLoad();
    setSyncing(false);
    if (m_syncAgain && m_shown) {
        // Lowered before the new run, so that a change during that run can raise it again.
        m_syncAgain = false;
        syncReminders();
    }
}

// ---- completion -----------------------------------------------------------------------

void TodoPageController::toggleCompletion(const TodoTask &task)
{
    if (m_completions.contains(task.id))
        return;
    auto job = std::make_shared<Job>();
    // `task` may be a shown row's, replaced by the refresh the signal below
    // causes: read what is needed first.
    const QUuid id = task.id;
    // Remembered from before the change, as it selects the failure text once the answer arrives.
    const bool reopening = task.isCompleted;
    m_completions.insert(id, job);
    emit completingChanged();
    QPointer<TodoPageController> self(this);
    // The direction is decided by the model: complete a pending task,
    // restore a completed one.
    auto syncReminder = [self](const QString &identifier, bool wantsCompleted, TodoViewModel::Reply reply) {
        if (!self) {
            reply(false);
            return;
        }
        // Each exit in these callbacks answers `reply`, with false for refused access or a
        // controller that is gone, so the model is not left waiting for a result.
        self->m_provider.requestTodoSyncAccess(self, [self, identifier, wantsCompleted, reply](bool granted) {
            if (!self || !granted) {
                reply(false);
                return;
            }
            reply(self->m_provider.updateReminderCompletion(identifier, wantsCompleted, false));
        });
    };
    m_model.completeTask(id, syncReminder, [self, job, id, reopening](bool ok) {
        // A cancelled job stops here without touching the error text or the table, which
        // pageHidden has already cleared.
        if (!self || job->cancelled)
            return;
        if (!ok)
            self->setErrorMessage(QString::fromUtf8(reopening ? restoreFailedText : completionFailedText));
        // value() yields a null pointer for an absent id, so only an entry that holds this very
        // job is removed.
        if (self->m_completions.value(id) == job) {
            self->m_completions.remove(id);
            emit self->completingChanged();
        }
    });
}

// ---- creation -------------------------------------------------------------------------

void TodoPageController::createTodo(const TodoTaskDraft &draft)
{
    if (m_createJob)
        return;
    auto job = std::make_shared<Job>();
    m_createJob = job;
    emit creatingChanged();
    QPointer<TodoPageController> self(this);
    // The callback takes its own copy of the draft, because the caller's object may be gone when
    // the answer comes.
    m_provider.createTodoReminder(todoReminderCreationRequest(draft), this,
                                  [self, job, draft](std::optional<QString> identifier) {
        if (!self || job->cancelled)
            return;
        // The task joins the model only once the store has returned an identifier, and only then
        // does the sheet close. After a failure the sheet state is left alone, and the slot is
        // released below in both cases, so another attempt can be made.
        if (identifier) {
            self->m_model.addTask(draft, identifier);
            self->setShowingNewTaskSheet(false);
        } else {
            self->setErrorMessage(QString::fromUtf8(creationFailedText));
        }
        if (self->m_createJob == job) {
            self->m_createJob.reset();
            emit self->creatingChanged();
        }
    });
}
