/*
 * Tests the page and widget tables of the settings window, and the model that mirrors stored
 * settings for the editor. The model tests build it over a fixture's settings, clear the fixture's
 * list of written keys, act on the model, and then compare mirrored values, stored values and
 * written keys. Clearing comes after the setup because setup writes land in the same list. A
 * mirrored value may differ from the stored one where the settings limit or replace what was asked
 * for, and several tests pin down that difference.
 */
#include <gtest/gtest.h>

#include <functional>

#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/SettingsPages.h"
#include "settings_window_support.h"

namespace {

TEST(SettingsPagesTest, RawValuesAndTables)
{
    const QList<SettingsPage> &pages = SettingsPages::allPages();
    ASSERT_EQ(pages.size(), 10);
    EXPECT_EQ(pages.first(), SettingsPage::home);
    EXPECT_EQ(pages.last(), SettingsPage::about);
    EXPECT_EQ(SettingsPages::fromRaw(QStringLiteral("finderMenu")), SettingsPage::finderMenu);
    // Raw names match by exact case, so a capital F finds no page, and neither does an empty
    // string.
    EXPECT_FALSE(SettingsPages::fromRaw(QStringLiteral("FinderMenu")));
    EXPECT_FALSE(SettingsPages::fromRaw(QString()));
    EXPECT_EQ(SettingsPages::title(SettingsPage::finderMenu), QStringLiteral("文件管理器右键"));
    EXPECT_EQ(SettingsPages::badgeColor(SettingsPage::music).alphaF(), 1.0);

    // Widgets that shared a panel module would collapse into one set entry, so a size of 8 needs
    // eight distinct modules.
    QSet<IslandPanelModule> modules;
    for (SettingsWidget widget : SettingsWidgets::allWidgets())
        modules.insert(SettingsWidgets::panelModule(widget));
    EXPECT_EQ(modules.size(), 8);
    EXPECT_EQ(SettingsWidgets::panelModule(SettingsWidget::music), IslandPanelModule::media);
    EXPECT_EQ(SettingsWidgets::subtitle(SettingsWidget::shortcuts), QStringLiteral("运行快捷指令"));
    EXPECT_EQ(SettingsPreviewModes::fromRaw(QStringLiteral("expanded")), SettingsPreviewMode::expanded);
    EXPECT_FALSE(SettingsPreviewModes::fromRaw(QStringLiteral("Expanded")));
}

TEST(SettingsEditorModelTest, ReloadWritesNothingAndFallsBackFromCalendarOrMute)
{
    SettingsFixture f;
    // Calendar and mute are values the store accepts but the model does not mirror: it shows
    // weather on the left and battery on the right instead.
    f.settings->home().setCompactLeftSideIcon(SettingsHomeSideIcon::calendar);
    f.settings->home().setCompactRightSideIcon(SettingsHomeSideIcon::mute);
    f.settings->music().setCapsuleLyricsWidth(500);
    f.writes.clear();

    SettingsEditorModel model(*f.settings);
    model.reloadFromSettings();
    EXPECT_TRUE(f.writes.isEmpty()) << f.writes.join(u',').toStdString();
    EXPECT_EQ(model.mirrored().leftSideIcon, SettingsHomeSideIcon::weather);
    EXPECT_EQ(model.mirrored().rightSideIcon, SettingsHomeSideIcon::battery);
    // The fallback exists only in the mirror. The store still holds calendar, so merely opening
    // the editor does not replace the user's earlier choice.
    EXPECT_EQ(f.settings->home().compactLeftSideIcon(), SettingsHomeSideIcon::calendar);
    EXPECT_EQ(model.mirrored().capsuleLyricsWidth, 500);
    EXPECT_EQ(model.enabledWidgets(), SettingsEditorModel::defaultEnabledWidgets(*f.settings));
}

TEST(SettingsEditorModelTest, WritesBackOnlyDifferencesAndKeepsItsOwnValue)
{
    SettingsFixture f;
    SettingsEditorModel model(*f.settings);
    f.writes.clear();

    // 900 is above what the settings keep: the store ends at 650 while the mirror stays at 900.
    // Copying the stored value back into the mirror would break this.
    model.setMirrored(&MirroredSettings::capsuleLyricsWidth, 900);
    EXPECT_EQ(model.mirrored().capsuleLyricsWidth, 900);
    EXPECT_EQ(f.settings->music().capsuleLyricsWidth(), 650);
    // Only that key (the settings store the limited value after the asked one).
    EXPECT_EQ(QSet<QString>(f.writes.begin(), f.writes.end()), QSet<QString>{QStringLiteral("settings.capsuleLyricsWidth")});

    f.writes.clear();
    // The value passed in is the one already stored, so there is no difference to write and the
    // list stays empty.
    model.setMirrored(&MirroredSettings::allowAppleMusicAccess, f.settings->music().allowAppleMusicAccess());
    EXPECT_TRUE(f.writes.isEmpty());

    // Mute stays in the mirror, but weather is what the store is meant to hold for it. Weather is
    // there already, so not even the replacement is written.
    model.setMirrored(&MirroredSettings::leftSideIcon, SettingsHomeSideIcon::mute);
    EXPECT_EQ(model.mirrored().leftSideIcon, SettingsHomeSideIcon::mute);
    EXPECT_EQ(f.settings->home().compactLeftSideIcon(), SettingsHomeSideIcon::weather);
    EXPECT_TRUE(f.writes.isEmpty()) << "weather was already stored";
}

TEST(SettingsEditorModelTest, EachMirroredSettingIsWrittenUnderItsOwnKeyAndReadBack)
{
    // Every value differs from the default, so each write reaches the store.
    struct Case {
        const char *key;
        // Performs one write through the model, using the member pointer of the field under test.
        std::function<void(SettingsEditorModel &)> set;
        // Tells whether a mirror holds the new value; it is asked of the acting model and then of
        // a fresh one.
        std::function<bool(const MirroredSettings &)> holds;
    };
    using M = MirroredSettings;
    const Case cases[] = {
        {"settings.compactLeftSideIcon",
         [](SettingsEditorModel &m) { m.setMirrored(&M::leftSideIcon, SettingsHomeSideIcon::battery); },
         [](const M &m) { return m.leftSideIcon == SettingsHomeSideIcon::battery; }},
        {"settings.compactRightSideIcon",
         [](SettingsEditorModel &m) { m.setMirrored(&M::rightSideIcon, SettingsHomeSideIcon::weather); },
         [](const M &m) { return m.rightSideIcon == SettingsHomeSideIcon::weather; }},
        {"settings.imageCardPath",
         [](SettingsEditorModel &m) { m.setMirrored(&M::imageCardPath, QStringLiteral("/p")); },
         [](const M &m) { return m.imageCardPath == QStringLiteral("/p"); }},
        {"settings.imageCardBookmarkData",
         [](SettingsEditorModel &m) { m.setMirrored(&M::imageCardBookmarkData, QByteArray("/b")); },
         [](const M &m) { return m.imageCardBookmarkData == QByteArray("/b"); }},
        {"settings.showDesktopLyrics", [](SettingsEditorModel &m) { m.setMirrored(&M::showDesktopLyrics, true); },
         [](const M &m) { return m.showDesktopLyrics; }},
        {"settings.lyricsPresentationMode",
         [](SettingsEditorModel &m) { m.setMirrored(&M::lyricsPresentationMode, LyricsPresentationMode::menuBar); },
         [](const M &m) { return m.lyricsPresentationMode == LyricsPresentationMode::menuBar; }},
        {"settings.capsuleLyricsWidth", [](SettingsEditorModel &m) { m.setMirrored(&M::capsuleLyricsWidth, 500); },
         [](const M &m) { return m.capsuleLyricsWidth == 500; }},
        {"settings.capsuleLyricsFontSize",
         [](SettingsEditorModel &m) { m.setMirrored(&M::capsuleLyricsFontSize, 12); },
         [](const M &m) { return m.capsuleLyricsFontSize == 12; }},
        {"settings.menuBarLyricsWidth", [](SettingsEditorModel &m) { m.setMirrored(&M::menuBarLyricsWidth, 150); },
         [](const M &m) { return m.menuBarLyricsWidth == 150; }},
        {"settings.menuBarLyricsShowsPlaybackControls",
         [](SettingsEditorModel &m) { m.setMirrored(&M::menuBarLyricsShowsPlaybackControls, false); },
         [](const M &m) { return !m.menuBarLyricsShowsPlaybackControls; }},
        {"settings.allowAppleMusicAccess",
         [](SettingsEditorModel &m) { m.setMirrored(&M::allowAppleMusicAccess, false); },
         [](const M &m) { return !m.allowAppleMusicAccess; }},
        {"settings.allowSpotifyAccess", [](SettingsEditorModel &m) { m.setMirrored(&M::allowSpotifyAccess, true); },
         [](const M &m) { return m.allowSpotifyAccess; }},
        {"settings.allowQQMusicAccess", [](SettingsEditorModel &m) { m.setMirrored(&M::allowQQMusicAccess, true); },
         [](const M &m) { return m.allowQQMusicAccess; }},
        {"settings.allowNetEaseMusicAccess",
         [](SettingsEditorModel &m) { m.setMirrored(&M::allowNetEaseMusicAccess, true); },
         [](const M &m) { return m.allowNetEaseMusicAccess; }},
    };
    // Each case gets its own fixture and model, so a key written by an earlier case cannot make a
    // later one pass.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        SettingsFixture f;
        SettingsEditorModel model(*f.settings);
        // The spy is attached after the model is built, so the count of 1 covers the single set
        // call and nothing from construction.
        QSignalSpy changed(&model, &SettingsEditorModel::changed);
        f.writes.clear();
        c.set(model);
        EXPECT_TRUE(c.holds(model.mirrored()));
        EXPECT_EQ(changed.count(), 1);
        // Looks for the key instead of comparing the whole list, because one set can record more
        // than one write.
        EXPECT_TRUE(f.writes.contains(QLatin1String(c.key))) << f.writes.join(u',').toStdString();
        // A model made afresh from the settings shows the value that was set.
        SettingsEditorModel fresh(*f.settings);
        EXPECT_TRUE(c.holds(fresh.mirrored()));
    }
}

TEST(SettingsEditorModelTest, TogglingTwiceWritesTwice)
{
    SettingsFixture f;
    SettingsEditorModel model(*f.settings);
    // The starting state is read, not assumed, so the test holds whichever way the mirror switch
    // defaults.
    const bool before = f.settings->home().showMirrorModule();
    f.writes.clear();
    model.toggleWidget(SettingsWidget::mirror);
    EXPECT_EQ(f.settings->home().showMirrorModule(), !before);
    model.toggleWidget(SettingsWidget::mirror);
    EXPECT_EQ(f.settings->home().showMirrorModule(), before);
    // The list keeps repeats, so two toggles must leave the same key twice. Ending on the original
    // value does not cancel the writes.
    EXPECT_EQ(f.writes, QStringList(2, QStringLiteral("settings.showMirrorModule")));
}

TEST(SettingsEditorModelTest, ImageCardSourceWritesOnlyChangedKeysAndTurnsTheCardOn)
{
    SettingsFixture f;
    f.settings->home().setImageCardPath(QStringLiteral("/pictures"));
    f.settings->home().setShowImageCardModule(false);
    SettingsEditorModel model(*f.settings);
    f.writes.clear();

    // The path equals the stored one, so its key is absent from the writes. The bookmark is new
    // and the card was off, so exactly those two keys appear, the bookmark first.
    model.setImageCardSource(QStringLiteral("/pictures"), QByteArray("/pictures"));
    EXPECT_EQ(f.writes, (QStringList{QStringLiteral("settings.imageCardBookmarkData"),
                                     QStringLiteral("settings.showImageCardModule")}));
    EXPECT_TRUE(f.settings->home().showImageCardModule());
    EXPECT_TRUE(model.enabledWidgets().contains(SettingsWidget::imageCard));
    EXPECT_EQ(model.mirrored().imageCardPath, QStringLiteral("/pictures"));
}

TEST(SettingsEditorModelTest, ExternalSwitchChangesAreFollowedWithoutWriting)
{
    SettingsFixture f;
    SettingsEditorModel model(*f.settings);
    // Changes the setting behind the model's back. The clear that follows drops this write, so
    // anything recorded later would come from the model itself.
    f.settings->home().setShowTodoModule(!f.settings->home().showTodoModule());
    f.writes.clear();
    model.syncExternalSettingsChanges();
    EXPECT_TRUE(f.writes.isEmpty());
    // Compares with the stored switch instead of a fixed value, so the check works for either
    // default.
    EXPECT_EQ(model.enabledWidgets().contains(SettingsWidget::todo), f.settings->home().showTodoModule());
}

} // namespace
