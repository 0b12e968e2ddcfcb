#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/testing/FakeIslandPanelWindow.h"
#include "platform/testing/FakeScreenSource.h"
#include "todo/TodoCardSettings.h"
#include "todo/card/ScreenFrameReporter.h"
#include "todo/card/TodoDateSelectorView.h"
#include "todo/card/TodoListPreviewView.h"
#include "todo/card/TodoScheduleCardRules.h"
#include "todo/card/TodoScheduleCardView.h"
#include "todo/panel/TodoFloatingPanelPresenter.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"
#include "todo/todo_support.h"

namespace {

using namespace TodoScheduleCardRules;

// Wednesday 1 July 2026, 10:00 in Shanghai.
const QDateTime kNow = shanghaiTime(2026, 7, 1, 10, 0);
const QDateTime kToday = shanghaiTime(2026, 7, 1);

TEST(TodoCardRules, EffectiveDayPerDefaultRangeAndTodayOnly)
{
    const Calendar cal = shanghaiCalendar();
    const QDateTime picked = shanghaiTime(2026, 7, 9);
    struct Case {
        bool todayOnly;
        const char *range;
        QDateTime expected;
    };
    const Case cases[] = {
        {false, "today", kToday},        {false, "selectedDate", picked}, {false, "week", picked},
        {false, "all", picked},          {false, "nonsense", picked},     {true, "selectedDate", kToday},
        {true, "week", kToday},
    };
    for (const Case &c : cases)
        EXPECT_EQ(effectiveSelectedDate(c.todayOnly, QString::fromLatin1(c.range), picked, kNow, cal), c.expected)
            << c.range << " todayOnly " << c.todayOnly;
}

TEST(TodoCardRules, OptionsSpan136DaysWithTodayAs46th)
{
    const Calendar cal = shanghaiCalendar();
    const QList<TodoDateOption> options = dateOptions(kNow, kToday, cal);
    ASSERT_EQ(options.size(), 136);
    EXPECT_EQ(options.at(45).date, kToday);
    EXPECT_TRUE(options.at(45).isSelected);
    EXPECT_EQ(options.at(45).weekday, "周三");
    EXPECT_EQ(options.at(45).day, "1");
    EXPECT_EQ(options.first().date, shanghaiTime(2026, 5, 17));
    EXPECT_EQ(options.last().date, shanghaiTime(2026, 9, 29));
    EXPECT_EQ(std::count_if(options.begin(), options.end(), [](const auto &o) { return o.isSelected; }), 1);

    EXPECT_EQ(weekdayText(1), "周日");
    EXPECT_EQ(weekdayText(7), "周六");
    EXPECT_EQ(weekdayText(0), "周");
    EXPECT_EQ(weekdayText(8), "周");
}

TEST(TodoCardRules, StripStartIsTheDayBeforeTheSelection)
{
    const Calendar cal = shanghaiCalendar();
    // Today (46th) puts yesterday at the leading edge.
    EXPECT_EQ(visibleWindowStartDay(dateOptions(kNow, kToday, cal)), shanghaiTime(2026, 6, 30));
    // The first and the second option put the first at the leading edge.
    const QDateTime first = shanghaiTime(2026, 5, 17);
    EXPECT_EQ(visibleWindowStartDay(dateOptions(kNow, first, cal)), first);
    EXPECT_EQ(visibleWindowStartDay(dateOptions(kNow, first.addDays(1), cal)), first);
    EXPECT_EQ(visibleWindowStartDay(dateOptions(kNow, shanghaiTime(2026, 5, 19), cal)), shanghaiTime(2026, 5, 18));
    // A day outside the options: no position.
    EXPECT_EQ(visibleWindowStartDay(dateOptions(kNow, shanghaiTime(2027, 1, 1), cal)), std::nullopt);
}

TEST(TodoCardRules, SizeClassesAndRowCounts)
{
    EXPECT_TRUE(sizeClass({300, 104}, false).isCompact);
    EXPECT_FALSE(sizeClass({300, 105}, false).isCompact);
    EXPECT_TRUE(sizeClass({300, 105}, true).isCompact);
    EXPECT_TRUE(sizeClass({247, 140}, false).isNarrow);
    EXPECT_FALSE(sizeClass({248, 140}, false).isNarrow);

    struct Case {
        int max;
        bool compact;
        int rows;
    };
    for (const Case c : {Case{0, false, 1}, Case{-3, true, 1}, Case{3, true, 2}, Case{3, false, 3}, Case{9, false, 4},
                         Case{2, true, 2}})
        EXPECT_EQ(visibleRowCount(c.max, c.compact), c.rows) << c.max << " " << c.compact;
}

TEST(TodoCardRules, DayIdentifierAndStripGeometry)
{
    EXPECT_EQ(dayIdentifier(shanghaiTime(2025, 5, 7, 13, 0), shanghaiCalendar()), "2025-5-7");
    EXPECT_DOUBLE_EQ(TodoDateStripGeometry::dayWidth(158, 4), 50);
    // Narrower than twice the spacing: still a third of a point each.
    EXPECT_DOUBLE_EQ(TodoDateStripGeometry::dayWidth(5, 3), 1.0 / 3);
    EXPECT_EQ(TodoDateStripGeometry::height(true, true), 34);
    EXPECT_EQ(TodoDateStripGeometry::height(false, true), 36);
    EXPECT_EQ(TodoDateStripGeometry::height(false, false), 38);
    EXPECT_EQ(TodoDateStripGeometry::spacing(false, false), 4);
    EXPECT_EQ(TodoDateStripGeometry::spacing(false, true), 3);
}

TEST(TodoCardRules, SelectedTodosFilterSortAndMap)
{
    const Calendar cal = shanghaiCalendar();
    TodoTask late = makeTask("late", QDate(2026, 7, 1), 15, 0, 1);
    TodoTask allDay = makeTask("all day", QDate(2026, 7, 1), -1, 0, 2);
    TodoTask early = makeTask("early", QDate(2026, 7, 1), 9, 5, 3);
    TodoTask done = makeTask("done", QDate(2026, 7, 1), 8, 0, 4);
    done.isCompleted = true;
    TodoTask tomorrow = makeTask("tomorrow", QDate(2026, 7, 2), 8, 0, 5);
    const QList<TodoTask> tasks {late, allDay, early, done, tomorrow};

    const auto titles = [](const QList<TodoSchedulePreviewItem> &items) {
        QStringList t;
        for (const auto &i : items)
            t << i.title;
        return t.join(u',');
    };
    EXPECT_EQ(titles(selectedTodos(tasks, kToday, false, "timeAsc", cal)), "all day,early,late");
    EXPECT_EQ(titles(selectedTodos(tasks, kToday, false, "no such mode", cal)), "all day,early,late");
    EXPECT_EQ(titles(selectedTodos(tasks, kToday, false, "timeDesc", cal)), "late,early,all day");
    // Completed ones follow the pending ones when shown.
    EXPECT_EQ(titles(selectedTodos(tasks, kToday, true, "timeAsc", cal)), "all day,early,late,done");
    const auto items = selectedTodos(tasks, kToday, false, "timeAsc", cal);
    EXPECT_EQ(items.at(1).time, "09:05");
    EXPECT_EQ(items.at(0).time, "");
}

TEST(TodoListPreviewRules, FooterAndDetails)
{
    EXPECT_EQ(TodoListPreviewRules::footerText(5, 2, std::nullopt), "还有 3 项");
    EXPECT_EQ(TodoListPreviewRules::footerText(2, 2, std::nullopt), std::nullopt);
    EXPECT_EQ(TodoListPreviewRules::footerText(5, 2, QStringLiteral("今日还有 5 项")), "今日还有 5 项");
    EXPECT_EQ(TodoListPreviewRules::footerText(0, 2, QStringLiteral("今日还有 0 项")), std::nullopt);
    EXPECT_EQ(TodoListPreviewRules::footerText(2, 0, std::nullopt), "还有 1 项");
    EXPECT_EQ(todayFooterText(true, 3), "今日还有 3 项");
    EXPECT_EQ(todayFooterText(false, 3), std::nullopt);

    TodoSchedulePreviewItem item;
    item.time = QStringLiteral("09:05");
    item.category = TodoCategory::work;
    item.priority = TodoPriority::urgent;
    using D = TodoListPreviewRules::Detail;
    EXPECT_EQ(TodoListPreviewRules::details(item, true, true),
              (QList<D> {{"09:05", false}, {"工作", false}, {"紧急", true}}));
    // Categories hidden: the urgency still shows.
    EXPECT_EQ(TodoListPreviewRules::details(item, false, false), (QList<D> {{"紧急", true}}));
    item.time.clear();
    item.priority = TodoPriority::important;
    EXPECT_EQ(TodoListPreviewRules::details(item, true, false), (QList<D> {{"重要", true}}));
}

// Rows that do not fit with a whole footer are counted in it instead.
TEST(TodoListPreviewRules, RowsThatFitKeepTheFooterWhole)
{
    struct Case {
        int items;
        int rows;
        bool todayFooter;
        bool compact;
        double height;
        int fit;
    };
    const Case cases[] = {
        {3, 2, false, true, 58, 1},  // two rows and "还有 1 项" need 52 + 13
        {3, 2, false, true, 65, 2},
        {2, 2, false, true, 46, 2},  // no footer: two rows
        {2, 2, true, true, 58, 1},   // the today footer
        {5, 4, false, false, 90, 2}, // 2 × 24 + 2 × 6 + 1 + 13
        {5, 4, false, false, 300, 4},
        {9, 2, false, true, 10, 1},  // never below one row
    };
    for (const Case &c : cases) {
        const std::optional<QString> today =
            c.todayFooter ? std::optional(QStringLiteral("今日还有 %1 项").arg(c.items)) : std::nullopt;
        EXPECT_EQ(TodoListPreviewRules::rowsThatFit(c.items, c.rows, today, c.compact, c.height, 13), c.fit)
            << c.items << " items, " << c.rows << " rows, " << c.height << " high";
    }
}

// ---------------------------------------------------------------- the card

class TodoCardViewTest : public ::testing::Test {
protected:
    VirtualScheduler clock {true, kNow};
    QTemporaryDir dir;
    UserDefaults defaults {dir.filePath("defaults.json")};
    FakeScreenSource screens {{FakeScreenSource::plainScreen({0, 0, 1440, 900})}};
    QList<FakeIslandPanelWindow *> windows;
    TodoFloatingPanelPresenter presenter {{&screens,
                                           [this] {
                                               auto w = std::make_unique<FakeIslandPanelWindow>();
                                               windows << w.get();
                                               return w;
                                           },
                                           &defaults}};
    QList<std::optional<QRectF>> frames;
    QStringList completed;
    // The answers the owner owes for the completions asked.
    QList<std::function<void(bool)>> completionAnswers;
    std::unique_ptr<TodoScheduleCardView> card;

    void SetUp() override { makeCard(); }
    void makeCard()
    {
        card.reset();
        TodoScheduleCardActions actions;
        actions.onExternalInteractiveFrameChange = [this](std::optional<QRectF> f) { frames << f; };
        actions.onComplete = [this](const TodoSchedulePreviewItem &i, std::function<void(bool)> done) {
            completed << i.title;
            completionAnswers << done;
        };
        card = std::make_unique<TodoScheduleCardView>(shanghaiCalendar(), actions, &presenter, &defaults);
        card->resize(300, 140);
        card->pointerLocation = [] { return QPointF(700, 850); };
    }
    // A click at `at` of the list, as the window system sends it.
    void clickList(const QPoint &at)
    {
        TodoListPreviewView *list = card->list();
        QMouseEvent press(QEvent::MouseButtonPress, at, list->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(list, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, list->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(list, &release);
    }
    void TearDown() override
    {
        card.reset();
        presenter.close();
        clock.advance(1);
    }
};

TEST_F(TodoCardViewTest, TodayOnlyIgnoresTapsAndCountsTodaysTodos)
{
    QList<TodoTask> tasks;
    for (int i = 0; i < 3; ++i)
        tasks << makeTask(QStringLiteral("t%1").arg(i), QDate(2026, 7, 1), 9 + i);
    tasks << makeTask("later", QDate(2026, 7, 3), 9);
    card->setTasks(tasks);
    card->selectDate(shanghaiTime(2026, 7, 3, 12));
    EXPECT_EQ(card->effectiveSelectedDate(), shanghaiTime(2026, 7, 3));
    EXPECT_EQ(card->list()->visibleItems().size(), 1);

    // The menu's today-only row flips the card's mode.
    card->setAllowsFloatingContent(true);
    card->moreButtonPressed();
    ASSERT_TRUE(presenter.isOpen());
    presenter.rootView()->menu()->row("仅看今日")->click();
    EXPECT_TRUE(card->showTodayOnly());
    EXPECT_FALSE(presenter.isOpen());
    EXPECT_EQ(card->effectiveSelectedDate(), kToday);
    EXPECT_EQ(card->list()->footerText(), "今日还有 3 项");
    card->selectDate(shanghaiTime(2026, 7, 5));
    EXPECT_EQ(card->effectiveSelectedDate(), kToday) << "taps are ignored";
}

TEST_F(TodoCardViewTest, DefaultRangeTodayPinsTheStripToToday)
{
    TodoCardSettingsStorage(&defaults).setDefaultRangeRaw("today");
    card->selectDate(shanghaiTime(2026, 7, 3));
    EXPECT_EQ(card->effectiveSelectedDate(), kToday);
    EXPECT_EQ(card->dateSelector()->scrollPosition(), shanghaiTime(2026, 6, 30));
}

TEST_F(TodoCardViewTest, EmptyDayAndCompactCard)
{
    card->show();
    EXPECT_TRUE(card->list()->visibleItems().isEmpty());
    EXPECT_EQ(card->list()->footerText(), std::nullopt);
    // The widget holds the card and the glow's room around it.
    const int bleed = 2 * TodoScheduleCardView::bleed;
    card->resize(300, 104 + bleed);
    EXPECT_EQ(card->cardRect().size(), QSizeF(300 - bleed, 104));
    EXPECT_TRUE(card->sizeClass().isCompact);
    TodoCardSettingsStorage(&defaults).setMaxVisibleItems(3);
    EXPECT_EQ(card->list()->content().maxVisibleItems, 2);
    card->resize(300, 105 + bleed);
    EXPECT_EQ(card->list()->content().maxVisibleItems, 3);
}

TEST_F(TodoCardViewTest, MoreButtonOpensOnlyWhenAllowedAndToggles)
{
    card->moreButtonPressed();
    EXPECT_FALSE(presenter.isOpen()) << "not on the expanded home tab";

    card->setAllowsFloatingContent(true);
    card->moreButtonPressed();
    ASSERT_TRUE(presenter.isOpen());
    EXPECT_TRUE(card->isMoreButtonPressed());
    clock.advance(0.1);
    EXPECT_FALSE(card->isMoreButtonPressed());
    // Without a measured button the anchor is the pointer.
    EXPECT_EQ(presenter.anchor(), QPointF(700, 850));
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_TRUE(frames.last().has_value());

    frames.clear();
    card->moreButtonPressed();
    EXPECT_FALSE(presenter.isOpen());
    EXPECT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames.last(), std::nullopt);

    // Leaving the expanded home tab closes an open panel.
    card->moreButtonPressed();
    ASSERT_TRUE(presenter.isOpen());
    card->setAllowsFloatingContent(false);
    EXPECT_FALSE(presenter.isOpen());
    EXPECT_EQ(frames.last(), std::nullopt);
}

TEST_F(TodoCardViewTest, CompletedRowsDoNotComplete)
{
    TodoTask pending = makeTask("pending", QDate(2026, 7, 1), 9);
    TodoTask done = makeTask("done", QDate(2026, 7, 1), 10);
    done.isCompleted = true;
    TodoCardSettingsStorage(&defaults).setShowCompleted(true);
    card->setTasks({pending, done});
    card->list()->resize(300, 100);
    for (const TodoSchedulePreviewItem &item : card->list()->visibleItems()) {
        const QPoint at = card->list()->completeButtonRect(item.id).center().toPoint();
        QMouseEvent press(QEvent::MouseButtonPress, at, card->list()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(card->list(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, card->list()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(card->list(), &release);
    }
    EXPECT_EQ(completed, QStringList {"pending"});
}

// Completing reorders or removes a row; under a still pointer the rows
// stay put, so a second click at the same place never reaches another to-do.
TEST(TodoListPreviewView, RowsKeepTheirPlacesUnderAStillPointer)
{
    QWidget host;
    host.resize(320, 200);
    TodoListPreviewView list(&host);
    list.setGeometry(0, 0, 260, 120);
    QStringList completed;
    list.onComplete = [&](const TodoSchedulePreviewItem &item) { completed << item.title; };
    const auto item = [](const char *title, bool done = false) {
        TodoSchedulePreviewItem i;
        i.id = QUuid::createUuidV5(QUuid(), QByteArray(title));
        i.title = QString::fromUtf8(title);
        i.isCompleted = done;
        return i;
    };
    TodoListPreviewView::Content content;
    content.maxVisibleItems = 4;
    content.items = {item("first"), item("second"), item("third")};
    list.setContent(content);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QPoint at = list.completeButtonRect(item("first").id).center().toPoint();
    QTest::mouseMove(&list, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.underMouse(); }, TestSupport::eventBoundMs));
    QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(completed, QStringList{"first"});

    // The owner's list comes back with "first" gone (completed to-dos hidden).
    content.items = {item("second"), item("third")};
    list.setContent(content, Animation::easeOut(0.18));
    EXPECT_TRUE(list.holdsRowPlaces());
    EXPECT_EQ(list.completeButtonRect(item("second").id).center().toPoint(),
              at + QPoint(0, 30)) << "the next row stays where it was";
    QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(completed, QStringList{"first"}) << "the click lands on the leaving row, not on the next to-do";

    // Shown completed: "first" moves last in the list, but not under the pointer.
    content.items = {item("second"), item("third"), item("first", true)};
    list.setContent(content, Animation::easeOut(0.18));
    QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(completed, QStringList{"first"});

    // Off the list: the rows take their places.
    QTest::mouseMove(&host, QPoint(300, 180));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.underMouse(); }, TestSupport::eventBoundMs));
    EXPECT_FALSE(list.holdsRowPlaces());
    EXPECT_EQ(list.visibleItems().first().title, "second");
}

// Three to-dos on the card as the island's home row gives it (164 wide, 101
// high at the default island height, 99 at the lowest): the default two
// rows and "还有 1 项". Like the rest of the card's content, the footer may
// draw into the slot's padding below the card; it is drawn whole.
TEST_F(TodoCardViewTest, ThreeTodosShowTwoRowsAndTheThirdInTheFooter)
{
    card->setTasks({makeTask("写周报", QDate(2026, 7, 1), 9, 30), makeTask("买牛奶", QDate(2026, 7, 1), 11),
                    makeTask("交房租", QDate(2026, 7, 1), 18)});
    card->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));
    const int bleed = 2 * TodoScheduleCardView::bleed;
    for (const int height : {101, 99}) {
        SCOPED_TRACE(height);
        card->resize(164 + bleed, height + bleed);
        ASSERT_TRUE(card->sizeClass().isCompact);
        TodoListPreviewView *list = card->list();
        QStringList titles;
        for (const TodoSchedulePreviewItem &item : list->visibleItems())
            titles << item.title;
        EXPECT_EQ(titles, QStringList({"写周报", "买牛奶"}));
        EXPECT_EQ(list->footerText(), QStringLiteral("还有 1 项"));
        // Rows and footer keep the list's measures under the header.
        EXPECT_EQ(list->geometry().top() - TodoScheduleCardView::bleed, 34 + 9);
        EXPECT_EQ(list->footerRect().top(), TodoListPreviewRules::footerTop(2, true));
        EXPECT_LE(list->footerRect().bottom(), list->height());
        EXPECT_LE(list->geometry().bottom() + 1, card->height());
        QImage image(card->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(QColor(20, 20, 22));
        card->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        image.save(TestSupport::outputDirectory(QStringLiteral("todo"))
                   + QStringLiteral("/todo_card_three_todos_%1.png").arg(height));
        EXPECT_TRUE(LayoutCheck::clean(card.get()));
    }
}


// Three to-dos with room for one row and the footer: completing the row's
// to-do under a still pointer keeps the rows in place, and the footer keeps
// counting the to-dos no row shows until the pointer leaves: where it was
// while the row fades out, in the row's place once it has.
TEST_F(TodoCardViewTest, TheFooterCountsWhatTheHeldRowsDoNotShow)
{
    struct Case {
        int rows; // the card's setting
        QStringList shownBefore;
        QString footerBefore;
        QStringList heldRows; // still drawn once the completed row has faded out
        QString heldFooter;
        double heldFooterTop;
        QStringList shownAfter; // once the pointer has left
        std::optional<QString> footerAfter;
    };
    const Case cases[] = {
        // The one row of a card set so: the footer alone, in the row's place.
        {1, {"t0"}, "还有 2 项", {}, "还有 2 项", TodoListPreviewRules::footerTop(0, false), {"t1"}, "还有 1 项"},
        // The default two rows: the other row stays where it is, the footer
        // under it counts the third; then both remaining to-dos, no footer.
        {2, {"t0", "t1"}, "还有 1 项", {"t1"}, "还有 1 项", TodoListPreviewRules::footerTop(2, false), {"t1", "t2"},
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        TodoCardSettingsStorage(&defaults).setMaxVisibleItems(c.rows);
        makeCard();
        completed.clear();
        QList<TodoTask> tasks;
        for (int i = 0; i < 3; ++i)
            tasks << makeTask(QStringLiteral("t%1").arg(i), QDate(2026, 7, 1), 9 + i);
        card->setTasks(tasks);
        card->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));
        TodoListPreviewView *list = card->list();
        const auto titles = [](const QList<TodoSchedulePreviewItem> &items) {
            QStringList result;
            for (const TodoSchedulePreviewItem &item : items)
                result << item.title;
            return result;
        };
        ASSERT_EQ(titles(list->visibleItems()), c.shownBefore);
        ASSERT_EQ(list->footerText(), c.footerBefore);
        const QRectF footer = list->footerRect();
        const QPoint at = list->completeButtonRect(list->visibleItems().first().id).center().toPoint();
        QTest::mouseMove(list, at);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->underMouse(); }, TestSupport::eventBoundMs));
        QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_EQ(completed, QStringList{"t0"});

        // The owner's list comes back with t0 done (completed to-dos hidden):
        // t0's row fades out where it is and the to-dos no row shows wait.
        tasks[0].isCompleted = true;
        card->setTasks(tasks, Animation::easeOut(0.18));
        ASSERT_TRUE(list->holdsRowPlaces());
        for (const double after : {0.0, 1.0}) {
            SCOPED_TRACE(after);
            clock.advance(after);
            EXPECT_EQ(list->footerText(), c.heldFooter);
            if (after == 0) {
                EXPECT_EQ(list->footerRect(), footer);
            } else {
                EXPECT_EQ(list->footerRect().top(), c.heldFooterTop);
                QStringList held;
                for (const TodoListPreviewView::PresentedRow &row : list->presentedRows())
                    for (const TodoTask &task : tasks)
                        if (task.id == row.id)
                            held << task.title;
                EXPECT_EQ(held, c.heldRows);
            }
            const QVariantList boxes = list->layoutBoxes();
            const auto drawn = std::find_if(boxes.cbegin(), boxes.cend(), [](const QVariant &box) {
                return box.toMap().value(QStringLiteral("name")) == QStringLiteral("footer");
            });
            ASSERT_NE(drawn, boxes.cend()) << "the footer is drawn";
        }

        // Once the pointer leaves, the rows move and the footer follows them.
        QTest::mouseMove(card.get(), QPoint(2, 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->underMouse(); }, TestSupport::eventBoundMs));
        EXPECT_FALSE(list->holdsRowPlaces());
        EXPECT_EQ(titles(list->visibleItems()), c.shownAfter);
        EXPECT_EQ(list->footerText(), c.footerAfter);
    }
}

// The card shows one row of three to-dos; the row's to-do is completed with
// the pointer resting on its circle. The owner's list then comes again and
// again (the same to-dos, or one field changed that the card does not show):
// the places stay held and the next to-do does not come under the pointer,
// so a second click there completes nothing, whether it comes at once
// (a double click), half a second or two seconds later.
TEST_F(TodoCardViewTest, HeldPlacesSurviveUpdatesThatRepeatOrChangeNothingShown)
{
    for (const double pause : {0.0, 0.5, 2.0}) {
        SCOPED_TRACE(pause);
        TodoCardSettingsStorage(&defaults).setMaxVisibleItems(1); // a card set to one row
        makeCard();
        completed.clear();
        QList<TodoTask> tasks;
        for (int i = 0; i < 3; ++i)
            tasks << makeTask(QStringLiteral("t%1").arg(i), QDate(2026, 7, 1), 9 + i);
        card->setTasks(tasks);
        card->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));
        TodoListPreviewView *list = card->list();
        ASSERT_EQ(list->visibleItems().size(), 1);
        const QPoint at = list->completeButtonRect(list->visibleItems().first().id).center().toPoint();
        QTest::mouseMove(list, at);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->underMouse(); }, TestSupport::eventBoundMs));
        QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_EQ(completed, QStringList{"t0"});

        tasks[0].isCompleted = true;
        card->setTasks(tasks, Animation::easeOut(0.18));
        clock.advance(0.5); // t0's row has faded out
        card->setTasks(tasks, Animation::easeOut(0.18)); // the same list again
        QList<TodoTask> touched = tasks;
        for (TodoTask &task : touched)
            task.createdAt = task.createdAt.addSecs(1);
        card->setTasks(touched, Animation::easeOut(0.18)); // a field the card does not show
        clock.advance(pause);
        EXPECT_TRUE(list->holdsRowPlaces());
        EXPECT_TRUE(list->presentedRows().isEmpty()) << "t1 waits for the pointer to leave";
        QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(completed, QStringList{"t0"}) << "the second click completes nothing else";

        QTest::mouseMove(card.get(), QPoint(2, 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->underMouse(); }, TestSupport::eventBoundMs));
        EXPECT_FALSE(list->holdsRowPlaces());
        EXPECT_EQ(list->visibleItems().first().title, "t1");
    }
}

// A row takes a click only when it is shown whole: not while it fades in,
// not once it is leaving.
TEST_F(TodoCardViewTest, ARowNotFullyShownTakesNoClick)
{
    card->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));
    const TodoTask task = makeTask("arriving", QDate(2026, 7, 1), 9);
    card->setTasks({task}, Animation::easeOut(0.18));
    TodoListPreviewView *list = card->list();
    ASSERT_EQ(list->visibleItems().size(), 1);
    const QUuid id = list->visibleItems().first().id;
    const QPoint at = list->completeButtonRect(id).center().toPoint();
    for (const double after : {0.0, 0.09}) {
        clock.advance(after);
        ASSERT_LT(list->presentedRows().first().opacity, 1) << after;
        EXPECT_FALSE(list->takesClicks(id)) << after;
        clickList(at);
        EXPECT_TRUE(completed.isEmpty()) << "fading in, at " << after;
    }
    clock.advance(0.2);
    ASSERT_EQ(list->presentedRows().first().opacity, 1);
    EXPECT_TRUE(list->takesClicks(id));
    clickList(at);
    EXPECT_EQ(completed, QStringList{"arriving"});

    // Leaving (another day's to-do now).
    TodoTask moved = task;
    moved.date = shanghaiTime(2026, 7, 2);
    card->setTasks({moved}, Animation::easeOut(0.18));
    clock.advance(0.05);
    ASSERT_EQ(list->presentedRows().size(), 1);
    ASSERT_TRUE(list->presentedRows().first().isLeaving);
    EXPECT_FALSE(list->takesClicks(id));
    clickList(at);
    EXPECT_EQ(completed, QStringList{"arriving"});
}

// Two to-dos fill the card without a footer. One of them is replaced under
// a still pointer (another program rewrote it: it comes back as a new row,
// which waits): its row fades out and, once gone, gives its place back.
// The footer that now counts the waiting row is drawn whole or not at all,
// never cut at the card's bottom edge.
TEST_F(TodoCardViewTest, ALeavingRowGivesItsPlaceBackAndTheFooterIsNeverCut)
{
    for (const int replaced : {0, 1}) {
        SCOPED_TRACE(replaced);
        makeCard();
        // A card with room for two rows but not for a footer under them.
        card->resize(300, 105 + 2 * TodoScheduleCardView::bleed);
        QList<TodoTask> tasks = {makeTask("first", QDate(2026, 7, 1), 9), makeTask("second", QDate(2026, 7, 1), 10)};
        card->setTasks(tasks);
        card->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));
        TodoListPreviewView *list = card->list();
        ASSERT_EQ(list->visibleItems().size(), 2);
        ASSERT_EQ(list->footerText(), std::nullopt);
        const QPoint at = list->completeButtonRect(list->visibleItems().at(replaced).id).center().toPoint();
        QTest::mouseMove(list, at);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->underMouse(); }, TestSupport::eventBoundMs));

        tasks[replaced].id = QUuid::createUuid();
        card->setTasks(tasks, Animation::easeOut(0.18));
        ASSERT_TRUE(list->holdsRowPlaces());
        for (int frame = 0; frame < 40; ++frame) {
            clock.advance(1.0 / 60);
            const QRectF footer = list->footerRect();
            EXPECT_TRUE(footer.isNull() || footer.bottom() <= list->height()) << "frame " << frame;
            EXPECT_EQ(list->footerText().has_value(), !footer.isNull());
        }
        ASSERT_EQ(list->presentedRows().size(), 1) << "the replaced row has left";
        if (replaced == 1) {
            // The last place is free: the footer stands in it, whole.
            EXPECT_EQ(list->footerText(), QStringLiteral("还有 1 项"));
            EXPECT_EQ(list->footerRect().top(), TodoListPreviewRules::footerTop(1, false));
        } else {
            // The row below keeps its place; the footer has no room under it.
            EXPECT_EQ(list->footerText(), std::nullopt);
        }
        QTest::mouseMove(card.get(), QPoint(2, 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->underMouse(); }, TestSupport::eventBoundMs));
        EXPECT_EQ(list->visibleItems().size(), 2);
        EXPECT_EQ(list->footerText(), std::nullopt);
    }
}

// A completion the owner could not write is said on the row clicked, for a
// while; one that was written says nothing.
TEST_F(TodoCardViewTest, AFailedCompletionIsSaidOnItsRow)
{
    card->setTasks({makeTask("water the plants", QDate(2026, 7, 1), 9), makeTask("call mum", QDate(2026, 7, 1), 10)});
    card->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));
    TodoListPreviewView *list = card->list();
    const QList<TodoSchedulePreviewItem> rows = list->visibleItems();
    ASSERT_EQ(rows.size(), 2);
    clickList(list->completeButtonRect(rows.at(0).id).center().toPoint());
    clickList(list->completeButtonRect(rows.at(1).id).center().toPoint());
    ASSERT_EQ(completionAnswers.size(), 2);
    ASSERT_TRUE(completionAnswers.at(0) && completionAnswers.at(1));
    completionAnswers.at(0)(true);
    EXPECT_EQ(list->failureNoteRow(), std::nullopt);
    completionAnswers.at(1)(false);
    EXPECT_EQ(list->failureNoteRow(), rows.at(1).id);
    const QVariantList boxes = list->layoutBoxes();
    const auto note = std::find_if(boxes.cbegin(), boxes.cend(), [](const QVariant &box) {
        return box.toMap().value(QStringLiteral("name")) == QStringLiteral("failure note");
    });
    ASSERT_NE(note, boxes.cend());
    EXPECT_EQ(note->toMap().value(QStringLiteral("text")).toString(),
              QString::fromUtf8(TodoListPreviewView::completionFailedText));
    EXPECT_TRUE(LayoutCheck::clean(card.get(), {card->size(), QSize(164 + 18, 101 + 18)}));
    clock.advance(TodoListPreviewView::failureNoteDuration + 0.1);
    EXPECT_EQ(list->failureNoteRow(), std::nullopt);
}

TEST_F(TodoCardViewTest, StripFollowsTheSelectionAndSnapsAfterAWheel)
{
    TodoDateSelectorView *strip = card->dateSelector();
    strip->resize(158, 38);
    EXPECT_EQ(strip->scrollPosition(), shanghaiTime(2026, 6, 30));
    card->selectDate(shanghaiTime(2026, 7, 10));
    EXPECT_EQ(strip->scrollPosition(), shanghaiTime(2026, 7, 9));
    clock.advance(1);
    EXPECT_NEAR(strip->offset(), 53, 1e-6);

    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(-70, 0), QPoint(0, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::ScrollUpdate, false);
    QApplication::sendEvent(strip, &wheel);
    EXPECT_GT(strip->offset(), 53.5);
    clock.advance(1);
    EXPECT_NEAR(strip->offset(), 54, 1e-6) << "a scroll ends on a whole day";
    EXPECT_EQ(strip->scrollPosition(), shanghaiTime(2026, 7, 10));
}

TEST(ScreenFrameReporterTest, SameFrameReportedOnce)
{
    VirtualScheduler clock;
    QWidget window;
    window.resize(200, 100);
    auto *target = new QWidget(&window);
    target->setGeometry(10, 10, 24, 24);
    window.show();
    int reports = 0;
    std::optional<QRectF> last;
    auto *reporter = new ScreenFrameReporter(target, [] { return ScreenCoordinateSpace(QRectF(0, 0, 1000, 800)); },
                                             [&](const QRectF &f) {
                                                 ++reports;
                                                 last = f;
                                             });
    clock.runPending();
    EXPECT_EQ(reports, 1);
    reporter->scheduleReport();
    reporter->scheduleReport();
    clock.runPending();
    EXPECT_EQ(reports, 1) << "an equal frame is not reported again";
    target->move(30, 10);
    clock.runPending();
    EXPECT_EQ(reports, 2);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->size(), QSizeF(24, 24));
}

} // namespace

namespace {

// The card on the island's black, regular, compact and narrow, for review.
TEST_F(TodoCardViewTest, Screenshots)
{
    QList<TodoTask> tasks {makeTask("写周报", QDate(2026, 7, 1), 9, 30), makeTask("买牛奶", QDate(2026, 7, 1)),
                           makeTask("交房租", QDate(2026, 7, 1), 18)};
    tasks[0].category = TodoCategory::work;
    tasks[2].priority = TodoPriority::urgent;
    card->setTasks(tasks);
    struct Look {
        const char *name;
        QSize size;
    };
    for (const Look look : {Look{"regular", {300, 140}}, Look{"compact", {300, 100}}, Look{"narrow", {188, 140}}}) {
        // The widget holds the card and the glow's room around it.
        const int bleed = 2 * TodoScheduleCardView::bleed;
        card->resize(look.size + QSize(bleed, bleed));
        card->show();
        EXPECT_EQ(card->cardRect().size(), QSizeF(look.size));
        QImage image(card->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(QColor(20, 20, 22));
        card->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        image.save(TestSupport::outputDirectory(QStringLiteral("todo")) + QStringLiteral("/todo_card_%1.png")
                                                                              .arg(QLatin1String(look.name)));
        EXPECT_EQ(card->dateSelector()->geometry().bottom() + 1 - TodoScheduleCardView::bleed,
                  int(TodoDateStripGeometry::height(card->sizeClass().isCompact, card->sizeClass().isNarrow)));
        EXPECT_TRUE(LayoutCheck::clean(card.get())) << look.name;
    }
}

} // namespace
