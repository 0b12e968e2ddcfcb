#include "clipboard_tab_x11_support.h"

#include "clipboard/ClipboardIslandGridCard.h"
#include "clipboard/ClipboardAutoPaster.h"
#include "clipboard/ClipboardIslandPageState.h"
#include "clipboard/ClipboardIslandPageView.h"
#include "clipboard/ClipboardStore.h"
#include "island/views/ExpandedIslandView.h"
#include "island/views/IslandTopBarButtons.h"
#include "platform/linux/X11IslandPanelWindow.h"
#include "platform/testing/FakeSystemClipboard.h"
#include "platform/x11_test_support.h"
#include "support/TestCompositor.h"

#include <algorithm>

namespace {

using Tab = IslandTopTab;

// The island's clipboard tab as the screen shows it, under a compositor and
// over a white desktop: its cards are drawn whole on the first visit.
class ClipboardTabLookX11Test : public ClipboardTabX11Fixture {
protected:
    void SetUp() override
    {
        ClipboardTabX11Fixture::SetUp();
        useClipboardTab({"first", "second", "third"});
    }

    // The brightest channel of the middle of a card's empty right-hand part
    // (the text is short and sits on the left), from a screenshot of the panel.
    int cardInk(const QImage &shot, QWidget *card)
    {
        const QPoint onPanel = card->mapToGlobal(QPoint(card->width() - 30, card->height() / 2 - 12))
                               - controller->panel()->frame().topLeft();
        std::vector<int> values;
        for (int dy = 0; dy < 4; ++dy)
            for (int dx = 0; dx < 4; ++dx) {
                const QRgb p = shot.pixel(onPanel + QPoint(dx, dy));
                values.push_back(std::max({qRed(p), qGreen(p), qBlue(p)}));
            }
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    }
};

TEST_F(ClipboardTabLookX11Test, CardsAreOpaqueOnTheFirstVisitBeforeAnyIsHovered)
{
    TestCompositor compositor;
    ASSERT_TRUE(TestCompositor::isRunning()) << "picom did not start";
    start();
    ASSERT_TRUE(waitFor([this] { return controller->panel()->isCompositing(); }));
    const QRect panel = controller->panel()->frame();
    const x11test::ForeignWindow backdrop(panel.adjusted(-60, 0, 60, 60), 424243, "_NET_WM_WINDOW_TYPE_DESKTOP");
    ASSERT_TRUE(waitFor([&] { return x11test::isManaged(backdrop.id()); }));
    controller->panel()->orderFront();
    x11test_roundTrip();

    moveMouseTo(capsule().center(), 3);
    ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == IslandPresentationPhase::expanded; }));
    play(0.5);
    ASSERT_NE(expanded(), nullptr);
    // The pointer stays on the tab button, away from the cards.
    moveMouseTo(globalCentre(expanded()->tabButton(Tab::clipboard)), 2);
    click();
    ASSERT_TRUE(playUntil([&] { return expanded()->page() && expanded()->pageTab() == Tab::clipboard; }));
    play(1.0);
    auto *page = qobject_cast<ClipboardIslandPageView *>(expanded()->page());
    ASSERT_NE(page, nullptr);
    const QList<ClipboardIslandGridCard *> cards = page->cards();
    ASSERT_EQ(cards.size(), 3);

    ASSERT_TRUE(waitForOpenIslandOnScreen());
    const QImage first = screenshot(QStringLiteral("clipboard_tab_first_visit_compositor.png"));
    // A card is white at 6.5 % on the island's black: a dark grey, never the
    // white desktop behind the island, not even in part.
    for (ClipboardIslandGridCard *card : cards) {
        SCOPED_TRACE(cards.indexOf(card));
        EXPECT_LT(cardInk(first, card), 40);
        EXPECT_GT(cardInk(first, card), 4) << "the card's fill is drawn";
    }

    // Hovered, a card is a little lighter (white at 11 %); the others keep their look.
    moveMouseTo(globalCentre(cards.first()), 3);
    ASSERT_TRUE(playUntil([&] { return cards.first()->isHovering(); }));
    play(0.3);
    const QImage hovered = screenshot(QStringLiteral("clipboard_tab_hovered_compositor.png"));
    EXPECT_LT(cardInk(hovered, cards.first()), 50);
    EXPECT_GT(cardInk(hovered, cards.first()), cardInk(first, cards.first()));
    for (ClipboardIslandGridCard *card : cards.mid(1))
        EXPECT_NEAR(cardInk(hovered, card), cardInk(first, card), 2);
}

} // namespace
