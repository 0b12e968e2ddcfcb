#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "foundation/Scheduler.h"
#include "shortcuts/ShortcutsCommandRunner.h"
#include "ShortcutsTestSupport.h"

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

TEST_F(ShortcutsRunnerTest, InvalidUtf8OutputIsEmpty)
{
    const QString tool = writeScript(dir.filePath("tool"), R"(printf '\377\376 bad')");
    const auto result = runAndWait(tool, {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0);
    EXPECT_TRUE(result->output.isEmpty());
}

TEST_F(ShortcutsRunnerTest, MissingProgramFailsWithText)
{
    const auto result = runAndWait(dir.filePath("nothing-here"), {"list"});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, -1);
    EXPECT_FALSE(result->errorOutput.isEmpty());
    EXPECT_TRUE(result->output.isEmpty());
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
    EXPECT_EQ(result->errorOutput, "读取系统快捷指令超时，请重试。");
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

TEST_F(ShortcutsRunnerTest, FloodingToolIsReadUpToTheCap)
{
    const QString tool = writeScript(dir.filePath("tool"), "head -c 12000000 /dev/zero | tr '\\0' 'a'");
    const auto result = runAndWait(tool, {}, std::nullopt);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0);
    EXPECT_EQ(result->output.size(), ShortcutsCommandRunner::maximumOutputBytes);
}
} // namespace
