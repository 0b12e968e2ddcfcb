/*
 * Checks a login item that is kept as a desktop entry file in an autostart folder. The file is the
 * shared state: tests write, block or replace it behind the object's back and expect status() to
 * follow. registerItem and unregisterItem return an optional error, so an empty result means
 * success. Tests that touch files work in temporary folders, which keeps the user's own autostart
 * folder out of it.
 */
#include "platform/linux/XdgAutostartLoginItems.h"
#include "support/RefusedWrites.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Status = LoginItemService::Status;

struct AutostartHarness {
    QTemporaryDir dir;
    QString autostart() const { return dir.path() + QStringLiteral("/autostart"); }
    // Built from autostart(), which reads dir, so dir has to stay declared above it: members are
    // initialised in declaration order. The autostart folder itself is not created here.
    XdgAutostartLoginItems items{autostart(), QStringLiteral("/opt/tarrowin/bin/tarrowin")};
    QString entry() const { return autostart() + QStringLiteral("/com.personal.Tarrowin.desktop"); }
};

} // namespace

TEST(XdgAutostartLoginItems, RegisterCreatesTheEntryAndUnregisterRemovesIt)
{
    AutostartHarness h;
    EXPECT_EQ(h.items.entryPath(), h.entry());
    EXPECT_EQ(h.items.status(), Status::notRegistered);
    EXPECT_FALSE(h.items.unregisterItem().has_value()); // nothing to remove

    EXPECT_FALSE(h.items.registerItem().has_value());
    EXPECT_EQ(h.items.status(), Status::enabled);
    EXPECT_EQ(TestSupport::readFile(h.entry()), QByteArray("[Desktop Entry]\n"
                                                            "Type=Application\n"
                                                            "Name=Tarrowin\n"
                                                            "Exec=/opt/tarrowin/bin/tarrowin\n"
                                                            "Terminal=false\n"
                                                            "X-GNOME-Autostart-enabled=true\n"));
    EXPECT_FALSE(h.items.registerItem().has_value()); // again: still one entry
    EXPECT_EQ(QDir(h.autostart()).entryList(QDir::Files), QStringList{"com.personal.Tarrowin.desktop"});

    EXPECT_FALSE(h.items.unregisterItem().has_value());
    EXPECT_FALSE(QFile::exists(h.entry()));
    EXPECT_EQ(h.items.status(), Status::notRegistered);
}

TEST(XdgAutostartLoginItems, StatusReadsTheHiddenKeyOfTheMainGroup)
{
    struct Case {
        const char *name;
        QByteArray text;
        Status expected;
    };
    // An existing entry counts as enabled unless Hidden is true in [Desktop Entry]. Hidden under
    // [Desktop Action a] belongs to that action, a line starting with # is a comment, and an empty
    // file has no such key, so all three stay enabled.
    const Case cases[] = {
        {"hidden", "[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n", Status::notRegistered},
        {"hidden spaced", "[Desktop Entry]\nHidden = true\n", Status::notRegistered},
        {"hidden false", "[Desktop Entry]\nHidden=false\n", Status::enabled},
        {"other group", "[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n", Status::enabled},
        {"commented", "[Desktop Entry]\n# Hidden=true\n", Status::enabled},
        {"empty file", "", Status::enabled},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AutostartHarness h;
        TestSupport::writeFile(h.entry(), c.text);
        EXPECT_EQ(h.items.status(), c.expected);
    }
    // Registering over a switched-off entry switches it on again.
    AutostartHarness h;
    TestSupport::writeFile(h.entry(), "[Desktop Entry]\nHidden=true\n");
    EXPECT_FALSE(h.items.registerItem().has_value());
    EXPECT_EQ(h.items.status(), Status::enabled);
}

TEST(XdgAutostartLoginItems, FailuresAreReportedNotSwallowed)
{
    AutostartHarness h;
    // The autostart folder is a plain file: nothing can be created below it.
    TestSupport::writeFile(h.autostart(), "not a folder");
    const auto failure = h.items.registerItem();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->domain, "QFileDevice");
    // The error names the folder that could not be used, and the file standing in its place is
    // left as it was.
    EXPECT_TRUE(failure->description.contains(QDir::toNativeSeparators(h.autostart()))) << failure->description.toStdString();
    EXPECT_EQ(h.items.status(), Status::notRegistered);
    EXPECT_EQ(TestSupport::readFile(h.autostart()), "not a folder");
}

TEST(XdgAutostartLoginItems, AWriteTheDiskRefusesKeepsTheOldEntryAndIsReported)
{
    AutostartHarness h;
    // The user's own entry, switched off.
    const QByteArray theirs = "[Desktop Entry]\nType=Application\nName=Tarrowin\nExec=tarrowin\nHidden=true\n";
    TestSupport::writeFile(h.entry(), theirs);
    std::optional<LoginItemError> failure;
    {
        // The block ends the limit before the checks below read and list files; failure is
        // declared outside to outlive it.
        RefusedWrites refused(16);
        if (!refused.active())
            GTEST_SKIP() << "the file-size limit cannot be set here";
        failure = h.items.registerItem();
    }
    ASSERT_TRUE(failure.has_value()) << "a refused write is no success";
    EXPECT_TRUE(failure->description.contains(QDir::toNativeSeparators(h.entry()))) << failure->description.toStdString();
    EXPECT_EQ(TestSupport::readFile(h.entry()), theirs);
    // Still off because the kept entry says Hidden=true, not because the entry is gone.
    EXPECT_EQ(h.items.status(), Status::notRegistered);
    // Hidden files are listed as well, so a half-written temporary file left beside the entry
    // would show up here.
    EXPECT_EQ(QDir(h.autostart()).entryList(QDir::Files | QDir::Hidden), QStringList{"com.personal.Tarrowin.desktop"});
}

TEST(XdgAutostartLoginItems, APipeOrAHugeFileInTheEntrysPlaceIsNotRead)
{
    AutostartHarness h;
    QDir().mkpath(h.autostart());
    // Opening a pipe for reading blocks until someone opens it for writing, and nobody does here,
    // so a status that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(h.entry()).constData(), 0600), 0);
    EXPECT_EQ(h.items.status(), Status::notRegistered); // never blocks
    QFile::remove(h.entry());
    {
        QFile huge(h.entry());
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // 2 << 30 is 2147483648 bytes, one more than a 32-bit int holds, hence the cast before the
        // shift.
        ASSERT_TRUE(huge.resize(qint64(2) << 30)); // sparse
    }
    EXPECT_EQ(h.items.status(), Status::notRegistered);
    EXPECT_FALSE(h.items.registerItem().has_value());
    EXPECT_EQ(h.items.status(), Status::enabled);
}

TEST(XdgAutostartLoginItems, ExecQuotingFollowsTheDesktopEntryRules)
{
    struct Case {
        const char *path;
        const char *exec;
    };
    // A space, $, quote or backslash puts the argument in quotes, and the last three also get a
    // backslash before them; % is doubled and needs no quotes. A single backslash in the path thus
    // becomes two here and four in the file, which the last literal of this test spells as eight.
    const Case cases[] = {
        {"/usr/bin/tarrowin", "/usr/bin/tarrowin"},
        {"/home/u/My Apps/tarrowin", "\"/home/u/My Apps/tarrowin\""},
        {"/opt/a$b/t", "\"/opt/a\\$b/t\""},
        {"/opt/100%/t", "/opt/100%%/t"},
        {"/opt/q\"uote/t", "\"/opt/q\\\"uote/t\""},
        {"/opt/back\\slash/t", "\"/opt/back\\\\slash/t\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XdgAutostartLoginItems::quotedExecArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec))
            << c.path;
    // The file format escapes the backslashes once more.
    EXPECT_TRUE(XdgAutostartLoginItems::desktopEntry(QStringLiteral("/opt/back\\slash/t"))
                    .contains("Exec=\"/opt/back\\\\\\\\slash/t\"\n"));
}

TEST(XdgAutostartLoginItems, EntryPassesDesktopFileValidate)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    for (const QString &exe : {QStringLiteral("/usr/bin/tarrowin"), QStringLiteral("/home/u/My Apps/$weird%/tarrowin")}) {
        AutostartHarness h;
        XdgAutostartLoginItems items(h.autostart(), exe);
        ASSERT_FALSE(items.registerItem().has_value());
        QProcess process;
        process.start(validator, {items.entryPath()});
        ASSERT_TRUE(process.waitForFinished(TestSupport::eventBoundMs));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().toStdString()
                                         << process.readAllStandardError().toStdString();
        // Asks for more than exit code 0: a printed warning alone fails the test. The message
        // above is built only on failure, so after a success the output is still unread.
        EXPECT_TRUE(process.readAllStandardOutput().trimmed().isEmpty());
    }
}

TEST(XdgAutostartLoginItems, DefaultFolderFollowsXdgConfigHome)
{
    QTemporaryDir config;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    XdgAutostartLoginItems items;
    EXPECT_EQ(items.entryPath(), config.path() + QStringLiteral("/autostart/com.personal.Tarrowin.desktop"));
    // The environment is shared by the whole process, so the old value goes back for the tests
    // that follow.
    qputenv("XDG_CONFIG_HOME", saved);
}
