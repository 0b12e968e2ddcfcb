// The home and music cards on a real X server, saved for review by eye
// (test-output folder): the home cards in both tiers and schemes and with
// the side icons off, the order sheet mid-drag, the music page per lyrics
// mode and language, and the player sources.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QTest>

#include "core/settings/IslandSettings.h"
#include "kit/KitEnvironment.h"
#include "kit/Theme.h"
#include "kit/grid/ReorderDragState.h"
#include "kit/settings/SettingsLayoutTier.h"
#include "kit/settings/SettingsRow.h"
#include "settings_window_support.h"
#include "support/LayoutCheck.h"
#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/SettingsRootView.h"
#include "settingswindow/home/HomeModuleOrderSheet.h"
#include "settingswindow/home/HomeSideIconsCard.h"
#include "settingswindow/home/HomeWidgetsSection.h"
#include "settingswindow/music/MusicLyricsDisplaySection.h"
#include "settingswindow/music/MusicPlayerSources.h"
#include "support/TestSupport.h"

namespace {

QString outputPath(const QString &name)
{
    return TestSupport::outputDirectory(QStringLiteral("settingswindow_cards")) + QLatin1Char('/') + name;
}

// Saves the widget once its pending events are done, then checks the layout in the very state the
// image shows. If the image is empty or cannot be written, the ASSERT returns early and the layout
// check is skipped, while the calling test carries on.
void save(QWidget &widget, const QString &name)
{
    // Deferred deletes need this explicit call, since processEvents leaves them waiting outside a
    // running event loop; replaced widgets would otherwise be drawn and checked too.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(image.save(outputPath(name)));
    EXPECT_TRUE(LayoutCheck::clean(&widget)) << name.toStdString();
}

// Gives each test fresh settings with four home modules switched on, and a model that already
// knows of them. The order sheet test relies on this, as it needs at least three modules to drag
// among.
class CardsScreenshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = std::make_unique<SettingsEditorModel>(*f.settings);
        f.settings->home().setShowWeatherModule(true);
        f.settings->home().setShowTodoModule(true);
        f.settings->home().setShowMediaModule(true);
        f.settings->home().setShowQuickAppsModule(true);
        // The modules were switched on in the settings behind the model's back, after it was
        // built, so it has to be told; running the pending clock work then finishes what that
        // queued.
        model->syncExternalSettingsChanges();
        f.clock.runPending();
    }
    // Declared before the model, and so destroyed after it: the model is built on these settings.
    SettingsFixture f;
    std::unique_ptr<SettingsEditorModel> model;
};

TEST_F(CardsScreenshots, HomeCards)
{
    const struct {
        ColorScheme scheme;
        const char *name;
    } schemes[] = {{ColorScheme::light, "light"}, {ColorScheme::dark, "dark"}};
    // Each scheme gets a new frame and root, but the settings and the model are the fixture's, so
    // whatever one pass changes must be put back before the next.
    for (const auto &scheme : schemes) {
        QWidget frame;
        KitEnvironment::of(&frame).setColorScheme(scheme.scheme);
        auto *root = new SettingsRootView(*f.settings, *model, nullptr, nullptr, f.screens, [] {}, {}, &frame);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, TestSupport::eventBoundMs));
        // On a real X server the pointer may rest over the window, and a hover highlight would
        // then get into the images.
        ASSERT_TRUE(parkPointerOff(frame)) << "the pointer did not leave the window";
        for (const auto &tier : {std::pair{780, "compact"}, std::pair{980, "regular"}}) {
            frame.resize(tier.first, 1200);
            root->resize(frame.size());
            model->setSelectedSettingsPage(SettingsPage::home);
            // Moves the virtual clock on by a second so that animations started by the new size or
            // page are over before the grab.
            f.clock.advance(1);
            save(frame, QStringLiteral("home_%1_%2.png").arg(QLatin1String(tier.second), QLatin1String(scheme.name)));
        }
        auto *sideIcons = root->findChild<HomeResponsiveSideIconsCard *>();
        ASSERT_TRUE(sideIcons);
        // The editor shows the same sample readings as the preview above it.
        QHash<SettingsHomeSideIcon, QString> samples;
        // Collects the sample texts by icon from the tiles the card opens with; the loop further
        // down adds those of two more categories. An icon met twice keeps the later text.
        for (const HomeSideOptionTile *tile : sideIcons->tiles())
            samples.insert(tile->item(), tile->sampleText());
        // An icon without a tile yields an empty string here, so a missing tile fails the check
        // just as a wrong reading does.
        EXPECT_EQ(samples.value(SettingsHomeSideIcon::weather), QStringLiteral("23°"));
        EXPECT_EQ(samples.value(SettingsHomeSideIcon::battery), QStringLiteral("90%"));
        for (const auto category : {HomeSideIconCategory::weather, HomeSideIconCategory::system}) {
            // The tiles are asked for again after each switch, because the list depends on the
            // selected category.
            sideIcons->setSelectedCategory(category);
            for (const HomeSideOptionTile *tile : sideIcons->tiles())
                samples.insert(tile->item(), tile->sampleText());
        }
        EXPECT_EQ(samples.value(SettingsHomeSideIcon::humidity), QStringLiteral("90%"));
        EXPECT_EQ(samples.value(SettingsHomeSideIcon::temperatureRange), QStringLiteral("22°-24°"));
        EXPECT_EQ(samples.value(SettingsHomeSideIcon::disk), QStringLiteral("48%"));
        // Emitting the row's signal reaches whatever is connected to it without a simulated click.
        emit sideIcons->toggleRow()->toggled(false);
        f.clock.advance(1);
        save(frame, QStringLiteral("home_side_icons_off_%1.png").arg(QLatin1String(scheme.name)));
        // Back on before the root goes, so that the dark pass does not start with the icons off.
        emit sideIcons->toggleRow()->toggled(true);
        delete root;
    }
}

// Drives the list's drag state directly instead of sending mouse events, so the rows' positions
// depend only on the offsets given and the virtual clock, and both images come out the same on
// each run.
TEST_F(CardsScreenshots, OrderSheetMidDrag)
{
    QWidget frame;
    auto *root = new SettingsRootView(*f.settings, *model, nullptr, nullptr, f.screens, [] {}, {}, &frame);
    frame.resize(980, 700);
    root->resize(frame.size());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, TestSupport::eventBoundMs));
    auto *section = root->findChild<HomeResponsiveWidgetsSection *>();
    ASSERT_TRUE(section);
    // The sheet is asked for only after it has been shown, and it is waited for separately because
    // it is a window of its own.
    section->showOrderSheet();
    HomeModuleOrderSheet *sheet = section->orderSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, TestSupport::eventBoundMs));
    const int n = int(sheet->list()->modules().size());
    ASSERT_GE(n, 3);
    // The drag of the first row starts with offset 0 and then moves to 70; n tells the drag state
    // how many rows there are.
    sheet->list()->drag().dragChanged(0, n, 0);
    sheet->list()->drag().dragChanged(0, n, 70);
    f.clock.advance(0.12); // rows half-way to their new places
    save(*sheet, QStringLiteral("order_sheet_mid_drag.png"));
    // By now the other rows have reached their places, but the drag is still held: flush comes
    // only after this second image.
    f.clock.advance(1);
    save(*sheet, QStringLiteral("order_sheet_dragging.png"));
    sheet->list()->drag().flush();
    sheet->close();
}

// Changes language, lyrics mode and lyrics options on a page that is already open, so the images
// also show whether it follows each change without being rebuilt.
TEST_F(CardsScreenshots, MusicPagePerModeAndLanguage)
{
    model->setMirrored(&MirroredSettings::showDesktopLyrics, true);
    const struct {
        ColorScheme scheme;
        const char *name;
    } schemes[] = {{ColorScheme::light, "light"}, {ColorScheme::dark, "dark"}};
    for (const auto &scheme : schemes) {
        QWidget frame;
        KitEnvironment::of(&frame).setColorScheme(scheme.scheme);
        auto *root = new SettingsRootView(*f.settings, *model, nullptr, nullptr, f.screens, [] {}, {}, &frame);
        frame.resize(980, 1100);
        root->resize(frame.size());
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, TestSupport::eventBoundMs));
        ASSERT_TRUE(parkPointerOff(frame)) << "the pointer did not leave the window";
        model->setSelectedSettingsPage(SettingsPage::music);
        // Two languages, three modes and two schemes give 12 images.
        for (IslandLanguage language : {IslandLanguage::chinese, IslandLanguage::english}) {
            f.settings->general().setLanguage(language);
            for (LyricsPresentationMode mode :
                 {LyricsPresentationMode::capsule, LyricsPresentationMode::desktop, LyricsPresentationMode::menuBar}) {
                model->setMirrored(&MirroredSettings::lyricsPresentationMode, mode);
                save(frame, QStringLiteral("music_%1_%2_%3.png")
                                .arg(toRaw(mode), toRaw(language), QLatin1String(scheme.name)));
            }
        }
        // The loop ends in English; the remaining images of this scheme are taken in Chinese.
        f.settings->general().setLanguage(IslandLanguage::chinese);
        // Desktop lyrics with dark text, draggable, bottom right, three lines.
        model->setMirrored(&MirroredSettings::lyricsPresentationMode, LyricsPresentationMode::desktop);
        f.settings->music().setDesktopLyricsColorMode(DesktopLyricsColorMode::darkText);
        f.settings->music().setDesktopLyricsInteractionEnabled(true);
        f.settings->music().setDesktopLyricsPosition(DesktopLyricsPosition::bottomRight);
        f.settings->music().setDesktopLyricsLineCount(DesktopLyricsLineCount::three);
        save(frame, QStringLiteral("music_desktop_dark_text_%1.png").arg(QLatin1String(scheme.name)));
        // These four are set again so that the player sources, the compact page and the dark pass
        // do not inherit the options of the image above.
        f.settings->music().setDesktopLyricsColorMode(DesktopLyricsColorMode::automatic);
        f.settings->music().setDesktopLyricsInteractionEnabled(false);
        f.settings->music().setDesktopLyricsPosition(DesktopLyricsPosition::bottomLeft);
        f.settings->music().setDesktopLyricsLineCount(DesktopLyricsLineCount::five);
        // The player sources alone, compact and regular.
        auto *sources = root->findChild<MusicSourcesSectionView *>();
        ASSERT_TRUE(sources);
        // Only this section is grabbed, and the layout check inside save covers it alone.
        save(*sources, QStringLiteral("player_sources_regular_%1.png").arg(QLatin1String(scheme.name)));
        frame.resize(700, 1300);
        root->resize(frame.size());
        QApplication::processEvents();
        save(frame, QStringLiteral("music_compact_%1.png").arg(QLatin1String(scheme.name)));
        // Lyrics off: the header only.
        model->setMirrored(&MirroredSettings::showDesktopLyrics, false);
        save(frame, QStringLiteral("music_lyrics_off_%1.png").arg(QLatin1String(scheme.name)));
        // The model outlives this root, so without this the dark pass would show its pages with
        // the lyrics off.
        model->setMirrored(&MirroredSettings::showDesktopLyrics, true);
        // Deleting the root takes it out of the frame's children, so the frame does not delete it
        // a second time when it goes out of scope.
        delete root;
    }
}

} // namespace
