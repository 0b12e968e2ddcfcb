/*
 * Checks how a desktop entry is opened on Linux: by running its Exec line, by activating it over
 * D-Bus, or by finding an open window that is the entry's own. The launch tests parse an entry
 * from text, pass it to openAndWait, and then poll with waitFor for a file the started program
 * leaves behind, because the opener can report its result before that program has done its work.
 * The window tests start nothing and put tables of entries and windows through the matching rules.
 * Tests that change the environment undo it on exit, since it belongs to the whole process.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QVariantMap>

#include "platform/DesktopEntry.h"
#include "platform/linux/BusKeeperName.h"
#include "platform/linux/XdgApplicationOpener.h"
#include "support/TestSupport.h"

namespace {
// Polls until the condition holds or the time bound runs out. Events are processed between the
// checks, so callbacks and bus calls that depend on the event loop can arrive while the test
// waits; a plain sleep would hold them up.
bool waitFor(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(TestSupport::eventBoundMs);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so that a condition that came true in the last round of
    // events counts even if the deadline has passed.
    return condition();
}

// Gives the opener's answer, or an empty optional if no callback came in time. An empty optional
// equals no Result, so a timeout fails the caller's EXPECT_EQ instead of hanging the test.
std::optional<ApplicationOpener::Result> openAndWait(const DesktopEntry &entry)
{
    std::optional<ApplicationOpener::Result> result;
    // Declared after result and therefore destroyed before it: the callback writes to result by
    // reference, so result has to outlive the opener.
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
    // Counts the calls that reached the object, so a test can tell one activation from none or
    // from a repeated one.
    int activations = 0;
public slots:
    // The slot's name and its one map argument (a{sv} on the bus) have to match the Activate
    // method of the interface named above, or the opener's call finds no method here.
    void Activate(const QVariantMap &) { ++activations; }
};

TEST(XdgApplicationOpener, ArgumentsArriveLiterallyWithoutAShell)
{
    if (QStandardPaths::findExecutable("python3").isEmpty())
        GTEST_SKIP() << "no python3";
    QTemporaryDir dir;
    const QString out = dir.filePath("argv.txt");
    // Records the arguments after the output path, one to a line, followed by the working
    // directory without a newline. One file thus shows both the splitting of Exec and the effect
    // of Path.
    TestSupport::writeFile(dir.filePath("record.py"),
                           "import sys,os\nopen(sys.argv[1],'w').write('\\n'.join(sys.argv[2:]) + '\\n' + os.getcwd())\n");
    const QByteArray file = "[Desktop Entry]\nType=Application\nName=Recorder\nPath=" + dir.path().toUtf8() +
                            "\nExec=python3 " + dir.filePath("record.py").toUtf8() + " " + out.toUtf8() +
                            " \"a b\" \"quote\\\\\"d\" \"\\\\$HOME;\\\\`x\\\\`\" %U\n";
    auto entry = DesktopEntryFile::parse(file);
    ASSERT_TRUE(entry);
    EXPECT_EQ(openAndWait(*entry), ApplicationOpener::Result::launched);
    // Python creates the file when it opens it and fills it afterwards, so the file's existence
    // alone could let the test read it while still empty.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(out) && !TestSupport::readFile(out).isEmpty(); }));
    EXPECT_EQ(QString::fromUtf8(TestSupport::readFile(out)),
              QString("a b\nquote\"d\n$HOME;`x`\n") + dir.path());
}

// An application started from a tile writes nowhere of ours: a terminal
// the user closed, or a pipe nobody reads once we are gone, never ends it.
TEST(XdgApplicationOpener, TheStartedApplicationsOutputsAreNotOurs)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("outputs.txt");
    const QString script = dir.filePath("record.sh");
    // $$ stays the script's own process number inside the command substitution, so readlink looks
    // at the script's outputs and not at the pipe the substitution gives to readlink itself. The
    // text goes to a .part file that is then renamed, so the final name never appears with half
    // its content and waiting for it to exist is enough.
    TestSupport::writeFile(script, "#!/bin/sh\noutputs=$(readlink /proc/$$/fd/1 /proc/$$/fd/2)\necho \"$outputs\" > '"
                                       + out.toUtf8() + ".part'\nmv '" + out.toUtf8() + ".part' '" + out.toUtf8()
                                       + "'\n");
    // Exec names the script itself and not an interpreter, so without the execute bit it could not
    // be started.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto entry = DesktopEntryFile::parse("[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script.toUtf8()
                                         + "\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(openAndWait(*entry), ApplicationOpener::Result::launched);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(out); }));
    EXPECT_EQ(TestSupport::readFile(out), "/dev/null\n/dev/null\n");
}

TEST(XdgApplicationOpener, MissingProgramAndBrokenExec)
{
    // The command is well formed but its program does not exist, which has to be told apart from a
    // command that cannot be read.
    auto missing = DesktopEntryFile::parse("[Desktop Entry]\nType=Application\nName=Gone\nExec=/nonexistent/gone\n");
    EXPECT_EQ(openAndWait(*missing), ApplicationOpener::Result::missingProgram);
    // The quote after Exec= is never closed. The entry still parses, and the error shows only when
    // open splits the command.
    auto broken = DesktopEntryFile::parse("[Desktop Entry]\nType=Application\nName=Bad\nExec=\"open\n");
    EXPECT_EQ(openAndWait(*broken), ApplicationOpener::Result::invalidCommand);
}

TEST(XdgApplicationOpener, DBusActivatableApplicationsAreActivatedOnTheBus)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    FakeApplication app;
    // The entry's ID serves as the bus name, and the object path is that name with a slash in
    // front and slashes for dots: org.example.TarrowinFake becomes /org/example/TarrowinFake. Both
    // must be registered before the open, or the opener would take its fallback.
    ASSERT_TRUE(bus.registerService("org.example.TarrowinFake"));
    ASSERT_TRUE(bus.registerObject("/org/example/TarrowinFake", &app, QDBusConnection::ExportAllSlots));
    // false starts without trouble, so running it would be reported as launched. The result
    // activated therefore shows that the Exec line was passed over.
    auto entry = DesktopEntryFile::parse("[Desktop Entry]\nType=Application\nName=Fake\nExec=false\nDBusActivatable=true\n");
    // The text of an entry does not contain its ID, so the test sets it by hand.
    entry->id = "org.example.TarrowinFake";
    EXPECT_EQ(openAndWait(*entry), ApplicationOpener::Result::activated);
    EXPECT_EQ(app.activations, 1);
    // Released here because a later test registers the same path and name on this shared
    // connection.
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
    // launched says only that the program was started; touch may still need a moment to make the
    // marker.
    EXPECT_TRUE(waitFor([&] { return QFile::exists(marker); }));
    auto neither = DesktopEntryFile::parse("[Desktop Entry]\nType=Application\nName=Fake\nExec=/nonexistent/gone\n"
                                           "DBusActivatable=true\n");
    neither->id = "org.example.NobodyHere";
    EXPECT_EQ(openAndWait(*neither), ApplicationOpener::Result::missingProgram);
}

// On a bus kept for what the application starts (its own, without a
// desktop's bus), an application the bus started would not keep it once the
// application has ended: it is started by its Exec line instead, and so
// carries the mark that keeps the bus.
TEST(XdgApplicationOpener, OnABusKeptForWhatItStartsApplicationsAreStartedByTheirCommand)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_FALSE(address.isEmpty());
    // The mark is set to the address of the bus in use and has to be in place before the open,
    // since the started script inherits the environment as it is then.
    qputenv(BusKeeper::holderVariable, address);
    const auto unmark = qScopeGuard([] { qunsetenv(BusKeeper::holderVariable); });
    FakeApplication app;
    ASSERT_TRUE(bus.registerService("org.example.TarrowinFake"));
    ASSERT_TRUE(bus.registerObject("/org/example/TarrowinFake", &app, QDBusConnection::ExportAllSlots));
    // Declared after app, so the object leaves the bus before it is destroyed, also when an ASSERT
    // ends the test early.
    const auto unregister = qScopeGuard([&] {
        bus.unregisterObject("/org/example/TarrowinFake");
        bus.unregisterService("org.example.TarrowinFake");
    });
    // What it starts sees the mark.
    QTemporaryDir dir;
    const QString marker = dir.filePath("mark");
    const QString script = dir.filePath("record.sh");
    // The variable's name is pasted into the script, which prints its value as the child process
    // sees it. Writing to .part and renaming again keeps the wait below from seeing a partial
    // file.
    TestSupport::writeFile(script, "#!/bin/sh\necho \"$" + QByteArray(BusKeeper::holderVariable) + "\" > '"
                                       + marker.toUtf8() + ".part'\nmv '" + marker.toUtf8() + ".part' '"
                                       + marker.toUtf8() + "'\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto entry = DesktopEntryFile::parse("[Desktop Entry]\nType=Application\nName=Fake\nExec=" + script.toUtf8()
                                         + "\nDBusActivatable=true\n");
    ASSERT_TRUE(entry);
    entry->id = "org.example.TarrowinFake";
    EXPECT_EQ(openAndWait(*entry), ApplicationOpener::Result::launched);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(marker); }));
    EXPECT_EQ(TestSupport::readFile(marker), address + "\n");
    // The service was registered and the entry is D-Bus activatable, so without the mark this open
    // would have activated it, as in the test before.
    EXPECT_EQ(app.activations, 0);
}

// Which open window a tile raises instead of starting its program: only one
// that is certainly the entry's. A window whose process runs the same
// program belongs to another entry as often as not (an xterm started with
// another class or command, a script run by python3, a jar run by java).
TEST(XdgApplicationOpener, OnlyAWindowThatIsCertainlyTheEntrysIsRaised)
{
    // Builds entries in memory with just the three fields the matching cases vary: the ID, the
    // command and the class the entry names for its windows.
    const auto entry = [](const char *id, const char *exec, const char *wmClass = "") {
        DesktopEntry e;
        e.id = QString::fromUtf8(id);
        e.exec = QString::fromUtf8(exec);
        e.startupWMClass = QString::fromUtf8(wmClass);
        return e;
    };
    using Window = XdgApplicationOpener::WindowIdentity;
    const DesktopEntry stockXTerm = entry("debian-xterm", "xterm", "XTerm");
    const DesktopEntry probe = entry("org.example.LaunchProbe", "xterm -class LaunchProbe -e sh");
    const DesktopEntry sshHost = entry("ssh-host", "xterm -e ssh host");
    const DesktopEntry script = entry("my-tool", "python3 app.py");
    const DesktopEntry jar = entry("report-viewer", "java -jar /opt/report/viewer.jar");
    // The strings are the two parts of WM_CLASS, instance then class, and the application ID the
    // window names itself. A fourth value, given only in the file manager rows, marks the
    // desktop's background window.
    const Window xtermWindow{"xterm", "XTerm", ""};
    const Window probeWindow{"xterm", "LaunchProbe", ""};
    const Window tkWindow{"app", "App", ""};
    const Window javaWindow{"sun-awt-X11-XFramePeer", "org-example-Main", ""};
    // The rows fix how strict each comparison is. StartupWMClass is compared with case, so
    // google-chrome does not match Google-chrome, but it may equal either part of WM_CLASS. The
    // desktop-file ID is compared without case and with a space taken as a dash, so the class
    // Launch Probe matches launch-probe. The ID must match whole: Terminal does not match
    // org.example.Terminal, nor does term match XTerm.
    struct Case {
        const char *label;
        DesktopEntry entry;
        Window window;
        bool raised;
    } cases[] = {
        // The entry names its windows' class.
        {"stock XTerm, its window", stockXTerm, xtermWindow, true},
        {"stock XTerm, an xterm of another class", stockXTerm, probeWindow, false},
        {"by the class's first part", entry("vim", "xterm -name gvim-term -e vim", "gvim-term"),
         {"gvim-term", "XTerm", ""}, true},
        {"a class of another case is another class", entry("chrome", "google-chrome", "Google-chrome"),
         {"google-chrome", "google-chrome", ""}, false},
        // Same program, another application: the tile starts its own.
        {"xterm -class LaunchProbe, the stock xterm", probe, xtermWindow, false},
        {"xterm -e ssh host, the stock xterm", sshHost, xtermWindow, false},
        {"xterm -e ssh host, another xterm", sshHost, probeWindow, false},
        {"python3 app.py, another script's window", script, tkWindow, false},
        {"java -jar, another jar's window", jar, javaWindow, false},
        {"no desktop-file ID, no class named", entry("", "xterm"), xtermWindow, false},
        // The window names its application (GTK's application ID, Qt's
        // desktop file).
        {"GTK application ID", entry("org.xfce.mousepad", "mousepad %F"), {"mousepad", "Mousepad", "org.xfce.mousepad"}, true},
        {"GTK application ID beside another StartupWMClass", entry("org.gnome.Nautilus", "nautilus", "Files"),
         {"org.gnome.Nautilus", "Org.gnome.Nautilus", "org.gnome.Nautilus"}, true},
        {"Qt's desktop file", entry("org.kde.dolphin", "dolphin"), {"dolphin", "dolphin", "org.kde.dolphin"}, true},
        {"another application's ID", entry("mousepad", "mousepad"), {"mousepad", "Mousepad", "org.xfce.mousepad"}, false},
        // A class that is the desktop-file ID itself.
        {"class is the ID", entry("firefox-esr", "firefox-esr %u"), {"Navigator", "firefox-esr", ""}, true},
        {"instance is the ID, other case", entry("gimp", "gimp-2.10 %U"), {"GIMP", "Gimp", ""}, true},
        {"a space spelt as a dash", entry("launch-probe", "xterm -class 'Launch Probe'"), {"xterm", "Launch Probe", ""}, true},
        {"only the ID's last part", entry("org.example.Terminal", "xterm"), {"terminal", "Terminal", ""}, false},
        {"the ID inside a longer class", entry("term", "xterm"), {"xterm", "XTerm", ""}, false},
        // The desktop's background and the panels are no one's work.
        {"the file manager's desktop window", entry("pcmanfm", "pcmanfm %U"), {"pcmanfm", "Pcmanfm", "", true}, false},
        {"the file manager's window", entry("pcmanfm", "pcmanfm %U"), {"pcmanfm", "Pcmanfm", "", false}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XdgApplicationOpener::isEntryWindow(c.entry, c.window), c.raised) << c.label;

    // A window whose WM_CLASS another installed entry names in its
    // StartupWMClass is that entry's: a browser's web app ("crx_<id>", as
    // the browser writes its entry) opens as itself, never the browser.
    const QSet<QString> webApp{"crx_abcdefghijklmnop"};
    const DesktopEntry chrome = entry("google-chrome", "/usr/bin/google-chrome-stable %U");
    const DesktopEntry chromium = entry("chromium", "/usr/bin/chromium %U", "chromium");
    const DesktopEntry webAppEntry =
        entry("chrome-abcdefghijklmnop-Default", "/opt/google/chrome/google-chrome --app-id=abcdefghijklmnop",
              "crx_abcdefghijklmnop");
    // Differs from the browser's own window only in its instance; the class is Google-chrome in
    // both. The claim on the instance is what keeps the browser from taking this window.
    const Window webAppWindow{"crx_abcdefghijklmnop", "Google-chrome", ""};
    // Shows what outranks what. A class claimed by another entry rules a window out, even if its
    // other part is the class this entry names, as for chromium. The claim gives way when this
    // entry names the claimed class itself, as with XTerm, or when the window names this entry's
    // ID.
    struct Claimed {
        const char *label;
        DesktopEntry entry;
        Window window;
        QSet<QString> claimedByOthers;
        bool raised;
    } claimed[] = {
        {"a browser without StartupWMClass, a web app's window", chrome, webAppWindow, webApp, false},
        {"a browser without StartupWMClass, its own window", chrome, {"google-chrome", "Google-chrome", ""}, webApp, true},
        {"a browser naming its class, a web app's window", chromium, {"crx_abcdefghijklmnop", "chromium", ""}, webApp,
         false},
        {"the web app, its window", webAppEntry, webAppWindow, {}, true},
        {"another entry claims the class", entry("xterm", "xterm"), xtermWindow, {"XTerm"}, false},
        {"the entry names the class another claims too", stockXTerm, xtermWindow, {"XTerm"}, true},
        {"the window names the entry's ID", entry("org.xfce.mousepad", "mousepad %F"),
         {"mousepad", "Mousepad", "org.xfce.mousepad"}, {"mousepad"}, true},
    };
    for (const Claimed &c : claimed)
        EXPECT_EQ(XdgApplicationOpener::isEntryWindow(c.entry, c.window, c.claimedByOthers), c.raised) << c.label;
}

// The classes other entries claim come from the installed entries, the
// entry's own and deleted ones left out.
TEST(XdgApplicationOpener, ClassesClaimedByOtherEntries)
{
    QTemporaryDir data;
    const auto restore = [](const char *name) {
        const std::optional<QByteArray> old =
            qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
        // A shared_ptr made from nullptr with a deleter still runs that deleter when its last
        // owner goes, so it serves as a scope guard. It unsets a variable that was not set before,
        // instead of leaving it empty.
        return std::shared_ptr<void>(nullptr, [name, old](void *) {
            if (old)
                qputenv(name, *old);
            else
                qunsetenv(name);
        });
    };
    const auto dataHome = restore("XDG_DATA_HOME");
    const auto dataDirs = restore("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    // Points to a folder that is never created, so entries installed on the machine cannot add
    // classes to the exact sets expected below.
    qputenv("XDG_DATA_DIRS", data.filePath("none").toUtf8());
    QDir().mkpath(data.filePath("applications"));
    const auto write = [&](const char *name, const QByteArray &body) {
        TestSupport::writeFile(data.filePath(QStringLiteral("applications/") + QString::fromUtf8(name)),
                               "[Desktop Entry]\nType=Application\nName=X\nExec=true\n" + body);
    };
    write("google-chrome.desktop", "");
    write("chrome-abc-Default.desktop", "StartupWMClass=crx_abc\n");
    write("gone.desktop", "StartupWMClass=Gone\nHidden=true\n");
    write("xterm.desktop", "StartupWMClass=XTerm\n");
    // gone.desktop is marked Hidden, which means deleted, so its class is missing from the set.
    EXPECT_EQ(XdgApplicationOpener::classesClaimedByOthers("google-chrome"), (QSet<QString>{"crx_abc", "XTerm"}));
    // crx_abc is this entry's own class and drops out. google-chrome.desktop names no class and
    // adds nothing.
    EXPECT_EQ(XdgApplicationOpener::classesClaimedByOthers("chrome-abc-Default"), QSet<QString>{"XTerm"});
}

#include "application_opener_test.moc"
