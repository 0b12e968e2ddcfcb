#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

#include "island/geometry/IslandShellLayout.h"
#include "island/views/ExpandedIslandState.h"
#include "island/views/TodoCardFeed.h"
#include "island/view_model_support.h"
#include "platform/linux/ICalReminderStore.h"
#include "platform/testing/FakeIslandPanelWindow.h"
#include "platform/testing/FakeReminderStore.h"
#include "platform/testing/FakeScreenSource.h"
#include "todo/ReminderProvider.h"
#include "todo/card/TodoListPreviewView.h"
#include "todo/panel/TodoFloatingPanelRootView.h"
#include "support/TestSupport.h"
#include "todo/panel/TodoFloatingPanelPresenter.h"
#include "todo/reminderpanel/NewReminderDraft.h"
#include "todo/reminderpanel/NewReminderPanelView.h"

namespace {

ReminderRecord reminder(const QString &id, const QString &title, bool completed = false)
{
    ReminderRecord r;
    r.identifier = id;
    r.listIdentifier = QStringLiteral("tasks");
    r.title = title;
    r.isCompleted = completed;
    ReminderDateComponents due;
    due.date = QDate(2026, 3, 2);
    r.due = due;
    return r;
}

void drain()
{
    for (int i = 0; i < 8; ++i) {
        TestSupport::waitForBackgroundWork();
        QCoreApplication::processEvents();
    }
}

QStringList titles(const TodoTaskList &tasks)
{
    QStringList t;
    for (const auto &task : tasks)
        t << task->title;
    return t;
}

// The feed over a reminder store double whose reads wait for the test.
class TodoFeedTest : public ViewModelFixture {
protected:
    FakeReminderStore store;
    std::unique_ptr<ReminderProvider> provider;
    FakeScreenSource screens {{FakeScreenSource::plainScreen()}};
    std::unique_ptr<TodoFloatingPanelPresenter> presenter;
    std::unique_ptr<NewReminderPanelPresenter> newReminder;
    std::unique_ptr<TodoCardFeed> feed;
    int todoWrites = 0;

    void SetUp() override
    {
        make();
        provider = std::make_unique<ReminderProvider>(store);
        presenter = std::make_unique<TodoFloatingPanelPresenter>(TodoFloatingPanelPresenter::Services {
            &screens, [] { return std::make_unique<FakeIslandPanelWindow>(); }, defaults.get()});
        newReminder = std::make_unique<NewReminderPanelPresenter>(
            NewReminderPanelPresenter::Services {&screens, {}, nullptr, nullptr, Calendar::current()});
        feed = std::make_unique<TodoCardFeed>(vm(), *settings, *provider, presenter.get(), newReminder.get());
        QObject::connect(&vm().relay(), &IslandRelay::todoTasksChanged, [this] { ++todoWrites; });
        store.reminders = {reminder("tasks/a", "a"), reminder("tasks/b", "b")};
    }
    void TearDown() override
    {
        feed.reset();
        presenter.reset();
        newReminder.reset();
        advance(1);
    }
    // Lets queued answers arrive; fetches wait unless auto-completing.
    void settle() { drain(); }
    void completeAll()
    {
        for (quint64 id : store.pendingFetches())
            store.completeFetch(id);
        drain();
    }
    TodoSchedulePreviewItem itemFor(const QString &id)
    {
        TodoSchedulePreviewItem item;
        item.id = QUuid::createUuid();
        item.reminderIdentifier = id;
        return item;
    }
};

TEST_F(TodoFeedTest, OneSyncThoughAskedTwiceAndUnforcedSyncFillsOnlyAnEmptyList)
{
    store.autoComplete = false;
    feed->syncTodoTasksIfNeeded(false);
    feed->syncTodoTasksIfNeeded(true);
    settle();
    EXPECT_EQ(store.pendingFetches().size(), 1);
    EXPECT_EQ(feed->loadsStarted(), 1u);
    completeAll();
    EXPECT_EQ(titles(vm().relay().todoTasks()), (QStringList {"a", "b"}));
    EXPECT_FALSE(feed->isSyncing());

    feed->syncTodoTasksIfNeeded(false);
    EXPECT_EQ(feed->loadsStarted(), 1u) << "a non-empty list needs no unforced sync";
    feed->syncTodoTasksIfNeeded(true);
    EXPECT_EQ(feed->loadsStarted(), 2u);
}

// The island closes while its sync reads (a hover shorter than the read):
// what the read brings is kept, so the next opening shows it at once; the
// next opening may start its own sync meanwhile, and the later-started load
// wins whatever the order the answers come in.
TEST_F(TodoFeedTest, ClosingMidSyncKeepsWhatTheLoadRead)
{
    store.autoComplete = false;
    ExpandedIslandState state(vm(), *settings);
    feed->attach(state);
    emit state.todoSyncRequested(true);
    settle();
    ASSERT_TRUE(feed->isSyncing());
    emit state.todoWorkStopped();
    EXPECT_FALSE(feed->isSyncing());
    completeAll();
    EXPECT_EQ(todoWrites, 1);
    EXPECT_EQ(titles(vm().relay().todoTasks()), (QStringList {"a", "b"}));

    // Closed and opened again while the first read is out: the second
    // opening's read is newer and stays.
    emit state.todoSyncRequested(true);
    settle();
    const quint64 older = store.pendingFetches().first();
    const ReminderFetchResult before {store.reminders, {}};
    emit state.todoWorkStopped();
    store.reminders.append(reminder("tasks/c", "c"));
    emit state.todoSyncRequested(true);
    settle();
    ASSERT_EQ(store.pendingFetches().size(), 2);
    store.completeFetch(store.pendingFetches().last());
    drain();
    store.completeFetch(older, before);
    drain();
    EXPECT_EQ(titles(vm().relay().todoTasks()), (QStringList {"a", "b", "c"}));

    // The closing island takes its feed along: the read still lands.
    store.reminders.append(reminder("tasks/d", "d"));
    feed->syncTodoTasksIfNeeded(true);
    settle();
    ASSERT_EQ(store.pendingFetches().size(), 1);
    feed.reset();
    completeAll();
    EXPECT_EQ(titles(vm().relay().todoTasks()), (QStringList {"a", "b", "c", "d"}));
}

// Changes made while no card follows the reminders (the island closed, or
// open on another tab) are not lost: a new card's first sync reloads the
// list although it has entries and is not forced (the home tab chosen
// after the island opened); after that an unforced sync loads nothing.
TEST_F(TodoFeedTest, ANewCardsFirstSyncReloadsWhatItMayHaveMissed)
{
    std::unique_ptr<TodoScheduleCardView> card(feed->makeCard());
    feed->syncTodoTasksIfNeeded(true);
    settle();
    ASSERT_EQ(card->tasks().size(), 2);
    for (const bool sameFeed : {true, false}) {
        SCOPED_TRACE(sameFeed ? "another tab, then home" : "the island closed and opened again");
        card.reset();
        if (!sameFeed)
            feed = std::make_unique<TodoCardFeed>(vm(), *settings, *provider, presenter.get(), newReminder.get());
        // todoman completes the second to-do and adds one.
        store.reminders[1].isCompleted = !store.reminders[1].isCompleted;
        store.reminders.append(reminder(QStringLiteral("tasks/%1").arg(store.reminders.size()), "new"));
        if (sameFeed)
            store.announceChange();
        settle();
        const quint64 loads = feed->loadsStarted();
        card.reset(feed->makeCard());
        feed->syncTodoTasksIfNeeded(false);
        settle();
        EXPECT_EQ(feed->loadsStarted(), loads + 1);
        ASSERT_EQ(card->tasks().size(), store.reminders.size());
        EXPECT_EQ(card->tasks().at(1).isCompleted, store.reminders[1].isCompleted);
        feed->syncTodoTasksIfNeeded(false);
        settle();
        EXPECT_EQ(feed->loadsStarted(), loads + 1) << "nothing missed since";
    }
}

// A row may show a to-do another program has completed since: the
// completion reads the reminders first and writes nothing then (the other
// program's completion time stays); the card then shows it completed.
TEST_F(TodoFeedTest, ARowCompletesOnlyATaskStillPendingInTheStore)
{
    feed->syncTodoTasksIfNeeded(true);
    settle();
    ASSERT_FALSE(vm().relay().todoTasks().first()->isCompleted);
    const QDateTime theirs(QDate(2026, 3, 1), QTime(8, 30), Qt::UTC);
    store.reminders[0].isCompleted = true;
    store.reminders[0].completionDate = theirs;
    std::optional<bool> answered;
    feed->completeTodoFromCard(itemFor("tasks/a"), [&](bool ok) { answered = ok; });
    settle();
    EXPECT_EQ(answered, true) << "the to-do is completed";
    EXPECT_EQ(store.reminders[0].completionDate, theirs) << "and not written again";
    EXPECT_TRUE(vm().relay().todoTasks().first()->isCompleted) << "the list shows what was read";

    // Removed meanwhile: nothing is written, the answer is no.
    answered.reset();
    feed->completeTodoFromCard(itemFor("tasks/gone"), [&](bool ok) { answered = ok; });
    settle();
    EXPECT_EQ(answered, false);

    // Still pending: written.
    answered.reset();
    feed->completeTodoFromCard(itemFor("tasks/b"), [&](bool ok) { answered = ok; });
    settle();
    EXPECT_EQ(answered, true);
    EXPECT_TRUE(store.reminders[1].isCompleted);
    EXPECT_TRUE(vm().relay().todoTasks().at(1)->isCompleted);
}

TEST_F(TodoFeedTest, EqualListIsNotWrittenAgain)
{
    feed->syncTodoTasksIfNeeded(true);
    settle();
    ASSERT_EQ(todoWrites, 1);
    // The same reminders read again are the same tasks (their ids too):
    // nothing is written, no row of the card moves or fades again…
    feed->syncTodoTasksIfNeeded(true);
    settle();
    EXPECT_EQ(todoWrites, 1);
    // …and the comparison is by value, not by pointer.
    const QList<TodoTask> same = TodoCardFeed::values(vm().relay().todoTasks());
    EXPECT_TRUE(TodoCardFeed::sameTasks(vm().relay().todoTasks(), same));
    QList<TodoTask> other = same;
    other.first().title = QStringLiteral("changed");
    EXPECT_FALSE(TodoCardFeed::sameTasks(vm().relay().todoTasks(), other));
}

TEST_F(TodoFeedTest, StaleReloadNeverOverwritesANewerList)
{
    store.autoComplete = false;
    feed->syncTodoTasksIfNeeded(true); // load 1: started before the action
    settle();
    const QList<quint64> first = store.pendingFetches();
    ASSERT_EQ(first.size(), 1);
    // Load 1 reads the reminders as they were: "a" still open.
    const ReminderFetchResult before {store.reminders, {}};
    feed->completeTodoFromCard(itemFor("tasks/a")); // load 2: the read before the write
    settle();
    ASSERT_EQ(store.pendingFetches().size(), 2);
    store.completeFetch(store.pendingFetches().last());
    drain();
    ASSERT_TRUE(store.reminders.first().isCompleted) << "written";
    ASSERT_EQ(store.pendingFetches().size(), 2); // load 3: after the write
    const quint64 third = store.pendingFetches().last();
    store.completeFetch(third);
    drain();
    EXPECT_TRUE(vm().relay().todoTasks().first()->isCompleted);
    EXPECT_EQ(vm().lastAnimation(IslandViewModel::Property::todoTasks), Animation::easeOut(0.18));
    // The earlier load lands last: dropped.
    store.completeFetch(first.first(), before);
    drain();
    EXPECT_TRUE(vm().relay().todoTasks().first()->isCompleted) << "the completed to-do stays completed";
}

TEST_F(TodoFeedTest, CreateReloadsEvenWhenItFails)
{
    store.hasDefaultList = false; // the create answers nothing
    TodoCardCreateDraft draft(QDateTime(QDate(2026, 3, 2), QTime(0, 0)), Calendar::current());
    draft.title = QStringLiteral("x");
    feed->createTodoFromCard(draft);
    settle();
    EXPECT_TRUE(store.saved.isEmpty());
    EXPECT_EQ(feed->loadsStarted(), 1u);
    EXPECT_EQ(titles(vm().relay().todoTasks()), (QStringList {"a", "b"}));
}

TEST_F(TodoFeedTest, CompleteWithoutIdentifierOrAccessDoesNothing)
{
    TodoSchedulePreviewItem noId;
    feed->completeTodoFromCard(noId);
    settle();
    EXPECT_EQ(store.accessRequests, 0);
    store.status = ReminderAuthorizationStatus::denied;
    feed->completeTodoFromCard(itemFor("tasks/a"));
    settle();
    EXPECT_FALSE(store.reminders.first().isCompleted);
    EXPECT_EQ(feed->loadsStarted(), 0u);
    // A failed update does not reload either (the one load is the read
    // before the write), and answers that nothing was completed.
    store.status = ReminderAuthorizationStatus::fullAccess;
    store.failCompletion = QStringLiteral("disk full");
    std::optional<bool> answered;
    feed->completeTodoFromCard(itemFor("tasks/a"), [&](bool ok) { answered = ok; });
    settle();
    EXPECT_EQ(answered, false);
    EXPECT_EQ(feed->loadsStarted(), 1u);
    EXPECT_EQ(todoWrites, 0);
    EXPECT_FALSE(store.reminders.first().isCompleted);
}

TEST_F(TodoFeedTest, RestoreAndDeleteAnswer)
{
    std::vector<bool> answers;
    const auto record = [&](bool ok) { answers.push_back(ok); };
    feed->restoreTodoFromCard(TodoSchedulePreviewItem(), record);
    feed->deleteTodoFromCard(TodoSchedulePreviewItem(), record);
    EXPECT_EQ(answers, (std::vector<bool> {false, false})) << "at once";
    EXPECT_EQ(store.accessRequests, 0);
    EXPECT_EQ(store.status, ReminderAuthorizationStatus::fullAccess);

    store.reminders.first().isCompleted = true;
    feed->syncTodoTasksIfNeeded(true);
    settle();
    answers.clear();
    feed->restoreTodoFromCard(itemFor("tasks/a"), record);
    settle();
    feed->deleteTodoFromCard(itemFor("tasks/b"), record);
    settle();
    feed->deleteTodoFromCard(itemFor("tasks/gone"), record);
    settle();
    EXPECT_EQ(answers, (std::vector<bool> {true, true, false}));
    EXPECT_EQ(titles(vm().relay().todoTasks()), QStringList {"a"});
    EXPECT_FALSE(vm().relay().todoTasks().first()->isCompleted);
}

// What the reminders tell about the card's writes shows as the island's
// alert, at once (a restore) or later (the next occurrence of a completed
// repeating task); another view's notice never shows on the island.
TEST_F(TodoFeedTest, NoticesOfTheCardsWritesShowAsTheIslandsAlert)
{
    ReminderProvider elsewhere(store); // the to-do page's, over the same folder
    QSignalSpy toldElsewhere(&elsewhere, &ReminderProvider::notice);
    QSignalSpy alerted(&vm().relay(), &IslandRelay::pendingAlertRequestChanged);
    store.reminders.append(reminder("tasks/c", "c", true));

    const QString later = QStringLiteral("“a”已完成。它的重复规则在 10 年内没有下一次，因此没有新建下一次。");
    store.followUpNotice = later;
    feed->completeTodoFromCard(itemFor("tasks/a"));
    settle();
    ASSERT_TRUE(!alerted.isEmpty() || alerted.wait(TestSupport::eventBoundMs));
    ASSERT_TRUE(vm().relay().pendingAlertRequest());
    EXPECT_EQ(vm().relay().pendingAlertRequest()->title, "待办事项");
    EXPECT_EQ(vm().relay().pendingAlertRequest()->message, later);
    EXPECT_EQ(vm().relay().pendingAlertRequest()->buttonTitle, "知道了");
    vm().relay().setPendingAlertRequest(std::nullopt);

    const QString atOnce = QStringLiteral("已恢复“c”。它的下一次已被改动，两项都保留，没有丢失任何内容。");
    store.writeNotice = atOnce;
    std::optional<bool> restored;
    feed->restoreTodoFromCard(itemFor("tasks/c"), [&](bool ok) { restored = ok; });
    settle();
    ASSERT_EQ(restored, true);
    ASSERT_TRUE(vm().relay().pendingAlertRequest());
    EXPECT_EQ(vm().relay().pendingAlertRequest()->message, atOnce);
    vm().relay().setPendingAlertRequest(std::nullopt);
    EXPECT_TRUE(toldElsewhere.isEmpty()) << "the card's notices are the card's";

    const QString theirs = QStringLiteral("“b”已完成。它的重复规则在 10 年内没有下一次，因此没有新建下一次。");
    store.followUpNotice = theirs;
    alerted.clear();
    ASSERT_TRUE(elsewhere.updateReminderCompletion(QStringLiteral("tasks/b"), true, false));
    ASSERT_TRUE(!toldElsewhere.isEmpty() || toldElsewhere.wait(TestSupport::eventBoundMs));
    settle();
    EXPECT_EQ(toldElsewhere.first().first().toString(), theirs);
    EXPECT_TRUE(alerted.isEmpty());
    EXPECT_FALSE(vm().relay().pendingAlertRequest());
}

TEST_F(TodoFeedTest, ExternalFrameWrittenOnlyWhenItDiffers)
{
    int writes = 0;
    QObject::connect(&vm().relay(), &IslandRelay::externalInteractiveFrameChanged, [&] { ++writes; });
    feed->setExternalInteractiveFrame(std::nullopt);
    EXPECT_EQ(writes, 0);
    feed->setExternalInteractiveFrame(QRectF(10, 20, 114, 240));
    feed->setExternalInteractiveFrame(QRectF(10, 20, 114, 240));
    EXPECT_EQ(writes, 1);
    feed->closeTodoFloatingPanel();
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(vm().relay().externalInteractiveFrame(), std::nullopt);
}

TEST_F(TodoFeedTest, PlusButtonOpensTheNewReminderPanelAndLeavesTheList)
{
    std::unique_ptr<TodoScheduleCardView> card(feed->makeCard());
    auto *plus = qobject_cast<QAbstractButton *>(card->headerAccessory());
    ASSERT_TRUE(plus);
    EXPECT_EQ(plus->toolTip(), "新增待办");
    plus->click();
    ASSERT_TRUE(newReminder->panel());
    EXPECT_DOUBLE_EQ(newReminder->lastIslandHeight(),
                     IslandShellLayout::contentSize(*settings, vm().selectedTopTab()).height() + 40);
    newReminder->draft()->setTitle(QStringLiteral("from the plus button"));
    newReminder->view()->add();
    settle();
    ASSERT_EQ(store.saved.size(), 1);
    EXPECT_EQ(store.saved.first().reminder.title, QStringLiteral("from the plus button"));
    EXPECT_FALSE(newReminder->panel()) << "a saved add closes the panel";
    EXPECT_TRUE(vm().relay().todoTasks().isEmpty()) << "shown from the next sync on";
    EXPECT_EQ(feed->loadsStarted(), 0u);
}

TEST_F(TodoFeedTest, CardFollowsTheListAndTheIslandPhase)
{
    std::unique_ptr<TodoScheduleCardView> card(feed->makeCard());
    EXPECT_FALSE(card->allowsFloatingContent());
    feed->syncTodoTasksIfNeeded(true);
    settle();
    EXPECT_EQ(card->tasks().size(), 2);
}

ReminderRecord reminderOn(const QString &id, const QString &title, QDate day)
{
    ReminderRecord r = reminder(id, title);
    r.due->date = day;
    return r;
}

// A copy: the list is a snapshot that the next call replaces.
std::optional<TodoListPreviewView::PresentedRow> presentedRow(const QList<TodoListPreviewView::PresentedRow> &rows,
                                                              const TodoTask &task)
{
    for (const auto &row : rows) {
        if (row.id == task.id)
            return row;
    }
    return std::nullopt;
}

// An open card follows the reminders: every announced change reloads it
// (one load at a time, one more for the changes announced meanwhile); a
// feed without a card loads nothing.
TEST_F(TodoFeedTest, OpenCardReloadsWhenTheRemindersChangeOneLoadAtATime)
{
    store.announceChange();
    settle();
    EXPECT_EQ(feed->loadsStarted(), 0u) << "no card, no load";

    std::unique_ptr<TodoScheduleCardView> card(feed->makeCard());
    feed->syncTodoTasksIfNeeded(true);
    settle();
    ASSERT_EQ(card->tasks().size(), 2);
    store.autoComplete = false;
    store.reminders.append(reminder("tasks/c", "c"));
    store.announceChange();
    store.announceChange();
    store.announceChange();
    settle();
    EXPECT_EQ(store.pendingFetches().size(), 1) << "one load at a time";
    completeAll();
    EXPECT_EQ(card->tasks().size(), 3) << "the added to-do shows while the card is open";
    EXPECT_EQ(store.pendingFetches().size(), 1) << "one more load for the changes announced meanwhile";
    completeAll();
    EXPECT_TRUE(store.pendingFetches().isEmpty());
}

// Rows fade in and out with a 5-point offset: along the reload's ease-out,
// and over 0.18 s when the day changes, 0.16 s when today-only does.
TEST_F(TodoFeedTest, CardRowsFadeAndSlideWithReloadsDaysAndTodayOnly)
{
    const Calendar calendar = TodoCardFeed::cardCalendar();
    const QDate today = calendar.startOfDay(clock.wallClock()).date();
    const QDate tomorrow = today.addDays(1);
    store.reminders = {reminderOn("tasks/a", "a", today), reminderOn("tasks/t", "t", tomorrow)};
    std::unique_ptr<TodoScheduleCardView> card(feed->makeCard());
    card->resize(320, 170);
    feed->syncTodoTasksIfNeeded(true);
    settle();
    auto rows = card->list()->presentedRows();
    ASSERT_EQ(rows.size(), 1) << "the first sync shows today's row at once";
    EXPECT_EQ(rows.first().opacity, 1);
    EXPECT_EQ(rows.first().offset, 0);

    // A reload (the card's own add, or another program's) eases the new row in.
    store.reminders.append(reminderOn("tasks/b", "b", today));
    store.announceChange();
    settle();
    ASSERT_EQ(card->tasks().size(), 3);
    const TodoTask added = *std::find_if(card->tasks().cbegin(), card->tasks().cend(),
                                         [](const TodoTask &t) { return t.title == QStringLiteral("b"); });
    auto entering = presentedRow(card->list()->presentedRows(), added);
    ASSERT_TRUE(entering);
    EXPECT_EQ(entering->opacity, 0);
    EXPECT_EQ(entering->offset, TodoListPreviewView::transitionOffset);
    advance(0.09);
    entering = presentedRow(card->list()->presentedRows(), added);
    ASSERT_TRUE(entering);
    EXPECT_GT(entering->opacity, 0.3);
    EXPECT_LT(entering->opacity, 1);
    EXPECT_GT(entering->offset, 0);
    EXPECT_LT(entering->offset, TodoListPreviewView::transitionOffset);
    advance(0.12);
    entering = presentedRow(card->list()->presentedRows(), added);
    ASSERT_TRUE(entering);
    EXPECT_EQ(entering->opacity, 1);
    EXPECT_EQ(entering->offset, 0);

    // Another day: today's rows leave while tomorrow's enter, over 0.18 s.
    card->selectDate(calendar.startOfDay(clock.wallClock()).addDays(1));
    rows = card->list()->presentedRows();
    EXPECT_EQ(rows.size(), 3);
    EXPECT_EQ(std::count_if(rows.cbegin(), rows.cend(), [](const auto &r) { return r.isLeaving; }), 2);
    advance(TodoScheduleCardView::todayOnlyChangeDuration + 1.0 / 60 + 0.001);
    EXPECT_EQ(card->list()->presentedRows().size(), 3) << "a day change lasts 0.18 s";
    advance(0.02);
    rows = card->list()->presentedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().opacity, 1);

    // Today-only (from the floating panel) brings today back over 0.16 s.
    card->setAllowsFloatingContent(true);
    card->moreButtonPressed();
    ASSERT_TRUE(presenter->rootView());
    TodoMoreMenuRow *todayOnly = nullptr;
    for (TodoMoreMenuRow *row : presenter->rootView()->findChildren<TodoMoreMenuRow *>()) {
        if (row->icon() == QStringLiteral("sun.max.fill"))
            todayOnly = row;
    }
    ASSERT_TRUE(todayOnly) << "the more menu's 仅看今日";
    todayOnly->click();
    EXPECT_TRUE(card->showTodayOnly());
    EXPECT_EQ(card->list()->presentedRows().size(), 3);
    advance(TodoScheduleCardView::todayOnlyChangeDuration + 1.0 / 60 + 0.001);
    rows = card->list()->presentedRows();
    EXPECT_EQ(rows.size(), 2);
    EXPECT_TRUE(std::none_of(rows.cbegin(), rows.cend(), [](const auto &r) { return r.isLeaving || r.opacity < 1; }));
}

// The feed against the real reminders folder.
TEST_F(ViewModelFixture, TodoFeedOverTheRemindersFolder)
{
    make();
    QTemporaryDir folder;
    const QString root = folder.filePath(QStringLiteral("reminders"));
    QDir().mkpath(root + QStringLiteral("/tasks"));
    UserDefaults::standard().setString(ICalReminderStore::folderKey, root);
    {
        ICalReminderStore store;
        ReminderProvider provider(store);
        FakeScreenSource screens {{FakeScreenSource::plainScreen()}};
        TodoFloatingPanelPresenter presenter({&screens, [] { return std::make_unique<FakeIslandPanelWindow>(); },
                                              defaults.get()});
        TodoCardFeed feed(vm(), *settings, provider, &presenter);
        TodoCardCreateDraft draft(Calendar::current().startOfDay(clock.wallClock()), Calendar::current());
        draft.title = QStringLiteral("买牛奶");
        feed.createTodoFromCard(draft);
        drain();
        ASSERT_EQ(titles(vm().relay().todoTasks()), QStringList {"买牛奶"});
        const auto task = vm().relay().todoTasks().first();
        ASSERT_TRUE(task->reminderIdentifier);
        TodoSchedulePreviewItem item = TodoSchedulePreviewItem::from(*task, Calendar::current());
        feed.completeTodoFromCard(item);
        drain();
        ASSERT_EQ(vm().relay().todoTasks().size(), 1);
        EXPECT_TRUE(vm().relay().todoTasks().first()->isCompleted);
        std::optional<bool> deleted;
        feed.deleteTodoFromCard(item, [&](bool ok) { deleted = ok; });
        drain();
        EXPECT_EQ(deleted, true);
        EXPECT_TRUE(vm().relay().todoTasks().isEmpty());
    }
    UserDefaults::standard().remove(ICalReminderStore::folderKey);
    QDirIterator it(root, {QStringLiteral("*.ics")}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext()) << "the deleted to-do's file is gone";
}

} // namespace
