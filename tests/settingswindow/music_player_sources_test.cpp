/*
 * Checks how four fixed player slots are matched to installed desktop entries and icons, how the
 * sources section shows them with their access switches, and how the status pill follows playback.
 * The player tests write desktop files and icons to temporary places and then ask the lookup code
 * to resolve them. That code keeps process-wide caches, so entries must be forgotten after files
 * change and before the next lookup. The pill tests feed snapshots straight into a playback
 * provider, except the last, which goes through a fake player on D-Bus.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "nowplaying/nowplaying_support.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "kit/AppSwitch.h"
#include "kit/KitEnvironment.h"
#include "kit/settings/SettingsLayoutTier.h"
#include "nowplaying/MusicPlayers.h"
#include "nowplaying/MediaRemoteStreamBridge.h"
#include "nowplaying/PlaybackProvider.h"
#include "platform/linux/MprisMediaPlayerBus.h"
#include "platform/testing/FakeMprisPlayer.h"
#include "settings_window_support.h"
#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/music/MusicNowPlayingStatusPill.h"
#include "settingswindow/music/MusicPlayerSources.h"
#include "support/TestSupport.h"
#include "platform/testing/FakeLoginItemService.h"

namespace {

using App = SettingsMusicSupportedApp;

// Players as desktop entries in a private applications folder, with a small
// hicolor theme holding their icons.
class PlayerSourcesTest : public ::testing::Test {
protected:
    // Redirects the places where players and icons are looked up, and saves the global icon theme
    // settings before replacing them. The caches are cleared last, so nothing resolved by an
    // earlier test survives into this one.
    PlayerSourcesTest()
    {
        applications = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/applications");
        QDir().mkpath(applications);
        // Points the system data folders at an empty directory; otherwise players installed on the
        // machine would be found and the "not installed" checks would depend on it.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(emptyData.path()));
        themeRoot = themes.path();
        QDir().mkpath(themeRoot + QStringLiteral("/hicolor/48x48/apps"));
        // An icon theme needs an index file that lists its folders. This one declares a single
        // fixed 48 pixel folder, the one addIcon writes to.
        TestSupport::writeFile(themeRoot + QStringLiteral("/hicolor/index.theme"),
                               "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
                               "[48x48/apps]\nSize=48\nType=Fixed\n");
        savedSearchPaths = QIcon::themeSearchPaths();
        savedTheme = QIcon::themeName();
        QIcon::setThemeSearchPaths({themeRoot});
        QIcon::setThemeName(QStringLiteral("hicolor"));
        MusicPlayers::forgetResolvedEntries();
        SettingsMusicAppMetadataCache::clearForTesting();
        model = std::make_unique<SettingsEditorModel>(*f.settings);
    }
    // Undoes the process-wide changes, because the theme, the environment and the caches outlive
    // the fixture. The applications folder is deleted whole, so the generic data location has to
    // belong to the test run. The temporary directories are members and disappear after this body,
    // when the theme no longer points at them.
    ~PlayerSourcesTest() override
    {
        QDir(applications).removeRecursively();
        QFile::remove(configHome() + QStringLiteral("/mimeapps.list"));
        qunsetenv("XDG_DATA_DIRS");
        QIcon::setThemeSearchPaths(savedSearchPaths);
        QIcon::setThemeName(savedTheme);
        MusicPlayers::forgetResolvedEntries();
        SettingsMusicAppMetadataCache::clearForTesting();
    }
    // The variable has to be set for the run: without it the result is empty and the list file's
    // path would start at the root folder.
    static QString configHome() { return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")); }
    // Writes a plain one-colour picture, so that a test can tell by a single pixel which icon file
    // was loaded.
    void addIcon(const QString &name, QColor color)
    {
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(color);
        image.save(themeRoot + QStringLiteral("/hicolor/48x48/apps/") + name + QStringLiteral(".png"));
    }
    // Uses the id as file name, display name and command. The extra text is appended as it is, so
    // it must consist of complete lines, each ending in a line break, such as
    // "Categories=Audio;Player;\n".
    void addEntry(const QString &id, const QString &icon, const QString &extra = QString())
    {
        TestSupport::writeFile(applications + QLatin1Char('/') + id + QStringLiteral(".desktop"),
                               QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%1\nIcon=%2\n%3")
                                   .arg(id, icon, extra)
                                   .toUtf8());
        // Makes the next lookup see the new file. Tests that remove or write files by themselves
        // have to make this call on their own.
        MusicPlayers::forgetResolvedEntries();
    }
    static QColor centre(const QImage &image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

    SettingsFixture f;
    std::unique_ptr<SettingsEditorModel> model;
    QTemporaryDir emptyData;
    QTemporaryDir themes;
    QString themeRoot;
    QString applications;
    QStringList savedSearchPaths;
    QString savedTheme;
};

TEST(PlayerSourcesTable, FixedDataPerPlayer)
{
    const struct {
        App app;
        const char *title;
        const char *id;
        const char *connection;
    } rows[] = {{App::appleMusic, "音乐播放器", "com.apple.Music", "直连"},
                {App::spotify, "Spotify", "com.spotify.client", "直连"},
                {App::qqMusic, "QQ音乐", "com.tencent.QQMusicMac", "媒体中心"},
                {App::netEaseMusic, "网易云音乐", "com.netease.163music", "媒体中心"}};
    // Stops the test here if the number of players changes, since the loop below indexes both
    // lists up to 3. The comparison is by position, so the order of the players is part of what is
    // fixed.
    ASSERT_EQ(SettingsMusicSupportedApps::allCases().size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(SettingsMusicSupportedApps::allCases().at(i), rows[i].app);
        EXPECT_EQ(SettingsMusicSupportedApps::title(rows[i].app), QString::fromUtf8(rows[i].title));
        EXPECT_EQ(SettingsMusicSupportedApps::id(rows[i].app), QString::fromUtf8(rows[i].id));
        EXPECT_EQ(SettingsMusicSupportedApps::connectionLabel(rows[i].app), QString::fromUtf8(rows[i].connection));
    }
    EXPECT_EQ(SettingsMusicSupportedApps::bundleIdentifiers(App::netEaseMusic).size(), 3);
}

// Resolves the players again after each change on disk to show that the two halves of the result
// are kept differently: the installed state is worked out anew each time, while an icon stays once
// it has been found.
TEST_F(PlayerSourcesTest, InstalledStateAndIcons)
{
    // Nothing installed: every player "未安装" without a picture.
    auto all = SettingsMusicAppMetadataCache::resolveAll();
    ASSERT_EQ(all.size(), 4);
    for (App app : SettingsMusicSupportedApps::allCases()) {
        EXPECT_FALSE(all.value(app).isInstalled);
        EXPECT_TRUE(all.value(app).icon.isNull());
    }
    EXPECT_TRUE(SettingsMusicAppMetadataCache::cachedIcons().isEmpty());

    // NetEase under its desktop id, with its theme icon; QQ Music with an
    // icon the theme lacks (looked up again next time).
    addIcon(QStringLiteral("netease-cloud-music"), Qt::red);
    addEntry(QStringLiteral("netease-cloud-music"), QStringLiteral("netease-cloud-music"));
    addEntry(QStringLiteral("qqmusic"), QStringLiteral("qqmusic"));
    addIcon(QStringLiteral("spotify-client"), Qt::green);
    // This is one of the desktop ids accepted for Spotify, but not the preferred one; the entry
    // named "spotify" added later takes over.
    addEntry(QStringLiteral("com.spotify.Client"), QStringLiteral("spotify-client"));
    all = SettingsMusicAppMetadataCache::resolveAll();
    EXPECT_TRUE(all.value(App::netEaseMusic).isInstalled);
    EXPECT_EQ(centre(all.value(App::netEaseMusic).icon), QColor(Qt::red));
    EXPECT_TRUE(all.value(App::qqMusic).isInstalled);
    EXPECT_TRUE(all.value(App::qqMusic).icon.isNull());
    EXPECT_TRUE(all.value(App::spotify).isInstalled);
    EXPECT_EQ(centre(all.value(App::spotify).icon), QColor(Qt::green));
    // Three players are installed but just two icons are kept. QQ Music's missing icon is not
    // remembered as a result, which is why it can still be found later.
    EXPECT_EQ(SettingsMusicAppMetadataCache::cachedIcons().size(), 2);

    // The first Spotify id wins once installed, but the kept icon stays;
    // QQ Music's icon appears once the theme has it.
    addIcon(QStringLiteral("spotify"), Qt::blue);
    addEntry(QStringLiteral("spotify"), QStringLiteral("spotify"));
    addIcon(QStringLiteral("qqmusic"), Qt::yellow);
    QIcon::setThemeSearchPaths({themeRoot}); // drops Qt's theme lookup cache
    EXPECT_EQ(MusicPlayers::entryFor(MusicLaunchTarget::spotify)->id, QStringLiteral("spotify"));
    all = SettingsMusicAppMetadataCache::resolveAll();
    // The entry now names the blue icon, yet the green one from the first lookup is returned,
    // because a kept icon is not looked up again.
    EXPECT_EQ(centre(all.value(App::spotify).icon), QColor(Qt::green));
    EXPECT_EQ(centre(all.value(App::qqMusic).icon), QColor(Qt::yellow));

    // Removing a player changes only its installed state.
    QFile::remove(applications + QStringLiteral("/netease-cloud-music.desktop"));
    // The file was deleted directly and not through addEntry, so without this call the earlier
    // match could still be returned.
    MusicPlayers::forgetResolvedEntries();
    all = SettingsMusicAppMetadataCache::resolveAll();
    EXPECT_FALSE(all.value(App::netEaseMusic).isInstalled);
    EXPECT_EQ(centre(all.value(App::netEaseMusic).icon), QColor(Qt::red));
}

TEST_F(PlayerSourcesTest, TheMusicSlotFollowsTheAudioDefault)
{
    addIcon(QStringLiteral("aplayer"), Qt::cyan);
    addEntry(QStringLiteral("aplayer"), QStringLiteral("aplayer"), QStringLiteral("Categories=Audio;Player;\n"));
    addEntry(QStringLiteral("zplayer"), QStringLiteral("zplayer"), QStringLiteral("Categories=Audio;Player;\n"));
    // Both entries qualify by category and no default is set, so this fixes which of the two is
    // taken: aplayer.
    EXPECT_EQ(MusicPlayers::entryFor(MusicLaunchTarget::music)->id, QStringLiteral("aplayer"));
    // Makes zplayer the default for audio/mpeg. The list names the file with its ".desktop"
    // ending, while the resolved id comes without it.
    TestSupport::writeFile(configHome() + QStringLiteral("/mimeapps.list"),
                           "[Default Applications]\naudio/mpeg=zplayer.desktop;\n");
    MusicPlayers::forgetResolvedEntries();
    EXPECT_EQ(MusicPlayers::entryFor(MusicLaunchTarget::music)->id, QStringLiteral("zplayer"));
    EXPECT_TRUE(SettingsMusicAppMetadataCache::resolveAll().value(App::appleMusic).isInstalled);
}

// An entry that belongs to one of the named players must not also fill the general music slot,
// even when its categories fit. With NetEase alone the slot stays empty; once another audio player
// exists, that one is used.
TEST_F(PlayerSourcesTest, TheMusicSlotSkipsTheNamedPlayers)
{
    addEntry(QStringLiteral("netease-cloud-music"), QStringLiteral("x"), QStringLiteral("Categories=Audio;Player;\n"));
    EXPECT_EQ(MusicPlayers::entryFor(MusicLaunchTarget::music), std::nullopt);
    addEntry(QStringLiteral("rhythm"), QStringLiteral("x"), QStringLiteral("Categories=Audio;Player;\n"));
    EXPECT_EQ(MusicPlayers::entryFor(MusicLaunchTarget::music)->id, QStringLiteral("rhythm"));
}

// Follows one section from its layout through first display to switch clicks and outside changes.
// The steps build on each other: the counts below include the switches changed earlier in the
// test.
TEST_F(PlayerSourcesTest, SectionGridCountAndSwitches)
{
    addEntry(QStringLiteral("qqmusic"), QStringLiteral("qqmusic"));
    // Without a playback provider the section creates no status pill, so the null pointer is a
    // supported input.
    MusicSourcesSectionView section(*model, nullptr);
    section.resize(700, 400);
    EXPECT_EQ(section.statusPill(), nullptr);
    EXPECT_EQ(section.columnCount(), 2);
    EXPECT_EQ(section.rowCount(), 2);
    // The same four cards are laid out again when the tier changes: two columns make 2 rows, one
    // column makes 4.
    SettingsEnvironment::setLayoutTier(KitEnvironment::of(&section), SettingsLayoutTier::compact);
    EXPECT_EQ(section.columnCount(), 1);
    EXPECT_EQ(section.rowCount(), 4);

    // Unresolved until shown.
    EXPECT_EQ(section.card(App::qqMusic)->installedText(), QString());
    // Showing the section triggers the lookup of installed players; the texts are ready right
    // after the call, with no event loop run in between.
    section.show();
    EXPECT_EQ(section.card(App::qqMusic)->installedText(), QStringLiteral("已安装"));
    EXPECT_EQ(section.card(App::spotify)->installedText(), QStringLiteral("未安装"));

    // The count is about allowed players, not installed ones: QQ Music is the installed one here,
    // while the 1 comes from Apple Music's switch.
    EXPECT_EQ(section.countText(), QStringLiteral("1 / 4")); // Music is allowed by default
    QTest::mouseClick(section.card(App::appleMusic)->toggle(), Qt::LeftButton);
    EXPECT_FALSE(f.settings->music().allowAppleMusicAccess());
    EXPECT_EQ(section.countText(), QStringLiteral("0 / 4"));
    MusicPlayerSourceCard *off = section.card(App::appleMusic);
    // A player without access is drawn dimmer and with its own border width, and this is already
    // in place right after the click.
    EXPECT_EQ(off->iconOpacity(), 0.65);
    EXPECT_EQ(off->borderWidth(), 0.55);
    // NetEase is not installed in this test, yet its switch still works: access can be granted
    // before the player exists.
    QTest::mouseClick(section.card(App::netEaseMusic)->toggle(), Qt::LeftButton);
    EXPECT_TRUE(f.settings->music().allowNetEaseMusicAccess());
    EXPECT_TRUE(section.card(App::netEaseMusic)->toggle()->isChecked());
    // An outside change shows without writing.
    f.writes.clear();
    model->setMirrored(&MirroredSettings::allowSpotifyAccess, true);
    // The baseline is taken after the model change, so the comparison covers the refresh alone:
    // updating a switch from the model must not be mistaken for a click and written back.
    const int writes = int(f.writes.size());
    section.refresh();
    EXPECT_EQ(int(f.writes.size()), writes);
    // The two are NetEase, allowed by the click above, and Spotify, allowed through the model;
    // Apple Music was switched off.
    EXPECT_EQ(section.countText(), QStringLiteral("2 / 4"));
    EXPECT_TRUE(section.card(App::spotify)->toggle()->isChecked());
}

// ---- status pill -------------------------------------------------------------------

TEST(NowPlayingPill, LabelText)
{
    // Both texts are trimmed before use. A blank title leaves the player's name alone, but a blank
    // player name gives the general text even when there is a title. The flags are the same in
    // each case, so only the texts decide.
    const struct {
        const char *app;
        const char *title;
        const char *label;
    } cases[] = {{"Music", "Song", "Music · Song"},
                 {"  Music\n", "\tSong  ", "Music · Song"},
                 {"Music", "   ", "Music"},
                 {"", "Song", "正在播放"},
                 {" \n", "Song", "正在播放"}};
    for (const auto &c : cases) {
        MusicNowPlayingSummary s{true, true, QString::fromUtf8(c.app), QString::fromUtf8(c.title)};
        EXPECT_EQ(MusicNowPlayingStatusPill::labelText(s), QString::fromUtf8(c.label)) << c.app << "|" << c.title;
    }
}

TEST(NowPlayingPill, FollowsLiveSnapshotsAndIgnoresElapsedAndArtwork)
{
    SettingsFixture f;
    PlaybackProvider playback(*f.settings);
    MusicNowPlayingStatusPill pill(&playback);
    EXPECT_TRUE(pill.isHidden()); // idle is not live

    PlaybackSnapshot snapshot;
    snapshot.appName = QStringLiteral("Spotify");
    snapshot.title = QStringLiteral("Song");
    snapshot.state = PlaybackState::playing;
    snapshot.isLive = true;
    // The pill is checked right after this call, so snapshots have to arrive synchronously.
    playback.setPreviewSnapshot(snapshot);
    EXPECT_FALSE(pill.isHidden());
    EXPECT_EQ(pill.labelText(), QStringLiteral("Spotify · Song"));
    EXPECT_EQ(pill.symbolName(), QStringLiteral("waveform"));
    // Remembered as a baseline, so the test does not depend on how many changes it took to get
    // here.
    const int changes = pill.summaryChangeCount();

    // Elapsed time changes constantly during playback. It is not part of the pill's summary, and
    // neither are the artist and the artwork, so a snapshot that differs in just these must not
    // count as a change.
    snapshot.elapsed = 42;
    snapshot.artist = QStringLiteral("Someone");
    snapshot.artworkSource = PlaybackArtworkSource{};
    playback.setPreviewSnapshot(snapshot);
    EXPECT_EQ(pill.summaryChangeCount(), changes);

    snapshot.state = PlaybackState::paused;
    playback.setPreviewSnapshot(snapshot);
    EXPECT_EQ(pill.symbolName(), QStringLiteral("pause.fill"));
    // Pausing must count once: the icon changes, while the label's texts are the same.
    EXPECT_EQ(pill.summaryChangeCount(), changes + 1);

    // The name and title are still set, so the pill hides because of the live flag alone.
    snapshot.isLive = false;
    playback.setPreviewSnapshot(snapshot);
    EXPECT_TRUE(pill.isHidden());
}

// Takes the full route from a player on D-Bus through the bus reader and the provider to the pill.
// The scheduler and the restart timer are declared before the bridge because it is given
// references to them and is destroyed first.
TEST(NowPlayingPill, ShowsTheFakePlayerOnThePrivateBus)
{
    VirtualScheduler clock;
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    FakeLoginItemService loginItems;
    IslandSettings settings(defaults, loginItems);
    // Connects to whichever session bus the environment names, so the run needs a bus of its own;
    // a real player on a shared one could be picked up instead of the fake.
    MprisMediaPlayerBus bus(QDBusConnection::sessionBus());
    RecordingRestartTimer restartTimer;
    MediaRemoteStreamBridge bridge;
    bridge.setRestartTimer(&restartTimer);
    // Names a file that does not exist in the new temporary folder, so the bridge has no adapter
    // to run and the track has to come from the bus.
    bridge.setAdapterProgram(folder.filePath(QStringLiteral("missing-adapter")));
    bridge.setClock([&clock] { return clock.wallClock(); });
    // The player is registered and playing before the provider starts, so the provider has to
    // discover an existing player and cannot rely on seeing it appear.
    FakeMprisPlayer player(QStringLiteral("vlc"));
    ASSERT_TRUE(player.isRegistered());
    player.setPlaybackStatus(QStringLiteral("Playing"));
    player.setTrack(QStringLiteral("/track/1"), QStringLiteral("Night Drive"), {QStringLiteral("Band")},
                    QStringLiteral("Album"), 200'000'000);

    PlaybackProvider provider(settings, true, bus, bridge);
    MusicNowPlayingStatusPill pill(&provider);
    // Building the provider is not enough to get live data, even with a playing player on the bus;
    // that takes the start call below.
    EXPECT_TRUE(pill.isHidden());
    provider.start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Each poll also runs the work waiting on the virtual scheduler, while qWaitFor
            // processes events between polls so that D-Bus replies can arrive.
            clock.runPending();
            return pill.summary().isLive;
        }, TestSupport::eventBoundMs));
    EXPECT_FALSE(pill.isHidden());
    EXPECT_TRUE(pill.summary().isPlaying);
    EXPECT_EQ(pill.summary().title, QStringLiteral("Night Drive"));
    // The player's name is not fixed by this test. It must not be blank, as the label would then
    // fall back to the general text, and the expected label is built from it.
    EXPECT_FALSE(pill.summary().appName.trimmed().isEmpty());
    EXPECT_EQ(pill.labelText(), pill.summary().appName.trimmed() + QStringLiteral(" · Night Drive"));
    // Ends playback tracking while the bus, the bridge and the fake player still exist; they are
    // destroyed after the provider as the function returns.
    provider.stop();
}

} // namespace
