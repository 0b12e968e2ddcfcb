/*
 * Starts the shortcuts tool as a child process over a folder in a temporary directory made anew
 * for each test, and checks its exit status, standard output and standard error. The fixture
 * creates the folder and tool() points XDG_CONFIG_HOME above it, so files written there become the
 * shortcuts the tool lists and runs. Tests write their files first, then call the tool. Where a
 * shortcut is run by identifier, idOf() first cuts that identifier out of a listing. Effects of a
 * shortcut are seen through marker files, since a started application may outlive the tool.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "ShortcutsTestSupport.h"
#include "support/TestSupport.h"

// The real tool over a temporary shortcuts folder.
namespace {
struct ProcessResultLike {
    int status;
    QString out;
    QString err;
};

class ShortcutsToolTest : public ::testing::Test {
protected:
    ShortcutsToolTest()
    {
        // Everything after "config/" has to match the path the tool builds below XDG_CONFIG_HOME.
        // With a different path the tool would look in another folder and the listings would come
        // back empty.
        folder = dir.filePath("config/com.personal.Tarrowin/shortcuts");
        QDir().mkpath(folder);
    }

    ProcessResultLike tool(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Added to a copy of the system environment, so that PATH and the rest stay available to
        // the tool and to the scripts it starts.
        environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(TARROWIN_SHORTCUTS_TOOL), arguments);
        process.waitForFinished(TestSupport::eventBoundMs);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Finds the first line that begins with the name and " (", then takes the 36 characters after
    // it, the length of a UUID in text form. For "b-script" the identifier starts at position 8 +
    // 2 = 10. Including " (" in the match keeps a longer name with the same beginning from
    // matching. Without a match the result is an empty string.
    QString idOf(const QString &listing, const QString &name)
    {
        for (const QString &line : listing.split('\n'))
            if (line.startsWith(name + " ("))
                return line.mid(name.size() + 2, 36);
        return {};
    }

    QTemporaryDir dir;
    QString folder;
};

TEST_F(ShortcutsToolTest, ListsExecutablesAndDesktopEntries)
{
    writeScript(folder + "/b-script", "echo hi");
    TestSupport::writeFile(folder + "/a.desktop",
                           "[Desktop Entry]\nType=Application\nName=Launch\nName[zh_CN]=启动\nExec=true\n");
    // From here on come entries the listing must leave out: a plain file, a desktop entry with
    // Hidden=true, a script whose name starts with a dot, and a script one folder down.
    TestSupport::writeFile(folder + "/c-not-executable", "x");
    TestSupport::writeFile(folder + "/d.desktop", "[Desktop Entry]\nType=Application\nName=H\nExec=true\nHidden=true\n");
    writeScript(folder + "/.hidden", "true");
    QDir().mkpath(folder + "/sub");
    writeScript(folder + "/sub/inner", "true");
    const auto plain = tool({"list"});
    EXPECT_EQ(plain.status, 0);
    // The localized Name[zh_CN] wins over Name, although tool() sets no language itself. The order
    // agrees with the file names a.desktop and b-script; sorting the shown names by code point
    // would put 启动 last.
    EXPECT_EQ(plain.out, "启动\nb-script\n");
    const auto listed = tool({"list", "--show-identifiers"});
    const QStringList lines = listed.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("启动 ("));
    EXPECT_EQ(idOf(listed.out, "b-script").size(), 36);
    // Comparing the identifier with its own upper-case form checks that its hex letters are upper
    // case.
    EXPECT_EQ(idOf(listed.out, "b-script"), idOf(listed.out, "b-script").toUpper());

    // A changed name keeps the identifier (it follows the file name).
    const QString before = idOf(listed.out, "启动");
    TestSupport::writeFile(folder + "/a.desktop", "[Desktop Entry]\nType=Application\nName=Other\nExec=true\n");
    EXPECT_EQ(idOf(tool({"list", "--show-identifiers"}).out, "Other"), before);

    // A missing folder counts as an empty list, not as an error.
    QDir(folder).removeRecursively();
    const auto missing = tool({"list", "--show-identifiers"});
    EXPECT_EQ(missing.status, 0);
    EXPECT_TRUE(missing.out.isEmpty());
}

TEST_F(ShortcutsToolTest, RunsShortcutsWithoutAShell)
{
    const QString marker = dir.filePath("marker");
    // The script copies its standard input to the marker, which shows that the file given with
    // --input-path reached it. The unusual exit status 5 shows that the tool passes on the
    // script's own status.
    writeScript(folder + "/script", "cat > '" + marker.toUtf8() + "'; exit 5");
    TestSupport::writeFile(dir.filePath("input"), "from file");
    const QString scriptId = idOf(tool({"list", "--show-identifiers"}).out, "script");
    const auto run = tool({"run", scriptId, "--input-path", dir.filePath("input")});
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(TestSupport::readFile(marker), "from file");

    // Exec keeps an argument with a space and ";" as one argument, and a
    // name that looks like shell is only data.
    const QString args = dir.filePath("args");
    // Prints every argument followed by "|", so the argument boundaries can be read back. The text
    // goes to a ".part" file that is then renamed, because the wait below looks just for the
    // file's existence and could otherwise read it half written.
    writeScript(dir.filePath("print-args"), "printf '%s|' \"$@\" > '" + args.toUtf8() + ".part'; mv '" + args.toUtf8()
                                                + ".part' '" + args.toUtf8() + "'");
    // The quotes make "a b;c" a single argument. %U stands for a list of URLs and none are given,
    // so it must vanish instead of arriving as an empty argument: the result is "a b;c|plain|",
    // not "a b;c||plain|".
    TestSupport::writeFile(folder + "/x.desktop",
                           ("[Desktop Entry]\nType=Application\nName=$(touch x); rm\nExec=" + dir.filePath("print-args")
                            + " \"a b;c\" %U plain\n").toUtf8());
    const auto byName = tool({"run", "$(touch x); rm"});
    EXPECT_EQ(byName.status, 0) << byName.err.toStdString();
    // The application runs on its own once started.
    ASSERT_TRUE(TestSupport::waitFor([&] { return QFile::exists(args); }));
    EXPECT_EQ(TestSupport::readFile(args), "a b;c|plain|");
    // The tool's working directory is dir, so a shell that expanded the name would have left the
    // file x here.
    EXPECT_FALSE(QFile::exists(dir.filePath("x")));

    const auto unknown = tool({"run", "00000000-0000-0000-0000-000000000000"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_FALSE(unknown.err.trimmed().isEmpty());
    // One newline means the message is a single line.
    EXPECT_EQ(unknown.err.count('\n'), 1);
}
// A shortcut that cannot start names what is missing, in one short line:
// the program of a desktop entry, the interpreter of a script.
TEST_F(ShortcutsToolTest, AMissingProgramIsNamed)
{
    TestSupport::writeFile(folder + "/gone.desktop",
                           "[Desktop Entry]\nType=Application\nName=Gone\nExec=tarrowin-no-such-program --x %U\n");
    // Written by hand because the test needs an interpreter line of its own, naming a program that
    // does not exist.
    QFile script(folder + "/old-script");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/opt/tarrowin-no-such/sh -e\necho hi\n");
    script.close();
    // The execute permission makes the file count as a shortcut; without it the run would fail for
    // a different reason than the missing interpreter.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    struct Case {
        const char *name;
        QString error;
    };
    // The whole of standard error is compared, final newline included. The message names just the
    // program, so neither the arguments "--x %U" nor the interpreter's "-e" may appear in it.
    const Case cases[] = {
        {"Gone", "找不到程序“tarrowin-no-such-program”。\n"},
        {"old-script", "找不到程序“/opt/tarrowin-no-such/sh”。\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = tool({"run", QString::fromUtf8(c.name)});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.error);
    }
}
} // namespace
