/*
 * Tests the notification settings page: which rows its cards show, how an edit travels from a row
 * through the model and back to the page, and how the single row widgets behave. PageFixture
 * builds model, coordinator and page over one temporary store; the row tests create their widgets
 * directly, without a model. Rows are replaced as settings change and old ones wait for deferred
 * deletion, so tests deliver those events and look rows up again. The last test saves screenshots
 * and measures the layout.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/AppSwitch.h"
#include "kit/KitEnvironment.h"
#include "kit/Theme.h"
#include "kit/settings/AppleSettingsSlider.h"
#include "kit/settings/SettingsMenuPicker.h"
#include "kit/settings/SettingsRow.h"
#include "kit/settings/SettingsSectionCard.h"
#include "notifications/InAppNotificationWindowController.h"
#include "notifications/NotificationCoordinator.h"
#include "notifications/NotificationSettingsViewModel.h"
#include "notifications/page/NotificationSettingsRows.h"
#include "notifications/page/NotificationSettingsView.h"
#include "notifications/page/WaterHydrationProgressRow.h"
#include "platform/testing/FakeIslandPanelWindow.h"
#include "status/WeatherManualPlaceRow.h"
#include "support/TestSupport.h"
#include "support/LayoutCheck.h"

namespace {

// This trigger text doubles as a switch: while it is among the chosen rain triggers, the page
// shows the probability slider.
const QString threshold = QStringLiteral("降雨概率超过阈值");

struct PageFixture {
    // The members build on one another from top to bottom: the store needs the directory, the
    // model needs store and presenter, and the page needs the model.
    QTemporaryDir dir;
    VirtualScheduler clock;
    UserDefaults defaults{dir.filePath("defaults.json")};
    InAppNotificationWindowController presenter{[] { return std::make_unique<FakeIslandPanelWindow>(); },
                                                [] { return InAppNotificationWindowController::ScreenLayout{}; }};
    std::unique_ptr<NotificationSettingsViewModel> model;
    std::unique_ptr<NotificationCoordinator> coordinator;
    std::unique_ptr<NotificationSettingsView> page;

    PageFixture()
    {
        // Sends place lookups to the local machine instead of an outside service. It is set before
        // the page is built, so that the place row starts out with it.
        defaults.setString(QStringLiteral("weather.geocodingBaseURL"), QStringLiteral("http://127.0.0.1:9"));
        model = std::make_unique<NotificationSettingsViewModel>(defaults, presenter);
        NotificationCoordinator::Services services;
        services.settings = model.get();
        services.presenter = &presenter;
        services.defaults = &defaults;
        services.makeNetworkMonitor = [] { return std::unique_ptr<NetworkStatusMonitor>(); };
        coordinator = std::make_unique<NotificationCoordinator>(services);
        // The page's edits reach the coordinator; with the island off it
        // runs no engines (no network, no sampling).
        coordinator->setIslandEnabled(false);
        model->setCoordinator(coordinator.get());
        page = std::make_unique<NotificationSettingsView>(*model, defaults);
        page->resize(760, 900);
    }
    // The page goes first, since it works on the model, and then the coordinator, which holds a
    // pointer to the model. The model and the store follow as members.
    ~PageFixture()
    {
        page.reset();
        coordinator.reset();
    }

    // Each row of a card: its kind and title, and whether it shows a divider.
    struct Shown {
        QString title;
        bool divider;
        // With this comparison a whole card can be checked as one vector, so a missing, extra or
        // misplaced row fails as well.
        friend bool operator==(const Shown &, const Shown &) = default;
    };
    // Lists a card in its order from top to bottom. A widget of a kind not named below is left out
    // and does not show up in the result.
    std::vector<Shown> shown(SettingsSectionCard *card) const
    {
        // Deferred deletions wait for an event loop, which the tests do not run. Delivering them
        // here clears away the rows an earlier edit dropped.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::vector<Shown> list;
        // The place row and the water row are listed under fixed names. The water row's divider is
        // written down as true and not read from the widget, so the lists prove nothing about it.
        for (QWidget *row : page->rows(card)) {
            if (auto *r = qobject_cast<WeatherManualPlaceRow *>(row))
                list.push_back({QStringLiteral("手动位置"), r->showsDivider()});
            else if (auto *r = qobject_cast<SettingsRow *>(row))
                list.push_back({r->title(), r->showsDivider()});
            else if (auto *r = qobject_cast<NotificationMasterHeaderRow *>(row))
                list.push_back({r->title(), r->showsDivider()});
            else if (auto *r = qobject_cast<NotificationDiscreteSliderRow *>(row))
                list.push_back({r->title(), r->showsDivider()});
            else if (auto *r = qobject_cast<NotificationChipGridRow *>(row))
                list.push_back({r->title(), r->showsDivider()});
            else if (auto *r = qobject_cast<NotificationMenuPickerRow *>(row))
                list.push_back({r->title(), r->showsDivider()});
            else if (auto *r = qobject_cast<NotificationTimeRangeRow *>(row))
                list.push_back({r->title(), r->showsDivider()});
            else if (qobject_cast<WaterHydrationProgressRow *>(row))
                list.push_back({QStringLiteral("今日喝水进度"), true});
        }
        return list;
    }
    // Both kind and title have to match, and the first hit wins: the daily care card can hold
    // "提醒间隔" twice, and the water one comes first. The result is null when no such row is shown,
    // which some tests check for.
    template <typename Row>
    Row *find(SettingsSectionCard *card, const QString &title) const
    {
        for (QWidget *row : page->rows(card)) {
            if (auto *r = qobject_cast<Row *>(row); r && r->title() == title)
                return r;
        }
        return nullptr;
    }
};

using Shown = PageFixture::Shown;

} // namespace

TEST(NotificationSettingsPage, WeatherRowsFollowTheSwitchAndTheRainTriggers)
{
    PageFixture f;
    // Defaults: on, every trigger chosen; the place row ends the card.
    EXPECT_EQ(f.shown(f.page->weatherCard()), (std::vector<Shown>{{"天气与降雨预警", true},
                                                                 {"检查频率", true},
                                                                 {"免打扰冷却", true},
                                                                 {"恶劣天气类型", true},
                                                                 {"降雨提醒时机", true},
                                                                 {"降雨概率阈值", true},
                                                                 {"手动位置", false}}));
    // The model hands out a copy; the page changes when the edited copy is set. Dropping the
    // trigger takes its slider along, so 7 rows become 6.
    auto weather = f.model->weather();
    weather.rainTriggers.remove(threshold);
    f.model->setWeather(weather);
    EXPECT_EQ(f.shown(f.page->weatherCard()).size(), 6u);
    EXPECT_FALSE(f.find<NotificationDiscreteSliderRow>(f.page->weatherCard(), QStringLiteral("降雨概率阈值")));

    // A chip press goes through the model; the threshold row comes back.
    auto *rain = f.find<NotificationChipGridRow>(f.page->weatherCard(), QStringLiteral("降雨提醒时机"));
    ASSERT_TRUE(rain);
    EXPECT_EQ(rain->countText(), QStringLiteral("2 / 3"));
    // Emitting the signal stands in for a press on the chip and goes the same way through the
    // model, which adds the missing trigger again.
    emit rain->optionToggled(threshold);
    EXPECT_TRUE(f.model->weather().rainTriggers.contains(threshold));
    EXPECT_TRUE(f.find<NotificationDiscreteSliderRow>(f.page->weatherCard(), QStringLiteral("降雨概率阈值")));

    // Switched off: the master header and the place row.
    auto *master = f.find<NotificationMasterHeaderRow>(f.page->weatherCard(), QStringLiteral("天气与降雨预警"));
    // The place row stays when the weather alerts are off, so two rows remain instead of one.
    master->toggle()->click();
    EXPECT_FALSE(f.model->weather().isEnabled);
    EXPECT_EQ(f.shown(f.page->weatherCard()), (std::vector<Shown>{{"天气与降雨预警", true}, {"手动位置", false}}));
}

// A switch and the slider under it read as one block, so the divider sits below the slider. The
// last row of the card has none.
TEST(NotificationSettingsPage, DeviceTogglesDropTheirDividerOverTheirSlider)
{
    PageFixture f;
    EXPECT_EQ(f.shown(f.page->deviceCard()), (std::vector<Shown>{{"电量、负载与网络监测", false}}));
    f.find<NotificationMasterHeaderRow>(f.page->deviceCard(), QStringLiteral("电量、负载与网络监测"))->toggle()->click();
    EXPECT_EQ(f.shown(f.page->deviceCard()), (std::vector<Shown>{{"电量、负载与网络监测", true},
                                                                {"低电量提醒", false},
                                                                {"低电量阈值", true},
                                                                {"充满前提醒", false},
                                                                {"充满阈值", true},
                                                                {"性能高负载提醒", false},
                                                                {"高负载阈值", true},
                                                                {"存储空间不足提醒", false},
                                                                {"剩余空间阈值", true},
                                                                {"网络状态变化提醒", false}}));
    // Switching one alert off removes its slider. The switch at index 5 then takes over the
    // divider, and the storage row moves up from index 7 to 6.
    auto device = f.model->device();
    device.performanceAlertEnabled = false;
    f.model->setDevice(device);
    const auto rows = f.shown(f.page->deviceCard());
    EXPECT_EQ(rows[5], (Shown{"性能高负载提醒", true}));
    EXPECT_EQ(rows[6], (Shown{"存储空间不足提醒", false}));
    auto *slider = f.find<NotificationDiscreteSliderRow>(f.page->deviceCard(), QStringLiteral("低电量阈值"));
    EXPECT_TRUE(slider->isSubRow());
}

TEST(NotificationSettingsPage, DailyCareRowsAndTheirDividers)
{
    PageFixture f;
    auto care = f.model->dailyCare();
    care.isEnabled = true;
    f.model->setDailyCare(care);
    // Defaults: water and sitting off, bedtime on, no weekend schedule.
    EXPECT_EQ(f.shown(f.page->dailyCareCard()), (std::vector<Shown>{{"喝水、久坐与作息提醒", true},
                                                                   {"喝水提醒", true},
                                                                   {"久坐提醒", true},
                                                                   {"睡觉提醒", true},
                                                                   {"目标入睡时间", true},
                                                                   {"睡前预提醒", true},
                                                                   {"周末独立作息", false}}));
    // Opens the three optional blocks together, which takes the card from 7 rows to 15. The water
    // and sitting switches lose their dividers to the rows below them, while the bedtime switch
    // keeps its own.
    care.waterReminderEnabled = care.sitReminderEnabled = care.weekendScheduleEnabled = true;
    f.model->setDailyCare(care);
    EXPECT_EQ(f.shown(f.page->dailyCareCard()), (std::vector<Shown>{{"喝水、久坐与作息提醒", true},
                                                                   {"喝水提醒", false},
                                                                   {"今日喝水进度", true},
                                                                   {"提醒间隔", true},
                                                                   {"每日目标", true},
                                                                   {"生效时段", true},
                                                                   {"久坐提醒", false},
                                                                   {"提醒间隔", true},
                                                                   {"生效时段", true},
                                                                   {"睡觉提醒", true},
                                                                   {"目标入睡时间", true},
                                                                   {"睡前预提醒", true},
                                                                   {"周末独立作息", true},
                                                                   {"周末入睡时间", true},
                                                                   {"周末预提醒", false}}));
    // The five rows below the bedtime switch vanish with it. It becomes the end of the card and so
    // loses its divider.
    care.sleepReminderEnabled = false;
    f.model->setDailyCare(care);
    EXPECT_EQ(f.shown(f.page->dailyCareCard()).back(), (Shown{"睡觉提醒", false}));

    // A new goal lowers the count and the row shows it at once.
    care = f.model->dailyCare();
    care.waterProgress = 6;
    f.model->setDailyCare(care);
    auto *goal = f.find<NotificationMenuPickerRow>(f.page->dailyCareCard(), QStringLiteral("每日目标"));
    ASSERT_TRUE(goal);
    // The entry is searched by its value, so the test does not depend on its place in the list.
    // The -1 must not reach choose(), hence the ASSERT.
    int fourCups = -1;
    for (int i = 0; i < goal->picker()->entries().size(); ++i) {
        if (goal->picker()->entries()[i].value == QStringLiteral("4 杯"))
            fourCups = i;
    }
    ASSERT_GE(fourCups, 0);
    goal->picker()->choose(fourCups);
    // Clears replaced rows first, so that findChild() cannot return an old water row that still
    // waits for its deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *water = f.page->findChild<WaterHydrationProgressRow *>();
    ASSERT_TRUE(water);
    // The progress of 6 was lowered to the new goal of 4; with the goal reached, plus is switched
    // off.
    EXPECT_EQ(water->countText(), QStringLiteral("4 / 4 杯"));
    EXPECT_FALSE(water->plusButton()->isEnabled());
}

TEST(NotificationSettingsPage, GridColumnsFollowTheTierAndResetAsksFirst)
{
    PageFixture f;
    // Looks the row up on each call, since a change of tier can replace it.
    auto columns = [&f](const char *title) {
        return f.find<NotificationChipGridRow>(f.page->weatherCard(), QString::fromUtf8(title))->columnCount();
    };
    EXPECT_EQ(columns("恶劣天气类型"), 3);
    EXPECT_EQ(columns("降雨提醒时机"), 3);
    // In the compact tier the severe weather grid goes from 3 columns to 2, the rain grid from 3
    // to 1, and the slider track is 128 wide.
    f.page->setLayoutTierForTesting(SettingsLayoutTier::compact);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(columns("恶劣天气类型"), 2);
    EXPECT_EQ(columns("降雨提醒时机"), 1);
    EXPECT_EQ(f.find<NotificationDiscreteSliderRow>(f.page->weatherCard(), QStringLiteral("降雨概率阈值"))
                  ->slider()
                  ->trackWidth(),
              128);

    auto device = f.model->device();
    device.isEnabled = true;
    f.model->setDevice(device);
    // Captured by reference, so the one callback first refuses and later agrees. The count shows
    // that each press asked exactly once.
    bool answer = false;
    int asked = 0;
    f.page->setResetConfirmation([&](QWidget *) {
        ++asked;
        return answer;
    });
    f.page->resetButton()->click();
    EXPECT_TRUE(f.model->device().isEnabled);
    answer = true;
    f.page->resetButton()->click();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(f.model->device().isEnabled);
    EXPECT_EQ(f.shown(f.page->deviceCard()).size(), 1u);

    // The real dialog: "取消" changes nothing, "恢复默认" resets.
    f.page->setResetConfirmation({});
    for (const bool restore : {false, true}) {
        device.isEnabled = true;
        f.model->setDevice(device);
        // click() returns while the dialog is still open, so the test can reach the box and press
        // one of its buttons itself.
        f.page->resetButton()->click();
        QMessageBox *box = f.page->resetConfirmation();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), QStringLiteral("恢复通知默认设置？"));
        // Titled by its question, its restore button in the destructive colour.
        EXPECT_EQ(box->windowTitle(), QStringLiteral("恢复通知默认设置？"));
        // The buttons are told apart by their text. The colour is resolved for the theme's present
        // scheme, because the destructive colour depends on it.
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == QStringLiteral("恢复默认")) {
                EXPECT_EQ(button->palette().color(QPalette::Active, QPalette::ButtonText),
                          AppColor::destructive().resolve(Theme::instance().colorScheme()));
            }
        }
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == (restore ? QStringLiteral("恢复默认") : QStringLiteral("取消")))
                button->click();
        }
        // The box is removed by deferred deletion; once that is delivered the page must no longer
        // point to it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(f.page->resetConfirmation());
        // The switch was turned on before each round, so it stays on after "取消" and is off after
        // "恢复默认".
        EXPECT_EQ(f.model->device().isEnabled, !restore);
    }
}

TEST(NotificationSettingsPage, PreviewButtonShowsTheSentState)
{
    PageFixture f;
    // Measured before the press: both states have to ask for the same width, or the button would
    // change size for the 1.8 seconds the sent state lasts.
    const int width = f.page->previewButton()->sizeHint().width();
    f.page->previewButton()->click();
    EXPECT_EQ(f.page->previewButton()->symbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_TRUE(f.page->previewButton()->isTitleActive());
    EXPECT_EQ(f.page->previewButton()->sizeHint().width(), width);
    f.clock.advance(1.8);
    EXPECT_EQ(f.page->previewButton()->symbol(), QStringLiteral("bell.badge"));
    EXPECT_FALSE(f.page->previewButton()->isTitleActive());
}

TEST(NotificationSettingsRows, DiscreteSliderIndex)
{
    const QStringList three = {QStringLiteral("10%"), QStringLiteral("20%"), QStringLiteral("30%")};
    const QStringList one = {QStringLiteral("only")};
    // sliderIndex() gives the place of the stored text, or 0 when it is unknown. writtenOption()
    // rounds and clamps the new position and returns an option only if its text differs from the
    // stored one. So "99%" moved to 0 writes "10%" although the thumb stays put, and "10%" moved
    // to -3 lands on itself and writes nothing.
    const struct {
        QStringList options;
        QString selection;
        double moveTo;
        double index;
        std::optional<QString> written;
    } cases[] = {
        {three, "20%", 2, 1, "30%"},
        {three, "20%", 1, 1, std::nullopt},      // the position it shows
        {three, "99%", 0, 0, "10%"},             // unknown text: thumb on the first
        {three, "99%", 1.5, 0, "30%"},           // halves away from zero
        {three, "10%", -3, 0, std::nullopt},     // clamped
        {{}, "x", 1, 0, std::nullopt},           // no options
        {one, "x", 1, 0, "only"},
        {one, "only", 1, 0, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(NotificationDiscreteSliderRow::sliderIndex(c.options, c.selection), c.index) << c.selection.toStdString();
        EXPECT_EQ(NotificationDiscreteSliderRow::writtenOption(c.options, c.selection, c.moveTo), c.written)
            << c.selection.toStdString() << " " << c.moveTo;
    }
    // The slider spans at least one step; two options give no ticks, three give three.
    NotificationDiscreteSliderRow none({}, QStringLiteral("t"), {}, QStringLiteral("x"), false, false);
    // With no options the upper end is still 1, so the range does not shrink to nothing.
    EXPECT_EQ(none.slider()->grid().upper, 1);
    NotificationDiscreteSliderRow two({}, QStringLiteral("t"), {QStringLiteral("a"), QStringLiteral("b")},
                                      QStringLiteral("a"), false, false);
    EXPECT_FALSE(two.slider()->grid().tickCount());
    NotificationDiscreteSliderRow row(QStringLiteral("drop"), QStringLiteral("t"), three, QStringLiteral("99%"), false,
                                      true);
    EXPECT_EQ(row.slider()->grid().tickCount(), 3);
    QSignalSpy writes(&row, &NotificationDiscreteSliderRow::selectionWritten);
    // The unknown "99%" is drawn at position 0, the lower end. A step down moves nothing, so the
    // stored text survives.
    row.slider()->decrement(); // at the first position already: nothing
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(row.selection(), QStringLiteral("99%"));
    row.slider()->increment();
    ASSERT_EQ(writes.count(), 1);
    EXPECT_EQ(writes.first().first().toString(), QStringLiteral("20%"));
    // Back at position 0 the first option is written: once the slider has moved, the unknown text
    // is gone.
    row.slider()->decrement();
    EXPECT_EQ(writes.last().first().toString(), QStringLiteral("10%"));
}

TEST(NotificationSettingsRows, ChipGridLinesSymbolsAndCount)
{
    const QStringList six = {"a", "b", "c", "d", "e", "f"};
    const QStringList three = {"a", "b", "c"};
    // Lines are the options divided by the columns, rounded up: 3 options in 2 columns need 2
    // lines. No options give no lines, whatever the column count.
    const struct {
        QStringList options;
        int columns;
        int lines;
    } cases[] = {{six, 3, 2}, {three, 2, 2}, {three, 1, 3}, {{}, 3, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(NotificationChipGridRow::lineCount(int(c.options.size()), c.columns), c.lines);
        NotificationChipGridRow row(QStringLiteral("cloud.rain"), QStringLiteral("t"), c.options, {}, c.columns, false);
        EXPECT_EQ(row.lineCountShown(), c.lines);
    }
    // The count takes the size of the chosen set, so "elsewhere" is counted although it has no
    // chip.
    NotificationChipGridRow row(QStringLiteral("cloud.rain"), QStringLiteral("t"), three, {"b", "elsewhere"}, 2, false);
    EXPECT_EQ(row.countText(), QStringLiteral("2 / 3"));
    // Three chips in two columns leave the second line half empty; a filler widget takes the free
    // cell. Cells are addressed by line, then column.
    EXPECT_EQ(row.cell(1, 1)->objectName(), QStringLiteral("filler"));
    EXPECT_EQ(row.cell(1, 0), row.chip("c"));
    NotificationChipGridRow empty(QStringLiteral("cloud.rain"), QStringLiteral("t"), {}, {}, 3, false);
    EXPECT_EQ(empty.countText(), QStringLiteral("0 / 0"));


    // Known options have symbols of their own, with a filled form when chosen. Other texts get a
    // circle, or a check mark when chosen.
    EXPECT_EQ(NotificationChipGridRow::chipSymbol(QStringLiteral("大风 / 台风"), false), QStringLiteral("wind"));
    EXPECT_EQ(NotificationChipGridRow::chipSymbol(threshold, true), QStringLiteral("drop.fill"));
    EXPECT_EQ(NotificationChipGridRow::chipSymbol(QStringLiteral("其他"), false), QStringLiteral("circle"));
    EXPECT_EQ(NotificationChipGridRow::chipSymbol(QStringLiteral("其他"), true), QStringLiteral("checkmark.circle.fill"));
}

TEST(NotificationSettingsRows, PickersKeepAnUnknownTextUntilAPick)
{
    // "7 分钟" is not offered, so the picker has no current entry and building the row writes
    // nothing. A stored text is replaced only by a pick.
    NotificationMenuPickerRow row(QStringLiteral("提醒间隔"), {QStringLiteral("30 分钟"), QStringLiteral("60 分钟")},
                                  QStringLiteral("7 分钟"), true);
    QSignalSpy writes(&row, &NotificationMenuPickerRow::selectionWritten);
    EXPECT_EQ(row.picker()->currentIndex(), -1);
    EXPECT_EQ(writes.count(), 0);
    row.picker()->choose(1);
    ASSERT_EQ(writes.count(), 1);
    EXPECT_EQ(writes.first().first().toString(), QStringLiteral("60 分钟"));

    // Both ends start at 22:00. Picking 06:00 puts the end before the start, which the reminder
    // rules read as a window over midnight.
    NotificationTimeRangeRow range(QStringLiteral("生效时段"), {"22:00", "06:00"}, {"22:00", "06:00"},
                                   QStringLiteral("22:00"), QStringLiteral("22:00"), true);
    QSignalSpy ends(&range, &NotificationTimeRangeRow::endWritten);
    range.endPicker()->choose(1); // crossing midnight is accepted
    ASSERT_EQ(ends.count(), 1);
    EXPECT_EQ(ends.first().first().toString(), QStringLiteral("06:00"));
}

TEST(WaterHydrationProgressRow, FillFraction)
{
    // The share is progress by goal, held between 0 and 1. A started bar is drawn at least 0.04
    // full, so 1 of 50 gives 0.04 instead of 0.02, while 0 stays empty. A goal of 0 gives 0 and
    // avoids the division.
    const struct {
        qint64 progress, goal;
        double fraction;
    } cases[] = {{1, 50, 0.04}, {1, 8, 0.125}, {0, 8, 0}, {8, 8, 1}, {9, 8, 1}, {3, 0, 0}, {-1, 8, 0}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(WaterHydrationProgressRow::fillFraction(c.progress, c.goal), c.fraction)
            << c.progress << "/" << c.goal;
}

TEST(WaterHydrationProgressRow, BarMovesWithTheSpring)
{
    VirtualScheduler clock;
    // A new row draws its first values at once, without moving: 1 of 8 is 0.125.
    WaterHydrationProgressRow row(1, 8);
    EXPECT_DOUBLE_EQ(row.drawnFill(), 0.125);
    EXPECT_DOUBLE_EQ(row.drawnReached(), 0);
    // From here the bar is animated. Right after the call it is still below half, and two seconds
    // later the spring has settled, near enough for a tolerance instead of an exact match.
    row.setValues(8, 8);
    EXPECT_LT(row.drawnFill(), 0.5);
    clock.advance(2);
    EXPECT_NEAR(row.drawnFill(), 1, 1e-6);
    EXPECT_NEAR(row.drawnReached(), 1, 1e-6);
}

TEST(WaterHydrationProgressRow, ButtonsAndKeys)
{
    // The row knows nothing but two numbers. Its buttons and keys merely ask for a change by
    // signal, and here the test itself sets the new values.
    WaterHydrationProgressRow row(0, 2);
    QSignalSpy plus(&row, &WaterHydrationProgressRow::plusRequested);
    QSignalSpy minus(&row, &WaterHydrationProgressRow::minusRequested);
    EXPECT_FALSE(row.minusButton()->isEnabled());
    EXPECT_FALSE(row.resetButton()->isEnabled());
    EXPECT_TRUE(row.plusButton()->isEnabled());

    // Sends the key straight to the row and reports whether the row accepted it. Qt passes an
    // ignored key press on to the parent widget, so the result tells who handles the key.
    auto press = [&row](int key, bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(&row, &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(press(Qt::Key_Down)); // consumed, nothing below 0
    EXPECT_EQ(minus.count(), 0);
    EXPECT_TRUE(press(Qt::Key_Up));
    // A held key counts as well: the repeat asks for another cup.
    EXPECT_TRUE(press(Qt::Key_Right, true));
    EXPECT_EQ(plus.count(), 2);
    row.setValues(2, 2);
    EXPECT_FALSE(row.plusButton()->isEnabled());
    EXPECT_TRUE(press(Qt::Key_Up, true)); // at the goal: consumed without effect
    EXPECT_EQ(plus.count(), 2);
    EXPECT_TRUE(press(Qt::Key_Left));
    EXPECT_EQ(minus.count(), 1);
    // Keys without a meaning here are left to the parent.
    EXPECT_FALSE(press(Qt::Key_A));

    // A goal of 0 counts as reached from the start, so plus is off.
    WaterHydrationProgressRow noGoal(0, 0);
    EXPECT_FALSE(noGoal.plusButton()->isEnabled());
    EXPECT_EQ(noGoal.countText(), QStringLiteral("0 / 0 杯"));
}

TEST(NotificationSettingsPage, Screenshots)
{
    PageFixture f;
    auto care = f.model->dailyCare();
    // Water and device rows are opened so that the pictures show the progress bar and the sliders.
    care.isEnabled = care.waterReminderEnabled = true;
    care.waterProgress = 3;
    f.model->setDailyCare(care);
    auto device = f.model->device();
    device.isEnabled = true;
    f.model->setDevice(device);
    const QString folder = TestSupport::outputDirectory(QStringLiteral("notifications"));
    // Two schemes by two widths make four pictures, each named after its tier and scheme.
    for (const auto &[scheme, name] : {std::pair{ColorScheme::light, "light"}, std::pair{ColorScheme::dark, "dark"}}) {
        KitEnvironment::of(f.page.get()).setColorScheme(scheme);
        for (const auto &[width, tier] : {std::pair{560, "compact"}, std::pair{760, "regular"}}) {
            // The great height leaves room for the opened cards, so that one grab can show them
            // without scrolling.
            f.page->resize(width, 2400);
            f.page->show();
            // Lets the pending layout and paint events run, so that the grab shows the new width
            // and scheme.
            QCoreApplication::processEvents();
            const QImage image = f.page->grab().toImage();
            ASSERT_TRUE(image.save(folder + QStringLiteral("/settings_page_%1_%2.png")
                                                .arg(QLatin1String(tier), QLatin1String(name))));
            EXPECT_TRUE(LayoutCheck::clean(f.page.get(), {f.page->size()})) << tier << " " << name;
            // The city field is drawn for the scheme: on the dark page it is
            // dark, not a white box.
            const auto *place = f.page->findChild<WeatherManualPlaceRow *>();
            ASSERT_TRUE(place);
            // The box around the field is its parent widget. Its rectangle is moved into page
            // coordinates and used directly as image pixels, which fits a device pixel ratio of 1.
            const QWidget *field = place->field()->parentWidget();
            const QRect area(field->mapTo(f.page.get(), QPoint(0, 0)), field->size());
            const QImage shown = image.copy(area).convertToFormat(QImage::Format_RGB32);
            qint64 lightness = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    lightness += qGray(shown.pixel(x, y));
            // Averages grey values from 0 to 255 over the box. Text and border shift the mean a
            // little, so the limits of 110 and 150 leave a wide gap. The lower bound of 1 prevents
            // a division by zero for an empty area.
            const double mean = double(lightness) / std::max(1, shown.width() * shown.height());
            if (scheme == ColorScheme::dark)
                EXPECT_LT(mean, 110) << tier;
            else
                EXPECT_GT(mean, 150) << tier;
        }
        // In the settings window at its default and narrowest sizes.
        EXPECT_TRUE(LayoutCheck::clean(f.page.get(), {QSize(788, 680), QSize(588, 560)})) << name;
    }
}
