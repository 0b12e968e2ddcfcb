#include "todo/panel/TodoListViews.h"
#include "todo/panel/TodoPanelChrome.h"
#include "todo/panel/TodoPanelLists.h"

#include "foundation/Scheduler.h"
#include "support/PaintedText.h"
#include "todo_panel_support.h"
#include "todo_support.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The completed flag has to be set before the conversion, because the preview item is made from
// the task as it stands at that moment. Each row is at 09:00, so rows differ by title, day and
// completion.
TodoSchedulePreviewItem row(const QString &title, QDate day, bool completed = false)
{
    TodoTask task = makeTask(title, day, 9, 0);
    task.isCompleted = completed;
    return TodoSchedulePreviewItem::from(task, shanghaiCalendar());
}

// Keeps the order of the items, so comparing the result checks sequence as well as membership.
QStringList titles(const QList<TodoSchedulePreviewItem> &items)
{
    QStringList list;
    for (const auto &item : items)
        list.append(item.title);
    return list;
}

TEST(TodoPanelLists, SearchMatchesTitlesAsTyped)
{
    // Two titles differ by one extra space, and one row that would match "milk" is completed, so
    // spacing and completion are both put to the test.
    const QList<TodoSchedulePreviewItem> items = {
        row(QStringLiteral("Buy Milk"), QDate(2026, 3, 2)),
        row(QStringLiteral("call  mom"), QDate(2026, 3, 2)),
        row(QStringLiteral("call mom"), QDate(2026, 3, 2)),
        row(QStringLiteral("买牛奶"), QDate(2026, 3, 2)),
        row(QStringLiteral("milk done"), QDate(2026, 3, 2), true),
    };
    // The query is matched without regard to case but is not trimmed: two spaces find "call  mom"
    // alone, rather than counting as an empty query that lets every pending row through.
    // Completion is filtered too, so "MILK" among pending rows gives "Buy Milk" and leaves out
    // "milk done".
    const struct {
        const char *query;
        bool completed;
        QStringList expected;
    } cases[] = {
        {"", false, {"Buy Milk", "call  mom", "call mom", "买牛奶"}},
        {"MILK", false, {"Buy Milk"}},
        {"milk", true, {"milk done"}},
        {"  ", false, {"call  mom"}},
        {"牛奶", false, {"买牛奶"}},
        {"nothing", false, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(titles(todoFilteredItems(items, c.completed, QString::fromUtf8(c.query))), c.expected) << c.query;
}

TEST(TodoPanelLists, GroupsAroundTheEndOfAWeek)
{
    const Calendar calendar = shanghaiCalendar();
    // Monday-first weeks; Sunday 8 March 2026 is the week's last day.
    const int monday = 2;
    // Days run from latest to earliest, the reverse of a calendar, and rows that share a group are
    // expected back in this same sequence.
    const QList<TodoSchedulePreviewItem> items = {
        row(QStringLiteral("next Tuesday"), QDate(2026, 3, 10)),
        row(QStringLiteral("tomorrow"), QDate(2026, 3, 9)),
        row(QStringLiteral("today"), QDate(2026, 3, 8)),
        row(QStringLiteral("yesterday"), QDate(2026, 3, 7)),
        row(QStringLiteral("week start"), QDate(2026, 3, 2)),
        row(QStringLiteral("last week"), QDate(2026, 3, 1)),
        row(QStringLiteral("last year"), QDate(2025, 6, 1)),
    };
    // With Monday first, the current week is 2 to 8 March. The 9th is already in the next week but
    // still counts as tomorrow, the 10th falls under later, and the 1st is one day too old for
    // this week.
    const auto groups = todoGroupedItems(items, shanghaiTime(2026, 3, 8, 22), calendar, monday);
    QStringList shape;
    for (const auto &g : groups)
        shape.append(g.title + QLatin1Char(':') + titles(g.items).join(QLatin1Char(',')));
    // Today and tomorrow take precedence over the week: the 8th is inside the current week yet
    // appears under 今天 alone. The week group comes after tomorrow although its rows here lie in
    // the past.
    EXPECT_EQ(shape, (QStringList {QStringLiteral("更早:last week,last year"), QStringLiteral("今天:today"),
                                   QStringLiteral("明天:tomorrow"), QStringLiteral("本周:yesterday,week start"),
                                   QStringLiteral("之后:next Tuesday")}));

    // Sunday-first weeks on a Wednesday: yesterday is this week, Sunday next.
    const auto sundayWeeks = todoGroupedItems({row(QStringLiteral("sun"), QDate(2026, 3, 1)),
                                               row(QStringLiteral("tue"), QDate(2026, 3, 3)),
                                               row(QStringLiteral("sat"), QDate(2026, 3, 7)),
                                               row(QStringLiteral("next sun"), QDate(2026, 3, 8))},
                                              shanghaiTime(2026, 3, 4, 8), calendar, 1);
    // Days without rows produce no group, so neither 今天 nor 明天 appears. The week is 1 to 7 March,
    // which puts three rows in it and leaves the 8th for later. The size is asserted first because
    // at(1) needs two groups.
    ASSERT_EQ(sundayWeeks.size(), 2);
    EXPECT_EQ(sundayWeeks.at(0).title, QStringLiteral("本周"));
    EXPECT_EQ(titles(sundayWeeks.at(0).items), (QStringList {"sun", "tue", "sat"}));
    EXPECT_EQ(sundayWeeks.at(1).title, QStringLiteral("之后"));
    // Adds up the groups of the first call: seven rows in and seven out means none was dropped or
    // put in two groups.
    int counted = 0;
    for (const auto &g : groups)
        counted += int(g.items.size());
    EXPECT_EQ(counted, items.size());
}

class TodoListViewsTest : public ::testing::Test {
protected:
    // The clock stands at 10:00 on Wednesday 4 March 2026 in Shanghai. As a fixture member it
    // exists before the views made in the test bodies and outlives them.
    VirtualScheduler scheduler {true, shanghaiTime(2026, 3, 4, 10)};
};

TEST_F(TodoListViewsTest, AllPageEmptyStatesCountsAndCompletion)
{
    QList<TodoSchedulePreviewItem> completed;
    // Holds the latest completion function, so the test decides when the action ends and whether
    // it worked. It must be declared before the view, whose callback captures it by reference.
    std::function<void(bool)> answer;
    const QList<TodoSchedulePreviewItem> items = {row(QStringLiteral("old"), QDate(2026, 2, 1)),
                                                  row(QStringLiteral("today"), QDate(2026, 3, 4)),
                                                  row(QStringLiteral("done"), QDate(2026, 3, 4), true)};
    TodoAllListView view(items, Qt::blue, [] {},
                         [&](const TodoSchedulePreviewItem &item, std::function<void(bool)> done) {
                             completed.append(item);
                             answer = std::move(done);
                         });
    view.setCalendar(shanghaiCalendar(), 2);
    view.resize(340, 480);
    // Only the two pending rows count; the completed one belongs to the other side of the status
    // switch.
    EXPECT_EQ(view.header()->subtitle(), QStringLiteral("2 项"));
    EXPECT_EQ(view.groupedItems().first().title, QStringLiteral("更早"));
    EXPECT_TRUE(view.emptyState()->isHidden());

    typeText(view.searchField(), QStringLiteral("zzz"));
    EXPECT_EQ(view.header()->subtitle(), QStringLiteral("0 项"));
    EXPECT_FALSE(view.emptyState()->isHidden());
    EXPECT_EQ(view.emptyState()->title(), QStringLiteral("暂无待办"));
    // The query "zzz" is still in force, so the completed row does not match either and the count
    // stays at zero. The empty text changes with the switch, not with the query.
    view.setShowsCompleted(true);
    EXPECT_EQ(view.emptyState()->title(), QStringLiteral("暂无已完成事项"));
    EXPECT_EQ(view.header()->subtitle(), QStringLiteral("0 项"));

    view.setQuery(QString());
    EXPECT_EQ(view.header()->subtitle(), QStringLiteral("1 项"));
    // A completed row cannot be completed again.
    QTest::mouseClick(view.canvas(), Qt::LeftButton, {},
                      view.canvas()->completeButtonRect(items.at(2).id).center().toPoint());
    EXPECT_TRUE(completed.isEmpty());

    // The status switch, pressed on the other segment.
    QTest::mouseClick(view.statusControl(), Qt::LeftButton, {},
                      view.statusControl()->segmentRect(false).center().toPoint());
    EXPECT_FALSE(view.showsCompleted());
    QTest::mouseClick(view.canvas(), Qt::LeftButton, {},
                      view.canvas()->completeButtonRect(items.at(0).id).center().toPoint());
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(completed.first().id, items.at(0).id);
    EXPECT_EQ(view.header()->subtitle(), QStringLiteral("2 项")); // the rows are the store's, not the click's
    // A second click while the completion runs starts none.
    QTest::mouseClick(view.canvas(), Qt::LeftButton, {},
                      view.canvas()->completeButtonRect(items.at(0).id).center().toPoint());
    EXPECT_EQ(completed.size(), 1);
    // Not written: the row says so, for a while; then it can be tried again.
    ASSERT_TRUE(answer);
    // Reports failure, which also ends the running state that blocked the second click.
    answer(false);
    EXPECT_EQ(view.canvas()->failureNoteRow(), items.at(0).id);
    // Goes slightly past the note's duration, so the check does not sit exactly on the moment it
    // expires.
    scheduler.advance(todoCompletionFailedNoteDuration + 0.1);
    EXPECT_EQ(view.canvas()->failureNoteRow(), std::nullopt);
    QTest::mouseClick(view.canvas(), Qt::LeftButton, {},
                      view.canvas()->completeButtonRect(items.at(0).id).center().toPoint());
    // Three clicks landed on this pending row, but the one made while the completion was running
    // did not count, which leaves two.
    EXPECT_EQ(completed.size(), 2);

    // The store's list with the to-do completed: it leaves the pending rows.
    QList<TodoSchedulePreviewItem> after = items;
    // QList shares its data until written to, so this write gives "after" its own copy and "items"
    // keeps the pending row.
    after[0].isCompleted = true;
    view.setItems(after);
    EXPECT_EQ(view.header()->subtitle(), QStringLiteral("1 项"));
    // A row that is not listed has no button area, so its rectangle is empty.
    EXPECT_TRUE(view.canvas()->completeButtonRect(items.at(0).id).isEmpty());
}

// 全部待办's search shows, in this order: the magnifying glass, its title
// "搜索" (rounded 10.5 semibold, white 0.38) and the field with its
// placeholder "搜索待办", side by side on one line.
TEST_F(TodoListViewsTest, TheSearchShowsItsSymbolTitleAndField)
{
    TodoAllListView view({row(QStringLiteral("today"), QDate(2026, 3, 4))}, Qt::blue, [] {},
                         [](const TodoSchedulePreviewItem &, std::function<void(bool)>) {});
    view.resize(340, 480);
    // The view is shown and events are processed first, so that the layout has settled before
    // positions are read.
    view.show();
    QApplication::processEvents();
    QLineEdit *field = view.searchField();
    const QRect fieldRect(field->mapTo(&view, QPoint(0, 0)), field->size());
    const PaintedPicture picture = PaintedText::record(&view);
    const PaintedTextRun *title = nullptr;
    for (const PaintedTextRun &run : picture.runs) {
        // The whole text must be equal; a search for a part would also hit the placeholder, which
        // begins with the same two characters. The pointer refers into picture.runs and is valid
        // while the picture lives.
        if (run.text == QStringLiteral("搜索"))
            title = &run;
    }
    ASSERT_TRUE(title) << "the title 搜索 is not drawn";
    const QFont expected = TodoPanelStyle::font(10.5, QFont::DemiBold);
    EXPECT_EQ(title->font.pointSizeF(), expected.pointSizeF());
    EXPECT_EQ(title->font.family(), expected.family());
    EXPECT_EQ(title->font.weight(), QFont::DemiBold);
    EXPECT_NEAR(title->color.alphaF(), 0.38, 0.01);
    EXPECT_LT(title->ink.right(), fieldRect.left()) << "the title runs into the field";
    // Together with the next check this says that the vertical spans of title and field overlap,
    // without demanding equal baselines.
    EXPECT_GT(title->ink.bottom(), fieldRect.top());
    EXPECT_LT(title->ink.top(), fieldRect.bottom()) << "the title is not on the field's line";
    EXPECT_EQ(field->placeholderText(), QStringLiteral("搜索待办"));
    // The symbol: ink left of the title, within the field's row.
    const QWidget *frame = field->parentWidget();
    // Taken from the field's parent and mapped to the view, because the recorded picture uses the
    // view's coordinates.
    const QRect row(frame->mapTo(&view, QPoint(0, 0)), frame->size());
    int symbolPixels = 0;
    for (int y = row.top(); y <= row.bottom(); ++y) {
        // Scans from 10 pixels inside the frame to just before the title. The picture without text
        // is used, so letters cannot be counted as the symbol.
        for (int x = row.left() + 10; x < int(title->ink.left()) - 1; ++x) {
            const QRgb pixel = picture.withoutText.pixel(x, y);
            if (qRed(pixel) > 60)
                ++symbolPixels;
        }
    }
    EXPECT_GT(symbolPixels, 10) << "no magnifying glass before the title";
}

TEST_F(TodoListViewsTest, CompletedRowsHideAtOnceRunOneActionAndComeBackOnFailure)
{
    const QList<TodoSchedulePreviewItem> items = {row(QStringLiteral("a"), QDate(2026, 3, 1), true),
                                                  row(QStringLiteral("b"), QDate(2026, 3, 2), true)};
    // One entry per started action, with its label and its completion function, kept open until
    // the test answers it.
    QList<std::pair<QString, std::function<void(bool)>>> running;
    // Makes a callback that records under the given name. The name is captured by value and points
    // to a string literal, so it stays valid after this lambda returns.
    auto action = [&](const char *name) {
        return [&running, name](const TodoSchedulePreviewItem &item, std::function<void(bool)> done) {
            running.append({QString::fromUtf8(name) + QLatin1Char(':') + item.title, std::move(done)});
        };
    };
    TodoCompletedListView view(items, Qt::blue, [] {}, action("restore"), action("delete"));
    view.resize(340, 400);
    view.show();
    EXPECT_EQ(view.header()->subtitle(), QStringLiteral("2 项"));

    TodoCompletedRow *a = view.row(items.at(0).id);
    a->restoreButton()->click();
    a->restoreButton()->click();
    // Calls the view directly, past the disabled buttons, so the view itself must refuse a second
    // action on an item that is still pending.
    view.perform(items.at(0), [&](const auto &, auto) { running.append({QStringLiteral("extra"), {}}); });
    ASSERT_EQ(running.size(), 1);
    EXPECT_EQ(running.first().first, QStringLiteral("restore:a"));
    // The row leaves the visible items before the action has answered.
    EXPECT_EQ(titles(view.visibleItems()), QStringList {QStringLiteral("b")});
    EXPECT_EQ(view.header()->subtitle(), QStringLiteral("1 项"));
    EXPECT_FALSE(a->restoreButton()->isEnabled());
    EXPECT_FALSE(a->deleteButton()->isEnabled());

    // Starts while the restore of "a" is still open: pending items are tracked one by one, so "b"
    // can run its own action. With both hidden, the empty state shows.
    view.row(items.at(1).id)->deleteButton()->click();
    ASSERT_EQ(running.size(), 2);
    EXPECT_FALSE(view.emptyState()->isHidden());

    running.at(0).second(false); // the restore failed: "a" comes back
    EXPECT_EQ(titles(view.visibleItems()), QStringList {QStringLiteral("a")});
    EXPECT_EQ(view.header()->subtitle(), QStringLiteral("1 项"));
    EXPECT_TRUE(a->restoreButton()->isEnabled());
    EXPECT_FALSE(view.isPending(items.at(0).id));
    running.at(0).second(true); // a second answer changes nothing
    EXPECT_EQ(titles(view.visibleItems()), QStringList {QStringLiteral("a")});
    // Success keeps "b" hidden even though the view has not been given a new list.
    running.at(1).second(true);
    EXPECT_EQ(titles(view.visibleItems()), QStringList {QStringLiteral("a")});
    // The visible items are right at once, but the row widgets are checked after 0.2 seconds of
    // virtual time.
    scheduler.advance(0.2);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(view.row(items.at(1).id)->isVisible());
}

TEST(TodoPanelChrome, ButtonFillsAndLabels)
{
    const QColor accent = QColor::fromRgbF(0.06f, 0.43f, 1.0f);
    using Size = TodoPanelButton::Size;
    EXPECT_NEAR(TodoPanelButton::fillColor(TodoPanelButtonRole::primary, accent, Size::regular, false).alphaF(), 0.72,
                0.005);
    // The last flag multiplies the alpha by another 0.72, so the regular primary button goes from
    // 0.72 to about 0.518.
    EXPECT_NEAR(TodoPanelButton::fillColor(TodoPanelButtonRole::primary, accent, Size::regular, true).alphaF(),
                0.72 * 0.72, 0.005);
    EXPECT_NEAR(TodoPanelButton::fillColor(TodoPanelButtonRole::danger, accent, Size::compact, false).alphaF(), 0.30,
                0.005);
    EXPECT_EQ(TodoPanelButton::fillColor(TodoPanelButtonRole::danger, accent, Size::regular, false).red(), 255);
    // The danger label has the same alpha at both sizes.
    for (Size size : {Size::regular, Size::compact})
        EXPECT_NEAR(TodoPanelButton::labelColor(TodoPanelButtonRole::danger, size).alphaF(), 0.76, 0.005);
    EXPECT_NEAR(TodoPanelButton::labelColor(TodoPanelButtonRole::primary, Size::regular).alphaF(), 0.95, 0.005);
    EXPECT_DOUBLE_EQ(TodoPanelButton::pressedScale(true), 0.98);
    EXPECT_NEAR(TodoPanelStyle::fieldOutlineColor(true, accent).alphaF(), 0.45, 0.005);
    EXPECT_NEAR(TodoPanelStyle::fieldOutlineColor(false, accent).alphaF(), 0.09, 0.005);
}

} // namespace
