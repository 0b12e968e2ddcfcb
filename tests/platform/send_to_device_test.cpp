/*
 * Drives the KDE Connect sender and the file manager reveal against fake D-Bus services and checks
 * which way the files go: to a device, to the file manager, or by opening their folder. The fakes
 * record what they are asked in lists that the tests compare afterwards. A test first serves the
 * fakes it wants, then sends, then lets the event loop run until the answer is in; leaving a fake
 * out is how the fallbacks are reached. A handler for file URLs catches opened folders, so no real
 * application starts.
 */
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/FileManagerReveal.h"
#include "platform/linux/KdeConnectSendToDevice.h"
#include "support/TestSupport.h"

// Stand-ins for the KDE Connect daemon and a file manager, served on the
// test's private session bus from a connection of their own.

class FakeKdeConnectDaemon : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kdeconnect.daemon")
public:
    // Returned whatever the flags of the call are. The flags are recorded in asked, and the test
    // checks them there.
    QStringList reachablePaired;
    QList<QPair<bool, bool>> asked;

    // Display names by device id. An id may be missing here, and the sender then has to offer the
    // id itself.
    QMap<QString, QString> names;

public slots:
    QStringList devices(bool onlyReachable, bool onlyPaired)
    {
        asked.append({onlyReachable, onlyPaired});
        return reachablePaired;
    }
    QMap<QString, QString> deviceNames(bool onlyReachable, bool onlyPaired)
    {
        // Names are given only to a caller that asks for reachable and paired devices. A wider
        // question gets an empty map, and the names then missing from the offer fail the test.
        return onlyReachable && onlyPaired ? names : QMap<QString, QString>();
    }
};

// QDBusContext is what lets a slot answer its caller with a D-Bus error instead of a normal
// return.
class FakeKdeConnectShare : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kdeconnect.device.share")
public:
    QStringList shared;
    bool refuses = false;

public slots:
    void shareUrl(const QString &url)
    {
        if (refuses) {
            // The error replaces the normal reply. Returning before the append keeps a refused URL
            // out of the shared list.
            sendErrorReply(QDBusError::Failed, QStringLiteral("no"));
            return;
        }
        shared.append(url);
    }
};

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One entry for each call, so a test sees both what was shown and whether it was shown more
    // than once.
    QList<QStringList> shown;

public slots:
    // Calls are matched by slot name and argument types. The unused startupId therefore has to
    // stay, or calls with two arguments would no longer find this slot.
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shown.append(uris);
    }
};

class FolderOpener : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;

public slots:
    // Called by its name, which SetUp passes as a string. A rename on one side only still compiles
    // and fails at run time.
    void open(const QUrl &url) { opened.append(url); }
};

namespace {

// Qt keeps connections by name, so opening and closing have to use the same one.
constexpr const char *serviceConnection = "send-to-device-services";

class SendToDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        // If either name were already owned, the fakes could not claim it and the files would go
        // to real programs.
        if (bus->isServiceRegistered(QStringLiteral("org.kde.kdeconnect"))
            || bus->isServiceRegistered(QStringLiteral("org.freedesktop.FileManager1")))
            GTEST_SKIP() << "a real desktop owns the names";
        services = QDBusConnection::connectToBus(QDBusConnection::SessionBus, serviceConnection);
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &folders, "open");
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // The connection is not open if SetUp skipped early. Releasing a name or path that a test
        // never claimed does no harm, so there is no record of what was served.
        if (services.isConnected()) {
            services.unregisterService(QStringLiteral("org.kde.kdeconnect"));
            services.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
            // Removes the whole tree, because the share object lies deeper, under a device id that
            // differs between cases.
            services.unregisterObject(QStringLiteral("/modules/kdeconnect"), QDBusConnection::UnregisterTree);
            services.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        }
        QDBusConnection::disconnectFromBus(serviceConnection);
    }

    // Exports the share object under the given id. What the daemon lists is set separately in
    // reachablePaired, so a test can make the two disagree. The service name comes last, so the
    // objects are there once it appears.
    void serveDaemon(const QString &deviceId)
    {
        services.registerObject(QStringLiteral("/modules/kdeconnect"), &daemon, QDBusConnection::ExportAllSlots);
        services.registerObject(QStringLiteral("/modules/kdeconnect/devices/") + deviceId + QStringLiteral("/share"),
                                &share, QDBusConnection::ExportAllSlots);
        ASSERT_TRUE(services.registerService(QStringLiteral("org.kde.kdeconnect")));
    }
    void serveFileManager()
    {
        services.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                QDBusConnection::ExportAllSlots);
        ASSERT_TRUE(services.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    }

    // Sends and waits for the answer of the (fake) services.
    std::optional<SendToDevice::Route> send(const QList<QUrl> &files)
    {
        KdeConnectSendToDevice sender;
        QSignalSpy finished(&sender, &SendToDevice::finished);
        sender.send(files);
        // The signal may already have come during send, and wait would not count it, so the spy is
        // checked first. A timeout gives nullopt, which callers must test before using the route.
        if (finished.isEmpty() && !finished.wait(TestSupport::eventBoundMs))
            return std::nullopt;
        return finished.first().first().value<SendToDevice::Route>();
    }

    // Names a connection that was never opened, so isConnected is false until SetUp replaces it.
    QDBusConnection services{QStringLiteral("none")};
    FakeKdeConnectDaemon daemon;
    FakeKdeConnectShare share;
    FakeFileManager fileManager;
    FolderOpener folders;
    // Two local files with a web link between them. Only the local ones may reach a service, in
    // this order and percent-encoded: "a b.txt" arrives as a%20b.txt.
    const QList<QUrl> files = {QUrl::fromLocalFile(QStringLiteral("/tmp/shelf/a b.txt")),
                               QUrl(QStringLiteral("https://example.com/x")),
                               QUrl::fromLocalFile(QStringLiteral("/tmp/shelf/c.png"))};
    const QStringList localUris = {QStringLiteral("file:///tmp/shelf/a%20b.txt"),
                                   QStringLiteral("file:///tmp/shelf/c.png")};
};

TEST_F(SendToDeviceTest, ARoutePerSituation)
{
    // devices is what the daemon lists, deviceId is where the share object really lies. With
    // "../x" the id would lead out of the devices path if it were put into it, so it has to be
    // turned down and the file manager takes over.
    struct Case {
        const char *name;
        bool daemonRuns;
        QStringList devices;
        QString deviceId;
        bool shareRefuses;
        bool fileManagerRuns;
        SendToDevice::Route route;
    } cases[] = {
        {"a paired, reachable device", true, {QStringLiteral("phone_1")}, QStringLiteral("phone_1"), false, true,
         SendToDevice::Route::device},
        {"no device", true, {}, QStringLiteral("phone_1"), false, true, SendToDevice::Route::fileManager},
        {"no daemon", false, {}, QStringLiteral("phone_1"), false, true, SendToDevice::Route::fileManager},
        {"the device refuses", true, {QStringLiteral("phone_1")}, QStringLiteral("phone_1"), true, true,
         SendToDevice::Route::fileManager},
        {"a device id that is no path element", true, {QStringLiteral("../x")}, QStringLiteral("x"), false, true,
         SendToDevice::Route::fileManager},
        {"nothing answers", false, {}, QStringLiteral("phone_1"), false, false, SendToDevice::Route::folder},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Run by hand so that each case starts with unclaimed names and a new connection. The
        // recording lists are fixture members and survive this, so they are cleared below.
        TearDown();
        SetUp();
        daemon.reachablePaired = c.devices;
        daemon.asked.clear();
        share.shared.clear();
        share.refuses = c.shareRefuses;
        fileManager.shown.clear();
        folders.opened.clear();
        if (c.daemonRuns)
            serveDaemon(c.deviceId);
        if (c.fileManagerRuns)
            serveFileManager();
        const std::optional<SendToDevice::Route> route = send(files);
        ASSERT_TRUE(route);
        EXPECT_EQ(*route, c.route);
        if (c.daemonRuns) {
            // Exactly one question, for devices that are both reachable and paired.
            EXPECT_EQ(daemon.asked, (QList<QPair<bool, bool>>{{true, true}}));
        }
        // All three recorders are checked in every case, so a route that works but also triggers
        // another one fails. After a refusal the shared list has to be empty and the file manager
        // has to hold both files.
        EXPECT_EQ(share.shared, c.route == SendToDevice::Route::device ? localUris : QStringList());
        EXPECT_EQ(fileManager.shown,
                  c.route == SendToDevice::Route::fileManager ? QList<QStringList>{localUris} : QList<QStringList>());
        // Both local files lie in the same folder, which is opened once.
        EXPECT_EQ(folders.opened, c.route == SendToDevice::Route::folder
                                      ? QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/shelf"))}
                                      : QList<QUrl>());
    }
}

// Several reachable devices: the user picks one by name; giving up the
// choice sends nothing.
TEST_F(SendToDeviceTest, SeveralDevicesAreOfferedByName)
{
    // Qt D-Bus can put this map type into a reply only after it is registered, so this has to come
    // before the sender asks for the names.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    FakeKdeConnectShare tablet;
    services.registerObject(QStringLiteral("/modules/kdeconnect/devices/tablet_2/share"), &tablet,
                            QDBusConnection::ExportAllSlots);
    serveDaemon(QStringLiteral("phone_1"));
    serveFileManager();
    daemon.reachablePaired = {QStringLiteral("phone_1"), QStringLiteral("tablet_2")};
    // The tablet is left without a name on purpose.
    daemon.names = {{QStringLiteral("phone_1"), QStringLiteral("Pixel 7")}};

    for (const std::optional<QString> &choice : {std::optional<QString>(QStringLiteral("tablet_2")),
                                                 std::optional<QString>()}) {
        tablet.shared.clear();
        KdeConnectSendToDevice sender;
        QList<KdeConnectSendToDevice::Device> offered;
        bool asked = false;
        // Answers at once, inside the call. The sender has to accept a choice made before the
        // chooser returns.
        sender.setDeviceChooser([&](const QList<KdeConnectSendToDevice::Device> &devices,
                                    std::function<void(std::optional<QString>)> answer) {
            asked = true;
            offered = devices;
            answer(choice);
        });
        QSignalSpy finished(&sender, &SendToDevice::finished);
        sender.send(files);
        // The chooser is called only after the daemon's answers have come in through the event
        // loop, so the test cannot look at the offer right after send.
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked; }, TestSupport::eventBoundMs));
        EXPECT_EQ(offered, (QList<KdeConnectSendToDevice::Device>{{QStringLiteral("phone_1"), QStringLiteral("Pixel 7")},
                                                                  {QStringLiteral("tablet_2"), QStringLiteral("tablet_2")}}))
            << "a device without a name is offered by its id";
        if (choice) {
            ASSERT_TRUE(finished.wait(TestSupport::eventBoundMs));
            EXPECT_EQ(finished.first().first().value<SendToDevice::Route>(), SendToDevice::Route::device);
            EXPECT_EQ(tablet.shared, localUris);
        } else {
            // There is no signal to wait for when nothing should happen, so the events already
            // queued are handled and the lists are then checked.
            QCoreApplication::processEvents();
            EXPECT_TRUE(finished.isEmpty()) << "no choice, nothing sent";
            EXPECT_TRUE(tablet.shared.isEmpty());
        }
        // The lists of the phone and the file manager are not cleared between the rounds, so they
        // have to stay empty through both.
        EXPECT_TRUE(share.shared.isEmpty()) << "the other device gets nothing";
        EXPECT_TRUE(fileManager.shown.isEmpty());
    }
    // The tablet is local to this test and is gone before TearDown runs, so its path is released
    // here.
    services.unregisterObject(QStringLiteral("/modules/kdeconnect/devices/tablet_2/share"));
}

TEST_F(SendToDeviceTest, NothingLocalSendsNothing)
{
    // The file manager is available, so a fallback taken by mistake would be recorded and not go
    // unnoticed.
    serveFileManager();
    KdeConnectSendToDevice sender;
    QSignalSpy finished(&sender, &SendToDevice::finished);
    sender.send({QUrl(QStringLiteral("https://example.com/x"))});
    QCoreApplication::processEvents();
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(fileManager.shown.isEmpty());
    EXPECT_EQ(SendToDevice::title(), QStringLiteral("发送到设备"));
}

// A path whose name is not UTF-8 reaches the file manager byte for byte;
// without one, its folder is opened by its bytes too.
TEST_F(SendToDeviceTest, ARevealedPathKeepsItsBytes)
{
    // 0xe9 and 0xff do not form valid UTF-8 here, so a detour through decoded text would replace
    // them. Each escape is followed by a character that is no hex digit; a letter from a to f
    // there would be read as part of it.
    const QByteArray path = "/tmp/shelf/Caf\xe9/a \xff.txt";
    serveFileManager();
    std::optional<bool> answer;
    FileManagerReveal::showNativeItem(path, [&](bool byFileManager) { answer = byFileManager; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, TestSupport::eventBoundMs));
    EXPECT_TRUE(*answer);
    ASSERT_EQ(fileManager.shown.size(), 1);
    EXPECT_EQ(fileManager.shown.first(), QStringList{"file:///tmp/shelf/Caf%E9/a%20%FF.txt"});
    EXPECT_EQ(QByteArray::fromPercentEncoding(fileManager.shown.first().first().mid(7).toLatin1()), path);

    // Giving up the name is enough to make the service unreachable; the object may stay exported.
    services.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    // Without the reset the next wait would end at once on the first answer.
    answer.reset();
    FileManagerReveal::showNativeItem(path, [&](bool byFileManager) { answer = byFileManager; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, TestSupport::eventBoundMs));
    EXPECT_FALSE(*answer);
    ASSERT_EQ(folders.opened.size(), 1);
    // The file name is cut off and the folder keeps its raw byte as %E9.
    EXPECT_EQ(folders.opened.first().toEncoded(), "file:///tmp/shelf/Caf%E9");
}
} // namespace

#include "send_to_device_test.moc"
#include "support/TestSupport.h"
