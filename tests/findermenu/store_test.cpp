/*
 * Tests the menu store as the file manager's module meets it, over a real session bus.
 * FinderMenuPeer sits on its own connection, decodes the configurations the store sends and sends
 * it requests, well formed or not. Bus traffic needs the real event loop while the store's delays
 * run on a virtual clock, so the helpers turn both: settle() flushes what the store sent,
 * drainFromPeer() what the peer sent, and waitUntil() polls for a result. A test that counts
 * messages has to flush the right direction first. The last part sends bursts of requests to check
 * rate limits and the joining of failure alerts.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "FakeFileOperations.h"
#include "core/diagnostics/AppDiagnosticStore.h"
#include "findermenu/FinderMenuStore.h"
#include "foundation/UserDefaults.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "support/TestSupport.h"
#include "findermenu/model/FinderMenuIPC.h"
#include <QApplication>
#include <QDBusMessage>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

// The file manager's menu module, played on a connection of its own to the
// test's private session bus: records what the application sends and sends
// it messages.
class FinderMenuPeer : public QObject {
    Q_OBJECT
public:
    // An empty service name accepts signals from whichever sender, so the peer needs no knowledge
    // of the store's bus name. The slots take the raw message, which lets them see it whatever its
    // arguments are.
    explicit FinderMenuPeer(const QString &connectionName)
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {
        const QString path = QLatin1String(FinderMenuIPC::objectPath);
        const QString interface = QLatin1String(FinderMenuIPC::interfaceName);
        bus.connect(QString(), path, interface, QLatin1String(FinderMenuIPC::configDidChange), this,
                    SLOT(onConfig(QDBusMessage)));
        bus.connect(QString(), path, interface, QLatin1String(FinderMenuIPC::extensionPing), this,
                    SLOT(onPing(QDBusMessage)));
    }
    // Qt keeps a named connection open until it is told to drop it, so the name is given up here.
    ~FinderMenuPeer() override { QDBusConnection::disconnectFromBus(bus.name()); }

    // One string argument is the normal shape of these signals. Tests pass other lists to build
    // malformed ones.
    void send(const char *member, const QList<QVariant> &arguments = {QString()})
    {
        QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(FinderMenuIPC::objectPath),
                                                         QLatin1String(FinderMenuIPC::interfaceName),
                                                         QLatin1String(member));
        signal.setArguments(arguments);
        bus.send(signal);
    }
    void sendRequest(const FinderMenuActionRequest &request)
    {
        send(FinderMenuIPC::actionRequest, {FinderMenuIPC::encodePayload(request.toJson())});
    }

    QDBusConnection bus;
    // Holds the configurations that could be decoded, in order of arrival; tests clear it before
    // counting the effect of a step.
    QList<FinderMenuPreferences> configs;
    int pings = 0;
    // Off by default, so the module stays silent and a ping runs into its time-out unless a test
    // wants an answer.
    bool answersPings = false;

public slots:
    // A message without arguments, with bad encoding or with unreadable JSON adds nothing to the
    // list, so the counts in the tests are counts of usable configurations.
    void onConfig(const QDBusMessage &message)
    {
        const auto bytes = FinderMenuIPC::decodePayloadBytes(message.arguments().value(0).toString());
        if (const auto preferences = bytes ? FinderMenuPreferences::fromJson(*bytes) : std::nullopt)
            configs.append(*preferences);
    }
    void onPing(const QDBusMessage &)
    {
        ++pings;
        // The answer goes out from inside the slot, so the store hears it as soon as its own side
        // of the bus is handled.
        if (answersPings)
            send(FinderMenuIPC::extensionAlive);
    }
};

// Waits for bus traffic, running the virtual clock's next-turn work too.
inline bool waitUntil(VirtualScheduler &clock, const std::function<bool()> &condition, int timeoutMs = TestSupport::eventBoundMs)
{
    // Waits in real time but never advances the virtual clock, so a delay in the store cannot run
    // out unnoticed during the wait.
    return QTest::qWaitFor(
        [&] {
            // Comes before the condition, so that work queued by a message just received is
            // already done when the result is examined.
            clock.runPending();
            return condition();
        },
        timeoutMs);
}

namespace {

// Each test gets its own defaults file, peer and bus connections. The hooks record into the fields
// below and read their settings at call time, so a test can change the answers after the store is
// built.
class FinderMenuStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a bus there is no peer to listen, and a skip in SetUp() keeps the test body from
        // running on null pointers.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        peer = std::make_unique<FinderMenuPeer>(QStringLiteral("finder-peer-%1").arg(++connectionCount));
    }

    // Opens a new connection on each call, so two stores in one test are separate participants on
    // the bus.
    FinderMenuStoreEnvironment environment()
    {
        FinderMenuStoreEnvironment env = FinderMenuStoreEnvironment::system();
        env.bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                QStringLiteral("finder-store-%1").arg(++connectionCount));
        env.isExtensionEnabledInSystem = [this] { return systemEnabled; };
        env.alerts = &alerts;
        env.fileOperations = &files;
        env.revealFile = [this](const QString &path) { revealed.append(path); };
        // Records the attempt before deciding the outcome, so started also counts the failed
        // launches.
        env.startDetached = [this](const QString &program, const QStringList &arguments, const QString &cwd,
                                   QString *error) {
            started.append({program, arguments, cwd});
            // The caller may pass no place for the error text, hence the check of the pointer.
            if (!startFailure.isEmpty() && error)
                *error = startFailure;
            return startFailure.isEmpty();
        };
        // Keeps the message and the start folder, the two arguments that the picker test examines.
        env.chooseFolder = [this](const QString &, const QString &message, const QString &, const QString &start) {
            pickerMessages.append(message);
            pickerStarts.append(start);
            return chosenFolder;
        };
        return env;
    }

    // A second call replaces the first store; a test that wants two at once builds the other as a
    // local.
    FinderMenuStore &makeStore()
    {
        store = std::make_unique<FinderMenuStore>(*defaults, environment());
        return *store;
    }

    // Everything the store sent before this call has reached the peer.
    void settle()
    {
        // The bus keeps the order of messages from one sender to one receiver. When the reply to
        // this call is back, the signals sent before it have therefore reached the peer's
        // connection too.
        QDBusMessage ping = QDBusMessage::createMethodCall(peer->bus.baseService(), "/", "org.freedesktop.DBus.Peer",
                                                           "Ping");
        const QDBusMessage reply = store->environment().bus.call(ping, QDBus::Block, TestSupport::eventBoundMs);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
        // Arrival is not handling: the slots still have to run and may queue more work on the
        // clock, so both are turned a few times.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            clock.runPending();
        }
    }

    // Everything the peer sent before this call has been handled.
    void drainFromPeer(FinderMenuStore &target)
    {
        // The same flush in the other direction. The store is a parameter because some tests run
        // one that is not held by the fixture.
        QDBusMessage ping = QDBusMessage::createMethodCall(target.environment().bus.baseService(), "/",
                                                           "org.freedesktop.DBus.Peer", "Ping");
        peer->bus.call(ping, QDBus::Block, TestSupport::eventBoundMs);
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            clock.runPending();
        }
    }

    struct Started {
        QString program;
        QStringList arguments;
        QString cwd;
    };

    // Shared by all tests of the fixture, so a connection name is not used twice in the process; a
    // repeated name would bring back an older connection.
    static inline int connectionCount = 0;
    QTemporaryDir dir;
    VirtualScheduler clock;
    RecordingAlertPresenter alerts;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<FinderMenuPeer> peer;
    std::unique_ptr<FinderMenuStore> store;
    FakeFileOperations files;
    bool systemEnabled = false;
    QStringList revealed;
    QList<Started> started;
    // Empty means that launches succeed; other text makes them fail with it as the reason.
    QString startFailure;
    // No value stands for a cancelled picker.
    std::optional<QString> chosenFolder;
    QStringList pickerMessages;
    QStringList pickerStarts;
};

// Defaults are sent but not stored. An equal value is neither stored nor sent, and a real change
// is saved, signalled and sent once.
TEST_F(FinderMenuStoreTest, FirstLaunchWritesNothingAndChangesAreSavedAndSentOnce)
{
    FinderMenuStore &s = makeStore();
    EXPECT_EQ(s.preferences(), FinderMenuPreferences());
    EXPECT_TRUE(s.authorizedFolders().isEmpty());
    s.start();
    ASSERT_TRUE(waitUntil(clock, [&] { return peer->configs.size() == 1; }));
    EXPECT_FALSE(defaults->contains(FinderMenuStore::preferencesKey));
    EXPECT_FALSE(defaults->contains(FinderMenuStore::bookmarksKey));

    // Equal to what the store already holds, so neither a message nor a stored key may follow.
    s.setPreferences(FinderMenuPreferences());
    settle();
    EXPECT_EQ(peer->configs.size(), 1);
    EXPECT_FALSE(defaults->contains(FinderMenuStore::preferencesKey));

    QDir(dir.path()).mkpath("work/b");
    QDir(dir.path()).mkpath("work/a");
    // Authorised with b before a, so that the sorted order checked later cannot come from the
    // order of calls.
    ASSERT_TRUE(s.authorizeFolder(dir.filePath("work/b")));
    ASSERT_TRUE(s.authorizeFolder(dir.filePath("work/a")));
    settle();
    // Forgets the broadcasts caused by the two folders, leaving one change to be counted.
    peer->configs.clear();

    FinderMenuPreferences p = s.preferences();
    p.preferredTerminal = FinderTerminalApp::kitty;
    QSignalSpy changed(&s, &FinderMenuStore::preferencesChanged);
    s.setPreferences(p);
    settle();
    EXPECT_EQ(changed.size(), 1);
    ASSERT_EQ(peer->configs.size(), 1);
    EXPECT_EQ(peer->configs[0].preferredTerminal, FinderTerminalApp::kitty);
    // The live folder paths travel, in sorted order; the stored copy keeps its own.
    EXPECT_EQ(peer->configs[0].authorizedFolderPaths, (QStringList{dir.filePath("work/a"), dir.filePath("work/b")}));
    const auto stored = FinderMenuPreferences::fromJson(*defaults->dataValue(FinderMenuStore::preferencesKey));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->authorizedFolderPaths.isEmpty());
    EXPECT_EQ(stored->preferredTerminal, FinderTerminalApp::kitty);

    // A second store loads both keys.
    FinderMenuStore again(*defaults, environment());
    // Compared with the first store, whose folder ids must have survived the round through the
    // defaults as well.
    EXPECT_EQ(again.preferences(), s.preferences());
    EXPECT_EQ(again.authorizedFolders(), s.authorizedFolders());
}

TEST_F(FinderMenuStoreTest, DamagedStoredValuesFallBackQuietly)
{
    FinderMenuPreferences p;
    p.isCopyPathEnabled = false;
    // Keys that are absent take their defaults, so this short object equals p above.
    defaults->setData(FinderMenuStore::preferencesKey, R"({"isCopyPathEnabled":false})");
    // The first entry has all three keys and the second lacks bookmarkData. One bad entry costs
    // the whole list, as the empty result below shows.
    defaults->setData(FinderMenuStore::bookmarksKey,
                      R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","path":"/tmp","bookmarkData":"L3RtcA=="},)"
                      R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FE","path":"/tmp"}])");
    FinderMenuStore &s = makeStore();
    EXPECT_EQ(s.preferences(), p);
    EXPECT_TRUE(s.authorizedFolders().isEmpty());

    // A terminal name that is not known makes the preferences unreadable as a whole, and the
    // defaults take their place.
    defaults->setData(FinderMenuStore::preferencesKey, R"({"preferredTerminal":"konsole"})");
    EXPECT_EQ(FinderMenuStore(*defaults, environment()).preferences(), FinderMenuPreferences());
}

TEST_F(FinderMenuStoreTest, StartsOnceIgnoresGarbageAndAnswersSyncRequests)
{
    FinderMenuStore &s = makeStore();
    s.start();
    // A second start sends the configuration again, which gives the two messages awaited next, but
    // must not subscribe again.
    s.start();
    ASSERT_TRUE(waitUntil(clock, [&] { return peer->configs.size() == 2; }));
    peer->configs.clear();

    // One sync request: one answer (a second subscription would answer twice).
    peer->send(FinderMenuIPC::configSyncRequest);
    ASSERT_TRUE(waitUntil(clock, [&] { return peer->configs.size() == 1; }));
    // A second answer could still be on its way when the count reaches one, so the bus is flushed
    // before counting again.
    settle();
    EXPECT_EQ(peer->configs.size(), 1);
    // A module that asks for the configuration must be running, so the request itself counts as a
    // sign of life, although the fake system says no.
    EXPECT_TRUE(s.isExtensionEnabledInSystem());

    // Garbage: not a string, two strings, bad base64, unpadded, not a request.
    clock.advance(1);
    FinderMenuStore fresh(*defaults, environment());
    // The first store goes away before the garbage is sent, leaving the fresh one as the listener
    // under test.
    store.reset();
    fresh.start();
    clock.advance(1); // the ping times out: not enabled
    ASSERT_FALSE(fresh.isExtensionEnabledInSystem());
    // This payload is well formed; it is used twice in one message, where the number of arguments
    // is what makes it wrong.
    const QString valid = FinderMenuIPC::encodePayload(R"({"requestID":"x","kind":"newFile","selectedPaths":[]})");
    // The longer id is there to make the encoding end in padding, which the assertion confirms.
    // Without padding to cut off, the unpadded case would test nothing.
    QString unpadded = FinderMenuIPC::encodePayload(R"({"requestID":"xyz","kind":"newFile","selectedPaths":[]})");
    ASSERT_TRUE(unpadded.endsWith('='));
    while (unpadded.endsWith('='))
        unpadded.chop(1);
    peer->send(FinderMenuIPC::actionRequest, {42});
    peer->send(FinderMenuIPC::actionRequest, {valid, valid});
    peer->send(FinderMenuIPC::actionRequest, {QStringLiteral("!!!!")});
    peer->send(FinderMenuIPC::actionRequest, {unpadded});
    // Correct encoding and correct JSON, but none of the fields that a request needs.
    peer->send(FinderMenuIPC::actionRequest, {FinderMenuIPC::encodePayload("{}")});
    // These two would turn the status on if they were well formed, so the status checked below
    // proves that the argument list is examined for them too.
    peer->send(FinderMenuIPC::extensionAlive, {1, 2});
    peer->send(FinderMenuIPC::configSyncRequest, {true});
    drainFromPeer(fresh);
    EXPECT_FALSE(fresh.isExtensionEnabledInSystem());
    EXPECT_FALSE(fresh.lastNotice());

    fresh.stop();
    EXPECT_FALSE(fresh.isObserving());
    // Observation can be taken up again after a stop; the guard against a double start does not
    // outlast it.
    fresh.start();
    EXPECT_TRUE(fresh.isObserving());
}

// Modules ask for the configuration in bursts. The first request of a
// burst is answered at once, the rest share one more answer once they stop;
// a request after the burst is answered at once again. Every answer is the
// same configuration, and each draws the menu icons once.
TEST_F(FinderMenuStoreTest, ABurstOfSyncRequestsIsAnsweredOnceAtOnceAndOnceAfter)
{
    int iconInstalls = 0;
    FinderMenuStoreEnvironment env = environment();
    env.installMenuIcons = [&](const FinderMenuPreferences &) { ++iconInstalls; };
    store = std::make_unique<FinderMenuStore>(*defaults, env);
    FinderMenuStore &s = *store;
    QDir(dir.path()).mkpath("work");
    // A folder puts a path into the configuration, so the comparison of the answers covers more
    // than default values.
    ASSERT_TRUE(s.authorizeFolder(dir.filePath("work")));
    s.start();
    // Authorising the folder sent one configuration and start() the other.
    ASSERT_TRUE(waitUntil(clock, [&] { return peer->configs.size() == 2; }));
    // Leaves the earlier broadcasts well behind, so that the first request below counts as the
    // start of a burst.
    clock.advance(5);
    const FinderMenuPreferences sent = peer->configs.last();
    EXPECT_EQ(sent.authorizedFolderPaths, QStringList{dir.filePath("work")});
    peer->configs.clear();
    iconInstalls = 0;

    // 2,000 requests over 0.6 s, a hundred every 0.03 s.
    for (int slice = 0; slice < 20; ++slice) {
        for (int i = 0; i < 100; ++i)
            peer->send(FinderMenuIPC::configSyncRequest);
        drainFromPeer(s);
        settle();
        // The answer to the very first request is the only one so far. Each new slice arrives 0.03
        // s after the last and puts the closing answer off again.
        ASSERT_EQ(peer->configs.size(), 1) << "slice " << slice;
        clock.advance(0.03);
    }
    EXPECT_TRUE(s.isExtensionEnabledInSystem());
    clock.advance(FinderMenuStore::syncQuietPeriod);
    settle();
    // One answer at the start and one after the quiet period, for 2,000 requests.
    EXPECT_EQ(peer->configs.size(), 2);
    // A long wait shows that the closing answer ended the matter and no further one was queued.
    clock.advance(5);
    settle();
    EXPECT_EQ(peer->configs.size(), 2);
    EXPECT_EQ(iconInstalls, 2);

    // After the burst: at once.
    peer->send(FinderMenuIPC::configSyncRequest);
    ASSERT_TRUE(waitUntil(clock, [&] { return peer->configs.size() == 3; }));
    for (const FinderMenuPreferences &config : std::as_const(peer->configs))
        EXPECT_EQ(config, sent);

    // Requests that never stop for long are still answered, at most once a
    // longest wait, and the last of them too.
    clock.advance(5);
    peer->configs.clear();
    // Requests 0.1 s apart for 3 s keep interrupting the quiet period, so the answers in between
    // have to come from the longest wait.
    for (int step = 0; step < 30; ++step) {
        peer->send(FinderMenuIPC::configSyncRequest);
        drainFromPeer(s);
        clock.advance(0.1);
    }
    clock.advance(FinderMenuStore::syncQuietPeriod);
    settle();
    const qsizetype answers = peer->configs.size();
    // The lower bound catches an answer put off for as long as requests arrive, the upper one an
    // answer for each of the 30 requests.
    EXPECT_GE(answers, 3);
    EXPECT_LE(answers, 5);
    clock.advance(5);
    settle();
    EXPECT_EQ(peer->configs.size(), answers);
}

// Each refresh starts a new generation of ping, and a time-out counts only for the newest.
// Otherwise an old time-out could switch off a module that is still within its time to answer.
TEST_F(FinderMenuStoreTest, PingGenerationsDecideTheStatus)
{
    FinderMenuStore &s = makeStore(); // the constructor pings
    clock.advance(0.44);
    EXPECT_FALSE(s.isExtensionEnabledInSystem());
    s.refreshExtensionStatus();
    // The constructor's ping is now 0.64 s old and past its time-out, while the one just sent is
    // 0.2 s old and still open.
    clock.advance(0.2); // the first time-out is harmless now
    s.markExtensionAliveFromIPC();
    EXPECT_TRUE(s.isExtensionEnabledInSystem());
    // The answer has settled the second ping, so its time-out passing here changes nothing.
    clock.advance(1);
    EXPECT_TRUE(s.isExtensionEnabledInSystem());

    // A silent module: the newest time-out follows the system's answer.
    s.refreshExtensionStatus();
    clock.advance(0.3);
    s.refreshExtensionStatus();
    // The first of the two pings is 0.5 s old and has run out, the second is 0.2 s old. The status
    // stays on because the older one no longer counts.
    clock.advance(0.2);
    EXPECT_TRUE(s.isExtensionEnabledInSystem());
    // Now the second ping is 0.45 s old and has timed out, so the system's answer, no, is taken.
    clock.advance(0.25);
    EXPECT_FALSE(s.isExtensionEnabledInSystem());
    // A late sign of life after the time-out still turns the status on.
    s.markExtensionAliveFromIPC();
    EXPECT_TRUE(s.isExtensionEnabledInSystem());

    // Enabled in the system: no ping, set at once.
    peer->pings = 0;
    s.refreshExtensionStatus();
    systemEnabled = true;
    // The constructor takes the system's yes at once, with no clock advance needed.
    FinderMenuStore enabled(*defaults, environment());
    EXPECT_TRUE(enabled.isExtensionEnabledInSystem());

    // A module that answers pings over the bus.
    systemEnabled = false;
    peer->answersPings = true;
    FinderMenuStore answered(*defaults, environment());
    answered.start();
    ASSERT_TRUE(waitUntil(clock, [&] { return answered.isExtensionEnabledInSystem(); }));
}

TEST_F(FinderMenuStoreTest, NoticesLastFourAndAHalfSecondsFromTheirOwnAppearance)
{
    FinderMenuStore &s = makeStore();
    QDir(dir.path()).mkpath("a");
    QDir(dir.path()).mkpath("b");
    s.authorizeFolder(dir.filePath("a"));
    ASSERT_TRUE(s.lastNotice());
    EXPECT_EQ(s.lastNotice()->message, "已授权目录“a”");
    EXPECT_FALSE(s.lastNotice()->isError);
    // The first notice is 3 s old when the second replaces it. Its own expiry falls 1.5 s later
    // and must leave the second alone.
    clock.advance(3);
    s.authorizeFolder(dir.filePath("b"));
    const QUuid second = s.lastNotice()->id;
    // The second notice is 4.4 s old here, and 0.1 s later it reaches its limit of 4.5 s.
    clock.advance(4.4);
    ASSERT_TRUE(s.lastNotice());
    EXPECT_EQ(s.lastNotice()->id, second);
    clock.advance(0.1);
    EXPECT_FALSE(s.lastNotice());
}

TEST_F(FinderMenuStoreTest, AuthorisedFoldersReplaceSortAndMatchDeepestFirst)
{
    FinderMenuStore &s = makeStore();
    const QString root = dir.path();
    // Creating src also creates Projects and Tool above it; elsewhere exists but is never
    // authorised.
    for (const char *folder : {"Projects/Tool/src", "Proj", "item10", "Item9", "elsewhere"})
        QDir(root).mkpath(folder);
    for (const char *folder : {"Projects", "Projects/Tool", "Proj", "item10", "Item9"})
        ASSERT_TRUE(s.authorizeFolder(root + "/" + folder));
    const QUuid oldID = s.authorizedFolders().first().id;
    // The same folder with a trailing slash replaces the entry instead of adding one, and the
    // replacement gets a new id.
    ASSERT_TRUE(s.authorizeFolder(root + "/Item9/"));
    QStringList paths;
    for (const FinderAuthorizedFolder &f : s.authorizedFolders())
        paths.append(f.path.mid(root.size() + 1));
    // Numbers sort by value and case is ignored: Item9 comes before item10, where plain text order
    // would put 10 first.
    EXPECT_EQ(paths, (QStringList{"Item9", "item10", "Proj", "Projects", "Projects/Tool"}));
    EXPECT_NE(s.authorizedFolders().first().id, oldID);
    EXPECT_EQ(s.authorizedFolders().first().bookmarkData, (root + "/Item9").toUtf8());

    // Returns the matches relative to root, in the order the store gives them, since that order is
    // part of what is tested.
    const auto matchNames = [&](std::optional<QString> target, QStringList selected) {
        FinderMenuActionRequest r;
        r.targetedPath = target;
        r.selectedPaths = selected;
        QStringList names;
        for (const FinderAuthorizedFolder &f : s.matchingAuthorizedFolders(r))
            names.append(f.path.mid(root.size() + 1));
        return names;
    };
    // Proj is authorised too but does not match Projects/Tool/src: a folder covers whole path
    // components, not a mere prefix of the text.
    EXPECT_EQ(matchNames(root + "/Projects/Tool/src", {}), (QStringList{"Projects/Tool", "Projects"}));
    EXPECT_EQ(matchNames(root + "/Projects", {}), QStringList{"Projects"});
    // Target and selection lie under the same two folders, and each folder is listed once.
    EXPECT_EQ(matchNames(root + "/Projects/Tool", {root + "/Projects/Tool/src"}),
              (QStringList{"Projects/Tool", "Projects"}));
    EXPECT_TRUE(matchNames(root + "/elsewhere", {}).isEmpty());
    // Through a link into an authorised folder.
    QFile::link(root + "/Projects/Tool", root + "/elsewhere/link");
    // The link lies in a folder that is not authorised, but what it points to is, so the match is
    // made on the resolved path.
    EXPECT_EQ(matchNames(root + "/elsewhere/link/src", {}), (QStringList{"Projects/Tool", "Projects"}));

    // Removing the last folder sends an empty list.
    s.start();
    while (!s.authorizedFolders().isEmpty())
        s.removeAuthorizedFolder(s.authorizedFolders().first().id);
    settle();
    ASSERT_FALSE(peer->configs.isEmpty());
    EXPECT_TRUE(peer->configs.last().authorizedFolderPaths.isEmpty());
    // The key still holds a list, now empty; the stored value is read without a check for its
    // absence.
    EXPECT_EQ(FinderAuthorizedFolder::listFromJson(*defaults->dataValue(FinderMenuStore::bookmarksKey)),
              QList<FinderAuthorizedFolder>());

    // The picker: its message, the home folder, cancel.
    chosenFolder.reset();
    // With no message and no start folder given, the store supplies its own text and the home
    // folder. A cancelled picker is reported as false.
    EXPECT_FALSE(s.promptToAuthorizeFolder(std::nullopt, "添加目录", std::nullopt, "授权"));
    EXPECT_EQ(pickerMessages.last(),
              "选择启用「文件管理器右键」菜单的目录（仅已授权目录及其子文件夹内会显示右键菜单）。");
    EXPECT_EQ(pickerStarts.last(), QDir::homePath()) << "the user's home ($HOME)";
    chosenFolder = root + "/Proj";
    EXPECT_TRUE(s.promptToAuthorizeFolder(root, "添加目录", std::nullopt, "授权"));
    EXPECT_EQ(pickerStarts.last(), root);
    EXPECT_EQ(s.authorizedFolders().size(), 1);
}

// Follows types through being added, refused, switched off and on, removed and moved. Refusals
// return the text to show, and success returns no value.
TEST_F(FinderMenuStoreTest, TemplateListEditing)
{
    FinderMenuStore &s = makeStore();
    s.start();
    settle();
    peer->configs.clear();
    const auto offered = [&] {
        QStringList ids;
        for (const FinderFileTypeDescriptor &d : s.preferences().enabledDescriptorsInOrder())
            ids.append(d.id());
        return ids;
    };

    const QString invalid = "请输入有效的扩展名（1–16 位字母、数字、_、- 或 +，例如 .yaml）";
    // A dot inside, nothing at all, and 17 letters where 16 are allowed.
    for (const char *input : {"a.b", "", "abcdefghijklmnopq"})
        EXPECT_EQ(s.addCustomExtension(input), invalid) << input;
    EXPECT_EQ(s.addCustomExtension("md"), "内置类型中已存在 .md");
    settle();
    // A refused suffix must not change the preferences, so nothing may have gone out.
    EXPECT_TRUE(peer->configs.isEmpty());

    EXPECT_EQ(s.addCustomExtension("  .YAML "), std::nullopt);
    EXPECT_EQ(s.lastNotice()->message, "已添加自定义后缀 .yaml");
    EXPECT_EQ(offered().last(), "custom:yaml");
    // Twelve built-in types and the new one; the order lists disabled types as well.
    EXPECT_EQ(s.preferences().templateOrder.size(), 13);
    EXPECT_EQ(s.addCustomExtension("yaml"), "自定义后缀 .yaml 已存在");
    // Switching a custom type off keeps it in the list. Adding the same suffix again then turns it
    // back on, where an enabled one is refused as a duplicate.
    s.setDescriptor(FinderFileTypeDescriptor(FinderCustomFileTemplate{"yaml", true}), false);
    EXPECT_FALSE(offered().contains("custom:yaml"));
    EXPECT_EQ(s.addCustomExtension("yaml"), std::nullopt);
    EXPECT_EQ(s.lastNotice()->message, "已重新启用自定义后缀 .yaml");

    s.setDescriptor(FinderFileTypeDescriptor(FinderNewFileTemplate::markdown), false);
    // The same route for a built-in type: md was refused while Markdown was on, and now enables
    // it.
    EXPECT_EQ(s.addCustomExtension("md"), std::nullopt);
    EXPECT_EQ(s.lastNotice()->message, "已启用内置类型“Markdown (.md)”");
    EXPECT_EQ(offered().at(1), "builtin:markdown"); // back at its old place

    // Stale and repeated ids are dropped when a new extension is added.
    FinderMenuPreferences p = s.preferences();
    // A repeated id, an unknown one and many missing ones, as an outdated stored order could hold.
    p.templateOrder = {"custom:yaml", "builtin:nothing", "custom:yaml", "builtin:csv"};
    s.setPreferences(p);
    EXPECT_EQ(s.addCustomExtension("psd"), std::nullopt);
    EXPECT_EQ(s.preferences().templateOrder.first(), "custom:yaml");
    EXPECT_EQ(s.preferences().templateOrder.at(1), "builtin:csv");
    EXPECT_EQ(s.preferences().templateOrder.last(), "custom:psd");
    // The order is filled up as it is cleaned: twelve built-in types, yaml and psd make 14.
    EXPECT_EQ(s.preferences().templateOrder.size(), 14);
    // Removal forgets the place, unlike switching off, so adding yaml again puts it at the end.
    s.removeCustomExtension("yaml");
    EXPECT_FALSE(s.preferences().templateOrder.contains("custom:yaml"));
    EXPECT_EQ(s.addCustomExtension("yaml"), std::nullopt);
    EXPECT_EQ(offered().last(), "custom:yaml");

    // Moves: the ends do nothing and send nothing.
    s.resetTemplateOrder();
    settle();
    peer->configs.clear();
    const QStringList before = offered();
    // Up from the first place, down from the last, and an id that is not offered.
    s.moveEnabledDescriptor(before.first(), -1);
    s.moveEnabledDescriptor(before.last(), +1);
    s.moveEnabledDescriptor("builtin:nothing", 1);
    settle();
    EXPECT_TRUE(peer->configs.isEmpty());
    EXPECT_EQ(offered(), before);
    s.moveEnabledDescriptor(before.first(), +1);
    EXPECT_EQ(offered().mid(0, 2), (QStringList{before[1], before[0]}));
}

TEST_F(FinderMenuStoreTest, EnabledOrderMergesAroundDisabledTypes)
{
    FinderMenuStore &s = makeStore();
    // A = [a, B, c, D, e]: three enabled custom types around two disabled ones.
    FinderMenuPreferences p;
    // With no built-in type enabled, the custom ones make up the whole enabled list.
    p.enabledTemplates.clear();
    p.customTemplates = {{"a", true}, {"bb", false}, {"c", true}, {"dd", false}, {"e", true}};
    p.templateOrder = {"custom:a", "custom:bb", "custom:c", "custom:dd", "custom:e"};
    s.setPreferences(p);
    // The enabled types hold places 0, 2 and 4. The new order e, a, c is dealt into those places,
    // while bb and dd stay at 1 and 3, giving e, bb, a, dd, c.
    s.saveEnabledDescriptorOrder({"custom:e", "custom:a", "custom:c"});
    EXPECT_EQ(s.preferences().templateOrder.mid(0, 5),
              (QStringList{"custom:e", "custom:bb", "custom:a", "custom:dd", "custom:c"}));

    s.resetTemplateOrder();
    const auto offered = [&] {
        QStringList ids;
        for (const FinderFileTypeDescriptor &d : s.preferences().enabledDescriptorsInOrder())
            ids.append(d.id());
        return ids;
    };
    EXPECT_EQ(offered(), (QStringList{"custom:a", "custom:c", "custom:e"}));
    // Moving onto another type takes that type's place: going down, c lands after e; going up in
    // the next step, it lands before a.
    s.moveEnabledDescriptor("custom:c", "custom:e");
    EXPECT_EQ(offered(), (QStringList{"custom:a", "custom:e", "custom:c"}));
    s.moveEnabledDescriptor("custom:c", "custom:a");
    EXPECT_EQ(offered(), (QStringList{"custom:c", "custom:a", "custom:e"}));
    s.moveEnabledDescriptor("custom:a", "custom:a");
    EXPECT_EQ(offered(), (QStringList{"custom:c", "custom:a", "custom:e"}));
}

} // namespace

#include "store_test.moc"

namespace {

// Makes a stand-in the system terminal while it lives: alone on PATH, with
// $TERMINAL unset.
class FinderFakeTerminalOnPath {
public:
    // The old values are saved in the initialiser list, before the body changes the environment.
    // PATH is set last and holds this one folder, so the program there is the only one to be found
    // by name.
    explicit FinderFakeTerminalOnPath(const QString &folder)
        : m_savedPath(qgetenv("PATH")), m_savedTerminal(qgetenv("TERMINAL")), m_hadTerminal(qEnvironmentVariableIsSet("TERMINAL"))
    {
        qunsetenv("TERMINAL");
        QDir().mkpath(folder);
        const QString program = folder + QStringLiteral("/x-terminal-emulator");
        TestSupport::writeFile(program, QByteArray("#!/bin/sh\nexit 0\n"));
        // Without the execute permission the file would not count as a program on PATH.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(folder));
    }
    // An unset variable and an empty one are different states, hence the flag. If TERMINAL was
    // unset before, it is left unset.
    ~FinderFakeTerminalOnPath()
    {
        qputenv("PATH", m_savedPath);
        if (m_hadTerminal)
            qputenv("TERMINAL", m_savedTerminal);
    }

private:
    QByteArray m_savedPath;
    QByteArray m_savedTerminal;
    bool m_hadTerminal = false;
};

// Kind and running number together make the request id unique, so no request can be taken for a
// repeat of another. The descriptor goes with new file requests alone.
FinderMenuActionRequest finderBurstRequest(FinderMenuActionRequest::Kind kind, const QString &folder, int number)
{
    FinderMenuActionRequest r;
    r.requestID = QStringLiteral("burst-%1-%2").arg(int(kind)).arg(number);
    r.kind = kind;
    r.targetedPath = folder;
    if (kind == FinderMenuActionRequest::Kind::newFile)
        r.descriptorID = QStringLiteral("builtin:txt");
    return r;
}

// A burst of a thousand requests of each kind over the bus: five of each a
// second go on, the rest are dropped and counted in the diagnostics.
TEST_F(FinderMenuStoreTest, RequestBurstsAreRateLimitedPerKindAndCounted)
{
    using Kind = FinderMenuActionRequest::Kind;
    FinderFakeTerminalOnPath terminal(dir.filePath(QStringLiteral("bin")));
    QDir(dir.path()).mkpath(QStringLiteral("work"));
    // The temporary folder may be reached through a link, so the path is resolved before it is
    // authorised and sent.
    const QString work = QFileInfo(dir.filePath(QStringLiteral("work"))).canonicalFilePath();
    FinderMenuStore &s = makeStore();
    ASSERT_TRUE(s.authorizeFolder(work));
    s.start();
    for (int i = 0; i < 1000; ++i) {
        // The two kinds are interleaved: if they shared one allowance, neither could reach five.
        peer->sendRequest(finderBurstRequest(Kind::openTerminal, work, i));
        peer->sendRequest(finderBurstRequest(Kind::newFile, work, i));
    }
    // Five of each thousand are admitted, which leaves 995 dropped. A terminal shows up in started
    // and a new file in revealed.
    ASSERT_TRUE(waitUntil(clock, [&] {
        return s.droppedRequestCount(Kind::openTerminal) == 995 && s.droppedRequestCount(Kind::newFile) == 995
            && revealed.size() == 5;
    }));
    drainFromPeer(s);
    EXPECT_EQ(started.size(), 5);
    EXPECT_EQ(revealed.size(), 5);

    // The diagnostic sums up the window once it is over, so the clock has to pass its end before
    // the entry is read.
    clock.advance(FinderMenuStore::requestWindow);
    const auto diagnostic = AppDiagnosticStore::shared().lastError();
    ASSERT_TRUE(diagnostic);
    EXPECT_EQ(diagnostic->module, QStringLiteral("文件管理器右键"));
    EXPECT_EQ(diagnostic->summary, QStringLiteral("请求过于频繁"));
    EXPECT_TRUE(diagnostic->detail.value_or(QString()).endsWith(QStringLiteral("已忽略 995 个。")));

    // The next second admits five more.
    for (int i = 1000; i < 1010; ++i)
        peer->sendRequest(finderBurstRequest(Kind::openTerminal, work, i));
    // Ten more requests: five admitted and five dropped, which takes the count from 995 to 1000
    // and the launches from 5 to 10.
    ASSERT_TRUE(waitUntil(clock, [&] { return s.droppedRequestCount(Kind::openTerminal) == 1000; }));
    EXPECT_EQ(started.size(), 10);
}

// Forty failing requests while the first failure's alert is up: one alert,
// the later failures joined to it as a count; none runs inside another.
TEST_F(FinderMenuStoreTest, FailuresWhileTheAlertIsUpJoinItAsACount)
{
    using Kind = FinderMenuActionRequest::Kind;
    FinderFakeTerminalOnPath terminal(dir.filePath(QStringLiteral("bin")));
    QDir(dir.path()).mkpath(QStringLiteral("work"));
    const QString work = QFileInfo(dir.filePath(QStringLiteral("work"))).canonicalFilePath();
    // Launches now fail, but each attempt is still recorded in started, which is what the loop
    // below waits for.
    startFailure = QStringLiteral("Permission denied");
    // The alert stays up until it is dismissed by hand, so later failures find it open.
    alerts.keepsPresentedOpen = true;
    FinderMenuStore &s = makeStore();
    ASSERT_TRUE(s.authorizeFolder(work));
    s.start();
    int number = 0;
    for (int second = 0; second < 8; ++second) {
        // Sends as many as one window admits. Eight rounds of five give the forty requests, with
        // none dropped by the rate limit.
        for (int i = 0; i < FinderMenuStore::maxRequestsPerSecond; ++i)
            peer->sendRequest(finderBurstRequest(Kind::openTerminal, work, number++));
        ASSERT_TRUE(waitUntil(clock, [&] { return started.size() == number; }));
        // Opens the next window, without which the following round would be dropped instead of
        // failing.
        clock.advance(FinderMenuStore::requestWindow);
    }
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.presentedOpenCount(), 1);
    EXPECT_EQ(alerts.shown[0].messageText, QStringLiteral("无法在终端中打开"));
    // The alert describes the first failure and counts the other 39 of the 40.
    EXPECT_EQ(alerts.shown[0].informativeText,
              QStringLiteral("无法在 系统终端 中打开“work”：Permission denied\n\n另有 39 个请求失败。"));

    // Once dismissed, the next failure has an alert of its own.
    alerts.dismissPresented();
    peer->sendRequest(finderBurstRequest(Kind::openTerminal, work, number++));
    ASSERT_TRUE(waitUntil(clock, [&] { return alerts.shown.size() == 2; }));
    // No count is left over: joining starts afresh with each alert.
    EXPECT_EQ(alerts.shown[1].informativeText, QStringLiteral("无法在 系统终端 中打开“work”：Permission denied"));
    alerts.dismissPresented();

    // The message box itself goes up without a loop of its own: the requests
    // after it are handled while it is up. (Should a box ever run its own
    // loop, the guard closes it, and the count below is wrong.)
    const std::unique_ptr<AlertPresenter> messageBoxes = AlertPresenter::create();
    // The live store's presenter is swapped, so the following failures go up in real message
    // boxes.
    store->environment().alerts = messageBoxes.get();
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    guard.start(3000);
    clock.advance(FinderMenuStore::requestWindow);
    // Three failures: the first opens the box and the other two join it.
    for (int i = 0; i < 3; ++i)
        peer->sendRequest(finderBurstRequest(Kind::openTerminal, work, number++));
    ASSERT_TRUE(waitUntil(clock, [&] { return started.size() == number; }));
    // The box is looked up among the visible top-level windows, because the presenter gives the
    // test no pointer to it.
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            boxes << box;
    }
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0]->informativeText().endsWith(QStringLiteral("另有 2 个请求失败。")));
    boxes[0]->close();
    // The message box presenter is a local and dies with this test body, while the store lives on
    // in the fixture; its pointer must not be left behind.
    store->environment().alerts = &alerts;
}

} // namespace
