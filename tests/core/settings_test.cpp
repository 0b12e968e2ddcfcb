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
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A settings object over its own defaults file on the virtual clock.
class SettingsHarness {
public:
    explicit SettingsHarness(const QByteArray &json = "{}") { open(json); }

    void open(const QByteArray &json)
    {
        settings.reset();
        defaults.reset();
        TestSupport::writeFile(path(), json);
        defaults = std::make_unique<UserDefaults>(path());
        settings = std::make_unique<IslandSettings>(*defaults, loginItems);
    }

    // Writes everything to disk and starts again from the same file.
    void restart()
    {
        settings.reset();
        defaults->flush();
        defaults.reset();
        defaults = std::make_unique<UserDefaults>(path());
        settings = std::make_unique<IslandSettings>(*defaults, loginItems);
    }

    QString path() const { return dir.path() + QStringLiteral("/defaults.json"); }
    QVariant stored(const char *key) const { return defaults->object(QLatin1String(key)); }

    // Every key written from now on, in order.
    QStringList &recordWrites()
    {
        QObject::connect(defaults.get(), &UserDefaults::valueChanged, defaults.get(),
                         [this](const QString &key) { writes.append(key); });
        return writes;
    }

    VirtualScheduler clock;
    QTemporaryDir dir;
    FakeLoginItemService loginItems;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<IslandSettings> settings;
    QStringList writes;
};

QList<double> doubles(const QSignalSpy &spy)
{
    QList<double> out;
    for (const auto &args : spy)
        out.append(args.at(0).toDouble());
    return out;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// ---- loading ---------------------------------------------------------------

TEST(IslandSettingsLoad, EmptyStoreGivesDefaultsAndWritesOnlyLanguageListAndLoginStatus)
{
    SettingsHarness h;
    const IslandSettings &s = *h.settings;

    EXPECT_EQ(s.fontPreference(), AppFontPreference::system);
    EXPECT_TRUE(s.isIslandEnabled());
    EXPECT_TRUE(s.showCustomCompactIcons());
    EXPECT_EQ(s.language(), IslandLanguage::chinese);
    EXPECT_FALSE(s.launchAtLogin());
    EXPECT_FALSE(s.launchAtLoginError().has_value());
    EXPECT_FALSE(s.hideMenuBar());
    EXPECT_TRUE(s.showPinButton());
    EXPECT_TRUE(s.hideInFullscreen());
    EXPECT_EQ(s.bounceLevel(), IslandBounceLevel::standard);
    EXPECT_EQ(s.expansionMode(), IslandExpansionMode::hover);
    EXPECT_DOUBLE_EQ(s.hoverExpansionDelay(), 0.42);
    EXPECT_FALSE(s.foregroundAppLinkEnabled());
    EXPECT_EQ(s.foregroundAppPromptDisplayMode(), ForegroundAppPromptDisplayMode::applicationName);
    EXPECT_DOUBLE_EQ(s.foregroundHoldDuration(), 1.0);
    EXPECT_EQ(s.trackpadFeedbackMode(), TrackpadFeedbackMode::single);
    EXPECT_EQ(s.preferredDisplayID(), QString());
    EXPECT_DOUBLE_EQ(s.floatingHorizontalPosition(), 0.5);
    EXPECT_EQ(s.displayStrategy(), IslandDisplayStrategy::main);
    EXPECT_TRUE(s.showWeatherModule());
    EXPECT_FALSE(s.showTodoModule());
    EXPECT_FALSE(s.showMediaModule());
    EXPECT_TRUE(s.showMusicTrackName());
    EXPECT_FALSE(s.showMusicLyrics());
    EXPECT_TRUE(s.allowAppleMusicAccess());
    EXPECT_FALSE(s.allowSpotifyAccess());
    EXPECT_FALSE(s.allowQQMusicAccess());
    EXPECT_FALSE(s.allowNetEaseMusicAccess());
    EXPECT_FALSE(s.showDesktopLyrics());
    EXPECT_EQ(s.lyricsPresentationMode(), LyricsPresentationMode::capsule);
    EXPECT_DOUBLE_EQ(s.capsuleLyricsWidth(), 460);
    EXPECT_DOUBLE_EQ(s.capsuleLyricsFontSize(), 11);
    EXPECT_DOUBLE_EQ(s.menuBarLyricsWidth(), 200);
    EXPECT_TRUE(s.menuBarLyricsShowsPlaybackControls());
    EXPECT_EQ(s.desktopLyricsPosition(), DesktopLyricsPosition::bottomLeft);
    EXPECT_FALSE(s.desktopLyricsInteractionEnabled());
    EXPECT_EQ(s.desktopLyricsColorMode(), DesktopLyricsColorMode::automatic);
    EXPECT_EQ(s.desktopLyricsLineCount(), DesktopLyricsLineCount::five);
    EXPECT_FALSE(s.showQuickAppsModule());
    EXPECT_EQ(s.quickAppsColumnCount(), QuickAppsColumnCount::two);
    EXPECT_FALSE(s.showShortcutsModule());
    EXPECT_TRUE(s.showImageCardModule());
    EXPECT_TRUE(s.showDeviceInfoModule());
    EXPECT_FALSE(s.showMirrorModule());
    EXPECT_EQ(s.imageCardPath(), QString());
    EXPECT_TRUE(s.imageCardBookmarkData().isEmpty());
    EXPECT_EQ(s.fileDataLocation(), FileDataLocation::defaultLocation());
    EXPECT_FALSE(s.quickAppsSettingsTrigger());
    EXPECT_FALSE(s.shortcutsSettingsTrigger());
    EXPECT_FALSE(s.clipboardSettingsTrigger());
    EXPECT_DOUBLE_EQ(s.openSpeed(), 0.59);
    EXPECT_DOUBLE_EQ(s.closeSpeed(), 0.59);
    EXPECT_DOUBLE_EQ(s.closeDelay(), 0);
    EXPECT_DOUBLE_EQ(s.islandWidth(), 900);
    EXPECT_DOUBLE_EQ(s.islandHeight(), 240);
    EXPECT_TRUE(s.moduleOrder().isEmpty());
    EXPECT_EQ(s.compactLeftSideIcon(), SettingsHomeSideIcon::weather);
    EXPECT_EQ(s.compactRightSideIcon(), SettingsHomeSideIcon::battery);
    EXPECT_EQ(s.expandedWidthLimit(), std::numeric_limits<double>::max());
    EXPECT_DOUBLE_EQ(s.expandedTopNotchHeight(), 0);

    EXPECT_EQ(sorted(h.defaults->keys()), (QStringList{"AppleLanguages", "settings.launchAtLogin"}));
    EXPECT_EQ(h.defaults->stringArrayValue("AppleLanguages"), QStringList{"zh-Hans"});
    EXPECT_EQ(h.defaults->boolValue("settings.launchAtLogin"), false);
}

TEST(IslandSettingsLoad, StoredValuesMistypedTextsLimitsAndMigrations)
{
    struct Case {
        const char *name;
        QByteArray json;
        std::function<void(const IslandSettings &, const UserDefaults &)> check;
    };
    using S = const IslandSettings &;
    using D = const UserDefaults &;
    const Case cases[] = {
        {"language english", R"({"settings.language": "english"})",
         [](S s, D d) {
             EXPECT_EQ(s.language(), IslandLanguage::english);
             EXPECT_EQ(d.stringArrayValue("AppleLanguages"), QStringList{"en"});
         }},
        {"language capitalised", R"({"settings.language": "English"})",
         [](S s, D d) {
             EXPECT_EQ(s.language(), IslandLanguage::chinese);
             EXPECT_EQ(d.stringArrayValue("AppleLanguages"), QStringList{"zh-Hans"});
         }},
        {"language number", R"({"settings.language": 1})",
         [](S s, D) { EXPECT_EQ(s.language(), IslandLanguage::chinese); }},
        {"expansion click", R"({"settings.expansionMode": "click"})",
         [](S s, D) { EXPECT_EQ(s.expansionMode(), IslandExpansionMode::click); }},
        {"expansion other", R"({"settings.expansionMode": "Click"})",
         [](S s, D) { EXPECT_EQ(s.expansionMode(), IslandExpansionMode::hover); }},
        {"font rounded", R"({"settings.fontPreference": "rounded"})",
         [](S s, D) { EXPECT_EQ(s.fontPreference(), AppFontPreference::rounded); }},
        {"prompt memory", R"({"settings.foregroundAppPromptDisplayMode": "memoryUsage"})",
         [](S s, D) { EXPECT_EQ(s.foregroundAppPromptDisplayMode(), ForegroundAppPromptDisplayMode::memoryUsage); }},
        {"bounce lively, unknown trackpad", R"({"settings.bounceLevel": "lively", "settings.trackpadFeedbackMode": "loud"})",
         [](S s, D) {
             EXPECT_EQ(s.bounceLevel(), IslandBounceLevel::lively);
             EXPECT_EQ(s.trackpadFeedbackMode(), TrackpadFeedbackMode::single);
         }},
        {"bool as text or number", R"({"settings.isIslandEnabled": "false", "settings.showPinButton": 0})",
         [](S s, D) {
             EXPECT_TRUE(s.isIslandEnabled());
             EXPECT_TRUE(s.showPinButton());
         }},
        {"number as text", R"({"settings.hoverExpansionDelay": "0.3", "settings.closeDelay": 1.5})",
         [](S s, D) {
             EXPECT_DOUBLE_EQ(s.hoverExpansionDelay(), 0.42);
             EXPECT_DOUBLE_EQ(s.closeDelay(), 1.5);
         }},
        {"only old capsule switch", R"({"settings.showMusicLyrics": true})",
         [](S s, D d) {
             EXPECT_TRUE(s.showDesktopLyrics());
             EXPECT_EQ(s.lyricsPresentationMode(), LyricsPresentationMode::capsule);
             EXPECT_TRUE(s.showMusicLyrics());
             EXPECT_FALSE(d.contains("settings.showDesktopLyrics"));
         }},
        {"only desktop switch", R"({"settings.showDesktopLyrics": true})",
         [](S s, D d) {
             EXPECT_EQ(s.lyricsPresentationMode(), LyricsPresentationMode::desktop);
             EXPECT_FALSE(s.showMusicLyrics());
             EXPECT_FALSE(d.contains("settings.showMusicLyrics"));
         }},
        {"both switches", R"({"settings.showDesktopLyrics": true, "settings.showMusicLyrics": true})",
         [](S s, D d) {
             EXPECT_EQ(s.lyricsPresentationMode(), LyricsPresentationMode::desktop);
             EXPECT_FALSE(s.showMusicLyrics());
             EXPECT_EQ(d.boolValue("settings.showMusicLyrics"), false);
         }},
        {"desktop off, capsule on", R"({"settings.showDesktopLyrics": false, "settings.showMusicLyrics": true})",
         [](S s, D) {
             EXPECT_TRUE(s.showDesktopLyrics());
             EXPECT_EQ(s.lyricsPresentationMode(), LyricsPresentationMode::capsule);
         }},
        {"mode stored", R"({"settings.showDesktopLyrics": true, "settings.lyricsPresentationMode": "menuBar"})",
         [](S s, D) { EXPECT_EQ(s.lyricsPresentationMode(), LyricsPresentationMode::menuBar); }},
        {"open speed 0.36", R"({"settings.openSpeed": 0.36, "settings.closeSpeed": 0.36005})",
         [](S s, D d) {
             EXPECT_DOUBLE_EQ(s.openSpeed(), 0.5);
             EXPECT_DOUBLE_EQ(s.closeSpeed(), 0.5);
             EXPECT_EQ(d.doubleValue("settings.openSpeed"), 0.36);
         }},
        {"open speed 0.361", R"({"settings.openSpeed": 0.361, "settings.closeSpeed": 0.8})",
         [](S s, D) {
             EXPECT_DOUBLE_EQ(s.openSpeed(), 0.361);
             EXPECT_DOUBLE_EQ(s.closeSpeed(), 0.8);
         }},
        {"capsule width too wide", R"({"settings.capsuleLyricsWidth": 1000, "settings.capsuleLyricsFontSize": 9})",
         [](S s, D d) {
             EXPECT_DOUBLE_EQ(s.capsuleLyricsWidth(), 650);
             EXPECT_DOUBLE_EQ(s.capsuleLyricsFontSize(), 10);
             EXPECT_EQ(d.integerValue("settings.capsuleLyricsWidth"), 1000);
         }},
        {"capsule in range", R"({"settings.capsuleLyricsWidth": 512.5, "settings.capsuleLyricsFontSize": 14})",
         [](S s, D) {
             EXPECT_DOUBLE_EQ(s.capsuleLyricsWidth(), 512.5);
             EXPECT_DOUBLE_EQ(s.capsuleLyricsFontSize(), 13);
         }},
        {"menu bar width", R"({"settings.menuBarLyricsWidth": 50})",
         [](S s, D) { EXPECT_DOUBLE_EQ(s.menuBarLyricsWidth(), 100); }},
        {"menu bar width in range", R"({"settings.menuBarLyricsWidth": 150})",
         [](S s, D) { EXPECT_DOUBLE_EQ(s.menuBarLyricsWidth(), 150); }},
        {"hold and position limits", R"({"settings.foregroundHoldDuration": 0.2, "settings.floatingHorizontalPosition": -3})",
         [](S s, D) {
             EXPECT_DOUBLE_EQ(s.foregroundHoldDuration(), 0.5);
             EXPECT_DOUBLE_EQ(s.floatingHorizontalPosition(), 0);
         }},
        {"hold and position upper", R"({"settings.foregroundHoldDuration": 7, "settings.floatingHorizontalPosition": 1.5})",
         [](S s, D) {
             EXPECT_DOUBLE_EQ(s.foregroundHoldDuration(), 2.0);
             EXPECT_DOUBLE_EQ(s.floatingHorizontalPosition(), 1);
         }},
        {"unsupported side icons", R"({"settings.compactLeftSideIcon": "mute", "settings.compactRightSideIcon": "calendar"})",
         [](S s, D) {
             EXPECT_EQ(s.compactLeftSideIcon(), SettingsHomeSideIcon::weather);
             EXPECT_EQ(s.compactRightSideIcon(), SettingsHomeSideIcon::battery);
         }},
        {"none and other icons", R"({"settings.compactLeftSideIcon": "none", "settings.compactRightSideIcon": "cpu"})",
         [](S s, D) {
             EXPECT_EQ(s.compactLeftSideIcon(), SettingsHomeSideIcon::none);
             EXPECT_EQ(s.compactRightSideIcon(), SettingsHomeSideIcon::cpu);
         }},
        {"unknown side icons", R"({"settings.compactLeftSideIcon": "Clock", "settings.compactRightSideIcon": 3})",
         [](S s, D) {
             EXPECT_EQ(s.compactLeftSideIcon(), SettingsHomeSideIcon::weather);
             EXPECT_EQ(s.compactRightSideIcon(), SettingsHomeSideIcon::battery);
         }},
        {"columns as text", R"({"settings.quickAppsColumnCount": "3", "settings.desktopLyricsLineCount": 4})",
         [](S s, D) {
             EXPECT_EQ(s.quickAppsColumnCount(), QuickAppsColumnCount::two);
             EXPECT_EQ(s.desktopLyricsLineCount(), DesktopLyricsLineCount::five);
         }},
        {"columns and lines", R"({"settings.quickAppsColumnCount": 3, "settings.desktopLyricsLineCount": 3})",
         [](S s, D) {
             EXPECT_EQ(s.quickAppsColumnCount(), QuickAppsColumnCount::three);
             EXPECT_EQ(s.desktopLyricsLineCount(), DesktopLyricsLineCount::three);
         }},
        {"module order kept as read", R"({"settings.moduleOrder": ["media", "bogus", "weather"]})",
         [](S s, D) { EXPECT_EQ(s.moduleOrder(), (QStringList{"media", "bogus", "weather"})); }},
        {"module order mistyped", R"({"settings.moduleOrder": ["media", 2]})",
         [](S s, D) { EXPECT_TRUE(s.moduleOrder().isEmpty()); }},
        {"image card", R"({"settings.imageCardPath": "/home/u/pic.png", "settings.imageCardBookmarkData": {"$data": "AAEC"}})",
         [](S s, D) {
             EXPECT_EQ(s.imageCardPath(), "/home/u/pic.png");
             EXPECT_EQ(s.imageCardBookmarkData(), QByteArray("\x00\x01\x02", 3));
         }},
        {"shelf folder", R"({"settings.fileDataLocation": {"url": "file:///srv/shelf", "usesDocumentsFolder": false, "bookmark": {"$data": "L3Nydi9zaGVsZg=="}}})",
         [](S s, D) {
             EXPECT_EQ(s.fileDataLocation().url, QUrl::fromLocalFile("/srv/shelf"));
             EXPECT_TRUE(s.fileDataLocation().hasAuthorization());
             EXPECT_EQ(s.fileDataLocation().bookmark, QByteArray("/srv/shelf"));
         }},
        {"shelf folder undecodable", R"({"settings.fileDataLocation": {"url": "file:///srv/shelf"}})",
         [](S s, D d) {
             EXPECT_EQ(s.fileDataLocation(), FileDataLocation::defaultLocation());
             EXPECT_TRUE(d.contains("settings.fileDataLocation"));
         }},
        {"obsolete keys removed", R"({"settings.islandWidth": 500, "settings.islandHeight": 90, "settings.hideDock": true})",
         [](S s, D d) {
             EXPECT_DOUBLE_EQ(s.islandWidth(), 900);
             EXPECT_DOUBLE_EQ(s.islandHeight(), 240);
             EXPECT_FALSE(d.contains("settings.islandWidth"));
             EXPECT_FALSE(d.contains("settings.islandHeight"));
             EXPECT_FALSE(d.contains("settings.hideDock"));
         }},
        {"login key never read", R"({"settings.launchAtLogin": true})",
         [](S s, D d) {
             EXPECT_FALSE(s.launchAtLogin());
             EXPECT_EQ(d.boolValue("settings.launchAtLogin"), false);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsHarness h(c.json);
        c.check(*h.settings, *h.defaults);
    }
}

// Values that cannot come from the file but can sit in the store in memory.
TEST(IslandSettingsLoad, NonFiniteNumbersLoadAsDefaults)
{
    VirtualScheduler clock;
    QTemporaryDir dir;
    FakeLoginItemService loginItems;
    UserDefaults defaults(dir.path() + QStringLiteral("/d.json"));
    for (const char *key : {"settings.hoverExpansionDelay", "settings.openSpeed", "settings.closeSpeed",
                            "settings.closeDelay", "settings.foregroundHoldDuration", "settings.menuBarLyricsWidth",
                            "settings.capsuleLyricsWidth", "settings.capsuleLyricsFontSize",
                            "settings.floatingHorizontalPosition"})
        defaults.setObject(QLatin1String(key), kNaN);
    const IslandSettings s(defaults, loginItems);
    EXPECT_DOUBLE_EQ(s.hoverExpansionDelay(), 0.42);
    EXPECT_DOUBLE_EQ(s.openSpeed(), 0.59);
    EXPECT_DOUBLE_EQ(s.closeSpeed(), 0.59);
    EXPECT_DOUBLE_EQ(s.closeDelay(), 0);
    EXPECT_DOUBLE_EQ(s.foregroundHoldDuration(), 1.0);
    EXPECT_DOUBLE_EQ(s.menuBarLyricsWidth(), 200);
    EXPECT_DOUBLE_EQ(s.capsuleLyricsWidth(), 460);
    EXPECT_DOUBLE_EQ(s.capsuleLyricsFontSize(), 11);
    EXPECT_DOUBLE_EQ(s.floatingHorizontalPosition(), 0);

    defaults.setObject(QStringLiteral("settings.openSpeed"), kInf);
    defaults.setObject(QStringLiteral("settings.capsuleLyricsWidth"), -kInf);
    const IslandSettings again(defaults, loginItems);
    EXPECT_DOUBLE_EQ(again.openSpeed(), 0.59);
    EXPECT_DOUBLE_EQ(again.capsuleLyricsWidth(), 460);
}

// ---- assignments -----------------------------------------------------------

TEST(IslandSettingsAssign, EveryAssignmentPublishesAndWritesItsStoredForm)
{
    struct Case {
        const char *key;
        std::function<void(IslandSettings &)> assign;
        QVariant stored;
    };
    FileDataLocation custom;
    custom.url = QUrl::fromLocalFile("/srv/files");
    custom.bookmark = QByteArray("/srv/files");
    custom.relativeSubpath = QStringLiteral("FileData");
    const Case cases[] = {
        {"settings.fontPreference", [](IslandSettings &s) { s.setFontPreference(AppFontPreference::rounded); }, "rounded"},
        {"settings.bounceLevel", [](IslandSettings &s) { s.setBounceLevel(IslandBounceLevel::subtle); }, "subtle"},
        {"settings.displayStrategy", [](IslandSettings &s) { s.setDisplayStrategy(IslandDisplayStrategy::builtIn); }, "builtIn"},
        {"settings.desktopLyricsPosition",
         [](IslandSettings &s) { s.setDesktopLyricsPosition(DesktopLyricsPosition::topCenter); }, "topCenter"},
        {"settings.desktopLyricsColorMode",
         [](IslandSettings &s) { s.setDesktopLyricsColorMode(DesktopLyricsColorMode::darkText); }, "darkText"},
        {"settings.desktopLyricsLineCount",
         [](IslandSettings &s) { s.setDesktopLyricsLineCount(DesktopLyricsLineCount::three); }, qlonglong(3)},
        {"settings.quickAppsColumnCount",
         [](IslandSettings &s) { s.setQuickAppsColumnCount(QuickAppsColumnCount::three); }, qlonglong(3)},
        {"settings.hideMenuBar", [](IslandSettings &s) { s.setHideMenuBar(false); }, false},
        {"settings.showMirrorModule", [](IslandSettings &s) { s.setShowMirrorModule(true); }, true},
        {"settings.closeDelay", [](IslandSettings &s) { s.setCloseDelay(0.25); }, 0.25},
        {"settings.floatingHorizontalPosition", [](IslandSettings &s) { s.setFloatingHorizontalPosition(0.3); }, 0.3},
        {"settings.preferredDisplayID", [](IslandSettings &s) { s.setPreferredDisplayID("ABC-1"); }, "ABC-1"},
        {"settings.imageCardBookmarkData", [](IslandSettings &s) { s.setImageCardBookmarkData("xy"); }, QByteArray("xy")},
        {"settings.moduleOrder", [](IslandSettings &s) { s.setModuleOrder({"todo", "zzz"}); },
         QVariantList{"todo", "zzz"}},
        {"settings.compactRightSideIcon",
         [](IslandSettings &s) { s.setCompactRightSideIcon(SettingsHomeSideIcon::yearProgress); }, "yearProgress"},
        {"settings.fileDataLocation", [custom](IslandSettings &s) { s.setFileDataLocation(custom); },
         QVariantMap{{"url", "file:///srv/files"},
                     {"bookmark", QByteArray("/srv/files")},
                     {"usesDocumentsFolder", false},
                     {"relativeSubpath", "FileData"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        SettingsHarness h;
        QSignalSpy changed(h.settings.get(), &IslandSettings::changed);
        const QStringList &writes = h.recordWrites();
        c.assign(*h.settings);
        c.assign(*h.settings); // unchanged: published and written again
        EXPECT_EQ(changed.count(), 2);
        EXPECT_EQ(writes, (QStringList{c.key, c.key}));
        EXPECT_EQ(h.stored(c.key), c.stored);
    }
}

TEST(IslandSettingsAssign, RuntimePropertiesPublishWithoutWriting)
{
    SettingsHarness h;
    const QStringList &writes = h.recordWrites();
    QSignalSpy width(h.settings.get(), &IslandSettings::expandedWidthLimitChanged);
    QSignalSpy trigger(h.settings.get(), &IslandSettings::quickAppsSettingsTriggerChanged);
    h.settings->setExpandedWidthLimit(1200);
    h.settings->setExpandedWidthLimit(1200);
    h.settings->setQuickAppsSettingsTrigger(false);
    h.settings->setQuickAppsSettingsTrigger(true);
    h.settings->setIslandWidth(700);
    h.settings->setExpandedTopNotchHeight(32);
    h.settings->setLaunchAtLoginError(QStringLiteral("x"));
    EXPECT_EQ(width.count(), 2);
    ASSERT_EQ(trigger.count(), 2);
    EXPECT_TRUE(trigger.at(1).at(0).toBool());
    EXPECT_TRUE(writes.isEmpty());
}

TEST(IslandSettingsAssign, LimitedSettingsSettleAndStoreTheLimit)
{
    struct Case {
        const char *name;
        const char *key;
        void (IslandSettings::*setter)(double);
        void (IslandSettings::*signal)(double);
        double assigned;
        QList<double> published; // NaN compares by isnan
        double stored;
        int writes;
    };
    const Case cases[] = {
        {"capsule width above", "settings.capsuleLyricsWidth", &IslandSettings::setCapsuleLyricsWidth,
         &IslandSettings::capsuleLyricsWidthChanged, 700, {700, 650}, 650, 2},
        {"capsule width below", "settings.capsuleLyricsWidth", &IslandSettings::setCapsuleLyricsWidth,
         &IslandSettings::capsuleLyricsWidthChanged, 400, {400}, 400, 1},
        {"capsule width inside", "settings.capsuleLyricsWidth", &IslandSettings::setCapsuleLyricsWidth,
         &IslandSettings::capsuleLyricsWidthChanged, 500, {500}, 500, 1},
        {"capsule width NaN", "settings.capsuleLyricsWidth", &IslandSettings::setCapsuleLyricsWidth,
         &IslandSettings::capsuleLyricsWidthChanged, kNaN, {kNaN, 460}, 460, 2},
        {"capsule width infinite", "settings.capsuleLyricsWidth", &IslandSettings::setCapsuleLyricsWidth,
         &IslandSettings::capsuleLyricsWidthChanged, kInf, {kInf, 460}, 460, 2},
        {"capsule font NaN", "settings.capsuleLyricsFontSize", &IslandSettings::setCapsuleLyricsFontSize,
         &IslandSettings::capsuleLyricsFontSizeChanged, kNaN, {kNaN, 11}, 11, 2},
        {"capsule font small", "settings.capsuleLyricsFontSize", &IslandSettings::setCapsuleLyricsFontSize,
         &IslandSettings::capsuleLyricsFontSizeChanged, 8, {8, 10}, 10, 2},
        {"hold short", "settings.foregroundHoldDuration", &IslandSettings::setForegroundHoldDuration,
         &IslandSettings::foregroundHoldDurationChanged, 0.2, {0.2, 0.5}, 0.5, 1},
        {"hold at upper bound", "settings.foregroundHoldDuration", &IslandSettings::setForegroundHoldDuration,
         &IslandSettings::foregroundHoldDurationChanged, 2.0, {2.0}, 2.0, 1},
        {"hold NaN", "settings.foregroundHoldDuration", &IslandSettings::setForegroundHoldDuration,
         &IslandSettings::foregroundHoldDurationChanged, kNaN, {1.0}, 1.0, 1},
        {"hold infinite", "settings.foregroundHoldDuration", &IslandSettings::setForegroundHoldDuration,
         &IslandSettings::foregroundHoldDurationChanged, -kInf, {1.0}, 1.0, 1},
        {"menu bar wide", "settings.menuBarLyricsWidth", &IslandSettings::setMenuBarLyricsWidth,
         &IslandSettings::menuBarLyricsWidthChanged, 300, {300, 200}, 200, 1},
        {"menu bar NaN", "settings.menuBarLyricsWidth", &IslandSettings::setMenuBarLyricsWidth,
         &IslandSettings::menuBarLyricsWidthChanged, kNaN, {200}, 200, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsHarness h;
        QSignalSpy spy(h.settings.get(), c.signal);
        const QStringList &writes = h.recordWrites();
        (h.settings.get()->*c.setter)(c.assigned);
        const QList<double> seen = doubles(spy);
        ASSERT_EQ(seen.size(), c.published.size());
        for (int i = 0; i < seen.size(); ++i) {
            if (std::isnan(c.published[i]))
                EXPECT_TRUE(std::isnan(seen[i]));
            else
                EXPECT_DOUBLE_EQ(seen[i], c.published[i]);
        }
        EXPECT_EQ(h.defaults->doubleValue(QLatin1String(c.key)), c.stored);
        EXPECT_EQ(writes.count(QLatin1String(c.key)), c.writes);
    }
}

TEST(IslandSettingsAssign, CapsuleLyricsSwitchFollowsDesktopSwitchAndMode)
{
    SettingsHarness h;
    IslandSettings &s = *h.settings;
    QSignalSpy music(&s, &IslandSettings::showMusicLyricsChanged);
    const QStringList &writes = h.recordWrites();

    s.setLyricsPresentationMode(LyricsPresentationMode::desktop);
    s.setShowDesktopLyrics(true);
    EXPECT_FALSE(s.showMusicLyrics());
    EXPECT_EQ(music.count(), 0);

    s.setLyricsPresentationMode(LyricsPresentationMode::capsule);
    EXPECT_TRUE(s.showMusicLyrics());
    EXPECT_EQ(h.defaults->boolValue("settings.showMusicLyrics"), true);

    s.setLyricsPresentationMode(LyricsPresentationMode::capsule); // no change: no second write
    s.setShowDesktopLyrics(false);
    EXPECT_FALSE(s.showMusicLyrics());
    EXPECT_EQ(h.defaults->boolValue("settings.showMusicLyrics"), false);

    s.setShowDesktopLyrics(true);
    s.setLyricsPresentationMode(LyricsPresentationMode::menuBar);
    EXPECT_FALSE(s.showMusicLyrics());
    EXPECT_EQ(music.count(), 4);
    EXPECT_EQ(writes.count("settings.showMusicLyrics"), 4);
}

TEST(IslandSettingsAssign, LanguageWritesTheSystemLanguageList)
{
    SettingsHarness h;
    const QStringList &writes = h.recordWrites();
    h.settings->setLanguage(IslandLanguage::english);
    EXPECT_EQ(h.defaults->stringValue("settings.language"), "english");
    EXPECT_EQ(h.defaults->stringArrayValue("AppleLanguages"), QStringList{"en"});
    h.settings->setLanguage(IslandLanguage::chinese);
    EXPECT_EQ(h.defaults->stringArrayValue("AppleLanguages"), QStringList{"zh-Hans"});
    EXPECT_EQ(writes, (QStringList{"settings.language", "AppleLanguages", "settings.language", "AppleLanguages"}));
}

TEST(IslandSettingsAssign, SpringFollowsOpenSpeedAndBounceLevel)
{
    SettingsHarness h;
    const std::pair<IslandBounceLevel, double> levels[] = {
        {IslandBounceLevel::subtle, 0.97}, {IslandBounceLevel::standard, 0.91}, {IslandBounceLevel::lively, 0.86}};
    h.settings->setOpenSpeed(0.7);
    for (const auto &[level, damping] : levels) {
        h.settings->setBounceLevel(level);
        const SpringParameters spring = h.settings->springAnimation();
        EXPECT_DOUBLE_EQ(spring.response, 0.7);
        EXPECT_DOUBLE_EQ(spring.dampingFraction, damping);
        EXPECT_DOUBLE_EQ(spring.blendDuration, 0.06);
    }
}

TEST(IslandSettingsAssign, ValuesSurviveARestart)
{
    SettingsHarness h;
    FileDataLocation location;
    location.url = QUrl::fromLocalFile(QStringLiteral("/home/u/文稿/Tarrowin/FileData"));
    location.bookmark = QByteArray("/home/u/文稿");
    location.usesDocumentsFolder = true;
    h.settings->setFileDataLocation(location);
    h.settings->setCompactLeftSideIcon(SettingsHomeSideIcon::lunar);
    h.settings->setDesktopLyricsLineCount(DesktopLyricsLineCount::three);
    h.settings->setCapsuleLyricsWidth(480.5);
    h.settings->setLanguage(IslandLanguage::english);
    h.settings->setModuleOrder({"mirror", "weather"});
    h.settings->setCloseSpeed(0.36); // migrated again at the next start
    h.restart();
    const IslandSettings &s = *h.settings;
    EXPECT_EQ(s.fileDataLocation(), location);
    EXPECT_EQ(s.compactLeftSideIcon(), SettingsHomeSideIcon::lunar);
    EXPECT_EQ(s.desktopLyricsLineCount(), DesktopLyricsLineCount::three);
    EXPECT_DOUBLE_EQ(s.capsuleLyricsWidth(), 480.5);
    EXPECT_EQ(s.language(), IslandLanguage::english);
    EXPECT_EQ(s.moduleOrder(), (QStringList{"mirror", "weather"}));
    EXPECT_DOUBLE_EQ(s.closeSpeed(), 0.5);
}

// ---- reset -----------------------------------------------------------------

TEST(IslandSettingsReset, RestoresTheGeneralGroupInOrderAndKeepsTheRest)
{
    SettingsHarness h;
    h.loginItems.setStatus(LoginItemService::Status::enabled);
    h.open(R"({"settings.closeDelay": 0.8, "settings.compactLeftSideIcon": "cpu", "settings.language": "english",
               "settings.openSpeed": 0.9, "settings.showMediaModule": true, "settings.foregroundHoldDuration": 1.7})");
    IslandSettings &s = *h.settings;
    ASSERT_TRUE(s.launchAtLogin());
    s.setIslandWidth(640);

    QStringList events;
    QObject::connect(h.defaults.get(), &UserDefaults::valueChanged, &s,
                     [&](const QString &key) { events.append(key); });
    QObject::connect(&s, &IslandSettings::islandWidthChanged, &s, [&] { events.append("islandWidth"); });
    QObject::connect(&s, &IslandSettings::islandHeightChanged, &s, [&] { events.append("islandHeight"); });
    QObject::connect(&s, &IslandSettings::launchAtLoginChanged, &s, [&] { events.append("launchAtLogin"); });

    s.resetGeneralSettings();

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
    EXPECT_EQ(h.loginItems.calls, QStringList{"unregister"});
    EXPECT_FALSE(s.launchAtLogin());
    EXPECT_EQ(h.defaults->boolValue("settings.launchAtLogin"), false);
    EXPECT_EQ(s.language(), IslandLanguage::chinese);
    EXPECT_DOUBLE_EQ(s.openSpeed(), 0.59);
    EXPECT_DOUBLE_EQ(s.foregroundHoldDuration(), 1.0);
    EXPECT_DOUBLE_EQ(s.islandWidth(), 900);
    // Outside the general group.
    EXPECT_DOUBLE_EQ(s.closeDelay(), 0.8);
    EXPECT_EQ(s.compactLeftSideIcon(), SettingsHomeSideIcon::cpu);
    EXPECT_TRUE(s.showMediaModule());
}

// ---- launch at login -------------------------------------------------------

TEST(IslandSettingsLaunchAtLogin, RegistersUnregistersAndReportsProblems)
{
    using Status = LoginItemService::Status;
    struct Case {
        const char *name;
        Status before;
        Status afterRegister;
        std::optional<LoginItemError> failure;
        bool enable;
        bool expectedLaunchAtLogin;
        std::optional<QString> expectedError;
        bool recordsDiagnostic;
    };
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
        h.open("{}");
        h.loginItems.setStatusAfterRegister(c.afterRegister);
        h.loginItems.setFailure(c.failure);
        h.settings->setLaunchAtLoginError(QStringLiteral("earlier message"));
        QSignalSpy errors(h.settings.get(), &IslandSettings::launchAtLoginErrorChanged);
        AppDiagnosticStore &diagnostics = AppDiagnosticStore::shared();
        const auto before = diagnostics.lastError();

        h.settings->setLaunchAtLogin(c.enable);

        EXPECT_EQ(h.settings->launchAtLogin(), c.expectedLaunchAtLogin);
        EXPECT_EQ(h.defaults->boolValue("settings.launchAtLogin"), c.expectedLaunchAtLogin);
        EXPECT_EQ(h.settings->launchAtLoginError(), c.expectedError);
        ASSERT_GE(errors.count(), 1);
        EXPECT_FALSE(errors.at(0).at(0).value<std::optional<QString>>().has_value()); // cleared first
        const auto after = diagnostics.lastError();
        if (c.recordsDiagnostic) {
            ASSERT_TRUE(after.has_value());
            EXPECT_EQ(after->module, "通用设置");
            EXPECT_EQ(after->summary, "更新开机启动设置失败");
            EXPECT_EQ(after->detail, QStringLiteral("QFileDevice (5): 权限不足"));
        } else {
            EXPECT_EQ(after, before);
        }
    }
}
