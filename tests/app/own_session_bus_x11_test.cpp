// The application started without a session bus, on a machine with the
// desktop's services (portals, keyring): a GTK editor that a shortcut
// opened, or that a text file of the shelf opened in (the editor the bus
// could start for itself), keeps the application's own bus, and the text
// typed into it, after the application quit; once the editor has ended,
// nothing of the bus is left.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>

#include "app/own_bus_support.h"
#include "app/shortcut_row_x11_support.h"
#include "app/started_app_x11_support.h"
#include "shortcuts/ShortcutsTestSupport.h"
#include "support/TestSupport.h"

namespace {

using OwnSessionBusX11Test = StartedApp::StartedAppX11Test;

TEST_F(OwnSessionBusX11Test, AGtkEditorAShortcutOpenedKeepsTheBusUntilItEnds)
{
    if (QStandardPaths::findExecutable(QStringLiteral("mousepad")).isEmpty())
        GTEST_SKIP() << "mousepad is not installed";
    OwnBus::BusFreeHome home(QStringLiteral("xcb"));
    ASSERT_TRUE(home.home.isValid());
    const QString pids = home.home.filePath(QStringLiteral("pids"));
    const QString text = home.home.filePath(QStringLiteral("note.txt"));
    TestSupport::writeFile(text, "a note\n");
    const QString config = home.home.filePath(QStringLiteral("config/com.personal.Tarrowin"));
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/shortcuts")));
    writeScript(config + QStringLiteral("/shortcuts/note"),
                "echo $$ >> '" + pids.toUtf8() + "'\nexec mousepad '" + text.toUtf8() + "'");
    const std::optional<QVariantMap> pinned = ShortcutRow::pinnedShortcutSettings(home.environment);
    ASSERT_TRUE(pinned.has_value()) << "the shortcut was not listed";
    TestSupport::writeFile(config + QStringLiteral("/defaults.json"), UserDefaults::encode(*pinned));

    startApplication(app, home.environment);
    ASSERT_TRUE(ShortcutRow::click([&](const std::function<bool()> &condition) { return waitWhileRunning(condition); }))
        << "the shortcut's row never showed";
    ASSERT_TRUE(waitWhileRunning([&] { return !TestSupport::readFile(pids).isEmpty(); })) << "the shortcut did not start";
    const pid_t editor = pid_t(TestSupport::readFile(pids).trimmed().toLongLong());
    const QByteArray address = home.busAddress();
    ASSERT_FALSE(address.isEmpty());
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return !OwnBus::runs(editor) || OwnBus::busNameOwned(address, QStringLiteral("org.xfce.mousepad"));
    }));
    ASSERT_TRUE(OwnBus::runs(editor)) << "the editor ended at its start";
    const pid_t keeper = home.keeper();
    ASSERT_NE(keeper, 0);

    // Quit as from the island's menu: the keeper keeps the bus for the
    // editor.
    expectCleanQuit();
    ASSERT_TRUE(TestSupport::waitFor([&] { return OwnBus::waitsFor(keeper, editor) || !OwnBus::runs(keeper); }))
        << "the keeper never waited for the editor";
    EXPECT_TRUE(OwnBus::runs(keeper)) << "the keeper ended with the application";
    EXPECT_TRUE(OwnBus::busNameOwned(address, QStringLiteral("org.xfce.mousepad"))) << "the editor lost its bus";
    EXPECT_TRUE(OwnBus::runs(editor)) << "the editor ended with the application";

    // The editor closed: the bus goes with every service it started.
    ::kill(editor, SIGTERM);
    EXPECT_EQ(home.leftBehind().toStdString(), "") << "the bus outlived its last user";
}

// Whether `saved` holds the characters of `original` and those of `typed`
// but its first, in any order: keys can arrive while the editor still
// loads the file (it puts the file's text where the caret is, and the rest
// of the keys go to where it leaves the caret), and the first key can come
// before its text takes the focus.
bool holdsTyped(QByteArray saved, const QByteArray &original, const QByteArray &typed)
{
    for (const char key : QByteArray(original + typed.mid(1))) {
        const qsizetype found = saved.indexOf(key);
        if (found < 0)
            return false;
        saved.remove(found, 1);
    }
    return true;
}

// The visible windows of process `pid`, as xdotool finds them.
QStringList windowsOf(pid_t pid)
{
    QByteArray found;
    StartedApp::run(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                     QString::number(pid)},
                    &found);
    return QString::fromLatin1(found).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST_F(OwnSessionBusX11Test, AnEditorTheBusCouldStartKeepsItsTextWhenAShelfFileOpenedInItAndTheAppQuits)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-text-editor")).isEmpty())
        GTEST_SKIP() << "gnome-text-editor is not installed";
    namespace Grid = StartedApp::ShelfGrid;
    OwnBus::BusFreeHome home(QStringLiteral("xcb"));
    ASSERT_TRUE(home.home.isValid());
    // The editor the bus can start for itself is the default for text.
    TestSupport::writeFile(home.home.filePath(QStringLiteral("config/mimeapps.list")),
                           "[Default Applications]\ntext/plain=org.gnome.TextEditor.desktop\n");
    // A picture first (its tile shows once the tab does), the note second.
    const QString shelf = home.home.filePath(QStringLiteral("shelf"));
    ASSERT_TRUE(QDir().mkpath(shelf));
    QImage photo(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 255 / 160, y * 255 / 120, (x * y) % 256));
    ASSERT_TRUE(photo.save(shelf + QStringLiteral("/photo.jpg")));
    const QString note = shelf + QStringLiteral("/note.txt");
    TestSupport::writeFile(note, "a note\n");
    {
        QFile older(note);
        ASSERT_TRUE(older.open(QIODevice::ReadWrite));
        ASSERT_TRUE(older.setFileTime(QDateTime::currentDateTime().addSecs(-120), QFileDevice::FileModificationTime));
    }

    ASSERT_NO_FATAL_FAILURE(startOnTheShelf(
        home.home, shelf, [&] { return Grid::tileShowsPicture(frame, Grid::firstCellDx); }, home.environment));
    // A double click on the note, as a user opens it.
    const int x = frame.center().x() + Grid::firstCellDx + Grid::columnPitch;
    StartedApp::run(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::number(x), QString::number(frame.top() + Grid::cellY),
                     QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")});
    pid_t editor = 0;
    QString window;
    ASSERT_TRUE(waitWhileRunning([&] {
        for (pid_t pid : home.processes())
            if (OwnBus::commandOf(pid) == QLatin1String("gnome-text-edit"))
                editor = pid;
        if (editor == 0)
            return false;
        window = windowsOf(editor).value(0);
        return !window.isEmpty();
    })) << "the note did not open in the editor";

    // A click into the editor's text, as a user goes on there (the island
    // lets go of the keyboard), a first line typed and saved: the keys reach
    // the text. Then more typed, not saved.
    StartedApp::run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    StartedApp::run(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("200"),
                     QStringLiteral("200"), QStringLiteral("click"), QStringLiteral("1")});
    const QByteArray first = "saved first";
    StartedApp::run(QStringLiteral("xdotool"), {QStringLiteral("type"), QString::fromLatin1(first)});
    StartedApp::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+s")});
    ASSERT_TRUE(waitWhileRunning([&] { return holdsTyped(TestSupport::readFile(note), "a note", first); }))
        << "what was typed never reached the editor: " << TestSupport::readFile(note).constData();
    const QByteArray saved = TestSupport::readFile(note);
    const QByteArray typed = "typed words";
    StartedApp::run(QStringLiteral("xdotool"), {QStringLiteral("type"), QString::fromLatin1(typed)});

    const pid_t keeper = home.keeper();
    ASSERT_NE(keeper, 0);
    expectCleanQuit();
    ASSERT_TRUE(TestSupport::waitFor([&] { return OwnBus::waitsFor(keeper, editor) || !OwnBus::runs(keeper); }))
        << "the keeper never waited for the editor";
    ASSERT_TRUE(OwnBus::runs(editor)) << "the editor ended with the application, its text with it";

    // The text is still there: saved now, it reaches the file.
    StartedApp::run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    StartedApp::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+s")});
    EXPECT_TRUE(TestSupport::waitFor([&] {
        return holdsTyped(TestSupport::readFile(note), saved, typed) || !OwnBus::runs(editor);
    }));
    EXPECT_TRUE(holdsTyped(TestSupport::readFile(note), saved, typed))
        << "the typed text was lost: " << TestSupport::readFile(note).constData();

    // The editor closed: the bus goes with every service it started.
    ::kill(editor, SIGTERM);
    EXPECT_EQ(home.leftBehind().toStdString(), "") << "the bus outlived its last user";
}

// Started on a bus of its own (as scripts/run starts it when the session
// has none), then again with the same home and display and no bus: the
// later start hands over to the first and ends before it starts anything,
// a bus included; one island shows, and the first brings its settings
// window forward.
TEST_F(OwnSessionBusX11Test, ALaterStartOnAnotherBusHandsOverToTheFirstAndEnds)
{
    OwnBus::BusFreeHome home(QStringLiteral("xcb"));
    ASSERT_TRUE(home.home.isValid());
    QProcess bus;
    bus.setProcessEnvironment(home.environment);
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                              QStringLiteral("--print-address=1"),
                                              QStringLiteral("--address=unix:tmpdir=") + home.runtime});
    ASSERT_TRUE(bus.waitForStarted(TestSupport::eventBoundMs));
    ASSERT_TRUE(TestSupport::waitFor([&] { return bus.canReadLine() || bus.state() != QProcess::Running; }));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty()) << "the first start's bus did not start";
    QProcessEnvironment onItsBus = home.environment;
    onItsBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);

    ASSERT_NO_FATAL_FAILURE(start(home.home, {}, false, onItsBus));
    StartedApp::Windows windows;
    ASSERT_TRUE(waitWhileRunning(
        [&] { return !windows.ofType(app.processId(), "_NET_WM_WINDOW_TYPE_NOTIFICATION").empty(); }))
        << "the first island did not show";

    QProcess later;
    ASSERT_NO_FATAL_FAILURE(startApplication(later, home.environment));
    // It ends, or shows an island of its own.
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return later.state() == QProcess::NotRunning
            || !windows.ofType(later.processId(), "_NET_WM_WINDOW_TYPE_NOTIFICATION").empty();
    }));
    const bool ended = later.state() == QProcess::NotRunning;
    if (!ended) {
        later.kill();
        later.waitForFinished(TestSupport::eventBoundMs);
    }
    ASSERT_TRUE(ended) << "the later start showed a second island";
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_EQ(home.keeper(), 0) << "the later start started a bus of its own";
    EXPECT_TRUE(waitWhileRunning(
        [&] { return !windows.ofType(app.processId(), "_NET_WM_WINDOW_TYPE_NORMAL").empty(); }))
        << "the first start did not bring its settings window forward";

    expectCleanQuit();
    bus.terminate();
    bus.waitForFinished(TestSupport::eventBoundMs);
}

} // namespace
