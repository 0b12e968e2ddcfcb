/*
 * Checks the side icon catalogue's lookups on their own, then the card that edits the left and
 * right icons. Values set on the model show up in the card's texts and tiles, and clicks on tiles
 * and buttons are read back from the model. The card edits one active side at a time, so the same
 * pair of icons reads differently depending on that side. No test here advances a clock: the
 * results are expected as soon as a call returns.
 */
#include <gtest/gtest.h>

#include "kit/KitEnvironment.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/SettingsLayoutTier.h"
#include "kit/AppSwitch.h"
#include "kit/settings/SettingsRow.h"
#include "status/SideStatusIcons.h"
#include "settings_window_support.h"
#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/home/HomeSideIconCatalog.h"
#include "settingswindow/home/HomeSideIconsCard.h"

namespace {

using Icon = SettingsHomeSideIcon;
using Cat = HomeSideIconCategory;

// Row counts are the options divided by the columns, rounded up, with two columns in the compact
// tier and four in the others. Time has 9 options, so 5 rows compact (9 / 2) and 3 otherwise (9 /
// 4).
TEST(HomeSideIconCatalog, CountsRowsAndNonePlacement)
{
    const struct {
        Cat category;
        int count;
        int compactRows;
        int regularRows;
        bool offersNone;
    } rows[] = {{Cat::featured, 8, 4, 2, true},
                {Cat::weather, 7, 4, 2, false},
                {Cat::time, 9, 5, 3, false},
                {Cat::system, 6, 3, 2, false},
                {Cat::all, 23, 12, 6, true}};
    for (const auto &row : rows) {
        const QList<Icon> &options = HomeSideIconCatalog::options(row.category);
        EXPECT_EQ(options.size(), row.count);
        EXPECT_EQ(HomeSideIconCatalog::rowCount(row.category, SettingsLayoutTier::compact), row.compactRows);
        EXPECT_EQ(HomeSideIconCatalog::rowCount(row.category, SettingsLayoutTier::regular), row.regularRows);
        EXPECT_EQ(HomeSideIconCatalog::rowCount(row.category, SettingsLayoutTier::expanded), row.regularRows);
        EXPECT_EQ(options.contains(Icon::none), row.offersNone);
        // Where none is offered it must come last, after the real icons.
        if (row.offersNone) {
            EXPECT_EQ(options.last(), Icon::none);
        }
        // These two values exist in the enum but must not turn up in the options of the categories
        // listed.
        EXPECT_FALSE(options.contains(Icon::calendar));
        EXPECT_FALSE(options.contains(Icon::mute));
    }
    EXPECT_EQ(HomeSideIconCatalog::categoryFromRaw(QStringLiteral("time")), Cat::time);
    // Raw names match by exact case, and an unknown name gives an empty optional, not a default.
    EXPECT_FALSE(HomeSideIconCatalog::categoryFromRaw(QStringLiteral("Time")).has_value());
    EXPECT_EQ(HomeSideIconCatalog::slotFromRaw(QStringLiteral("right")), HomeSideSlot::right);
    EXPECT_FALSE(HomeSideIconCatalog::slotFromRaw(QStringLiteral("middle")).has_value());
}

TEST(HomeSideIconCatalog, DotsAndOppositeMarks)
{
    // Editing `clock` with 常用 selected: only 时间 has a dot.
    QList<Cat> dotted;
    for (Cat c : HomeSideIconCatalog::allCategories())
        if (HomeSideIconCatalog::showsDot(c, Cat::featured, Icon::clock))
            dotted.append(c);
    EXPECT_EQ(dotted, QList<Cat>{Cat::time});
    // The arguments are the category asked about, the selected category and the edited icon. Time
    // holds the clock but gets no dot once it is selected itself; all gets none either, even when
    // it is not selected.
    EXPECT_FALSE(HomeSideIconCatalog::showsDot(Cat::time, Cat::time, Icon::clock));
    EXPECT_FALSE(HomeSideIconCatalog::showsDot(Cat::all, Cat::featured, Icon::clock));

    // The arguments are the tile's icon, the edited side's icon and the other side's. A tile is
    // marked when it matches the other side only: being selected on the edited side wins over the
    // mark, and none is not marked even when the other side holds it.
    EXPECT_TRUE(HomeSideIconCatalog::showsOppositeMark(Icon::battery, Icon::weather, Icon::battery));
    EXPECT_FALSE(HomeSideIconCatalog::showsOppositeMark(Icon::battery, Icon::battery, Icon::battery));
    EXPECT_FALSE(HomeSideIconCatalog::showsOppositeMark(Icon::none, Icon::weather, Icon::none));
}

// The card refers to the model and the model to the settings, so the members are declared in that
// order and destroyed in reverse, card first.
class SideIconsCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = std::make_unique<SettingsEditorModel>(*f.settings);
        card = std::make_unique<HomeResponsiveSideIconsCard>(*f.settings, *model, SideStatusContext());
    }
    // Searches the tiles of the current category only and returns null for an icon outside it. The
    // tests look a tile up afresh after a change and do not keep the pointer.
    HomeSideOptionTile *tile(Icon icon)
    {
        for (HomeSideOptionTile *t : card->tiles())
            if (t->item() == icon)
                return t;
        return nullptr;
    }
    SettingsFixture f;
    std::unique_ptr<SettingsEditorModel> model;
    std::unique_ptr<HomeResponsiveSideIconsCard> card;
};

// With none on both sides the left side is still being edited: its none tile is selected, no tile
// carries the opposite mark, and there is nothing left to clear.
TEST_F(SideIconsCardTest, BothSidesNone)
{
    model->setMirrored(&MirroredSettings::leftSideIcon, Icon::none);
    model->setMirrored(&MirroredSettings::rightSideIcon, Icon::none);
    EXPECT_EQ(card->statusText(), QStringLiteral("正在配置左侧：不显示"));
    EXPECT_FALSE(card->clearButton()->isEnabled());
    ASSERT_NE(tile(Icon::none), nullptr);
    EXPECT_TRUE(tile(Icon::none)->isSelected());
    for (HomeSideOptionTile *t : card->tiles())
        EXPECT_FALSE(t->isOnOppositeSide());
}

TEST_F(SideIconsCardTest, ChoosingSwappingAndClearing)
{
    model->setMirrored(&MirroredSettings::leftSideIcon, Icon::weather);
    model->setMirrored(&MirroredSettings::rightSideIcon, Icon::battery);
    EXPECT_TRUE(tile(Icon::battery)->isOnOppositeSide());
    // An icon already used on the other side may still be chosen. Only the edited left side is
    // written, so both sides now hold battery and its tile changes from marked to selected.
    tile(Icon::battery)->click();
    EXPECT_EQ(model->mirrored().leftSideIcon, Icon::battery);
    EXPECT_EQ(model->mirrored().rightSideIcon, Icon::battery);
    EXPECT_TRUE(tile(Icon::battery)->isSelected());
    EXPECT_FALSE(tile(Icon::battery)->isOnOppositeSide());

    model->setMirrored(&MirroredSettings::leftSideIcon, Icon::clock);
    card->setActiveSlot(HomeSideSlot::right);
    // Before the click left is clock and right is battery. The swap exchanges the icons but not
    // the active side, so right stays active and its status text now names clock.
    card->swapButton()->click();
    EXPECT_EQ(model->mirrored().leftSideIcon, Icon::battery);
    EXPECT_EQ(model->mirrored().rightSideIcon, Icon::clock);
    EXPECT_EQ(card->activeSlot(), HomeSideSlot::right);
    EXPECT_EQ(card->statusText(), QStringLiteral("正在配置右侧：") + SideIcons::title(Icon::clock));

    // Clearing writes none to the active side alone; the left keeps battery.
    card->clearButton()->click();
    EXPECT_EQ(model->mirrored().rightSideIcon, Icon::none);
    EXPECT_EQ(model->mirrored().leftSideIcon, Icon::battery);
    EXPECT_FALSE(card->clearButton()->isEnabled());
}

TEST_F(SideIconsCardTest, CountAndGridFollowTheCategoryAndTier)
{
    // These follow the order of allCategories(), which the loop below walks in step with i. The
    // macro evaluates its arguments once, so i++ moves on by one per category.
    const int counts[] = {8, 7, 9, 6, 23};
    int i = 0;
    for (Cat c : HomeSideIconCatalog::allCategories()) {
        card->setSelectedCategory(c);
        EXPECT_EQ(card->countText(), QStringLiteral("%1 项可选").arg(counts[i++]));
        EXPECT_EQ(card->tiles().size(), HomeSideIconCatalog::options(c).size());
    }
    // The tier reaches the card through its environment, not through a setter. Two columns then
    // hold the 7 weather options in 4 rows.
    KitEnvironment::of(card.get()).setValue(SettingsEnvironment::layoutTierKey,
                                            QVariant::fromValue(SettingsLayoutTier::compact));
    EXPECT_EQ(card->gridColumns(), 2);
    card->setSelectedCategory(Cat::weather);
    EXPECT_EQ(card->gridRows(), 4);
}

TEST_F(SideIconsCardTest, SwitchOffHidesTheEditorAndChangesTheFooter)
{
    // A child of a widget that was never shown reports isVisible() as false, so without this the
    // first checks would fail.
    card->show();
    EXPECT_TRUE(card->editor()->isVisible());
    EXPECT_TRUE(card->divider()->isVisible());
    // Here the setting is changed directly and the card has to follow. Further down the card's own
    // switch is clicked and the setting has to follow, so both directions are covered.
    f.settings->general().setShowCustomCompactIcons(false);
    EXPECT_FALSE(card->editor()->isVisible());
    EXPECT_FALSE(card->divider()->isVisible());
    EXPECT_EQ(card->footnoteLabel()->text(), QStringLiteral("关闭后，灵动岛收起时仅保持简洁纯净的胶囊形态。"));
    card->toggleRow()->toggle()->click();
    EXPECT_TRUE(f.settings->general().showCustomCompactIcons());
    EXPECT_TRUE(card->editor()->isVisible());
}

} // namespace
