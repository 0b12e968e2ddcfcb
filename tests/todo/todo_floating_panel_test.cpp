/*
 * Checks a floating to-do panel from its sizing and placement arithmetic to the cycle of opening,
 * switching pages and closing. A presenter takes a request, gets a window from a factory, places
 * it by the anchor and reports its frame through the request's callback, with nullopt for closed.
 * The root view inside shows a menu or one of its pages; choices made there are stored or passed
 * to the request's callbacks, and the panel closes. Fake screens and windows, a temporary settings
 * file and a virtual clock let the tests run deferred steps on demand.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/testing/FakeIslandPanelWindow.h"
#include "platform/testing/FakeScreenSource.h"
#include "todo/TodoCardSettings.h"
#include "todo/panel/TodoCreateSheetView.h"
#include "todo/panel/TodoFloatingPanelPresenter.h"
#include "todo/panel/TodoFloatingPanelRootView.h"
#include "todo/panel/TodoListViews.h"
#include "todo/panel/TodoSortMenuView.h"
#include "todo/todo_panel_support.h"
#include "todo/todo_support.h"

namespace {

using Root = TodoFloatingPanelRootView;

TEST(TodoPanelRootView, PageSizes)
{
    EXPECT_EQ(Root::contentSize(std::nullopt, {500, 300}), QSizeF(114, 240));
    // The widths fit the card's width less 4, held between 236 and 360: 300 gives 296, while 200
    // and 500 would give 196 and 496 and stop at the limits.
    EXPECT_EQ(Root::contentSize(TodoCardPanel::all, {200, 140}).width(), 236);
    EXPECT_EQ(Root::contentSize(TodoCardPanel::all, {500, 140}).width(), 360);
    EXPECT_EQ(Root::contentSize(TodoCardPanel::all, {300, 140}).width(), 296);
    struct Case {
        TodoCardPanel panel;
        double cardHeight;
        double height;
    };
    // Pages follow the card's height to different degrees. From 80 to 400, create grows by 30,
    // completed by 96, all by 116 and settings by 126; sort is checked at 80 alone.
    const Case cases[] = {
        {TodoCardPanel::create, 80, 360},     {TodoCardPanel::all, 80, 314},       {TodoCardPanel::completed, 80, 264},
        {TodoCardPanel::sort, 80, 268},       {TodoCardPanel::settings, 80, 354},  {TodoCardPanel::create, 400, 390},
        {TodoCardPanel::all, 400, 430},       {TodoCardPanel::completed, 400, 360}, {TodoCardPanel::settings, 400, 480},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Root::contentSize(c.panel, {300, c.cardHeight}).height(), c.height)
            << todoCardPanelId(c.panel).toStdString() << " " << c.cardHeight;
}

TEST(TodoPanelRootView, AllTodosKeepTheDayOrderInEveryMode)
{
    const Calendar cal = shanghaiCalendar();
    // Urgent but due a day later: it must come last even when sorting by priority, because the day
    // is compared first.
    TodoTask tomorrowUrgent = makeTask("tomorrow urgent", QDate(2026, 7, 2), 8, 0, 1);
    tomorrowUrgent.priority = TodoPriority::urgent;
    TodoTask todayLate = makeTask("today late", QDate(2026, 7, 1), 18, 0, 2);
    TodoTask todayTimeless = makeTask("today timeless", QDate(2026, 7, 1), -1, 0, 3);
    TodoTask todayDone = makeTask("today done", QDate(2026, 7, 1), 7, 0, 4);
    todayDone.isCompleted = true;
    const QList<TodoTask> tasks {tomorrowUrgent, todayLate, todayTimeless, todayDone};
    const auto titles = [&](TodoSortMode mode, bool showCompleted) {
        TodoCardSettings settings;
        settings.sortMode = mode;
        settings.showCompleted = showCompleted;
        QStringList t;
        for (const auto &i : Root::allTodos(tasks, settings, cal))
            t << i.title;
        return t.join(u',');
    };
    // The mode orders tasks inside a day. Descending time swaps today's two tasks but does not
    // bring 2 July ahead of 1 July.
    EXPECT_EQ(titles(TodoSortMode::timeAsc, false), "today timeless,today late,tomorrow urgent");
    EXPECT_EQ(titles(TodoSortMode::timeDesc, false), "today late,today timeless,tomorrow urgent");
    EXPECT_EQ(titles(TodoSortMode::priority, false), "today timeless,today late,tomorrow urgent");
    EXPECT_EQ(titles(TodoSortMode::createdAt, false), "today late,today timeless,tomorrow urgent");
    // Completed tasks sort among the others when shown.
    EXPECT_EQ(titles(TodoSortMode::timeAsc, true), "today timeless,today done,today late,tomorrow urgent");
}

class TodoPanelTest : public ::testing::Test {
protected:
    VirtualScheduler clock {true, shanghaiTime(2026, 7, 1, 10, 0)};
    QTemporaryDir dir;
    UserDefaults defaults {dir.filePath("defaults.json")};
    // Two screens side by side: the main one (1440 × 900, a 24-point top
    // band) and one to its right.
    FakeScreenSource screens {{FakeScreenSource::plainScreen({0, 0, 1440, 900}),
                               FakeScreenSource::plainScreen({1440, 0, 1920, 1080})}};
    // Plain pointers to windows the presenter owns. An entry is good until its window goes, which
    // happens some time after closing.
    QList<FakeIslandPanelWindow *> windows;
    // Holds the addresses of the screens and the defaults, and its factory adds to `windows`, so
    // it is declared after all three.
    TodoFloatingPanelPresenter presenter {{&screens,
                                           [this] {
                                               auto w = std::make_unique<FakeIslandPanelWindow>();
                                               windows << w.get();
                                               return w;
                                           },
                                           &defaults}};
    QList<std::optional<QRectF>> frames;
    QStringList calls;

    TodoFloatingPanelRequest request(QPointF anchor = {700, 850})
    {
        // One task on 1 July 2026 and a 300 × 140 card. The callbacks write to `frames` and
        // `calls`, so a test can check what was reported and in which order.
        TodoFloatingPanelRequest r;
        r.anchor = anchor;
        r.tasks = {makeTask("a", QDate(2026, 7, 1), 9)};
        r.selectedDate = shanghaiTime(2026, 7, 1);
        r.calendar = shanghaiCalendar();
        r.cardSize = {300, 140};
        r.onExternalFrameChange = [this](std::optional<QRectF> f) { frames << f; };
        r.onCreate = [this](const TodoCardCreateDraft &d) { calls << "create " + d.title; };
        r.onTodayOnlyChanged = [this](bool on) { calls << QStringLiteral("todayOnly %1").arg(on); };
        r.onOpenSettings = [this] { calls << "settings"; };
        return r;
    }
    void TearDown() override
    {
        // `frames` and `calls` are declared after the presenter and so destroyed before it.
        // Closing here lets the last frame report land in a list that still exists, and advancing
        // the clock runs the deferred removal of the window.
        presenter.close();
        clock.advance(1);
    }
};

TEST_F(TodoPanelTest, PlacementClampsAndScreens)
{
    // Screen y grows upwards, so these rectangles hold the lower edge in top() and the upper edge
    // in bottom(). In the first check the right edge is 700 + 18 = 718, so x is 718 − 114 = 604;
    // the upper edge is 850 − 12 = 838, so y is 838 − 240 = 598.
    const QList<ScreenDescription> one {FakeScreenSource::plainScreen({0, 0, 1440, 900})};
    // The right edge 18 right of the anchor, the top 12 below it.
    EXPECT_EQ(TodoFloatingPanelPresenter::placement({700, 850}, {114, 240}, one, 0), QRectF(604, 598, 114, 240));
    // Near the right edge: 10 inside the visible frame.
    EXPECT_EQ(TodoFloatingPanelPresenter::placement({1435, 850}, {114, 240}, one, 0).right(), 1430);
    // Low on the screen: the bottom stops 10 above the visible bottom.
    EXPECT_EQ(TodoFloatingPanelPresenter::placement({700, 100}, {114, 240}, one, 0).top(), 10);
    // Taller than the visible frame: the top margin wins (top = 876 − 10).
    const QRectF tall = TodoFloatingPanelPresenter::placement({700, 850}, {300, 1000}, one, 0);
    // The upper edge: 900 less the 24-point band is 876, less 10 is 866. The lower edge then falls
    // at 866 − 1000 = −134, below the screen.
    EXPECT_EQ(tall.bottom(), 866);
    EXPECT_LT(tall.top(), 0);
    // No screen: at the anchor, unclamped.
    EXPECT_EQ(TodoFloatingPanelPresenter::placement({5, 7}, {114, 240}, {}, -1), QRectF(5, 7, 114, 240));
    // An anchor on the second screen is clamped to that screen.
    const QList<ScreenDescription> two {one.first(), FakeScreenSource::plainScreen({1440, 0, 1920, 1080})};
    // The second screen ends at 1440 + 1920 = 3360. Unclamped, the right edge would be at 3355 +
    // 18 = 3373.
    EXPECT_EQ(TodoFloatingPanelPresenter::placement({3355, 1050}, {114, 240}, two, 0).right(), 3350);
    // Outside every screen: the main screen.
    EXPECT_EQ(TodoFloatingPanelPresenter::placement({-500, 850}, {114, 240}, two, 0).left(), 10);
    // Sizes are rounded up to whole points, at least 1.
    EXPECT_EQ(TodoFloatingPanelPresenter::roundedSize({0.2, 0}), QSizeF(1, 1));
    EXPECT_EQ(TodoFloatingPanelPresenter::roundedSize({113.1, 240}), QSizeF(114, 240));
}

TEST_F(TodoPanelTest, PresentResizeAndReportFrames)
{
    presenter.present(request());
    ASSERT_EQ(windows.size(), 1);
    FakeIslandPanelWindow *w = windows.first();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->level(), WindowLevel::islandAlert);
    EXPECT_EQ(w->collectionBehavior(), PanelCollection::overFullScreen);
    EXPECT_FALSE(w->acceptsKeyboard()) << "shown without taking the keyboard";
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames.last(), QRectF(604, 598, 114, 240));

    // The same frame again: reported, the window untouched.
    const int changes = w->frameChanges;
    // Cleared so that the one entry below must come from resize(), which reports even an unchanged
    // frame.
    frames.clear();
    presenter.resize({114, 240});
    EXPECT_EQ(w->frameChanges, changes);
    EXPECT_EQ(frames, (QList<std::optional<QRectF>> {QRectF(604, 598, 114, 240)}));

    // A fractional size is rounded up; the top-right corner stays.
    presenter.resize({200.2, 300});
    // 200.2 becomes 201. The right edge stays at 718 and the upper edge at 838, giving x = 718 −
    // 201 = 517 and y = 838 − 300 = 538.
    EXPECT_EQ(frames.last(), QRectF(517, 538, 201, 300));
}

TEST_F(TodoPanelTest, PresentOverAnOpenPanelTellsTheEarlierCallbackFirst)
{
    presenter.present(request());
    QList<std::optional<QRectF>> second;
    TodoFloatingPanelRequest r = request({900, 850});
    r.onExternalFrameChange = [&](std::optional<QRectF> f) { second << f; };
    // Cleared, so `frames` shows just what the second present() sends to the first request: a
    // single nullopt, the same report as for a close.
    frames.clear();
    presenter.present(r);
    EXPECT_EQ(frames, (QList<std::optional<QRectF>> {std::nullopt}));
    EXPECT_EQ(windows.size(), 1) << "the open window is reused";
    ASSERT_FALSE(second.isEmpty());
    EXPECT_TRUE(second.last().has_value());
    // Closing inside the test also matters for lifetime: the callback refers to the local
    // `second`, which is gone by the time TearDown() closes.
    presenter.close();
    EXPECT_EQ(second.last(), std::nullopt);
}

TEST_F(TodoPanelTest, CloseReportsOnceAndNothingWhenClosed)
{
    presenter.close();
    EXPECT_TRUE(frames.isEmpty());
    presenter.present(request());
    frames.clear();
    presenter.close();
    EXPECT_EQ(frames, (QList<std::optional<QRectF>> {std::nullopt}));
    EXPECT_FALSE(presenter.isOpen());
    presenter.close();
    EXPECT_EQ(frames.size(), 1);
    clock.advance(0.1); // the window goes on a later turn
}

TEST_F(TodoPanelTest, MenuRowsOpenPagesAndPagesReportTheirSize)
{
    presenter.present(request());
    Root *root = presenter.rootView();
    ASSERT_TRUE(root);
    TodoMoreMenuView *menu = root->menu();
    ASSERT_TRUE(menu);
    QStringList titles;
    for (auto *row : menu->rows())
        titles << row->text();
    EXPECT_EQ(titles.join(u','), "新建待办,查看全部,仅看今日,已完成事项,排序方式,卡片设置");
    EXPECT_TRUE(menu->row("仅看今日")->trailingIcon().isEmpty());

    frames.clear();
    menu->row("查看全部")->click();
    EXPECT_EQ(root->activePanel(), TodoCardPanel::all);
    EXPECT_TRUE(qobject_cast<TodoAllListView *>(root->content()));
    ASSERT_EQ(frames.size(), 2) << "the size before the swap and once more for the new page";
    // The 300 × 140 card gives a 296 × 350 page. The corner at 718 and 838 is the one the menu
    // had, so the page grows to the left and downwards from it.
    EXPECT_EQ(frames.first()->size(), QSizeF(296, 350));
    EXPECT_EQ(frames.first()->right(), 718);
    EXPECT_EQ(frames.first()->top() + frames.first()->height(), 838);
}

TEST_F(TodoPanelTest, SortChoiceIsStoredAndCloses)
{
    presenter.present(request());
    presenter.rootView()->openPanel(TodoCardPanel::sort);
    auto *sort = qobject_cast<TodoSortMenuView *>(presenter.rootView()->content());
    ASSERT_TRUE(sort);
    // Row 2 is the priority mode. The choice goes to the settings and closes the panel, so the
    // reopened panel has to read it back from there.
    sort->rows().at(2)->click();
    EXPECT_EQ(TodoCardSettingsStorage(&defaults).sortModeRaw(), "priority");
    EXPECT_FALSE(presenter.isOpen());
    clock.advance(0.1);

    presenter.present(request());
    presenter.rootView()->openPanel(TodoCardPanel::sort);
    sort = qobject_cast<TodoSortMenuView *>(presenter.rootView()->content());
    ASSERT_TRUE(sort);
    EXPECT_TRUE(sort->rows().at(2)->isSelected());
}

TEST_F(TodoPanelTest, TodayOnlyRowShowsItsCheckAndFlips)
{
    TodoFloatingPanelRequest r = request();
    r.showTodayOnly = true;
    presenter.present(r);
    TodoMoreMenuRow *row = presenter.rootView()->menu()->row("仅看今日");
    EXPECT_EQ(row->trailingIcon(), "checkmark");
    row->click();
    // The row sends the flipped value, not the current one: true becomes false, which arg() prints
    // as 0.
    EXPECT_EQ(calls, QStringList {"todayOnly 0"});
    EXPECT_FALSE(presenter.isOpen());
}

TEST_F(TodoPanelTest, StoredPurpleTintsThePagesNotTheMenu)
{
    TodoCardSettingsStorage(&defaults).setHighlightColorRaw("purple");
    presenter.present(request());
    Root *root = presenter.rootView();
    EXPECT_EQ(root->accentColor(), QColor::fromRgbF(0.6f, 0.39f, 1.0f));
    // The menu's rows keep the selection blue whatever the stored colour.
    EXPECT_EQ(TodoScheduleCardMetrics::selectedBlue(), QColor::fromRgbF(0.06f, 0.43f, 1.0f));
    // Changed while the panel is open: the accent colour follows the stored value without another
    // present(), and an unknown name falls back to the blue.
    TodoCardSettingsStorage(&defaults).setHighlightColorRaw("no colour");
    EXPECT_EQ(root->accentColor(), TodoScheduleCardMetrics::selectedBlue());
}

TEST_F(TodoPanelTest, CreateHandsTheDraftOverAndCloses)
{
    presenter.present(request());
    presenter.rootView()->openCreatePanel();
    EXPECT_EQ(presenter.rootView()->createDraft().date, shanghaiTime(2026, 7, 1));
    auto *sheet = qobject_cast<TodoCreateSheetView *>(presenter.rootView()->content());
    ASSERT_TRUE(sheet);
    typeText(sheet->titleField(), QStringLiteral("买牛奶"));
    sheet->saveButton()->click();
    EXPECT_EQ(calls, QStringList {"create 买牛奶"});
    EXPECT_FALSE(presenter.isOpen());
}

TEST_F(TodoPanelTest, OutsidePressClosesOnTheNextTurnInsideDoesNot)
{
    presenter.present(request());
    QWidget *content = presenter.rootView();
    content->resize(114, 240);
    QWidget elsewhere;
    elsewhere.resize(50, 50);
    const auto click = [](QWidget *target, QEvent::Type type) {
        // buttons() holds what is still down after the event, so it is empty for a release. Going
        // through QApplication lets application-wide event filters see the event even for a widget
        // outside the panel.
        QMouseEvent e(type, QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    };
    click(presenter.rootView()->menu(), QEvent::MouseButtonPress);
    click(presenter.rootView()->menu(), QEvent::MouseButtonRelease);
    clock.runPending();
    EXPECT_TRUE(presenter.isOpen());
    // The press alone must not close the panel, even after pending work has run, and neither must
    // the release itself. Closing waits for the turn after the release, so the widget that was
    // clicked gets its whole click first.
    click(&elsewhere, QEvent::MouseButtonPress);
    clock.runPending();
    EXPECT_TRUE(presenter.isOpen()) << "the click is delivered first";
    click(&elsewhere, QEvent::MouseButtonRelease);
    EXPECT_TRUE(presenter.isOpen());
    clock.runPending();
    EXPECT_FALSE(presenter.isOpen());
    EXPECT_EQ(frames.last(), std::nullopt);
}

TEST_F(TodoPanelTest, PressInATextFieldTakesTheKeyboard)
{
    presenter.present(request());
    presenter.rootView()->openCreatePanel();
    auto *sheet = qobject_cast<TodoCreateSheetView *>(presenter.rootView()->content());
    ASSERT_TRUE(sheet);
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(3, 3), sheet->titleField()->mapToGlobal(QPointF(3, 3)),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(sheet->titleField(), &e);
    EXPECT_TRUE(windows.first()->acceptsKeyboard());
    presenter.close();
    // The window can still be asked here because its removal is deferred and the clock has not
    // moved since close().
    EXPECT_FALSE(windows.first()->acceptsKeyboard()) << "the keyboard goes back on close";
}

} // namespace
