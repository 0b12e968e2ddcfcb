/*
 * Checks two decisions about the compact capsule against tables of cases: which content mode it
 * takes, with the animation of a prompt hand-over, and which lyric texts it shows beside a track.
 * Each mode case starts from default inputs and a lambda sets just the fields that matter, so the
 * expected mode also depends on the defaults of the fields left alone. The lyric cases pass a
 * track and up to two lines through the presentation's resolve and compare both texts. The text
 * helpers for the track label and for comparison are checked at the end.
 */
#include "island/geometry/IslandDesignTokens.h"
#include "island/views/CompactCapsuleModeRule.h"
#include "core/text/TextNormalization.h"
#include "island/views/CompactMusicPresentation.h"

#include <gtest/gtest.h>

#include <functional>

using CompactMode = CompactCapsuleContentMode;
using Icon = SettingsHomeSideIcon;
using namespace CompactCapsuleModeRule;
using CompactInputs = CompactCapsuleModeRule::Inputs;

// Read together, the cases give the order of the rules. Outside the preview, menu-bar lyrics with
// a tray host come first and leave the camera, then music gives lyrics, then a side icon or a
// prompt gives status, and camera is what remains. In the preview, forced lyrics come first, then
// icons, then camera.
TEST(CompactModeTest, PrioritiesOfTheLiveIslandAndThePreview)
{
    struct Case {
        const char *name;
        // Receives default inputs. The defaults matter: the menu-bar case below never sets
        // trayHostAvailable and still expects camera, so that field has to start as true.
        std::function<void(CompactInputs &)> setUp;
        CompactMode expected;
    };
    const Case cases[] = {
        {"nothing: camera", [](CompactInputs &) {}, CompactMode::camera},
        {"custom icons off: camera",
         [](CompactInputs &in) {
             // Both icons are chosen but showCustomCompactIcons keeps its default, so the switch
             // has to gate the icons.
             in.leftSideIcon = Icon::weather;
             in.rightSideIcon = Icon::battery;
         },
         CompactMode::camera},
        {"one side icon: status",
         [](CompactInputs &in) {
             in.showCustomCompactIcons = true;
             // The left icon stays at its default of none; one side with an icon is enough for
             // status.
             in.rightSideIcon = Icon::clock;
         },
         CompactMode::status},
        {"both sides none: camera", [](CompactInputs &in) { in.showCustomCompactIcons = true; }, CompactMode::camera},
        {"a prompt: status", [](CompactInputs &in) { in.isForegroundPromptShown = true; }, CompactMode::status},
        {"lyrics in the menu bar: camera despite icons and prompt",
         [](CompactInputs &in) {
             // Icons, prompt and music are all set as well, and each would change the mode by
             // itself. Camera comes out only if the menu-bar rule is asked before them.
             in.showDesktopLyrics = true;
             in.lyricsPresentationMode = LyricsPresentationMode::menuBar;
             in.showCustomCompactIcons = true;
             in.leftSideIcon = Icon::weather;
             in.isForegroundPromptShown = true;
             in.hasMusicPresentation = true;
         },
         CompactMode::camera},
        {"lyrics in the tray without a tray host: as if the mode were off",
         [](CompactInputs &in) {
             in.showDesktopLyrics = true;
             in.lyricsPresentationMode = LyricsPresentationMode::menuBar;
             // Differs from the case above in the missing host: the menu-bar rule drops out and
             // the music decides, giving lyrics instead of camera.
             in.trayHostAvailable = false;
             in.hasMusicPresentation = true;
         },
         CompactMode::lyrics},
        {"menu-bar mode without desktop lyrics does not apply",
         [](CompactInputs &in) {
             // showDesktopLyrics stays off, so the chosen presentation mode has no effect.
             in.lyricsPresentationMode = LyricsPresentationMode::menuBar;
             in.hasMusicPresentation = true;
         },
         CompactMode::lyrics},
        {"music text hides icons and prompt",
         [](CompactInputs &in) {
             in.hasMusicPresentation = true;
             in.showCustomCompactIcons = true;
             in.leftSideIcon = Icon::weather;
             in.isForegroundPromptShown = true;
         },
         CompactMode::lyrics},
        {"desktop lyrics on the desktop keep the capsule lyrics",
         [](CompactInputs &in) {
             in.showDesktopLyrics = true;
             in.lyricsPresentationMode = LyricsPresentationMode::desktop;
             in.hasMusicPresentation = true;
         },
         CompactMode::lyrics},
        {"preview forcing lyrics",
         [](CompactInputs &in) {
             in.hasPreviewOverride = true;
             // No music presentation is set, so the forced lyrics need none, and the menu-bar
             // setting that would give camera on the live island is passed over.
             in.previewForcesPlayingLyrics = true;
             in.showDesktopLyrics = true;
             in.lyricsPresentationMode = LyricsPresentationMode::menuBar;
         },
         CompactMode::lyrics},
        {"preview with icons",
         [](CompactInputs &in) {
             in.hasPreviewOverride = true;
             in.showCustomCompactIcons = true;
             in.leftSideIcon = Icon::date;
             // On the live island this music would win and give lyrics; the preview lets the icons
             // decide.
             in.hasMusicPresentation = true;
             in.isForegroundPromptShown = true;
         },
         CompactMode::status},
        {"preview without icons ignores the prompt",
         [](CompactInputs &in) {
             in.hasPreviewOverride = true;
             // The same prompt gives status on the live island.
             in.isForegroundPromptShown = true;
         },
         CompactMode::camera},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // New inputs for each case, so no field set by one lambda reaches the next.
        CompactInputs in;
        c.setUp(in);
        EXPECT_EQ(resolve(in), c.expected);
    }
}

TEST(CompactModeTest, PromptHandOverAnimations)
{
    // The first argument tells opening (true) from closing (false). The second swaps the shell
    // animations for plain ease-outs, with 0.14 for opening and 0.12 for closing.
    EXPECT_EQ(promptHandOverAnimation(true, false), IslandDesignTokens::foregroundPromptShellOpenAnimation());
    EXPECT_EQ(promptHandOverAnimation(false, false), IslandDesignTokens::foregroundPromptShellCloseAnimation());
    EXPECT_EQ(promptHandOverAnimation(true, true), Animation::easeOut(0.14));
    EXPECT_EQ(promptHandOverAnimation(false, true), Animation::easeOut(0.12));
}

TEST(CompactMusicPresentationTest, LyricsOfALiveTrackUnlessTheyOnlyRepeatItsName)
{
    // The spaces around the title are deliberate: the line "晴天" below must still count as a repeat
    // of it, so the comparison has to ignore them.
    const CompactMusicTrackSnapshot live{true, QStringLiteral(" 晴天 "), QStringLiteral("周杰伦")};
    struct Case {
        const char *name;
        CompactMusicTrackSnapshot track;
        bool showsLyrics;
        // An empty {} in the table is nullopt, meaning no such line, and not an empty string.
        std::optional<QString> current;
        std::optional<QString> next;
        // Left and right text, or nullopt when nothing is to be presented. A current line that
        // repeats the title becomes an empty left text while the next line stays on the right; if
        // both lines merely repeat title or artist, the whole result is absent.
        std::optional<std::pair<QString, QString>> expected;
    };
    const Case cases[] = {
        {"two lines", live, true, QStringLiteral(" 故事的小黄花 "), QStringLiteral("从出生那年就飘着"),
         std::pair{QStringLiteral("故事的小黄花"), QStringLiteral("从出生那年就飘着")}},
        {"lyrics off", live, false, QStringLiteral("故事的小黄花"), {}, {}},
        {"not live", {false, QStringLiteral("晴天"), {}}, true, QStringLiteral("故事的小黄花"), {}, {}},
        {"no lines", live, true, {}, {}, {}},
        {"a line that is the title", live, true, QStringLiteral("晴天"), QStringLiteral("从出生那年就飘着"),
         std::pair{QString(), QStringLiteral("从出生那年就飘着")}},
        {"title and artist only", live, true, QStringLiteral("晴天 - 周杰伦"), QStringLiteral("周杰伦"), {}},
        {"normalised comparison",
         {true, QStringLiteral("Song (Live)"), QStringLiteral("Band")},
         true,
         QStringLiteral("song   -live-"),
         {},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = CompactMusicPresentation::resolve(false, c.showsLyrics, c.track, c.current, c.next);
        // Must be an ASSERT: the block below dereferences c.expected whenever there is a result,
        // which is undefined if the two disagree.
        ASSERT_EQ(result.has_value(), c.expected.has_value());
        if (result) {
            EXPECT_EQ(result->leftText, c.expected->first);
            EXPECT_EQ(result->rightText, c.expected->second);
            EXPECT_EQ(result->widthBasis, CompactMusicPresentation::WidthBasis::fixedLyrics);
            EXPECT_TRUE(result->leftFallbackText.isEmpty());
        }
    }
    EXPECT_EQ(CompactMusicPresentation::trackText(QStringLiteral("A"), QStringLiteral("B")), QStringLiteral("A - B"));
    // Without a title the separator goes too, leaving the artist alone.
    EXPECT_EQ(CompactMusicPresentation::trackText({}, QStringLiteral("B")), QStringLiteral("B"));
    // Letters become lower case, the tab a space, and each bracket or colon, full-width ones
    // included, its own hyphen, so ")：（" gives three. Runs of spaces do shrink to one, or "song
    // -live-" would not match "Song (Live)" above.
    EXPECT_EQ(normalized(QStringLiteral("A\t(b)：（c）")), QStringLiteral("a -b---c-"));
}
