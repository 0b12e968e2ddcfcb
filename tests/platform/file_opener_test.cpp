// The desktop's file opener (`gio open`), with a default application of the
// test's own: a desktop entry and mimeapps.list in the isolated data and
// config folders.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <optional>

#include <unistd.h>

#include "platform/FileOpener.h"
#include "support/TestSupport.h"

namespace {

// What the opened program is in, by its /proc entry: its session, its
// process group and what its standard input is.
struct OpenedProgram {
    qint64 session = 0;
    qint64 group = 0;
    QByteArray input;
    QByteArray output;
    QByteArray errors;
};

} // namespace

// A file opened from the shelf opens in a program that is the user's: it
// runs in a session of its own, as an application started from a tile
// does, so a Ctrl-C in the terminal that started the application (which
// signals the terminal's whole foreground group) does not end it with the
// application; and its input and outputs are not the application's. On a
// bus kept for what the application starts (its own, when it started
// without one), the default application is started from its Exec line
// even when the bus could activate it, so that it carries the mark that
// keeps the bus for it after the application quit: one the bus started
// would end with the bus, its unsaved text with it.
TEST(FileOpenerTest, TheOpenedProgramIsTheUsersAndKeepsAKeptBus)
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(data.isEmpty());
    ASSERT_FALSE(config.isEmpty());
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    struct Case {
        const char *name;
        bool keptBus;          // the mark of a kept bus in our environment
        // The entry says the bus may start it (its ID is a bus name; no
        // service of that name is installed, so an activation fails).
        bool dbusActivatable;
    };
    const Case cases[] = {
        {"the desktop's bus", false, false},
        {"a kept bus, an activatable entry", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.keptBus && address.isEmpty())
            GTEST_SKIP() << "no session bus";
        QTemporaryDir dir;
        const QString report = dir.filePath("report");
        const QString recorder = dir.filePath("record-open.sh");
        // After the command's name in /proc/<pid>/stat: state, parent,
        // group, session. The outputs are read before the group's
        // redirection changes them.
        TestSupport::writeFile(recorder, QStringLiteral("#!/bin/sh\n"
                                                        "outputs=$(readlink /proc/$$/fd/1 /proc/$$/fd/2)\n"
                                                        "{ sed 's/.*) //' /proc/$$/stat | cut -d' ' -f3,4; "
                                                        "readlink /proc/$$/fd/0; echo \"$outputs\"; "
                                                        "echo \"$1\"; echo \"${TARROWIN_BUS_HOLDER:-}\"; } "
                                                        "> '%1.part'\n"
                                                        "mv '%1.part' '%1'\n")
                                             .arg(report)
                                             .toUtf8());
        QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        TestSupport::writeFile(data + "/applications/com.personal.TarrowinTest.Recorder.desktop",
                               QStringLiteral("[Desktop Entry]\nType=Application\nName=Recorder\nExec=%1 %U\n"
                                              "MimeType=text/plain;\nDBusActivatable=%2\n")
                                   .arg(recorder, c.dbusActivatable ? "true" : "false")
                                   .toUtf8());
        TestSupport::writeFile(config + "/mimeapps.list",
                               "[Default Applications]\ntext/plain=com.personal.TarrowinTest.Recorder.desktop\n");
        const QString notes = dir.filePath("notes 1.txt");
        TestSupport::writeFile(notes, "plain text\n");
        if (c.keptBus)
            qputenv("TARROWIN_BUS_HOLDER", address);

        const std::unique_ptr<FileOpener> opener = FileOpener::create();
        std::optional<bool> opened;
        opener->open(notes, [&](bool ok) { opened = ok; });
        const bool answered = QTest::qWaitFor([&] { return opened.has_value(); }, TestSupport::eventBoundMs);
        qunsetenv("TARROWIN_BUS_HOLDER");
        ASSERT_TRUE(answered);
        ASSERT_TRUE(*opened);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(report); }, TestSupport::eventBoundMs));
        const QList<QByteArray> lines = TestSupport::readFile(report).split('\n');
        ASSERT_GE(lines.size(), 6) << TestSupport::readFile(report).constData();
        OpenedProgram program;
        program.group = lines[0].split(' ').value(0).toLongLong();
        program.session = lines[0].split(' ').value(1).toLongLong();
        program.input = lines[1];
        program.output = lines[2];
        program.errors = lines[3];
        ASSERT_GT(program.session, 0) << lines[0].constData();
        EXPECT_NE(program.session, qint64(::getsid(0))) << "in the application's session";
        EXPECT_NE(program.group, qint64(::getpgrp())) << "in the application's process group";
        EXPECT_EQ(program.input, "/dev/null");
        EXPECT_EQ(program.output, "/dev/null");
        EXPECT_EQ(program.errors, "/dev/null") << "the application's standard error";
        // %U: the file's URL, or its path (GLib hands a local file's).
        const QString handed = QString::fromUtf8(lines[4]);
        EXPECT_TRUE(handed == notes || QUrl::fromEncoded(lines[4]).toLocalFile() == notes) << lines[4].constData();
        EXPECT_EQ(lines[5], c.keptBus ? address : QByteArray()) << "the mark of what the application started";
        QFile::remove(config + "/mimeapps.list");
        QFile::remove(data + "/applications/com.personal.TarrowinTest.Recorder.desktop");
    }
}
