#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "foundation/UserDefaults.h"
#include "support/TestSupport.h"

namespace {

// Runs the built application in private XDG folders on the offscreen
// platform and stops it with a signal once its defaults file is written.
class AppStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir().mkpath(configDirectory()));
    }

    QString configDirectory() const { return home.filePath(QStringLiteral("config/com.personal.Tarrowin")); }
    QString defaultsPath() const { return configDirectory() + QStringLiteral("/defaults.json"); }

    std::optional<QVariantMap> storedDefaults() const
    {
        const QByteArray bytes = TestSupport::readFile(defaultsPath());
        if (bytes.isEmpty())
            return std::nullopt;
        return UserDefaults::decode(bytes);
    }

    // True once the application has written its start-up values.
    bool startedUp() const
    {
        const auto values = storedDefaults();
        return values && values->contains(QStringLiteral("AppleLanguages"));
    }

    void start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), home.filePath(QStringLiteral("documents")));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(TARROWIN_BINARY), {});
        ASSERT_TRUE(process.waitForStarted(30000)) << process.errorString().toStdString();
    }

    // Waits for the defaults file (not by time: on each change of the
    // folder), then stops the application with `signal`.
    void waitForStartThenStop(int signal)
    {
        QFileSystemWatcher watcher({configDirectory()});
        QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);
        while (!startedUp() && process.state() == QProcess::Running) {
            if (!changed.wait(30000))
                break;
        }
        ASSERT_TRUE(startedUp()) << "the application never wrote its defaults";
        ASSERT_EQ(process.state(), QProcess::Running);
        ::kill(pid_t(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }

    QTemporaryDir home;
    QProcess process;
};

TEST_F(AppStartTest, FirstStartWritesOnlyTheLanguageListAndLoginItemAndStopsOnSignals)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QFile::remove(defaultsPath());
        start();
        waitForStartThenStop(signal);

        const auto values = storedDefaults();
        ASSERT_TRUE(values.has_value());
        EXPECT_EQ(values->keys(), (QStringList{"AppleLanguages", "settings.launchAtLogin"}));
        EXPECT_EQ(values->value("AppleLanguages").toStringList(), QStringList{"zh-Hans"});
        EXPECT_EQ(values->value("settings.launchAtLogin"), QVariant(false));
    }
}

TEST_F(AppStartTest, ObsoleteKeysAreRemovedAndOtherStoredValuesKept)
{
    TestSupport::writeFile(defaultsPath(), R"({
        "settings.islandWidth": 1200,
        "settings.islandHeight": 300,
        "settings.hideDock": true,
        "settings.quickAppsColumnCount": "3",
        "settings.capsuleLyricsWidth": 1000,
        "settings.openSpeed": 0.36,
        "settings.language": "english"
    })");
    start();
    waitForStartThenStop(SIGTERM);

    const auto values = storedDefaults();
    ASSERT_TRUE(values.has_value());
    for (const char *obsolete : {"settings.islandWidth", "settings.islandHeight", "settings.hideDock"})
        EXPECT_FALSE(values->contains(QLatin1String(obsolete))) << obsolete;
    // Values limited or migrated at load are not written back at load.
    EXPECT_EQ(values->value("settings.quickAppsColumnCount"), QVariant(QStringLiteral("3")));
    EXPECT_EQ(values->value("settings.capsuleLyricsWidth").toDouble(), 1000.0);
    EXPECT_EQ(values->value("settings.openSpeed").toDouble(), 0.36);
    EXPECT_EQ(values->value("AppleLanguages").toStringList(), QStringList{"en"});
}

TEST_F(AppStartTest, DamagedDefaultsFileIsKeptAsideAndTheApplicationStarts)
{
    const QByteArray damaged = "{\"settings.language\": \"english\", truncated";
    TestSupport::writeFile(defaultsPath(), damaged);
    start();
    waitForStartThenStop(SIGTERM);

    const QStringList backups = QDir(configDirectory()).entryList({QStringLiteral("defaults.json.damaged-*")}, QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(TestSupport::readFile(configDirectory() + QLatin1Char('/') + backups.first()), damaged);
    const auto values = storedDefaults();
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->value("AppleLanguages").toStringList(), QStringList{"zh-Hans"});
}

} // namespace
