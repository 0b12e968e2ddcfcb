/*
 * Drives the badge and card widgets with real clicks, hovers and presses, and checks the look
 * functions as plain values computed from a preset, a colour scheme and state flags. Callbacks
 * write into locals captured by reference, so a whole list compared after a click proves both what
 * was reported and how often. The hit-area test compares the card's own geometry answer with its
 * hover state and with the presses that fall through to its parent. Two tests also save pictures
 * under the "shortcuts" output directory, and a failed save fails the test.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHoverEvent>
#include <QTest>
#include <QVBoxLayout>

#include "kit/ActivitySpinner.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/AppSwitch.h"
#include "kit/KitEnvironment.h"
#include "shortcuts/ShortcutItemViews.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

namespace {
// Items made here share one fixed id, so they differ by name and detail alone. Passing {} as the
// detail gives the empty text that the fallback cases need.
ShortcutItem shortcut(const QString &name, const QString &detail = QStringLiteral("快捷指令文件夹"))
{
    ShortcutItem item;
    item.id = QUuid::fromString(QStringLiteral("00000001-0000-4000-8000-000000000000"));
    item.name = name;
    item.detailText = detail;
    return item;
}

TEST(ShortcutIconBadgeButtonTest, PickerListsTheEightPresetsAndChoosingReportsOnceAndCloses)
{
    // Declared before the badge whose callback writes to it, so it outlives the badge.
    QList<ShortcutIconPreset> chosen;
    ShortcutIconBadgeButton badge(ShortcutIconPreset::wand, false, 32,
                                  [&](ShortcutIconPreset preset) { chosen.append(preset); });
    badge.show();
    EXPECT_EQ(badge.toolTip(), "点击切换指令图标样式");
    badge.click();
    ASSERT_TRUE(badge.picker());
    EXPECT_TRUE(badge.picker()->isVisible());
    EXPECT_TRUE(badge.picker()->windowFlags().testFlag(Qt::Popup));
    const auto cells = badge.picker()->cells();
    // An ASSERT rather than an EXPECT, because the code below indexes up to cells[7] and a shorter
    // list would be read past its end.
    ASSERT_EQ(cells.size(), 8);
    // Ties cell order to allCases(). The later clicks rely on that order: cell 0 is bolt, cell 3
    // is wand and cell 7 is play.
    const auto presets = ShortcutIconPresets::allCases();
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(cells[k]->text(), ShortcutIconPresets::title(presets[k]));
    // Two rows of four: the fifth cell starts the second row.
    EXPECT_EQ(cells[4]->y(), cells[5]->y());
    // Cell 3 closes the first row and cell 4 opens the second, so this fails if the grid takes
    // five or more columns.
    EXPECT_GT(cells[4]->y(), cells[3]->y());
    EXPECT_EQ(badge.picker()->grab().save(TestSupport::outputDirectory("shortcuts") + "/icon-picker.png"), true);
    // The picker keeps its own size wherever it opens.
    EXPECT_TRUE(LayoutCheck::clean(badge.picker(), {badge.picker()->size()}));

    // The preset already shown still reports once and closes the picker.
    cells[3]->click();
    EXPECT_EQ(chosen, QList<ShortcutIconPreset>{ShortcutIconPreset::wand});
    // processEvents() alone leaves deleteLater() requests pending here, where no event loop is
    // running. They are flushed by hand, or a picker that is closed but not yet destroyed could
    // still be there for the null check below.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(badge.picker());

    // A second opening has to produce a new picker after the first is gone, and the list growing
    // to exactly two entries shows that one choice still makes one report.
    badge.click();
    ASSERT_TRUE(badge.picker());
    badge.picker()->cells()[7]->click();
    EXPECT_EQ(chosen, (QList<ShortcutIconPreset>{ShortcutIconPreset::wand, ShortcutIconPreset::play}));
}

// The tint's alpha is a fixed share of the preset colour's own alpha, so a colour that is already
// translucent becomes fainter still. At a bolt alpha of 1 the dark fill comes to 0.20 and the dark
// border to 0.34, with less of each in light. The 0.005 tolerance is a little more than one step
// of an eight-bit channel, 1/255 or about 0.004.
TEST(ShortcutItemLookTest, PlainBadgeTints)
{
    const QColor bolt = ShortcutIconPresets::color(ShortcutIconPreset::bolt);
    EXPECT_NEAR(ShortcutItemLook::plainBadgeFill(ShortcutIconPreset::bolt, ColorScheme::dark).alphaF(), 0.20 * bolt.alphaF(), 0.005);
    EXPECT_NEAR(ShortcutItemLook::plainBadgeBorder(ShortcutIconPreset::bolt, ColorScheme::dark).alphaF(), 0.34 * bolt.alphaF(), 0.005);
    EXPECT_NEAR(ShortcutItemLook::plainBadgeFill(ShortcutIconPreset::bolt, ColorScheme::light).alphaF(), 0.13 * bolt.alphaF(), 0.005);
    EXPECT_NEAR(ShortcutItemLook::plainBadgeBorder(ShortcutIconPreset::bolt, ColorScheme::light).alphaF(), 0.22 * bolt.alphaF(), 0.005);
    // rgb() reports the colour with alpha left out, so this compares the red, green and blue parts
    // alone: tinting must not shift the hue.
    EXPECT_EQ(ShortcutItemLook::plainBadgeFill(ShortcutIconPreset::bolt, ColorScheme::dark).rgb(), bolt.rgb());
}

TEST(ShortcutItemLookTest, CardFillAndBorderByState)
{
    struct Case {
        bool pinned;
        bool hovering;
        ColorScheme scheme;
        QColor fill;
        QColor border;
        double width;
    };
    const auto light = ColorScheme::light;
    const auto dark = ColorScheme::dark;
    // Hovering changes an unpinned card: from a 42 % fill and a 60 % border to the full hover fill
    // and border. A pinned card looks the same hovered or not, which is why its rows come in equal
    // pairs. In dark, its fill is a faint white instead of the solid surface.
    const Case cases[] = {
        {false, false, light, AppColor::controlFill().opacity(0.42).resolve(light), AppColor::border().opacity(0.6).resolve(light), 0.55},
        {false, true, light, AppColor::controlFillHover().resolve(light), AppColor::border().resolve(light), 0.55},
        {false, false, dark, AppColor::controlFill().opacity(0.42).resolve(dark), AppColor::border().opacity(0.6).resolve(dark), 0.55},
        {true, false, light, AppColor::solidSurface().resolve(light), AppColor::border().resolve(light), 0.75},
        {true, true, light, AppColor::solidSurface().resolve(light), AppColor::border().resolve(light), 0.75},
        {true, false, dark, whiteColor(0.068), AppColor::border().resolve(dark), 0.75},
        {true, true, dark, whiteColor(0.068), AppColor::border().resolve(dark), 0.75},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pinned << c.hovering << int(c.scheme));
        EXPECT_EQ(ShortcutItemLook::cardFill(c.pinned, c.hovering, c.scheme), c.fill);
        EXPECT_EQ(ShortcutItemLook::cardBorder(c.pinned, c.hovering, c.scheme), c.border);
        // Compared exactly, so the width must be the very constant in the table and not a computed
        // value close to it.
        EXPECT_EQ(ShortcutItemLook::cardBorderWidth(c.pinned), c.width);
    }
    // Faint but visible: the unpinned fill is 42 % of the control fill.
    EXPECT_NEAR(ShortcutItemLook::cardFill(false, false, light).alphaF(), AppColor::controlFill().resolve(light).alphaF() * 0.42, 0.005);
}

// The text is picked in order of priority. A slot number wins whatever the flag says, then a false
// flag gives "席位已满", then the item's detail is shown, and a fixed word stands in when that detail
// is empty.
TEST(ShortcutItemLookTest, StatusText)
{
    EXPECT_EQ(ShortcutItemLook::statusText(shortcut("A"), 2, true), "槽位 2");
    EXPECT_EQ(ShortcutItemLook::statusText(shortcut("A"), 1, false), "槽位 1");
    EXPECT_EQ(ShortcutItemLook::statusText(shortcut("A"), std::nullopt, false), "席位已满");
    EXPECT_EQ(ShortcutItemLook::statusText(shortcut("A"), std::nullopt, true), "快捷指令文件夹");
    EXPECT_EQ(ShortcutItemLook::statusText(shortcut("A", {}), std::nullopt, true), "快捷指令");
}

TEST(ShortcutItemCardTest, CallbacksCarryTheUsersActions)
{
    int runs = 0;
    QList<bool> pins;
    QList<ShortcutIconPreset> icons;
    ShortcutItemCard::Callbacks callbacks;
    callbacks.onRun = [&] { ++runs; };
    callbacks.onSetPinned = [&](bool on) { pins.append(on); };
    callbacks.onSelectIcon = [&](ShortcutIconPreset preset) { icons.append(preset); };
    // The name holds markup on purpose: Qt shows a tooltip that looks like HTML as rich text, so
    // the card has to escape the name for it to appear as typed.
    ShortcutItemCard card(shortcut("<b>A</b>"), ShortcutIconPreset::send, std::nullopt, false, true, callbacks);
    card.show();
    EXPECT_EQ(card.runButton()->toolTip(), "运行“&lt;b&gt;A&lt;/b&gt;”");
    card.runButton()->click();
    EXPECT_EQ(runs, 1);
    // The card is built unpinned, so the click asks for true. It is a request only, and the item's
    // state stays with the caller.
    card.pinSwitch()->click();
    EXPECT_EQ(pins, QList<bool>{true});
    // The switch keeps showing the shortcut's state until the caller rebuilds.
    EXPECT_FALSE(card.pinSwitch()->isChecked());
    EXPECT_FALSE(card.badge()->isEmphasized());
    card.badge()->click();
    ASSERT_TRUE(card.badge()->picker());
    // Choosing from the card's own badge shows the report passing from the picker through the
    // badge to the card's callback. Cell 0 is bolt while the card shows send, so the value must
    // come from the cell clicked.
    card.badge()->picker()->cells()[0]->click();
    EXPECT_EQ(icons, QList<ShortcutIconPreset>{ShortcutIconPreset::bolt});
}

TEST(ShortcutItemCardTest, DisabledAndRunningStates)
{
    ShortcutItem cannotRun = shortcut("A");
    cannotRun.canRun = false;
    // Unpinned, without a slot and with the last flag false, the card has no seat to offer, so its
    // switch is disabled as well as its run button.
    ShortcutItemCard blocked(cannotRun, ShortcutIconPreset::bolt, std::nullopt, false, false, {});
    EXPECT_FALSE(blocked.runButton()->isEnabled());
    EXPECT_FALSE(blocked.pinSwitch()->isEnabled());
    EXPECT_EQ(blocked.statusText(), "席位已满");
    // Dimmed by its own painting, never by a graphics effect (which broke
    // the settings page's painting).
    EXPECT_EQ(blocked.graphicsEffect(), nullptr);
    // The dimming is available as a plain number, which the card can apply while painting.
    EXPECT_DOUBLE_EQ(ShortcutItemLook::cardOpacity(false, false), 0.72);

    ShortcutItem pinnedItem = shortcut("B");
    pinnedItem.isPinnedToIsland = true;
    // This item keeps canRun at its default of true, so the disabled run button below is due to
    // the running flag and not to the item.
    ShortcutItemCard running(pinnedItem, ShortcutIconPreset::bolt, 2, true, true, {});
    EXPECT_FALSE(running.runButton()->isEnabled());
    EXPECT_TRUE(running.runButton()->findChild<ActivitySpinner *>());
    EXPECT_TRUE(running.pinSwitch()->isChecked());
    EXPECT_TRUE(running.badge()->isEmphasized());
    EXPECT_EQ(running.statusText(), "槽位 2");
    EXPECT_FALSE(running.graphicsEffect());
}

// The card's hit area is its continuous rounded shape: in the corners
// outside it the pointer does not hover the card and a press reaches the
// widget below, while anywhere on the shape (between the controls too) the
// card hovers and takes the press.
TEST(ShortcutItemCardTest, HitAreaIsTheRoundedShape)
{
    // Counts presses that arrive at the parent. Qt offers a mouse press to the parent when the
    // child ignores it, so a count of one means the card let it through. The filter returns false
    // and so observes without swallowing anything.
    struct PressCounter : QObject {
        int presses = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            presses += event->type() == QEvent::MouseButtonPress;
            return false;
        }
    } counter;
    QWidget below;
    below.installEventFilter(&counter);
    auto *layout = new QVBoxLayout(&below);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *card = new ShortcutItemCard(shortcut("A"), ShortcutIconPreset::bolt, std::nullopt, false, true, {});
    layout->addWidget(card);
    below.resize(320, 60);
    below.show();
    // Layout and show events have to be handled first, or the size read next could be one from
    // before the layout.
    QCoreApplication::processEvents();
    const QSizeF size = card->size();
    struct Case {
        QPointF point;
        bool onCard;
    };
    // The points (1.5, 1.5) outside and (8, 8) inside bracket the curve. With a plain circular
    // corner of radius r the edge crosses the diagonal at about 0.29 r, so they would allow a
    // radius between roughly 5 and 27; a square corner fails.
    const Case cases[] = {
        {{0.5, 0.5}, false},
        {{size.width() - 0.5, 0.5}, false},
        {{0.5, size.height() - 0.5}, false},
        {{size.width() - 0.5, size.height() - 0.5}, false},
        {{1.5, 1.5}, false},
        {{size.width() / 2, 0.5}, true},
        {{0.5, size.height() / 2}, true},
        {{8, 8}, true},
        {{size.width() * 0.6, size.height() / 2}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y());
        EXPECT_EQ(card->hitTest(c.point), c.onCard);
        QHoverEvent hover(QEvent::HoverMove, c.point, c.point, QPointF(-1, -1));
        QCoreApplication::sendEvent(card, &hover);
        EXPECT_EQ(card->isHovering(), c.onCard);
        // Taken anew for each case, so every point is judged by its own press and not by the
        // running total.
        const int before = counter.presses;
        // toPoint() rounds, so a hover at 0.5 is pressed at 1 and one at 1.5 at 2. New points near
        // the curve need that much room to give one answer for both.
        QTest::mousePress(card, Qt::LeftButton, {}, c.point.toPoint());
        QTest::mouseRelease(card, Qt::LeftButton, {}, c.point.toPoint());
        EXPECT_EQ(counter.presses - before, c.onCard ? 0 : 1);
    }
    // The last case leaves the card hovered, so this checks a real change from true to false.
    QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(8, 8));
    QCoreApplication::sendEvent(card, &leave);
    EXPECT_FALSE(card->isHovering());
}

TEST(ShortcutItemCardTest, ScreenshotsLightAndDark)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        QWidget host;
        KitEnvironment::of(&host).setColorScheme(scheme);
        // The page colour goes in through the palette, and the host must fill itself with it, so
        // that the translucent cards are pictured on the background they are meant for.
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, AppColor::pageBackground().resolve(scheme));
        host.setPalette(palette);
        auto *layout = new QVBoxLayout(&host);
        layout->setSpacing(10);
        ShortcutItem pinnedItem = shortcut("每日天气播报");
        pinnedItem.isPinnedToIsland = true;
        // The layout gives each card to the host, which deletes them at the end of the pass. The
        // three show a pinned card in slot 1, a running one, and one without a detail while the
        // seats are full.
        layout->addWidget(new ShortcutItemCard(pinnedItem, ShortcutIconPreset::sparkle, 1, false, true, {}));
        layout->addWidget(new ShortcutItemCard(shortcut("Curl Test"), ShortcutIconPreset::send, std::nullopt, true, true, {}));
        layout->addWidget(new ShortcutItemCard(shortcut("照片备份", {}), ShortcutIconPreset::layers, std::nullopt, false, false, {}));
        host.resize(380, 240);
        host.show();
        const QString name = scheme == ColorScheme::dark ? "item-cards-dark.png" : "item-cards-light.png";
        EXPECT_TRUE(host.grab().save(TestSupport::outputDirectory("shortcuts") + "/" + name));
        // As wide as a card in one column of the narrowest page, and in
        // one of two columns of the narrowest regular page.
        EXPECT_TRUE(LayoutCheck::clean(&host, {QSize(380, 240), QSize(270, 240)}, LayoutCheck::Schemes::asShown))
            << name.toStdString();
    }
}
} // namespace
