/*
 * Drives the shell presentation through opening, collapse, hover swell, tab switch and capsule
 * resize on a clock the tests move by hand, and compares the result with known sizes. A test
 * builds the presentation through one fixture helper, triggers a change on the view model, moves
 * time and then reads the animation state, the compact size, the style or a frame for a given host
 * width. Settings that steer a test, such as reduced motion or hover expansion, are in place
 * before the presentation is built. Mid-motion checks come before the settled ones because the
 * tests only move time forward.
 */
#include "island/view_model_support.h"
#include "island/geometry/IslandDesignTokens.h"
#include "island/geometry/IslandShellLayout.h"
#include "island/views/IslandOpeningKeyframeAnimator.h"
#include "island/views/IslandShellPresentation.h"

#include <gtest/gtest.h>

using Phase = IslandPresentationPhase;
using Animator = IslandOpeningKeyframeAnimator;

namespace {

class ShellPresentationTest : public ViewModelFixture {
public:
    // The presentation is built from vm() and *settings, so make() has to run first. The
    // connection stamps triggerTime when the view model fires its opening trigger, which lets
    // keyframe samples be timed from the trigger and not from the click.
    IslandShellPresentation &makePresentation(bool live = true)
    {
        make(live);
        presentation = std::make_unique<IslandShellPresentation>(vm(), *settings);
        QObject::connect(&vm(), &IslandViewModel::openingAnimationTriggerChanged, [this] { triggerTime = now(); });
        return *presentation;
    }
    // The presentation works on the base fixture's view model and settings, so it is released
    // here, before the base destructor runs.
    ~ShellPresentationTest() override { presentation.reset(); }

    QSizeF open(IslandTopTab tab = IslandTopTab::home) const { return IslandShellLayout::contentSize(*settings, tab); }

    std::unique_ptr<IslandShellPresentation> presentation;
    // Stays at -1 until the opening trigger fires, so a value of 0 or more proves that it did.
    double triggerTime = -1;
};

void expectState(const IslandShellAnimationState &a, const IslandShellAnimationState &b, double tolerance = 1e-9)
{
    EXPECT_NEAR(a.widthProgress, b.widthProgress, tolerance);
    EXPECT_NEAR(a.heightProgress, b.heightProgress, tolerance);
    EXPECT_NEAR(a.morphProgress, b.morphProgress, tolerance);
}

TEST_F(ShellPresentationTest, TheOpeningFollowsTheKeyframesWithTheSpecifiedTiming)
{
    auto &p = makePresentation();
    vm().toggleExpandedByClick();
    advance(0);
    ASSERT_TRUE(vm().usesOpeningKeyframes());
    ASSERT_GE(triggerTime, 0);
    const auto timing = Animator::islandTiming(settings->island().openSpeed());
    // The tracks are computed again from the view model's start state, the speed and the bounce
    // level, so the presentation is held against the animator and not against copied numbers.
    const auto tracks = Animator::tracks(vm().openingKeyframeStartState(), timing, settings->island().bounceLevel());

    // The width's overshoot peaks inside the expansion segment.
    double peak = 0;
    for (double t = 0; t < timing.total(); t += 0.005)
        peak = tracks[0].value(t) > tracks[0].value(peak) ? t : peak;
    // The samples below run in the order 0.1, peak, 0.5, 0.7, so the peak must lie between its
    // neighbours or advanceTo() would be asked to go back.
    ASSERT_GT(peak, 0.1);
    ASSERT_LT(peak, 0.5);

    struct Sample {
        double t;
        Phase phase;
    };
    for (const Sample s : {Sample{0.1, Phase::expandingShell}, Sample{peak, Phase::expandingShell},
                           Sample{0.5, Phase::loadingContent}, Sample{0.7, Phase::loadingContent}}) {
        SCOPED_TRACE(s.t);
        advanceTo(triggerTime + s.t);
        // The exact comparison works because the sample holds a plain copy of peak. At that moment
        // the shell is wider than its open size, yet by no more than 5.5 percent.
        if (s.t == peak) {
            EXPECT_GT(p.frame(1200).shellSize.width(), open().width());
            EXPECT_LE(p.frame(1200).shellSize.width(), open().width() * 1.055);
        }
        expectState(p.shellState(), Animator::sample(tracks, s.t));
        EXPECT_EQ(vm().presentationPhase(), s.phase);
        // The canvas holds the spring's largest reach while the island opens.
        const auto frame = p.frame(1200);
        EXPECT_NEAR(frame.canvasSize.width(), open().width() * 1.055, 1e-9);
        EXPECT_NEAR(frame.canvasSize.height(), open().height() * 1.04, 1e-9);
    }
    // By now the phase is expanded and the keyframes are no longer used, so the canvas drops its
    // overshoot reserve and equals the open size.
    advanceTo(triggerTime + 1.2);
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
    EXPECT_FALSE(vm().usesOpeningKeyframes());
    expectState(p.shellState(), IslandShellAnimationState::open());
    EXPECT_EQ(p.frame(1200).shellSize, open());
    EXPECT_EQ(p.frame(1200).canvasSize, open());
}

TEST_F(ShellPresentationTest, ReduceMotionSwitchesTheOpeningToTheViewModelsSpring)
{
    accessibility.setReduceMotion(true);
    auto &p = makePresentation();
    vm().toggleExpandedByClick();
    advance(0);
    EXPECT_FALSE(vm().usesOpeningKeyframes());
    EXPECT_FALSE(p.keyframes().hasPlayed());
    advance(0.05);
    // Taken part way through the spring. With no keyframes played, the presentation's state has to
    // equal the view model's own state at the same moment.
    const IslandShellAnimationState mid = p.shellState();
    EXPECT_GT(mid.widthProgress, 0);
    EXPECT_LT(mid.widthProgress, 1);
    expectState(mid, p.modelShellState());
    advance(2);
    expectState(p.shellState(), IslandShellAnimationState::open());
}

TEST_F(ShellPresentationTest, TheCollapseShrinksWithoutShadowAlongTheViewModelsCurve)
{
    auto &p = makePresentation();
    openAndSettle();
    vm().collapse();
    advance(0.13);
    ASSERT_EQ(vm().presentationPhase(), Phase::collapsingShell);
    const Animation curve = vm().lastAnimation(IslandViewModel::Property::shellAnimationState);
    EXPECT_TRUE(curve.isCurve());
    EXPECT_FALSE(IslandShellGeometry::shadow(p.visualStyle(), p.rendersShellChrome(), vm().presentationPhase())
                     .isVisible());
    const double before = p.frame(1200).shellSize.width();
    advance(0.1);
    const double during = p.frame(1200).shellSize.width();
    EXPECT_LT(during, before);
    EXPECT_DOUBLE_EQ(p.frame(1000).contentRect.center().x(), 500); // another host, the same moment
    // Still wider than the capsule, so both widths were taken during the shrink and not after it.
    EXPECT_GT(during, vm().capsule().compactCapsuleSize().width());
    advance(2);
    EXPECT_EQ(vm().presentationPhase(), Phase::collapsed);
    EXPECT_EQ(p.frame(1200).shellSize, vm().capsule().compactCapsuleSize());
}

TEST_F(ShellPresentationTest, TheHoverSwellScalesOnlyTheCollapsedCapsule)
{
    settings->island().setExpansionMode(IslandExpansionMode::hover);
    auto &p = makePresentation();
    const QSizeF capsule = vm().capsule().compactCapsuleSize();
    vm().hoverPin().setCameraHoverActive(true);
    vm().hoverPin().beginCapsuleHoverPreviewIfNeeded();
    // After 0.06 s the shell is between 1 and 1.08 times the capsule width, while the canvas
    // already has the full 1.08. After 0.12 s the shell is within half a point of it.
    advance(0.06);
    const auto frame = p.frame(1200);
    EXPECT_GT(frame.shellSize.width(), capsule.width());
    EXPECT_LT(frame.shellSize.width(), capsule.width() * 1.08);
    EXPECT_NEAR(frame.canvasSize.width(), capsule.width() * 1.08, 1e-9); // room for the swell
    advance(0.06);
    EXPECT_NEAR(p.frame(1200).shellSize.width(), capsule.width() * 1.08, 0.5);
}

TEST_F(ShellPresentationTest, ATabSwitchMorphsTheOutlineWithTheTabSpring)
{
    auto &p = makePresentation();
    openAndSettle();
    const QSizeF home = open(IslandTopTab::home);
    const QSizeF apps = open(IslandTopTab::applications);
    // Were both tabs equally tall, no height could lie strictly between them and the checks during
    // the switch could not hold.
    ASSERT_NE(home.height(), apps.height());
    vm().selectTopTab(IslandTopTab::applications);
    EXPECT_EQ(vm().lastAnimation(IslandViewModel::Property::selectedTopTab), IslandDesignTokens::tabSwitchAnimation());
    advance(0.1);
    const auto frame = p.frame(1200);
    EXPECT_GT(frame.shellSize.height(), home.height());
    EXPECT_LT(frame.shellSize.height(), apps.height());
    // The canvas takes the larger width and the larger height of the two tabs, so both outlines
    // fit while one turns into the other. It shrinks to the new tab once settled.
    EXPECT_EQ(frame.canvasSize, QSizeF(std::max(home.width(), apps.width()), std::max(home.height(), apps.height())));
    advance(1);
    EXPECT_EQ(p.frame(1200).shellSize, apps);
    EXPECT_EQ(p.frame(1200).canvasSize, apps);
}

TEST_F(ShellPresentationTest, ACapsuleResizeCanBeAnimatedByItsCaller)
{
    auto &p = makePresentation();
    vm().capsule().setCompactStatusCapsuleSize(QSizeF(300, 24));
    vm().capsule().setCompactCameraCapsuleSize(QSizeF(120, 24));
    vm().capsule().updateCompactContentMode(CompactCapsuleContentMode::camera);
    advance(0);
    EXPECT_EQ(p.compactSize(), QSizeF(120, 24)); // without animation
    // The mode change runs inside the callback, so the resize it causes follows the given
    // animation. The earlier switch to the camera size, made outside such a call, took effect at
    // once.
    p.withCapsuleAnimation(IslandDesignTokens::foregroundPromptShellOpenAnimation(),
                           [this] { vm().capsule().updateCompactContentMode(CompactCapsuleContentMode::status); });
    advance(0.05);
    EXPECT_GT(p.compactSize().width(), 120);
    EXPECT_LT(p.compactSize().width(), 300);
    advance(2);
    EXPECT_EQ(p.compactSize(), QSizeF(300, 24));
}

TEST_F(ShellPresentationTest, ThePreviewAlwaysUsesTheNotchStyle)
{
    auto &live = makePresentation(true);
    NotchGeometry pill;
    pill.usesFloatingPillShell = true;
    vm().capsule().updateNotchGeometry(pill);
    EXPECT_TRUE(live.visualStyle().isFloatingPill());
    // The first presentation was built on what make() set up, so it is dropped before make() runs
    // again. The reference live must not be used after this.
    presentation.reset();
    auto &preview = makePresentation(false);
    // The same geometry turned the live shell into a pill above, so the live flag alone accounts
    // for the notch here.
    vm().capsule().updateNotchGeometry(pill);
    EXPECT_TRUE(preview.visualStyle().isAttachedNotch());
}

} // namespace
