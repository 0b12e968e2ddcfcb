#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/Scheduler.h"
#include "shortcuts/ShortcutsCommandRunner.h"
#include "ShortcutsTestSupport.h"
#include "support/TestSupport.h"

namespace {
class ShortcutsRunnerTest : public ::testing::Test {
protected:
    QStringList leftoverFolders() const
    {
        return QDir(QDir::tempPath()).entryList({QStringLiteral("TarrowinShortcuts-*")}, QDir::Dirs | QDir::Hidden);
    }

    std::optional<ProcessResult> runAndWait(const QString &program, const QStringList &arguments,
                                            std::optional<double> timeout = std::nullopt)
    {
        ShortcutsCommandRunner runner(program);
        std::optional<ProcessResult> result;
        runner.run(arguments, timeout, nullptr, [&](ProcessResult r) { result = r; });
        waitUntil([&] { return result.has_value(); });
        return result;
    }

    QTemporaryDir dir;
    VirtualScheduler clock;
};

TEST_F(ShortcutsRunnerTest, PassesArgumentsAndCollectsBothOutputs)
{
    const QStringList before = leftoverFolders();
    const QString tool = writeScript(dir.filePath("tool"), R"(printf '%s|' "$@"; echo oops >&2; exit 3)");
    const auto result = runAndWait(tool, {"run", "a b; $(x)"});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 3);
    EXPECT_EQ(result->output, "run|a b; $(x)|");
    EXPECT_EQ(result->errorOutput, "oops\n");
    // Nothing new is left (a run of an earlier test may still be starting).
    for (const QString &folder : leftoverFolders())
        EXPECT_TRUE(before.contains(folder)) << folder.toStdString();
}

TEST_F(ShortcutsRunnerTest, OutputThatIsNotUtf8IsEmpty)
{
    struct Case {
        const char *printf;
        QByteArray output;
    };
    const Case cases[] = {
        {R"(\377\376 bad)", {}},
        {R"(ok \300\257)", {}},             // overlong "/"
        {R"(ok \355\240\200)", {}},         // a surrogate
        {R"(ok \364\220\200\200)", {}},     // past U+10FFFF
        {R"(ok \344\270)", {}},             // a character cut short
        {R"(中文 ok\n)", "中文 ok\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.printf);
        const QString tool = writeScript(dir.filePath("tool"), QByteArray("printf '") + c.printf + "'");
        const auto result = runAndWait(tool, {});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 0);
        EXPECT_EQ(result->output, c.output);
    }
}

// Our own helper missing (or no longer executable) says so in the page's
// words, not with the system's error text.
TEST_F(ShortcutsRunnerTest, AMissingToolSaysTheHelperIsMissing)
{
    TestSupport::writeFile(dir.filePath("not-executable"), "#!/bin/sh\n");
    for (const char *name : {"nothing-here", "not-executable"}) {
        SCOPED_TRACE(name);
        const auto result = runAndWait(dir.filePath(QString::fromUtf8(name)), {"list"});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, -1);
        EXPECT_EQ(result->errorOutput, "缺少 Tarrowin 的快捷指令助手 tarrowin-shortcuts，请重新安装 Tarrowin。");
        EXPECT_EQ(result->errorOutput, ShortcutsCommandRunner::missingToolText());
        EXPECT_TRUE(result->output.isEmpty());
    }
}

TEST_F(ShortcutsRunnerTest, TimeOutKillsTheTool)
{
    const QString marker = dir.filePath("started");
    const QString tool = writeScript(dir.filePath("tool"), "touch '" + marker.toUtf8() + "'; exec sleep 60");
    ShortcutsCommandRunner runner(tool);
    std::optional<ProcessResult> result;
    runner.run({"list"}, 8, nullptr, [&](ProcessResult r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(marker); }));
    clock.advance(7.9);
    EXPECT_FALSE(result);
    clock.advance(0.1);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->status, -1);
    EXPECT_EQ(result->errorOutput, "读取快捷指令文件夹超时，请重试。");
}

TEST_F(ShortcutsRunnerTest, CancelKillsTheToolAndDropsWithItsContext)
{
    const QString marker = dir.filePath("started");
    const QString tool = writeScript(dir.filePath("tool"), "touch '" + marker.toUtf8() + "'; exec sleep 60");
    ShortcutsCommandRunner runner(tool);
    std::optional<ProcessResult> result;
    auto run = runner.run({"list"}, std::nullopt, nullptr, [&](ProcessResult r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(marker); }));
    run->cancel();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->status, -1);
    EXPECT_EQ(result->errorOutput, "操作已取消");

    // Cancelled before the start: the tool never runs.
    QFile::remove(marker);
    std::optional<ProcessResult> early;
    auto second = runner.run({"list"}, std::nullopt, nullptr, [&](ProcessResult r) { early = r; });
    second->cancel();
    ASSERT_TRUE(waitUntil([&] { return early.has_value(); }));
    EXPECT_EQ(early->errorOutput, "操作已取消");
    EXPECT_FALSE(QFile::exists(marker));

    // A result for a context that is gone is dropped.
    bool called = false;
    {
        QObject context;
        runner.run({"list"}, std::nullopt, &context, [&](ProcessResult) { called = true; })->cancel();
    }
    QTest::qWait(200);
    EXPECT_FALSE(called);
}

// A script whose own child outlives it (not exec'd): a stop or a time-out
// ends the script's whole process group, children included. A group that
// ignores the polite request is killed after the grace, and only then, or
// when the application quits meanwhile.
// Should a stop miss the group, the case fails within its bound for the
// stop (far beyond what ending a group takes, however busy the machine)
// and ends what it started.
TEST_F(ShortcutsRunnerTest, AStopEndsTheToolsWholeProcessGroup)
{
    enum class Stop { cancel, timeOut, cancelThenQuit };
    struct Case {
        const char *name;
        QByteArray body;
        Stop stop;
        bool ignoresTerm;
    };
    const Case cases[] = {
        {"stopped", "sleep 1000", Stop::cancel, false},
        {"timed out", "sleep 1000", Stop::timeOut, false},
        {"ignores SIGTERM", "trap '' TERM; sleep 1000", Stop::cancel, true},
        {"ignores SIGTERM, then quitting", "trap '' TERM; sleep 1000", Stop::cancelThenQuit, true},
    };
    constexpr int stopBoundMs = 20'000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString pidFile = dir.filePath("pid");
        QFile::remove(pidFile);
        const QString tool = writeScript(dir.filePath("tool"), "echo $$ > '" + pidFile.toUtf8() + "'; " + c.body);
        ShortcutsCommandRunner runner(tool);
        StartedProcesses started;
        std::optional<ProcessResult> result;
        auto run = runner.run({"run"}, c.stop == Stop::timeOut ? std::optional<double>(600) : std::nullopt, nullptr,
                              [&](ProcessResult r) { result = r; });
        qint64 script = 0;
        ASSERT_TRUE(waitUntil([&] {
            script = TestSupport::readFile(pidFile).trimmed().toLongLong();
            return script > 0;
        }));
        started.note(script);
        QList<qint64> children;
        ASSERT_TRUE(waitUntil([&] { return !(children = childrenOf(script)).isEmpty(); }));
        for (const qint64 pid : std::as_const(children))
            started.note(pid);
        const qint64 child = children.first();
        EXPECT_EQ(processStat(child)->group, script) << "the script leads a group of its own";
        const QDeadlineTimer stopBound(stopBoundMs);
        const auto remainingMs = [&stopBound] { return int(stopBound.remainingTime()); };
        if (c.stop == Stop::timeOut) {
            clock.advance(600);
        } else {
            run->cancel();
        }
        if (c.stop == Stop::cancelThenQuit) // no grace left: the test would wait it out
            runner.handOver(0);
        if (c.ignoresTerm && c.stop == Stop::cancel) {
            // Asked, not forced: everything runs on until the grace is over.
            clock.advance(ShortcutsCommandRunner::terminationGrace - 0.01);
            EXPECT_FALSE(result);
            EXPECT_TRUE(processRuns(script));
            EXPECT_TRUE(processRuns(child));
            clock.advance(0.01);
        }
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, remainingMs())) << "no result";
        EXPECT_EQ(result->status, -1);
        EXPECT_EQ(result->errorOutput,
                  c.stop == Stop::timeOut ? "读取快捷指令文件夹超时，请重试。" : "操作已取消");
        clock.advance(ShortcutsCommandRunner::terminationGrace);
        ASSERT_TRUE(waitUntil([&] { return !processRuns(child) && groupMembers(script).isEmpty(); }, remainingMs()))
            << "the group outlives the stop";
    }
}

// Destroying the runner (quitting) leaves the tools it runs running, with
// what they started: a script may hold an editor with unsaved text. It
// joins the runs' threads before it returns, so nothing of a run goes on
// inside the application after its owner; the runs still going report
// nothing, one that had ended has reported already.
TEST_F(ShortcutsRunnerTest, DestroyingTheRunnerLeavesItsToolsRunningAndJoinsTheirThreads)
{
    const QStringList threadsBefore = TestSupport::threadIds();
    QList<std::optional<ProcessResult>> results(3);
    QList<qint64> scripts;
    StartedProcesses started;
    auto runner = std::make_unique<ShortcutsCommandRunner>(QString(), QStringLiteral(TARROWIN_OUTPUT_DRAIN));
    for (int k = 0; k < 2; ++k) {
        const QString pidFile = dir.filePath(QStringLiteral("pid%1").arg(k));
        runner->setProgram(writeScript(dir.filePath(QStringLiteral("tool%1").arg(k)),
                                       "echo $$ > '" + pidFile.toUtf8() + "'; sleep 1000"));
        runner->run({"run"}, std::nullopt, nullptr, [&results, k](ProcessResult r) { results[k] = r; });
        qint64 script = 0;
        ASSERT_TRUE(waitUntil([&] {
            script = TestSupport::readFile(pidFile).trimmed().toLongLong();
            return script > 0 && !childrenOf(script).isEmpty();
        }));
        started.note(script);
        scripts.append(script);
    }
    // One that has ended already, its thread perhaps not.
    runner->setProgram(writeScript(dir.filePath("quick"), "exit 0"));
    runner->run({}, std::nullopt, nullptr, [&results](ProcessResult r) { results[2] = r; });
    ASSERT_TRUE(waitUntil([&] { return results[2].has_value(); }));
    const auto startedSince = [&] {
        QStringList started;
        for (const QString &thread : TestSupport::threadIds())
            if (!threadsBefore.contains(thread))
                started.append(thread);
        return started;
    };
    EXPECT_FALSE(startedSince().isEmpty());

    runner.reset();
    EXPECT_EQ(startedSince(), QStringList());
    for (const qint64 script : std::as_const(scripts)) {
        EXPECT_TRUE(processRuns(script)) << "the tool was stopped";
        EXPECT_EQ(groupMembers(script).size(), 2) << "the tool's child was stopped";
    }
    // The joined threads posted nothing more.
    QCoreApplication::processEvents();
    EXPECT_FALSE(results[0].has_value());
    EXPECT_FALSE(results[1].has_value());
    EXPECT_EQ(results[2]->status, 0);
    EXPECT_TRUE(started.endAll());
}

// The processes holding the read end of a pipe (as /proc/<pid>/fd/<n>
// names it, "pipe:[inode]").
QList<qint64> pipeReaders(const QByteArray &pipe)
{
    QList<qint64> readers;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (!ok)
            continue;
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString &fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            if (QFile::symLinkTarget(fds + "/" + fd).section(u'/', -1).toUtf8() != pipe)
                continue;
            const QByteArray info = TestSupport::readFile(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
            const QByteArray flags = info.mid(info.indexOf("flags:") + 6).trimmed().split('\n').first();
            if ((flags.toInt(nullptr, 8) & O_ACCMODE) == O_RDONLY && !readers.contains(pid))
                readers.append(pid);
        }
    }
    return readers;
}

// A program the tool started keeps the tool's outputs: a program it leaves
// running in the background (`… & exit`), or one the tool still waits for.
// Once the tool has ended its result is out, and the outputs are read to
// their end, so the program's next writes, however many, never block nor
// kill it with SIGPIPE; that holds once the runner is gone (quitting) too,
// when the run's relay beside the application reads them, a small program
// of its own (or, where it is missing, a copy of the application). The
// program waits on a FIFO until the test lets it write, and writes the
// status of each of its writers into a file.
TEST_F(ShortcutsRunnerTest, WhatTheToolStartedKeepsWritingAfterTheToolEndsOrTheRunnerGoes)
{
    const QString relay = QStringLiteral(TARROWIN_OUTPUT_DRAIN);
    struct Case {
        const char *name;
        bool inBackground;
        bool runnerGoes;
        QString relay;
    };
    const Case cases[] = {
        {"left running, the runner stays", true, false, relay},
        {"left running, the runner goes", true, true, relay},
        {"waited for, the runner goes", false, true, relay},
        {"waited for, the runner goes, no relay", false, true, dir.filePath("no-relay")},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        const QString gate = dir.filePath(QStringLiteral("gate%1").arg(round));
        const QString statuses = dir.filePath(QStringLiteral("statuses%1").arg(round));
        const QString output = dir.filePath(QStringLiteral("output%1").arg(round));
        ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
        // Past the pipes' buffers on both outputs, once the test opens the gate.
        const QByteArray program = "exec 3>&1; readlink /proc/self/fd/3 > '" + output.toUtf8() + ".part'; exec 3>&-; mv '" + output.toUtf8()
                                   + ".part' '" + output.toUtf8() + "'; read go < '" + gate.toUtf8()
                                   + "'; head -c 3000000 /dev/zero; echo $? > '" + statuses.toUtf8()
                                   + ".part'; head -c 3000000 /dev/zero >&2; echo $? >> '" + statuses.toUtf8()
                                   + ".part'; mv '" + statuses.toUtf8() + ".part' '" + statuses.toUtf8() + "'";
        const QByteArray body = c.inBackground ? QByteArray("( " + program + " ) &\necho started; exit 0")
                                               : QByteArray("( " + program + " )\necho done");
        const QString tool = writeScript(dir.filePath("tool"), body);
        StartedProcesses started;
        auto runner = std::make_unique<ShortcutsCommandRunner>(tool, c.relay);
        std::optional<ProcessResult> result;
        runner->run({"run"}, std::nullopt, nullptr, [&](ProcessResult r) { result = r; });
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(output); }));
        const QByteArray pipe = TestSupport::readFile(output).trimmed();
        if (c.inBackground) {
            ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
            EXPECT_EQ(result->status, 0);
            EXPECT_EQ(result->output, "started\n");
        }
        if (c.runnerGoes) {
            runner.reset();
            // One reader: the relay.
            QList<qint64> readers;
            QString executable;
            const bool helper = c.relay == relay;
            EXPECT_TRUE(waitUntil([&] {
                readers = pipeReaders(pipe);
                if (readers.size() != 1)
                    return false;
                executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(readers.first()));
                return !helper || executable == QFileInfo(relay).canonicalFilePath();
            })) << readers.size() << " readers of " << pipe.toStdString() << ", the first " << executable.toStdString();
            ASSERT_FALSE(readers.isEmpty());
            for (const qint64 reader : std::as_const(readers))
                started.note(reader);
            EXPECT_NE(processStat(readers.first())->group, ::getpgrp()) << "in a session of its own";
        }
        ASSERT_TRUE(openGate(gate)) << "the program is gone";
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(statuses); }));
        EXPECT_EQ(TestSupport::readFile(statuses).toStdString(), "0\n0\n") << "141 is death by SIGPIPE";
        if (!c.inBackground && !c.runnerGoes) {
            ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
            EXPECT_EQ(result->output, "done\n");
        }
    }
}

// No run depends on the application staying alive: from before the tool
// starts, each of its outputs has a second reader, the run's relay, a
// program of its own in a session of its own (neither the application's
// nor the run's), which reads them on should the application end however
// it ends (a crash or `kill -9` closes every descriptor the application
// held). The relay ends with the run's outputs.
TEST_F(ShortcutsRunnerTest, ARunsOutputsHaveAReaderOutsideTheApplicationFromTheStart)
{
    const QString relay = QStringLiteral(TARROWIN_OUTPUT_DRAIN);
    const QString gate = dir.filePath("gate");
    const QString outputs = dir.filePath("outputs");
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    const QString tool = writeScript(dir.filePath("tool"), "o=$(readlink /proc/$$/fd/1); e=$(readlink /proc/$$/fd/2); "
                                                               "printf '%s\\n%s\\n' \"$o\" \"$e\" > '"
                                                               + outputs.toUtf8() + ".part'; mv '" + outputs.toUtf8()
                                                               + ".part' '" + outputs.toUtf8() + "'; read go < '"
                                                               + gate.toUtf8() + "'; echo done");
    StartedProcesses started;
    ShortcutsCommandRunner runner(tool, relay);
    std::optional<ProcessResult> result;
    runner.run({"run"}, std::nullopt, nullptr, [&](ProcessResult r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(outputs); }));
    const QList<QByteArray> pipes = TestSupport::readFile(outputs).trimmed().split('\n');
    ASSERT_EQ(pipes.size(), 2);
    for (const QByteArray &pipe : pipes) {
        SCOPED_TRACE(pipe.toStdString());
        QList<qint64> readers;
        // The relay holds the outputs already; its program may still be
        // starting.
        const auto isRelay = [&](qint64 pid) {
            return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == QFileInfo(relay).canonicalFilePath();
        };
        EXPECT_TRUE(waitUntil([&] {
            readers = pipeReaders(pipe);
            return readers.size() == 2 && readers.contains(::getpid()) && std::any_of(readers.cbegin(), readers.cend(), isRelay);
        })) << readers.size() << " readers";
        for (const qint64 reader : std::as_const(readers)) {
            if (reader == ::getpid())
                continue;
            started.note(reader);
            EXPECT_EQ(processStat(reader)->group, reader) << "leads a group (and session) of its own";
        }
    }
    ASSERT_TRUE(openGate(gate));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->output, "done\n");
    EXPECT_TRUE(waitUntil([&] { return pipeReaders(pipes[0]).isEmpty() && pipeReaders(pipes[1]).isEmpty(); }))
        << "the relay outlives the run";
}

TEST_F(ShortcutsRunnerTest, FloodingToolIsReadUpToTheCap)
{
    const QString tool = writeScript(dir.filePath("tool"), "head -c 12000000 /dev/zero | tr '\\0' 'a'");
    const auto result = runAndWait(tool, {}, std::nullopt);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0);
    EXPECT_EQ(result->output.size(), ShortcutsCommandRunner::maximumOutputBytes);

    // A character cut by the cap is dropped, not the whole output.
    const QByteArray cut = "head -c " + QByteArray::number(ShortcutsCommandRunner::maximumOutputBytes - 1)
                           + " /dev/zero | tr '\\0' 'a'; printf '中文'";
    const auto cutResult = runAndWait(writeScript(dir.filePath("cut"), cut), {});
    ASSERT_TRUE(cutResult);
    EXPECT_EQ(cutResult->output.size(), ShortcutsCommandRunner::maximumOutputBytes - 1);
    EXPECT_TRUE(cutResult->output.endsWith('a'));
}

// Past the cap nothing is kept anywhere: the tool writes into a pipe (not a
// file that grows with everything it writes) and still runs to its end.
TEST_F(ShortcutsRunnerTest, AFloodPastTheCapIsNotStoredAndTheToolFinishes)
{
    const QString report = dir.filePath("report");
    const QString tool = writeScript(dir.filePath("tool"),
                                     "head -c 20000000 /dev/zero | tr '\\0' 'a'; kind=$(stat -L -c %F /proc/$$/fd/1); echo \"$kind\" > '"
                                         + report.toUtf8() + "'; echo done >&2");
    const auto result = runAndWait(tool, {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0);
    EXPECT_EQ(result->output.size(), ShortcutsCommandRunner::maximumOutputBytes);
    EXPECT_EQ(result->errorOutput, "done\n");
    const QByteArray seen = TestSupport::readFile(report).trimmed();
    EXPECT_TRUE(seen.startsWith("fifo")) << seen.constData();
}

// A flood on standard error keeps its end as a terminal shows it: the last
// whole lines that fit in the cap, never a character cut in two.
TEST_F(ShortcutsRunnerTest, AFloodOfErrorsKeepsItsLastLines)
{
    struct Case {
        const char *name;
        QByteArray body;
        QString ending;
    };
    const Case cases[] = {
        {"lines", "seq 1 3000000 >&2; echo '最后一行' >&2; exit 1", "3000000\n最后一行\n"},
        {"one long line", "yes 字字字 | tr -d '\\n' | head -c 20000001 >&2; printf 'end' >&2; exit 1", "字end"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = runAndWait(writeScript(dir.filePath("tool"), c.body), {});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 1);
        EXPECT_TRUE(result->errorOutput.endsWith(c.ending)) << result->errorOutput.right(40).toStdString();
        EXPECT_LE(result->errorOutput.toUtf8().size(), ShortcutsCommandRunner::maximumErrorBytes);
        EXPECT_GT(result->errorOutput.toUtf8().size(), ShortcutsCommandRunner::maximumErrorBytes / 2);
        EXPECT_FALSE(result->errorOutput.contains(QChar::ReplacementCharacter));
    }
    const auto lines = runAndWait(writeScript(dir.filePath("tool"), "seq 1 3000000 >&2; exit 1"), {});
    ASSERT_TRUE(lines);
    const QString first = lines->errorOutput.section(u'\n', 0, 0);
    EXPECT_EQ(first.toLongLong() + lines->errorOutput.count(u'\n') - 1, 3000000) << "starts at a whole line";
}

// A tool ended by a signal says so in the page's language.
TEST_F(ShortcutsRunnerTest, AToolKilledBySomeoneElseReportsItInChinese)
{
    const auto result = runAndWait(writeScript(dir.filePath("tool"), "kill -9 $$"), {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, -1);
    EXPECT_EQ(result->errorOutput, "快捷指令意外结束（信号 9）。");
}

// A stop that arrives when the tool has just ended (a time-out firing at
// that moment) must not signal a process that is no longer the tool: the
// tool is reaped only after the run has recorded its end, so at every
// signal the process is still our unreaped child.
TEST_F(ShortcutsRunnerTest, StopRacingTheToolsEndSignalsOnlyTheTool)
{
    std::atomic<int> signalled = 0;
    std::atomic<int> strangers = 0;
    detail::ProcessTestHooks hooks;
    hooks.childEnded = [](const std::function<void()> &stop) { stop(); };
    hooks.signalling = [&](qint64 pid) {
        ++signalled;
        siginfo_t info{};
        if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            ++strangers;
    };
    detail::setProcessTestHooks(hooks);
    const QString tool = writeScript(dir.filePath("tool"), "exit 0");
    for (int k = 0; k < 20; ++k) {
        const auto result = runAndWait(tool, {});
        ASSERT_TRUE(result);
        // The stop came before the run knew that the tool had ended.
        EXPECT_EQ(result->errorOutput, "操作已取消");
    }
    detail::setProcessTestHooks({});
    EXPECT_EQ(signalled, 20);
    EXPECT_EQ(strangers, 0);

    // Once the run has ended, a stop signals nothing at all.
    std::atomic<int> late = 0;
    hooks = {};
    hooks.signalling = [&](qint64) { ++late; };
    detail::setProcessTestHooks(hooks);
    ShortcutsCommandRunner runner(tool);
    std::optional<ProcessResult> result;
    auto run = runner.run({}, std::nullopt, nullptr, [&](ProcessResult r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    run->cancel();
    detail::setProcessTestHooks({});
    EXPECT_EQ(result->status, 0);
    EXPECT_EQ(late, 0);
}
} // namespace
