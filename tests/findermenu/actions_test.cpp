#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QProcess>
#include <QUrl>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>

#include <gtest/gtest.h>

#include "FakeFileOperations.h"
#include "core/diagnostics/AppDiagnosticStore.h"
#include "findermenu/FinderMenuStore.h"
#include "findermenu/model/FinderNativePath.h"
#include "foundation/UserDefaults.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "support/TestSupport.h"

namespace {

// A program on PATH that records its arguments and working directory.
void writeFakeProgram(const QString &path, const QString &log, int exitCode = 0, const QString &stderrText = {})
{
    // Each run appends one line of working directory, bar and arguments, for example
    // "/tmp/x|--directory .". "$*" joins the arguments with spaces, so the line does not show
    // where one ends. The shell is named by its full path and echo, pwd and exit are built into
    // it, so the script runs although PATH holds nothing but the test's own folder.
    QString script = QStringLiteral("#!/bin/sh\necho \"$(pwd)|$*\" >> '%1'\n").arg(log);
    if (!stderrText.isEmpty())
        script += QStringLiteral("echo '%1' >&2\n").arg(stderrText);
    script += QStringLiteral("exit %1\n").arg(exitCode);
    TestSupport::writeFile(path, script.toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

class FinderActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedPath = qgetenv("PATH");
        savedTerminal = qgetenv("TERMINAL");
        // An inherited TERMINAL would decide which program stands for the system terminal, as the
        // my-term check further down shows, so each test starts without one.
        qunsetenv("TERMINAL");
        bin = dir.filePath("bin");
        QDir().mkpath(bin);
        // With this folder as the whole PATH, a program counts as installed only once the test has
        // written it into bin.
        qputenv("PATH", QFile::encodeName(bin));
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        FinderMenuStoreEnvironment env = FinderMenuStoreEnvironment::system();
        // Qt finds connections by name, so a reused name would hand back an existing one. The
        // counter is static because each test gets a new fixture object; the names run actions-1,
        // actions-2 and so on.
        env.bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("actions-%1").arg(++count));
        env.isExtensionEnabledInSystem = [] { return false; };
        env.fileOperations = &files;
        env.alerts = &alerts;
        env.revealFile = [this](const QString &path) { revealed.append(path); };
        env.startDetached = [this](const QString &program, const QStringList &arguments, const QString &cwd,
                                   QString *error) {
            // An entry is the program, its working directory and then the arguments, which is why
            // later checks use mid(2) to get at the arguments alone. The attempt is recorded even
            // when it is about to be reported as failed.
            started.append(QStringList{program, cwd} + arguments);
            if (!startFailure.isEmpty() && error)
                *error = startFailure;
            return startFailure.isEmpty();
        };
        store = std::make_unique<FinderMenuStore>(*defaults, env);
        // Checks compare whole paths as strings, and the temporary folder may itself lie behind a
        // link, so expected paths are built on the resolved form.
        root = QFileInfo(dir.path()).canonicalFilePath();
    }
    void TearDown() override
    {
        qunsetenv("FAKE_NAUTILUS_PIDS");
        qunsetenv("FAKE_NAUTILUS_LOG");
        qputenv("PATH", savedPath);
        if (!savedTerminal.isEmpty())
            qputenv("TERMINAL", savedTerminal);
    }

    FinderMenuActionRequest request(FinderMenuActionRequest::Kind kind, const QString &target,
                                    const QStringList &selected = {})
    {
        FinderMenuActionRequest r;
        // Counts up from R-1 in each test. A fresh identifier matters because the store ignores a
        // request whose identifier it has already handled.
        r.requestID = QStringLiteral("R-%1").arg(++requestNumber);
        r.kind = kind;
        r.targetedPath = target;
        r.selectedPaths = selected;
        // The descriptor chooses the template; this one yields the .docx files that the checks
        // look for.
        if (kind == FinderMenuActionRequest::Kind::newFile)
            r.descriptorID = QStringLiteral("builtin:word");
        return r;
    }

    bool waitForFile(int expected)
    {
        // `expected` is the total of files revealed since SetUp(), not the number of new ones. An
        // alert ends the wait as well, so a failed creation is noticed without running into the
        // time limit. For the same reason an old alert has to be cleared before the next wait, or
        // it returns at once.
        return QTest::qWaitFor([&] { return revealed.size() >= expected || !alerts.shown.isEmpty(); }, TestSupport::eventBoundMs);
    }

    QString notice() const { return store->lastNotice() ? store->lastNotice()->message : QString(); }

    static inline int count = 0;
    int requestNumber = 0;
    QTemporaryDir dir;
    QString root;
    QString bin;
    QByteArray savedPath;
    QByteArray savedTerminal;
    VirtualScheduler clock;
    RecordingAlertPresenter alerts;
    FakeFileOperations files;
    std::unique_ptr<UserDefaults> defaults;
    // Declared after files and alerts, whose addresses the store was given: members are destroyed
    // in reverse order, so the store goes before them.
    std::unique_ptr<FinderMenuStore> store;
    QStringList revealed;
    QList<QStringList> started;
    // Empty lets a recorded start succeed; other text makes it fail with that text as the error.
    // The hook reads it at call time, so a test can change it midway.
    QString startFailure;
};

TEST_F(FinderActionsTest, NewFilesOnlyInsideAnAuthorisedFolderThatCoversTheTarget)
{
    QDir(root).mkpath("Projects/Tool/src");
    QDir(root).mkpath("Proj");
    QDir(root).mkpath("foreign");
    store->authorizeFolder(root + "/Projects");
    store->authorizeFolder(root + "/Proj");
    using Kind = FinderMenuActionRequest::Kind;

    store->handleIncomingActionRequest(request(Kind::newFile, root + "/Projects/Tool/src"));
    ASSERT_TRUE(waitForFile(1));
    EXPECT_EQ(revealed, QStringList{root + "/Projects/Tool/src/未命名文档.docx"});
    EXPECT_EQ(notice(), "已创建“未命名文档.docx”");

    // The same identifier again does nothing; a switched-off action neither.
    FinderMenuActionRequest again = request(Kind::newFile, root + "/Projects");
    // R-1 was the first request of this test. The new target differs from that one, so the
    // identifier alone marks this as a repeat.
    again.requestID = QStringLiteral("R-1");
    store->handleIncomingActionRequest(again);
    FinderMenuPreferences p = store->preferences();
    p.isNewFileEnabled = false;
    store->setPreferences(p);
    store->handleIncomingActionRequest(request(Kind::newFile, root + "/Projects"));
    p.isNewFileEnabled = true;
    // New files are switched back on before the whole menu goes off, so only the main switch can
    // account for whileOff having no effect.
    p.isEnabled = false;
    store->setPreferences(p);
    const FinderMenuActionRequest whileOff = request(Kind::newFile, root + "/Projects");
    store->handleIncomingActionRequest(whileOff);
    p.isEnabled = true;
    store->setPreferences(p);
    // A file that should not appear gives nothing to wait for, so the loop runs for a moment in
    // which a wrongly accepted request could still finish.
    QTest::qWait(50);
    EXPECT_EQ(revealed.size(), 1);
    // Not recorded while off: it acts once the menu is back on.
    store->handleIncomingActionRequest(whileOff);
    ASSERT_TRUE(waitForFile(2));
    EXPECT_EQ(revealed.last(), root + "/Projects/未命名文档.docx");

    // Refused: Proj does not cover Projects-like names, a foreign target,
    // a selected item inside an authorised folder but a foreign target, a
    // link out of the folder, dot-dot segments out of it.
    QFile::link(root + "/foreign", root + "/Projects/escape");
    // The text of root/Projector begins with that of the authorised root/Proj, so the refusal
    // holds only if folders are matched by whole path parts.
    QDir(root).mkpath("Projector");
    const QList<FinderMenuActionRequest> refused = {
        request(Kind::newFile, root + "/Projector"),
        request(Kind::newFile, root + "/foreign"),
        request(Kind::newFile, root + "/foreign", {root + "/Projects/Tool/a.txt"}),
        request(Kind::newFile, root + "/Projects/escape"),
        request(Kind::newFile, root + "/Projects/../foreign"),
    };
    for (const FinderMenuActionRequest &r : refused) {
        store->handleIncomingActionRequest(r);
        // The refusal is settled within the call, so the notice can be read without waiting.
        EXPECT_EQ(notice(), FinderMenuStore::notAuthorizedMessage);
    }
    QTest::qWait(50);
    // Four of the five refused requests would have written into foreign: two by its name, one
    // through the link and one through the dot-dot. The fifth was aimed at Projector and is
    // checked by file name.
    EXPECT_TRUE(QDir(root + "/foreign").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root + "/Projector/未命名文档.docx"));
    EXPECT_EQ(revealed.size(), 2);

    // One identifier in 64: the first is accepted again after 64 others.
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(store->markRequestHandledIfNew(QStringLiteral("X-%1").arg(i)));
    // X-0 to X-63 now fill the window, so the newest is still known while R-1 has been pushed out
    // of it.
    EXPECT_FALSE(store->markRequestHandledIfNew("X-63"));
    EXPECT_TRUE(store->markRequestHandledIfNew("R-1"));
    // Two empty identifiers in a row are both accepted, so requests without one are not taken for
    // repeats of each other.
    EXPECT_TRUE(store->markRequestHandledIfNew(""));
    EXPECT_TRUE(store->markRequestHandledIfNew(""));
}

TEST_F(FinderActionsTest, DeepestUsableFolderWinsAndFailuresAreReported)
{
    QDir(root).mkpath("a/b/c");
    store->authorizeFolder(root + "/a");
    store->authorizeFolder(root + "/a/b");
    using Kind = FinderMenuActionRequest::Kind;
    QStringList accepted;
    QObject::connect(store.get(), &FinderMenuStore::actionAccepted, store.get(),
                     [&](const FinderMenuActionRequest &, const QString &directory) { accepted.append(directory); });

    store->handleIncomingActionRequest(request(Kind::newFile, root + "/a/b/c"));
    ASSERT_TRUE(waitForFile(1));
    // The signal carries the folder acted on, which is the target itself and not the authorised
    // folder above it.
    EXPECT_EQ(accepted, QStringList{root + "/a/b/c"});

    // A read-only target: no folder is ready, so the not-authorised notice.
    files.readOnlyFolders.insert(root + "/a/b/c");
    // Only c is read-only. The authorised folders a and a/b stay writable, so it is the state of
    // the target that leads to the refusal.
    store->handleIncomingActionRequest(request(Kind::newFile, root + "/a/b/c"));
    EXPECT_EQ(notice(), FinderMenuStore::notAuthorizedMessage);
    // A terminal only needs to read it.
    writeFakeProgram(bin + "/x-terminal-emulator", dir.filePath("log"));
    // The system terminal is looked up as x-terminal-emulator, and notices call it 系统终端. The
    // folder is still marked read-only during this request.
    store->handleIncomingActionRequest(request(Kind::openTerminal, root + "/a/b/c"));
    EXPECT_EQ(notice(), "已在 系统终端 中打开“c”");
    files.readOnlyFolders.clear();

    // A denied write: notice, alert, diagnostic; nothing left behind.
    files.deniedFolders.insert(root + "/a/b/c");
    // The fake's isWritable() does not look at deniedFolders, so this request passes the check
    // that stopped the read-only one and fails later, in createNew().
    store->handleIncomingActionRequest(request(Kind::newFile, root + "/a/b/c"));
    // No test reveals 99 files, so this wait can succeed only through the alert.
    ASSERT_TRUE(waitForFile(99));
    const QString denied = "没有目录“c”的写入权限，请在 Tarrowin「文件管理器右键」设置中授权该目录。";
    EXPECT_EQ(notice(), denied);
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].messageText, "无法新建文件");
    EXPECT_EQ(alerts.shown[0].informativeText, denied);
    EXPECT_EQ(alerts.shown[0].buttonTitle, "知道了");
    EXPECT_EQ(alerts.shown[0].style, AlertContent::Style::warning);
    const auto diagnostic = AppDiagnosticStore::shared().lastError();
    ASSERT_TRUE(diagnostic);
    EXPECT_EQ(diagnostic->module, "文件管理器右键");
    EXPECT_EQ(diagnostic->summary, "新建文件失败");

    // The fake tests for a denied folder before it looks at the failure text, so the denial has to
    // go first or the new text would not be reached.
    files.deniedFolders.clear();
    files.failure = "Input/output error";
    // The alert from the denied write would otherwise end the next waitForFile() before the new
    // request has finished.
    alerts.shown.clear();
    store->handleIncomingActionRequest(request(Kind::newFile, root + "/a/b/c"));
    ASSERT_TRUE(waitForFile(99));
    EXPECT_EQ(notice(), "创建文件失败：Input/output error");
}

TEST_F(FinderActionsTest, TerminalsFallBackToTheSystemTerminal)
{
    QDir(root).mkpath("projects/sub");
    store->authorizeFolder(root + "/projects");
    using Kind = FinderMenuActionRequest::Kind;

    // Nothing installed: notice and alert, no folder is tried.
    QStringList accepted;
    QObject::connect(store.get(), &FinderMenuStore::actionAccepted, store.get(),
                     [&](const FinderMenuActionRequest &, const QString &directory) { accepted.append(directory); });
    FinderMenuActionRequest kitty = request(Kind::openTerminal, root + "/projects/sub");
    kitty.terminal = FinderTerminalApp::kitty;
    store->handleIncomingActionRequest(kitty);
    const QString none = "未找到可用的终端应用（Kitty），请在设置中更换默认终端。";
    // The sentence names Kitty, the terminal that was asked for, although the system terminal is
    // missing too.
    EXPECT_EQ(notice(), none);
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].messageText, "无法在终端中打开");
    EXPECT_EQ(alerts.shown[0].informativeText, none);
    EXPECT_TRUE(accepted.isEmpty());
    EXPECT_TRUE(started.isEmpty());

    // Only the system terminal: it stands in and is named.
    writeFakeProgram(bin + "/x-terminal-emulator", dir.filePath("log"));
    // A new identifier keeps this second sending from being dropped as a repeat of the first.
    kitty.requestID = "K-2";
    store->handleIncomingActionRequest(kitty);
    EXPECT_EQ(notice(), "已在 系统终端 中打开“sub”");
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0], (QStringList{bin + "/x-terminal-emulator", root + "/projects/sub"}));

    // Each terminal's own arguments; $TERMINAL is split, never a shell.
    const struct {
        FinderTerminalApp app;
        const char *program;
        // What follows the program and the working directory in the recorded entry. It is empty
        // for warp-terminal, which learns the folder only from the directory it is started in.
        QStringList arguments;
    } terminals[] = {
        {FinderTerminalApp::kitty, "kitty", {"--directory", root + "/projects/sub"}},
        {FinderTerminalApp::ghostty, "ghostty", {"--working-directory=" + root + "/projects/sub"}},
        {FinderTerminalApp::wezterm, "wezterm", {"start", "--cwd", root + "/projects/sub"}},
        {FinderTerminalApp::alacritty, "alacritty", {"--working-directory", root + "/projects/sub"}},
        {FinderTerminalApp::warp, "warp-terminal", {}},
    };
    for (const auto &t : terminals) {
        // Programs written earlier stay in bin, x-terminal-emulator among them, so from here on
        // the requested terminal has to win over an available fallback.
        writeFakeProgram(bin + "/" + t.program, dir.filePath("log"));
        FinderMenuActionRequest r = request(Kind::openTerminal, root + "/projects/sub");
        r.terminal = t.app;
        started.clear();
        store->handleIncomingActionRequest(r);
        ASSERT_EQ(started.size(), 1) << t.program;
        EXPECT_EQ(started[0], (QStringList{bin + "/" + t.program, root + "/projects/sub"} + t.arguments));
    }
    writeFakeProgram(bin + "/my-term", dir.filePath("log"));
    // The quotes group "a b" into one argument: the program is my-term and its arguments are
    // --title and a b. x-terminal-emulator is still in bin, so this also shows that the variable
    // takes precedence over it.
    qputenv("TERMINAL", "my-term --title \"a b\"");
    started.clear();
    store->handleIncomingActionRequest(request(Kind::openTerminal, root + "/projects/sub"));
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0], (QStringList{bin + "/my-term", root + "/projects/sub", "--title", "a b"}));

    // A terminal that fails to start.
    startFailure = "Permission denied";
    // The alert about Kitty is still in the list, and the check below expects exactly one.
    alerts.shown.clear();
    store->handleIncomingActionRequest(request(Kind::openTerminal, root + "/projects/sub"));
    const QString failed = "无法在 系统终端 中打开“sub”：Permission denied";
    EXPECT_EQ(notice(), failed);
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(AppDiagnosticStore::shared().lastError()->summary, "在 系统终端 中打开目录失败");
}

// A folder whose name is not UTF-8: the terminal starts in exactly that
// folder (entered by its bytes), and a terminal that is told its folder on
// the command line is told ".", that folder.
TEST_F(FinderActionsTest, ATerminalOpensInAFolderWhoseNameIsNotUtf8)
{
    QDir(root).mkpath("projects");
    // The bytes E9 and FF are not valid UTF-8 here, so an ordinary QString could not carry this
    // name and give it back unchanged. The path is therefore put together as bytes and the folder
    // made with mkdir() instead of QDir. The space after E9 also ends the hex escape.
    const QByteArray folderBytes = QFile::encodeName(root) + "/projects/caf\xe9 \xff";
    ASSERT_EQ(::mkdir(folderBytes.constData(), 0700), 0);
    store->authorizeFolder(root + "/projects");
    // The recorder from SetUp() starts nothing, and this test needs the program to run and report
    // the directory it finds itself in.
    store->environment().startDetached = FinderMenuStoreEnvironment::system().startDetached;
    const QString log = dir.filePath("log");
    const struct {
        FinderTerminalApp app;
        const char *program;
        QByteArray arguments;
    } terminals[] = {
        {FinderTerminalApp::terminal, "x-terminal-emulator", ""},
        {FinderTerminalApp::kitty, "kitty", "--directory ."},
        {FinderTerminalApp::alacritty, "alacritty", "--working-directory ."},
    };
    for (const auto &t : terminals) {
        // A line left by the previous program would satisfy the wait below before the new one has
        // written anything.
        QFile::remove(log);
        writeFakeProgram(bin + "/" + t.program, log);
        FinderMenuActionRequest r =
            request(FinderMenuActionRequest::Kind::openTerminal, FinderNativePath::fromNative(folderBytes));
        r.terminal = t.app;
        store->handleIncomingActionRequest(r);
        // The program runs detached, so its output arrives some time after the call. The line
        // break comes last, so seeing it means the whole line is there.
        ASSERT_TRUE(TestSupport::waitFor([&] { return TestSupport::readFile(log).endsWith('\n'); })) << t.program;
        // Compared as raw bytes, without decoding: for kitty the line is the folder's bytes
        // followed by "|--directory .".
        EXPECT_EQ(TestSupport::readFile(log), folderBytes + "|" + t.arguments + "\n") << t.program;
        EXPECT_TRUE(notice().startsWith("已在 ")) << notice().toStdString();
        EXPECT_TRUE(alerts.shown.isEmpty());
    }

    // A folder gone by the time the terminal starts: said so, nothing run.
    QFile::remove(log);
    // Runs between the store's own checks and the real start, so the folder passes as present and
    // is gone when the program should enter it. The real starter then supplies the error.
    store->environment().startDetached = [&](const QString &program, const QStringList &arguments,
                                             const QString &cwd, QString *error) {
        ::rmdir(folderBytes.constData());
        return FinderMenuStoreEnvironment::system().startDetached(program, arguments, cwd, error);
    };
    store->handleIncomingActionRequest(
        request(FinderMenuActionRequest::Kind::openTerminal, FinderNativePath::fromNative(folderBytes)));
    // For display, each of the two undecodable bytes becomes one replacement character, so E9 and
    // FF show as two of them around the space.
    EXPECT_TRUE(notice().startsWith("无法在 系统终端 中打开“caf\uFFFD \uFFFD”：")) << notice().toStdString();
    EXPECT_FALSE(QFile::exists(log));
}

// Nautilus 43.2 as the peer: "nautilus -q" makes the running instance quit
// and still exits 255 with a GLib message; the restart goes by the file
// manager's bus name going away and coming back, within ten seconds.
TEST_F(FinderActionsTest, RestartQuitsRelaunchesAndResends)
{
    ASSERT_TRUE(QFile::link(QStringLiteral(TARROWIN_FAKE_NAUTILUS), bin + "/nautilus"));
    // The instances started from here on show a second tab in their first
    // window.
    qputenv("FAKE_NAUTILUS_TABS", QUrl::fromLocalFile(root + "/tab").toString().toLocal8Bit());
    const QString pidLog = dir.filePath("nautilus.pids");
    qputenv("FAKE_NAUTILUS_PIDS", QFile::encodeName(pidLog));
    const auto instances = [&] {
        QList<qint64> pids;
        // The empty piece after the last line break converts to 0 and is skipped. This matters for
        // the cleanup below, since kill() with process number 0 would signal the test's own
        // process group.
        for (const QByteArray &line : TestSupport::readFile(pidLog).split('\n'))
            if (line.toLongLong() > 0)
                pids.append(line.toLongLong());
        return pids;
    };
    // Ends the instances when the test body is left, including by a failed ASSERT. The list is
    // read again at that moment, so later instances are covered. SIGCONT goes first because a
    // stopped process does not act on SIGTERM until it is continued.
    struct EndInstances {
        std::function<QList<qint64>()> instances;
        ~EndInstances()
        {
            for (qint64 pid : instances()) {
                ::kill(pid_t(pid), SIGCONT);
                ::kill(pid_t(pid), SIGTERM);
            }
        }
    } endInstances{instances};
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    const auto running = [&] { return bus->isServiceRegistered(QString::fromLatin1(FinderMenuStore::fileManagerBusName)).value(); };
    // Whether the running file manager publishes a window (GTK's path of
    // an application window's actions).
    const auto showsWindow = [] {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QString::fromLatin1(FinderMenuStore::fileManagerBusName), QStringLiteral("/org/gnome/Nautilus/window"),
            QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
        // Child objects appear in the introspection data as named nodes, one for each window. An
        // error reply, as when no file manager is running, counts as no window.
        return reply.type() == QDBusMessage::ReplyMessage
               && reply.arguments().value(0).toString().contains(QStringLiteral("<node name="));
    };
    // The folders the running file manager's windows show, window by
    // window (Nautilus's org.freedesktop.FileManager1 property).
    const auto shownFolders = [] {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QString::fromLatin1(FinderMenuStore::fileManagerBusName), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.FileManager1") << QStringLiteral("OpenWindowsWithLocations");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return QList<QStringList>();
        // The property maps a window's path to its folders. Get wraps it in a variant, so the
        // value is unwrapped twice before the cast. QMap orders its keys, so the windows come out
        // sorted by path.
        const auto windows = qdbus_cast<QMap<QString, QStringList>>(
            reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>());
        return windows.values();
    };
    const auto systemStart = FinderMenuStoreEnvironment::system().startDetached;
    // Keeps a record as before but also starts the program, since the restart is complete only
    // when a real process takes the bus name.
    store->environment().startDetached = [&](const QString &program, const QStringList &arguments,
                                             const QString &cwd, QString *error) {
        started.append(QStringList{program, cwd} + arguments);
        return systemStart(program, arguments, cwd, error);
    };

    ASSERT_TRUE(QProcess::startDetached(bin + "/nautilus", {"--gapplication-service"}));
    ASSERT_TRUE(QTest::qWaitFor(running, TestSupport::eventBoundMs));
    ASSERT_EQ(instances().size(), 1);
    const qint64 first = instances().first();

    const QString commandLog = dir.filePath("nautilus.log");
    qputenv("FAKE_NAUTILUS_LOG", QFile::encodeName(commandLog));
    const auto quitCommands = [&] { return TestSupport::readFile(commandLog).count("-q\n"); };
    store->restartFinder();
    EXPECT_TRUE(store->isRestartingFinder());
    store->restartFinder(); // a second call while one runs does nothing
    // Each step's next wait is one more task on the clock.
    int pendingBefore = clock.pendingCount();
    // The running instance quits; "nautilus -q" exits 255 all the same.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !running(); }, TestSupport::eventBoundMs));
    // The store learns through the bus that the name is gone and only then schedules its next
    // step. Moving the clock sooner would spend the 0.45 seconds before that task exists, and the
    // relaunch would not come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.pendingCount() >= pendingBefore + 1; }, TestSupport::eventBoundMs));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(store->isRestartingFinder());
    // The relaunch happens inside this call, so the entry can be checked on the next line.
    clock.advance(0.45);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].mid(2), QStringList{"--gapplication-service"});
    // Taken before the event loop runs again, so the task that follows the name's return cannot
    // already be in the count.
    pendingBefore = clock.pendingCount();
    ASSERT_TRUE(QTest::qWaitFor(running, TestSupport::eventBoundMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.pendingCount() >= pendingBefore + 1; }, TestSupport::eventBoundMs));
    EXPECT_EQ(quitCommands(), 1);
    EXPECT_TRUE(store->isRestartingFinder());
    clock.advance(0.40);
    EXPECT_FALSE(store->isRestartingFinder());
    // The menu module is not installed: nothing was reloaded, and the notice
    // claims nothing of the kind.
    EXPECT_FALSE(store->isExtensionEnabledInSystem());
    EXPECT_EQ(notice(), "已重启文件管理器。");
    ASSERT_EQ(instances().size(), 2);
    EXPECT_NE(instances().last(), first);
    // Signal 0 delivers nothing and only asks whether the process exists. A process can give up
    // its bus name before it ends, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid_t(first), 0) != 0; }, TestSupport::eventBoundMs)) << "the first one quit";
    EXPECT_FALSE(showsWindow()) << "back without a window, as it was";

    // With windows open on folders (the command hands them to the running
    // instance; the first window has a second tab), the file manager comes
    // back on those folders, each in a window: its quit closed them all.
    QDir(root).mkpath("a");
    QDir(root).mkpath("b");
    QDir(root).mkpath("tab");
    const QString a = QUrl::fromLocalFile(root + "/a").toString();
    const QString b = QUrl::fromLocalFile(root + "/b").toString();
    const QString tab = QUrl::fromLocalFile(root + "/tab").toString();
    ASSERT_EQ(QProcess::execute(bin + "/nautilus", {a, b}), 0);
    // The running instance inherited FAKE_NAUTILUS_TABS when the store relaunched it, so its first
    // window shows tab next to a.
    ASSERT_EQ(shownFolders(), (QList<QStringList>{{a, tab}, {b}}));
    started.clear();
    // Now with the module installed: the restart reloaded it.
    store->environment().isExtensionEnabledInSystem = [] { return true; };
    store->restartFinder();
    pendingBefore = clock.pendingCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !running(); }, TestSupport::eventBoundMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.pendingCount() >= pendingBefore + 1; }, TestSupport::eventBoundMs));
    // Removed before the clock triggers the relaunch. Otherwise the new instance would add a tab
    // of its own, and the folders shown would no longer come from the command line alone.
    qunsetenv("FAKE_NAUTILUS_TABS");
    clock.advance(0.45);
    ASSERT_EQ(started.size(), 1);
    // The two windows {a, tab} and {b} are flattened into one list in window order, so the tab
    // returns as a window of its own and three windows are expected below.
    EXPECT_EQ(started[0].mid(2), (QStringList{"--new-window", a, tab, b})) << "started on the folders it showed";
    pendingBefore = clock.pendingCount();
    ASSERT_TRUE(QTest::qWaitFor(running, TestSupport::eventBoundMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.pendingCount() >= pendingBefore + 1; }, TestSupport::eventBoundMs));
    clock.advance(0.40);
    EXPECT_FALSE(store->isRestartingFinder());
    EXPECT_TRUE(store->isExtensionEnabledInSystem());
    EXPECT_EQ(notice(), "已重启文件管理器，右键扩展已重新载入。");
    EXPECT_EQ(shownFolders(), (QList<QStringList>{{a}, {tab}, {b}})) << "the new instance shows them";

    // A file manager that does not answer (stopped): the restart gives up
    // after ten seconds with a sentence of its own, never the tool's output.
    const qint64 second = instances().last();
    ::kill(pid_t(second), SIGSTOP);
    started.clear();
    // A stopped process keeps its bus connection and its name, so it still counts as running but
    // cannot react to the request to quit.
    store->restartFinder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return quitCommands() == 2; }, TestSupport::eventBoundMs));
    // Stops 0.01 seconds short to check both sides of the limit: still restarting just before it,
    // given up once it is reached.
    clock.advance(FinderMenuStore::restartTimeout - 0.01);
    EXPECT_TRUE(store->isRestartingFinder());
    clock.advance(0.01);
    EXPECT_FALSE(store->isRestartingFinder());
    EXPECT_EQ(notice(), "重启文件管理器失败（文件管理器没有退出），也可在终端运行 nautilus -q 后重新打开文件管理器。");
    EXPECT_EQ(AppDiagnosticStore::shared().lastError()->summary, "重启文件管理器失败");
    EXPECT_EQ(AppDiagnosticStore::shared().lastError()->detail, "文件管理器没有退出");
    EXPECT_TRUE(started.isEmpty());
    ::kill(pid_t(second), SIGCONT);
    ::kill(pid_t(second), SIGTERM);
    // The cases below begin with no file manager running, so the name has to be free first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !running(); }, TestSupport::eventBoundMs));

    // Not running: started at once. One that never takes its name fails
    // after the ten seconds; one that cannot start says why.
    struct Case {
        QString startFailure;
        QString detail;
    };
    const Case cases[] = {
        {{}, "文件管理器没有重新启动"},
        {"No such file or directory", "No such file or directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.detail.toStdString());
        startFailure = c.startFailure;
        started.clear();
        // Starts no process even when it reports success, so the bus name stays free; this is what
        // makes the first case run into the time limit.
        store->environment().startDetached = [&](const QString &program, const QStringList &arguments,
                                                 const QString &cwd, QString *error) {
            started.append(QStringList{program, cwd} + arguments);
            if (!startFailure.isEmpty() && error)
                *error = startFailure;
            return startFailure.isEmpty();
        };
        store->restartFinder();
        pendingBefore = clock.pendingCount();
        // Even with nothing to quit, the relaunch goes through a scheduled task, which must be
        // pending before the clock moves.
        ASSERT_TRUE(QTest::qWaitFor([&] { return clock.pendingCount() >= pendingBefore + 1; }, TestSupport::eventBoundMs));
        clock.advance(0.45);
        EXPECT_EQ(started.size(), 1);
        EXPECT_EQ(quitCommands(), 2) << "nothing to quit";
        // A start that reports success leaves the restart waiting for the name until the time
        // limit. A refused start has already ended it within the 0.45 seconds above.
        if (c.startFailure.isEmpty()) {
            EXPECT_TRUE(store->isRestartingFinder());
            clock.advance(FinderMenuStore::restartTimeout);
        }
        EXPECT_FALSE(store->isRestartingFinder());
        EXPECT_EQ(notice(), "重启文件管理器失败（" + c.detail + "），也可在终端运行 nautilus -q 后重新打开文件管理器。");
    }

    // Stopping cancels a running restart.
    startFailure.clear();
    store->restartFinder();
    store->stop();
    EXPECT_FALSE(store->isRestartingFinder());
    // Gives late bus replies, and then tasks still on the clock, a chance to run; neither may
    // bring the cancelled restart back.
    QTest::qWait(100);
    clock.advance(2);
    EXPECT_FALSE(store->isRestartingFinder());
}

} // namespace
