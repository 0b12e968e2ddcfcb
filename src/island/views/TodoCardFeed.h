#pragma once

#include "island/model/IslandViewModel.h"
#include "todo/card/TodoScheduleCardView.h"
#include "todo/reminderpanel/NewReminderDraft.h"
#include "todo/reminderpanel/NewReminderPanelPresenter.h"
#include "todo/reminderpanel/NewReminderPanelView.h"

#include <QAbstractButton>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class ExpandedIslandState;
class IslandSettings;
class ReminderProvider;
class TodoFloatingPanelPresenter;

// The island's to-do plus button: a faint circle with a "plus".
class TodoAddButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit TodoAddButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};

// Keeps the island's to-do list (IslandRelay::todoTasks) in step with
// the user's reminders and carries out the to-do card's actions: every
// action writes to the reminders first and then reloads the whole list,
// and while the card is shown every change the reminders announce reloads
// it too (throttled: one load at a time, one more after it).
// The expanded island owns one; it answers the expanded island's requests
// (sync, stop, close the floating panel) and builds the card and its plus
// button.
//
// Loads race: a sync and the reloads after actions are not serialised. Each
// load is numbered as it starts, and its result is assigned only when no
// later-started load has been assigned, so a slow load can never bring back
// a to-do an action has completed or deleted since. The numbering lives with
// the view model, so it holds across openings of the island. A sync that is
// stopped (the island closes) still keeps what it read. A new card's first
// sync reloads the list even unforced: the list was loaded for an earlier
// card and may have missed changes made while no card followed them.
//
// A completion reads the reminders first and writes only when the to-do is
// still pending there; one completed or removed meanwhile is left as it is
// and the list shows what was read.
//
// What the reminders tell about the card's writes (the provider's
// `notice`) shows as the island's alert, titled like the to-do page's.
//
// Main thread only.
class TodoCardFeed final : public QObject {
    Q_OBJECT
public:
    // The presenters (not owned) show the card's floating panel and the
    // plus button's new-reminder panel; null: that panel never opens.
    TodoCardFeed(IslandViewModel &viewModel, IslandSettings &settings, ReminderProvider &provider,
                 TodoFloatingPanelPresenter *presenter = nullptr, NewReminderPanelPresenter *newReminder = nullptr,
                 QObject *parent = nullptr);
    ~TodoCardFeed() override;

    // Follows the expanded island's to-do requests.
    void attach(ExpandedIslandState &state);

    // ---- the list ------------------------------------------------------------------------
    // Starts a sync unless one runs or, without `force`, the list has entries.
    void syncTodoTasksIfNeeded(bool force);
    // Forgets the running sync: a new one may start. Its load runs on and
    // its result is still assigned unless a later load was assigned first.
    void stopSync();
    bool isSyncing() const { return m_syncToken != nullptr; }
    // Loads started so far (syncs and reloads).
    quint64 loadsStarted() const;

    // ---- the card's actions ----------------------------------------------------------
    void createTodoFromCard(const TodoCardCreateDraft &draft);
    // `done` (may be null) gets whether the to-do is completed now.
    void completeTodoFromCard(const TodoSchedulePreviewItem &item, std::function<void(bool)> done = nullptr);
    void restoreTodoFromCard(const TodoSchedulePreviewItem &item, std::function<void(bool)> done);
    void deleteTodoFromCard(const TodoSchedulePreviewItem &item, std::function<void(bool)> done);
    void setExternalInteractiveFrame(const std::optional<QRectF> &frame);
    void closeTodoFloatingPanel();
    // The plus button: the new-reminder panel below an island as high as
    // the shell's content plus 40 points. The list is left alone.
    void presentNewReminderDialog();
    static constexpr const char *noticeTitle = "待办事项";
    static constexpr const char *noticeButton = "知道了";

    // Opens the settings window on its to-do page.
    std::function<void()> onOpenTodoSettings;

    // ---- views ---------------------------------------------------------------------------
    TodoScheduleCardActions cardActions();
    // The card (with the plus button in its header), following the list
    // and the island's phase and tab.
    TodoScheduleCardView *makeCard(QWidget *parent = nullptr);
    TodoScheduleCardView *card() const { return m_card; }

    // The list's tasks as values; two lists are equal when their tasks are.
    static QList<TodoTask> values(const TodoTaskList &tasks);
    static bool sameTasks(const TodoTaskList &a, const QList<TodoTask> &b);
    // The calendar of the card: the user's, with Chinese week names.
    static Calendar cardCalendar();

private:
    // Starts one numbered load and assigns its tasks unless a later-started
    // load was assigned first. `sync`: the sync's token, forgotten when it
    // ends. `finished` runs once the load's answer has been handled.
    static void startLoad(ReminderProvider *provider, IslandViewModel *viewModel, bool animated,
                          std::shared_ptr<bool> sync, QPointer<TodoCardFeed> self,
                          std::function<void()> finished = nullptr);
    // The number of a load starting now, and the assignment of a load's
    // tasks unless a later-started load was assigned first.
    static quint64 numberLoad(IslandViewModel &viewModel);
    static void assignLoad(IslandViewModel *viewModel, quint64 number, QList<TodoTask> tasks, bool animated);
    // The reminders changed (another program, or a write of ours): while
    // the card is shown the list reloads, one load at a time, and changes
    // announced during a load bring one more load after it.
    void onStoreChanged();
    // Asks for access, then makes `write` to the item's reminder; a write
    // that succeeds reloads the list. `done` (may be null) gets whether it did.
    void writeReminder(const TodoSchedulePreviewItem &item,
                       std::function<bool(ReminderProvider &, const QString &)> write, std::function<void(bool)> done);
    // The reload after an action; it outlives the feed.
    static void reload(const QPointer<ReminderProvider> &provider, const QPointer<IslandViewModel> &viewModel)
    {
        startLoad(provider.data(), viewModel.data(), true, nullptr, nullptr);
    }

    IslandViewModel &m_viewModel;
    IslandSettings &m_settings;
    QPointer<ReminderProvider> m_provider;
    QPointer<TodoFloatingPanelPresenter> m_presenter;
    QPointer<NewReminderPanelPresenter> m_newReminder;
    std::shared_ptr<bool> m_syncToken;
    QPointer<TodoScheduleCardView> m_card;
    QList<QMetaObject::Connection> m_stateConnections;
    bool m_storeReloadRunning = false;
    bool m_storeReloadAgain = false;
    bool m_listIsStale = false;
};
