/*
 * Shows a tray lyrics item on the session bus and checks what a tray host sees of it: label, tool
 * tip, menu, registration and signals. Two named connections play the two sides, one for the item
 * and one for the watcher and the host, so the reads made through them travel over the bus. Lyrics
 * answers come from a fake network by request number and are settled on a virtual clock, whereas
 * bus traffic is waited for. A test needs the item's service name before it can read or listen, so
 * the tray is shown first; the watcher may start before or after that.
 */
#include <gtest/gtest.h>

#include "LyricsProviderFakes.h"
#include "LyricsTestSupport.h"

#include "core/settings/IslandSettings.h"
#include "foundation/UserDefaults.h"
#include "lyrics/tray/MenuBarLyricsController.h"
#include "lyrics/tray/StatusNotifierItem.h"
#include "nowplaying/PlaybackProvider.h"
#include "platform/testing/FakeLoginItemService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QTemporaryDir>

using namespace LyricsTest;

namespace {

// A StatusNotifierWatcher that records the items registered with it.
class FakeWatcher final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
public:
    // Names are kept in order of arrival, duplicates included, so a test can tell one registration
    // from two.
    QStringList registered;
public slots:
    // Reached over the bus through ExportAllSlots: the slot's name and parameter are the D-Bus
    // method's, so renaming it would break the registration.
    void RegisterStatusNotifierItem(const QString &service) { registered.append(service); }
};

// What a tray host sees of the item: its properties and its signals.
class FakeHost final : public QObject {
    Q_OBJECT
public:
    int labelSignals = 0;
    int toolTipSignals = 0;
    int layoutSignals = 0;
public slots:
    // The parameter lists must match the SLOT() strings in listen(), which are resolved at run
    // time and not by the compiler.
    void onLabel(const QString &, const QString &) { ++labelSignals; }
    void onToolTip() { ++toolTipSignals; }
    void onLayout(uint, int) { ++layoutSignals; }
};

// The item lives in the same process and thread as the caller, so a blocking call would keep it
// from ever answering. The call is sent asynchronously instead and the wait has to keep events
// running.
QDBusMessage await(QDBusConnection connection, const QDBusMessage &message)
{
    QDBusPendingCall pending = connection.asyncCall(message, TestSupport::eventBoundMs);
    // EXPECT and not ASSERT, because the function returns a value. After a timeout reply() gives
    // an invalid message, which property() turns into an empty variant.
    EXPECT_TRUE(waitUntil([&] { return pending.isFinished(); }));
    return pending.reply();
}

// Reads one property the way a host does, through the standard Get call. An error or an empty
// reply gives an invalid QVariant, so the caller's comparison fails instead of an index running
// out of range.
QVariant property(QDBusConnection c, const QString &service, const QString &name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << name;
    const QDBusMessage reply = await(c, get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get returns its value wrapped in a D-Bus variant, hence the second unwrapping.
    return reply.arguments().first().value<QDBusVariant>().variant();
}

SniToolTip toolTipOf(QDBusConnection c, const QString &service)
{
    SniToolTip tip;
    // A structure arrives as a QDBusArgument that is not decoded yet; the streaming operator reads
    // the fields into the tip.
    property(c, service, QStringLiteral("ToolTip")).value<QDBusArgument>() >> tip;
    return tip;
}

PlaybackSnapshot song(const QString &title, PlaybackState state = PlaybackState::playing)
{
    PlaybackSnapshot s;
    s.appName = QStringLiteral("Music");
    s.title = title;
    s.duration = 200;
    s.state = state;
    s.isLive = true;
    return s;
}

// The order of the members matters: settings refers to defaults and loginItems, playback to
// settings, and the controller to playback, lyrics and settings. Being last, tray would also be
// destroyed first.
class TrayLyricsTest : public ::testing::Test {
protected:
    VirtualScheduler clock;
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    FakeLoginItemService loginItems;
    IslandSettings settings{defaults, loginItems};
    PlaybackProvider playback{settings};
    std::shared_ptr<FakeLyricsNetwork> network = std::make_shared<FakeLyricsNetwork>();
    std::shared_ptr<FakeLyricsCache> cache = std::make_shared<FakeLyricsCache>();
    LyricsProvider lyrics{network, cache, LyricTimingEstimator(), nullptr};
    // Each transport command with its fallback flag, in the order the controller issued them.
    QList<std::pair<PlaybackTransportCommand, bool>> commands;
    // Separate names open separate connections, so item and host are two different peers to the
    // bus daemon.
    QDBusConnection itemBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tray-item"));
    QDBusConnection hostBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tray-host"));
    FakeWatcher watcher;
    FakeHost host;
    std::unique_ptr<MenuBarLyricsController> tray;

    void SetUp() override
    {
        // A skip here keeps the test body from running, but TearDown() still does, with tray null.
        if (!hostBus.isConnected())
            GTEST_SKIP() << "no session bus";
        // QtDBus can only marshal custom structures once their types are registered, so it comes
        // before the controller exists.
        registerStatusNotifierTypes();
        tray = std::make_unique<MenuBarLyricsController>(
            playback, lyrics, settings, itemBus,
            [this](PlaybackTransportCommand c, bool fallback) { commands.append({c, fallback}); });
    }
    void TearDown() override
    {
        // The controller goes while its connection is still open. Disconnecting by name only drops
        // a reference; the members itemBus and hostBus hold theirs until the fixture is destroyed.
        tray.reset();
        hostBus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        hostBus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        QDBusConnection::disconnectFromBus(QStringLiteral("tray-item"));
        QDBusConnection::disconnectFromBus(QStringLiteral("tray-host"));
    }
    // The object is exported before the name is claimed, so an item that reacts to the name finds
    // the method there. A failing ASSERT leaves only this helper, not the calling test.
    void startWatcher()
    {
        hostBus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher, QDBusConnection::ExportAllSlots);
        ASSERT_TRUE(hostBus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    }
    // Signals sent before this call are not counted, so the counters cover only changes after it.
    void listen(const QString &service)
    {
        const QString path = QStringLiteral("/StatusNotifierItem");
        const QString iface = QStringLiteral("org.kde.StatusNotifierItem");
        hostBus.connect(service, path, iface, QStringLiteral("XAyatanaNewLabel"), &host,
                        SLOT(onLabel(QString, QString)));
        hostBus.connect(service, path, iface, QStringLiteral("NewToolTip"), &host, SLOT(onToolTip()));
        hostBus.connect(service, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                        QStringLiteral("LayoutUpdated"), &host, SLOT(onLayout(uint, int)));
    }
    // Qualified because the member hides the namespace function of the same name.
    void settle() { LyricsTest::settle(clock); }
    // Asks the bus daemon, so the answer does not depend on the item or the watcher.
    bool ownsName(const QString &service)
    {
        return hostBus.interface()->isServiceRegistered(service).value();
    }
};

TEST_F(TrayLyricsTest, LabelAndToolTipFollowThePresentation)
{
    startWatcher();
    lyrics.update(song(QStringLiteral("A")));
    tray->show();
    const QString service = tray->item()->serviceName();
    ASSERT_TRUE(waitUntil([&] { return watcher.registered.contains(service); }));
    listen(service);
    EXPECT_EQ(property(hostBus, service, QStringLiteral("XAyatanaLabel")).toString(), QStringLiteral("正在加载歌词…"));
    EXPECT_EQ(property(hostBus, service, QStringLiteral("Title")).toString(), QStringLiteral("Tarrowin 托盘歌词"));
    SniToolTip tip = toolTipOf(hostBus, service);
    EXPECT_EQ(tip.title, QStringLiteral("Tarrowin 托盘歌词"));
    EXPECT_EQ(tip.description, QStringLiteral("正在加载歌词…"));

    // The request has to reach the fake network before it can be answered. Answers go by the order
    // of requests: 0 is song A, 1 is song B.
    settle();
    network->answer(0, LyricsFetchResult::notFound());
    settle();
    ASSERT_TRUE(waitUntil([&] { return host.labelSignals >= 1; }));
    EXPECT_EQ(property(hostBus, service, QStringLiteral("XAyatanaLabel")).toString(), QStringLiteral("暂无歌词"));

    // A line, and a blank line that shows its translation.
    LyricLine blank = line(2000, QStringLiteral("  "));
    // The line's own text is only spaces, so the label is expected to use the translation.
    blank.translation = QStringLiteral("译文一行");
    // Paused, so that the position does not run on from the first line while the clock settles.
    lyrics.update(song(QStringLiteral("B"), PlaybackState::paused));
    settle();
    network->answer(1, LyricsFetchResult::success({line(0, QStringLiteral("第一行歌词")), blank}));
    settle();
    EXPECT_EQ(property(hostBus, service, QStringLiteral("XAyatanaLabel")).toString(), QStringLiteral("第一行歌词"));
    // The position is in seconds and line starts are in milliseconds: 2.5 is past 2000, so the
    // second line is current.
    lyrics.syncAfterSeek(2.5);
    EXPECT_EQ(property(hostBus, service, QStringLiteral("XAyatanaLabel")).toString(), QStringLiteral("译文一行"));
    EXPECT_EQ(toolTipOf(hostBus, service).description, QStringLiteral("译文一行"));
    const int labels = host.labelSignals;
    // At least three texts followed listen(): no lyrics, the first line, the translation.
    ASSERT_TRUE(waitUntil([&] { return host.toolTipSignals >= 3; }));

    // Nothing announced without a change.
    lyrics.syncAfterSeek(2.6);
    // The condition never holds, so the whole time passes and a stray signal could arrive.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(host.labelSignals, labels);

    // A long line is elided to the lyric width; the tool tip keeps it whole.
    const QString longLine = QStringLiteral("这是一句非常非常长的歌词它一定放不进托盘的宽度里面");
    EXPECT_NE(MenuBarLyricsLayout::label(longLine, 100), longLine);
    EXPECT_EQ(MenuBarLyricsLayout::label(QStringLiteral("短"), 100), QStringLiteral("短"));
}

TEST_F(TrayLyricsTest, MenuRunsTheTransportCommands)
{
    startWatcher();
    playback.setPreviewSnapshot(song(QStringLiteral("A")));
    tray->show();
    const QString service = tray->item()->serviceName();
    ASSERT_TRUE(waitUntil([&] { return watcher.registered.contains(service); }));
    EXPECT_EQ(property(hostBus, service, QStringLiteral("Menu")).value<QDBusObjectPath>().path(),
              QStringLiteral("/MenuBar"));

    QDBusMessage layout = QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"),
                                                         QStringLiteral("com.canonical.dbusmenu"),
                                                         QStringLiteral("GetLayout"));
    // Parent 0 is the root, depth -1 asks for all levels, and an empty list of names asks for all
    // properties. The reply holds a revision and then the layout, hence argument 1 below.
    layout << 0 << -1 << QStringList();
    const QDBusMessage reply = await(hostBus, layout);
    ASSERT_EQ(reply.arguments().size(), 2);
    DBusMenuLayoutItem root;
    reply.arguments().at(1).value<QDBusArgument>() >> root;
    ASSERT_EQ(root.children.size(), 3);
    EXPECT_EQ(root.children[0].properties.value(QStringLiteral("label")).toString(), QStringLiteral("上一首"));
    EXPECT_EQ(root.children[1].properties.value(QStringLiteral("label")).toString(), QStringLiteral("暂停"));
    EXPECT_EQ(root.children[2].properties.value(QStringLiteral("label")).toString(), QStringLiteral("下一首"));

    for (int id : {1, 2, 3}) {
        QDBusMessage event = QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"),
                                                            QStringLiteral("com.canonical.dbusmenu"),
                                                            QStringLiteral("Event"));
        // The timestamp must be unsigned to match the method's signature. The commands are
        // compared without a further wait, so each must have been issued by the time its event is
        // answered.
        event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QString())) << 0u;
        await(hostBus, event);
    }
    const QList<std::pair<PlaybackTransportCommand, bool>> expected = {
        {PlaybackTransportCommand::previous, false},
        {PlaybackTransportCommand::toggle, true},
        {PlaybackTransportCommand::next, false}};
    EXPECT_EQ(commands, expected);

    // Paused: the middle entry offers "播放"; without controls, no menu.
    playback.setPreviewSnapshot(song(QStringLiteral("A"), PlaybackState::paused));
    EXPECT_EQ(tray->item()->menu().at(1).label, QStringLiteral("播放"));
    settings.music().setMenuBarLyricsShowsPlaybackControls(false);
    // Called explicitly so that the item takes up the changed setting before Menu is read.
    tray->updateLayout();
    EXPECT_EQ(property(hostBus, service, QStringLiteral("Menu")).value<QDBusObjectPath>().path(),
              QStringLiteral("/NO_DBUSMENU"));
}

TEST_F(TrayLyricsTest, HideReleasesTheNameAndALateWatcherGetsTheItem)
{
    tray->show(); // no watcher yet
    const QString service = tray->item()->serviceName();
    EXPECT_TRUE(ownsName(service));
    waitUntil([] { return false; }, 100);
    EXPECT_FALSE(tray->item()->isRegistered());

    startWatcher();
    ASSERT_TRUE(waitUntil([&] { return watcher.registered.contains(service); }));
    EXPECT_TRUE(waitUntil([&] { return tray->item()->isRegistered(); }));

    tray->hide();
    EXPECT_TRUE(waitUntil([&] { return !ownsName(service); }));
    // Cleared so that the equality below means exactly one new registration, under the same name
    // as before.
    watcher.registered.clear();
    tray->show();
    EXPECT_TRUE(ownsName(service));
    ASSERT_TRUE(waitUntil([&] { return watcher.registered == QStringList{service}; }));
}

// With the flag set, 180 leaves 147 for the text, 33 less. At 100 the same cut would leave 67, yet
// 100 is expected, so narrow widths are not cut that far. Without the flag the text keeps the full
// width and the item adds 8.
TEST(MenuBarLyricsLayout, Widths)
{
    EXPECT_EQ(MenuBarLyricsLayout::lyricWidth(180, true), 147);
    EXPECT_EQ(MenuBarLyricsLayout::itemLength(180, true), 228);
    EXPECT_EQ(MenuBarLyricsLayout::lyricWidth(180, false), 180);
    EXPECT_EQ(MenuBarLyricsLayout::itemLength(180, false), 188);
    EXPECT_EQ(MenuBarLyricsLayout::lyricWidth(100, true), 100);
    EXPECT_EQ(MenuBarLyricsLayout::lyricWidth(100, false), 100);
}

} // namespace

#include "tray_lyrics_test.moc"
