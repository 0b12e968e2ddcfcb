// A task row's completion moving to its new look on the virtual clock.
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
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

// A day of 300 tasks in a scroll area: the rows in view come at once, the
// others over later frames; a row scrolled to before its frame is built
// as it comes into view; every row stands in its own place and takes the
// click on its circle.
TEST(TodoTaskListBuilding, ALongDayBuildsWhatIsInViewFirst)
{
    VirtualScheduler clock {true, shanghaiTime(2026, 3, 5, 10, 0)};
    QList<TodoTask> day;
    for (int i = 0; i < 300; ++i)
        day.append(makeTask(QStringLiteral("任务 %1").arg(i), QDate(2026, 3, 5), i % 2 ? 9 : -1));
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *list = new TodoTaskListView(shanghaiCalendar());
    area.setWidget(list);
    area.resize(600, 500);
    area.show();
    QList<QUuid> toggled;
    list->setOnToggleCompletion([&](const TodoTask &task) { toggled.append(task.id); });
    list->setDay(day, {});
    QApplication::processEvents();

    const auto rowOf = [&](const QUuid &id) -> TodoTaskRowView * {
        for (TodoTaskRowView *row : list->rows()) {
            if (row->task().id == id)
                return row;
        }
        return nullptr;
    };
    const auto shownInView = [&](TodoTaskRowView *row) {
        const QRect r(row->mapTo(area.viewport(), QPoint(0, 0)), row->size());
        return row->isVisible() && area.viewport()->rect().intersects(r);
    };
    // What the view shows is there before any frame; not the whole day.
    const qsizetype first = list->rows().size();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 40) << "only the rows in view and near it";
    EXPECT_TRUE(list->isBuildingRows());
    ASSERT_TRUE(rowOf(day.first().id));
    EXPECT_TRUE(shownInView(rowOf(day.first().id)));
    EXPECT_GT(area.verticalScrollBar()->maximum(), 300 * 50 - 500) << "the list is as high as all its rows";

    // Straight to the end: the last rows are built as they come into view.
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    QApplication::processEvents();
    TodoTaskRowView *last = rowOf(day.last().id);
    ASSERT_TRUE(last) << "the rows scrolled to are built at once";
    EXPECT_TRUE(shownInView(last));

    // The rest over later frames, each frame a slice.
    int frames = 0;
    while (list->isBuildingRows() && frames < 600) {
        clock.advance(1.0 / 60);
        QApplication::processEvents();
        ++frames;
        EXPECT_LE(list->rows().size(), qsizetype(first) + 2 * 40 + frames * TodoTaskListView::rowsPerSlice);
    }
    EXPECT_GT(frames, 1) << "built over several frames";
    ASSERT_EQ(list->rows().size(), day.size());
    int top = 0;
    for (int i = 0; i < day.size(); ++i) {
        TodoTaskRowView *row = list->rows().at(i);
        EXPECT_EQ(row->task().id, day.at(i).id) << i;
        EXPECT_EQ(row->geometry(), QRect(0, top, list->width(), row->sizeHint().height())) << i;
        top += row->sizeHint().height();
    }

    // A row built on a later frame takes the click on its circle.
    TodoTaskRowView *middle = rowOf(day.at(150).id);
    area.ensureWidgetVisible(middle);
    QApplication::processEvents();
    QTest::mouseClick(middle, Qt::LeftButton, {}, middle->circleRect().center().toPoint());
    EXPECT_EQ(toggled, QList<QUuid>{day.at(150).id});
}

} // namespace
