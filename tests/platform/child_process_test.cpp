#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

#include <fcntl.h>
#include <unistd.h>

#include "platform/ChildProcess.h"
#include "platform/DesktopEntry.h"
#include "platform/DetachedProcess.h"
#include "platform/linux/XdgApplicationOpener.h"
#include "platform/testing/RecordingUrlOpener.h"
#include "support/TestSupport.h"

namespace {

// Every way the application starts a program: the program finds open only
// the standard descriptors, never one this process inherited or left open
// across exec (as a launcher's or a terminal's would be).
TEST(ChildProcessTest, AStartedProgramHasNoDescriptorOfOursBeyondTheStandardThree)
{
    QTemporaryDir dir;
    // A descriptor inherited from whoever started us: no close-on-exec.
    const QString inherited = dir.filePath("inherited-marker");
    TestSupport::writeFile(inherited, "x");
    const int fd = ::open(QFile::encodeName(inherited).constData(), O_RDONLY);
    ASSERT_GE(fd, 3);
    // The program writes where its descriptor `fd` leads (nothing when it
    // has none), then whether its standard input is open.
    const QString script = dir.filePath("probe");
    TestSupport::writeFile(script, "#!/bin/sh\n"
                                   "{ readlink /proc/$$/fd/$1; echo end; } > \"$2.part\"\n"
                                   "mv \"$2.part\" \"$2\"\n");
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    struct Way {
        const char *name;
        std::function<bool(const QString &out)> start;
    };
    const QString number = QString::number(fd);
    const QList<Way> ways = {
        {"QProcess prepared",
         [&](const QString &out) {
             QProcess process;
             process.setProgram(script);
             process.setArguments({number, out});
             ChildProcess::prepare(process);
             process.start();
             return process.waitForFinished(TestSupport::eventBoundMs) && process.exitCode() == 0;
         }},
        {"detached",
         [&](const QString &out) {
             DetachedProcess::Options options;
             options.discardOutput = true;
             options.environment = QProcessEnvironment::systemEnvironment().toStringList();
             return DetachedProcess::startWith(script, {number, out}, options);
         }},
        {"detached in a folder", [&](const QString &out) {
             return DetachedProcess::start(script, {number, out}, QFile::encodeName(dir.path()));
         }},
        {"application entry",
         [&](const QString &out) {
             DesktopEntry entry;
             entry.type = QStringLiteral("Application");
             entry.name = QStringLiteral("Probe");
             entry.exec = QStringLiteral("\"%1\" %2 \"%3\"").arg(script, number, out);
             std::optional<ApplicationOpener::Result> result;
             XdgApplicationOpener().open(entry, [&](ApplicationOpener::Result r) { result = r; });
             return TestSupport::waitFor([&] { return result.has_value(); })
                    && *result == ApplicationOpener::Result::launched;
         }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        const QString out = dir.filePath(QStringLiteral("out-%1").arg(QString::fromUtf8(way.name).replace(' ', '-')));
        ASSERT_TRUE(way.start(out));
        ASSERT_TRUE(TestSupport::waitFor([&] { return QFile::exists(out); }));
        EXPECT_EQ(TestSupport::readFile(out).toStdString(), "end\n") << "the program had our descriptor " << fd << " open";
    }
    ::close(fd);
}

// Qt's own opening of links and folders (QDesktopServices) would start its
// launcher with every descriptor we hold: routed, it goes to our opener.
TEST(ChildProcessTest, LinksAndFoldersQtOpensGoThroughOurOpener)
{
    RecordingUrlOpener opener;
    UrlOpener::routeDesktopServices(&opener);
    const QList<QUrl> urls = {QUrl::fromLocalFile(QStringLiteral("/tmp")), QUrl(QStringLiteral("https://example.org/")),
                              QUrl(QStringLiteral("mailto:someone@example.org"))};
    for (const QUrl &url : urls)
        EXPECT_TRUE(QDesktopServices::openUrl(url));
    UrlOpener::routeDesktopServices(nullptr);
    EXPECT_EQ(opener.opened, urls);
}

} // namespace
