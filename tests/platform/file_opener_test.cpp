// The desktop's file opener (`gio open`), with a default application of the
// test's own: a desktop entry and mimeapps.list in the isolated data and
// config folders.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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
// application; and its input and outputs are not the application's.
TEST(FileOpenerTest, TheOpenedProgramRunsInASessionOfItsOwn)
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(data.isEmpty());
    ASSERT_FALSE(config.isEmpty());
    QTemporaryDir dir;
    const QString report = dir.filePath("report");
    const QString recorder = dir.filePath("record-open.sh");
    // After the command's name in /proc/<pid>/stat: state, parent, group,
    // session.
    // The outputs are read before the group's redirection changes them.
    TestSupport::writeFile(recorder, QStringLiteral("#!/bin/sh\n"
                                                    "outputs=$(readlink /proc/$$/fd/1 /proc/$$/fd/2)\n"
                                                    "{ sed 's/.*) //' /proc/$$/stat | cut -d' ' -f3,4; "
                                                    "readlink /proc/$$/fd/0; echo \"$outputs\"; } "
                                                    "> '%1.part'\n"
                                                    "mv '%1.part' '%1'\n")
                                         .arg(report)
                                         .toUtf8());
    QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TestSupport::writeFile(data + "/applications/tarrowin-test-recorder.desktop",
                           QStringLiteral("[Desktop Entry]\nType=Application\nName=Recorder\nExec=%1 %f\n"
                                          "MimeType=text/plain;\n")
                               .arg(recorder)
                               .toUtf8());
    TestSupport::writeFile(config + "/mimeapps.list",
                           "[Default Applications]\ntext/plain=tarrowin-test-recorder.desktop\n");
    const QString notes = dir.filePath("notes.txt");
    TestSupport::writeFile(notes, "plain text\n");

    const std::unique_ptr<FileOpener> opener = FileOpener::create();
    std::optional<bool> opened;
    opener->open(notes, [&](bool ok) { opened = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, TestSupport::eventBoundMs));
    ASSERT_TRUE(*opened);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(report); }, TestSupport::eventBoundMs));
    const QList<QByteArray> lines = TestSupport::readFile(report).split('\n');
    ASSERT_GE(lines.size(), 4) << TestSupport::readFile(report).constData();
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
    QFile::remove(config + "/mimeapps.list");
    QFile::remove(data + "/applications/tarrowin-test-recorder.desktop");
}
