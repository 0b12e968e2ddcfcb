/*
 * Drives a to-do creation sheet with typed keys and clicks and checks the draft it builds up and
 * hands to its save callback. Each test gets a fresh sheet whose callbacks count cancels and
 * collect saved drafts, so a save and a cancel can be told apart without a panel around the sheet.
 * Delayed work, such as moving the focus to the title or animating the calendar, runs when a test
 * advances the virtual scheduler. Focus checks need the sheet shown and its window active first.
 */
#include "todo/panel/TodoCalendarPopover.h"
#include "todo/panel/TodoCreateSheetView.h"
#include "todo/panel/TodoDateField.h"
#include "todo/panel/TodoSettingsControls.h"

#include "foundation/Scheduler.h"
#include "todo_panel_support.h"
#include "todo_support.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TodoCreateSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The draft starts from 15:00 on 2 March 2026. The callbacks write into this fixture and
        // leave the sheet in place, so one test can save or cancel several times.
        sheet = std::make_unique<TodoCreateSheetView>(
            TodoCardCreateDraft(shanghaiTime(2026, 3, 2, 15), shanghaiCalendar()), QColor(Qt::blue),
            [this] { ++cancels; }, [this](const TodoCardCreateDraft &d) { saved.append(d); }, shanghaiCalendar());
        sheet->resize(340, 460);
    }
    void showSheet()
    {
        // A widget has the focus only in an active window, and activation arrives as an event, so
        // the queue is run before any focus check.
        sheet->show();
        sheet->activateWindow();
        QApplication::processEvents();
    }

    // Declared before the sheet, so that it exists while the sheet is built and is destroyed after
    // it.
    VirtualScheduler scheduler {true, shanghaiTime(2026, 3, 2, 15)};
    std::unique_ptr<TodoCreateSheetView> sheet;
    int cancels = 0;
    QList<TodoCardCreateDraft> saved;
};

TEST_F(TodoCreateSheetTest, SaveNeedsAVisibleTitleAndHandsItOverUntrimmed)
{
    // Spaces, tabs, line breaks and the ideographic space U+3000 alone do not make a title. The
    // last row must be one that can be saved, since the click after the loop saves what it leaves
    // in the field.
    const struct {
        const char *title;
        bool enabled;
    } cases[] = {{"", false}, {"   ", false}, {"\t", false}, {"\n \r\n", false}, {"\u3000", false},
                 {"  买牛奶 ", true}, {"a", true}};
    for (const auto &c : cases) {
        sheet->titleField()->clear();
        typeText(sheet->titleField(), QString::fromUtf8(c.title));
        // keyClicks cannot type every control character: set what it could not.
        if (sheet->draft().title != QString::fromUtf8(c.title)) {
            sheet->titleField()->setText(QString::fromUtf8(c.title));
            // setText() does not emit textEdited, so the signal is sent by hand for the sheet to
            // take the text into its draft.
            emit sheet->titleField()->textEdited(QString::fromUtf8(c.title));
        }
        EXPECT_EQ(sheet->saveButton()->isEnabled(), c.enabled) << c.title;
    }
    sheet->saveButton()->click();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().title, QStringLiteral("a"));
    sheet->titleField()->setText(QStringLiteral("  买牛奶 "));
    emit sheet->titleField()->textEdited(QStringLiteral("  买牛奶 "));
    sheet->saveButton()->click();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved.last().title, QStringLiteral("  买牛奶 "));
    EXPECT_FALSE(saved.last().hasTime);
    // Though the draft was made from 15:00, its time is 09:00 on the same day, and it is filled in
    // even while hasTime is false.
    EXPECT_EQ(saved.last().time, shanghaiTime(2026, 3, 2, 9));
    sheet->cancelButton()->click();
    sheet->header()->closeButton()->click();
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(saved.size(), 2);
}

// Return or Enter in the title does nothing: nothing is saved or cancelled,
// the focus stays in the title and the typing goes on after it.
TEST_F(TodoCreateSheetTest, ReturnInTheTitleNeitherSavesNorMovesTheFocus)
{
    showSheet();
    scheduler.advance(TodoCreateSheetView::focusDelay);
    ASSERT_TRUE(sheet->titleField()->hasFocus());
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        for (const char *title : {"", "写周报"}) {
            SCOPED_TRACE(title);
            sheet->titleField()->clear();
            typeText(sheet->titleField(), QString::fromUtf8(title));
            QTest::keyClick(QApplication::focusWidget(), key);
            EXPECT_TRUE(saved.isEmpty()) << "Return saved";
            EXPECT_EQ(cancels, 0);
            EXPECT_TRUE(sheet->titleField()->hasFocus()) << "Return moved the focus";
            EXPECT_TRUE(sheet->isTitleFocused());
            // The keys go to whichever widget holds the focus, so the x lands in the title only if
            // the focus stayed there.
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
            EXPECT_EQ(sheet->draft().title, QString::fromUtf8(title) + u'x');
        }
    }
}

TEST_F(TodoCreateSheetTest, FocusArrivesAfterTheDelayButNeverAfterClosing)
{
    showSheet();
    // 0.2 s is still too early and 0.25 s in total is enough, so the delay lies between the two.
    scheduler.advance(0.2);
    EXPECT_FALSE(sheet->titleField()->hasFocus());
    EXPECT_FALSE(sheet->isTitleFocused());
    scheduler.advance(0.05);
    EXPECT_TRUE(sheet->titleField()->hasFocus());
    EXPECT_TRUE(sheet->isTitleFocused());

    sheet->hide();
    sheet->titleField()->clearFocus();
    showSheet();
    // The sheet is hidden 0.1 s into the wait. The further second runs well past the delay and
    // shows that the pending focus was dropped.
    scheduler.advance(0.1);
    sheet->hide();
    scheduler.advance(1);
    EXPECT_FALSE(sheet->isTitleFocused());
}

TEST_F(TodoCreateSheetTest, TheTimeIsKeptWhileItsCheckBoxIsOff)
{
    showSheet();
    EXPECT_FALSE(sheet->timeEdit()->isVisible());
    EXPECT_TRUE(sheet->timePlaceholder()->isVisible());
    sheet->timeCheckBox()->click();
    EXPECT_TRUE(sheet->draft().hasTime);
    EXPECT_TRUE(sheet->timeEdit()->isVisible());
    EXPECT_EQ(sheet->timeEdit()->time(), QTime(9, 0));
    sheet->timeEdit()->setTime(QTime(18, 45));
    EXPECT_EQ(sheet->draft().time, shanghaiTime(2026, 3, 2, 18, 45));
    // Unticking hides the editor and clears hasTime but leaves 18:45 in the draft, so ticking
    // again brings that back instead of 09:00.
    sheet->timeCheckBox()->click();
    EXPECT_FALSE(sheet->draft().hasTime);
    EXPECT_FALSE(sheet->timeEdit()->isVisible());
    EXPECT_TRUE(sheet->timePlaceholder()->isVisible());
    EXPECT_EQ(sheet->draft().time, shanghaiTime(2026, 3, 2, 18, 45));
    sheet->timeCheckBox()->click();
    EXPECT_EQ(sheet->timeEdit()->time(), QTime(18, 45));
}

TEST_F(TodoCreateSheetTest, TheCalendarStaysOpenWhileOtherControlsAreUsedAndAPickClosesIt)
{
    showSheet();
    sheet->dateField()->chevronButton()->click();
    EXPECT_TRUE(sheet->isDateCalendarPresented());
    TodoDarkCalendarPopover *popover = sheet->calendarPopover();
    EXPECT_TRUE(popover->isVisible());
    scheduler.advance(1);
    EXPECT_DOUBLE_EQ(popover->presentation(), 1);

    sheet->titleField()->setFocus();
    typeText(sheet->titleField(), QStringLiteral("x"));
    sheet->reminderCheckBox()->click();
    sheet->timeCheckBox()->click();
    EXPECT_TRUE(sheet->isDateCalendarPresented());
    EXPECT_TRUE(popover->isVisible());

    // Finds the field's day in the grid. The bound on index stops the search at the last cell, so
    // at() does not run past the end. Three cells on from 2 March is 5 March.
    const auto days = popover->calendarDays();
    int index = 0;
    while (sheet->dateField()->date() != days.at(index).date && index < days.size() - 1)
        ++index;
    QTest::mouseClick(popover, Qt::LeftButton, {}, popover->dayRect(index + 3).center().toPoint());
    // The sheet's flag drops with the click, while the popover is given 0.3 s of scheduler time to
    // vanish.
    EXPECT_FALSE(sheet->isDateCalendarPresented());
    EXPECT_EQ(sheet->draft().date, shanghaiTime(2026, 3, 5));
    EXPECT_EQ(sheet->dateField()->dateText(), QStringLiteral("2026/03/05"));
    EXPECT_EQ(sheet->dateField()->chevronButton()->symbol(), QStringLiteral("chevron.down"));
    scheduler.advance(0.3);
    EXPECT_FALSE(popover->isVisible());
}

TEST_F(TodoCreateSheetTest, PickersListOptionsInDeclarationOrder)
{
    auto titles = [](TodoInlinePicker *picker) {
        std::unique_ptr<QMenu> menu(picker->face()->buildMenu());
        QStringList list;
        for (QAction *a : menu->actions())
            list.append(a->text());
        return list;
    };
    EXPECT_EQ(titles(sheet->categoryPicker()), (QStringList {QStringLiteral("无"), QStringLiteral("工作"),
                                                              QStringLiteral("生活"), QStringLiteral("学习"),
                                                              QStringLiteral("重要")}));
    EXPECT_EQ(titles(sheet->priorityPicker()),
              (QStringList {QStringLiteral("普通"), QStringLiteral("重要"), QStringLiteral("紧急")}));
    std::unique_ptr<QMenu> menu(sheet->priorityPicker()->face()->buildMenu());
    menu->actions().at(2)->trigger();
    EXPECT_EQ(sheet->draft().priority, TodoPriority::urgent);
    std::unique_ptr<QMenu> categories(sheet->categoryPicker()->face()->buildMenu());
    // Index 3 is 学习, because 无 takes index 0 ahead of the real categories.
    categories->actions().at(3)->trigger();
    EXPECT_EQ(sheet->draft().category, TodoCategory::study);
    EXPECT_EQ(sheet->categoryPicker()->face()->faceText(), QStringLiteral("学习"));
    typeText(sheet->notesField(), QStringLiteral("带上电脑"));
    EXPECT_EQ(sheet->draft().note, QStringLiteral("带上电脑"));
}

} // namespace
