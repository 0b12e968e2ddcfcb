/*
 * Tests the to-do page's widgets from the inside out: the text-input helpers, the new-task sheet,
 * the card settings sheet, then the whole page with its date strip. Input is sent as Qt events or
 * through the widgets' own methods, and the results are read from the widgets, the controller or
 * the stored settings. The page runs over a fake reminder store that can be told to hold back,
 * refuse or comment on a request. Time stands still on a virtual clock, so a test has to drain the
 * queues after an action and advance the clock for a motion.
 */
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "kit/ActivitySpinner.h"
#include "kit/AppColor.h"
#include "kit/KitEnvironment.h"
#include "kit/Theme.h"
#include "kit/AppButton.h"
#include "kit/settings/SettingsRow.h"
#include "kit/settings/SettingsSectionCard.h"
#include "kit/AppSwitch.h"
#include "kit/settings/EmptyStateView.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/SettingsMenuPicker.h"
#include "platform/testing/FakeReminderStore.h"
#include "todo/ReminderProvider.h"
#include "todo/TodoCardSettings.h"
#include "todo/page/NewTodoSheet.h"
#include "todo/page/TodoDateStripView.h"
#include "todo/page/TodoPageController.h"
#include "todo/page/TodoPageView.h"
#include "todo/page/TodoSettingsSheet.h"
#include "todo/page/TodoTaskListView.h"
#include "todo/page/TodoTextInputBridges.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"
#include "todo/todo_support.h"
#include "platform/testing/FakeLoginItemService.h"

namespace {

// Lets queued events and due work on the clock take turns, since each can start the other. It does
// not advance the clock, so a motion or delay needs clock.advance() as well.
void drain(VirtualScheduler &clock)
{
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::processEvents();
        clock.runPending();
    }
}

// A widget reports the focus just while its window is the active one. The window is therefore made
// active explicitly, without waiting for the platform to do it.
void activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
}

// ---- text-input bridges ----------------------------------------------------------------

struct KeyCounter : QObject {
    int presses = 0;
    // Returning false lets the event go on to the field, so counting changes nothing.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
};

// The child widgets belong to the window and go with it. Their initialisers take its address, so
// the window has to be declared before them.
class BridgesTest : public ::testing::Test {
protected:
    VirtualScheduler clock;
    QWidget window;
    QLineEdit *first = new QLineEdit(&window);
    QLineEdit *second = new QLineEdit(&window);
    QPushButton *button = new QPushButton(QStringLiteral("b"), &window);
    TodoNotesEditor *notes = new TodoNotesEditor(QStringLiteral("添加备注（可选）"), &window);

    void SetUp() override
    {
        // There is no layout: the fixed places keep the four widgets apart, so a click in the
        // middle of one cannot hit another.
        window.resize(400, 300);
        first->setGeometry(10, 10, 100, 24);
        second->setGeometry(10, 50, 100, 24);
        button->setGeometry(10, 90, 100, 24);
        notes->setGeometry(10, 130, 200, 60);
        activate(&window);
    }
};

TEST_F(BridgesTest, OutsideClickEndsALineEditOnlyAfterTheClick)
{
    // Given nothing but the window, which is also its parent and deletes it.
    new OutsideClickFocusDismissal(&window);
    int clicks = 0;
    bool focusedDuringClick = false;
    QObject::connect(button, &QPushButton::clicked, [&] {
        ++clicks;
        focusedDuringClick = first->hasFocus();
    });
    // A button that took the focus on a click would end the editing by itself, and the test would
    // prove nothing about the dismissal.
    button->setFocusPolicy(Qt::NoFocus);
    first->setFocus();
    ASSERT_TRUE(first->hasFocus());
    // The click is delivered before this call returns, and the dismissal waits in the event queue.
    // That is why the field still has the focus in the handler and loses it after processEvents().
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1) << "the click reaches its target";
    EXPECT_TRUE(focusedDuringClick) << "the field still had the focus while the click was handled";
    QCoreApplication::processEvents();
    EXPECT_FALSE(first->hasFocus()) << "then the editing ends";

    first->setFocus();
    QTest::mouseClick(first, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(first->hasFocus()) << "a click inside the field ends nothing";

    QTest::mouseClick(second, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(second->hasFocus()) << "field to field moves the editing, ending nothing";

    notes->setFocus();
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(notes->hasFocus()) << "the notes editor is not ended by outside clicks";
}

TEST_F(BridgesTest, ArrowKeysStepOnlyWhileActive)
{
    auto *filter = new NumericArrowKeyFilter(&window);
    QList<int> steps;
    bool answer = true;
    // The handler's answer tells the filter whether the step was taken, and so whether the key is
    // consumed. Changing `answer` switches between the two cases.
    filter->setOnStep([&](int step) {
        steps << step;
        return answer;
    });
    first->setText(QStringLiteral("abc"));
    first->setFocus();
    first->setCursorPosition(1);

    QTest::keyClick(first, Qt::Key_Up);
    EXPECT_TRUE(steps.isEmpty()) << "inactive: the key passes";

    // The four keys that follow are Up, Shift+Down, Up and a repeated Up, and give the steps 1,
    // -1, 1 and 1.
    filter->setActive(true);
    QTest::keyClick(first, Qt::Key_Up);
    QTest::keyClick(first, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyPress(first, Qt::Key_Up, Qt::NoModifier);
    // The last argument marks the event as an auto-repeat, which QTest's key functions do not
    // offer.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(first, &repeat);
    EXPECT_EQ(steps, (QList<int> {1, -1, 1, 1})) << "Shift does not matter; auto-repeat steps too";
    for (Qt::KeyboardModifier held : {Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier})
        QTest::keyClick(first, Qt::Key_Up, held);
    EXPECT_EQ(steps.size(), 4) << "Ctrl, Alt and Super pass the key on";
    QTest::keyClick(first, Qt::Key_Left);
    EXPECT_EQ(steps.size(), 4);

    // A step not taken leaves the key to the field.
    KeyCounter reached;
    // The counter sits on the field itself and sees just the keys that the arrow filter has let
    // through.
    first->installEventFilter(&reached);
    // A refused step is still asked for, so the step count rises to 5 and the key goes on to the
    // field. The accepted one after it leaves the counter at 1.
    answer = false;
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_EQ(steps.size(), 5);
    EXPECT_EQ(reached.presses, 1) << "the field received Down";
    answer = true;
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_EQ(reached.presses, 1) << "a step taken consumes the key";
}

TEST_F(BridgesTest, NotesFollowInputMethodComposition)
{
    // Collects what the editor reports as edited by the user. Text set from outside must not turn
    // up here.
    QStringList written;
    QObject::connect(notes, &TodoNotesEditor::boundTextEdited, [&](const QString &t) { written << t; });
    notes->setFocus();
    EXPECT_TRUE(notes->showsPlaceholder());

    // Marked text of an input method: it is shown in the editor but is not part of its document,
    // so the document is still empty while the placeholder has to go.
    QInputMethodEvent preedit(QStringLiteral("ni"), {});
    QApplication::sendEvent(notes, &preedit);
    EXPECT_TRUE(notes->isComposing());
    EXPECT_FALSE(notes->showsPlaceholder()) << "hidden at the first marked character";
    EXPECT_TRUE(written.isEmpty()) << "composing text never reaches the value";

    // Writing into the document now would break the composition, so the editor holds this text
    // back until the composition is over.
    notes->setBoundText(QStringLiteral("from outside"));
    EXPECT_EQ(notes->toPlainText(), "") << "no write into the editor mid-composition";

    // The committed character is reported first, then the waiting text replaces it. The list holds
    // "你" alone, so applying the outside text is not reported as an edit.
    QInputMethodEvent commit(QString(), {});
    commit.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(notes, &commit);
    EXPECT_FALSE(notes->isComposing());
    EXPECT_EQ(written, QStringList {"你"});
    EXPECT_EQ(notes->toPlainText(), "from outside") << "the waiting outside write applies after the composition";

    notes->setBoundText(QString());
    QInputMethodEvent again(QStringLiteral("hao"), {});
    QApplication::sendEvent(notes, &again);
    EXPECT_FALSE(notes->showsPlaceholder());
    // An event with neither marked nor committed text ends the composition without a result.
    QInputMethodEvent cancel(QString(), {});
    QApplication::sendEvent(notes, &cancel);
    EXPECT_TRUE(notes->showsPlaceholder()) << "cancelled back to empty: the placeholder returns";
}

// ---- new-task sheet -------------------------------------------------------------------------

TEST(NewTodoSheetTest, CancelSaveAndKeys)
{
    VirtualScheduler clock {true, shanghaiTime(2026, 3, 5, 15, 37)};
    // The callbacks just count and collect. The sheet leaves closing to its owner, so it stays
    // usable through the whole test.
    int cancels = 0;
    QList<TodoTaskDraft> saves;
    NewTodoSheet sheet(QDateTime::currentDateTime(), [&] { ++cancels; }, [&](const TodoTaskDraft &d) { saves << d; });
    activate(&sheet);

    EXPECT_EQ(sheet.categoryPicker()->entries().size(), 5);
    EXPECT_EQ(sheet.priorityPicker()->entries().size(), 3);
    EXPECT_EQ(sheet.categoryPicker()->entries()[1].title, "工作");
    EXPECT_EQ(sheet.priorityPicker()->entries()[2].title, "紧急");

    // Sent to the sheet and not to a field, to show that the key works wherever the focus is and
    // obeys the same rule as the button.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_TRUE(saves.isEmpty()) << "no title: Return does nothing";
    EXPECT_FALSE(sheet.saveButton()->isEnabled());

    // Letters make the title valid, and the blanks around them have to reach the draft untrimmed.
    QTest::keyClicks(sheet.titleField(), QStringLiteral(" report "));
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
    sheet.categoryPicker()->choose(1);
    sheet.priorityPicker()->choose(2);
    // Return in the field and a click on the button take the same path, so two equal drafts
    // arrive. Preventing a double save is up to the receiver.
    QTest::keyClick(sheet.titleField(), Qt::Key_Return);
    sheet.saveButton()->click();
    ASSERT_EQ(saves.size(), 2) << "the sheet has no guard of its own";
    EXPECT_EQ(saves[0], saves[1]);
    EXPECT_EQ(saves[0].title, " report ");
    EXPECT_EQ(saves[0].category, TodoCategory::work);
    EXPECT_EQ(saves[0].priority, TodoPriority::urgent);
    // No time was picked in this test, so the sheet itself starts with one.
    EXPECT_TRUE(saves[0].dueTime.has_value());
    EXPECT_TRUE(sheet.isVisible()) << "the sheet never closes itself";

    // Escape, the close button and the cancel button each call the cancel callback once, and none
    // of them saves.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    sheet.closeButton()->click();
    sheet.cancelButton()->click();
    EXPECT_EQ(cancels, 3);
    EXPECT_EQ(saves.size(), 2);
}

TEST(NewTodoSheetTest, NumericFieldsFocusArrowsAndMessages)
{
    VirtualScheduler clock {true, shanghaiTime(2026, 3, 5, 15, 37)};
    NewTodoSheet sheet(shanghaiTime(2026, 3, 5), [] {}, [](const TodoTaskDraft &) {});
    activate(&sheet);
    using Field = NewTodoSheetState::NumericField;
    QLineEdit *month = sheet.numericField(Field::month);
    // The focus is passed on to the sheet's state, which in turn switches the arrow-key filter on.
    // Both are checked before the key is sent.
    month->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.state().focusedNumericField(), Field::month);
    EXPECT_TRUE(sheet.arrowKeys()->isActive());
    QTest::keyClick(month, Qt::Key_Up);
    // The field, the state's text and the state's date have to agree after the step. The month is
    // taken from the date, so a change to the text alone would fail.
    EXPECT_EQ(month->text(), sheet.state().numericText(Field::month));
    EXPECT_EQ(sheet.state().numericText(Field::month), QString::number(Calendar::current().day(sheet.state().date()).month()));

    QLineEdit *minute = sheet.numericField(Field::minute);
    // Emptying a time field by hand switches the choice to the custom time and brings up the
    // message about it.
    minute->setFocus();
    minute->selectAll();
    QTest::keyClick(minute, Qt::Key_Backspace);
    EXPECT_EQ(sheet.state().selectedTimeOption(), NewTodoSheetState::TimeOption::custom);
    EXPECT_EQ(sheet.validationMessages(), QStringList {"请输入有效时间"});
    // A preset replaces both fields with 21:00, which removes the message. It also ends the
    // editing: the focus leaves the minute field and the arrow keys are switched off.
    sheet.timeOptionButton(NewTodoSheetState::TimeOption::evening)->click();
    EXPECT_TRUE(sheet.validationMessages().isEmpty());
    EXPECT_EQ(minute->text(), "00");
    EXPECT_EQ(sheet.numericField(Field::hour)->text(), "21");
    EXPECT_EQ(sheet.state().focusedNumericField(), std::nullopt);
    EXPECT_FALSE(minute->hasFocus());
    EXPECT_FALSE(sheet.arrowKeys()->isActive());
}

TEST(NewTodoSheetTest, TheCustomTimeSitsTogetherInTheMiddleOfItsBox)
{
    VirtualScheduler clock {true, shanghaiTime(2026, 3, 5, 15, 37)};
    NewTodoSheet sheet(shanghaiTime(2026, 3, 5), [] {}, [](const TodoTaskDraft &) {});
    activate(&sheet);
    QWidget *box = sheet.customTimeControl();
    // The fixed size of the box is asserted first because the middle computed below depends on it.
    ASSERT_EQ(box->size(), QSize(74, 35));
    using Field = NewTodoSheetState::NumericField;
    // geometry() is measured from the field's parent, so the two fields can be compared with each
    // other directly.
    const QRect hour = sheet.numericField(Field::hour)->geometry();
    const QRect minute = sheet.numericField(Field::minute)->geometry();
    EXPECT_EQ(hour.size(), QSize(18, 18));
    EXPECT_EQ(minute.size(), QSize(18, 18));
    EXPECT_EQ(hour.top(), minute.top());
    // Only the ":" and the row's 1-point gaps lie between the fields.
    EXPECT_LE(minute.left() - hour.right() - 1, 12);
    // QRect::right() is the last column inside the rectangle, hence the + 1. With the hour at 16
    // and the minute at 40, the pair ends at 58 and its middle is 37, just that of a box 74 wide.
    EXPECT_NEAR((hour.left() + minute.right() + 1) / 2.0, box->width() / 2.0, 1.5);
}

// ---- card settings sheet ------------------------------------------------------------------

class TodoSettingsSheetTest : public ::testing::Test {
protected:
    VirtualScheduler clock;
    QTemporaryDir dir;
    // The stored values live in a temporary file, so the tests neither read nor change the user's.
    // The folder, the defaults and the settings are declared in the order in which they need each
    // other.
    UserDefaults defaults {dir.filePath("defaults.json")};
    FakeLoginItemService loginItems;
    IslandSettings settings {defaults, loginItems};
};

TEST_F(TodoSettingsSheetTest, RowsFollowTheSwitches)
{
    // The test keeps this pointer to change values behind the sheet while the sheet is open.
    auto *storage = new TodoCardSettingsStorage(&defaults);
    TodoSettingsSheet sheet(settings, storage);
    EXPECT_TRUE(sheet.visibleRowTitles().isEmpty()) << "module off: only the module card";
    // The click has to reach the settings and bring in the rows of all three groups.
    sheet.moduleSwitch()->click();
    EXPECT_TRUE(settings.home().showTodoModule());
    EXPECT_EQ(sheet.visibleRowTitles().size(), 12) << "five + two + five (the lead time shown)";
    EXPECT_EQ(sheet.visibleRowTitles().last(), "临近到期提前量");
    // The lead time matters just while the badge is shown, so its row goes with the badge: twelve
    // rows become eleven and the badge's own switch is now the last.
    storage->setShowReminderBadge(false);
    EXPECT_EQ(sheet.visibleRowTitles().last(), "显示临近提醒标识");
    EXPECT_EQ(sheet.visibleRowTitles().size(), 11);
    // Changed in the settings and not with the switch, so this checks the other direction: the
    // switch has to follow.
    settings.home().setShowTodoModule(false);
    EXPECT_FALSE(sheet.moduleSwitch()->isChecked());
    EXPECT_FALSE(storage->showReminderBadge()) << "stored values stay";
}

TEST_F(TodoSettingsSheetTest, UnknownStoredValuesChooseNothingUntilPicked)
{
    // Written as raw values before the sheet exists, the way an unfamiliar settings file would
    // hold them.
    defaults.setString("todo.card.defaultRange", QStringLiteral("fortnight"));
    defaults.setString("todo.card.highlightColor", QStringLiteral("Blue"));
    defaults.setInteger("todo.card.maxVisibleItems", 7);
    auto *storage = new TodoCardSettingsStorage(&defaults);
    // A second storage over the same defaults stands for another view. It proves that a choice
    // really reaches the stored values, and further down that an edit made through it reaches the
    // sheet.
    TodoCardSettingsStorage second(&defaults);
    TodoSettingsSheet sheet(settings, storage);
    // The range picker reports an unknown value as no choice, -1. The colour picker and the row
    // for the number of items give back the stored value as it is.
    EXPECT_EQ(sheet.rangePicker()->currentIndex(), -1);
    EXPECT_EQ(sheet.colorPicker()->selection(), "Blue");
    EXPECT_EQ(sheet.maxVisibleRow()->selection(), QVariant(7));
    EXPECT_EQ(defaults.stringValue("todo.card.defaultRange").value_or(QString()), "fortnight") << "showing writes nothing";

    sheet.rangePicker()->choose(2);
    EXPECT_EQ(second.defaultRangeRaw(), "week") << "the choice repairs the stored value";
    // A choice replaces the unknown value: the fourth chip stores "green", and the fourth lead
    // time below stores 60 minutes, shown as "1 小时".
    sheet.colorPicker()->chips()[3]->click();
    EXPECT_EQ(second.highlightColorRaw(), "green");
    sheet.dueSoonPicker()->choose(3);
    EXPECT_EQ(second.dueSoonMinutes(), 60);
    EXPECT_EQ(sheet.dueSoonPicker()->entries()[3].title, "1 小时");
    sheet.toggleRow(QStringLiteral("紧凑模式"))->setOn(true);
    second.setShowTime(false);
    EXPECT_FALSE(sheet.toggleRow(QStringLiteral("显示时间"))->isOn()) << "edits elsewhere show at once";
}

// ---- the page -----------------------------------------------------------------------------

class TodoPageViewTest : public ::testing::Test {
protected:
    // Every page test starts on Thursday, 5 March 2026, at 10:00. The clock comes first because
    // the page built in each test takes its "today" from it.
    VirtualScheduler clock {true, QDateTime(QDate(2026, 3, 5), QTime(10, 0))};
    QTemporaryDir dir;
    UserDefaults defaults {dir.filePath("defaults.json")};
    FakeLoginItemService loginItems;
    IslandSettings settings {defaults, loginItems};
    FakeReminderStore store;

    // A reminder due at 9:00 on the given day, in the list "tasks". The page keeps completed ones
    // too, so the flag is settable.
    static ReminderRecord record(const QString &id, const QString &title, QDate day, bool completed = false)
    {
        ReminderRecord r;
        r.identifier = id;
        r.listIdentifier = QStringLiteral("tasks");
        r.title = title;
        r.due = ReminderDateComponents {.date = day, .time = QTime(9, 0), .timeZoneId = {}};
        r.isCompleted = completed;
        return r;
    }
};

TEST_F(TodoPageViewTest, ShowsTheDayAndTheSyncState)
{
    // The store holds its answers back, which keeps the page in its syncing state for as long as
    // the test needs to look at it.
    store.autoComplete = false;
    store.reminders = {record("tasks/a", "写周报", QDate(2026, 3, 5)), record("tasks/b", "买菜", QDate(2026, 3, 5)),
                       record("tasks/c", "跑步", QDate(2026, 3, 8))};
    TodoPageView page(settings, store);
    page.resize(900, 800);
    page.show();
    drain(clock);
    EXPECT_FALSE(page.syncButton()->isEnabled());
    EXPECT_TRUE(page.syncTitle()->isActive());
    EXPECT_TRUE(page.syncSpinner()->isVisible());
    // Remembered to show that swapping the spinner and the title does not make the button jump.
    const int widthWhileSyncing = page.syncButton()->width();
    // Each fetch still open is answered by hand; the page shows its tasks after the next drain.
    for (quint64 r : store.pendingFetches())
        store.completeFetch(r);
    drain(clock);
    EXPECT_TRUE(page.syncButton()->isEnabled());
    EXPECT_FALSE(page.syncTitle()->isActive());
    EXPECT_EQ(page.syncButton()->width(), widthWhileSyncing) << "the button keeps its width";
    EXPECT_EQ(page.syncButton()->toolTip(), "与提醒事项文件夹同步");

    // The first card counts what is pending today, the second everything pending, with the run on
    // 8 March as the third. The third card shows done and total of the selected day.
    EXPECT_EQ(page.metricCard(0)->value(), "2");
    EXPECT_TRUE(page.metricCard(0)->isHighlighted());
    EXPECT_EQ(page.metricCard(1)->value(), "3");
    EXPECT_EQ(page.metricCard(2)->value(), "0/2");
    EXPECT_EQ(page.taskSection()->titleLabel()->text(), "今日待办");
    EXPECT_EQ(page.taskSection()->subtitleLabel()->text(), "共 2 项，还有 2 项待完成");
    EXPECT_FALSE(page.backToTodayButton()->isVisible());
    EXPECT_EQ(page.taskList()->rows().size(), 2);
    EXPECT_EQ(page.dateSummary()->text(), "今天 · 周四");

    // Seven days on is 12 March, which has no task. The title, the first card's detail and the
    // empty state all have to follow the selection.
    page.nextWeekButton()->click();
    EXPECT_EQ(page.taskSection()->titleLabel()->text(), "3月12日 待办");
    EXPECT_TRUE(page.backToTodayButton()->isVisible());
    EXPECT_EQ(page.metricCard(0)->detail(), "点按跳转今天");
    EXPECT_EQ(page.taskList()->emptyState()->titleLabel()->text(), "这一天还没有任务");

    // Both narrowings are set so that the next steps can tell them apart: the card resets the
    // filter and the button clears the search.
    page.taskList()->setSearchText(QStringLiteral("x"));
    page.taskList()->setFilter(TodoTaskFilter::completed);
    // The card's signal is emitted directly, so this checks what the page does with a click and
    // not how the card detects one.
    emit page.metricCard(0)->clicked();
    EXPECT_EQ(page.taskSection()->titleLabel()->text(), "今日待办");
    EXPECT_EQ(page.taskList()->filter(), TodoTaskFilter::all) << "card 1 resets the filter";
    EXPECT_EQ(page.taskList()->searchText(), "x") << "and keeps the search";
    EXPECT_EQ(page.taskList()->emptyState()->messageLabel()->text(), "尝试更换其他筛选条件或关键词。");
    // After the card, the search for "x" is what still hides today's two tasks. The button removes
    // it and both rows come back.
    page.taskList()->showAllButton()->click();
    EXPECT_EQ(page.taskList()->searchText(), "");
    EXPECT_EQ(page.taskList()->rows().size(), 2);
}

TEST_F(TodoPageViewTest, AnEmptyDayWithoutAccessSaysWhy)
{
    // Set before the page is built, so that its first sync is refused. The empty state then gives
    // the missing access as the reason and not a free day.
    store.status = ReminderAuthorizationStatus::denied;
    TodoPageView page(settings, store);
    page.resize(900, 800);
    page.show();
    drain(clock);
    ASSERT_TRUE(page.taskList()->emptyState());
    EXPECT_EQ(page.taskList()->emptyState()->titleLabel()->text(), "未授权访问");
}

// A folder we may only read: its tasks are listed and the list says that
// changes cannot be saved; an empty day says so too.
TEST_F(TodoPageViewTest, AReadOnlyFolderShowsItsTasksAndSaysChangesCannotBeSaved)
{
    store.status = ReminderAuthorizationStatus::readOnly;
    store.reminders = {record("tasks/a", "写周报", QDate(2026, 3, 5)), record("tasks/b", "买菜", QDate(2026, 3, 5))};
    TodoPageView page(settings, store);
    page.resize(900, 800);
    page.show();
    drain(clock);
    EXPECT_EQ(page.taskList()->rows().size(), 2);
    // The warning takes the place of the usual count of tasks, while the rows stay listed.
    EXPECT_EQ(page.taskSection()->subtitleLabel()->text(), "提醒事项文件夹只读，更改无法保存");
    page.grab().save(TestSupport::outputDirectory(QStringLiteral("todo")) + QStringLiteral("/page-read-only.png"));
    // The longer text is checked at the present size and at two smaller ones, where it is most
    // likely to be cut.
    EXPECT_TRUE(LayoutCheck::clean(&page, {page.size(), QSize(788, 680), QSize(588, 560)}));
    // The next week has no tasks, so the warning has to move from the section's subtitle to the
    // empty state.
    page.nextWeekButton()->click();
    ASSERT_TRUE(page.taskList()->emptyState());
    EXPECT_EQ(page.taskList()->emptyState()->titleLabel()->text(), "提醒事项文件夹只读，更改无法保存");
}

TEST_F(TodoPageViewTest, CompletionFailureShowsTheAlertAndTheSpinnerBlocksClicks)
{
    store.reminders = {record("tasks/a", "写周报", QDate(2026, 3, 5))};
    TodoPageView page(settings, store);
    page.resize(900, 800);
    page.show();
    drain(clock);
    ASSERT_EQ(page.taskList()->rows().size(), 1);
    // The reminder disappears from the store while the page still lists it, so completing it has
    // to fail.
    store.reminders.clear();
    // The row shows its spinner as soon as the toggle is called. It is checked before the drain,
    // which brings the store's answer.
    page.controller().toggleCompletion(page.controller().model().tasks().first());
    ASSERT_EQ(page.taskList()->rows().size(), 1);
    EXPECT_TRUE(page.taskList()->rows().first()->isCompleting());
    drain(clock);
    ASSERT_TRUE(page.alert());
    EXPECT_EQ(page.alert()->windowTitle(), "待办事项");
    EXPECT_EQ(page.alert()->text(), "未能在提醒事项文件夹中完成该任务，任务状态未更改。");
    // Closing the alert has to clear the controller's message as well.
    page.alert()->buttons().first()->click();
    drain(clock);
    EXPECT_EQ(page.controller().errorMessage(), std::nullopt);
}

TEST_F(TodoPageViewTest, CreationFailureKeepsTheSheetAndAlertsAboveIt)
{
    // Without access the store refuses the new task. The refusal is lifted further down, and the
    // same sheet is used to try again.
    store.status = ReminderAuthorizationStatus::denied;
    TodoPageView page(settings, store);
    page.resize(900, 800);
    page.show();
    drain(clock);
    page.newTaskButton()->click();
    // The pointer turns null when the sheet is deleted, which is how the end of the test knows
    // that the sheet is gone and not just hidden.
    QPointer<NewTodoSheet> sheet = page.newTaskSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->state().date(), page.controller().model().selectedDate()) << "opens on the selected day";
    // The input is set on the state and save() is called directly; the keys and buttons of the
    // sheet have their own test.
    sheet->state().setTitle(QStringLiteral("交房租"));
    sheet->save();
    drain(clock);
    ASSERT_TRUE(page.alert());
    EXPECT_EQ(page.alert()->parentWidget(), sheet.data()) << "the alert shows above the sheet";
    EXPECT_EQ(page.alert()->text(), "无法保存到提醒事项文件夹：磁盘已满或没有写入权限，请腾出空间或检查权限后重试。");
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->state().title(), "交房租") << "the sheet keeps its input";
    page.alert()->buttons().first()->click();
    drain(clock);

    // Nothing is typed again: the second attempt saves what the sheet kept from the first.
    store.status = ReminderAuthorizationStatus::fullAccess;
    sheet->save();
    drain(clock);
    // The closed sheet is deleted later through a posted event, which drain() does not deliver.
    // Without this line the pointer would not be null yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page.newTaskSheet());
    EXPECT_TRUE(sheet.isNull()) << "success closes the sheet";
    // The new task shows without a sync being pressed, and the page, which the sheet had covered,
    // accepts input again.
    EXPECT_EQ(page.taskList()->rows().size(), 1);
    EXPECT_TRUE(page.isEnabled());
}

// What the reminders folder tells about the page's own writes shows in the
// page's alert, at once (a restore) or later (the next occurrence of a
// completed repeating task); what it tells about another view's write
// stays with that view.
TEST_F(TodoPageViewTest, NoticesOfThePagesOwnWritesShowInItsAlert)
{
    store.reminders = {record("tasks/a", "写周报", QDate(2026, 3, 5)), record("tasks/b", "买菜", QDate(2026, 3, 5)),
                       record("tasks/c", "跑步", QDate(2026, 3, 5), true)};
    TodoPageView page(settings, store);
    ReminderProvider elsewhere(store); // another view over the same folder
    // Shows that the notice was really sent to the other view. Without it, a quiet page could just
    // mean that no notice was sent.
    QSignalSpy toldElsewhere(&elsewhere, &ReminderProvider::notice);
    page.resize(900, 800);
    page.show();
    drain(clock);
    ASSERT_EQ(page.controller().model().tasks().size(), 3);
    // Created after the first sync, so what it records comes from the writes below.
    QSignalSpy alerted(&page.controller(), &TodoPageController::errorMessageChanged);
    // A title that is not found is recorded as a failure and gives an empty task, so the lookup
    // can be used inside a call.
    const auto taskTitled = [&](const QString &title) {
        for (const auto &task : page.controller().model().tasks()) {
            if (task.title == title)
                return task;
        }
        ADD_FAILURE() << title.toStdString();
        return TodoTask();
    };

    const QString later = QStringLiteral("“写周报”已完成。它的重复规则在 10 年内没有下一次，因此没有新建下一次。");
    // This notice comes after the write has been answered, while writeNotice below comes with the
    // answer. The page has to show both kinds.
    store.followUpNotice = later;
    page.controller().toggleCompletion(taskTitled(QStringLiteral("写周报")));
    drain(clock);
    // The notice may have come during the drain already. QSignalSpy::wait() waits for a further
    // signal, so it is called just when none has been recorded.
    ASSERT_TRUE(!alerted.isEmpty() || alerted.wait(TestSupport::eventBoundMs));
    ASSERT_TRUE(page.alert());
    EXPECT_EQ(page.alert()->windowTitle(), "待办事项");
    EXPECT_EQ(page.alert()->text(), later);
    page.alert()->buttons().first()->click();
    drain(clock);
    EXPECT_EQ(page.controller().errorMessage(), std::nullopt);

    const QString atOnce = QStringLiteral("已恢复“跑步”。它的下一次已被改动，两项都保留，没有丢失任何内容。");
    // "跑步" is already done, so toggling it restores it, and the notice speaks of a restore.
    store.writeNotice = atOnce;
    // Closing the previous alert changed the message too. The spy is emptied so that the wait
    // below looks for the new notice.
    alerted.clear();
    page.controller().toggleCompletion(taskTitled(QStringLiteral("跑步")));
    drain(clock);
    ASSERT_TRUE(!alerted.isEmpty() || alerted.wait(TestSupport::eventBoundMs));
    ASSERT_TRUE(page.alert());
    EXPECT_EQ(page.alert()->text(), atOnce);
    page.alert()->buttons().first()->click();
    drain(clock);

    // Another view completes one: its notice is its own.
    const QString theirs = QStringLiteral("“买菜”已完成。它的重复规则在 10 年内没有下一次，因此没有新建下一次。");
    store.followUpNotice = theirs;
    alerted.clear();
    // The write goes through the other view's provider, over the store that the page also uses.
    ASSERT_TRUE(elsewhere.updateReminderCompletion(QStringLiteral("tasks/b"), true, false));
    ASSERT_TRUE(!toldElsewhere.isEmpty() || toldElsewhere.wait(TestSupport::eventBoundMs));
    drain(clock);
    EXPECT_EQ(toldElsewhere.count(), 1);
    EXPECT_EQ(toldElsewhere.first().first().toString(), theirs);
    EXPECT_TRUE(alerted.isEmpty());
    // A closed alert may still exist as an object, so a hidden one counts as none.
    EXPECT_TRUE(!page.alert() || !page.alert()->isVisible());
}

TEST_F(TodoPageViewTest, DateStripSelectsAndCentres)
{
    TodoPageView page(settings, store);
    page.resize(900, 800);
    page.show();
    drain(clock);
    TodoDateStripView *strip = page.dateStrip();
    const auto selected = strip->selectedDayID();
    ASSERT_TRUE(selected);
    // The search has no end check of its own: it relies on the selected day asserted above being
    // among the strip's days.
    int index = 0;
    while (!strip->days()[index].isSelected)
        ++index;
    EXPECT_DOUBLE_EQ(strip->scrollOffset(), strip->centredOffset(index)) << "a jump on first show";
    // The strip paints the cards in view and a few at the edges, not all of its days. The bound
    // grows with its width and not with the number of days.
    EXPECT_LE(strip->lastPaintedCardCount(), strip->width() / TodoDateStripView::pitch + 3);
    // The strip has one card for each day, so thirty days on is thirty cards on. The target is set
    // at once, while the offset follows as the clock moves.
    page.stepSelectedDate(30);
    EXPECT_DOUBLE_EQ(strip->scrollTarget(), strip->centredOffset(index + 30)) << "then a spring to the new day";
    // Two seconds of virtual time are enough for the spring to end exactly on its target.
    clock.advance(2);
    EXPECT_DOUBLE_EQ(strip->scrollOffset(), strip->centredOffset(index + 30));
}

TEST(TodoDateStripTest, TheWheelMovesAtMostAPageAndRestsOnACard)
{
    VirtualScheduler clock {true, shanghaiTime(2026, 3, 5, 10, 0)};
    TodoDateStripView strip(shanghaiCalendar());
    // The width of 640 is the page that the wheel may not exceed.
    strip.resize(640, int(TodoDateStripView::cardHeight));
    QList<TodoDayItem> days;
    // A year to each side of 5 March: 365 days before it, the day itself at index 365 and
    // selected, and 365 after. The counts run from 0 to 12 and repeat.
    for (int i = 0; i < 731; ++i)
        days.append({shanghaiCalendar().addDays(shanghaiTime(2026, 3, 5), i - 365), i % 13, i == 365});
    strip.show();
    strip.setDays(days);
    const double start = strip.scrollTarget();
    EXPECT_DOUBLE_EQ(start, strip.centredOffset(365));

    // A vertical wheel flung far: one page at most, then at rest on a card.
    const QPointF at(100, 30);
    // A wheel notch is 120 units, so this is fifty notches in one event. There is no pixel delta
    // and no scroll phase, as with a plain mouse wheel.
    QWheelEvent fling(at, strip.mapToGlobal(at), QPoint(), QPoint(0, -120 * 50), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&strip, &fling);
    // The target is compared, not the offset, because the strip has not moved yet. Resting on the
    // nearest card can add up to half a card's pitch to the page of 640.
    const double moved = strip.scrollTarget() - start;
    EXPECT_GT(moved, 0);
    EXPECT_LE(moved, 640 + TodoDateStripView::pitch / 2);
    // A target that is a whole multiple of the pitch puts the start of a card at the left edge.
    EXPECT_NEAR(std::fmod(strip.scrollTarget(), TodoDateStripView::pitch), 0, 1e-9);
    clock.advance(2);
    EXPECT_DOUBLE_EQ(strip.scrollOffset(), strip.scrollTarget());

    // A click selects the card under the pointer.
    std::optional<QDateTime> chosen;
    strip.setOnSelect([&](const QDateTime &d) { chosen = d; });
    // Asked after the strip has come to rest, since the card under a fixed point depends on the
    // offset.
    const int index = strip.cardAt(at);
    ASSERT_GE(index, 0);
    QTest::mouseClick(&strip, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    EXPECT_EQ(chosen, days[index].date);
}

// The search text keeps the dark scheme's colour when the scheme is forced
// before the page is first shown (the field's style sheet gave it a palette
// of its own when it was polished). In the light scheme's colour on the dark
// page (1.9:1) it is a fault the contrast check finds, even were the field
// to call its text quiet.
TEST_F(TodoPageViewTest, SearchTextOfTheOtherSchemeFailsTheContrastCheck)
{
    store.reminders = {record("tasks/a", "写周报", QDate(2026, 3, 5))};
    TodoPageView page(settings, store);
    // Set before the page is shown. The order matters, because the field is polished on first show
    // and the list has to correct its colour after that.
    KitEnvironment::of(&page).setColorScheme(ColorScheme::dark);
    page.resize(900, 800);
    page.show();
    drain(clock);
    QLineEdit *field = page.taskList()->searchField();
    field->setText(QStringLiteral("周报"));
    drain(clock);
    EXPECT_TRUE(LayoutCheck::clean(&page, {}, LayoutCheck::Schemes::asShown));

    // The field left with the light scheme's colours, as its style sheet's
    // palette once left it, no longer corrected by the list.
    field->removeEventFilter(page.taskList());
    // The light scheme's colour is taken by name and not resolved against the page, which would
    // give the dark scheme's and no fault to find.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, AppColor::textPrimary().light());
    field->setPalette(palette);
    // An invalid QVariant clears the property, so the first pass has no declaration and the second
    // calls the text quiet. Both must report the same field and its contrast.
    for (const QVariant &declared : {QVariant(), QVariant(true)}) {
        field->setProperty("quietText", declared);
        const std::string found = LayoutCheck::problems(&page).join(QLatin1Char('\n')).toStdString();
        EXPECT_THAT(found, ::testing::HasSubstr("QLineEdit#todoSearchField text \"周报\" "));
        EXPECT_THAT(found, ::testing::HasSubstr("contrast"));
    }
}

} // namespace

