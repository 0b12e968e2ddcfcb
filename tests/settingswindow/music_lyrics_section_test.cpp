/*
 * Drives the lyrics settings card, its mode picker and its preview, and compares what they show
 * with the stored settings. Tests push values in through the editor model's setMirrored, as an
 * outside change would arrive, or imitate a user by clicking a switch or emitting a row's signal.
 * The result is then read back from the card's rows, from the settings object and from the inputs
 * the card hands to its preview. The rule tests need no card: they call static functions with
 * tables of inputs and expected results. Visibility checks depend on the widget having been shown
 * first.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include "kit/AppColor.h"
#include "kit/AppSwitch.h"
#include "kit/KitEnvironment.h"
#include "kit/settings/AppleSettingsSlider.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/SettingsLayoutTier.h"
#include "kit/settings/SettingsRow.h"
#include "kit/settings/SettingsSliderRow.h"
#include "lyrics/desktop/DesktopLyricsView.h"
#include "platform/testing/FakeTrayHost.h"
#include "settings_window_support.h"
#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/music/MusicLyricsDisplaySection.h"
#include "settingswindow/music/MusicLyricsModeCardPicker.h"
#include "settingswindow/music/MusicLyricsModePreview.h"
#include "support/TestSupport.h"

namespace {

// Gives each test a fresh settings store, a model over it and a card over both. The members are
// declared in dependency order, so destruction runs backwards: the card goes first, then the
// model, then the settings they were built from.
class LyricsSectionTest : public ::testing::Test {
protected:
    // Turns desktop lyrics on before the card is built, because with the switch off the card has
    // no rows and the row lookups in the tests would find nothing.
    void SetUp() override
    {
        model = std::make_unique<SettingsEditorModel>(*f.settings);
        model->setMirrored(&MirroredSettings::showDesktopLyrics, true); // off by default
        card = std::make_unique<MusicLyricsDisplayCard>(*f.settings, *model);
        card->resize(720, 600);
    }
    // Flattens each row into one string so that order, title, icon and divider are checked in a
    // single comparison. A row with a divider ends in "|d", for example
    // "胶囊宽度|arrow.left.and.right|d"; the last row of a mode has no such suffix.
    QStringList rowTitles() const
    {
        QStringList titles;
        for (SettingsRow *row : card->rows())
            titles << row->title() + QLatin1Char('|') + row->icon() + (row->showsDivider() ? "|d" : "");
        return titles;
    }
    // Looks a row up by object name and widget type together. The result is null when either does
    // not match or when the current mode has no such row, so choose the mode first and check the
    // pointer before using it.
    template <typename T>
    T *row(const char *name) const
    {
        return card->findChild<T *>(QString::fromLatin1(name));
    }

    SettingsFixture f;
    std::unique_ptr<SettingsEditorModel> model;
    std::unique_ptr<MusicLyricsDisplayCard> card;
};

// Without a tray host the page says so under the mode cards while the tray
// mode is chosen, and stops saying it once a host appears; the other modes
// do not use the tray and never show it.
TEST(LyricsTrayHostNote, ShownWhileNoTrayHostDrawsTrayItems)
{
    SettingsFixture f;
    // The host starts out unavailable, so the note must already be showing when the card first
    // appears, without any change signal from the host.
    FakeTrayHost host(false);
    SettingsEditorModel model(*f.settings);
    model.setMirrored(&MirroredSettings::showDesktopLyrics, true);
    model.setMirrored(&MirroredSettings::lyricsPresentationMode, LyricsPresentationMode::menuBar);
    MusicLyricsDisplayCard card(*f.settings, model, &host);
    card.resize(720, 600);
    // QWidget::isVisible is false while the top-level widget is hidden, so without this call the
    // positive checks on the note would fail whatever the card decided.
    card.show();
    ASSERT_TRUE(card.trayHostNote());
    EXPECT_TRUE(card.trayHostNote()->isVisible());
    EXPECT_EQ(card.trayHostNote()->text(), QString::fromUtf8(MusicLyricsDisplayCard::noTrayHostText));
    // Only the host changes here and in the next step, not the model, so the card has to react to
    // the host itself. The note must switch in both directions.
    host.setAvailable(true);
    EXPECT_FALSE(card.trayHostNote()->isVisible());
    host.setAvailable(false);
    EXPECT_TRUE(card.trayHostNote()->isVisible());

    // The host is still unavailable from the step above, so a hidden note in these two modes can
    // only be due to the mode.
    for (const LyricsPresentationMode mode : {LyricsPresentationMode::capsule, LyricsPresentationMode::desktop}) {
        model.setMirrored(&MirroredSettings::lyricsPresentationMode, mode);
        EXPECT_FALSE(card.trayHostNote()->isVisible()) << int(mode);
    }
    // Going back to the tray mode with the host still missing must bring the note back, which
    // shows that leaving the mode did not drop it for good.
    model.setMirrored(&MirroredSettings::lyricsPresentationMode, LyricsPresentationMode::menuBar);
    EXPECT_TRUE(card.trayHostNote()->isVisible());
}

// Switches one card through the three modes in turn, so each comparison also proves that the rows
// of the previous mode are gone. Titles, icons, order and dividers are compared exactly, which
// means that adding or moving a row needs a matching change here.
TEST_F(LyricsSectionTest, EachModeShowsItsRows)
{
    model->setMirrored(&MirroredSettings::lyricsPresentationMode, LyricsPresentationMode::capsule);
    EXPECT_EQ(rowTitles(), (QStringList{"胶囊宽度|arrow.left.and.right|d", "字体大小|textformat.size"}));
    model->setMirrored(&MirroredSettings::lyricsPresentationMode, LyricsPresentationMode::desktop);
    EXPECT_EQ(rowTitles(), (QStringList{"吸附位置|rectangle.inset.filled|d", "显示行数|line.3.horizontal|d",
                                        "文字外观|circle.lefthalf.filled|d", "允许拖拽移动|hand.draw"}));
    ASSERT_TRUE(card->positionButton());
    EXPECT_TRUE(card->findChildren<QToolButton *>().isEmpty()) << "no platform tool button, light in the dark";
    EXPECT_EQ(card->positionButton()->width(), 124);
    EXPECT_EQ(card->positionButton()->accessibleName(), QStringLiteral("吸附位置"));
    model->setMirrored(&MirroredSettings::lyricsPresentationMode, LyricsPresentationMode::menuBar);
    EXPECT_EQ(rowTitles(), (QStringList{"歌词宽度|arrow.left.and.right|d", "托盘菜单播控|playpause.fill"}));
    // The picker and the preview are told about the mode separately from the rows, so each is
    // checked to have followed the same model change.
    EXPECT_EQ(card->picker()->selection(), LyricsPresentationMode::menuBar);
    EXPECT_EQ(card->preview()->inputs().mode, LyricsPresentationMode::menuBar);
}

TEST_F(LyricsSectionTest, TheSwitchOffLeavesOnlyTheHeaderAndNoFooter)
{
    // The card has to be on screen for the isVisible checks and for the footnote to count as
    // visible before the switch is turned off.
    card->show();
    model->setMirrored(&MirroredSettings::lyricsPresentationMode, LyricsPresentationMode::menuBar);
    ASSERT_TRUE(card->footnoteLabel());
    EXPECT_TRUE(card->footnoteLabel()->isVisible());
    // A real click covers the whole path from the switch to the model and on to the stored
    // settings; the two checks below look at both ends.
    QTest::mouseClick(card->lyricsSwitch(), Qt::LeftButton);
    EXPECT_FALSE(model->mirrored().showDesktopLyrics);
    EXPECT_FALSE(f.settings->music().showDesktopLyrics());
    EXPECT_FALSE(card->body()->isVisible());
    EXPECT_TRUE(card->rows().isEmpty());
    EXPECT_FALSE(card->footnoteLabel()->isVisible());
    // The hidden label is not enough: the text itself must be absent, which is a different result
    // from an empty string.
    EXPECT_EQ(card->footerText(), std::nullopt);
    QTest::mouseClick(card->lyricsSwitch(), Qt::LeftButton);
    EXPECT_TRUE(card->body()->isVisible());
    // The mode was not touched while the switch was off, so the two tray rows return when it is
    // turned on again.
    EXPECT_EQ(card->rows().size(), 2);
}

// The footer depends on three values: the master switch, the mode and whether dragging is enabled.
// Capsule mode has no footer, tray mode has a fixed one, and desktop mode chooses between two
// texts by the dragging flag.
TEST(LyricsSectionRules, FooterFollowsModeAndDragging)
{
    using M = LyricsPresentationMode;
    const struct {
        bool show;
        M mode;
        bool interactive;
        // A null pointer stands for "no footer" and is compared with std::nullopt below, so that
        // it is not confused with an empty text.
        const char *footer;
    } cases[] = {
        {false, M::desktop, true, nullptr},
        {false, M::menuBar, false, nullptr},
        {true, M::capsule, true, nullptr},
        {true, M::desktop, true, "关闭「允许拖拽移动」后，鼠标可穿透歌词层。"},
        {true, M::desktop, false, "当前为鼠标穿透模式，悬停时自动淡出不遮挡操作。"},
        {true, M::menuBar, false, "托盘图标较多时，可适当调小宽度避免被面板折叠。"},
    };
    for (const auto &c : cases) {
        const auto footer = MusicLyricsDisplayCard::footerText(c.show, c.mode, c.interactive);
        if (c.footer)
            EXPECT_EQ(footer, QString::fromUtf8(c.footer));
        else
            EXPECT_EQ(footer, std::nullopt);
    }
}

TEST(LyricsSectionRules, ValueTextsAndTrayWidth)
{
    // Widths are cut down to whole points, not rounded: 460.7 reads "460 pt", where rounding would
    // give 461. Font sizes keep one decimal even when it is zero, so 11 reads "11.0 pt".
    EXPECT_EQ(MusicLyricsDisplayCard::widthValueText(460.7), QStringLiteral("460 pt"));
    EXPECT_EQ(MusicLyricsDisplayCard::widthValueText(460), QStringLiteral("460 pt"));
    EXPECT_EQ(MusicLyricsDisplayCard::fontSizeValueText(11), QStringLiteral("11.0 pt"));
    EXPECT_EQ(MusicLyricsDisplayCard::fontSizeValueText(10.5), QStringLiteral("10.5 pt"));
    // The tray width is held between 100 and 200: 50 rises to 100, 260 drops to 200, and 127
    // passes through without snapping to a step.
    const struct {
        double in, out;
    } widths[] = {{50, 100}, {100, 100}, {127, 127}, {200, 200}, {260, 200}};
    for (const auto &w : widths) {
        // Showing and storing use the same limits, so a value that was stored from the slider
        // comes back at the same place on it.
        EXPECT_EQ(MusicLyricsDisplayCard::displayedTrayWidth(w.in), w.out) << w.in;
        EXPECT_EQ(MusicLyricsDisplayCard::storedTrayWidth(w.in), w.out) << w.in;
    }
}

// Runs the same width checks with playback controls on and off, since the flag may change what the
// preview shows but must not change the slider's range or the width.
TEST_F(LyricsSectionTest, TrayWidthIsTheSameWithAndWithoutControls)
{
    model->setMirrored(&MirroredSettings::lyricsPresentationMode, LyricsPresentationMode::menuBar);
    for (bool controls : {true, false}) {
        model->setMirrored(&MirroredSettings::menuBarLyricsShowsPlaybackControls, controls);
        // The row is looked up again on each pass, after the flag has changed, so the test does
        // not rely on a pointer from the previous pass.
        auto *slider = row<SettingsSliderRow>("trayWidthRow");
        ASSERT_TRUE(slider);
        EXPECT_EQ(slider->slider()->grid().lower, 100);
        EXPECT_EQ(slider->slider()->grid().upper, 200);
        // Starts each pass from an out-of-range width; the second pass would otherwise begin with
        // the 200 written by the first. The value is mirrored as the settings return it, and both
        // the slider and the preview must show 100.
        f.settings->music().setMenuBarLyricsWidth(50);
        model->setMirrored(&MirroredSettings::menuBarLyricsWidth, f.settings->music().menuBarLyricsWidth());
        EXPECT_EQ(slider->value(), 100);
        EXPECT_EQ(card->preview()->inputs().trayDisplayedWidth, 100);
        // Emitting the signal stands in for a drag. The new width has to reach the stored settings
        // and the preview in the same call, as no event loop runs before the checks.
        emit slider->valueEdited(200);
        EXPECT_EQ(f.settings->music().menuBarLyricsWidth(), 200);
        EXPECT_EQ(card->preview()->inputs().trayDisplayedWidth, 200);
        EXPECT_EQ(card->preview()->inputs().trayShowsControls, controls);
    }
}

TEST_F(LyricsSectionTest, SlidersShowAndWriteTheirValues)
{
    model->setMirrored(&MirroredSettings::lyricsPresentationMode, LyricsPresentationMode::capsule);
    // The fraction is deliberate: the value box must show 460, which ties the row to the
    // truncating text rule tested above.
    model->setMirrored(&MirroredSettings::capsuleLyricsWidth, 460.7);
    auto *width = row<SettingsSliderRow>("capsuleWidthRow");
    ASSERT_TRUE(width);
    EXPECT_EQ(width->valueBox()->text(), QStringLiteral("460 pt"));
    auto *font = row<SettingsSliderRow>("capsuleFontSizeRow");
    EXPECT_EQ(font->valueBox()->text(), QStringLiteral("11.0 pt"));
    // The edit goes out through the row's signal and returns through the model, so the value box
    // shows the new text only if the whole round trip works.
    emit font->valueEdited(10.5);
    EXPECT_EQ(f.settings->music().capsuleLyricsFontSize(), 10.5);
    EXPECT_EQ(font->valueBox()->text(), QStringLiteral("10.5 pt"));
    // The row is the same widget after a value change (a drag is not cut short).
    EXPECT_EQ(row<SettingsSliderRow>("capsuleFontSizeRow"), font);
    emit width->valueEdited(525);
    EXPECT_EQ(f.settings->music().capsuleLyricsWidth(), 525);
    EXPECT_EQ(card->preview()->inputs().capsuleWidth, 525);
}

// Changes the language while the card exists and checks which texts follow: the option titles and
// the picker's card titles do, the row titles do not.
TEST_F(LyricsSectionTest, OptionTitlesFollowTheLanguageAndNothingElse)
{
    model->setMirrored(&MirroredSettings::lyricsPresentationMode, LyricsPresentationMode::desktop);
    f.settings->general().setLanguage(IslandLanguage::english);
    QStringList menu;
    for (const SettingsMenuPicker::Entry &entry : card->positionButton()->entries())
        menu << entry.title;
    // The order matters as much as the words, because entries are addressed by index: 3 is Bottom
    // Left, the position in effect here, and 5 is Bottom Right, which is triggered further down.
    EXPECT_EQ(menu, (QStringList{"Top Left", "Top Center", "Top Right", "Bottom Left", "Bottom Center", "Bottom Right"}));
    EXPECT_EQ(card->positionButton()->currentIndex(), 3) << "Bottom Left";
    auto *lines = row<SettingsSegmentedRow>("desktopLineCountRow");
    auto *colors = row<SettingsSegmentedRow>("desktopColorModeRow");
    ASSERT_TRUE(lines && colors);
    EXPECT_EQ(MusicLyricsDisplayCard::colorModeTitle(DesktopLyricsColorMode::lightText, IslandLanguage::english),
              QStringLiteral("Light text"));
    EXPECT_EQ(MusicLyricsDisplayCard::colorModeTitle(DesktopLyricsColorMode::darkText, IslandLanguage::chinese),
              QStringLiteral("深色文字"));
    EXPECT_EQ(card->picker()->card(LyricsPresentationMode::menuBar)->titleText(), QStringLiteral("Tray"));
    // Row titles stay Chinese.
    EXPECT_EQ(card->rows().first()->title(), QStringLiteral("吸附位置"));

    // The menu writes the settings; the menu marks the current position.
    std::unique_ptr<QMenu> positions(card->positionButton()->buildMenu());
    positions->actions().at(5)->trigger();
    EXPECT_EQ(f.settings->music().desktopLyricsPosition(), DesktopLyricsPosition::bottomRight);
    // The check mark is read from a newly built menu. The unique_ptr owns both menus in turn; the
    // new one is built before the old one is deleted.
    positions.reset(card->positionButton()->buildMenu());
    EXPECT_TRUE(positions->actions().at(5)->isChecked());
    EXPECT_FALSE(positions->actions().at(3)->isChecked());
    // The segmented rows report the raw value of the chosen option: a text for the colour mode,
    // and below a number for the line count. The card has to turn each into its enum before
    // storing it.
    emit colors->selectionWritten(QStringLiteral("darkText"));
    EXPECT_EQ(f.settings->music().desktopLyricsColorMode(), DesktopLyricsColorMode::darkText);
    // Holds because the card is still in desktop mode; dark text has no effect on the scheme in
    // the other two modes.
    EXPECT_TRUE(card->preview()->isLightScheme());
    emit lines->selectionWritten(3);
    EXPECT_EQ(f.settings->music().desktopLyricsLineCount(), DesktopLyricsLineCount::three);
    auto *dragging = row<AppSettingsToggleRow>("desktopDraggingRow");
    // Enabling dragging must also swap the footer to the text that explains how to turn it off.
    emit dragging->toggled(true);
    EXPECT_TRUE(f.settings->music().desktopLyricsInteractionEnabled());
    EXPECT_EQ(card->footerText(), QStringLiteral("关闭「允许拖拽移动」后，鼠标可穿透歌词层。"));
}

// ---- mode picker ----------------------------------------------------------------

TEST(LyricsModePicker, OneCheckMarkAndFigureColours)
{
    MusicLyricsModeCardPicker picker;
    picker.resize(600, 90);
    QSignalSpy clicks(&picker, &MusicLyricsModeCardPicker::modeClicked);
    for (LyricsPresentationMode chosen :
         {LyricsPresentationMode::capsule, LyricsPresentationMode::desktop, LyricsPresentationMode::menuBar}) {
        picker.setSelection(chosen);
        int checks = 0;
        // Counts the marks over all cards instead of testing just the chosen one, so a mark left
        // behind on the previous choice would raise the count to 2. The chosen figure takes the
        // accent colour, the others share one fixed colour.
        for (MusicLyricsModeCard *card : picker.cards()) {
            checks += card->showsCheckMark() ? 1 : 0;
            const bool selected = card->mode() == chosen;
            EXPECT_EQ(card->figureColor(),
                      selected ? AppColor::accent().resolve(card) : srgbColor(0.95, 0.26, 0.38));
        }
        EXPECT_EQ(checks, 1);
    }
    EXPECT_EQ(MusicLyricsModeCardPicker::title(LyricsPresentationMode::capsule, IslandLanguage::chinese),
              QStringLiteral("胶囊歌词"));
    EXPECT_EQ(MusicLyricsModeCardPicker::title(LyricsPresentationMode::desktop, IslandLanguage::english),
              QStringLiteral("Desktop"));
    EXPECT_EQ(MusicLyricsModeCardPicker::title(LyricsPresentationMode::menuBar, IslandLanguage::chinese),
              QStringLiteral("托盘展示"));

    // A click on a card's margin selects it; the chosen card reports again.
    picker.show();
    MusicLyricsModeCard *desktop = picker.card(LyricsPresentationMode::desktop);
    // The point lies 3 pixels below the top edge, so the press lands on the card's margin and not
    // on its figure or title.
    QTest::mouseClick(desktop, Qt::LeftButton, {}, QPoint(desktop->width() / 2, 3));
    QTest::mouseClick(picker.card(LyricsPresentationMode::menuBar), Qt::LeftButton, {}, QPoint(30, 30));
    ASSERT_EQ(clicks.count(), 2);
    EXPECT_EQ(clicks.at(0).at(0).value<LyricsPresentationMode>(), LyricsPresentationMode::desktop);
}

TEST(LyricsModePicker, ChosenFillFollowsTheScheme)
{
    MusicLyricsModeCardPicker picker;
    picker.setSelection(LyricsPresentationMode::capsule);
    MusicLyricsModeCard *card = picker.card(LyricsPresentationMode::capsule);
    // The scheme is set on the picker and read from its card, so this also checks that the card
    // inherits it. The chosen fill is the soft accent at 0.72 opacity in the dark and 0.62 in the
    // light.
    KitEnvironment::of(&picker).setColorScheme(ColorScheme::dark);
    EXPECT_EQ(card->fillColor(), AppColor::accentSoft().opacity(0.72).resolve(ColorScheme::dark));
    KitEnvironment::of(&picker).setColorScheme(ColorScheme::light);
    EXPECT_EQ(card->fillColor(), AppColor::accentSoft().opacity(0.62).resolve(ColorScheme::light));
    EXPECT_EQ(picker.card(LyricsPresentationMode::desktop)->fillColor(),
              AppColor::controlFill().opacity(0.48).resolve(ColorScheme::light));
}

// ---- mode preview ----------------------------------------------------------------

TEST(LyricsModePreview, ScaleRules)
{
    // The drawn width grows in a straight line between stored widths 400 and 650 and stays at the
    // end values outside them. For compact the slope is (330 - 228) / 250 = 0.408, so 460 gives
    // 228 + 60 * 0.408 = 252.48. For regular it is 142 / 250 = 0.568, so 460 gives 302.08.
    // Expanded uses the regular numbers.
    const struct {
        double width, compact, regular;
    } capsules[] = {{400, 228, 268}, {460, 252.48, 302.08}, {525, 279, 339}, {650, 330, 410},
                    {300, 228, 268}, {900, 330, 410}};
    for (const auto &c : capsules) {
        EXPECT_NEAR(MusicLyricsModePreview::drawnCapsuleWidth(c.width, SettingsLayoutTier::compact), c.compact, 1e-9);
        EXPECT_NEAR(MusicLyricsModePreview::drawnCapsuleWidth(c.width, SettingsLayoutTier::regular), c.regular, 1e-9);
        EXPECT_NEAR(MusicLyricsModePreview::drawnCapsuleWidth(c.width, SettingsLayoutTier::expanded), c.regular, 1e-9);
    }
    // Tray widths are drawn at their own size but with limits: 100 is raised to 110 in both tiers,
    // and 200 is cut to 196 in compact only.
    const struct {
        double width, compact, regular;
    } trays[] = {{100, 110, 110}, {150, 150, 150}, {200, 196, 200}};
    for (const auto &t : trays) {
        EXPECT_EQ(MusicLyricsModePreview::drawnTrayWidth(t.width, SettingsLayoutTier::compact), t.compact);
        EXPECT_EQ(MusicLyricsModePreview::drawnTrayWidth(t.width, SettingsLayoutTier::regular), t.regular);
    }

    MusicLyricsModePreview preview;
    preview.resize(600, 164);
    MusicLyricsModePreview::Inputs in;
    // The capsule width is left at its default, which must be 460 for the drawn width to come out
    // as 302.08 in the regular tier.
    in.mode = LyricsPresentationMode::capsule;
    preview.setInputs(in);
    EXPECT_EQ(preview.capsuleRect().height(), 30);
    EXPECT_NEAR(preview.capsuleRect().width(), 302.08, 1e-9);
    // The tier changes without another setInputs call, so the rectangle must be worked out from
    // the current environment and not kept from the last inputs.
    SettingsEnvironment::setLayoutTier(KitEnvironment::of(&preview), SettingsLayoutTier::compact);
    EXPECT_NEAR(preview.capsuleRect().width(), 252.48, 1e-9);
}

TEST(LyricsModePreview, BadgeTexts)
{
    // One Inputs object is reused for the three modes, so values set for an earlier mode stay in
    // it. The badge must read only the fields of the current mode: the tray text shows 200, not
    // the capsule's 460.
    MusicLyricsModePreview::Inputs in;
    in.mode = LyricsPresentationMode::capsule;
    in.capsuleWidth = 460.9;
    in.capsuleFontSize = 11;
    EXPECT_EQ(MusicLyricsModePreview::badgeText(in), QStringLiteral("宽度 460 pt · 字号 11.0 pt"));
    in.mode = LyricsPresentationMode::menuBar;
    in.trayDisplayedWidth = 200;
    in.trayShowsControls = true;
    EXPECT_EQ(MusicLyricsModePreview::badgeText(in), QStringLiteral("总宽度 200 pt · 菜单含播控"));
    in.trayShowsControls = false;
    EXPECT_EQ(MusicLyricsModePreview::badgeText(in), QStringLiteral("总宽度 200 pt"));
    EXPECT_EQ(MusicLyricsModePreview::badgeSymbol(in), QStringLiteral("menubar.rectangle"));
    in.mode = LyricsPresentationMode::desktop;
    in.desktopInteractive = true;
    EXPECT_EQ(MusicLyricsModePreview::badgeText(in), QStringLiteral("可拖拽位置"));
    EXPECT_EQ(MusicLyricsModePreview::badgeSymbol(in), QStringLiteral("hand.draw.fill"));
    in.desktopInteractive = false;
    EXPECT_EQ(MusicLyricsModePreview::badgeText(in), QStringLiteral("鼠标穿透"));
    EXPECT_EQ(MusicLyricsModePreview::badgeSymbol(in), QStringLiteral("cursorarrow.click.badge.clock"));
    EXPECT_EQ(MusicLyricsModePreview::firstSampleLine().size(), 9);
    EXPECT_EQ(MusicLyricsModePreview::secondSampleLine().size(), 8);
}

TEST(LyricsModePreview, SchemeCornersAndFrame)
{
    using M = LyricsPresentationMode;
    using C = DesktopLyricsColorMode;
    // Nine combinations are tried and just one is light: desktop mode with dark text. The colour
    // mode must be ignored in the other two modes.
    for (M mode : {M::capsule, M::desktop, M::menuBar})
        for (C color : {C::automatic, C::lightText, C::darkText})
            EXPECT_EQ(MusicLyricsModePreview::usesLightScheme(mode, color), mode == M::desktop && color == C::darkText);

    MusicLyricsModePreview preview;
    preview.resize(600, 164);
    MusicLyricsModePreview::Inputs in;
    in.mode = M::desktop;
    in.desktopColorMode = C::darkText;
    using P = DesktopLyricsPosition;
    // The badge keeps out of the way of the lyrics. It always takes the opposite vertical edge,
    // and it moves to the left side only for bottomRight; for bottomLeft the lyrics fill the left
    // side, so the badge is at the top but not at the left.
    const struct {
        P position;
        bool lyricsTop, lyricsLeft, badgeTop, badgeLeft;
    } corners[] = {{P::topLeft, true, true, false, false},       {P::topCenter, true, false, false, false},
                   {P::topRight, true, false, false, false},     {P::bottomLeft, false, true, true, false},
                   {P::bottomCenter, false, false, true, false}, {P::bottomRight, false, false, true, true}};
    for (const auto &c : corners) {
        in.desktopPosition = c.position;
        preview.setInputs(in);
        const QRectF lyrics = preview.lyricsBlockRect();
        const QRectF badge = preview.badgeRect();
        // Each comparison yields a bool that is matched against the table, so an edge is checked
        // both where the block must touch it and where it must not.
        EXPECT_EQ(lyrics.top() == 24, c.lyricsTop) << toRaw(c.position).toStdString();
        EXPECT_EQ(lyrics.left() == 14, c.lyricsLeft) << toRaw(c.position).toStdString();
        EXPECT_EQ(badge.top() == 26, c.badgeTop) << toRaw(c.position).toStdString();
        EXPECT_EQ(badge.left() == 10, c.badgeLeft) << toRaw(c.position).toStdString();
    }
    // The sample uses dark text in the light scheme; three lines are shorter.
    ASSERT_TRUE(preview.desktopSample());
    // The preview is never shown in this test, so isVisible would be false; isVisibleTo asks
    // whether the sample would appear if the preview did.
    EXPECT_TRUE(preview.desktopSample()->isVisibleTo(&preview));
    in.desktopLineCount = DesktopLyricsLineCount::three;
    preview.setInputs(in);
    EXPECT_NEAR(preview.lyricsBlockRect().height(), 74.8, 1e-9);
    // Two more lines add 118 - 74.8 = 43.2 to the height, which is 21.6 for each line.
    in.desktopLineCount = DesktopLyricsLineCount::five;
    preview.setInputs(in);
    EXPECT_NEAR(preview.lyricsBlockRect().height(), 118, 1e-9);

    EXPECT_FALSE(preview.showsDashedFrame());
    in.desktopInteractive = true;
    preview.setInputs(in);
    EXPECT_TRUE(preview.showsDashedFrame());
    // The interactive flag stays true here, so the frame disappears because of the mode alone: it
    // needs both desktop mode and dragging.
    in.mode = M::capsule;
    preview.setInputs(in);
    EXPECT_FALSE(preview.showsDashedFrame());
    EXPECT_FALSE(preview.desktopSample()->isVisibleTo(&preview));
}

TEST(LyricsModePreview, ClicksPassThrough)
{
    // Counts the presses that reach the parent. It lives on the stack and owns the preview created
    // below as its child, so the preview must not be deleted separately.
    struct Recorder : QWidget {
        int presses = 0;
        void mousePressEvent(QMouseEvent *) override { ++presses; }
    } parent;
    parent.resize(600, 200);
    auto *preview = new MusicLyricsModePreview(&parent);
    preview->setGeometry(0, 0, 600, 164);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent, TestSupport::eventBoundMs));
    // The click goes to the native window, so Qt itself picks the widget under the point; sending
    // it to a widget directly would skip the mouse-transparency test. The point (300, 80) lies
    // inside the preview's 600 by 164 area.
    QTest::mouseClick(parent.windowHandle(), Qt::LeftButton, {}, QPoint(300, 80));
    EXPECT_EQ(parent.presses, 1);
    // A press that the preview received but ignored would also travel up to the parent, so the
    // count alone does not prove transparency and the attribute is checked as well.
    EXPECT_TRUE(preview->testAttribute(Qt::WA_TransparentForMouseEvents));
}

} // namespace
