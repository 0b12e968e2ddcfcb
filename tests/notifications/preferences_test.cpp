/*
 * Exercises the stored notification settings from the JSON document up to the view model that
 * loads and edits them. The first tests encode and decode plain settings values; the later ones
 * use ModelFixture, where a model and a coordinator share one defaults store and one presenter. A
 * stored document has to be put into the defaults before make(), so that the new model finds it.
 * Counting valueChanged signals tells how often an edit reached the store, and a virtual clock
 * moves the preview's timing.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/AppIdentity.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "notifications/InAppNotificationWindowController.h"
#include "notifications/NotificationCoordinator.h"
#include "notifications/NotificationPreferences.h"
#include "notifications/NotificationSettingsViewModel.h"
#include "platform/testing/FakeIslandPanelWindow.h"

namespace {
// Taken from the model's own constant, so that the tests seed and read the very entry the model
// uses.
const QString key = QString::fromLatin1(NotificationSettingsViewModel::storageKey);

// Options are offered as ordered lists but stored as sets; converting drops the order, so the two
// can be compared.
QSet<QString> setOf(const QStringList &list)
{
    return QSet<QString>(list.cbegin(), list.cend());
}

// A model wired to a coordinator and presenter of its own.
struct ModelFixture {
    // Declared first because defaults opens a file inside it; members are destroyed in reverse, so
    // the directory is removed last.
    QTemporaryDir dir;
    // Handed to nobody, yet advancing it moves the model's timers. It stands before the objects
    // that use it and so outlives them.
    VirtualScheduler clock;
    UserDefaults defaults{dir.filePath("defaults.json")};
    // Banners go to fake windows with an empty screen layout, so presenting needs no real panel or
    // screen.
    InAppNotificationWindowController presenter{[] { return std::make_unique<FakeIslandPanelWindow>(); },
                                                [] { return InAppNotificationWindowController::ScreenLayout{}; }};
    std::unique_ptr<NotificationSettingsViewModel> model;
    // Declared after the model and therefore destroyed before it, while the settings pointer it
    // was given still points to a live object.
    std::unique_ptr<NotificationCoordinator> coordinator;

    // Kept apart from construction so that a test can seed the defaults or attach a spy first. The
    // model comes before the coordinator, which takes its pointer, and learns of the coordinator
    // last.
    void make()
    {
        model = std::make_unique<NotificationSettingsViewModel>(defaults, presenter);
        NotificationCoordinator::Services services;
        services.settings = model.get();
        services.presenter = &presenter;
        services.defaults = &defaults;
        services.makeNetworkMonitor = [] { return std::unique_ptr<NetworkStatusMonitor>(); };
        coordinator = std::make_unique<NotificationCoordinator>(services);
        model->setCoordinator(coordinator.get());
    }
};
} // namespace

// A default value has both weather sets filled with the complete option lists, while the device
// and daily care masters start off.
TEST(NotificationPreferences, DefaultsAndOptionLists)
{
    const PersistedNotificationSettings s;
    EXPECT_TRUE(s.weather.isEnabled);
    EXPECT_EQ(s.weather.severeWeatherTypes, setOf(NotificationOptions::severeWeatherOptions()));
    EXPECT_EQ(s.weather.rainTriggers, setOf(NotificationOptions::rainTriggerOptions()));
    EXPECT_FALSE(s.device.isEnabled);
    // The single alerts are on although their master is off, so switching the master on finds them
    // already chosen.
    EXPECT_TRUE(s.device.lowBatteryEnabled && s.device.fullChargeReminderEnabled && s.device.performanceAlertEnabled
                && s.device.storageAlertEnabled && s.device.networkStatusAlertEnabled);
    EXPECT_FALSE(s.dailyCare.isEnabled);
    EXPECT_TRUE(s.dailyCare.sleepReminderEnabled);
    EXPECT_EQ(s.dailyCare.weekendTargetSleepTime, "00:30");

    // List equality covers the order too, which matters because sliders and pickers address an
    // option by its index. The times end with 23:30 and then 00:30: they follow the evening, not
    // the clock value.
    const struct {
        const QStringList &list;
        QStringList expected;
    } lists[] = {
        {NotificationOptions::weatherCheckFrequencies(), {"30 分钟", "60 分钟", "120 分钟"}},
        {NotificationOptions::weatherCooldowns(), {"1 小时", "2 小时", "6 小时", "12 小时"}},
        {NotificationOptions::rainProbabilityOptions(), {"15%", "30%", "60%", "80%"}},
        {NotificationOptions::lowBatteryThresholds(), {"10%", "20%", "30%", "35%", "40%"}},
        {NotificationOptions::fullChargeThresholds(), {"80%", "90%", "95%"}},
        {NotificationOptions::performanceThresholds(), {"60%", "70%", "80%", "90%", "95%"}},
        {NotificationOptions::storageThresholds(), {"10 GB", "20 GB", "30 GB", "50 GB", "100 GB"}},
        {NotificationOptions::careIntervals(), {"30 分钟", "45 分钟", "60 分钟", "90 分钟", "120 分钟"}},
        {NotificationOptions::waterGoals(), {"4 杯", "6 杯", "8 杯", "10 杯", "12 杯"}},
        {NotificationOptions::timeOptions(),
         {"06:00", "07:00", "08:00", "09:00", "18:00", "22:00", "23:00", "23:30", "00:30"}},
        {NotificationOptions::preSleepOptions(), {"提前 15 分钟", "提前 30 分钟", "提前 45 分钟", "提前 60 分钟"}},
    };
    for (const auto &row : lists)
        EXPECT_EQ(row.list, row.expected);
    EXPECT_EQ(NotificationOptions::severeWeatherOptions().size(), 6);
    EXPECT_EQ(NotificationOptions::rainTriggerOptions().size(), 3);
}

TEST(NotificationPreferences, RoundTripKeepsUnofferedTextsAndCollapsesDuplicates)
{
    // One field in each of the three sections is moved off its default, so a section lost in
    // encoding or decoding would make the result differ from s.
    PersistedNotificationSettings s;
    s.weather.checkFrequency = "45 分钟"; // not offered: kept as it is
    s.dailyCare.waterProgress = 7;
    s.device.isEnabled = true;
    const auto decoded = PersistedNotificationSettings::decode(s.encode());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, s);
    // An empty optional is unequal to a value, so this comparison also fails when decoding fails.
    EXPECT_EQ(PersistedNotificationSettings::decode(PersistedNotificationSettings().encode()),
              PersistedNotificationSettings());

    // A set cannot hold the same text twice, so encode() cannot produce duplicates; they are put
    // in by editing the JSON. toObject() returns a copy, hence the assignment back into root.
    QJsonObject root = QJsonDocument::fromJson(s.encode()).object();
    QJsonObject weather = root["weather"].toObject();
    weather["rainTriggers"] = QJsonArray{"今天有雨", "今天有雨"};
    root["weather"] = weather;
    const auto withDuplicates = PersistedNotificationSettings::decode(QJsonDocument(root).toJson());
    ASSERT_TRUE(withDuplicates);
    EXPECT_EQ(withDuplicates->weather.rainTriggers, QSet<QString>{"今天有雨"});
}

// Decoding is all or nothing: one bad field refuses the document instead of filling that field
// with its default.
TEST(NotificationPreferences, AnyMissingOrMistypedFieldFailsTheWholeDocument)
{
    const QJsonObject root = QJsonDocument::fromJson(PersistedNotificationSettings().encode()).object();
    // Works on a copy of the valid root, so that each document built this way has exactly one
    // fault.
    const auto without = [&](const char *member, const char *field) {
        QJsonObject copy = root;
        QJsonObject inner = copy[member].toObject();
        inner.remove(field);
        copy[member] = inner;
        return QJsonDocument(copy).toJson();
    };
    const auto with = [&](const char *member, const char *field, const QJsonValue &value) {
        QJsonObject copy = root;
        QJsonObject inner = copy[member].toObject();
        inner[field] = value;
        copy[member] = inner;
        return QJsonDocument(copy).toJson();
    };
    // Covers a missing field in two sections, a text where a bool belongs, a fraction where a
    // whole number belongs, an array entry that is no text, input that is no JSON, and an object
    // without its fields.
    const QByteArray broken[] = {
        without("dailyCare", "weekendPreSleepLeadTime"),
        without("weather", "isEnabled"),
        with("device", "isEnabled", "yes"),
        with("dailyCare", "waterProgress", 1.5),
        with("weather", "rainTriggers", QJsonArray{1}),
        "not json",
        "{\"weather\":{}}",
    };
    for (const QByteArray &json : broken)
        EXPECT_FALSE(PersistedNotificationSettings::decode(json)) << json.constData();
}

// The order under test: loading falls back to defaults without writing, and the first save copies
// the old bytes to a file before replacing them.
TEST(NotificationSettingsModel, DamagedDocumentLoadsDefaultsAndIsKeptAsideBeforeTheFirstSave)
{
    ModelFixture f;
    QJsonObject root = QJsonDocument::fromJson(PersistedNotificationSettings().encode()).object();
    QJsonObject care = root["dailyCare"].toObject();
    care.remove("weekendPreSleepLeadTime");
    QJsonObject weather = root["weather"].toObject();
    // Differs from the default on purpose. If the intact weather section were salvaged, the model
    // would show weather switched off.
    weather["isEnabled"] = false;
    root["dailyCare"] = care;
    root["weather"] = weather;
    const QByteArray damaged = QJsonDocument(root).toJson(QJsonDocument::Compact);
    f.defaults.setData(key, damaged);

    // Attached after the seeding, which would otherwise count, and before make(), so that a write
    // during construction would be seen.
    QSignalSpy writes(&f.defaults, &UserDefaults::valueChanged);
    f.make();
    EXPECT_TRUE(f.model->weather().isEnabled); // all defaults, also the complete parts
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(f.defaults.dataValue(key), damaged);

    // Any saving edit would do. The progress is already 0 here, yet the reset still saves and so
    // triggers the copy.
    f.model->resetWaterProgress();
    const QString copy = f.model->damagedDocumentCopyPath();
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_TRUE(copy.startsWith(AppIdentity::dataDirectory()));
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith("notifications.preferences.v1.damaged-"));
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The copy holds the exact bytes, not a document encoded anew.
    EXPECT_EQ(file.readAll(), damaged);
    EXPECT_TRUE(PersistedNotificationSettings::decode(*f.defaults.dataValue(key)));
}

TEST(NotificationSettingsModel, ConstructionWritesNothingAndGoalClampsInOneSave)
{
    ModelFixture f;
    QSignalSpy writes(&f.defaults, &UserDefaults::valueChanged);
    f.make();
    EXPECT_FALSE(f.defaults.contains(key));
    EXPECT_EQ(writes.count(), 0);

    DailyCareNotificationSettings care = f.model->dailyCare();
    care.waterProgress = 6;
    f.model->setDailyCare(care);
    // Forgets the write that set the progress to 6, so that the next count belongs to the goal
    // change alone.
    writes.clear();
    // The value passed in still says 6 cups against a goal of 4. The model lowers it to 4 before
    // saving, so one write carries both changes and no stored document holds 6 of 4.
    care.waterGoal = "4 杯";
    f.model->setDailyCare(care);
    EXPECT_EQ(f.model->dailyCare().waterProgress, 4);
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(PersistedNotificationSettings::decode(*f.defaults.dataValue(key))->dailyCare.waterProgress, 4);

    // Plus at the goal still saves; minus at 0 stays 0.
    writes.clear();
    f.model->incrementWaterProgress();
    EXPECT_EQ(f.model->dailyCare().waterProgress, 4);
    EXPECT_EQ(writes.count(), 1);
    f.model->resetWaterProgress();
    f.model->decrementWaterProgress();
    EXPECT_EQ(f.model->dailyCare().waterProgress, 0);

    // The number must be set off from the unit by a space: "12 杯" gives 12, but "12杯" falls back
    // to 8. A sign is kept, so "-3 杯" gives -3.
    const struct {
        const char *goal;
        qint64 count;
    } goals[] = {{"8 杯", 8}, {"12 杯", 12}, {"12杯", 8}, {"", 8}, {" 杯", 8}, {"-3 杯", -3}};
    for (const auto &row : goals) {
        care = f.model->dailyCare();
        care.waterGoal = row.goal;
        f.model->setDailyCare(care);
        EXPECT_EQ(f.model->waterGoalCount(), row.count) << row.goal;
    }
}

TEST(NotificationSettingsModel, ResetWritesOnceAndTogglesFlipSetEntries)
{
    ModelFixture f;
    f.make();
    WeatherNotificationSettings weather = f.model->weather();
    weather.isEnabled = false;
    f.model->setWeather(weather);
    DailyCareNotificationSettings care = f.model->dailyCare();
    care.waterProgress = 5;
    f.model->setDailyCare(care);

    // Attached after both edits. Two sections differ from their defaults by now, and the reset
    // must restore them in a single write.
    QSignalSpy writes(&f.defaults, &UserDefaults::valueChanged);
    f.model->reset();
    EXPECT_EQ(writes.count(), 1);
    EXPECT_TRUE(f.model->weather().isEnabled);
    EXPECT_EQ(f.model->dailyCare().waterProgress, 0);

    // After a reset the set holds all triggers, so the first toggle removes this one and the
    // second puts it back.
    f.model->toggleRainTrigger("今天有雨");
    EXPECT_FALSE(f.model->weather().rainTriggers.contains("今天有雨"));
    f.model->toggleRainTrigger("今天有雨");
    EXPECT_TRUE(f.model->weather().rainTriggers.contains("今天有雨"));
    // A toggle does not check the text against the offered options; an unknown one is simply
    // added.
    f.model->toggleSevereWeather("不在列表里");
    EXPECT_TRUE(f.model->weather().severeWeatherTypes.contains("不在列表里"));
}

// The flag lasts 1.8 seconds from the latest press. Pressed at 0 and at 1.0, it is still set at
// 2.7, past the first press's 1.8, and is cleared at 2.8.
TEST(NotificationSettingsModel, PreviewSendsBannersAndClearsTheFlagAfterTheLastPress)
{
    ModelFixture f;
    f.make();
    QStringList shown;
    QObject::connect(&f.presenter, &InAppNotificationWindowController::presented,
                     [&](const InAppNotificationPayload &p) { shown << p.message; });
    f.model->previewNotification();
    EXPECT_TRUE(f.model->didSendPreview());
    f.clock.advance(1.0);
    f.model->previewNotification();
    EXPECT_EQ(f.presenter.pendingCount(), 1); // waits for the first banner
    f.clock.advance(1.7);
    EXPECT_TRUE(f.model->didSendPreview());
    f.clock.advance(0.1);
    EXPECT_FALSE(f.model->didSendPreview());
    // Gives the first banner time to leave, so that the waiting second one is presented too.
    f.clock.advance(5);
    EXPECT_EQ(shown, (QStringList{"一小时内可能下雨，出门记得带伞。", "一小时内可能下雨，出门记得带伞。"}));
    EXPECT_EQ(f.presenter.currentNotification()->kind, InAppNotificationKind::weather);

    // Cancelling clears the flag at once, 0.5 seconds into its 1.8.
    f.model->previewNotification();
    f.clock.advance(0.5);
    f.model->cancelTransientTasks();
    EXPECT_FALSE(f.model->didSendPreview());
}

TEST(NotificationSettingsModel, ADamagedDocumentThatCannotBeKeptAsideIsNeverOverwrittenAndTheUserIsTold)
{
    ModelFixture f;
    // Diagnostics get a file of their own, so nothing they store can touch the settings document
    // under test.
    UserDefaults diagnosticsDefaults(f.dir.filePath("diagnostics.json"));
    AppDiagnosticStore diagnostics(diagnosticsDefaults);
    // Valid JSON, but weather is a number instead of an object, so decoding refuses it.
    const QByteArray damaged("{\"weather\":1}");
    f.defaults.setData(key, damaged);
    const QString data = AppIdentity::dataDirectory();
    // Empties the whole data directory and puts a plain file at its path, so no copy can be
    // created inside it. Tests cannot count on files left there by earlier ones.
    QDir(data).removeRecursively();
    QFile folderInTheWay(data);
    ASSERT_TRUE(folderInTheWay.open(QIODevice::WriteOnly));
    folderInTheWay.close();
    f.make();
    f.model->setDiagnostics(&diagnostics);
    f.model->resetWaterProgress();
    // Removed before the checks, so that a failing ASSERT cannot leave the blocking file behind
    // for later tests.
    QFile::remove(data);
    EXPECT_TRUE(f.model->damagedDocumentCopyPath().isEmpty());
    // Without a copy the save is given up: the damaged bytes stay in place and the edit is
    // reported as not saved.
    EXPECT_EQ(f.defaults.dataValue(key), damaged);
    ASSERT_TRUE(diagnostics.lastError());
    EXPECT_EQ(diagnostics.lastError()->summary, QStringLiteral("通知设置未保存"));
}
