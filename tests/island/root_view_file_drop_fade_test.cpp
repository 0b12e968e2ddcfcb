#include "island/view_model_support.h"
#include "island/views/ExpandedIslandView.h"
#include "island/views/IslandRootView.h"
#include "island/views/IslandShellPresentation.h"
#include "platform/testing/FakeAudioOutputMute.h"
#include "platform/testing/FakeIslandPanelWindow.h"
#include "platform/testing/FakePowerSource.h"

#include <gtest/gtest.h>

namespace {

// The open island fading out under the file-drop chooser.
class RootViewFileDropFadeTest : public ViewModelFixture {
public:
    IslandRootView &makeView()
    {
        make(true);
        IslandRootViewSources sources;
        sources.powerSource = &power;
        sources.outputMute = &mute;
        view = std::make_unique<IslandRootView>(vm(), *settings, IslandRootViewSamples(), std::nullopt, sources);
        view->resize(1200, 320);
        view->setPanel(&panel);
        view->show();
        advance(0);
        return *view;
    }
    ~RootViewFileDropFadeTest() override { view.reset(); }

    FakePowerSource power;
    FakeAudioOutputMute mute{true};
    FakeIslandPanelWindow panel;
    std::unique_ptr<IslandRootView> view;
};

} // namespace

TEST_F(RootViewFileDropFadeTest, TheOpenIslandFadesFromAPictureOfItWithoutAnOpacityEffect)
{
    auto &v = makeView();
    openAndSettle();
    advance(0);
    ExpandedIslandView *island = v.expandedIsland();
    ASSERT_NE(island, nullptr);
    vm().beginFileDrop(QStringLiteral("a.txt"));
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
