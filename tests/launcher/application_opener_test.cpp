#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariantMap>

#include "platform/DesktopEntry.h"
#include "platform/linux/XdgApplicationOpener.h"
#include "support/TestSupport.h"

namespace {
bool waitFor(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(TestSupport::eventBoundMs);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

std::optional<ApplicationOpener::Result> openAndWait(const DesktopEntry &entry)
{
    std::optional<ApplicationOpener::Result> result;
    XdgApplicationOpener opener;
    opener.open(entry, [&](ApplicationOpener::Result r) { result = r; });
    waitFor([&] { return result.has_value(); });
    return result;
}
} // namespace

// A stand-in application on the test's session bus.
class FakeApplication : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    int activations = 0;
public slots:
    void Activate(const QVariantMap &) { ++activations; }
};

TEST(XdgApplicationOpener, ArgumentsArriveLiterallyWithoutAShell)
{
    if (QStandardPaths::findExecutable("python3").isEmpty())
        GTEST_SKIP() << "no python3";
    QTemporaryDir dir;
    const QString out = dir.filePath("argv.txt");
    TestSupport::writeFile(dir.filePath("record.py"),
                           "import sys,os\nopen(sys.argv[1],'w').write('\\n'.join(sys.argv[2:]) + '\\n' + os.getcwd())\n");
    const QByteArray file = "[Desktop Entry]\nType=Application\nName=Recorder\nPath=" + dir.path().toUtf8() +
                            "\nExec=python3 " + dir.filePath("record.py").toUtf8() + " " + out.toUtf8() +
                            " \"a b\" \"quote\\\\\"d\" \"\\\\$HOME;\\\\`x\\\\`\" %U\n";
    auto entry = DesktopEntryFile::parse(file);
    ASSERT_TRUE(entry);
    EXPECT_EQ(openAndWait(*entry), ApplicationOpener::Result::launched);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(out) && !TestSupport::readFile(out).isEmpty(); }));
    EXPECT_EQ(QString::fromUtf8(TestSupport::readFile(out)),
              QString("a b\nquote\"d\n$HOME;`x`\n") + dir.path());
}

TEST(XdgApplicationOpener, MissingProgramAndBrokenExec)
{
    auto missing = DesktopEntryFile::parse("[Desktop Entry]\nType=Application\nName=Gone\nExec=/nonexistent/gone\n");
    EXPECT_EQ(openAndWait(*missing), ApplicationOpener::Result::missingProgram);
    auto broken = DesktopEntryFile::parse("[Desktop Entry]\nType=Application\nName=Bad\nExec=\"open\n");
    EXPECT_EQ(openAndWait(*broken), ApplicationOpener::Result::invalidCommand);
}

TEST(XdgApplicationOpener, DBusActivatableApplicationsAreActivatedOnTheBus)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    FakeApplication app;
    ASSERT_TRUE(bus.registerService("org.example.TarrowinFake"));
    ASSERT_TRUE(bus.registerObject("/org/example/TarrowinFake", &app, QDBusConnection::ExportAllSlots));
    auto entry = DesktopEntryFile::parse("[Desktop Entry]\nType=Application\nName=Fake\nExec=false\nDBusActivatable=true\n");
    entry->id = "org.example.TarrowinFake";
    EXPECT_EQ(openAndWait(*entry), ApplicationOpener::Result::activated);
    EXPECT_EQ(app.activations, 1);
    bus.unregisterObject("/org/example/TarrowinFake");
    bus.unregisterService("org.example.TarrowinFake");

    // No service of that name: the Exec line runs instead, as GLib does;
    // only when that cannot run either is the open a failure.
    QTemporaryDir dir;
    const QString marker = dir.filePath("ran");
    auto fallback = DesktopEntryFile::parse("[Desktop Entry]\nType=Application\nName=Fake\nExec=touch " + marker.toUtf8()
                                            + "\nDBusActivatable=true\n");
    fallback->id = "org.example.NobodyHere";
    EXPECT_EQ(openAndWait(*fallback), ApplicationOpener::Result::launched);
    EXPECT_TRUE(waitFor([&] { return QFile::exists(marker); }));
    auto neither = DesktopEntryFile::parse("[Desktop Entry]\nType=Application\nName=Fake\nExec=/nonexistent/gone\n"
                                           "DBusActivatable=true\n");
    neither->id = "org.example.NobodyHere";
    EXPECT_EQ(openAndWait(*neither), ApplicationOpener::Result::missingProgram);
}

#include "application_opener_test.moc"
