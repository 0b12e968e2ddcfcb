#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "core/settings/IslandSettings.h"
#include "foundation/UserDefaults.h"
#include "kit/AppButton.h"
#include "kit/AppSwitch.h"
#include "kit/settings/SettingsMenuPicker.h"
#include "kit/settings/SettingsRow.h"
#include "platform/linux/ICalReminderStore.h"
#include "platform/x11_test_support.h"
#include "support/TestSupport.h"
#include "todo/TodoCardSettings.h"
#include "todo/page/NewTodoSheet.h"
#include "todo/page/TodoPageController.h"
#include "todo/page/TodoPageView.h"
#include "todo/page/TodoSettingsSheet.h"
#include "todo/page/TodoTaskListView.h"
#include "support/LayoutCheck.h"
#include "platform/testing/FakeLoginItemService.h"

// The to-do page on a real X server, driven by xdotool, over a temporary
// reminders folder read and written as iCalendar files.
namespace {

// Blocks without running the widgets' event loop, so what xdotool sends is handled only in a later
// wait. A program that cannot start, runs past the bound or exits with another code than 0 gives
// false. The callers here ignore the result, so such a failure shows up as a timeout in the wait
// that follows.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(TestSupport::eventBoundMs) && process.exitCode() == 0;
}

bool hasXdotool()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

void clickAt(QWidget *widget, QPoint local)
{
    // The pointer is placed in screen coordinates, so the widget must already be at its final
    // place. Move and click go in one xdotool call, where --sync holds the click back until the
    // pointer has arrived.
    const QPoint p = widget->mapToGlobal(local);
    run("xdotool", {"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click", "1"});
}

void clickCentre(QWidget *widget)
{
    clickAt(widget, widget->rect().center());
}

// Searches subfolders too, because the task files lie below the root. The order of the result is
// not defined, so take first() only when there is a single file.
QStringList icsFiles(const QString &root)
{
    QStringList files;
    QDirIterator it(root, {QStringLiteral("*.ics")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// GoogleTest builds a new fixture object for each test, so neither the files nor these settings
// carry over. UserDefaults::standard() is outside the fixture: a test that changes it has to put
// the old value back.
class TodoPageX11Test : public ::testing::Test {
protected:
    // The order of these members matters: defaults takes its path from dir, and settings takes
    // defaults and loginItems. Destruction runs in reverse, so the temporary folder goes last.
    QTemporaryDir dir;
    QString root;
    UserDefaults defaults {dir.path() + "/defaults.json"};
    FakeLoginItemService loginItems;
    IslandSettings settings {defaults, loginItems};
    ICalReminderStore store;

    void SetUp() override
    {
        // A skip in SetUp returns from it at once and keeps the test body from running, so no page
        // is built without a root.
        if (!X11::isAvailable() || !hasXdotool())
            GTEST_SKIP() << "needs an X server and xdotool";
        root = dir.path() + "/reminders";
        QDir().mkpath(root + "/tasks");
        // Done before a test body constructs its page, so the page's first read is already of the
        // temporary folder.
        store.setRootPathOverride(root);
    }

    // The X server, the folder watcher and the reading threads answer in
    // real time here: waits for `done`.
    static bool settle(const std::function<bool()> &done, int timeoutMs = TestSupport::eventBoundMs)
    {
        // A timeout gives false instead of failing the test, so callers wrap it in ASSERT_TRUE or
        // hand back null.
        return x11test::waitFor(done, timeoutMs);
    }

    // Shows `page` and opens its 新建待办 sheet with a click, once its title
    // has the keyboard (null: it did not come).
    static NewTodoSheet *openNewTaskSheet(TodoPageView &page)
    {
        page.resize(900, 760);
        showManaged(page);
        // The first read of the folder has to end before the click, so the sheet does not open in
        // the middle of a sync.
        if (!settle([&] { return !page.controller().isSyncing(); }))
            return nullptr;
        clickCentre(page.newTaskButton());
        if (!settle([&] { return page.newTaskSheet() && page.newTaskSheet()->isVisible(); }))
            return nullptr;
        NewTodoSheet *sheet = page.newTaskSheet();
        // The && chain keeps the order and stops at the first wait that fails. Keyboard focus
        // comes last: xdotool types into whatever has the focus, so letters sent earlier would
        // miss the title.
        const bool ready = QTest::qWaitForWindowExposed(sheet, TestSupport::eventBoundMs)
                           && settle([&] { return x11test::isManaged(sheet->winId()); })
                           && x11test::windowManagerAnswered() && x11test::handledSentEvents()
                           && settle([&] { return sheet->titleField()->hasFocus(); });
        return ready ? sheet : nullptr;
    }
    // ASSERT macros need a function that returns void. A failure here marks the test as failed but
    // returns only from this function, and the caller carries on.
    static void showManaged(QWidget &window)
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::eventBoundMs));
        ASSERT_TRUE(x11test::waitFor([&] { return x11test::isManaged(window.winId()); }));
        x11test::roundTrip();
        QTest::qWait(100);
    }
};

// Follows one task from the sheet to its file, ticks it in the list, then lets a second task
// arrive from outside the page.
TEST_F(TodoPageX11Test, SavesCompletesAndSeesOutsideFiles)
{
    TodoPageView page(settings, store);
    NewTodoSheet *sheet = openNewTaskSheet(page);
    ASSERT_TRUE(sheet);
    run("xdotool", {"type", "--delay", "20", "Pay rent"});
    ASSERT_TRUE(settle([&] { return sheet->state().title() == "Pay rent"; }));
    // Sets the category directly, without opening the menu. Entry 2 must come out as "#生活" in the
    // file below.
    sheet->categoryPicker()->choose(2); // 生活
    clickCentre(sheet->alarmSwitch());
    // The alarm has to be in the state before Return is sent, or the task could be saved without
    // its VALARM.
    ASSERT_TRUE(settle([&] { return sheet->state().hasAlarm(); }));
    run("xdotool", {"key", "Return"});
    // Still valid here although Return has been sent, because no events have run since. The wait
    // below needs both signs: the page has let go of the sheet, and the sheet object has been
    // destroyed.
    QPointer<NewTodoSheet> closing = sheet;
    ASSERT_TRUE(settle([&] { return !page.newTaskSheet() && !closing; })) << "a saved task closes the sheet";

    // Listed once, right after the sheet is gone, so the file must be written by then. The later
    // checks read the same path again and so rely on the task keeping its file.
    QStringList files = icsFiles(root);
    ASSERT_EQ(files.size(), 1);
    QByteArray ics = TestSupport::readFile(files.first());
    EXPECT_TRUE(ics.contains("SUMMARY:Pay rent"));
    EXPECT_TRUE(ics.contains("#生活")) << ics.toStdString();
    EXPECT_TRUE(ics.contains("DUE"));
    EXPECT_TRUE(ics.contains("BEGIN:VALARM"));
    ASSERT_TRUE(settle([&] { return page.taskList()->rows().size() == 1; }));

    // The circle's screen position is taken after this pause, so that a layout change right after
    // the row appears does not make the click miss.
    QTest::qWait(300);
    TodoTaskRowView *row = page.taskList()->rows().first();
    ASSERT_TRUE(row->isVisible());
    const QPoint circle = row->mapToGlobal(row->circleRect().center().toPoint());
    // Moving and clicking are separate here, with event handling in between, so the row can react
    // to the pointer before the press.
    run("xdotool", {"mousemove", "--sync", QString::number(circle.x()), QString::number(circle.y())});
    QTest::qWait(200);
    run("xdotool", {"click", "1"});
    const bool completed = settle([&] { return TestSupport::readFile(files.first()).contains("STATUS:COMPLETED"); });
    // The streamed values are evaluated only when the assertion fails.
    ASSERT_TRUE(completed) << page.controller().errorMessage().value_or("no message").toStdString() << ' '
                           << page.controller().model().tasks().first().isCompleted << ' '
                           << TestSupport::readFile(files.first()).toStdString();

    // todoman (or anyone) drops a file in: it shows up without pressing 同步.
    const QString today = QDate::currentDate().toString("yyyyMMdd");
    TestSupport::writeFile(root + "/tasks/outside.ics",
                           QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTODO\r\n"
                                          "UID:outside\r\nSUMMARY:From outside\r\nDUE;VALUE=DATE:%1\r\n"
                                          "STATUS:NEEDS-ACTION\r\nEND:VTODO\r\nEND:VCALENDAR\r\n")
                               .arg(today)
                               .toUtf8());
    // No sync is asked for, so this passes only if the page notices the new file itself. It looks
    // in the model rather than the rows, so what the list chooses to show plays no part.
    ASSERT_TRUE(settle(
        [&] {
            for (const TodoTask &t : page.controller().model().tasks()) {
                if (t.title == "From outside")
                    return true;
            }
            return false;
        }, TestSupport::eventBoundMs));
}

// 新建待办's title keeps the keyboard across its 分组 and 优先级 pickers:
// "abc", a pick (or Escape in the menu), "d": the title reads "abcd", and so
// on after each; the picks are the sheet's.
TEST_F(TodoPageX11Test, TheNewTaskTitleTypesOnAfterItsPickers)
{
    TodoPageView page(settings, store);
    NewTodoSheet *sheet = openNewTaskSheet(page);
    ASSERT_TRUE(sheet);
    // The title's hasFocus() is Qt's own view. This asks for the X input focus as well, which
    // decides where typed keys go.
    ASSERT_TRUE(settle([&] { return x11test::hasInputFocus(sheet->winId()); }));
    run("xdotool", {"type", "--delay", "20", "abc"});
    ASSERT_TRUE(settle([&] { return sheet->state().title() == "abc"; }));

    struct Case {
        const char *what;
        SettingsMenuPicker *picker;
        // Used as an index into both the menu's actions and the picker's entries(), so the two
        // must line up one to one.
        int pick; // -1: Escape
    };
    // The order matters: by the Escape case, 优先级 already holds entry 2 from the first case, and
    // Escape must leave that pick alone.
    const QList<Case> cases = {
        {"a pick in 优先级", sheet->priorityPicker(), 2},
        {"a pick in 分组", sheet->categoryPicker(), 1},
        {"Escape in 优先级's menu", sheet->priorityPicker(), -1},
    };
    // Grows by one letter per case: "abcd", "abcde", "abcdef".
    QString expected = QStringLiteral("abc");
    char letter = 'd';
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = c.picker->current();
        clickCentre(c.picker);
        QMenu *menu = nullptr;
        // The popup is null until the menu is up. Waiting for its window to be exposed as well
        // keeps the click from going to a place where nothing is drawn yet.
        ASSERT_TRUE(settle([&] {
            menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            return menu && menu->isVisible() && menu->windowHandle() && menu->windowHandle()->isExposed();
        })) << "the menu opens";
        // Closing may hide the menu or delete it. The guarded pointer lets the wait below accept
        // either without touching a dead object.
        QPointer<QMenu> open = menu;
        if (c.pick < 0) {
            run("xdotool", {"key", "Escape"});
        } else {
            // value() gives null for an index out of range, so a menu that is too short stops at
            // the assertion.
            QAction *action = menu->actions().value(c.pick);
            ASSERT_TRUE(action);
            clickAt(menu, menu->actionGeometry(action).center());
        }
        ASSERT_TRUE(settle([&] { return !open || !open->isVisible(); })) << "the menu closes";
        if (c.pick < 0)
            EXPECT_EQ(c.picker->current(), before);
        else
            EXPECT_EQ(c.picker->current(), c.picker->entries().value(c.pick).value);
        ASSERT_TRUE(x11test::handledSentEvents());
        run("xdotool", {"type", "--delay", "20", QString(QChar(letter))});
        expected += QChar(letter++);
        EXPECT_TRUE(settle([&] { return sheet->state().title() == expected; }))
            << "the title reads " << sheet->state().title().toStdString() << "; the focus is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        // A matching title is not enough: the cursor must also stand after the last letter, at 4
        // for "abcd", or the next letter would land elsewhere.
        EXPECT_EQ(sheet->titleField()->cursorPosition(), expected.size());
    }
}

// Flips one switch in the settings sheet and expects the change in a separate storage object and
// in the standard defaults, without closing the sheet first.
TEST_F(TodoPageX11Test, SettingsSheetWritesThrough)
{
    TodoPageView page(settings, store);
    page.resize(900, 760);
    showManaged(page);
    settings.home().setShowTodoModule(true);
    clickCentre(page.settingsButton());
    ASSERT_TRUE(settle([&] { return page.settingsSheet() && page.settingsSheet()->isVisible(); }));
    TodoSettingsSheet *sheet = page.settingsSheet();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, TestSupport::eventBoundMs));
    ASSERT_TRUE(settle([&] { return x11test::isManaged(sheet->winId()); }));
    ASSERT_TRUE(x11test::windowManagerAnswered());
    ASSERT_TRUE(x11test::handledSentEvents());
    TodoCardSettingsStorage second;
    // The test compares against the value it finds, so it works from either state and can restore
    // it at the end.
    const bool before = second.useCompactMode();
    AppSettingsToggleRow *compact = sheet->toggleRow(QStringLiteral("紧凑模式"));
    ASSERT_TRUE(compact);
    QWidget *toggle = compact->accessory();
    auto *scroll = sheet->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    // The switch may lie outside the scrolled view, and a click by screen position would then hit
    // something else.
    scroll->ensureWidgetVisible(toggle);
    ASSERT_TRUE(x11test::handledSentEvents());
    clickCentre(toggle);
    ASSERT_TRUE(settle([&] { return second.useCompactMode() != before; }));
    EXPECT_EQ(UserDefaults::standard().boolValue("todo.card.useCompactMode"), !before);
    // Has to follow the check of the stored value above, since it writes the old value back.
    second.setUseCompactMode(before);
    run("xdotool", {"key", "Return"});
    ASSERT_TRUE(settle([&] { return !page.settingsSheet(); })) << "Return closes the sheet";
    EXPECT_FALSE(page.controller().isShowingSettings());
}

// The list reorders when a task is ticked (pending first); a second click at
// the same place must reach the task drawn there, not the one that moved in.
TEST_F(TodoPageX11Test, RowsKeepTheirPlacesUnderAStillPointer)
{
    const QString today = QDate::currentDate().toString("yyyyMMdd");
    // The file is named after the UID, which is how completed() finds it again. With time "090000"
    // the due line ends in T090000, nine o'clock local time.
    const auto writeTask = [&](const QString &uid, const QString &title, const QString &time) {
        TestSupport::writeFile(root + "/tasks/" + uid + ".ics",
                               QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
                                              "BEGIN:VTODO\r\nUID:%1\r\nSUMMARY:%2\r\nDUE:%3T%4\r\n"
                                              "STATUS:NEEDS-ACTION\r\nEND:VTODO\r\nEND:VCALENDAR\r\n")
                                   .arg(uid, title, today, time)
                                   .toUtf8());
    };
    // Both files exist before the page is built. They are due at 9:00 and 10:00 on the same day,
    // which gives the starting order First, Second.
    writeTask("first", "First", "090000");
    writeTask("second", "Second", "100000");
    const auto completed = [&](const QString &uid) {
        return TestSupport::readFile(root + "/tasks/" + uid + ".ics").contains("STATUS:COMPLETED");
    };
    TodoPageView page(settings, store);
    page.resize(900, 760);
    showManaged(page);
    TodoTaskListView *list = page.taskList();
    // The page has read the folder before the first click.
    ASSERT_TRUE(settle([&] { return list->rows().size() == 2 && !page.controller().isSyncing(); }, TestSupport::eventBoundMs));
    const auto titles = [&] {
        QStringList shown;
        for (const TodoTaskRowView *row : list->rows())
            shown << row->task().title;
        return shown;
    };
    ASSERT_EQ(titles(), (QStringList{"First", "Second"}));
    // The task drawn under the pointer.
    const auto underPointer = [&]() -> QString {
        // widgetAt() gives the innermost widget, so this climbs the parents until it meets a row.
        // Away from the rows the result is an empty string.
        for (QWidget *w = QApplication::widgetAt(QCursor::pos()); w; w = w->parentWidget()) {
            if (auto *row = qobject_cast<TodoTaskRowView *>(w))
                return row->task().title;
        }
        return {};
    };
    // File, model and row do not change at the same moment, so one of them alone could match
    // halfway through. Asking for all of them means the next click meets a page at rest.
    const auto settled = [&](bool firstDone) {
        // rows() makes a new list at each call: one list for both ends.
        const QList<TodoTaskRowView *> rows = list->rows();
        return !page.controller().isSyncing() && page.controller().completingTaskIDs().isEmpty()
               && completed("first") == firstDone && rows.size() == 2
               && std::any_of(rows.cbegin(), rows.cend(), [&](const TodoTaskRowView *row) {
                      return row->task().title == "First" && row->task().isCompleted == firstDone;
                  });
    };

    TodoTaskRowView *first = list->rows().first();
    // Computed once. The next two clicks send no move, so the pointer stays at this point until
    // the test takes it away.
    const QPoint circle = first->mapToGlobal(first->circleRect().center().toPoint());
    run("xdotool", {"mousemove", "--sync", QString::number(circle.x()), QString::number(circle.y())});
    ASSERT_TRUE(settle([&] { return underPointer() == "First"; }, TestSupport::eventBoundMs));
    run("xdotool", {"click", "1"});
    // What the page shows when a wait below fails.
    const auto state = [&] {
        QStringList rows;
        for (const TodoTaskRowView *row : list->rows())
            rows << QStringLiteral("%1%2%3").arg(row->task().title, row->task().isCompleted ? " done" : "",
                                                  row->isCompleting() ? " completing" : "");
        return QStringLiteral("syncing %1, completing %2, first completed %3, second completed %4, rows %5, under "
                              "the pointer %6, pointer %7,%8, circle %9,%10")
            .arg(page.controller().isSyncing())
            .arg(page.controller().completingTaskIDs().size())
            .arg(completed("first"))
            .arg(completed("second"))
            .arg(rows.join(','), underPointer())
            .arg(QCursor::pos().x())
            .arg(QCursor::pos().y())
            .arg(circle.x())
            .arg(circle.y())
            .toStdString();
    };
    ASSERT_TRUE(settle([&] { return settled(true); }, TestSupport::eventBoundMs)) << state();
    EXPECT_EQ(underPointer(), "First") << "the ticked row stays under the pointer";
    EXPECT_TRUE(list->holdsRowPlaces());

    // Had the list reordered after the first tick, Second would now be at this place and would
    // take the click.
    run("xdotool", {"click", "1"});
    ASSERT_TRUE(settle([&] { return settled(false); }, TestSupport::eventBoundMs)) << "the second click reopens the same task: " << state();
    EXPECT_FALSE(completed("second")) << "the task that would have moved in stays untouched";

    // First must end up completed for the last step: with both tasks pending, the order would be
    // First, Second with or without the hold.
    run("xdotool", {"click", "1"});
    ASSERT_TRUE(settle([&] { return settled(true); }, TestSupport::eventBoundMs)) << "the third click completes it again: " << state();
    EXPECT_EQ(titles(), (QStringList{"First", "Second"})) << "held while the pointer rests";
    // A point near the top edge in the middle of the page, (450, 20) at a width of 900, away from
    // the rows.
    const QPoint away = page.mapToGlobal(QPoint(page.width() / 2, 20));
    run("xdotool", {"mousemove", "--sync", QString::number(away.x()), QString::number(away.y())});
    // Once the hold ends, the pending Second comes before the completed First.
    ASSERT_TRUE(settle([&] { return titles() == QStringList{"Second", "First"}; }, TestSupport::eventBoundMs))
        << "leaving the rows puts them in order";
    EXPECT_FALSE(list->holdsRowPlaces());
    EXPECT_FALSE(completed("second"));
}

} // namespace
