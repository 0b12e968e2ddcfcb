/*
 * Drives the to-do card's settings view and its controls, and the sort menu, by clicking buttons
 * and triggering menu actions. The view writes through one storage object while the tests read and
 * edit through a second one over the same defaults, so changes are checked in both directions.
 * Other tests cover values that are not among the options, the limits of the stepper, the order of
 * the close and open callbacks, and where picker titles may break.
 */
#include "todo/panel/TodoCardSettingsView.h"
#include "todo/panel/TodoSettingsControls.h"
#include "todo/panel/TodoSortMenuView.h"

#include "foundation/AnimatedValue.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "todo/TodoCardSettings.h"
#include "support/LayoutCheck.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// The order of the members matters: the defaults need the directory, both storages need the
// defaults, and the view needs its storage. Destruction runs the other way, so the view goes
// before what it points to.
class TodoCardSettingsViewTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    VirtualScheduler scheduler;
    UserDefaults defaults {dir.filePath("defaults.json")};
    TodoCardSettingsStorage storage {&defaults};
    // Shares the defaults with the view's storage. Reading here shows that a value really reached
    // the defaults, and writing here acts as an edit made elsewhere.
    TodoCardSettingsStorage other {&defaults};
    QStringList calls;
    std::unique_ptr<TodoCardSettingsView> view = std::make_unique<TodoCardSettingsView>(
        &storage, QColor(Qt::blue), [this] { calls.append(QStringLiteral("close")); },
        [this] { calls.append(QStringLiteral("open")); });

    // Builds the picker's menu and triggers an entry without showing it, so no popup has to be
    // handled. The caller owns the built menu, and the index must be within its actions.
    static void choose(TodoMenuPickerButton *face, int index)
    {
        std::unique_ptr<QMenu> menu(face->buildMenu());
        menu->actions().at(index)->trigger();
    }
};

TEST_F(TodoCardSettingsViewTest, EveryControlWritesItsKeyAndASecondStorageSeesIt)
{
    // Pairs each switch's title with the getter of the setting it should write, so a switch wired
    // to the wrong key fails.
    const struct {
        const char *title;
        std::function<bool(const TodoCardSettingsStorage &)> read;
    } toggles[] = {
        {"显示日期选择器", [](const auto &s) { return s.showDateSelector(); }},
        {"显示时间", [](const auto &s) { return s.showTime(); }},
        {"显示标签", [](const auto &s) { return s.showCategory(); }},
        {"显示已完成事项", [](const auto &s) { return s.showCompleted(); }},
        {"边缘光", [](const auto &s) { return s.showEdgeGlow(); }},
        {"紧凑模式", [](const auto &s) { return s.useCompactMode(); }},
        {"显示提醒标识", [](const auto &s) { return s.showReminderBadge(); }},
    };
    for (const auto &t : toggles) {
        TodoSettingsToggle *toggle = view->toggle(QString::fromUtf8(t.title));
        ASSERT_NE(toggle, nullptr) << t.title;
        // The starting value is read rather than assumed, so the test holds whatever the default
        // is.
        const bool before = t.read(other);
        EXPECT_EQ(toggle->isOn(), before) << t.title;
        toggle->switchButton()->click();
        EXPECT_EQ(t.read(other), !before) << t.title;
        EXPECT_EQ(toggle->switchButton()->knob().lastAnimation(), Animation::easeOut(0.14)) << t.title;
    }

    choose(view->defaultRangePicker()->face(), 2);
    EXPECT_EQ(other.defaultRangeRaw(), QStringLiteral("week"));
    choose(view->sortModePicker()->face(), 2);
    EXPECT_EQ(other.sortModeRaw(), QStringLiteral("priority"));
    choose(view->highlightColorPicker()->face(), 3);
    EXPECT_EQ(other.highlightColorRaw(), QStringLiteral("green"));
    choose(view->dueSoonPicker()->face(), 3);
    EXPECT_EQ(other.dueSoonMinutes(), 60);
    view->maxVisibleStepper()->incrementButton()->click();
    EXPECT_EQ(other.maxVisibleItems(), 3);
}

TEST_F(TodoCardSettingsViewTest, FollowsEditsMadeElsewhere)
{
    // Nothing tells the view to refresh and no events are processed in between, so it has to
    // follow each edit at once.
    other.setShowTime(false);
    other.setSortModeRaw(QStringLiteral("createdAt"));
    other.setMaxVisibleItems(4);
    other.setDueSoonMinutes(30);
    EXPECT_FALSE(view->toggle(QStringLiteral("显示时间"))->isOn());
    EXPECT_EQ(view->sortModePicker()->face()->faceText(), QStringLiteral("按创建时间"));
    EXPECT_EQ(view->maxVisibleStepper()->labelText(), QStringLiteral("最大显示数量：4"));
    EXPECT_EQ(view->dueSoonPicker()->face()->faceText(), QStringLiteral("30 分钟"));
}

TEST_F(TodoCardSettingsViewTest, UnknownStoredValuesShowVerbatimWithoutACheckMark)
{
    // Neither "teal" nor 45 minutes is among the options. The stored value is shown as it is, no
    // entry is checked, and the checked index is -1 until a listed option is picked.
    other.setHighlightColorRaw(QStringLiteral("teal"));
    other.setDueSoonMinutes(45);
    TodoMenuPickerButton *color = view->highlightColorPicker()->face();
    EXPECT_EQ(color->faceText(), QStringLiteral("teal"));
    std::unique_ptr<QMenu> menu(color->buildMenu());
    for (QAction *action : menu->actions())
        EXPECT_FALSE(action->isChecked()) << action->text().toStdString();
    EXPECT_EQ(view->dueSoonPicker()->face()->faceText(), QStringLiteral("45 分钟"));
    EXPECT_EQ(view->dueSoonPicker()->face()->checkedIndex(), -1);
    choose(color, 1);
    EXPECT_EQ(other.highlightColorRaw(), QStringLiteral("purple"));
    EXPECT_EQ(color->checkedIndex(), 1);
}

TEST_F(TodoCardSettingsViewTest, StepperStaysWithinOneToFour)
{
    TodoCountStepper *stepper = view->maxVisibleStepper();
    EXPECT_EQ(stepper->labelText(), QStringLiteral("最大显示数量：2"));
    // Starting at 2, the first click reaches 1. The button is then disabled, and click() on a
    // disabled Qt button does nothing.
    for (int i = 0; i < 5; ++i)
        stepper->decrementButton()->click();
    EXPECT_EQ(other.maxVisibleItems(), 1);
    EXPECT_FALSE(stepper->decrementButton()->isEnabled());
    // From 1, three clicks reach 4 and the other three have no effect.
    for (int i = 0; i < 6; ++i)
        stepper->incrementButton()->click();
    EXPECT_EQ(other.maxVisibleItems(), 4);
    EXPECT_FALSE(stepper->incrementButton()->isEnabled());
    EXPECT_EQ(stepper->labelText(), QStringLiteral("最大显示数量：4"));
}

TEST_F(TodoCardSettingsViewTest, OpenFullSettingsClosesFirst)
{
    view->openFullSettingsButton()->click();
    // One click runs both callbacks, and the list keeps their order: close comes before open.
    EXPECT_EQ(calls, (QStringList {QStringLiteral("close"), QStringLiteral("open")}));
    view->header()->closeButton()->click();
    EXPECT_EQ(calls.last(), QStringLiteral("close"));
}

TEST(TodoSettingsControls, TitlesOfValues)
{
    const struct {
        int minutes;
        // Just 60 minutes is written as an hour; 120 stays in minutes.
        const char *text;
    } minutes[] = {{5, "5 分钟"}, {15, "15 分钟"}, {30, "30 分钟"}, {45, "45 分钟"}, {60, "1 小时"}, {120, "120 分钟"}};
    for (const auto &m : minutes)
        EXPECT_EQ(todoMinutesText(m.minutes), QString::fromUtf8(m.text));
    const auto ranges = todoRawOptions<TodoDefaultRange>();
    ASSERT_EQ(ranges.size(), 4);
    EXPECT_EQ(ranges.at(1).raw, QStringLiteral("selectedDate"));
    EXPECT_EQ(ranges.at(1).title, QStringLiteral("当前选中日期"));
    EXPECT_EQ(TodoRawPicker::selectedTitle(ranges, QStringLiteral("all")), QStringLiteral("全部"));
    // The raw value is matched with regard to case, so "All" finds no option and is returned
    // unchanged.
    EXPECT_EQ(TodoRawPicker::selectedTitle(ranges, QStringLiteral("All")), QStringLiteral("All"));
}

TEST(TodoSortMenu, NothingStoredMarksTimeAscAndEveryRowReportsItsMode)
{
    const TodoSortMode selected = TodoSortMenuView::selectedMode(QString());
    // An empty stored text and an unknown one both give ascending time.
    EXPECT_EQ(selected, TodoSortMode::timeAsc);
    EXPECT_EQ(TodoSortMenuView::selectedMode(QStringLiteral("bogus")), TodoSortMode::timeAsc);
    EXPECT_EQ(TodoSortMenuView::selectedMode(QStringLiteral("priority")), TodoSortMode::priority);
    QList<TodoSortMode> reported;
    int closes = 0;
    TodoSortMenuView view(selected, Qt::blue, [&](TodoSortMode mode) { reported.append(mode); }, [&] { ++closes; });
    ASSERT_EQ(view.rows().size(), 4);
    QStringList titles;
    for (TodoSortRow *row : view.rows()) {
        EXPECT_EQ(row->isSelected(), row->mode() == TodoSortMode::timeAsc);
        titles.append(row->text());
        row->click();
    }
    EXPECT_EQ(titles, (QStringList {QStringLiteral("按时间升序"), QStringLiteral("按时间降序"), QStringLiteral("按优先级"),
                                    QStringLiteral("按创建时间")}));
    EXPECT_EQ(reported, todoAllCases<TodoSortMode>());
    // Picking a mode does not call the close callback by itself.
    EXPECT_EQ(closes, 0);
}

// A picker's title beside its menu button is on one line where it fits,
// else broken between words ("默认显示" / "范围", never "默认显示范" /
// "围"), at every width its row may get, whatever the font's advances.
TEST_F(TodoCardSettingsViewTest, PickerTitlesWrapOnlyBetweenWords)
{
    for (const char *title : {"默认显示范围", "默认排序方式", "高亮颜色"}) {
        QWidget host;
        // The range options serve for every title here, since the test is about how the title
        // breaks. The host is the parent and deletes the picker at the end of each round.
        auto *picker = new TodoRawPicker(QString::fromUtf8(title), todoRawOptions<TodoDefaultRange>(),
                                         QStringLiteral("today"), nullptr, &host);
        const QLabel *label = picker->findChild<QLabel *>();
        ASSERT_TRUE(label);
        const QFontMetricsF metrics(label->font());
        const QString text = QString::fromUtf8(title);
        // From the room of its first word pair to the room of the whole title.
        const int from = int(std::ceil(metrics.horizontalAdvance(text.left(4))));
        const int to = int(std::ceil(metrics.horizontalAdvance(text))) + 4;
        QList<QSize> sizes;
        // Tries every whole pixel of title room, since a wrong break may show at a few widths
        // only. The row is 142 pixels wider than that room.
        for (int room = from; room <= to; ++room)
            sizes << QSize(room + 10 + 132, 60);
        host.resize(400, 100);
        picker->resize(sizes.first());
        host.show();
        EXPECT_TRUE(LayoutCheck::clean(picker, sizes)) << title;
    }
}

} // namespace
