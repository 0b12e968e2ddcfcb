/*
 * Starts the built application as a separate process in a temporary home and judges it from
 * outside, by its exit code, its output and the defaults.json it leaves. A long run goes through
 * `start`, a wait on the config folder until the start-up values are stored, and then a signal; a
 * one-shot run goes through `runToEnd`. Tests seed defaults.json before the start and read it
 * again after the process has ended, so the file is the channel in both directions. The folder
 * names the tests read and those put in the process environment have to agree.
 */
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "descriptor_support.h"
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
        // The folder has to exist before the application runs: QFileSystemWatcher can only watch a
        // path that is there, and some tests seed defaults.json in it first.
        ASSERT_TRUE(QDir().mkpath(configDirectory()));
    }

    // The `config` part must match the XDG_CONFIG_HOME set in `start` and `runToEnd`; otherwise
    // the tests would watch a folder the application does not use.
    QString configDirectory() const { return home.filePath(QStringLiteral("config/com.personal.Tarrowin")); }
    QString defaultsPath() const { return configDirectory() + QStringLiteral("/defaults.json"); }

    std::optional<QVariantMap> storedDefaults() const
    {
        const QByteArray bytes = TestSupport::readFile(defaultsPath());
        // An empty read counts as nothing stored yet, which lets `startedUp` poll before the first
        // write.
        if (bytes.isEmpty())
            return std::nullopt;
        return UserDefaults::decode(bytes);
    }

    // True once the application has written its start-up values.
    bool startedUp() const
    {
        const auto values = storedDefaults();
        // The key is checked rather than the file's existence, because some tests seed the file
        // themselves. No seeded file may contain AppleLanguages, or the wait would end before the
        // application has written anything.
        return values && values->contains(QStringLiteral("AppleLanguages"));
    }

    void start()
    {
        // Begins with the caller's environment, so settings such as the session bus address carry
        // over; only the platform and the folders are replaced.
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
        // A fatal assertion leaves only this helper and the test goes on. The later wait then
        // finds no running process and fails on its own assertions.
        ASSERT_TRUE(process.waitForStarted(TestSupport::eventBoundMs)) << process.errorString().toStdString();
    }

    // Waits for the defaults file (not by time: on each change of the
    // folder), then stops the application with `signal`.
    void waitForStartThenStop(int signal)
    {
        // Watching starts before the first check, so no write is missed: an earlier one is found
        // by `startedUp`, a later one signals the spy. The folder is watched because the file may
        // not exist yet.
        QFileSystemWatcher watcher({configDirectory()});
        QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);
        while (!startedUp() && process.state() == QProcess::Running) {
            // The bound applies to each wait, not to the whole loop, so every change in the folder
            // starts it afresh.
            if (!changed.wait(TestSupport::eventBoundMs))
                break;
        }
        ASSERT_TRUE(startedUp()) << "the application never wrote its defaults";
        // This also guards the kill below: processId() is 0 once the process has ended, and
        // kill(0, ...) would signal the test's own process group.
        ASSERT_EQ(process.state(), QProcess::Running);
        ::kill(pid_t(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(TestSupport::eventBoundMs));
        // Dying from the signal would be reported as CrashExit, so this requires the application
        // to handle the signal and return 0 itself.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }

    // Runs the application once to its end with `arguments` (in the same
    // private folders and on the same bus as `start`).
    struct Finished {
        // Stays -1 for a run that crashed, timed out or never started, a value no normal exit
        // gives.
        int exitCode = -1;
        QString out;
        QString err;
    };
    Finished runToEnd(const QStringList &arguments, const std::function<void(QProcessEnvironment &)> &adjust = {})
    {
        QProcess once;
        QProcessEnvironment environment = process.processEnvironment();
        // `process` has no environment of its own until `start` has run, so one is built here for
        // tests that never call it or have not yet done so.
        if (environment.isEmpty()) {
            environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
            environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        }
        // Runs last, so a caller can override or remove what was set above, as the display test
        // does with QT_QPA_PLATFORM.
        if (adjust)
            adjust(environment);
        once.setProcessEnvironment(environment);
        once.start(QStringLiteral(TARROWIN_BINARY), arguments);
        Finished result;
        // Also false when the program could not be started. The second wait reaps the killed
        // process before `once` is destroyed.
        if (!once.waitForFinished(TestSupport::eventBoundMs)) {
            once.kill();
            once.waitForFinished(TestSupport::eventBoundMs);
            return result;
        }
        result.exitCode = once.exitStatus() == QProcess::NormalExit ? once.exitCode() : -1;
        result.out = QString::fromLocal8Bit(once.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(once.readAllStandardError());
        return result;
    }

    // Declared before `process` and so destroyed after it: if a test stops halfway, QProcess first
    // kills the application, then the folders are removed.
    QTemporaryDir home;
    QProcess process;
};

TEST_F(AppStartTest, FirstStartWritesOnlyTheLanguageListAndLoginItemAndStopsOnSignals)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // Without this the second round would find AppleLanguages from the first and send its
        // signal before the application was up.
        QFile::remove(defaultsPath());
        start();
        waitForStartThenStop(signal);

        const auto values = storedDefaults();
        ASSERT_TRUE(values.has_value());
        // The map's keys come sorted and are compared as a whole, so one extra key written at
        // start or quit fails the test.
        EXPECT_EQ(values->keys(), (QStringList{"AppleLanguages", "settings.launchAtLogin"}));
        EXPECT_EQ(values->value("AppleLanguages").toStringList(), QStringList{"zh-Hans"});
        EXPECT_EQ(values->value("settings.launchAtLogin"), QVariant(false));
    }
}

// Every descriptor the running application holds beyond 0–2 closes on exec,
// so no program it starts (a shortcut, an application, a file's opener)
// inherits one: a program writing into the shutdown socket would quit it.
TEST_F(AppStartTest, EveryDescriptorOfTheRunningApplicationClosesOnExec)
{
    start();
    QFileSystemWatcher watcher({configDirectory()});
    QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);
    while (!startedUp() && process.state() == QProcess::Running) {
        if (!changed.wait(TestSupport::eventBoundMs))
            break;
    }
    ASSERT_TRUE(startedUp()) << "the application never wrote its defaults";
    // Must be read while the process lives, which is why this test waits by itself instead of
    // calling `waitForStartThenStop`.
    const QStringList ours = oursBeyondStandard(descriptorsKeptAcrossExec(process.processId()));
    EXPECT_TRUE(ours.isEmpty()) << ours.join(u'\n').toStdString();
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(TestSupport::eventBoundMs));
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
    // Derived from the seeded `english`; with no language stored the list is zh-Hans, as the first
    // test expects.
    EXPECT_EQ(values->value("AppleLanguages").toStringList(), QStringList{"en"});
}

// A settings file another version of the application left behind, with
// five values it does not know nested 1,000 deep (12 KB): a start and a quit
// keep it small and every key readable at the next start.
TEST_F(AppStartTest, DeeplyNestedValuesOfAnotherVersionSurviveAStartAndAQuit)
{
    // Ends without a comma or closing brace, since each member appended below brings its own
    // leading comma.
    QByteArray file = "{\n    \"settings.hoverExpansionDelay\": 0.8,\n    \"settings.language\": \"english\",\n"
                      "    \"settings.moduleOrder\": [\n        \"todo\",\n        \"weather\"\n    ],\n"
                      "    \"settings.showTodoModule\": true";
    QList<QByteArray> deep;
    for (int i = 0; i < 5; ++i) {
        // One value is 1,000 brackets, an 11-byte object and 1,000 brackets, 2,011 bytes. Five of
        // them and the 1,700-character note make up most of the 12 KB. The exact bytes are kept in
        // `deep` for the comparison after the quit.
        deep << QByteArray(1000, '[') + "{\"grid\": " + QByteArray::number(i) + "}" + QByteArray(1000, ']');
        file += ",\n    \"zz.future.layout" + QByteArray::number(i) + "\": " + deep.last();
    }
    file += ",\n    \"zz.future.note\": \"" + QByteArray(1700, 'n') + "\"\n}\n";
    ASSERT_GT(file.size(), 11 * 1024);
    ASSERT_LT(file.size(), 13 * 1024);
    TestSupport::writeFile(defaultsPath(), file);
    start();
    waitForStartThenStop(SIGTERM);

    const QByteArray written = TestSupport::readFile(defaultsPath());
    // Putting each bracket on its own line, indented four spaces a level, would add about 4 MB per
    // value (2 × 4 × 500,500 spaces), far over this limit.
    EXPECT_LT(written.size(), 1024 * 1024);
    EXPECT_TRUE(QDir(configDirectory()).entryList({QStringLiteral("defaults.json.damaged-*")}).isEmpty());
    for (int i = 0; i < 5; ++i) {
        // Compared as raw bytes, so even changed spacing inside the nested value would fail.
        const QByteArray member = "\"zz.future.layout" + QByteArray::number(i) + "\": " + deep.at(i);
        EXPECT_TRUE(written.contains(member)) << "kept as it was: " << i;
    }
    // What the next start reads.
    QTemporaryDir next;
    // Read from a copy in another folder, so opening it cannot touch the file under test.
    const QString copy = next.filePath(QStringLiteral("defaults.json"));
    TestSupport::writeFile(copy, written);
    const UserDefaults nextStart(copy);
    EXPECT_TRUE(nextStart.damagedFileBackupPath().isEmpty());
    EXPECT_EQ(nextStart.stringArrayValue(QStringLiteral("AppleLanguages")), QStringList{QStringLiteral("en")});
    EXPECT_EQ(nextStart.doubleValue(QStringLiteral("settings.hoverExpansionDelay")), 0.8);
    EXPECT_EQ(nextStart.stringValue(QStringLiteral("settings.language")), QStringLiteral("english"));
    EXPECT_EQ(nextStart.stringArrayValue(QStringLiteral("settings.moduleOrder")),
              (QStringList{QStringLiteral("todo"), QStringLiteral("weather")}));
    EXPECT_EQ(nextStart.boolValue(QStringLiteral("settings.showTodoModule")), true);
    EXPECT_EQ(nextStart.stringValue(QStringLiteral("zz.future.note")), QString(1700, u'n'));
}

TEST_F(AppStartTest, DamagedDefaultsFileIsKeptAsideAndTheApplicationStarts)
{
    // The first member is complete but the text breaks off after it, so the file as a whole is not
    // valid JSON.
    const QByteArray damaged = "{\"settings.language\": \"english\", truncated";
    TestSupport::writeFile(defaultsPath(), damaged);
    start();
    waitForStartThenStop(SIGTERM);

    const QStringList backups = QDir(configDirectory()).entryList({QStringLiteral("defaults.json.damaged-*")}, QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(TestSupport::readFile(configDirectory() + QLatin1Char('/') + backups.first()), damaged);
    const auto values = storedDefaults();
    ASSERT_TRUE(values.has_value());
    // The `english` in the damaged text is not salvaged: the application starts as if nothing were
    // stored.
    EXPECT_EQ(values->value("AppleLanguages").toStringList(), QStringList{"zh-Hans"});
}

TEST_F(AppStartTest, HelpAndVersionPrintAndExitAlsoWhileAnInstanceRuns)
{
    const auto check = [this] {
        const Finished help = runToEnd({QStringLiteral("--help")});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.out.startsWith(QLatin1String("Usage: tarrowin "))) << help.out.toStdString();
        const Finished version = runToEnd({QStringLiteral("--version")});
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_EQ(version.out, QStringLiteral("Tarrowin " TARROWIN_VERSION "\n"));
    };
    // Once with no instance running, and again below with one, then in the environment `start` has
    // set.
    check();

    start();
    QFileSystemWatcher watcher({configDirectory()});
    QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);
    while (!startedUp() && process.state() == QProcess::Running && changed.wait(TestSupport::eventBoundMs)) {
    }
    ASSERT_TRUE(startedUp());
    check();
    EXPECT_EQ(process.state(), QProcess::Running) << "asking for help must not stop the running instance";
    // The start-up values are already stored, so this goes straight to the signal.
    waitForStartThenStop(SIGTERM);
}

TEST_F(AppStartTest, AnArgumentThatIsNeitherOptionNorUrlIsAnErrorAndStartsNothing)
{
    const struct {
        const char *argument;
        const char *message;
    } cases[] = {{"--frobnicate", "tarrowin: unknown option '--frobnicate'\n"},
                 {"foo", "tarrowin: 'foo' is neither an option nor a tarrowin:// URL\n"}};
    // Each message ends in a newline, so the comparison covers the whole first line while allowing
    // more lines after it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argument);
        const Finished finished = runToEnd({QString::fromLatin1(c.argument)});
        EXPECT_EQ(finished.exitCode, 2);
        EXPECT_TRUE(finished.err.startsWith(QLatin1String(c.message))) << finished.err.toStdString();
        EXPECT_TRUE(finished.out.isEmpty());
        // A start writes this file, so its absence shows that the bad argument was refused before
        // that point.
        EXPECT_FALSE(QFileInfo::exists(defaultsPath()));
    }
}

TEST_F(AppStartTest, WithoutADisplayItSaysSoInOneLineAndFails)
{
    struct Case {
        const char *name;
        QString display;
        const char *expected;
    };
    // No X server listens on display 65000.
    const Case cases[] = {{"no DISPLAY", QString(), "DISPLAY is not set"},
                          {"unreachable DISPLAY", QStringLiteral(":65000"), "cannot open the display :65000"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Finished finished = runToEnd({}, [&](QProcessEnvironment &environment) {
            // `runToEnd` has set the offscreen platform, which needs no display. The two display
            // variables go as well, so that the desktop running the tests cannot supply one.
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
            environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
            environment.remove(QStringLiteral("DISPLAY"));
            if (!c.display.isEmpty())
                environment.insert(QStringLiteral("DISPLAY"), c.display);
        });
        EXPECT_EQ(finished.exitCode, 1);
        EXPECT_TRUE(finished.err.contains(QLatin1String(c.expected))) << finished.err.toStdString();
        // Exactly one newline: a further line from the toolkit, or a second message, would fail
        // here.
        EXPECT_EQ(finished.err.count(QLatin1Char('\n')), 1) << finished.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(defaultsPath()));
    }
}

} // namespace
