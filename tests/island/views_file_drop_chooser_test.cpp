/*
 * Drives the file drop chooser through the view model and reads back what its widgets show. Each
 * drop starts in the model's file-drop part, time moves only when a test advances the fixture's
 * clock, and the checks then read the shell outline, the content's materializations and the two
 * target cards. The model must exist before the chooser is built, and a drop must have begun
 * before cards can be hovered. One test works on bare cards without a chooser, and the last
 * compares the drawn cards with the rectangles used for hit testing.
 */
#include "island/view_model_support.h"
#include "island/views/FileDropChooser.h"
#include "island/views/FileDropTargetCard.h"
#include "island/views/IslandContentMaterialization.h"
#include "island/views/IslandOpeningKeyframeAnimator.h"
#include "island/views/IslandTopBarButtons.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using T = IslandFileDropTarget;

namespace {

// The chooser's opening time at the default open speed.
constexpr double chooserOpeningTime = 0.48;

class ChooserViewTest : public ViewModelFixture {
public:
    // Builds the model first, because the chooser's constructor takes vm() and settings. Tests
    // that change a setting for the whole run do so before calling this.
    FileDropChooser &makeChooser(bool live = true)
    {
        make(live);
        // At this width a centred chooser of 560 has (1000 − 560) / 2 = 220 on either side, which
        // is the x the geometry check expects.
        host.resize(1000, 300);
        chooser = std::make_unique<FileDropChooser>(vm(), *settings, &host);
        host.show();
        return *chooser;
    }
    // Releases the chooser while host, whose address it was given, and the base fixture still
    // exist.
    ~ChooserViewTest() override { chooser.reset(); }
    FileDropTargetCard &card(T target) { return *chooser->content()->card(target); }
    // Passing nullopt means no card is under the files. The second that follows lets the hover and
    // chip animations end, so tests can compare progress with exactly 0 or 1.
    void hover(std::optional<T> target)
    {
        vm().fileDrop().updateFileDropTarget(target);
        advance(1);
    }

    QWidget host;
    std::unique_ptr<FileDropChooser> chooser;
};

TEST_F(ChooserViewTest, HiddenUntilFilesAreDraggedOver)
{
    makeChooser();
    EXPECT_TRUE(chooser->shell()->isHidden());
    EXPECT_TRUE(chooser->content()->isHidden());
    vm().fileDrop().beginFileDrop(QStringLiteral("a.txt"));
    EXPECT_FALSE(chooser->shell()->isHidden());
    EXPECT_FALSE(chooser->content()->isHidden());
    // Top-centred, 560 × 176.
    EXPECT_EQ(chooser->content()->geometry(), QRect(220, 0, 560, 176));
    // The content fades in with the model's content opacity.
    EXPECT_DOUBLE_EQ(chooser->content()->materialization(0)->effect()->opacity(), 0);
    advance(2);
    EXPECT_DOUBLE_EQ(chooser->content()->materialization(0)->effect()->opacity(), 1);
}

TEST_F(ChooserViewTest, TheNameChipFollowsTheHoveredCard)
{
    makeChooser();
    vm().fileDrop().beginFileDrop(QStringLiteral("holiday.jpg"));
    advance(2);
    // The name is already known here, but a chip needs a hovered card as well.
    EXPECT_FALSE(card(T::staging).showsChip());
    hover(T::staging);
    EXPECT_TRUE(card(T::staging).showsChip());
    EXPECT_FALSE(card(T::airDrop).showsChip());
    EXPECT_DOUBLE_EQ(card(T::staging).hoverProgress(), 1);
    EXPECT_EQ(card(T::staging).chipText(), QStringLiteral("holiday.jpg"));
    // The target goes straight from one card to the other with no empty step between, so the old
    // card must lose its chip and run back to 0 by itself.
    hover(T::airDrop);
    EXPECT_FALSE(card(T::staging).showsChip());
    EXPECT_TRUE(card(T::airDrop).showsChip());
    EXPECT_DOUBLE_EQ(card(T::staging).hoverProgress(), 0);
    EXPECT_DOUBLE_EQ(card(T::staging).chipProgress(), 0);
    hover(std::nullopt);
    EXPECT_FALSE(card(T::airDrop).showsChip());
}

TEST_F(ChooserViewTest, WithoutANameNoCardShowsAChip)
{
    makeChooser();
    vm().fileDrop().beginFileDrop(std::nullopt);
    advance(2);
    hover(T::staging);
    // Hovering works without a name; only the chip is left out.
    EXPECT_TRUE(card(T::staging).isHovered());
    EXPECT_FALSE(card(T::staging).showsChip());
}

TEST_F(ChooserViewTest, ALongNameStaysOnOneLineCutInTheMiddle)
{
    makeChooser();
    const QString name = QStringLiteral("a-very-long-file-name-that-goes-on-and-on-and-on-and-on-and-on-to-the-end.pdf");
    vm().fileDrop().beginFileDrop(name);
    advance(2);
    hover(T::staging);
    const QString text = card(T::staging).chipText();
    // The exact cut depends on font metrics, so the test checks its shape instead: shorter than
    // the name, both ends kept, and the single ellipsis character U+2026 between them.
    EXPECT_LT(text.size(), name.size());
    EXPECT_TRUE(text.startsWith(QStringLiteral("a-very"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(".pdf"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QChar(0x2026)));
}

TEST_F(ChooserViewTest, HoveredLookValues)
{
    // look() is static and maps hover progress to drawing values, so both ends of the range can be
    // read without a chooser or a clock.
    const auto flat = FileDropTargetCard::look(0);
    const auto lit = FileDropTargetCard::look(1);
    EXPECT_DOUBLE_EQ(flat.symbolOpacity, 0.58);
    EXPECT_DOUBLE_EQ(lit.symbolOpacity, 1);
    EXPECT_DOUBLE_EQ(flat.glowOpacity, 0);
    EXPECT_DOUBLE_EQ(lit.glowOpacity, 0.16);
    EXPECT_DOUBLE_EQ(flat.titleOpacity, 0.76);
    EXPECT_DOUBLE_EQ(flat.fillOpacity, 0.05);
    EXPECT_DOUBLE_EQ(lit.fillOpacity, 0.13);
    EXPECT_DOUBLE_EQ(flat.borderOpacity, 0.34);
    EXPECT_DOUBLE_EQ(lit.borderOpacity, 0.92);
    EXPECT_DOUBLE_EQ(flat.borderWidth, 2);
    EXPECT_DOUBLE_EQ(lit.borderWidth, 3);
    EXPECT_DOUBLE_EQ(lit.scale, 1.018);
    FileDropTargetCard staging(T::staging);
    FileDropTargetCard send(T::airDrop);
    EXPECT_EQ(staging.title(), QStringLiteral("存入文档"));
    EXPECT_EQ(send.title(), QStringLiteral("发送到设备"));
    EXPECT_DOUBLE_EQ(staging.symbolSize(), 27);
    EXPECT_DOUBLE_EQ(send.symbolSize(), 25);
}

TEST_F(ChooserViewTest, AtTwoItemsTheSendCardIsHiddenLowerAndTakesNoClicks)
{
    makeChooser();
    vm().fileDrop().beginFileDrop(QStringLiteral("a.txt"));
    // Two items are revealed between T + 0.13 and T + 0.18.
    advanceTo(chooserOpeningTime + 0.155);
    // 0.48 + 0.155 = 0.635 lies between 0.61 and 0.66. The test stops here on a wrong count, since
    // everything below relies on the third item still being unrevealed.
    ASSERT_EQ(vm().fileDrop().fileDropVisibleItemCount(), 2);
    FileDropChooserContent &content = *chooser->content();
    // Items count from zero: with two visible, 0 and 1 are revealed and 2, the send card, is not.
    IslandContentMaterialization *send = content.materialization(2);
    EXPECT_FALSE(send->isVisible());
    EXPECT_DOUBLE_EQ(send->visibility(), 0);
    EXPECT_DOUBLE_EQ(IslandContentMaterializationEffect::offsetFor(send->visibility(), false), 5);
    // An unrevealed card still occupies its place, so mouse events have to pass through it until
    // it is shown.
    EXPECT_TRUE(card(T::airDrop).testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(card(T::staging).testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(content.topBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
    advance(1);
    EXPECT_FALSE(card(T::airDrop).testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(ChooserViewTest, TheTopBarFollowsTheModelAndItsButtonsAct)
{
    // Set before the chooser is built to check the initial state; switching it on further down
    // checks that an existing chooser follows the setting.
    settings->general().setShowPinButton(false);
    makeChooser();
    vm().fileDrop().beginFileDrop(QStringLiteral("a.txt"));
    advance(2);
    FileDropChooserContent &content = *chooser->content();
    EXPECT_TRUE(content.pinButton()->isHidden()) << "no pin button while it is off";
    // QRect::right() is left + width − 1, so adding 1 gives the true edge: 560 − 18 = 542.
    EXPECT_EQ(content.settingsButton()->geometry().right() + 1, 560 - 18);
    settings->general().setShowPinButton(true);
    EXPECT_FALSE(content.pinButton()->isHidden());
    int opened = 0;
    content.onOpenSettings = [&opened] { ++opened; };
    content.settingsButton()->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(content.settingsButton()->toolTip(), QStringLiteral("设置"));
    // A tab leaves the chooser for the island on that tab.
    content.tabButton(IslandTopTab::files)->click();
    advance(3);
    EXPECT_FALSE(vm().fileDrop().isFileDropChooserVisible());
    EXPECT_TRUE(content.isHidden());
}

TEST_F(ChooserViewTest, TheOutlineGrowsFromTheCapsuleThroughTheKeyframes)
{
    makeChooser();
    vm().fileDrop().beginFileDrop(QStringLiteral("a.txt"));
    FileDropShellSurface &shell = *chooser->shell();
    ASSERT_TRUE(vm().fileDrop().usesFileDropOpeningKeyframes());
    // No time has passed since the drop began, so the outline still has the size it grows from.
    EXPECT_EQ(shell.shellSize(), vm().fileDrop().fileDropOpeningSourceSize());
    advance(0.1);
    // Mid-opening, width has passed 300 while height is still short of its final 176.
    EXPECT_GT(shell.shellSize().width(), 300);
    EXPECT_LT(shell.shellSize().height(), 176);
    advance(2);
    EXPECT_NEAR(shell.shellSize().width(), 560, 1e-6);
    EXPECT_NEAR(shell.shellSize().height(), 176, 1e-6);
    EXPECT_NEAR(shell.morphProgress(), 1, 1e-6);
}

TEST_F(ChooserViewTest, UnderReduceMotionTheModelsOwnSizeIsDrawn)
{
    accessibility.setReduceMotion(true);
    makeChooser();
    vm().fileDrop().beginFileDrop(QStringLiteral("a.txt"));
    EXPECT_FALSE(vm().fileDrop().usesFileDropOpeningKeyframes());
    advance(2);
    // With keyframes off, the surface has no curve of its own and must agree with the model in
    // size and morph progress.
    EXPECT_EQ(chooser->shell()->shellSize(), vm().fileDrop().fileDropShellSize());
    EXPECT_DOUBLE_EQ(chooser->shell()->morphProgress(), vm().fileDrop().fileDropShellMorphProgress());
}

TEST_F(ChooserViewTest, OnThePillTheContentStillFollowsTheNotchOutline)
{
    makeChooser(true);
    NotchGeometry pill;
    pill.usesFloatingPillShell = true;
    vm().capsule().updateNotchGeometry(pill);
    vm().fileDrop().beginFileDrop(QStringLiteral("a.txt"));
    advance(2);
    // The shell is drawn as a pill while the content mask keeps the notch outline, so the two are
    // checked separately.
    EXPECT_TRUE(chooser->shell()->visualStyle().floatingPillValue() != nullptr);
    const QRegion mask = chooser->content()->mask();
    // toPolygon() rounds to whole coordinates, so the expected path goes through the same
    // conversion before the regions are compared.
    EXPECT_EQ(mask, QRegion(FileDropChooserContent::clipPath().toFillPolygon().toPolygon()));
    // The bottom corners are rounded and the sides inset below the shoulders.
    EXPECT_FALSE(mask.contains(QPoint(2, 172)));
    EXPECT_FALSE(mask.contains(QPoint(3, 100)));
    EXPECT_TRUE(mask.contains(QPoint(280, 100)));
}

TEST_F(ChooserViewTest, ScreenshotsOfEachRevealStepWithAHoveredCard)
{
    makeChooser();
    host.resize(700, 240);
    // Places the chooser for the new host width before anything is drawn.
    chooser->layout();
    vm().fileDrop().beginFileDrop(QStringLiteral("季度报告-最终版.pdf"));
    vm().fileDrop().updateFileDropTarget(T::staging);
    const QString out = TestSupport::outputDirectory(QStringLiteral("file-drop-chooser"));
    // These are 0.53, 0.58, 0.63 and 1.98 s, picked so that 0, 1, 2 and 3 items are visible; the
    // loop index is therefore also the expected count.
    const double steps[] = {chooserOpeningTime + 0.05, chooserOpeningTime + 0.1, chooserOpeningTime + 0.15, chooserOpeningTime + 1.5};
    for (int i = 0; i < 4; ++i) {
        advanceTo(steps[i]);
        EXPECT_EQ(vm().fileDrop().fileDropVisibleItemCount(), i);
        // Twice the pixels with a ratio of 2 keeps painting in logical coordinates at double
        // resolution.
        QImage canvas(host.size() * 2, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(2);
        canvas.fill(QColor(120, 130, 150));
        // DrawChildren alone leaves out the host's own background, so the filled colour stays
        // visible behind the chooser.
        host.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_TRUE(canvas.save(out + QStringLiteral("/step-%1.png").arg(i)));
        EXPECT_TRUE(LayoutCheck::clean(&host, {host.size()})) << i;
    }
}

TEST_F(ChooserViewTest, TheCardsAreDrawnWhereTheDropTargetsAreHitTested)
{
    makeChooser();
    const QRectF shell(QPointF(0, 0), IslandFileDropLayout::chooserShellSize());
    const struct {
        T target;
        QRectF rect;
    } cases[] = {{T::staging, IslandFileDropLayout::stagingCardRect(shell)},
                 {T::airDrop, IslandFileDropLayout::airDropCardRect(shell)}};
    for (const auto &c : cases) {
        FileDropTargetCard &drawn = card(c.target);
        // cardRect() is in the card's own coordinates; adding the card's position gives content
        // coordinates, which match a shell placed at the origin.
        const QRectF inContent = drawn.cardRect().translated(drawn.pos());
        EXPECT_EQ(inContent, c.rect);
        // Goes the other way too: the centre of the drawn card must resolve to that card's target.
        EXPECT_EQ(IslandFileDropLayout::targetAt(shell, inContent.center()), c.target);
    }
}

} // namespace
