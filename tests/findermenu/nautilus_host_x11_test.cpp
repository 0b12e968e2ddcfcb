#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "NautilusHostRun.h"
#include "findermenu/FinderMenuStore.h"
#include "findermenu/model/FinderMenuIPC.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "support/TestSupport.h"

// The built Nautilus module, loaded by a small host program on the test's
// private session bus, against the application's real store.

#if defined(TARROWIN_NAUTILUS_MODULE) && defined(TARROWIN_NAUTILUS_HOST)

namespace {

QByteArray readClipboardBytes(const QString &target = {})
{
    QProcess xclip;
    QStringList arguments{"-o", "-selection", "clipboard"};
    if (!target.isEmpty())
        arguments << "-t" << target;
    xclip.start(QStringLiteral("xclip"), arguments);
    xclip.waitForFinished(TestSupport::eventBoundMs);
    return xclip.readAllStandardOutput();
}

QString readClipboard() { return QString::fromUtf8(readClipboardBytes()); }

// A file:// URI of a path's bytes, as the host takes names that are not UTF-8.
QString uriOf(const QByteArray &bytes) { return QStringLiteral("file://") + QString::fromLatin1(bytes.toPercentEncoding("/")); }

} // namespace

TEST(NautilusModuleHost, MenusActionsClipboardAndCache)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    QTemporaryDir root;
    const QString work = root.filePath("Work");
    QDir().mkpath(work);
    TestSupport::writeFile(work + "/a.txt", "a");
    TestSupport::writeFile(work + "/b.txt", "b");
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                  + "/com.personal.Tarrowin/file-manager-extension.json");

    UserDefaults defaults(root.filePath("defaults.json"));
    FinderMenuStoreEnvironment env = FinderMenuStoreEnvironment::system();
    env.isExtensionEnabledInSystem = [] { return true; };
    env.revealFile = [](const QString &) {};
    auto store = std::make_unique<FinderMenuStore>(defaults, env);
    ASSERT_TRUE(store->authorizeFolder(work));
    store->start();
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerService(QLatin1String(FinderMenuIPC::interfaceName)));

    {
        // The background of the folder, with the application running.
        HostRun host({"--wait-menu", "--background", work, "--activate", "新建 Word 文档"});
        const QStringList lines = host.waitReady();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first(), "新建文件");
        EXPECT_TRUE(lines.contains("  新建 Word 文档")) << lines.join('|').toStdString();
        EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{"在终端中打开", "复制当前路径"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(work + "/未命名文档.docx"); }, TestSupport::eventBoundMs));
    }
    {
        // A selection of two files: the copied text is their two paths, also
        // when the background's menu was built after the selection's (as
        // Nautilus does on every right-click).
        HostRun host({"--wait-menu", "--files", work + "/a.txt", work + "/b.txt", "--then-background", work,
                      "--activate", "复制当前路径"});
        const QStringList lines = host.waitReady();
        EXPECT_TRUE(lines.contains("复制当前路径"));
        EXPECT_EQ(readClipboard(), work + "/a.txt\n" + work + "/b.txt");
    }
    {
        // Outside the authorised folder: nothing.
        HostRun host({"--background", root.path()});
        EXPECT_TRUE(host.waitReady().isEmpty());
    }
    {
        // A folder whose name is not UTF-8: the new file lands in it and
        // its path is copied byte for byte.
        const QByteArray odd = QFile::encodeName(work) + "/Caf\xe9 \xff";
        ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);
        HostRun host({"--wait-menu", "--background", uriOf(odd), "--activate", "新建 Word 文档", "--activate",
                      "复制当前路径"});
        const QStringList lines = host.waitReady();
        EXPECT_TRUE(lines.contains("  新建 Word 文档")) << lines.join('|').toStdString();
        const QByteArray created = odd + "/" + QByteArray("未命名文档.docx");
        EXPECT_TRUE(QTest::qWaitFor([&] { return ::access(created.constData(), F_OK) == 0; }, TestSupport::eventBoundMs));
        // The bytes as they are and as a file URI; never claimed to be UTF-8.
        EXPECT_EQ(readClipboardBytes("text/plain"), odd);
        EXPECT_EQ(readClipboardBytes("text/uri-list"), uriOf(odd).toLatin1() + "\r\n");
        const QList<QByteArray> targets = readClipboardBytes("TARGETS").split('\n');
        EXPECT_TRUE(targets.contains("text/plain")) << readClipboardBytes("TARGETS").constData();
        EXPECT_FALSE(targets.contains("UTF8_STRING")) << readClipboardBytes("TARGETS").constData();
        EXPECT_FALSE(targets.contains("text/plain;charset=utf-8")) << readClipboardBytes("TARGETS").constData();
    }
    {
        // An open window hears of a newly authorised folder: its menu
        // changes without being opened again.
        const QString later = root.filePath("Later");
        QDir().mkpath(later);
        HostRun host({"--print-updates", "--background", later});
        EXPECT_TRUE(host.waitReady().isEmpty()) << "not authorised yet";
        ASSERT_TRUE(store->authorizeFolder(later));
        std::optional<QStringList> update;
        do
            update = host.waitUpdate();
        while (update && !update->contains("新建文件"));
        ASSERT_TRUE(update) << "the module said nothing";
        EXPECT_EQ(update->first(), "新建文件");
    }

    // Without the application: the cached menu and the action URL.
    bus.unregisterService(QLatin1String(FinderMenuIPC::interfaceName));
    store->stop();
    store.reset();
    const QString recorded = root.filePath("recorded-url");
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir().mkpath(dataHome + "/applications");
    TestSupport::writeFile(dataHome + "/applications/tarrowin-url-recorder.desktop",
                           "[Desktop Entry]\nType=Application\nName=Recorder\n"
                           "Exec=/bin/sh -c 'printf %%s \"$1\" > \""
                               + recorded.toUtf8() + "\"' sh %u\nMimeType=x-scheme-handler/tarrowin;\n");
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    TestSupport::writeFile(configHome + "/mimeapps.list",
                           "[Default Applications]\nx-scheme-handler/tarrowin=tarrowin-url-recorder.desktop\n");
    {
        HostRun host({"--background", work, "--activate", "新建 Word 文档"});
        const QStringList lines = host.waitReady();
        EXPECT_FALSE(lines.isEmpty()) << "the cached menu is shown before any configuration";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !TestSupport::readFile(recorded).isEmpty(); }, TestSupport::eventBoundMs));
        const auto request = FinderMenuIPC::parseActionURL(QUrl(QString::fromUtf8(TestSupport::readFile(recorded))));
        ASSERT_TRUE(request);
        EXPECT_EQ(request->descriptorID, "builtin:word");
        EXPECT_EQ(request->targetedPath, work);
    }
}

#endif
