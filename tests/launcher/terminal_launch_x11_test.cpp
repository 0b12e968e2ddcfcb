// Terminal=true entries started in a real terminal (xterm, as the
// x-terminal-emulator alternative names it) on the test's X server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/DesktopEntry.h"
#include "platform/linux/XdgApplicationOpener.h"
#include "support/TestSupport.h"

namespace {
bool waitForTerminalRecord(const std::function<bool()> &condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return condition();
}
} // namespace

// A program whose path has a space, written as one quoted argument: the
// terminal runs that program, not a shell that splits its path.
TEST(TerminalLaunch, AQuotedProgramReachesTheTerminalWhole)
{
    if (QStandardPaths::findExecutable("x-terminal-emulator").isEmpty())
        GTEST_SKIP() << "no terminal installed";
    QTemporaryDir dir;
    const QString program = dir.filePath("my tools/run me");
    const QString out = dir.filePath("argv.txt");
    TestSupport::writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + out.toUtf8() + "'\n");
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    struct Case {
        const char *label;
        QByteArray exec;
        QString expected;
    } cases[] = {
        {"one quoted argument", "\"" + program.toUtf8() + "\"", program + "\n"},
        {"with arguments", "\"" + program.toUtf8() + "\" \"a b\" \"c;d\"", program + "\na b\nc;d\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(out);
        const auto entry = DesktopEntryFile::parse("[Desktop Entry]\nType=Application\nName=Run Me\nTerminal=true\nExec="
                                                   + c.exec + "\n");
        ASSERT_TRUE(entry);
        std::optional<ApplicationOpener::Result> result;
        XdgApplicationOpener opener;
        opener.open(*entry, [&](ApplicationOpener::Result r) { result = r; });
        ASSERT_TRUE(waitForTerminalRecord([&] { return result.has_value(); }, TestSupport::eventBoundMs));
        EXPECT_EQ(*result, ApplicationOpener::Result::launched);
        // The terminal starts in real time and closes when the program ends.
        ASSERT_TRUE(waitForTerminalRecord([&] { return !TestSupport::readFile(out).isEmpty(); }, TestSupport::eventBoundMs))
            << "the program never ran";
        EXPECT_EQ(QString::fromUtf8(TestSupport::readFile(out)), c.expected);
    }

    // One quoted argument that names no program is not handed to a shell
    // (which would split it and run what follows the ";").
    const QString pwned = dir.filePath("pwned");
    const auto entry = DesktopEntryFile::parse("[Desktop Entry]\nType=Application\nName=Split Me\nTerminal=true\nExec=\""
                                               + program.toUtf8() + " a;touch " + pwned.toUtf8() + "\"\n");
    ASSERT_TRUE(entry);
    std::optional<ApplicationOpener::Result> result;
    XdgApplicationOpener opener;
    opener.open(*entry, [&](ApplicationOpener::Result r) { result = r; });
    ASSERT_TRUE(waitForTerminalRecord([&] { return result.has_value(); }, TestSupport::eventBoundMs));
    EXPECT_EQ(*result, ApplicationOpener::Result::missingProgram);
    EXPECT_FALSE(QFile::exists(pwned));
}
