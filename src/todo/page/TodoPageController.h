#pragma once

#include "foundation/Calendar.h"
#include "todo/ReminderProvider.h"
#include "todo/TodoTask.h"
#include "todo/TodoViewModel.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>

class DayChangeNotifier;

// The work behind the settings window's to-do page: it owns the page's task
// list (TodoViewModel) and its own ReminderProvider, and runs the page's
// three writes against the reminders folder: syncing the list, completing
// or reopening a task, and creating one from the new-task sheet's draft.
//
// Each piece of work keeps a handle (one sync, one creation, one completion
// per task); a second request while one runs is dropped, and leaving the
// page cancels them all. A finished or cancelled piece of work clears only
// its own handle, so a late answer of an old sync never releases a newer
// one. A sync reads every task, completed ones included. While the page is
// shown, every change to the folder, the page's own writes included, runs
// a sync (one more after a running one), and the day is followed at
// midnight and when the application becomes active, without a sync.
// Failures of the page's own work, and what the reminders folder tells
// about the page's own writes (the provider's `notice`), land in
// `errorMessage` (one alert).
//
// "Now" is the scheduler's wall clock. Main thread only.
class TodoPageController final : public QObject {
    Q_OBJECT
public:
    static constexpr const char *completionFailedText = "未能在提醒事项文件夹中完成该任务，任务状态未更改。";
    static constexpr const char *restoreFailedText = "未能在提醒事项文件夹中恢复该任务，任务状态未更改。";
    static constexpr const char *creationFailedText = "无法保存到提醒事项文件夹：磁盘已满或没有写入权限，请腾出空间或检查权限后重试。";

    // Over `store` (not owned; it outlives the controller).
    explicit TodoPageController(ReminderStore &store, Calendar calendar = Calendar::current(),
                                QObject *parent = nullptr);
    ~TodoPageController() override;

    TodoViewModel &model() { return m_model; }
    const TodoViewModel &model() const { return m_model; }
    ReminderProvider &provider() { return m_provider; }
    const Calendar &calendar() const { return m_calendar; }
    QDateTime now() const;

    bool isPageShown() const { return m_shown; }
    bool isSyncing() const { return m_isSyncing; }
    bool isCreating() const { return m_createJob != nullptr; }
    QSet<QUuid> completingTaskIDs() const;
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    void clearErrorMessage();
    bool isShowingNewTaskSheet() const { return m_showingNewTaskSheet; }
    void setShowingNewTaskSheet(bool shown);
    bool isShowingSettings() const { return m_showingSettings; }
    void setShowingSettings(bool shown);

    // Set after a sync that had no access to the reminders: the provider's
    // status text ("未授权访问", "提醒事项不可用", …); none after a sync
    // with access.
    const std::optional<QString> &accessProblem() const { return m_accessProblem; }
    // The folder the reminders are read from (empty when the store is not
    // a folder).
    QString remindersFolder() const;

    // ---- lifecycle ----------------------------------------------------------------------
    void pageShown();
    void pageHidden();
    void applicationBecameActive();
    void dayChanged();

    // ---- the three writes ---------------------------------------------------------------
    void syncReminders();
    void toggleCompletion(const TodoTask &task);
    void createTodo(const TodoTaskDraft &draft);

signals:
    void syncingChanged();
    void completingChanged();
    void creatingChanged();
    void errorMessageChanged();
    void newTaskSheetChanged();
    void settingsSheetChanged();
    void accessProblemChanged();

private:
    struct Job {
        bool cancelled = false;
    };
    using JobPtr = std::shared_ptr<Job>;

    void setSyncing(bool syncing);
    void setErrorMessage(const QString &text);
    void finishSync(const JobPtr &job);
    void onStoreChanged();

    Calendar m_calendar;
    ReminderProvider m_provider;
    TodoViewModel m_model;
    DayChangeNotifier *m_dayChange = nullptr;
    bool m_shown = false;
    bool m_isSyncing = false;
    bool m_syncAgain = false;
    JobPtr m_syncJob;
    ReminderLoad m_syncLoad;
    JobPtr m_createJob;
    QHash<QUuid, JobPtr> m_completions;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_accessProblem;
    bool m_showingNewTaskSheet = false;
    bool m_showingSettings = false;
};
