/*
 * Tests the widget cards and their order sheet inside a whole settings root view. A setting
 * changed from outside reaches the cards through the model's sync and the clock's pending work,
 * while a click on a card's switch writes the setting and updates the count at once. A drag in the
 * order sheet ends in the stored module order, which IslandShellLayout::visibleModules reads back
 * without the hidden modules. The fixture's writes list records the keys written, so tests clear
 * it or take a copy just before the step they measure.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "island/geometry/IslandShellLayout.h"
#include "kit/AppButton.h"
#include "kit/AppSwitch.h"
#include "kit/KitEnvironment.h"
#include "kit/grid/ReorderDragState.h"
#include "kit/settings/SettingsLayoutTier.h"
#include "settings_window_support.h"
#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/SettingsRootView.h"
#include "settingswindow/home/HomeModuleOrderSheet.h"
#include "settingswindow/home/HomeModuleStyle.h"
#include "settingswindow/home/HomeWidgetsSection.h"

namespace {

// The root view is built on the settings and the model, so it is declared last and destroyed
// first.
class HomeWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = std::make_unique<SettingsEditorModel>(*f.settings);
        root = std::make_unique<SettingsRootView>(*f.settings, *model, nullptr, nullptr, f.screens, [] {});
        root->resize(980, 680);
    }
    // Looks through the root's children by type on each call and gives null if there is no such
    // section. card() uses the result unchecked, so a section must exist before it is called.
    HomeResponsiveWidgetsSection *section() { return root->findChild<HomeResponsiveWidgetsSection *>(); }
    // Writes the eight switches straight to the settings, past the model. The sync then tells the
    // model, and runPending lets queued updates finish, so a test starts with cards and settings
    // in agreement.
    void showAllModules(bool on)
    {
        f.settings->home().setShowWeatherModule(on);
        f.settings->home().setShowTodoModule(on);
        f.settings->home().setShowMediaModule(on);
        f.settings->home().setShowQuickAppsModule(on);
        f.settings->home().setShowShortcutsModule(on);
        f.settings->home().setShowImageCardModule(on);
        f.settings->home().setShowDeviceInfoModule(on);
        f.settings->home().setShowMirrorModule(on);
        model->syncExternalSettingsChanges();
        f.clock.runPending();
    }
    WidgetOptionCard *card(SettingsWidget widget)
    {
        for (WidgetOptionCard *c : section()->cards())
            if (c->widget() == widget)
                return c;
        return nullptr;
    }

    SettingsFixture f;
    std::unique_ptr<SettingsEditorModel> model;
    std::unique_ptr<SettingsRootView> root;
};

// A null label in the table means that settingsLabel must return an empty optional. Note that the
// music card belongs to the media module, so the two enums cannot be matched by name.
TEST(HomeWidgetCardTable, PanelModulesAndSettingsLabels)
{
    const struct {
        SettingsWidget widget;
        IslandPanelModule module;
        const char *label;
    } rows[] = {
        {SettingsWidget::todo, IslandPanelModule::todo, "配置"},
        {SettingsWidget::mirror, IslandPanelModule::mirror, nullptr},
        {SettingsWidget::weather, IslandPanelModule::weather, nullptr},
        {SettingsWidget::music, IslandPanelModule::media, "配置"},
        {SettingsWidget::quickApps, IslandPanelModule::quickApps, "配置"},
        {SettingsWidget::shortcuts, IslandPanelModule::shortcuts, "配置"},
        {SettingsWidget::imageCard, IslandPanelModule::imageCard, "来源"},
        {SettingsWidget::deviceInfo, IslandPanelModule::deviceInfo, nullptr},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(HomeWidgetCard::panelModule(row.widget), row.module);
        const std::optional<QString> label = HomeWidgetCard::settingsLabel(row.widget);
        EXPECT_EQ(label.has_value(), row.label != nullptr);
        if (row.label) {
            EXPECT_EQ(*label, QString::fromUtf8(row.label));
        }
    }
    EXPECT_EQ(HomeModuleStyle::accentColor(IslandPanelModule::media), QColor::fromRgbF(0.95f, 0.26f, 0.38f));
    EXPECT_EQ(HomeModuleStyle::description(IslandPanelModule::shortcuts), "运行文件夹中的快捷指令");
}

TEST_F(HomeWidgetsTest, GridHasOneColumnCompactAndTwoOtherwise)
{
    root->show();
    ASSERT_NE(section(), nullptr);
    for (auto tier : {SettingsLayoutTier::compact, SettingsLayoutTier::regular, SettingsLayoutTier::expanded}) {
        KitEnvironment::of(section()).setValue(SettingsEnvironment::layoutTierKey, QVariant::fromValue(tier));
        // With 8 cards this gives 8 rows of one or 4 rows of two, with no partly filled row.
        const int columns = tier == SettingsLayoutTier::compact ? 1 : 2;
        EXPECT_EQ(section()->columnCount(), columns);
        EXPECT_EQ(section()->rowCount(), 8 / columns);
        EXPECT_EQ(section()->cellAt(0, 0), section()->cards()[0]);
        // Cells are addressed by row, then column. The second card sits below the first at (1, 0)
        // in one column and beside it at (0, 1) in two.
        EXPECT_EQ(section()->cellAt(columns == 1 ? 1 : 0, columns == 1 ? 0 : 1), section()->cards()[1]);
    }
}

TEST_F(HomeWidgetsTest, CountOrderButtonAndSwitchFlips)
{
    // Starting from none makes the counts exact: the order button must stay disabled at one card
    // and become enabled at the second.
    showAllModules(false);
    root->show();
    HomeResponsiveWidgetsSection *s = section();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->countText(), QStringLiteral("0 / 8"));
    EXPECT_FALSE(s->orderButton()->isEnabled());
    EXPECT_EQ(s->orderButton()->toolTip(), QStringLiteral("启用至少 2 张卡片后可调整顺序"));

    card(SettingsWidget::weather)->toggle()->click();
    EXPECT_TRUE(f.settings->home().showWeatherModule());
    EXPECT_EQ(s->countText(), QStringLiteral("1 / 8"));
    EXPECT_FALSE(s->orderButton()->isEnabled());
    card(SettingsWidget::music)->toggle()->click();
    EXPECT_EQ(s->countText(), QStringLiteral("2 / 8"));
    EXPECT_TRUE(s->orderButton()->isEnabled());
    EXPECT_EQ(s->orderButton()->toolTip(), QStringLiteral("调整灵动岛展开面板的卡片左右顺序"));
    EXPECT_TRUE(card(SettingsWidget::music)->isCardEnabled());
    EXPECT_TRUE(card(SettingsWidget::music)->toggle()->isChecked());

    // Switching off again takes the same path back. The count falls to 1 and the card returns to
    // the 0.55 border of the off state.
    card(SettingsWidget::music)->toggle()->click();
    EXPECT_FALSE(f.settings->home().showMediaModule());
    EXPECT_EQ(s->countText(), QStringLiteral("1 / 8"));
    EXPECT_FALSE(card(SettingsWidget::music)->toggle()->isChecked());
    EXPECT_DOUBLE_EQ(card(SettingsWidget::music)->borderWidth(), 0.55);
    // The image card has a settings label and so a button; the mirror card has no label, and its
    // button is null, not merely hidden.
    EXPECT_NE(card(SettingsWidget::imageCard)->settingsButton(), nullptr);
    EXPECT_EQ(card(SettingsWidget::mirror)->settingsButton(), nullptr);
}

TEST_F(HomeWidgetsTest, OutsideChangeIsShownWithoutWritingBack)
{
    showAllModules(true);
    root->show();
    f.writes.clear();
    f.settings->home().setShowMirrorModule(false);
    model->syncExternalSettingsChanges();
    f.clock.runPending();
    // The outside change may itself be logged, so the test compares with this copy instead of
    // expecting an empty list.
    const QStringList afterOutsideChange = f.writes;
    EXPECT_FALSE(card(SettingsWidget::mirror)->isCardEnabled());
    EXPECT_EQ(section()->countText(), QStringLiteral("7 / 8"));
    // A refresh only reads settings into the cards. If setting a switch from code were treated as
    // a click, a further write would appear here.
    section()->refresh();
    f.clock.runPending();
    EXPECT_EQ(f.writes, afterOutsideChange);
}

// Between its limits the height is 148 plus 58 per row: 3 rows give 148 + 174 = 322. Two rows
// would give 264 and are raised to 280; seven would give 554 and are cut to 520.
TEST(HomeModuleOrderSheetHeight, FollowsTheRowCount)
{
    const int expected[] = {280, 280, 280, 322, 380, 438, 496, 520, 520};
    for (int n = 0; n < 9; ++n)
        EXPECT_EQ(HomeModuleOrderSheet::sheetHeight(n, 58), expected[n]) << n;
}

TEST_F(HomeWidgetsTest, SheetShowsEmptyStateAndOneRowWithoutArrows)
{
    HomeModuleOrderSheet empty({}, {}, {});
    EXPECT_TRUE(empty.showsEmptyState());
    EXPECT_EQ(empty.height(), 280);
    int steps = 0;
    HomeModuleOrderSheet one({IslandPanelModule::todo}, {}, [&](IslandPanelModule, int) { ++steps; });
    EXPECT_FALSE(one.showsEmptyState());
    // A single row has no neighbour in either direction, so both steps must be dropped before they
    // reach the callback.
    one.list()->step(0, -1);
    one.list()->step(0, +1);
    EXPECT_EQ(steps, 0);
}

TEST_F(HomeWidgetsTest, LongDragWritesTheOrderOnceWithHiddenModulesInPlace)
{
    showAllModules(true);
    // Hiding one module makes the visible list shorter than the stored order, so a drag index
    // among visible rows is not an index into the stored order.
    f.settings->home().setShowTodoModule(false);
    model->syncExternalSettingsChanges();
    f.clock.runPending();
    root->show();
    const QList<IslandPanelModule> visible = IslandShellLayout::visibleModules(*f.settings);
    section()->showOrderSheet();
    HomeModuleOrderSheet *sheet = section()->orderSheet();
    ASSERT_NE(sheet, nullptr);
    HomeModuleOrderList *list = sheet->list();
    ASSERT_EQ(list->modules(), visible);
    // Cleared after the sheet is open, so that only writes caused by the drag are counted.
    f.writes.clear();
    const int n = int(visible.size());
    list->drag().dragChanged(0, n, 0);
    // The offset is the total since the drag began, not a difference, so it grows to 50 * 2.4 =
    // 120. Many small updates must still lead to a single write.
    for (int i = 1; i <= 50; ++i)
        list->drag().dragChanged(0, n, i * 2.4); // ends at 120: place 2
    list->drag().finish();
    // Releasing only starts the glide; the order is stored once the clock has moved by 0.22 s.
    EXPECT_TRUE(f.writes.isEmpty());
    f.clock.advance(0.22);
    EXPECT_EQ(f.writes.count(QStringLiteral("settings.moduleOrder")), 1);
    QList<IslandPanelModule> expected = visible;
    // Moving from 0 to 2 takes the row out and puts it back in third place: a, b, c becomes b, c,
    // a.
    expected.move(0, 2);
    EXPECT_EQ(IslandShellLayout::visibleModules(*f.settings), expected);
    // The hidden to-do card stays in the stored order.
    EXPECT_TRUE(f.settings->home().moduleOrder().contains(QStringLiteral("todo")));
    EXPECT_EQ(list->modules(), expected);
    // Closing commits nothing further.
    sheet->close();
    // The extra second gives any leftover timer the chance to run, so a second commit after
    // closing would show in the count.
    f.clock.advance(1);
    EXPECT_EQ(f.writes.count(QStringLiteral("settings.moduleOrder")), 1);
}

TEST_F(HomeWidgetsTest, HidingTheSheetCommitsASettlingMove)
{
    showAllModules(true);
    root->show();
    const QList<IslandPanelModule> visible = IslandShellLayout::visibleModules(*f.settings);
    section()->showOrderSheet();
    HomeModuleOrderSheet *sheet = section()->orderSheet();
    ASSERT_NE(sheet, nullptr);
    const int n = int(visible.size());
    sheet->list()->drag().dragChanged(1, n, 0);
    sheet->list()->drag().dragChanged(1, n, -40);
    sheet->list()->drag().finish();
    // The clock is not advanced after finish, so the move is still settling. Hiding the sheet has
    // to store it right away, or the user's last drag would be lost.
    sheet->hide();
    QList<IslandPanelModule> expected = visible;
    // Row 1 was dragged up by 40, enough to take place 0, so the first two modules change places.
    expected.move(1, 0);
    EXPECT_EQ(IslandShellLayout::visibleModules(*f.settings), expected);
}

} // namespace
