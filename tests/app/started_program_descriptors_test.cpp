// What a program Tarrowin starts inherits from it: only the standard
// descriptors 0–2. A descriptor of ours left open across exec lets the
// program write into it (the shutdown socket would quit Tarrowin) and keeps
// files, sockets and pipes alive for as long as the program runs.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include "app/Application.h"
#include "descriptor_support.h"
#include "platform/ApplicationOpener.h"
#include "platform/DesktopEntry.h"
#include "shortcuts/ShortcutsCommandRunner.h"
#include "shortcuts/ShortcutsStore.h"
#include "support/TestSupport.h"

namespace {

// A program that writes the descriptors it holds (number, the file's device
// and inode, and the last part of its target, one a line) to `output`, through a temporary file renamed into place, so the
// test sees the whole list or none. The listing's own descriptor is closed
// by the time each entry is read back, and is left out.
QByteArray listingProgram(const QString &output)
{
    return "#!/usr/bin/env python3\n"
           "import os\n"
           "held = []\n"
           "for name in sorted(os.listdir('/proc/self/fd'), key=int):\n"
           "    try:\n"
           "        st = os.stat('/proc/self/fd/' + name)\n"
           "        target = os.readlink('/proc/self/fd/' + name).split('/')[-1]\n"
           "        held.append('%s %d:%d %s' % (name, st.st_dev, st.st_ino, target))\n"
           "    except OSError:\n"
           "        pass\n"
           "out = '" + QFile::encodeName(output) + "'\n"
           "with open(out + '.part', 'w') as f:\n"
          "    f.write('\\n'.join(held) + '\\n')\n"
          "os.rename(out + '.part', out)\n";
}

void writeExecutable(const QString &path, const QByteArray &text)
{
    TestSupport::writeFile(path, text);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The descriptors a started program reported, by number, each described as
// `describedDescriptor` does.
QMap<int, QString> reportedDescriptors(const QString &output)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(output); }, TestSupport::eventBoundMs))
        << "the started program never wrote its list";
    QMap<int, QString> held;
    for (const QString &line : QString::fromUtf8(TestSupport::readFile(output)).split(u'\n', Qt::SkipEmptyParts))
        held.insert(line.section(u' ', 0, 0).toInt(), line.section(u' ', 1));
    return held;
}

QString described(const QMap<int, QString> &held)
{
    QStringList lines;
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        lines.append(QString::number(it.key()) + u' ' + it.value());
    return lines.join(u'\n');
}

class StartedProgramDescriptorsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The application's own descriptors, opened as it opens them: the
        // socket its SIGTERM and SIGINT handlers wake the event loop with.
        installTerminationHandlers(*qApp);
    }
    static void TearDownTestSuite()
    {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
    }

    QTemporaryDir dir;
};

TEST_F(StartedProgramDescriptorsTest, AShortcutInheritsOnlyTheStandardDescriptors)
{
    const QString output = dir.filePath(QStringLiteral("shortcut-descriptors"));
    ASSERT_TRUE(QDir().mkpath(ShortcutsStore::shortcutsFolder()));
    writeExecutable(QDir(ShortcutsStore::shortcutsFolder()).filePath(QStringLiteral("列出描述符")),
                    listingProgram(output));

    ShortcutsCommandRunner runner(QStringLiteral(TARROWIN_SHORTCUTS_TOOL));
    std::optional<ProcessResult> result;
    const auto run = runner.run({QStringLiteral("run"), QStringLiteral("列出描述符")}, std::nullopt, nullptr,
                                [&](ProcessResult r) { result = std::move(r); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, TestSupport::eventBoundMs));
    ASSERT_EQ(result->status, 0) << result->errorOutput.toStdString();
    const QMap<int, QString> held = reportedDescriptors(output);
    EXPECT_TRUE(held.contains(0) && held.contains(1) && held.contains(2)) << described(held).toStdString();
    EXPECT_TRUE(oursBeyondStandard(held).isEmpty()) << described(held).toStdString();
}

TEST_F(StartedProgramDescriptorsTest, AnApplicationStartedFromATileInheritsOnlyTheStandardDescriptors)
{
    const QString output = dir.filePath(QStringLiteral("tile-descriptors"));
    const QString program = dir.filePath(QStringLiteral("list-descriptors"));
    writeExecutable(program, listingProgram(output));

    DesktopEntry entry;
    entry.id = QStringLiteral("org.example.ListDescriptors");
    entry.type = QStringLiteral("Application");
    entry.name = QStringLiteral("List Descriptors");
    entry.exec = program;
    const std::unique_ptr<ApplicationOpener> opener = ApplicationOpener::create();
    std::optional<ApplicationOpener::Result> opened;
    opener->open(entry, [&](ApplicationOpener::Result r) { opened = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, TestSupport::eventBoundMs));
    ASSERT_EQ(*opened, ApplicationOpener::Result::launched);
    const QMap<int, QString> held = reportedDescriptors(output);
    EXPECT_TRUE(held.contains(0) && held.contains(1) && held.contains(2)) << described(held).toStdString();
    EXPECT_TRUE(oursBeyondStandard(held).isEmpty()) << described(held).toStdString();
}

} // namespace
