/*
 * Exercises the new-reminder panel with a virtual clock set to 1 August 2026, simulated clicks and
 * keys, and fake screens and reminder store. The draft is the state shared by both sides: tests
 * change it and read the view's chips, or work the view and read the draft. An add turns the draft
 * into a request for a callback; under the presenter, that callback's reply either closes the
 * panel or leaves it open with the reason in the footer. Where closing or a choice leaves work in
 * the event queue, drain() runs before the result is read. The last test renders the main states
 * to pictures and checks their layout.
 */
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "kit/ActivitySpinner.h"
#include "platform/LocationSource.h"
#include "platform/testing/FakeReminderStore.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"
#include "platform/testing/FakeScreenSource.h"
#include "todo/reminderpanel/NewReminderDraft.h"
#include "todo/reminderpanel/NewReminderPanelPresenter.h"
#include "todo/reminderpanel/NewReminderPanelView.h"
#include "todo/reminderpanel/ReminderChipPopover.h"
#include "todo/reminderpanel/ReminderDatePickerChip.h"
#include "todo/reminderpanel/ReminderInlineCalendarPicker.h"
#include "todo/todo_support.h"

namespace {

void drain()
{
    // Handling one event can queue another, so a single pass may stop too early. Five passes let
    // such chains run out and still end, even if something keeps posting events.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Saturday 1 August 2026, 10:30 in Shanghai.
class PanelViewTest : public ::testing::Test {
protected:
    // Declared first so that the fixed time is in place before the draft and the view are built.
    // Members are destroyed in reverse order, so the view also goes before the draft it works on.
    VirtualScheduler clock {true, shanghaiTime(2026, 8, 1, 10, 30)};
    NewReminderDraft draft;
    int cancels = 0;
    QList<ReminderCreationRequest> adds;
    // The callbacks only count and record, so a test can tell exactly how often the view cancelled
    // or added, and with what request.
    NewReminderPanelView view {draft, [this] { ++cancels; },
                               [this](const ReminderCreationRequest &r) { adds << r; }, shanghaiCalendar()};
};

TEST_F(PanelViewTest, AFreshPanelShowsTodayAndEmptyChips)
{
    EXPECT_EQ(view.size(), QSize(500, 318));
    EXPECT_EQ(view.dateChip()->chipTitle(), QStringLiteral("今天"));
    EXPECT_EQ(view.timeChip()->chipTitle(), QStringLiteral("添加时间"));
    EXPECT_FALSE(view.alarmChip()->isOn());
    EXPECT_EQ(view.alarmChip()->chipTitle(), QStringLiteral("闹钟"));
    EXPECT_EQ(view.locationChip()->chipTitle(), QStringLiteral("添加位置"));
    // A fresh draft has no title, and adding needs one.
    EXPECT_FALSE(view.addButton()->isEnabled());
    EXPECT_EQ(view.footerText(), QStringLiteral("将同步到「提醒事项」文件夹"));
    // Widths along the row.
    EXPECT_EQ(view.dateChip()->width(), 126);
    // The location chip keeps its 128 for any title, as the next test checks with a long and a
    // short one.
    EXPECT_EQ(view.timeChip()->width(), 92);
    EXPECT_EQ(view.locationChip()->width(), 128);
    EXPECT_EQ(view.dateChip()->height(), 30);
}

TEST_F(PanelViewTest, ChipTextsFollowTheDraft)
{
    struct Case {
        const char *label;
        bool hasDueDate;
        QDateTime dueDate;
        QString expected;
    };
    // "Today" is decided by calendar day, not by elapsed time: 23:59 on 1 August still counts,
    // while 12:00 on 31 July, less than a day before the clock's 10:30, is written as a date. The
    // last row holds a valid date that must stay hidden because the switch is off.
    const std::vector<Case> cases = {
        {"today, any hour", true, shanghaiTime(2026, 8, 1, 23, 59), QStringLiteral("今天")},
        {"another day", true, shanghaiTime(2026, 9, 3, 8, 0), QStringLiteral("2026/09/03")},
        {"yesterday", true, shanghaiTime(2026, 7, 31, 12, 0), QStringLiteral("2026/07/31")},
        {"switched off", false, shanghaiTime(2026, 9, 3, 8, 0), QStringLiteral("添加日期")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The switch is set before the date, so the last case also shows that storing a date does
        // not turn the chip back on.
        draft.setHasDueDate(c.hasDueDate);
        draft.setDueDate(c.dueDate);
        EXPECT_EQ(view.dateChip()->chipTitle(), c.expected);
        EXPECT_DOUBLE_EQ(view.dateChip()->contentOpacity(), c.hasDueDate ? 0.92 : 0.58);
    }
    draft.setHasDueTime(true);
    // Hour and minute are both padded to two digits: 7:05 becomes 07:05.
    draft.setDueTime(shanghaiTime(2026, 8, 1, 7, 5));
    EXPECT_EQ(view.timeChip()->chipTitle(), QStringLiteral("07:05"));

    // Only an empty location falls back to the placeholder; three spaces count as a value and are
    // shown as they are. The dimming goes by the displayed text, so a location that happens to
    // equal the placeholder is dimmed to 0.58 as well.
    const std::vector<std::tuple<QString, QString, double>> locations = {
        {QString(), QStringLiteral("添加位置"), 0.58},
        {QStringLiteral("   "), QStringLiteral("   "), 0.86},
        {QStringLiteral("浦东新区 上海市"), QStringLiteral("浦东新区 上海市"), 0.86},
        {QStringLiteral("添加位置"), QStringLiteral("添加位置"), 0.58},
    };
    for (const auto &[location, shown, opacity] : locations) {
        draft.setLocation(location);
        EXPECT_EQ(view.locationChip()->chipTitle(), shown);
        EXPECT_DOUBLE_EQ(view.locationChip()->contentOpacity(), opacity);
        EXPECT_EQ(view.locationChip()->width(), 128) << "however long the title";
    }
}

TEST_F(PanelViewTest, TheAlarmSetsADateAndADefaultTime)
{
    // Date off, no time: both come on, the time at 09:00 of the due day.
    draft.setHasDueDate(false);
    // The due day is deliberately not the clock's day. The default time must come out as 09:00 on
    // 20 August, which it would not if it were built from today, 1 August.
    draft.setDueDate(shanghaiTime(2026, 8, 20, 16, 0));
    view.alarmChip()->click();
    EXPECT_TRUE(draft.hasAlarm());
    EXPECT_TRUE(draft.hasDueDate());
    EXPECT_EQ(draft.dueDate(), shanghaiTime(2026, 8, 20, 16, 0)) << "the date keeps its value";
    EXPECT_TRUE(draft.hasDueTime());
    EXPECT_EQ(draft.dueTime(), shanghaiTime(2026, 8, 20, 9, 0));
    EXPECT_EQ(view.timeChip()->chipTitle(), QStringLiteral("09:00"));
    EXPECT_TRUE(view.alarmChip()->isOn());

    // Off changes nothing else.
    view.alarmChip()->click();
    EXPECT_FALSE(draft.hasAlarm());
    EXPECT_TRUE(draft.hasDueDate());
    EXPECT_TRUE(draft.hasDueTime());

    // A time already chosen stays.
    draft.setDueTime(shanghaiTime(2026, 8, 20, 18, 0));
    // The alarm is off again at this point, so this switches it on a second time. The default of
    // 09:00 is only for a draft without a time; hasDueTime is still true, so 18:00 survives.
    view.setAlarm(true);
    EXPECT_EQ(draft.dueTime(), shanghaiTime(2026, 8, 20, 18, 0));
}

TEST_F(PanelViewTest, AddNeedsANonBlankTitleAndEscapeCancels)
{
    // Spaces, tabs and line breaks alone do not make a title, so the button must look and act
    // disabled for them, just as for an empty one.
    for (const QString &blank : {QStringLiteral("   "), QStringLiteral("\n \t")}) {
        draft.setTitle(blank);
        EXPECT_FALSE(view.addButton()->isEnabled());
        EXPECT_DOUBLE_EQ(view.addButton()->style().fillOpacity(false), 0.07);
        EXPECT_DOUBLE_EQ(view.addButton()->style().textOpacity(), 0.38);
        // Called directly, past the disabled button: add() has to check the title itself, because
        // the Return key and other callers do not go through the button.
        view.add();
        EXPECT_TRUE(adds.isEmpty());
    }
    // Clears the whitespace left by the loop; typed characters would otherwise join it and the
    // title would not be exactly "pay rent".
    draft.setTitle(QString());
    QTest::keyClicks(view.titleField(), QStringLiteral("pay rent"));
    EXPECT_EQ(draft.title(), QStringLiteral("pay rent"));
    EXPECT_TRUE(view.addButton()->isEnabled());
    // Return in the title field takes the same path as the add button and yields one request.
    // Adding does not also call the cancel callback.
    QTest::keyClick(view.titleField(), Qt::Key_Return);
    ASSERT_EQ(adds.size(), 1);
    EXPECT_EQ(adds.front().title, QStringLiteral("pay rent"));
    EXPECT_EQ(cancels, 0);
    view.cancelButton()->click();
    EXPECT_EQ(cancels, 1);

    // Notes: the placeholder goes at the first character, a space included.
    QTest::keyClicks(view.notesEditor(), QStringLiteral(" "));
    // The draft keeps notes exactly as typed; a lone space is not trimmed away.
    EXPECT_EQ(draft.notes(), QStringLiteral(" "));
}

TEST(ReminderPanelButtonStyle, FillsAndTextOpacities)
{
    using Kind = ReminderPanelButtonStyle::Kind;
    struct Case {
        Kind kind;
        bool enabled;
        bool pressed;
        double fill;
        double text;
    };
    // Pressing adds 0.04 to the fill of an enabled button: 0.08 to 0.12 for secondary, 0.16 to
    // 0.20 for primary. A disabled primary button stays at 0.07 even when pressed. Disabling a
    // secondary button leaves its resting fill at 0.08 and dims only the text, from 0.94 to 0.38.
    const std::vector<Case> cases = {
        {Kind::secondary, true, true, 0.12, 0.94},  {Kind::secondary, true, false, 0.08, 0.94},
        {Kind::secondary, false, false, 0.08, 0.38}, {Kind::primary, true, true, 0.20, 0.94},
        {Kind::primary, true, false, 0.16, 0.94},   {Kind::primary, false, false, 0.07, 0.38},
        {Kind::primary, false, true, 0.07, 0.38},
    };
    for (const Case &c : cases) {
        const ReminderPanelButtonStyle style {c.kind, c.enabled};
        EXPECT_DOUBLE_EQ(style.fillOpacity(c.pressed), c.fill);
        EXPECT_DOUBLE_EQ(style.textOpacity(), c.text);
    }
}

TEST_F(PanelViewTest, TheLocationChipSpinsWhileResolving)
{
    // The same words the chip shows during a lookup, but set as an ordinary location. The spinner
    // must follow the lookup state and not the text, so it stays still.
    draft.setLocation(QStringLiteral("定位中..."));
    EXPECT_FALSE(view.locationChip()->spinner()->isRunning());
    // A lookup against a service that is not there: the chip spins until
    // the (unavailable) answer comes.
    view.show();
    view.locationChip()->setState(QStringLiteral("定位中..."), true);
    EXPECT_TRUE(view.locationChip()->spinner()->isRunning());
    EXPECT_TRUE(view.locationChip()->spinner()->isAnimating());
    view.locationChip()->setState(QStringLiteral("当前位置"), false);
    EXPECT_FALSE(view.locationChip()->spinner()->isAnimating()) << "a stopped spinner asks for no frames";
}

// ---- the date and time chips -------------------------------------------------------------

TEST_F(PanelViewTest, ADateChipOpensItsListAndAChoiceClosesIt)
{
    // Starts with the date off so that the click has something to switch on; the popover opens in
    // the same click.
    draft.setHasDueDate(false);
    ReminderDatePickerChip *chip = view.dateChip();
    chip->click();
    EXPECT_TRUE(draft.hasDueDate()) << "the click itself switches the chip on";
    ASSERT_TRUE(chip->isShowingPicker());
    ASSERT_TRUE(chip->popover());
    EXPECT_EQ(chip->popover()->width(), 290);
    // A fatal check, because the lines below index rows 2 to 4 and would read past the end of a
    // shorter list.
    ASSERT_EQ(chip->rows().size(), 5);
    EXPECT_EQ(chip->rows()[2]->title(), QStringLiteral("本周末"));
    EXPECT_EQ(chip->rows()[2]->subtitle(), QStringLiteral("2026/08/01")) << "on a Saturday: today";
    EXPECT_EQ(chip->rows()[4]->title(), QStringLiteral("自定义..."));
    EXPECT_EQ(chip->rows()[4]->subtitle(), QStringLiteral("使用日历挑选日期"));

    chip->rows()[3]->click(); // 下周
    drain();
    EXPECT_FALSE(chip->isShowingPicker());
    // From Saturday 1 August, next week begins on Monday 3 August, two days on.
    EXPECT_EQ(draft.dueDate(), shanghaiTime(2026, 8, 3));
    EXPECT_EQ(chip->chipTitle(), QStringLiteral("2026/08/03"));

    // Dismissing without a choice leaves the chip on.
    draft.setHasDueDate(false);
    chip->click();
    // Hiding the popover stands for a dismissal with no row chosen. The chip must notice this by
    // itself and reset its showing state, while the date the click switched on stays on.
    chip->popover()->hide();
    drain();
    EXPECT_FALSE(chip->isShowingPicker());
    EXPECT_TRUE(draft.hasDueDate());
}

TEST_F(PanelViewTest, ATimeChipOffersFiveTimesOnTheValuesDay)
{
    // Sets a time without switching it on, on a day other than the clock's. Choosing a row must
    // then do two things: turn the time on, and replace 07:42 with 21:00 while keeping 15
    // September.
    draft.setDueTime(shanghaiTime(2026, 9, 15, 7, 42));
    ReminderDatePickerChip *chip = view.timeChip();
    chip->click();
    ASSERT_TRUE(chip->popover());
    EXPECT_EQ(chip->popover()->width(), 250);
    ASSERT_EQ(chip->rows().size(), 5);
    EXPECT_EQ(chip->rows()[4]->title(), QStringLiteral("21:00"));
    EXPECT_EQ(chip->rows()[4]->subtitle(), QStringLiteral("夜间"));
    chip->rows()[4]->click();
    drain();
    EXPECT_FALSE(chip->isShowingPicker());
    EXPECT_TRUE(draft.hasDueTime());
    EXPECT_EQ(draft.dueTime(), shanghaiTime(2026, 9, 15, 21, 0));
    EXPECT_EQ(chip->chipTitle(), QStringLiteral("21:00"));
}

TEST_F(PanelViewTest, TheCalendarKeepsThePopoverOpenUntilDismissed)
{
    draft.setDueDate(shanghaiTime(2026, 8, 20, 16, 0));
    ReminderDatePickerChip *chip = view.dateChip();
    chip->click();
    // The last row is the custom one. It swaps the list for the calendar inside the open popover
    // instead of choosing a date and closing.
    chip->rows().last()->click();
    ASSERT_TRUE(chip->isShowingCustomPicker());
    ASSERT_TRUE(chip->calendarPicker());
    // The popover narrows from the list's 290 to the calendar's 206 plus 20, the same allowance
    // the height check below makes.
    EXPECT_EQ(chip->popover()->width(), 226);
    EXPECT_GE(chip->popover()->height(), chip->calendarPicker()->height() + 20) << "the calendar fits inside";
    EXPECT_EQ(chip->calendarPicker()->monthTitle(), QStringLiteral("2026 年 8 月")) << "opens on the selection's month";

    // Switched off while the calendar is open, so the pick below has to turn the date on again as
    // well as set it. The grid starts on Sunday 26 July, which puts 1 August in cell 6, 1
    // September in cell 37 and 4 September in cell 40.
    draft.setHasDueDate(false);
    chip->calendarPicker()->clickDay(40); // 2026-09-04, a greyed day
    drain();
    EXPECT_TRUE(chip->isShowingPicker()) << "picking a day keeps the popover open";
    EXPECT_EQ(draft.dueDate(), shanghaiTime(2026, 9, 4));
    EXPECT_TRUE(draft.hasDueDate());

    // The popover is closed while showing the calendar, which is the state a reopening must not
    // bring back.
    chip->popover()->hide();
    drain();
    chip->click();
    EXPECT_FALSE(chip->isShowingCustomPicker()) << "every opening starts at the list";
    EXPECT_EQ(chip->rows().size(), 5);
}

TEST(ReminderInlineCalendarPicker, PagingAndPicking)
{
    VirtualScheduler clock {true, shanghaiTime(2026, 8, 1, 10, 30)};
    const Calendar calendar = shanghaiCalendar();
    QDateTime selection = shanghaiTime(2026, 2, 10, 12, 0);
    QList<QDateTime> selected;
    // The picker is given no selection of its own: it reads through the first callback, writes
    // through the second and reports a pick through the third. The lambdas refer to the locals
    // above, which are declared first and so outlive the picker.
    ReminderInlineCalendarPicker picker([&] { return selection; }, [&](const QDateTime &d) { selection = d; },
                                        [&](const QDateTime &d) { selected << d; }, calendar);
    EXPECT_EQ(picker.width(), 206);
    EXPECT_EQ(picker.monthTitle(), QStringLiteral("2026 年 8 月")) << "the current month before it comes on screen";
    // Until this call the picker shows the clock's month, August, although the selection is in
    // February.
    picker.showSelectedMonth();
    EXPECT_EQ(picker.monthTitle(), QStringLiteral("2026 年 2 月"));
    // Measured on February 2026, which starts on a Sunday and would fit in four rows. January
    // needs five, so the comparison after paging would catch a height that followed the month.
    const int height = picker.height();

    // Paging never changes the selection nor reports one.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.nextButtonRect().center().toPoint());
    EXPECT_EQ(picker.monthTitle(), QStringLiteral("2026 年 3 月"));
    // Two steps back from March lead through the selection's own month to January, the month the
    // cell arithmetic below relies on.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.previousButtonRect().center().toPoint());
    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.previousButtonRect().center().toPoint());
    EXPECT_EQ(picker.monthTitle(), QStringLiteral("2026 年 1 月"));
    EXPECT_EQ(selection, shanghaiTime(2026, 2, 10, 12, 0));
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_EQ(picker.height(), height) << "six weeks in every month";

    // January 2026 begins on a Thursday: cell 38 is 4 February, greyed.
    const QList<TodoCalendarDay> days = picker.calendarDays();
    ASSERT_FALSE(days[38].isCurrentMonth);
    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.cellRect(38).center().toPoint());
    EXPECT_EQ(selection, shanghaiTime(2026, 2, 4));
    // One click gives one report, and the new selection is written as well; paging to February
    // afterwards must not report again.
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front(), shanghaiTime(2026, 2, 4));
    EXPECT_EQ(picker.monthTitle(), QStringLiteral("2026 年 2 月")) << "a greyed day pages to its month";
}

// ---- the presenter --------------------------------------------------------------------------

ScreenDescription screen(QRectF frame, QRectF visible)
{
    // Sets just the two rectangles placement depends on; everything else keeps its default.
    ScreenDescription s;
    s.frame = frame;
    s.visibleFrame = visible;
    return s;
}

TEST(NewReminderPanelPresenter, PlacesThePanelBelowTheIsland)
{
    const QSizeF size(500, 318);
    struct Case {
        const char *label;
        ScreenDescription screen;
        double islandHeight;
        QPointF origin;
    };
    // y grows upward; the visible area leaves a 28 pt top bar and a 40 pt dock.
    const ScreenDescription normal = screen({0, 0, 1440, 900}, {0, 40, 1440, 832});
    // The panel is centred, x = (1440 − 500) / 2 = 470, and hangs 18 below the island, measured
    // from the top of the full frame: 900 − 280 − 318 − 18 = 284. Margins of 18 are then kept
    // inside the visible area. For the tall island the sum gives −136, so the bottom margin lifts
    // it to 40 + 18 = 58. If the panel cannot fit, the top and right margins win over the bottom
    // and left: y = −56 on the short screen, x = −38 on the narrow one.
    const std::vector<Case> cases = {
        {"normal", normal, 280, {470, 900 - 280 - 318 - 18}},
        {"a tall island: 18 above the visible bottom", normal, 700, {470, 58}},
        {"a short screen keeps the top margin", screen({0, 0, 800, 300}, {0, 0, 800, 280}), 40, {150, 280 - 318 - 18}},
        {"narrower than the panel: the right margin wins", screen({0, 0, 480, 900}, {0, 0, 480, 900}), 280,
         {480 - 500 - 18, 284}},
        {"a second screen to the right", screen({1440, 0, 1920, 1080}, {1440, 0, 1920, 1050}), 280,
         {1440 + 710, 1080 - 280 - 318 - 18}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QPointF origin = NewReminderPanelPresenter::panelOrigin(c.screen, size, c.islandHeight);
        EXPECT_DOUBLE_EQ(origin.x(), c.origin.x());
        EXPECT_DOUBLE_EQ(origin.y(), c.origin.y());
    }
}

// Runs the presenter against one fake 1440 × 900 screen. The presenter holds a pointer to the
// screen source, so that member is declared before it and destroyed after it.
class PresenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The presenter already exists when this runs, so the screen has to be set here, before a
        // test's first present(), which places the panel by it.
        screens.setScreens({screen({0, 0, 1440, 900}, {0, 40, 1440, 832})}, 0);
        screens.setCoordinateSpace(ScreenCoordinateSpace(QRectF(0, 0, 1440, 900)));
    }

    // Builds an add action that records each request and replies at once with the given answer.
    // With std::nullopt it keeps the reply in pendingReply instead, and the test decides when the
    // add finishes. The list is captured by reference and must outlive the action.
    NewReminderAddAction recordingAction(QList<ReminderCreationRequest> &into,
                                         std::optional<NewReminderAddOutcome> answer = NewReminderAddOutcome{true, {}})
    {
        return [&into, answer, this](const ReminderCreationRequest &request,
                                     std::function<void(NewReminderAddOutcome)> reply) {
            into << request;
            if (answer)
                reply(*answer);
            else
                pendingReply = reply;
        };
    }

    VirtualScheduler clock {true, shanghaiTime(2026, 8, 1, 10, 30)};
    FakeScreenSource screens;
    NewReminderPanelPresenter presenter {{&screens, {}, nullptr, nullptr, shanghaiCalendar()}};
    std::function<void(NewReminderAddOutcome)> pendingReply;
};

TEST_F(PresenterTest, ASecondPresentShowsTheSameDraftWithTheNewestAction)
{
    QList<ReminderCreationRequest> first;
    QList<ReminderCreationRequest> second;
    presenter.present(280, recordingAction(first));
    ASSERT_TRUE(presenter.panel());
    EXPECT_TRUE(presenter.panel()->isVisible());
    EXPECT_EQ(presenter.panel()->size(), QSize(500, 318));
    // Qt's top-left: y = 900 − (284 + 318) = 298.
    EXPECT_EQ(presenter.panel()->pos(), QPoint(470, 298));
    // Kept to compare identity later: presenting again must reuse this very draft, not a new one
    // with copied text.
    NewReminderDraft *draft = presenter.draft();
    draft->setTitle(QStringLiteral("买菜"));

    // The panel is still open, so this call moves it and replaces the add action. An island 40
    // taller puts it 40 lower: y = 900 − 320 − 318 − 18 = 244 counted upward, which is 900 − (244
    // + 318) = 338 from the top in Qt's terms.
    presenter.present(320, recordingAction(second));
    EXPECT_EQ(presenter.draft(), draft);
    EXPECT_EQ(presenter.view()->titleField()->text(), QStringLiteral("买菜"));
    EXPECT_EQ(presenter.lastIslandHeight(), 320);
    EXPECT_EQ(presenter.panel()->pos(), QPoint(470, 338));

    presenter.view()->add();
    drain();
    EXPECT_TRUE(first.isEmpty());
    ASSERT_EQ(second.size(), 1) << "the add action is the newest one, called once";
    EXPECT_EQ(second.front().title, QStringLiteral("买菜"));
    EXPECT_FALSE(presenter.panel()) << "a saved add closes the panel";

    // The panel was closed by the saved add, so this opening makes a fresh draft, unlike the
    // second present() above.
    presenter.present(280, recordingAction(first));
    EXPECT_TRUE(presenter.draft()->title().isEmpty()) << "the next opening starts empty";
}

TEST_F(PresenterTest, AFailedAddKeepsThePanelAndShowsWhy)
{
    QList<ReminderCreationRequest> adds;
    // The text in a failed outcome is what the footer shows, word for word.
    presenter.present(280, recordingAction(adds, NewReminderAddOutcome{false, QStringLiteral("未授权访问")}));
    presenter.draft()->setTitle(QStringLiteral("交电费"));
    presenter.view()->add();
    drain();
    ASSERT_TRUE(presenter.panel());
    EXPECT_EQ(adds.size(), 1);
    EXPECT_EQ(presenter.draft()->title(), QStringLiteral("交电费"));
    EXPECT_EQ(presenter.view()->footerText(), QStringLiteral("未授权访问"));
    EXPECT_TRUE(presenter.view()->isShowingFailure());

    // While an add is on its way a second one cannot start.
    presenter.present(280, recordingAction(adds, std::nullopt));
    // This action does not reply, so the add stays in progress. The count of 2 below is the failed
    // add plus this one; the direct add() call that follows gets past the disabled button but must
    // still be ignored.
    presenter.view()->add();
    EXPECT_FALSE(presenter.view()->addButton()->isEnabled());
    presenter.view()->add();
    EXPECT_EQ(adds.size(), 2);
    // Delivers the held reply by hand. Success now closes the panel, even though an earlier add
    // from it had failed.
    pendingReply({true, {}});
    drain();
    EXPECT_FALSE(presenter.panel());
}

TEST_F(PresenterTest, AnyCloseDropsTheDraft)
{
    QList<ReminderCreationRequest> adds;
    presenter.present(280, recordingAction(adds));
    presenter.draft()->setTitle(QStringLiteral("草稿"));
    presenter.view()->cancel();
    drain();
    EXPECT_FALSE(presenter.panel());
    // Closing also lets go of the add action, so nothing the caller captured in it is kept beyond
    // the panel.
    EXPECT_FALSE(presenter.hasAddAction());
    EXPECT_TRUE(adds.isEmpty());

    presenter.present(280, recordingAction(adds));
    presenter.draft()->setTitle(QStringLiteral("草稿"));
    // A close that does not come through the view has to clean up just like cancel; otherwise the
    // next present() would bring the old title back.
    presenter.panel()->close(); // the window closed by other means
    drain();
    EXPECT_FALSE(presenter.panel());
    presenter.present(280, recordingAction(adds));
    EXPECT_TRUE(presenter.draft()->title().isEmpty());
}

TEST_F(PresenterTest, TheProvidersAddReportsItsStatusOnFailure)
{
    FakeReminderStore store;
    ReminderProvider provider(store, shanghaiCalendar());
    struct Case {
        const char *label;
        std::function<void()> arrange;
        QString footer;
    };
    // The cases share one store and build on each other, so their order matters: the second grants
    // the access the first refused, and the third restores the list the second took away. The
    // store's own error text, "disk full", is not what the footer shows; a failed write gets a
    // fixed message.
    const std::vector<Case> cases = {
        {"access refused", [&] { store.status = ReminderAuthorizationStatus::denied; }, QStringLiteral("未授权访问")},
        {"no default list",
         [&] {
             store.status = ReminderAuthorizationStatus::fullAccess;
             store.hasDefaultList = false;
         },
         QStringLiteral("没有默认提醒列表")},
        {"the write fails",
         [&] {
             store.hasDefaultList = true;
             store.failSave = QStringLiteral("disk full");
         },
         QStringLiteral("新增失败")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        c.arrange();
        presenter.present(280, NewReminderPanelPresenter::addAction(provider));
        presenter.draft()->setTitle(QStringLiteral("提醒"));
        presenter.view()->add();
        drain();
        ASSERT_TRUE(presenter.panel()) << "the panel stays open";
        EXPECT_EQ(presenter.view()->footerText(), c.footer);
        // A panel left open would keep its draft and its failure footer, and the next case could
        // pass on the old text.
        presenter.close();
        drain();
    }
    // Nothing has cleared failSave since the last case, so this add relies on the fake store
    // failing just one save. The single entry in saved also shows that none of the failed attempts
    // got written.
    presenter.present(280, NewReminderPanelPresenter::addAction(provider));
    presenter.draft()->setTitle(QStringLiteral("提醒"));
    presenter.view()->add();
    drain();
    EXPECT_FALSE(presenter.panel());
    EXPECT_EQ(store.saved.size(), 1);
}

} // namespace

// ---- renderings for review ------------------------------------------------------------------

namespace {

// A location service that never answers: the lookup stays in progress.
class SilentLocationSource final : public LocationSource {
public:
    // Has to report itself as available, or the draft would have no reason to start a lookup.
    Availability availability() const override { return Availability::available; }
    // Drops the callback without calling it, so the chip stays in its resolving state for as long
    // as the picture needs.
    void requestLocation(QObject *, std::function<void(LocationResult)>) override {}
};

// Writes the widget as a PNG at twice its size, so a 500 × 318 panel gives 1000 × 636 pixels, and
// then checks its layout. Both steps are expectations, so a failed write or a bad layout fails the
// test and not only the picture.
void save(QWidget *widget, const QString &name)
{
    const QString folder = TestSupport::outputDirectory(QStringLiteral("reminder-panel"));
    QImage image(widget->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(40, 44, 52)); // a desktop behind the translucent corners
    // Leaves out DrawWindowBackground, which render() uses by default, so that the window's own
    // background does not cover the fill around the rounded corners.
    widget->render(&image, {}, {}, QWidget::DrawChildren);
    EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    EXPECT_TRUE(LayoutCheck::clean(widget, {widget->size()})) << name.toStdString();
}

} // namespace

TEST(NewReminderPanelRenderings, SavesTheMainStates)
{
    VirtualScheduler clock {true, shanghaiTime(2026, 8, 1, 10, 30)};
    // Declared outside the blocks so that it outlives the draft that is given its address.
    SilentLocationSource silent;
    {
        NewReminderDraft draft;
        NewReminderPanelView view(draft, {}, {}, shanghaiCalendar());
        view.show();
        save(&view, QStringLiteral("01-fresh"));

        draft.setTitle(QStringLiteral("给妈妈打电话"));
        draft.setNotes(QStringLiteral("问问周末的安排"));
        draft.setTagsText(QStringLiteral("#家庭 生活"));
        // Also switches on the date and fills in 09:00, so the picture shows those chips filled
        // without setting them separately.
        view.setAlarm(true);
        draft.setLocation(QStringLiteral("浦东新区 上海市"));
        save(&view, QStringLiteral("02-filled-alarm-place"));

        view.dateChip()->click();
        ASSERT_TRUE(view.dateChip()->popover());
        save(view.dateChip()->popover(), QStringLiteral("03-date-list"));
        // Goes straight to the calendar in place of clicking the custom row. The popover is then
        // asked for again and not kept from before.
        view.dateChip()->showCustomPicker();
        save(view.dateChip()->popover(), QStringLiteral("04-calendar"));
        // The date popover is closed before the time chip opens its own, so the next picture is
        // taken with a single picker showing.
        view.dateChip()->closePicker();
        view.timeChip()->click();
        ASSERT_TRUE(view.timeChip()->popover());
        save(view.timeChip()->popover(), QStringLiteral("05-time-list"));
        view.timeChip()->closePicker();
        drain();

        view.setFailureText(QStringLiteral("未授权访问"));
        save(&view, QStringLiteral("07-failure-footer"));
    }
    {
        NewReminderDraft draft(&silent, nullptr);
        NewReminderPanelView view(draft, {}, {}, shanghaiCalendar());
        view.show();
        draft.setTitle(QStringLiteral("取快递"));
        view.locationChip()->click();
        EXPECT_TRUE(draft.isResolvingLocation());
        EXPECT_EQ(view.locationChip()->chipTitle(), QStringLiteral("定位中..."));
        EXPECT_TRUE(view.locationChip()->spinner()->isRunning());
        // Moves the spinner on by virtual time, so the picture does not depend on how fast the
        // machine runs.
        clock.advance(0.25);
        save(&view, QStringLiteral("06-lookup-in-progress"));
    }
}
