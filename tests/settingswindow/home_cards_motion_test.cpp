/*
 * Drives a side icons card and a widget option card through state changes and watches the drawn
 * progress catch up. A setter changes the logical state at once, while the progress values only
 * move when the test advances the fixture's clock. The tests therefore read a value right after
 * the change, again 0.05 s into the spring, and once more after a further second. With reduce
 * motion on, the end value must be there without any advance.
 */
#include <gtest/gtest.h>

#include "foundation/AnimatedValue.h"
#include "kit/AppMotion.h"
#include "platform/testing/FakeAccessibilityPreferences.h"
#include "settings_window_support.h"
#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/home/HomeSideIconsCard.h"
#include "settingswindow/home/HomeWidgetsSection.h"

namespace {

using Icon = SettingsHomeSideIcon;

class CardsMotionTest : public ::testing::Test {
protected:
    // Returns null when the category on show has no tile for the icon, so callers assert the
    // result before using it.
    HomeSideOptionTile *tile(HomeResponsiveSideIconsCard &card, Icon icon)
    {
        for (HomeSideOptionTile *t : card.tiles())
            if (t->item() == icon)
                return t;
        return nullptr;
    }
    SettingsFixture f;
    FakeAccessibilityPreferences accessibility;
};

TEST_F(CardsMotionTest, SideIconChoicesSpringIntoTheirLook)
{
    SettingsEditorModel model(*f.settings);
    HomeResponsiveSideIconsCard card(*f.settings, model, SideStatusContext());
    card.resize(700, 600);
    // Built in place: the edited side's icon is drawn selected at once.
    HomeSideOptionTile *weather = tile(card, model.mirrored().leftSideIcon);
    ASSERT_TRUE(weather);
    EXPECT_EQ(weather->selectionProgress(), 1);
    EXPECT_EQ(card.stage()->activeProgress(), 0);
    const QRectF featured = card.categoryBar()->selectionRect();

    HomeSideOptionTile *other = nullptr;
    // There is no break, so the last match wins. Leaving out the opposite side's icon and none
    // keeps this an ordinary change from one icon to another.
    for (HomeSideOptionTile *t : card.tiles())
        if (t != weather && !t->isOnOppositeSide() && t->item() != Icon::none)
            other = t;
    ASSERT_TRUE(other);
    card.choose(other->item());
    EXPECT_TRUE(other->isSelected());
    // Selection has already switched here, but the clock has not moved, so nothing of it is drawn
    // yet.
    EXPECT_EQ(other->selectionProgress(), 0);
    f.clock.advance(0.05);
    EXPECT_GT(other->selectionProgress(), 0);
    EXPECT_LT(weather->selectionProgress(), 1);
    f.clock.advance(1);
    EXPECT_NEAR(other->selectionProgress(), 1, 1e-6);
    EXPECT_NEAR(weather->selectionProgress(), 0, 1e-6);

    card.setActiveSlot(HomeSideSlot::right);
    f.clock.advance(0.05);
    EXPECT_GT(card.stage()->activeProgress(), 0);
    EXPECT_LT(card.stage()->activeProgress(), 1);
    // The category changes while the slot spring is still running, so the next advance has to
    // settle both.
    card.setSelectedCategory(HomeSideIconCategory::all);
    f.clock.advance(1);
    EXPECT_NEAR(card.stage()->activeProgress(), 1, 1e-6);
    EXPECT_NE(card.categoryBar()->selectionRect(), featured);
    EXPECT_NEAR(card.categoryBar()->selectionRect().x(),
                card.categoryBar()->buttonRect(HomeSideIconCategory::all).x(), 1e-6);
}

TEST_F(CardsMotionTest, ReduceMotionAppliesSideIconChoicesAtOnce)
{
    accessibility.setReduceMotion(true);
    SettingsEditorModel model(*f.settings);
    HomeResponsiveSideIconsCard card(*f.settings, model, SideStatusContext());
    card.setActiveSlot(HomeSideSlot::right);
    EXPECT_EQ(card.stage()->activeProgress(), 1);
    card.setSelectedCategory(HomeSideIconCategory::system);
    EXPECT_EQ(card.categoryBar()->selectionRect(), card.categoryBar()->buttonRect(HomeSideIconCategory::system));
}

TEST_F(CardsMotionTest, CardSwitchesSpringBetweenOnAndOff)
{
    WidgetOptionCard card(SettingsWidget::weather, true, {}, {});
    card.resize(300, 64);
    EXPECT_EQ(card.stateProgress(), 1);
    card.setCardEnabled(false);
    EXPECT_EQ(card.stateMotion().lastAnimation(), AppMotion::settingsStandard());
    EXPECT_EQ(card.borderWidth(), 0.55); // the state at rest is the new one at once
    f.clock.advance(0.05);
    EXPECT_GT(card.stateProgress(), 0);
    EXPECT_LT(card.stateProgress(), 1);
    f.clock.advance(1);
    EXPECT_NEAR(card.stateProgress(), 0, 1e-6);

    // Turned on while the card exists: the next change must obey it, with no rebuilding.
    accessibility.setReduceMotion(true);
    card.setCardEnabled(true);
    EXPECT_EQ(card.stateProgress(), 1);
    EXPECT_TRUE(card.stateMotion().lastAnimation().isNone());
}

} // namespace
