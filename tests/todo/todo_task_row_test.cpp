// A task row's completion moving to its new look on the virtual clock.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/AnimatedValue.h"
#include "foundation/Scheduler.h"
#include "kit/AppMotion.h"
#include "platform/testing/FakeAccessibilityPreferences.h"
#include "todo/page/TodoTaskListView.h"
#include "todo/todo_support.h"

namespace {

class TodoTaskRowMotionTest : public ::testing::Test {
protected:
    VirtualScheduler clock {true, shanghaiTime(2026, 3, 5, 10, 0)};
    FakeAccessibilityPreferences accessibility;
    TodoTaskListView list {shanghaiCalendar()};
    TodoTask task = makeTask(QStringLiteral("写周报"), QDate(2026, 3, 5), 9);
    TodoTask other = makeTask(QStringLiteral("买菜"), QDate(2026, 3, 5));

    void SetUp() override
    {
        list.resize(600, 400);
        list.show();
        list.setDay({task, other}, {});
    }
    void complete(bool done)
    {
        task.isCompleted = done;
        list.setDay({task, other}, {});
    }
};

TEST_F(TodoTaskRowMotionTest, CompletionMovesWithTheQuickSpringInTheSameRow)
{
    TodoTaskRowView *row = list.rows().first();
    EXPECT_EQ(row->completionProgress(), 0);

    // Saving: the spinner, then the completed task in the same row.
    list.setDay({task, other}, {task.id});
    ASSERT_EQ(list.rows().first(), row);
    EXPECT_TRUE(row->isCompleting());
    EXPECT_EQ(row->completionProgress(), 0);
    complete(true);
    ASSERT_EQ(list.rows().first(), row) << "a row is kept by its task's id";
    EXPECT_FALSE(row->isCompleting());
    EXPECT_EQ(row->completionValue()->lastAnimation(), AppMotion::quick());
    EXPECT_EQ(row->completionProgress(), 0);
    clock.advance(0.06);
    EXPECT_GT(row->completionProgress(), 0);
    EXPECT_LT(row->completionProgress(), 1);
    clock.advance(1);
    EXPECT_EQ(row->completionProgress(), 1);
    EXPECT_FALSE(row->completionValue()->isAnimating());

    // Reopened: back the same way.
    complete(false);
    clock.advance(0.06);
    EXPECT_GT(row->completionProgress(), 0);
    EXPECT_LT(row->completionProgress(), 1);
    clock.advance(1);
    EXPECT_EQ(row->completionProgress(), 0);

    // A click on the circle hands on the task as it is now.
    QList<TodoTask> toggled;
    list.setOnToggleCompletion([&](const TodoTask &t) { toggled << t; });
    complete(true);
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->circleRect().center().toPoint());
    ASSERT_EQ(toggled.size(), 1);
    EXPECT_TRUE(toggled.first().isCompleted);
}

TEST_F(TodoTaskRowMotionTest, NoMotionUnderReduceMotionOrForRowsBuiltCompleted)
{
    accessibility.setReduceMotion(true);
    TodoTaskRowView *row = list.rows().first();
    complete(true);
    EXPECT_EQ(row->completionProgress(), 1);
    EXPECT_FALSE(row->completionValue()->isAnimating());

    // Another day's completed task is drawn completed from the start.
    accessibility.setReduceMotion(false);
    TodoTask done = makeTask(QStringLiteral("跑步"), QDate(2026, 3, 6));
    done.isCompleted = true;
    list.setDay({done}, {});
    ASSERT_EQ(list.rows().size(), 1);
    EXPECT_EQ(list.rows().first()->completionProgress(), 1);
    EXPECT_FALSE(list.rows().first()->completionValue()->isAnimating());
}

} // namespace
