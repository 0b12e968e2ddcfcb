#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "findermenu/FinderAuthorizedFolder.h"
#include "findermenu/model/FinderMenuIPC.h"
#include "support/TestSupport.h"

// The built application on a bus of its own, with the file manager's menu
// module and the file manager played by this test.

class BinaryTestFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One entry for each call, not for each file, so its size tells how many requests were carried
    // out.
    QList<QStringList> shown;

public slots:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shown.append(uris);
    }
};

class BinaryTestMenuModule : public QObject {
    Q_OBJECT
public:
    int configs = 0;

public slots:
    // Taking the whole message lets the slot count the signal whatever arguments it carries.
    void onConfig(const QDBusMessage &) { ++configs; }
};

namespace {

class FinderMenuBinaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A private bus daemon: the application's well-known names stay
        // apart from every other test.
        // Its socket in this run's temporary folder, not the machine's /tmp.
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1",
                                     "--address=unix:tmpdir=" + QDir::tempPath()});
        ASSERT_TRUE(daemon.waitForStarted(TestSupport::eventBoundMs));
        // The address is complete only once a whole line has arrived; reading earlier could give
        // an empty or cut address.
        ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.canReadLine(); }, TestSupport::eventBoundMs));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "finder-binary-test"));
        ASSERT_TRUE(bus->isConnected());
        ASSERT_TRUE(bus->registerService("org.freedesktop.FileManager1"));
        ASSERT_TRUE(bus->registerObject("/org/freedesktop/FileManager1", &fileManager, QDBusConnection::ExportAllSlots));
        // The empty service name accepts the signal from any sender. Subscribing before the
        // application starts keeps its first announcement from being missed, which
        // startApplication() waits for.
        bus->connect(QString(), FinderMenuIPC::objectPath, FinderMenuIPC::interfaceName, FinderMenuIPC::configDidChange,
                     &module, SLOT(onConfig(QDBusMessage)));

        // Symbolic links in the temporary path are resolved here, so paths built from root can be
        // compared as text with those the application reports.
        root = QFileInfo(home.path()).canonicalFilePath();
        bin = root + "/bin";
        QDir(root).mkpath("bin");
        QDir(root).mkpath("authorised/project");
        QDir(root).mkpath("foreign");
        QDir(root).mkpath("config/com.personal.Tarrowin");
        // One authorised folder, as the settings page would have stored it.
        const QByteArray folders = FinderAuthorizedFolder::listToJson(
            {{QUuid::createUuid(), root + "/authorised", (root + "/authorised").toUtf8()}});
        // The value wraps the list's own JSON as base64, which has no quotes or backslashes and so
        // needs no escaping inside this text.
        TestSupport::writeFile(root + "/config/com.personal.Tarrowin/defaults.json",
                               R"({"settings.finderMenu.authorizedFolders.v1": {"$data": ")" + folders.toBase64()
                                   + R"("}})");
    }

    // Also runs when an ASSERT in SetUp failed, so bus may still be null. The application goes
    // first, while its bus is still there, and the daemon last.
    void TearDown() override
    {
        if (app.state() == QProcess::Running) {
            app.terminate();
            if (!app.waitForFinished(TestSupport::eventBoundMs))
                app.kill();
        }
        if (bus) {
            // Qt keeps connections by name: without this, the next test's connectToBus would get
            // the old connection, whose daemon is gone.
            QDBusConnection::disconnectFromBus(bus->name());
            bus.reset();
        }
        // Stopped as a session ends it: the daemon removes its socket.
        daemon.terminate();
        if (!daemon.waitForFinished(TestSupport::eventBoundMs)) {
            daemon.kill();
            daemon.waitForFinished(TestSupport::eventBoundMs);
        }
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", root);
        env.insert("XDG_CONFIG_HOME", root + "/config");
        env.insert("XDG_DATA_HOME", root + "/data");
        env.insert("XDG_CACHE_HOME", root + "/cache");
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        // Only programs a test puts into bin can be found by name, whatever the machine has
        // installed.
        env.insert("PATH", bin);
        env.remove("TERMINAL");
        return env;
    }

    void startApplication()
    {
        app.setProcessEnvironment(environment());
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(TARROWIN_BINARY, {});
        ASSERT_TRUE(app.waitForStarted(TestSupport::eventBoundMs));
        // The menu store announces the preferences once it has started.
        ASSERT_TRUE(QTest::qWaitFor([&] { return module.configs > 0; }, TestSupport::eventBoundMs)) << "the application never started";
    }

    // The signal is broadcast and no reply comes back, so a test has to wait for an effect of the
    // request.
    void sendRequest(const FinderMenuActionRequest &request)
    {
        QDBusMessage signal =
            QDBusMessage::createSignal(FinderMenuIPC::objectPath, FinderMenuIPC::interfaceName, FinderMenuIPC::actionRequest);
        signal << FinderMenuIPC::encodePayload(request.toJson());
        bus->send(signal);
    }

    // A second start with the URL: it hands the URL to the running one.
    void openURL(const FinderMenuActionRequest &request)
    {
        QProcess once;
        once.setProcessEnvironment(environment());
        // Percent-encoding keeps characters such as '&', '+' or '=' in the payload from being read
        // as part of the query's syntax.
        const QString payload = QString::fromLatin1(QUrl::toPercentEncoding(FinderMenuIPC::encodePayload(request.toJson())));
        once.start(TARROWIN_BINARY, {"tarrowin://finder-action?payload=" + payload});
        ASSERT_TRUE(once.waitForFinished(TestSupport::eventBoundMs));
    }

    // Declared before the processes and so destroyed after them: the folder is removed once they
    // are gone.
    QTemporaryDir home;
    QString root;
    QString bin;
    QString address;
    QProcess daemon;
    QProcess app;
    std::unique_ptr<QDBusConnection> bus;
    BinaryTestFileManager fileManager;
    BinaryTestMenuModule module;
};

FinderMenuActionRequest newWordFile(const QString &id, const QString &target)
{
    FinderMenuActionRequest request;
    request.requestID = id;
    request.targetedPath = target;
    request.descriptorID = "builtin:word";
    return request;
}

TEST_F(FinderMenuBinaryTest, OneRequestBySignalAndByUrlMakesOneFileShownInTheFileManager)
{
    startApplication();
    // Both ways carry the same requestID, B-1; the single file and the count of two calls below
    // show that it was acted on once.
    const FinderMenuActionRequest request = newWordFile("B-1", root + "/authorised/project");
    sendRequest(request);
    openURL(request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown.isEmpty(); }, TestSupport::eventBoundMs));
    // The URI is compared in its encoded form: 未, for instance, stands in it as %E6%9C%AA.
    EXPECT_EQ(fileManager.shown[0], QStringList{QUrl::fromLocalFile(root + "/authorised/project/未命名文档.docx").toString(QUrl::FullyEncoded)});

    // Outside the authorised folder: nothing is made. A later request
    // inside still works, so the refused ones were handled before it.
    sendRequest(newWordFile("B-2", root + "/foreign"));
    // As text this path begins with the authorised folder, but it resolves to root/foreign, so
    // comparing prefixes alone would let it through.
    sendRequest(newWordFile("B-3", root + "/authorised/../foreign"));
    sendRequest(newWordFile("B-4", root + "/authorised"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileManager.shown.size() == 2; }, TestSupport::eventBoundMs));
    EXPECT_EQ(fileManager.shown[1], QStringList{QUrl::fromLocalFile(root + "/authorised/未命名文档.docx").toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(QDir(root + "/foreign").isEmpty());
    EXPECT_EQ(QDir(root + "/authorised/project").entryList(QDir::Files), QStringList{"未命名文档.docx"});
    // A .docx is a ZIP package, and these four bytes open a ZIP file's first entry.
    EXPECT_TRUE(TestSupport::readFile(root + "/authorised/project/未命名文档.docx").startsWith("PK\x03\x04"));
}

TEST_F(FinderMenuBinaryTest, AMissingTerminalFallsBackToTheSystemTerminal)
{
    const QString log = root + "/terminal.log";
    // The script logs its working folder, a bar and its arguments. It manages with the narrow PATH
    // because /bin/sh is named in full and echo and pwd are built into the shell.
    TestSupport::writeFile(bin + "/x-terminal-emulator",
                           QStringLiteral("#!/bin/sh\necho \"$(pwd)|$*\" >> '%1'\n").arg(log).toUtf8());
    QFile::setPermissions(bin + "/x-terminal-emulator", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    startApplication();
    FinderMenuActionRequest request;
    request.requestID = "T-1";
    request.kind = FinderMenuActionRequest::Kind::openTerminal;
    request.targetedPath = root + "/authorised/project";
    // No kitty exists in bin, so the request can only be met by the script above.
    request.terminal = FinderTerminalApp::kitty;
    sendRequest(request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !TestSupport::readFile(log).isEmpty(); }, TestSupport::eventBoundMs));
    // Nothing follows the bar: the folder reaches the terminal as its working directory, not as an
    // argument.
    EXPECT_EQ(TestSupport::readFile(log), (root + "/authorised/project|\n").toUtf8());
}

} // namespace

#include "finder_menu_binary_test.moc"
