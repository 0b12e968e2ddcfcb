/*
 * Checks how IslandSettings loads, assigns and resets its values against a UserDefaults store kept
 * in a JSON file, with a fake login item service standing in for the real one. SettingsHarness
 * builds the pieces in order: the file, the store over it, then the settings object over the
 * store. The load tests start from chosen JSON and look at both the settings and the store, since
 * a value corrected in memory may stay as it was in the store. The assignment and reset tests
 * watch change signals and the sequence of written keys, so the order and number of writes is part
 * of what they pin down. Several tests run a table of cases and give each case a fresh harness, so
 * no stored value carries over from one to the next.
 */
#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/testing/FakeLoginItemService.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <limits>

namespace {

// JSON has no notation for NaN or infinity, so tests put these into the store or a setter
// directly. NaN is unequal even to itself, so an expected NaN has to be compared with isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A settings object over its own defaults file on the virtual clock.
class SettingsHarness {
public:
    // The body runs after the members below are built, so the directory and the login service
    // already exist when open() uses them.
    explicit SettingsHarness(const QByteArray &json = "{}") { open(json); }

    // Replaces the file and both objects while keeping the same login service. A status set on
    // loginItems before this call is therefore what the new settings object reads. References into
    // the old settings or store dangle afterwards, so take them only after the call.
    void open(const QByteArray &json)
    {
        // The settings object works on the store by reference, so it has to go first, and both
        // must be gone before the file is overwritten so that the new store starts from this JSON
        // alone.
        settings.reset();
        defaults.reset();
        TestSupport::writeFile(path(), json);
        defaults = std::make_unique<UserDefaults>(path());
        settings = std::make_unique<IslandSettings>(*defaults, loginItems);
    }

    // Writes everything to disk and starts again from the same file.
    void restart()
    {
        // Settings go before the store they refer to. The flush then puts pending values on disk
        // before the store is dropped, so the next one reads what was assigned rather than the
        // JSON given to open().
        settings.reset();
        defaults->flush();
        defaults.reset();
        defaults = std::make_unique<UserDefaults>(path());
        settings = std::make_unique<IslandSettings>(*defaults, loginItems);
    }

    QString path() const { return dir.path() + QStringLiteral("/defaults.json"); }
    // Reads the store, not the settings object. The two can differ: a width of 1000 in the file
    // loads as 650 while the store still holds 1000.
    QVariant stored(const char *key) const { return defaults->object(QLatin1String(key)); }

    // Every key written from now on, in order.
    QStringList &recordWrites()
    {
        // The store is sender and context at once, so the connection ends with it. After open() or
        // restart() nothing is recorded until this is called again, and writes made while the
        // settings object was being constructed are not in the list.
        QObject::connect(defaults.get(), &UserDefaults::valueChanged, defaults.get(),
                         [this](const QString &key) { writes.append(key); });
        // Returned by reference so that a caller can take it before acting and see it grow. A copy
        // would stay empty. Nothing clears the list, so one call per harness is the intended use.
        return writes;
    }

    // Declared first, so it is built before the store and the settings object and destroyed after
    // them.
    VirtualScheduler clock;
    // Removes its directory when destroyed. The store is declared later and so is destroyed
    // earlier, while its file path still exists.
    QTemporaryDir dir;
    // Survives open() and restart(), which is how a test hands a login status to a newly built
    // settings object.
    FakeLoginItemService loginItems;
    // Must stay declared before settings: members are destroyed in reverse order, and settings
    // refers to this store.
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<IslandSettings> settings;
    QStringList writes;
};

QList<double> doubles(const QSignalSpy &spy)
{
    // Takes the first argument of each recorded emission, in order of emission, which gives the
    // sequence of values a setter published on its way to the final one.
    QList<double> out;
    for (const auto &args : spy)
        out.append(args.at(0).toDouble());
    return out;
}

// Assigns one limited number setting and watches its change signal.
struct LimitedSetting {
    // Wraps the setter, so one table can drive settings that live in different groups, such as
    // music and general.
    std::function<void(IslandSettings &, double)> assign;
    // Makes a spy on the change signal of the same setting. It has to be called before assign,
    // because a spy records only what is emitted after its creation.
    std::function<std::unique_ptr<QSignalSpy>(IslandSettings &)> spy;
};

// Takes a copy so the caller's list keeps its order. Used where only the set of keys matters and
// not the order the store returns them in.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// ---- loading ---------------------------------------------------------------

TEST(IslandSettingsLoad, EmptyStoreGivesDefaultsAndWritesOnlyLanguageListAndLoginStatus)
{
    // The file is an empty object, so each value below is the one used when its key is absent.
    // Other tests rely on these as fallbacks for mistyped or non-finite values, so a changed
    // default has to be changed there too.
    SettingsHarness h;
    const IslandSettings &s = *h.settings;

    EXPECT_EQ(s.general().fontPreference(), AppFontPreference::system);
    EXPECT_TRUE(s.general().isIslandEnabled());
    EXPECT_TRUE(s.general().showCustomCompactIcons());
    EXPECT_EQ(s.general().language(), IslandLanguage::chinese);
    EXPECT_FALSE(s.general().launchAtLogin());
    EXPECT_FALSE(s.general().launchAtLoginError().has_value());
    EXPECT_FALSE(s.general().hideMenuBar());
    EXPECT_TRUE(s.general().showPinButton());
    EXPECT_TRUE(s.general().hideInFullscreen());
    EXPECT_EQ(s.island().bounceLevel(), IslandBounceLevel::standard);
    EXPECT_EQ(s.island().expansionMode(), IslandExpansionMode::hover);
    EXPECT_DOUBLE_EQ(s.island().hoverExpansionDelay(), 0.42);
    EXPECT_FALSE(s.general().foregroundAppLinkEnabled());
    EXPECT_EQ(s.general().foregroundAppPromptDisplayMode(), ForegroundAppPromptDisplayMode::applicationName);
    EXPECT_DOUBLE_EQ(s.general().foregroundHoldDuration(), 1.0);
    EXPECT_EQ(s.general().trackpadFeedbackMode(), TrackpadFeedbackMode::single);
    EXPECT_EQ(s.island().preferredDisplayID(), QString());
    EXPECT_DOUBLE_EQ(s.island().floatingHorizontalPosition(), 0.5);
    EXPECT_EQ(s.island().displayStrategy(), IslandDisplayStrategy::main);
    EXPECT_TRUE(s.home().showWeatherModule());
    EXPECT_FALSE(s.home().showTodoModule());
    EXPECT_FALSE(s.home().showMediaModule());
    EXPECT_TRUE(s.music().showMusicTrackName());
    EXPECT_FALSE(s.music().showMusicLyrics());
    EXPECT_TRUE(s.music().allowAppleMusicAccess());
    EXPECT_FALSE(s.music().allowSpotifyAccess());
    EXPECT_FALSE(s.music().allowQQMusicAccess());
    EXPECT_FALSE(s.music().allowNetEaseMusicAccess());
    EXPECT_FALSE(s.music().showDesktopLyrics());
    EXPECT_EQ(s.music().lyricsPresentationMode(), LyricsPresentationMode::capsule);
    EXPECT_DOUBLE_EQ(s.music().capsuleLyricsWidth(), 460);
    EXPECT_DOUBLE_EQ(s.music().capsuleLyricsFontSize(), 11);
    EXPECT_DOUBLE_EQ(s.music().menuBarLyricsWidth(), 200);
    EXPECT_TRUE(s.music().menuBarLyricsShowsPlaybackControls());
    EXPECT_EQ(s.music().desktopLyricsPosition(), DesktopLyricsPosition::bottomLeft);
    EXPECT_FALSE(s.music().desktopLyricsInteractionEnabled());
    EXPECT_EQ(s.music().desktopLyricsColorMode(), DesktopLyricsColorMode::automatic);
    EXPECT_EQ(s.music().desktopLyricsLineCount(), DesktopLyricsLineCount::five);
    EXPECT_FALSE(s.home().showQuickAppsModule());
    EXPECT_EQ(s.home().quickAppsColumnCount(), QuickAppsColumnCount::two);
    EXPECT_FALSE(s.home().showShortcutsModule());
    EXPECT_TRUE(s.home().showImageCardModule());
    EXPECT_TRUE(s.home().showDeviceInfoModule());
    EXPECT_FALSE(s.home().showMirrorModule());
    EXPECT_EQ(s.home().imageCardPath(), QString());
    EXPECT_TRUE(s.home().imageCardBookmarkData().isEmpty());
    EXPECT_EQ(s.home().fileDataLocation(), FileDataLocation::defaultLocation());
    EXPECT_FALSE(s.home().quickAppsSettingsTrigger());
    EXPECT_FALSE(s.home().shortcutsSettingsTrigger());
    EXPECT_FALSE(s.home().clipboardSettingsTrigger());
    EXPECT_DOUBLE_EQ(s.island().openSpeed(), 0.59);
    EXPECT_DOUBLE_EQ(s.island().closeSpeed(), 0.59);
    EXPECT_DOUBLE_EQ(s.island().closeDelay(), 0);
    EXPECT_DOUBLE_EQ(s.island().islandWidth(), 900);
    EXPECT_DOUBLE_EQ(s.island().islandHeight(), 240);
    EXPECT_TRUE(s.home().moduleOrder().isEmpty());
    EXPECT_EQ(s.home().compactLeftSideIcon(), SettingsHomeSideIcon::weather);
    EXPECT_EQ(s.home().compactRightSideIcon(), SettingsHomeSideIcon::battery);
    // The largest double stands for no limit on the width. It is compared exactly, since it is a
    // sentinel and not a computed value.
    EXPECT_EQ(s.island().expandedWidthLimit(), std::numeric_limits<double>::max());
    EXPECT_DOUBLE_EQ(s.island().expandedTopNotchHeight(), 0);

    // Loading writes just two keys: the language list that follows from the language, and the
    // login status taken from the service. The other defaults stay out of the store.
    EXPECT_EQ(sorted(h.defaults->keys()), (QStringList{"AppleLanguages", "settings.launchAtLogin"}));
    EXPECT_EQ(h.defaults->stringArrayValue("AppleLanguages"), QStringList{"zh-Hans"});
    EXPECT_EQ(h.defaults->boolValue("settings.launchAtLogin"), false);
}

TEST(IslandSettingsLoad, StoredValuesMistypedTextsLimitsAndMigrations)
{
    // The check gets the store as well as the settings, so a case can tell a correction made only
    // in memory from one that was also written back.
    struct Case {
        const char *name;
        QByteArray json;
        std::function<void(const IslandSettings &, const UserDefaults &)> check;
    };
    using S = const IslandSettings &;
    using D = const UserDefaults &;
    // Three kinds of case share the table: text or numbers that do not decode and fall back to the
    // default, numbers outside their range that move to the nearest limit, and old keys that are
    // translated or removed. Names are matched exactly and types strictly, so a near miss counts
    // as no value.
    const Case cases[] = {
        {"language english", R"({"settings.language": "english"})",
         [](S s, D d) {
             // The language list is derived from the language on load as well: "english" gives
             // "en" although the file held no AppleLanguages key.
             EXPECT_EQ(s.general().language(), IslandLanguage::english);
             EXPECT_EQ(d.stringArrayValue("AppleLanguages"), QStringList{"en"});
         }},
        {"language capitalised", R"({"settings.language": "English"})",
         [](S s, D d) {
             // Matching is case-sensitive. "English" is not "english", so the default chinese is
             // used, and the language list follows the value in use rather than the text in the
             // file.
             EXPECT_EQ(s.general().language(), IslandLanguage::chinese);
             EXPECT_EQ(d.stringArrayValue("AppleLanguages"), QStringList{"zh-Hans"});
         }},
        {"language number", R"({"settings.language": 1})",
         [](S s, D) { EXPECT_EQ(s.general().language(), IslandLanguage::chinese); }},
        {"expansion click", R"({"settings.expansionMode": "click"})",
         [](S s, D) { EXPECT_EQ(s.island().expansionMode(), IslandExpansionMode::click); }},
        {"expansion other", R"({"settings.expansionMode": "Click"})",
         [](S s, D) { EXPECT_EQ(s.island().expansionMode(), IslandExpansionMode::hover); }},
        {"font rounded", R"({"settings.fontPreference": "rounded"})",
         [](S s, D) { EXPECT_EQ(s.general().fontPreference(), AppFontPreference::rounded); }},
        {"prompt memory", R"({"settings.foregroundAppPromptDisplayMode": "memoryUsage"})",
         [](S s, D) { EXPECT_EQ(s.general().foregroundAppPromptDisplayMode(), ForegroundAppPromptDisplayMode::memoryUsage); }},
        {"bounce lively, unknown trackpad", R"({"settings.bounceLevel": "lively", "settings.trackpadFeedbackMode": "loud"})",
         [](S s, D) {
             // One bad value does not spoil its neighbours: the bounce level is read while the
             // unknown trackpad text falls back to single.
             EXPECT_EQ(s.island().bounceLevel(), IslandBounceLevel::lively);
             EXPECT_EQ(s.general().trackpadFeedbackMode(), TrackpadFeedbackMode::single);
         }},
        {"bool as text or number", R"({"settings.isIslandEnabled": "false", "settings.showPinButton": 0})",
         [](S s, D) {
             // Both defaults are true and both inputs would turn false if converted, so reading
             // true proves that the text "false" and the number 0 are not accepted as booleans.
             EXPECT_TRUE(s.general().isIslandEnabled());
             EXPECT_TRUE(s.general().showPinButton());
         }},
        {"number as text", R"({"settings.hoverExpansionDelay": "0.3", "settings.closeDelay": 1.5})",
         [](S s, D) {
             // The text "0.3" is not parsed as a number, so the delay keeps its default 0.42. The
             // real number 1.5 beside it is accepted.
             EXPECT_DOUBLE_EQ(s.island().hoverExpansionDelay(), 0.42);
             EXPECT_DOUBLE_EQ(s.island().closeDelay(), 1.5);
         }},
        {"only old capsule switch", R"({"settings.showMusicLyrics": true})",
         [](S s, D d) {
             // With no mode stored, the mode is worked out from the two switches. The capsule
             // switch alone turns the overall lyrics switch on in capsule mode, and that derived
             // switch is not written to the store.
             EXPECT_TRUE(s.music().showDesktopLyrics());
             EXPECT_EQ(s.music().lyricsPresentationMode(), LyricsPresentationMode::capsule);
             EXPECT_TRUE(s.music().showMusicLyrics());
             EXPECT_FALSE(d.contains("settings.showDesktopLyrics"));
         }},
        {"only desktop switch", R"({"settings.showDesktopLyrics": true})",
         [](S s, D d) {
             // The desktop switch alone selects desktop mode. The capsule switch is false here
             // because the mode is not capsule, and since it was false by default its key is not
             // created.
             EXPECT_EQ(s.music().lyricsPresentationMode(), LyricsPresentationMode::desktop);
             EXPECT_FALSE(s.music().showMusicLyrics());
             EXPECT_FALSE(d.contains("settings.showMusicLyrics"));
         }},
        {"both switches", R"({"settings.showDesktopLyrics": true, "settings.showMusicLyrics": true})",
         [](S s, D d) {
             // With both switches on, desktop wins. The stored capsule switch was true and no
             // longer agrees with the mode, so here the correction is written back as false.
             EXPECT_EQ(s.music().lyricsPresentationMode(), LyricsPresentationMode::desktop);
             EXPECT_FALSE(s.music().showMusicLyrics());
             EXPECT_EQ(d.boolValue("settings.showMusicLyrics"), false);
         }},
        {"desktop off, capsule on", R"({"settings.showDesktopLyrics": false, "settings.showMusicLyrics": true})",
         [](S s, D) {
             // A stored false for the desktop switch does not hold when the capsule switch is on:
             // lyrics stay on and are shown in capsule mode.
             EXPECT_TRUE(s.music().showDesktopLyrics());
             EXPECT_EQ(s.music().lyricsPresentationMode(), LyricsPresentationMode::capsule);
         }},
        {"mode stored", R"({"settings.showDesktopLyrics": true, "settings.lyricsPresentationMode": "menuBar"})",
         [](S s, D) { EXPECT_EQ(s.music().lyricsPresentationMode(), LyricsPresentationMode::menuBar); }},
        {"open speed 0.36", R"({"settings.openSpeed": 0.36, "settings.closeSpeed": 0.36005})",
         [](S s, D d) {
             // Speeds at about 0.36 are moved to 0.5. The match has a small tolerance, since
             // 0.36005 is moved as well, while the next case shows that 0.361 is already outside
             // it.
             EXPECT_DOUBLE_EQ(s.island().openSpeed(), 0.5);
             EXPECT_DOUBLE_EQ(s.island().closeSpeed(), 0.5);
             // The store keeps 0.36, so the move is made in memory and happens again at each load.
             EXPECT_EQ(d.doubleValue("settings.openSpeed"), 0.36);
         }},
        {"open speed 0.361", R"({"settings.openSpeed": 0.361, "settings.closeSpeed": 0.8})",
         [](S s, D) {
             // These two are ordinary stored speeds and load unchanged. 0.361 guards the
             // tolerance: widening it to 0.001 or more would start to alter values a user may have
             // chosen.
             EXPECT_DOUBLE_EQ(s.island().openSpeed(), 0.361);
             EXPECT_DOUBLE_EQ(s.island().closeSpeed(), 0.8);
         }},
        {"capsule width too wide", R"({"settings.capsuleLyricsWidth": 1000, "settings.capsuleLyricsFontSize": 9})",
         [](S s, D d) {
             // Loading applies the limits without writing them back: 1000 becomes 650 and 9
             // becomes 10 in the settings, while the store still holds 1000. Assigning differs, as
             // there the limited value is stored.
             EXPECT_DOUBLE_EQ(s.music().capsuleLyricsWidth(), 650);
             EXPECT_DOUBLE_EQ(s.music().capsuleLyricsFontSize(), 10);
             EXPECT_EQ(d.integerValue("settings.capsuleLyricsWidth"), 1000);
         }},
        {"capsule in range", R"({"settings.capsuleLyricsWidth": 512.5, "settings.capsuleLyricsFontSize": 14})",
         [](S s, D) {
             // A fraction inside the range is kept, so widths are not rounded to whole numbers.
             // The font size 14 shows the upper limit of 13.
             EXPECT_DOUBLE_EQ(s.music().capsuleLyricsWidth(), 512.5);
             EXPECT_DOUBLE_EQ(s.music().capsuleLyricsFontSize(), 13);
         }},
        {"menu bar width", R"({"settings.menuBarLyricsWidth": 50})",
         [](S s, D) { EXPECT_DOUBLE_EQ(s.music().menuBarLyricsWidth(), 100); }},
        {"menu bar width in range", R"({"settings.menuBarLyricsWidth": 150})",
         [](S s, D) { EXPECT_DOUBLE_EQ(s.music().menuBarLyricsWidth(), 150); }},
        {"hold and position limits", R"({"settings.foregroundHoldDuration": 0.2, "settings.floatingHorizontalPosition": -3})",
         [](S s, D) {
             // Lower limits: a hold of 0.2 becomes 0.5, and a position of -3 becomes 0. Finite
             // numbers go to the nearest limit, not to the defaults 1.0 and 0.5.
             EXPECT_DOUBLE_EQ(s.general().foregroundHoldDuration(), 0.5);
             EXPECT_DOUBLE_EQ(s.island().floatingHorizontalPosition(), 0);
         }},
        {"hold and position upper", R"({"settings.foregroundHoldDuration": 7, "settings.floatingHorizontalPosition": 1.5})",
         [](S s, D) {
             // Upper limits of the same two settings: a hold of 7 becomes 2.0 and a position of
             // 1.5 becomes 1.
             EXPECT_DOUBLE_EQ(s.general().foregroundHoldDuration(), 2.0);
             EXPECT_DOUBLE_EQ(s.island().floatingHorizontalPosition(), 1);
         }},
        {"unsupported side icons", R"({"settings.compactLeftSideIcon": "mute", "settings.compactRightSideIcon": "calendar"})",
         [](S s, D) {
             // "mute" and "calendar" are turned down for a side icon, and each side falls back to
             // its own default, weather on the left and battery on the right.
             EXPECT_EQ(s.home().compactLeftSideIcon(), SettingsHomeSideIcon::weather);
             EXPECT_EQ(s.home().compactRightSideIcon(), SettingsHomeSideIcon::battery);
         }},
        {"none and other icons", R"({"settings.compactLeftSideIcon": "none", "settings.compactRightSideIcon": "cpu"})",
         [](S s, D) {
             // "none" is a real choice that must not be confused with a missing value, which would
             // give weather.
             EXPECT_EQ(s.home().compactLeftSideIcon(), SettingsHomeSideIcon::none);
             EXPECT_EQ(s.home().compactRightSideIcon(), SettingsHomeSideIcon::cpu);
         }},
        {"unknown side icons", R"({"settings.compactLeftSideIcon": "Clock", "settings.compactRightSideIcon": 3})",
         [](S s, D) {
             EXPECT_EQ(s.home().compactLeftSideIcon(), SettingsHomeSideIcon::weather);
             EXPECT_EQ(s.home().compactRightSideIcon(), SettingsHomeSideIcon::battery);
         }},
        {"columns as text", R"({"settings.quickAppsColumnCount": "3", "settings.desktopLyricsLineCount": 4})",
         [](S s, D) {
             // The text "3" is the wrong type and the number 4 is no valid line count. Neither is
             // converted or moved to a neighbour; both give the default.
             EXPECT_EQ(s.home().quickAppsColumnCount(), QuickAppsColumnCount::two);
             EXPECT_EQ(s.music().desktopLyricsLineCount(), DesktopLyricsLineCount::five);
         }},
        {"columns and lines", R"({"settings.quickAppsColumnCount": 3, "settings.desktopLyricsLineCount": 3})",
         [](S s, D) {
             EXPECT_EQ(s.home().quickAppsColumnCount(), QuickAppsColumnCount::three);
             EXPECT_EQ(s.music().desktopLyricsLineCount(), DesktopLyricsLineCount::three);
         }},
        {"module order kept as read", R"({"settings.moduleOrder": ["media", "bogus", "weather"]})",
         [](S s, D) { EXPECT_EQ(s.home().moduleOrder(), (QStringList{"media", "bogus", "weather"})); }},
        {"module order mistyped", R"({"settings.moduleOrder": ["media", 2]})",
         [](S s, D) { EXPECT_TRUE(s.home().moduleOrder().isEmpty()); }},
        {"image card", R"({"settings.imageCardPath": "/home/u/pic.png", "settings.imageCardBookmarkData": {"$data": "AAEC"}})",
         [](S s, D) {
             // An object with a "$data" entry is how the file carries bytes. The expected array is
             // given its length of 3 because its first byte is zero, and a plain C string would
             // end there and be empty.
             EXPECT_EQ(s.home().imageCardPath(), "/home/u/pic.png");
             EXPECT_EQ(s.home().imageCardBookmarkData(), QByteArray("\x00\x01\x02", 3));
         }},
        {"shelf folder", R"({"settings.fileDataLocation": {"url": "file:///srv/shelf", "usesDocumentsFolder": false, "bookmark": {"$data": "L3Nydi9zaGVsZg=="}}})",
         [](S s, D) {
             // A full location needs its url, flag and bookmark to come back together. With the
             // bookmark present the location reports that it has authorization.
             EXPECT_EQ(s.home().fileDataLocation().url, QUrl::fromLocalFile("/srv/shelf"));
             EXPECT_TRUE(s.home().fileDataLocation().hasAuthorization());
             EXPECT_EQ(s.home().fileDataLocation().bookmark, QByteArray("/srv/shelf"));
         }},
        {"shelf folder undecodable", R"({"settings.fileDataLocation": {"url": "file:///srv/shelf"}})",
         [](S s, D d) {
             // An incomplete object is rejected as a whole, so its url is not used. The entry is
             // left in the store rather than deleted or replaced by the default location.
             EXPECT_EQ(s.home().fileDataLocation(), FileDataLocation::defaultLocation());
             EXPECT_TRUE(d.contains("settings.fileDataLocation"));
         }},
        {"obsolete keys removed", R"({"settings.islandWidth": 500, "settings.islandHeight": 90, "settings.hideDock": true})",
         [](S s, D d) {
             // Width and height are runtime values now: the stored 500 and 90 are ignored in
             // favour of 900 and 240, and the old keys are removed from the store during loading.
             EXPECT_DOUBLE_EQ(s.island().islandWidth(), 900);
             EXPECT_DOUBLE_EQ(s.island().islandHeight(), 240);
             EXPECT_FALSE(d.contains("settings.islandWidth"));
             EXPECT_FALSE(d.contains("settings.islandHeight"));
             EXPECT_FALSE(d.contains("settings.hideDock"));
         }},
        {"login key never read", R"({"settings.launchAtLogin": true})",
         [](S s, D d) {
             // The login service decides this value. The stored true is ignored, and the store is
             // overwritten with the status the service reports.
             EXPECT_FALSE(s.general().launchAtLogin());
             EXPECT_EQ(d.boolValue("settings.launchAtLogin"), false);
         }},
    };
    for (const Case &c : cases) {
        // Puts the case name into failure messages, which otherwise would give only a line shared
        // by the whole table.
        SCOPED_TRACE(c.name);
        SettingsHarness h(c.json);
        c.check(*h.settings, *h.defaults);
    }
}

// Values that cannot come from the file but can sit in the store in memory.
TEST(IslandSettingsLoad, NonFiniteNumbersLoadAsDefaults)
{
    // Set up by hand instead of through the harness, because the values have to be in the store
    // before the settings object is constructed.
    VirtualScheduler clock;
    QTemporaryDir dir;
    FakeLoginItemService loginItems;
    UserDefaults defaults(dir.path() + QStringLiteral("/d.json"));
    for (const char *key : {"settings.hoverExpansionDelay", "settings.openSpeed", "settings.closeSpeed",
                            "settings.closeDelay", "settings.foregroundHoldDuration", "settings.menuBarLyricsWidth",
                            "settings.capsuleLyricsWidth", "settings.capsuleLyricsFontSize",
                            "settings.floatingHorizontalPosition"})
        defaults.setObject(QLatin1String(key), kNaN);
    // Constructed only once the bad values are in place, since this test is about what loading
    // does with them.
    const IslandSettings s(defaults, loginItems);
    EXPECT_DOUBLE_EQ(s.island().hoverExpansionDelay(), 0.42);
    EXPECT_DOUBLE_EQ(s.island().openSpeed(), 0.59);
    EXPECT_DOUBLE_EQ(s.island().closeSpeed(), 0.59);
    EXPECT_DOUBLE_EQ(s.island().closeDelay(), 0);
    EXPECT_DOUBLE_EQ(s.general().foregroundHoldDuration(), 1.0);
    EXPECT_DOUBLE_EQ(s.music().menuBarLyricsWidth(), 200);
    EXPECT_DOUBLE_EQ(s.music().capsuleLyricsWidth(), 460);
    EXPECT_DOUBLE_EQ(s.music().capsuleLyricsFontSize(), 11);
    // The position is the exception here: NaN ends at the lower limit 0, not at its default 0.5.
    EXPECT_DOUBLE_EQ(s.island().floatingHorizontalPosition(), 0);

    // Infinity is treated as no usable number and not as a very large one: the capsule width
    // returns to 460 instead of moving to a limit such as 650.
    defaults.setObject(QStringLiteral("settings.openSpeed"), kInf);
    defaults.setObject(QStringLiteral("settings.capsuleLyricsWidth"), -kInf);
    // A second object over the same store repeats the loading step with the values just replaced,
    // while the first one stays alive beside it.
    const IslandSettings again(defaults, loginItems);
    EXPECT_DOUBLE_EQ(again.island().openSpeed(), 0.59);
    EXPECT_DOUBLE_EQ(again.music().capsuleLyricsWidth(), 460);
}

// ---- assignments -----------------------------------------------------------

TEST(IslandSettingsAssign, EveryAssignmentPublishesAndWritesItsStoredForm)
{
    // The expected value has the stored form, not the C++ one: enums are kept as text, counts as
    // integers, and a location as a map.
    struct Case {
        const char *key;
        std::function<void(IslandSettings &)> assign;
        QVariant stored;
    };
    // usesDocumentsFolder is left alone here, yet the expected map contains it as false, so the
    // flag is written even when it was not set explicitly.
    FileDataLocation custom;
    custom.url = QUrl::fromLocalFile("/srv/files");
    custom.bookmark = QByteArray("/srv/files");
    custom.relativeSubpath = QStringLiteral("FileData");
    const Case cases[] = {
        {"settings.fontPreference", [](IslandSettings &s) { s.general().setFontPreference(AppFontPreference::rounded); }, "rounded"},
        {"settings.bounceLevel", [](IslandSettings &s) { s.island().setBounceLevel(IslandBounceLevel::subtle); }, "subtle"},
        {"settings.displayStrategy", [](IslandSettings &s) { s.island().setDisplayStrategy(IslandDisplayStrategy::builtIn); }, "builtIn"},
        {"settings.desktopLyricsPosition",
         [](IslandSettings &s) { s.music().setDesktopLyricsPosition(DesktopLyricsPosition::topCenter); }, "topCenter"},
        {"settings.desktopLyricsColorMode",
         [](IslandSettings &s) { s.music().setDesktopLyricsColorMode(DesktopLyricsColorMode::darkText); }, "darkText"},
        {"settings.desktopLyricsLineCount",
         [](IslandSettings &s) { s.music().setDesktopLyricsLineCount(DesktopLyricsLineCount::three); }, qlonglong(3)},
        {"settings.quickAppsColumnCount",
         [](IslandSettings &s) { s.home().setQuickAppsColumnCount(QuickAppsColumnCount::three); }, qlonglong(3)},
        {"settings.hideMenuBar", [](IslandSettings &s) { s.general().setHideMenuBar(false); }, false},
        {"settings.showMirrorModule", [](IslandSettings &s) { s.home().setShowMirrorModule(true); }, true},
        {"settings.closeDelay", [](IslandSettings &s) { s.island().setCloseDelay(0.25); }, 0.25},
        {"settings.floatingHorizontalPosition", [](IslandSettings &s) { s.island().setFloatingHorizontalPosition(0.3); }, 0.3},
        {"settings.preferredDisplayID", [](IslandSettings &s) { s.island().setPreferredDisplayID("ABC-1"); }, "ABC-1"},
        {"settings.imageCardBookmarkData", [](IslandSettings &s) { s.home().setImageCardBookmarkData("xy"); }, QByteArray("xy")},
        {"settings.moduleOrder", [](IslandSettings &s) { s.home().setModuleOrder({"todo", "zzz"}); },
         QVariantList{"todo", "zzz"}},
        {"settings.compactRightSideIcon",
         [](IslandSettings &s) { s.home().setCompactRightSideIcon(SettingsHomeSideIcon::yearProgress); }, "yearProgress"},
        {"settings.fileDataLocation", [custom](IslandSettings &s) { s.home().setFileDataLocation(custom); },
         QVariantMap{{"url", "file:///srv/files"},
                     {"bookmark", QByteArray("/srv/files")},
                     {"usesDocumentsFolder", false},
                     {"relativeSubpath", "FileData"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        SettingsHarness h;
        // Watches the signal of the whole settings object, which has to fire no matter which group
        // the setting belongs to.
        QSignalSpy changed(h.settings.get(), &IslandSettings::changed);
        const QStringList &writes = h.recordWrites();
        c.assign(*h.settings);
        // The repeat guards against a setter that returns early on an equal value. The hideMenuBar
        // case goes further, as its first assignment already equals the default.
        c.assign(*h.settings); // unchanged: published and written again
        EXPECT_EQ(changed.count(), 2);
        // Comparing the full list also shows that no other key was touched. A setting that writes
        // a second key, as the language does, cannot be in this table and has its own test.
        EXPECT_EQ(writes, (QStringList{c.key, c.key}));
        EXPECT_EQ(h.stored(c.key), c.stored);
    }
}

TEST(IslandSettingsAssign, RuntimePropertiesPublishWithoutWriting)
{
    // These values live only as long as the settings object. They still signal on each assignment,
    // so views can follow them, but must not reach the store.
    SettingsHarness h;
    const QStringList &writes = h.recordWrites();
    QSignalSpy width(&h.settings->island(), &IslandBehaviorSettings::expandedWidthLimitChanged);
    QSignalSpy trigger(&h.settings->home(), &HomeSettings::quickAppsSettingsTriggerChanged);
    h.settings->island().setExpandedWidthLimit(1200);
    // Assigning the same width again has to signal again, hence the count of 2 below.
    h.settings->island().setExpandedWidthLimit(1200);
    // The trigger is false already, and this assignment still counts as one emission. The later
    // true is the second, which is why index 1 is the one inspected.
    h.settings->home().setQuickAppsSettingsTrigger(false);
    h.settings->home().setQuickAppsSettingsTrigger(true);
    h.settings->island().setIslandWidth(700);
    h.settings->island().setExpandedTopNotchHeight(32);
    h.settings->general().setLaunchAtLoginError(QStringLiteral("x"));
    EXPECT_EQ(width.count(), 2);
    // Has to stop the test on failure, because the next line reads the emission at index 1.
    ASSERT_EQ(trigger.count(), 2);
    EXPECT_TRUE(trigger.at(1).at(0).toBool());
    EXPECT_TRUE(writes.isEmpty());
}

TEST(IslandSettingsAssign, LimitedSettingsSettleAndStoreTheLimit)
{
    struct Case {
        const char *name;
        const char *key;
        // Held by reference, so the LimitedSetting objects have to be declared before the table
        // and outlive it.
        const LimitedSetting &setting;
        double assigned;
        QList<double> published; // NaN compares by isnan
        double stored;
        // Writes to this key alone. It can be lower than the number of published values when the
        // unlimited value is announced but not stored.
        int writes;
    };
    // The capsule width and font size publish and store the assigned value first, then correct it.
    // Assigning 700 gives the signals 700 and 650 and two writes. Even NaN is published once
    // before the default replaces it.
    const LimitedSetting capsuleLyricsWidth{
        [](IslandSettings &s, double v) { s.music().setCapsuleLyricsWidth(v); },
        [](IslandSettings &s) { return std::make_unique<QSignalSpy>(&s.music(), &MusicSettings::capsuleLyricsWidthChanged); }};
    const LimitedSetting capsuleLyricsFontSize{
        [](IslandSettings &s, double v) { s.music().setCapsuleLyricsFontSize(v); },
        [](IslandSettings &s) { return std::make_unique<QSignalSpy>(&s.music(), &MusicSettings::capsuleLyricsFontSizeChanged); }};
    // The hold duration and the menu bar width write only the settled value. A hold of 0.2 signals
    // 0.2 and then 0.5 but is written once.
    const LimitedSetting foregroundHoldDuration{
        [](IslandSettings &s, double v) { s.general().setForegroundHoldDuration(v); },
        [](IslandSettings &s) { return std::make_unique<QSignalSpy>(&s.general(), &GeneralSettings::foregroundHoldDurationChanged); }};
    const LimitedSetting menuBarLyricsWidth{
        [](IslandSettings &s, double v) { s.music().setMenuBarLyricsWidth(v); },
        [](IslandSettings &s) { return std::make_unique<QSignalSpy>(&s.music(), &MusicSettings::menuBarLyricsWidthChanged); }};
    // NaN and infinity lead to the default, also for negative infinity: the hold becomes 1.0 and
    // not its lower limit 0.5. For hold and menu bar the bad number is replaced before the first
    // signal, so just one value is published. The wide menu bar case settles at 200, which equals
    // the default, so it cannot by itself tell a limit from a fallback.
    const Case cases[] = {
        {"capsule width above", "settings.capsuleLyricsWidth", capsuleLyricsWidth, 700, {700, 650}, 650, 2},
        {"capsule width below", "settings.capsuleLyricsWidth", capsuleLyricsWidth, 400, {400}, 400, 1},
        {"capsule width inside", "settings.capsuleLyricsWidth", capsuleLyricsWidth, 500, {500}, 500, 1},
        {"capsule width NaN", "settings.capsuleLyricsWidth", capsuleLyricsWidth, kNaN, {kNaN, 460}, 460, 2},
        {"capsule width infinite", "settings.capsuleLyricsWidth", capsuleLyricsWidth, kInf, {kInf, 460}, 460, 2},
        {"capsule font NaN", "settings.capsuleLyricsFontSize", capsuleLyricsFontSize, kNaN, {kNaN, 11}, 11, 2},
        {"capsule font small", "settings.capsuleLyricsFontSize", capsuleLyricsFontSize, 8, {8, 10}, 10, 2},
        {"hold short", "settings.foregroundHoldDuration", foregroundHoldDuration, 0.2, {0.2, 0.5}, 0.5, 1},
        {"hold at upper bound", "settings.foregroundHoldDuration", foregroundHoldDuration, 2.0, {2.0}, 2.0, 1},
        {"hold NaN", "settings.foregroundHoldDuration", foregroundHoldDuration, kNaN, {1.0}, 1.0, 1},
        {"hold infinite", "settings.foregroundHoldDuration", foregroundHoldDuration, -kInf, {1.0}, 1.0, 1},
        {"menu bar wide", "settings.menuBarLyricsWidth", menuBarLyricsWidth, 300, {300, 200}, 200, 1},
        {"menu bar NaN", "settings.menuBarLyricsWidth", menuBarLyricsWidth, kNaN, {200}, 200, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsHarness h;
        // Created ahead of the assignment so that the first, still unlimited value is caught too.
        const std::unique_ptr<QSignalSpy> spy = c.setting.spy(*h.settings);
        const QStringList &writes = h.recordWrites();
        c.setting.assign(*h.settings, c.assigned);
        const QList<double> seen = doubles(*spy);
        // A differing length ends the whole test at this case, since the loop indexes both lists
        // by the same position.
        ASSERT_EQ(seen.size(), c.published.size());
        for (int i = 0; i < seen.size(); ++i) {
            // An equality check would fail even for the expected NaN, so these entries are
            // compared by kind.
            if (std::isnan(c.published[i]))
                EXPECT_TRUE(std::isnan(seen[i]));
            else
                EXPECT_DOUBLE_EQ(seen[i], c.published[i]);
        }
        // The store must end up with the settled value, whatever was written on the way.
        EXPECT_EQ(h.defaults->doubleValue(QLatin1String(c.key)), c.stored);
        EXPECT_EQ(writes.count(QLatin1String(c.key)), c.writes);
    }
}

TEST(IslandSettingsAssign, CapsuleLyricsSwitchFollowsDesktopSwitchAndMode)
{
    // The capsule switch is derived: it is on exactly when the lyrics switch is on and the mode is
    // capsule. This test walks through the combinations and counts the changes.
    SettingsHarness h;
    IslandSettings &s = *h.settings;
    QSignalSpy music(&s.music(), &MusicSettings::showMusicLyricsChanged);
    const QStringList &writes = h.recordWrites();

    // The mode is left first on purpose. The default mode is capsule, so switching lyrics on
    // before this would turn the capsule switch on and spoil the zero count below.
    s.music().setLyricsPresentationMode(LyricsPresentationMode::desktop);
    s.music().setShowDesktopLyrics(true);
    EXPECT_FALSE(s.music().showMusicLyrics());
    EXPECT_EQ(music.count(), 0);

    // Lyrics are already on, so entering capsule mode is what turns the derived switch on. This is
    // the first change.
    s.music().setLyricsPresentationMode(LyricsPresentationMode::capsule);
    EXPECT_TRUE(s.music().showMusicLyrics());
    EXPECT_EQ(h.defaults->boolValue("settings.showMusicLyrics"), true);

    s.music().setLyricsPresentationMode(LyricsPresentationMode::capsule); // no change: no second write
    // Second change: the mode is still capsule, but the lyrics switch goes off and takes the
    // derived switch with it.
    s.music().setShowDesktopLyrics(false);
    EXPECT_FALSE(s.music().showMusicLyrics());
    EXPECT_EQ(h.defaults->boolValue("settings.showMusicLyrics"), false);

    // Third change, as lyrics come back on in capsule mode. The move to the menu bar on the next
    // line is the fourth and turns the derived switch off.
    s.music().setShowDesktopLyrics(true);
    s.music().setLyricsPresentationMode(LyricsPresentationMode::menuBar);
    EXPECT_FALSE(s.music().showMusicLyrics());
    // On, off, on, off makes four signals, each with one write. Unlike ordinary setters, the
    // derived switch stays silent when its value does not change.
    EXPECT_EQ(music.count(), 4);
    EXPECT_EQ(writes.count("settings.showMusicLyrics"), 4);
}

TEST(IslandSettingsAssign, LanguageWritesTheSystemLanguageList)
{
    SettingsHarness h;
    // Records from after construction, so the language list written while loading is not in the
    // expected sequence.
    const QStringList &writes = h.recordWrites();
    h.settings->general().setLanguage(IslandLanguage::english);
    EXPECT_EQ(h.defaults->stringValue("settings.language"), "english");
    EXPECT_EQ(h.defaults->stringArrayValue("AppleLanguages"), QStringList{"en"});
    h.settings->general().setLanguage(IslandLanguage::chinese);
    EXPECT_EQ(h.defaults->stringArrayValue("AppleLanguages"), QStringList{"zh-Hans"});
    // Each assignment writes the setting first and the list derived from it second.
    EXPECT_EQ(writes, (QStringList{"settings.language", "AppleLanguages", "settings.language", "AppleLanguages"}));
}

TEST(IslandSettingsAssign, SpringFollowsOpenSpeedAndBounceLevel)
{
    SettingsHarness h;
    // The bounce level selects only the damping; a livelier level has a lower fraction.
    const std::pair<IslandBounceLevel, double> levels[] = {
        {IslandBounceLevel::subtle, 0.97}, {IslandBounceLevel::standard, 0.91}, {IslandBounceLevel::lively, 0.86}};
    // A speed other than the default 0.59, so that the response below is seen to come from the
    // setting and not from a constant.
    h.settings->island().setOpenSpeed(0.7);
    for (const auto &[level, damping] : levels) {
        h.settings->island().setBounceLevel(level);
        const SpringParameters spring = h.settings->island().springAnimation();
        // The response is the open speed itself and stays the same through all three levels, as
        // does the fixed blend of 0.06.
        EXPECT_DOUBLE_EQ(spring.response, 0.7);
        EXPECT_DOUBLE_EQ(spring.dampingFraction, damping);
        EXPECT_DOUBLE_EQ(spring.blendDuration, 0.06);
    }
}

TEST(IslandSettingsAssign, ValuesSurviveARestart)
{
    SettingsHarness h;
    FileDataLocation location;
    // The path has characters outside ASCII, so the trip through the file also covers how the url
    // and the bookmark bytes are encoded.
    location.url = QUrl::fromLocalFile(QStringLiteral("/home/u/文稿/Tarrowin/FileData"));
    location.bookmark = QByteArray("/home/u/文稿");
    location.usesDocumentsFolder = true;
    h.settings->home().setFileDataLocation(location);
    // This and the values below differ from the defaults, so one that was not written would show
    // up as its default after the restart.
    h.settings->home().setCompactLeftSideIcon(SettingsHomeSideIcon::lunar);
    h.settings->music().setDesktopLyricsLineCount(DesktopLyricsLineCount::three);
    h.settings->music().setCapsuleLyricsWidth(480.5);
    h.settings->general().setLanguage(IslandLanguage::english);
    h.settings->home().setModuleOrder({"mirror", "weather"});
    h.settings->island().setCloseSpeed(0.36); // migrated again at the next start
    h.restart();
    // Taken after restart(), which destroyed the earlier settings object.
    const IslandSettings &s = *h.settings;
    EXPECT_EQ(s.home().fileDataLocation(), location);
    EXPECT_EQ(s.home().compactLeftSideIcon(), SettingsHomeSideIcon::lunar);
    EXPECT_EQ(s.music().desktopLyricsLineCount(), DesktopLyricsLineCount::three);
    EXPECT_DOUBLE_EQ(s.music().capsuleLyricsWidth(), 480.5);
    EXPECT_EQ(s.general().language(), IslandLanguage::english);
    EXPECT_EQ(s.home().moduleOrder(), (QStringList{"mirror", "weather"}));
    EXPECT_DOUBLE_EQ(s.island().closeSpeed(), 0.5);
}

// ---- reset -----------------------------------------------------------------

TEST(IslandSettingsReset, RestoresTheGeneralGroupInOrderAndKeepsTheRest)
{
    SettingsHarness h;
    // Set before open() because the login status is read when the settings object is constructed.
    h.loginItems.setStatus(LoginItemService::Status::enabled);
    h.open(R"({"settings.closeDelay": 0.8, "settings.compactLeftSideIcon": "cpu", "settings.language": "english",
               "settings.openSpeed": 0.9, "settings.showMediaModule": true, "settings.foregroundHoldDuration": 1.7})");
    IslandSettings &s = *h.settings;
    // The rest is pointless if the switch is not on to begin with, as there would be nothing for
    // the reset to unregister.
    ASSERT_TRUE(s.general().launchAtLogin());
    // The width is not stored, so it is changed here by hand to give the reset something to
    // restore.
    s.island().setIslandWidth(640);

    // One list takes both store writes and signals, so that their order relative to each other can
    // be checked.
    QStringList events;
    QObject::connect(h.defaults.get(), &UserDefaults::valueChanged, &s,
                     [&](const QString &key) { events.append(key); });
    // Width and height never write a key, so their signals are the only trace they leave in the
    // list. The login signal is recorded to place it against its own write.
    QObject::connect(&s.island(), &IslandBehaviorSettings::islandWidthChanged, &s, [&] { events.append("islandWidth"); });
    QObject::connect(&s.island(), &IslandBehaviorSettings::islandHeightChanged, &s, [&] { events.append("islandHeight"); });
    QObject::connect(&s.general(), &GeneralSettings::launchAtLoginChanged, &s, [&] { events.append("launchAtLogin"); });

    s.resetGeneralSettings();

    // The order is part of the contract. The language write is followed at once by the list
    // derived from it, and the login change is announced before its key is written. Keys absent
    // from the file, such as the font, are written too: the reset stores the defaults instead of
    // removing entries.
    const QStringList expected{
        "settings.fontPreference",
        "settings.language",
        "AppleLanguages",
        "settings.hideMenuBar",
        "launchAtLogin",
        "settings.launchAtLogin",
        "settings.isIslandEnabled",
        "settings.showCustomCompactIcons",
        "islandWidth",
        "islandHeight",
        "settings.openSpeed",
        "settings.closeSpeed",
        "settings.bounceLevel",
        "settings.expansionMode",
        "settings.hoverExpansionDelay",
        "settings.showPinButton",
        "settings.foregroundAppLinkEnabled",
        "settings.foregroundAppPromptDisplayMode",
        "settings.foregroundHoldDuration",
        "settings.trackpadFeedbackMode",
        "settings.hideInFullscreen",
        "settings.preferredDisplayID",
        "settings.floatingHorizontalPosition",
        "settings.displayStrategy",
    };
    EXPECT_EQ(events, expected);
    // Switching off has to go through the service once, not merely change the flag in the
    // settings.
    EXPECT_EQ(h.loginItems.calls, QStringList{"unregister"});
    EXPECT_FALSE(s.general().launchAtLogin());
    EXPECT_EQ(h.defaults->boolValue("settings.launchAtLogin"), false);
    EXPECT_EQ(s.general().language(), IslandLanguage::chinese);
    EXPECT_DOUBLE_EQ(s.island().openSpeed(), 0.59);
    EXPECT_DOUBLE_EQ(s.general().foregroundHoldDuration(), 1.0);
    EXPECT_DOUBLE_EQ(s.island().islandWidth(), 900);
    // Outside the general group.
    EXPECT_DOUBLE_EQ(s.island().closeDelay(), 0.8);
    EXPECT_EQ(s.home().compactLeftSideIcon(), SettingsHomeSideIcon::cpu);
    EXPECT_TRUE(s.home().showMediaModule());
}

// ---- launch at login -------------------------------------------------------

TEST(IslandSettingsLaunchAtLogin, RegistersUnregistersAndReportsProblems)
{
    using Status = LoginItemService::Status;
    // "before" is the status when the settings are built, and "afterRegister" the one the fake
    // reports once registration went through. The second has no effect on the cases that disable.
    struct Case {
        const char *name;
        Status before;
        Status afterRegister;
        // When set, the service call fails with this error. The switch then keeps showing the
        // status from before the attempt: off after a failed enable, on after a failed disable.
        std::optional<LoginItemError> failure;
        bool enable;
        bool expectedLaunchAtLogin;
        std::optional<QString> expectedError;
        bool recordsDiagnostic;
    };
    // Its three parts appear again below: the message ends the text shown to the user, and the
    // diagnostic detail joins them as "QFileDevice (5): " followed by the message.
    const LoginItemError denied{"QFileDevice", 5, "权限不足"};
    const Case cases[] = {
        {"enable", Status::notRegistered, Status::enabled, std::nullopt, true, true, std::nullopt, false},
        {"disable", Status::enabled, Status::enabled, std::nullopt, false, false, std::nullopt, false},
        // The autostart folder has no approval step: a written entry that
        // still reads as off shows the switch off, with no message.
        {"written but off", Status::notRegistered, Status::notRegistered, std::nullopt, true, false, std::nullopt,
         false},
        {"enable fails", Status::notRegistered, Status::enabled, denied, true, false,
         QStringLiteral("无法更新开机启动设置：权限不足"), true},
        {"disable fails", Status::enabled, Status::enabled, denied, false, true,
         QStringLiteral("无法更新开机启动设置：权限不足"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsHarness h;
        h.loginItems.setStatus(c.before);
        // The harness was built before the status was set, so the settings are built again to read
        // it.
        h.open("{}");
        h.loginItems.setStatusAfterRegister(c.afterRegister);
        h.loginItems.setFailure(c.failure);
        // An old message is put in place before the spy exists, so the first recorded emission
        // belongs to the attempt itself.
        h.settings->general().setLaunchAtLoginError(QStringLiteral("earlier message"));
        QSignalSpy errors(&h.settings->general(), &GeneralSettings::launchAtLoginErrorChanged);
        AppDiagnosticStore &diagnostics = AppDiagnosticStore::shared();
        // The diagnostic store is shared by the whole process and may still hold an error from an
        // earlier case. Cases without a new record therefore compare with this snapshot instead of
        // expecting it to be empty.
        const auto before = diagnostics.lastError();

        h.settings->general().setLaunchAtLogin(c.enable);

        EXPECT_EQ(h.settings->general().launchAtLogin(), c.expectedLaunchAtLogin);
        EXPECT_EQ(h.defaults->boolValue("settings.launchAtLogin"), c.expectedLaunchAtLogin);
        EXPECT_EQ(h.settings->general().launchAtLoginError(), c.expectedError);
        // Guards the access to the first emission on the next line.
        ASSERT_GE(errors.count(), 1);
        // The old message has to vanish before the outcome is known, so a success leaves none
        // behind and a failure sets its own text afterwards.
        EXPECT_FALSE(errors.at(0).at(0).value<std::optional<QString>>().has_value()); // cleared first
        const auto after = diagnostics.lastError();
        if (c.recordsDiagnostic) {
            // Stops before the fields are read through an empty optional.
            ASSERT_TRUE(after.has_value());
            EXPECT_EQ(after->module, "通用设置");
            EXPECT_EQ(after->summary, "更新开机启动设置失败");
            EXPECT_EQ(after->detail, QStringLiteral("QFileDevice (5): 权限不足"));
        } else {
            // A success, or an entry that still reads as off, must add no diagnostic.
            EXPECT_EQ(after, before);
        }
    }
}
