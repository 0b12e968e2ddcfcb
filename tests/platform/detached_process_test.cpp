#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DetachedProcess.h"
#include "support/TestSupport.h"

namespace {

// Runs `script` with /bin/sh in `folder`, detached, and returns what it
// wrote to the file given as its first argument.
QByteArray runDetached(const QTemporaryDir &dir, const QString &script, const QByteArray &folder = {})
{
    const QString out = dir.filePath("out");
    QFile::remove(out);
    QString error;
    EXPECT_TRUE(DetachedProcess::start("/bin/sh", {"-c", script + " > \"$1.part\" && mv \"$1.part\" \"$1\"", "sh", out},
                                       folder, &error))
        << error.toStdString();
    EXPECT_TRUE(TestSupport::waitFor([&] { return QFile::exists(out); }));
    return TestSupport::readFile(out);
}

} // namespace

// The started program has the state a program started from a terminal
// has, not the application's own: SIGPIPE at its default (the application's
// sockets have it ignored) and only the standard descriptors (not the ones
// the application left open across exec).
TEST(DetachedProcessTest, TheProgramInheritsNeitherIgnoredSigpipeNorOpenDescriptors)
{
    QTemporaryDir dir;
    struct sigaction ignore {}, saved {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &saved), 0);
    const int leaked = ::open("/dev/null", O_RDONLY); // no O_CLOEXEC
    ASSERT_GE(leaked, 3);

    // SIGPIPE is signal 13: bit 12 of the mask, 0x1000.
    const QByteArray ignored =
        runDetached(dir, QStringLiteral("sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status")).trimmed();
    bool ok = false;
    const qulonglong mask = ignored.toULongLong(&ok, 16);
    EXPECT_TRUE(ok) << ignored.toStdString();
    EXPECT_EQ(mask & 0x1000, 0u) << ignored.toStdString();

    EXPECT_EQ(runDetached(dir, QStringLiteral("if [ -e /proc/$$/fd/%1 ]; then echo open; else echo closed; fi").arg(leaked)),
              "closed\n");
    // The standard ones stay: input from /dev/null.
    EXPECT_EQ(runDetached(dir, QStringLiteral("readlink /proc/$$/fd/0")), "/dev/null\n");

    ::close(leaked);
    ::sigaction(SIGPIPE, &saved, nullptr);
}

// A folder that cannot be entered and a program that cannot run: false with
// the reason; a folder named by bytes that are not UTF-8 is entered exactly.
TEST(DetachedProcessTest, ReportsWhyItCouldNotStartAndEntersFoldersByTheirBytes)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(DetachedProcess::start("/bin/true", {}, QFile::encodeName(dir.filePath("missing")), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("无法进入目录："))) << error.toStdString();
    error.clear();
    EXPECT_FALSE(DetachedProcess::start(dir.filePath("no-such-program"), {}, {}, &error));
    EXPECT_FALSE(error.isEmpty());

    const QByteArray folder = QFile::encodeName(dir.path()) + "/caf\xe9 \xff";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    EXPECT_EQ(runDetached(dir, QStringLiteral("pwd"), folder), folder + "\n");
    ::rmdir(folder.constData());
}
