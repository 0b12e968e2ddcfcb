#include "island/view_model_support.h"
#include "island/views/ExpandedIslandView.h"
#include "island/views/FileDropChooser.h"
#include "island/views/IslandContentMaterialization.h"
#include "island/views/IslandRootView.h"
#include "island/views/IslandShellPresentation.h"
#include "island/geometry/NotchGeometry.h"
#include "platform/linux/X11IslandPanelWindow.h"
#include "platform/testing/FakeAudioOutputMute.h"
#include "platform/testing/FakeIslandPanelWindow.h"
#include "platform/testing/FakePowerSource.h"
#include "support/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// The open island fading out under the file-drop chooser.
class RootViewFileDropFadeTest : public ViewModelFixture {
public:
    IslandRootView &makeView()
    {
        make(true);
        view = makeRoot(panel);
        return *view;
    }
    // Another root view on the same view model.
    std::unique_ptr<IslandRootView> makeRoot(FakeIslandPanelWindow &into)
    {
        IslandRootViewSources sources;
        sources.powerSource = &power;
        sources.outputMute = &mute;
        auto made = std::make_unique<IslandRootView>(vm(), *settings, IslandRootViewSamples(), std::nullopt, sources);
        made->resize(1200, 320);
        made->setPanel(&into);
        made->show();
        advance(0);
        return made;
    }
    ~RootViewFileDropFadeTest() override { view.reset(); }

    FakePowerSource power;
    FakeAudioOutputMute mute;
    FakeIslandPanelWindow panel;
    std::unique_ptr<IslandRootView> view;
};

TEST_F(RootViewFileDropFadeTest, TheOpenIslandFadesFromAPictureOfItWithoutAnOpacityEffect)
{
    auto &v = makeView();
    openAndSettle();
    advance(0);
    ExpandedIslandView *island = v.expandedIsland();
    ASSERT_NE(island, nullptr);
    vm().fileDrop().beginFileDrop(QStringLiteral("a.txt"));
    advance(0.03);
    const double opacity = v.presentation().fileDropSourceShellOpacity();
    ASSERT_GT(opacity, 0.1);
    ASSERT_LT(opacity, 0.9);
    // The island's pages hold effects of their own: the fade is no effect
    // around them, but a picture of the island drawn at the fade's opacity.
    ASSERT_EQ(v.expandedIsland(), island);
    EXPECT_EQ(island->graphicsEffect(), nullptr);
    EXPECT_TRUE(island->isHidden());
    auto *fade = v.findChild<QWidget *>(QStringLiteral("ExpandedIslandFade"));
    ASSERT_NE(fade, nullptr);
    EXPECT_TRUE(fade->isVisible());
    EXPECT_EQ(fade->graphicsEffect(), nullptr);
    EXPECT_EQ(fade->geometry(), island->geometry());

    advance(2);
    EXPECT_EQ(v.findChild<QWidget *>(QStringLiteral("ExpandedIslandFade")), nullptr) << "gone with the island";
}

// The chooser only shows during a file drag: the view leaves it out of its
// first frame and builds it as the chooser opens, or ahead of need. Built
// as a drag arrives, it opens exactly as one built ahead: whole in the
// window's shape from its first frame, its outline growing from the same
// start, its items revealed alike.
TEST_F(RootViewFileDropFadeTest, AChooserBuiltAsTheDragArrivesOpensAsOneBuiltAhead)
{
    const struct {
        const char *name;
        bool openFirst;
        bool reduceMotion;
    } cases[] = {{"over the capsule", false, false}, {"over the open island", true, false},
                 {"under reduce motion", false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        accessibility.setReduceMotion(c.reduceMotion);
        IslandRootView &late = makeView();
        FakeIslandPanelWindow aheadPanel;
        std::unique_ptr<IslandRootView> ahead = makeRoot(aheadPanel);
        EXPECT_EQ(late.findChild<FileDropChooser *>(), nullptr) << "not built with the view";
        ahead->prepareDeferredParts();
        ASSERT_NE(ahead->findChild<FileDropChooser *>(), nullptr);
        ASSERT_EQ(vm().reduceMotionEnabled(), c.reduceMotion);
        if (c.openFirst)
            openAndSettle();
        EXPECT_EQ(late.findChild<FileDropChooser *>(), nullptr);

        vm().fileDrop().beginFileDrop(QStringLiteral("a.txt"));
        const auto *chooser = late.findChild<FileDropChooser *>();
        ASSERT_NE(chooser, nullptr) << "built as the chooser opens";
        const FileDropChooser &reference = *ahead->fileDropChooser();
        const QRectF shell(QPointF(chooser->content()->pos()), IslandFileDropLayout::chooserShellSize());
        bool grew = false;
        for (int frame = 0; frame <= 60; ++frame) {
            SCOPED_TRACE(frame);
            advance(frame == 0 ? 0 : 1.0 / 60);
            ASSERT_TRUE(chooser->shell()->isVisible());
            ASSERT_TRUE(chooser->content()->isVisible());
            EXPECT_EQ(chooser->shell()->shellSize(), reference.shell()->shellSize());
            EXPECT_EQ(chooser->shell()->morphProgress(), reference.shell()->morphProgress());
            for (int item = 0; item < 3; ++item)
                EXPECT_EQ(chooser->content()->materialization(item)->visibility(),
                          reference.content()->materialization(item)->visibility());
            EXPECT_TRUE(panel.outline == aheadPanel.outline);
            EXPECT_TRUE(panel.inputShape() == aheadPanel.inputShape());
            // A drop released at once on a card lands.
            for (const QRectF &card : {IslandFileDropLayout::stagingCardRect(shell),
                                       IslandFileDropLayout::airDropCardRect(shell)}) {
                EXPECT_TRUE(panel.outline.contains(card.center()));
                EXPECT_TRUE(panel.inputShape().contains(card.center()));
            }
            grew = grew || chooser->shell()->shellSize() != IslandFileDropLayout::chooserShellSize();
        }
        EXPECT_TRUE(grew) << "the outline grew from the shell the drag began on";
        EXPECT_EQ(vm().fileDrop().fileDropVisibleItemCount(), 3);
        vm().fileDrop().finishFileDropInteraction();
        advance(2);
        ahead.reset();
        view.reset();
    }
}

// Without a compositor every pixel of the window's shape shows what the
// window drew there, black where it drew nothing: once the chooser has
// settled, the shape holds only what its shell and content cover, in the
// notch and the pill style alike.
TEST_F(RootViewFileDropFadeTest, TheSettledChoosersShapeHoldsOnlyDrawnPixels)
{
    for (const bool pill : {false, true}) {
        SCOPED_TRACE(pill ? "pill" : "notch");
        IslandRootView &v = makeView();
        NotchGeometry geometry;
        geometry.usesFloatingPillShell = pill;
        vm().capsule().updateNotchGeometry(geometry);
        vm().fileDrop().beginFileDrop(QStringLiteral("a.txt"));
        advance(2);
        const FileDropChooser *chooser = v.fileDropChooser();
        ASSERT_EQ(chooser->shell()->visualStyle().floatingPillValue() != nullptr, pill);
        ASSERT_EQ(chooser->shell()->shellSize(), IslandFileDropLayout::chooserShellSize());

        QImage picture(v.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        v.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        picture.save(TestSupport::outputDirectory(QStringLiteral("island")) + QStringLiteral("/chooser-settled-") +
                     (pill ? QStringLiteral("pill.png") : QStringLiteral("notch.png")));
        // Around the chooser, every pixel the shape holds is drawn (the
        // shell's softened edge at least in part, its shadow barely) and
        // every one drawn solid (off its edge) is held.
        const QRegion shape = X11IslandPanelWindow::nativeRegion(panel.outline, 1);
        const QRect around = QRect(chooser->content()->pos(), IslandFileDropLayout::chooserShellSize().toSize())
                                 .adjusted(-8, 0, 8, 8);
        ASSERT_TRUE(around.contains(shape.boundingRect()));
        QList<QPoint> bare;
        QList<QPoint> cut;
        const auto opaque = [&picture](int x, int y) {
            return qAlpha(picture.pixel(x, y)) == 255 && qAlpha(picture.pixel(x - 1, y)) == 255 &&
                   qAlpha(picture.pixel(x + 1, y)) == 255 && (y == 0 || qAlpha(picture.pixel(x, y - 1)) == 255) &&
                   qAlpha(picture.pixel(x, y + 1)) == 255;
        };
        for (int y = around.top(); y <= around.bottom(); ++y) {
            for (int x = around.left(); x <= around.right(); ++x) {
                const bool held = shape.contains(QPoint(x, y));
                if (held && qAlpha(picture.pixel(x, y)) < 48)
                    bare.append(QPoint(x, y));
                else if (!held && opaque(x, y))
                    cut.append(QPoint(x, y));
            }
        }
        EXPECT_EQ(bare.size(), 0) << "first at " << bare.value(0).x() << "," << bare.value(0).y();
        EXPECT_EQ(cut.size(), 0) << "first at " << cut.value(0).x() << "," << cut.value(0).y();
        vm().fileDrop().finishFileDropInteraction();
        advance(2);
        view.reset();
    }
}

} // namespace
