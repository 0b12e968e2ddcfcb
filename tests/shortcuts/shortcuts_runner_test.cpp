#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include <atomic>

#include <sys/stat.h>
#include <sys/wait.h>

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
// ignores the polite request is killed after the grace, and only then.
// Should a stop miss the group, the case fails within its bound for the
// stop (far beyond what ending a group takes, however busy the machine)
// and ends what it started.
TEST_F(ShortcutsRunnerTest, AStopEndsTheToolsWholeProcessGroup)
{
    enum class Stop { cancel, timeOut, quit };
    struct Case {
        const char *name;
        QByteArray body;
        Stop stop;
        bool ignoresTerm;
    };
    const Case cases[] = {
        {"stopped", "sleep 1000", Stop::cancel, false},
        {"timed out", "sleep 1000", Stop::timeOut, false},
        {"quitting", "sleep 1000", Stop::quit, false},
        {"ignores SIGTERM", "trap '' TERM; sleep 1000", Stop::cancel, true},
        {"ignores SIGTERM at quit", "trap '' TERM; sleep 1000", Stop::quit, true},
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
        if (c.stop == Stop::timeOut)
            clock.advance(600);
        else if (c.stop == Stop::cancel)
            run->cancel();
        else // no grace for a group that ignores the request: the test would wait it out
            ShortcutsCommandRun::endNow({run}, c.ignoresTerm ? 0 : remainingMs() / 1000.0);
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

// Destroying the runner while its tools run ends their groups, as quitting
// does, and joins the runs' threads before it returns: nothing of a run
// goes on after its owner.
TEST_F(ShortcutsRunnerTest, DestroyingTheRunnerEndsItsRunsAndJoinsTheirThreads)
{
    const QStringList threadsBefore = TestSupport::threadIds();
    QList<std::optional<ProcessResult>> results(3);
    QList<qint64> scripts;
    auto runner = std::make_unique<ShortcutsCommandRunner>(QString());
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
        EXPECT_FALSE(processRuns(script));
        EXPECT_TRUE(groupMembers(script).isEmpty());
    }
    // The results they posted before the end arrive, as cancellations.
    ASSERT_TRUE(waitUntil([&] { return results[0].has_value() && results[1].has_value(); }));
    EXPECT_EQ(results[0]->errorOutput, "操作已取消");
    EXPECT_EQ(results[1]->errorOutput, "操作已取消");
    EXPECT_EQ(results[2]->status, 0);
}

// A program the tool leaves running in the background (`… & exit`) keeps
// the tool's outputs. After the tool has ended and its result is out, they
// are read to their end, so the program's next writes, however many, do not
// kill it with SIGPIPE; that holds once the runner is gone too. The
// program waits on a FIFO until the test lets it write, and writes the
// status of each of its writers into a file.
TEST_F(ShortcutsRunnerTest, WhatTheToolLeftRunningKeepsWritingAfterTheToolEnds)
{
    for (const bool runnerGoes : {false, true}) {
        SCOPED_TRACE(runnerGoes ? "the runner goes first" : "the runner stays");
        const QString gate = dir.filePath(QStringLiteral("gate%1").arg(runnerGoes));
        const QString statuses = dir.filePath(QStringLiteral("statuses%1").arg(runnerGoes));
        ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
        // Past the pipes' buffers on both outputs, after the tool has ended.
        const QString tool = writeScript(
            dir.filePath("tool"),
            "( read go < '" + gate.toUtf8() + "'; head -c 3000000 /dev/zero; echo $? > '" + statuses.toUtf8()
                + ".part'; head -c 3000000 /dev/zero >&2; echo $? >> '" + statuses.toUtf8() + ".part'; mv '"
                + statuses.toUtf8() + ".part' '" + statuses.toUtf8() + "' ) &\necho started; exit 0");
        auto runner = std::make_unique<ShortcutsCommandRunner>(tool);
        std::optional<ProcessResult> result;
        runner->run({"run"}, std::nullopt, nullptr, [&](ProcessResult r) { result = r; });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result->status, 0);
        EXPECT_EQ(result->output, "started\n");
        if (runnerGoes)
            runner.reset();
        QFile opening(gate);
        ASSERT_TRUE(opening.open(QIODevice::WriteOnly)); // the program waits on the other end
        opening.write("go\n");
        opening.close();
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(statuses); }));
        EXPECT_EQ(TestSupport::readFile(statuses).toStdString(), "0\n0\n") << "141 is death by SIGPIPE";
    }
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
