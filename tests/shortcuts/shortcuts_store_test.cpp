#include <gtest/gtest.h>

#include <QSignalSpy>

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/AppIdentity.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "shortcuts/ShortcutsStore.h"
#include "ShortcutsTestSupport.h"
#include "support/TestSupport.h"

namespace {
ShortcutItem item(const char *id, const char *name)
{
    ShortcutItem i;
    i.id = QUuid::fromString(QString::fromLatin1(id));
    i.name = QString::fromUtf8(name);
    i.shortcutIdentifier = ShortcutText::canonical(i.id);
    return i;
}
const char *storeIdA = "11111111-1111-4111-8111-111111111111";
const char *idB = "22222222-2222-4222-8222-222222222222";

class ShortcutsStoreTest : public ::testing::Test {
protected:
    ShortcutsStoreTest()
        : defaults(dir.filePath("defaults.json"))
        , diagnosticsDefaults(dir.filePath("diagnostics.json"))
        , diagnostics(diagnosticsDefaults)
    {
    }

    std::unique_ptr<ShortcutsStore> makeStore(const QString &program = QString())
    {
        return std::make_unique<ShortcutsStore>(
            defaults, std::make_shared<ShortcutsCommandRunner>(program.isEmpty() ? dir.filePath("none") : program),
            &diagnostics);
    }

    int writes()
    {
        int count = 0;
        QObject::connect(&defaults, &UserDefaults::valueChanged, &defaults, [this](const QString &key) {
            if (key == QLatin1String(ShortcutsStore::storageKey))
                ++writeCount;
        });
        return count;
    }

    QTemporaryDir dir;
    VirtualScheduler clock;
    UserDefaults defaults;
    UserDefaults diagnosticsDefaults;
    AppDiagnosticStore diagnostics;
    int writeCount = 0;
};

TEST_F(ShortcutsStoreTest, LoadsTwoSlotsWhateverTheStoredLength)
{
    const QString key = QString::fromLatin1(ShortcutsStore::storageKey);
    const ShortcutItem a = item(storeIdA, "A"), b = item(idB, "B");
    defaults.setData(key, ShortcutSlotsCoding::encode({a}));
    EXPECT_EQ(makeStore()->islandSlots(), (QList<std::optional<ShortcutItem>>{a, std::nullopt}));
    defaults.setData(key, ShortcutSlotsCoding::encode({b, std::nullopt, a}));
    EXPECT_EQ(makeStore()->islandSlots(), (QList<std::optional<ShortcutItem>>{b, std::nullopt}));
}

// Unreadable slots load empty; the value is copied aside at once and the
// diagnostics say where, as for a damaged settings file. The value stays
// until a save; a later start that finds it again keeps no second copy and
// tells nothing new.
TEST_F(ShortcutsStoreTest, UnreadableSlotsLoadEmptyAreCopiedAsideAndTold)
{
    const QString key = QString::fromLatin1(ShortcutsStore::storageKey);
    for (const QByteArray &bad : {QByteArray("not json"), QByteArray(R"([{"id":"11111111-1111-4111-8111-111111111111"}])")}) {
        SCOPED_TRACE(bad.constData());
        QDir(AppIdentity::dataDirectory()).removeRecursively();
        defaults.setData(key, bad);
        auto store = makeStore();
        EXPECT_EQ(store->islandSlots(), (QList<std::optional<ShortcutItem>>{std::nullopt, std::nullopt}));
        EXPECT_EQ(defaults.dataValue(key), bad); // untouched until a save
        const auto copies = [] {
            return QDir(AppIdentity::dataDirectory()).entryList({"shortcuts.damaged-*.json"}, QDir::Files);
        };
        ASSERT_EQ(copies().size(), 1);
        const QString copy = QDir(AppIdentity::dataDirectory()).filePath(copies().first());
        EXPECT_EQ(TestSupport::readFile(copy), bad);
        ASSERT_TRUE(diagnostics.lastError());
        EXPECT_EQ(diagnostics.lastError()->module, QStringLiteral("快捷指令"));
        EXPECT_EQ(diagnostics.lastError()->summary,
                  QStringLiteral("已存的灵动岛席位无法读取，已保留为 %1，两个席位从空开始").arg(copies().first()));
        EXPECT_EQ(diagnostics.lastError()->detail, copy);

        diagnostics.record("其他", "later failure", std::nullopt, Scheduler::instance().wallClock());
        makeStore();
        EXPECT_EQ(copies().size(), 1);
        EXPECT_EQ(diagnostics.lastError()->summary, QStringLiteral("later failure"));

        store->setSlot(item(storeIdA, "A"), 0);
        EXPECT_EQ(copies().size(), 1);
        EXPECT_EQ(ShortcutSlotsCoding::decode(*defaults.dataValue(key)),
                  (QList<std::optional<ShortcutItem>>{item(storeIdA, "A"), std::nullopt}));
    }
}

TEST_F(ShortcutsStoreTest, SetSlotWritesEachTime)
{
    auto store = makeStore();
    writes();
    store->setSlot(item(storeIdA, "A"), 1);
    store->setSlot(std::nullopt, 1);
    store->setSlot(item(idB, "B"), 0);
    EXPECT_EQ(writeCount, 3);
    EXPECT_EQ(ShortcutSlotsCoding::decode(*defaults.dataValue(ShortcutsStore::storageKey)),
              (QList<std::optional<ShortcutItem>>{item(idB, "B"), std::nullopt}));
    EXPECT_TRUE(defaults.dataValue(ShortcutsStore::storageKey)->endsWith(",null]"));
}

TEST_F(ShortcutsStoreTest, ReconcileTakesRenamesAndReportsMissing)
{
    auto store = makeStore();
    store->setSlot(item(storeIdA, "A"), 0);
    writes();
    ShortcutItem renamed = item(storeIdA, "A2");
    renamed.detailText = "x";
    EXPECT_TRUE(store->reconcileSlots({item(idB, "B"), renamed}).isEmpty());
    EXPECT_EQ(store->islandSlots().at(0), renamed);
    EXPECT_EQ(writeCount, 1);
    const auto missing = store->reconcileSlots({item(idB, "B")});
    EXPECT_EQ(missing, QList<ShortcutItem>{renamed});
    EXPECT_EQ(writeCount, 1);
    EXPECT_EQ(store->islandSlots().at(0), renamed);
}

TEST_F(ShortcutsStoreTest, OneRunAtATimeAndHoldTime)
{
    const QString count = dir.filePath("count");
    const QString tool = writeScript(dir.filePath("tool"), "echo run >> '" + count.toUtf8() + "'");
    auto store = makeStore(tool);
    const ShortcutItem a = item(storeIdA, "A");
    store->run(a);
    store->run(a);
    EXPECT_TRUE(store->runningShortcutIDs().contains(a.id));
    // Finished, but still held.
    ASSERT_TRUE(waitUntil([&] { return !store->isStoppable(a.id); }));
    EXPECT_EQ(clock.pendingCount(), 1);
    store->run(a);
    clock.advance(0.49);
    EXPECT_TRUE(store->runningShortcutIDs().contains(a.id));
    clock.advance(0.01);
    EXPECT_FALSE(store->runningShortcutIDs().contains(a.id));
    EXPECT_EQ(TestSupport::readFile(count), "run\n");
    EXPECT_FALSE(store->notice());
    store->run(a);
    ASSERT_TRUE(waitUntil([&] { return TestSupport::readFile(count) == "run\nrun\n"; }));
}

TEST_F(ShortcutsStoreTest, FailedRunShowsNoticeAndRecords)
{
    const QString tool = writeScript(dir.filePath("tool"), R"(if [ "$2" = 11111111-1111-4111-8111-111111111111 ]; then exit 1; fi
printf '  word\n' >&2; exit 2)");
    auto store = makeStore(tool);
    store->run(item(storeIdA, "A"));
    ASSERT_TRUE(waitUntil([&] { return store->notice().has_value(); }));
    EXPECT_EQ(store->notice()->message, "“A”执行失败。快捷指令运行失败（退出码 1）。");
    ASSERT_TRUE(diagnostics.lastError());
    EXPECT_EQ(diagnostics.lastError()->module, "快捷指令");
    EXPECT_EQ(diagnostics.lastError()->summary, "执行“A”失败");

    clock.advance(2);
    const auto first = store->notice();
    store->run(item(idB, "B"));
    ASSERT_TRUE(waitUntil([&] { return store->notice() != first; }));
    EXPECT_EQ(store->notice()->message, "“B”执行失败。word");
    const double shownAt = clock.now();
    clock.advance(3.5);
    EXPECT_TRUE(store->notice());
    clock.advanceTo(shownAt + 3.6);
    EXPECT_FALSE(store->notice());
}

// A failure without error output: its status where the shortcut gave one,
// the advice to check the shortcut where it could not be found or run.
TEST_F(ShortcutsStoreTest, ASilentFailureSaysWhatItKnows)
{
    struct Case {
        QByteArray body;
        bool missingProgram;
        QString detail;
    };
    const Case cases[] = {
        {"exit 3", false, "快捷指令运行失败（退出码 3）。"},
        {"exit 255", false, "快捷指令运行失败（退出码 255）。"},
        {"exit 126", false, "请确认该快捷指令仍存在并允许被执行。"},
        {"exit 127", false, "请确认该快捷指令仍存在并允许被执行。"},
        {{}, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.constData());
        auto store = makeStore(c.missingProgram ? dir.filePath("missing") : writeScript(dir.filePath("tool"), c.body));
        store->run(item(storeIdA, "A"));
        ASSERT_TRUE(waitUntil([&] { return store->notice().has_value(); }, TestSupport::eventBoundMs));
        if (c.missingProgram)
            EXPECT_EQ(store->notice()->message, "“A”执行失败。" + ShortcutsCommandRunner::missingToolText());
        else
            EXPECT_EQ(store->notice()->message, "“A”执行失败。" + c.detail);
    }
}

// A run lasts as long as its shortcut: a script that keeps an editor open
// runs for days and ends well when the editor closes, without a notice.
// Only the user's stop ends it sooner, quietly. The tool waits on a FIFO
// until the test lets it end.
TEST_F(ShortcutsStoreTest, ARunLastsAsLongAsItsShortcutUntilTheUserStopsIt)
{
    const QString marker = dir.filePath("started");
    const QString gate = dir.filePath("gate");
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    const QString tool =
        writeScript(dir.filePath("tool"), "echo go >> '" + marker.toUtf8() + "'; read go < '" + gate.toUtf8() + "'");
    auto store = makeStore(tool);
    const ShortcutItem a = item(storeIdA, "A");
    store->run(a);
    ASSERT_TRUE(waitUntil([&] { return TestSupport::readFile(marker) == "go\n"; }));
    for (int hour = 0; hour < 25; ++hour)
        clock.advance(3600);
    EXPECT_EQ(clock.pendingCount(), 0) << "nothing is due to stop it";
    ASSERT_TRUE(openGate(gate)) << "the shortcut was stopped";
    ASSERT_TRUE(waitUntil([&] { return !store->isStoppable(a.id); }));
    EXPECT_FALSE(store->notice()) << store->notice().value_or(ShortcutNotice{}).message.toStdString();
    clock.advance(ShortcutsStore::holdTime);
    EXPECT_TRUE(store->runningShortcutIDs().isEmpty());

    // The second time nothing opens the gate: the tool waits until stopped.
    store->run(a);
    ASSERT_TRUE(waitUntil([&] { return TestSupport::readFile(marker) == "go\ngo\n"; }));
    EXPECT_TRUE(store->isStoppable(a.id));
    QSignalSpy changes(store.get(), &ShortcutsStore::runningShortcutIDsChanged);
    store->stop(a.id);
    EXPECT_FALSE(store->isStoppable(a.id));
    // The stop, then the end of the killed tool.
    ASSERT_TRUE(waitUntil([&] { return changes.count() >= 2; }));
    clock.advance(ShortcutsStore::holdTime);
    ASSERT_TRUE(waitUntil([&] { return store->runningShortcutIDs().isEmpty(); }));
    EXPECT_FALSE(store->notice()) << "stopped by hand: no failure";
}

// A shortcut never reads the application's own standard input (the
// terminal it was started from, or whatever a caller left there): its input
// is /dev/null, so a script that reads gets an end of file at once. The
// test's own input holds a line that a script inheriting it would read.
TEST_F(ShortcutsStoreTest, AShortcutReadsAnEndOfFileAtOnce)
{
    const QString folder = ShortcutsStore::shortcutsFolder();
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString report = dir.filePath("report");
    writeScript(folder + "/reader", "if read -r line; then echo \"read $line\"; else echo eof; fi > '" + report.toUtf8()
                                        + ".part'; readlink /proc/$$/fd/0 >> '" + report.toUtf8() + ".part'; mv '"
                                        + report.toUtf8() + ".part' '" + report.toUtf8() + "'");
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::write(input[1], "leaked\n", 7), 7);
    const int savedInput = ::dup(STDIN_FILENO);
    ASSERT_EQ(::dup2(input[0], STDIN_FILENO), STDIN_FILENO);
    ::close(input[0]);
    const auto restore = qScopeGuard([&] {
        ::dup2(savedInput, STDIN_FILENO);
        ::close(savedInput);
        ::close(input[1]);
    });

    auto store = makeStore(QStringLiteral(TARROWIN_SHORTCUTS_TOOL));
    const ShortcutListResult listing = listedShortcuts(*store);
    ASSERT_TRUE(listing.items && listing.items->size() == 1) << listing.errorMessage.toStdString();
    const ShortcutItem reader = listing.items->first();
    store->run(reader);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(report); }));
    EXPECT_EQ(TestSupport::readFile(report), "eof\n/dev/null\n");
    ASSERT_TRUE(waitUntil([&] { return !store->isStoppable(reader.id); }));
    EXPECT_FALSE(store->notice());
    QDir(folder).removeRecursively();
}

// A desktop entry opens an application, which is the user's from then on:
// the run ends once it has started, as a tile's launch does, and neither
// a day on the clock nor quitting stops it. The application (a script
// that waits on a FIFO) runs with the real tool from the shortcuts folder.
TEST_F(ShortcutsStoreTest, AnApplicationOpenedByAShortcutIsNotStoppedWithTheRun)
{
    const QString folder = ShortcutsStore::shortcutsFolder();
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString gate = dir.filePath("gate");
    const QString pidFile = dir.filePath("pid");
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    const QString app = writeScript(dir.filePath("app"), "echo $$ > '" + pidFile.toUtf8() + ".part'; mv '"
                                                             + pidFile.toUtf8() + ".part' '" + pidFile.toUtf8()
                                                             + "'; read go < '" + gate.toUtf8() + "'");
    TestSupport::writeFile(folder + "/app.desktop",
                           ("[Desktop Entry]\nType=Application\nName=App\nExec=" + app + "\n").toUtf8());
    auto store = makeStore(QStringLiteral(TARROWIN_SHORTCUTS_TOOL));
    const ShortcutListResult listing = listedShortcuts(*store);
    ASSERT_TRUE(listing.items && listing.items->size() == 1) << listing.errorMessage.toStdString();
    const ShortcutItem a = listing.items->first();
    store->run(a);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(pidFile); }));
    const qint64 pid = TestSupport::readFile(pidFile).trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    // The run is over, held briefly as every run is.
    ASSERT_TRUE(waitUntil([&] { return !store->isStoppable(a.id); }));
    clock.advance(ShortcutsStore::holdTime);
    EXPECT_TRUE(store->runningShortcutIDs().isEmpty());
    EXPECT_FALSE(store->notice());
    clock.advance(25 * 3600);
    store->handOverRuns(); // quitting
    store.reset();
    EXPECT_TRUE(processRuns(pid)) << "the application was stopped";

    EXPECT_TRUE(openGate(gate));
}

// A run is the shortcut's own script: a program it leaves running in the
// background (`prog &` as its last line) is no longer part of the run once
// the script has ended. The row goes idle, a stop reaches nothing, a click
// runs the shortcut again beside that program, and neither the new run nor
// quitting stops it. The real tool runs the script from the shortcuts
// folder; the program waits on a FIFO until the test lets it end.
TEST_F(ShortcutsStoreTest, AProgramAScriptLeavesInTheBackgroundOutlivesTheRun)
{
    const QString folder = ShortcutsStore::shortcutsFolder();
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString gate = dir.filePath("gate");
    const QString pids = dir.filePath("pids");
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    const QString program =
        writeScript(dir.filePath("program"), "echo $$ >> '" + pids.toUtf8() + "'; read go < '" + gate.toUtf8() + "'");
    writeScript(folder + "/background", "'" + program.toUtf8() + "' &\necho started");
    StartedProcesses started;
    auto store = makeStore(QStringLiteral(TARROWIN_SHORTCUTS_TOOL));
    const ShortcutListResult listing = listedShortcuts(*store);
    ASSERT_TRUE(listing.items && listing.items->size() == 1) << listing.errorMessage.toStdString();
    const ShortcutItem a = listing.items->first();
    const auto programs = [&] {
        QList<qint64> numbers;
        for (const QByteArray &line : TestSupport::readFile(pids).split('\n'))
            if (!line.isEmpty())
                numbers.append(line.toLongLong());
        return numbers;
    };

    store->run(a);
    ASSERT_TRUE(waitUntil([&] { return programs().size() == 1; }));
    const qint64 first = programs().first();
    started.note(first);
    ASSERT_TRUE(waitUntil([&] { return !store->isStoppable(a.id); })) << "the run lasted past its script";
    clock.advance(ShortcutsStore::holdTime);
    EXPECT_TRUE(store->runningShortcutIDs().isEmpty()) << "the row still shows it running";
    EXPECT_FALSE(store->notice());
    store->stop(a.id);
    EXPECT_TRUE(processRuns(first)) << "a stop of an ended run reached its background program";

    store->run(a);
    ASSERT_TRUE(waitUntil([&] { return programs().size() == 2; }));
    started.note(programs().last());
    ASSERT_TRUE(waitUntil([&] { return !store->isStoppable(a.id); }));
    store->handOverRuns(); // quitting
    store.reset();
    for (const qint64 pid : programs())
        EXPECT_TRUE(processRuns(pid)) << "a program a run left behind was stopped";
    QDir(folder).removeRecursively();
}

TEST_F(ShortcutsStoreTest, ListingFailuresAreRecordedButCancellationIsNot)
{
    struct Case {
        QByteArray script;
        const char *message;
    };
    const Case cases[] = {
        {"exit 1", "无法读取快捷指令列表。"},
        {"echo ' 列表坏了 ' >&2; exit 4", "列表坏了"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        auto store = makeStore(writeScript(dir.filePath("tool"), c.script));
        std::optional<ShortcutListResult> result;
        store->fetchAvailableShortcuts(nullptr, [&](ShortcutListResult r) { result = r; });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_FALSE(result->ok());
        EXPECT_EQ(result->errorMessage, c.message);
        EXPECT_EQ(diagnostics.lastError()->summary, "读取快捷指令文件夹失败");
        EXPECT_EQ(diagnostics.lastError()->detail, c.message);
    }
    // A real failure stays the last one when a later listing is cancelled.
    const QString marker = dir.filePath("started");
    auto store = makeStore(writeScript(dir.filePath("slow"), "touch '" + marker.toUtf8() + "'; exec sleep 60"));
    std::optional<ShortcutListResult> result;
    auto run = store->fetchAvailableShortcuts(nullptr, [&](ShortcutListResult r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(marker); }));
    run->cancel();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->errorMessage, "操作已取消");
    EXPECT_EQ(diagnostics.lastError()->detail, "列表坏了");

    // Success with empty output is an empty list.
    store = makeStore(writeScript(dir.filePath("empty"), "exit 0"));
    result.reset();
    store->fetchAvailableShortcuts(nullptr, [&](ShortcutListResult r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->ok());
    EXPECT_TRUE(result->items->isEmpty());
}

TEST_F(ShortcutsStoreTest, AnUnreadableValueThatCannotBeCopiedAsideIsNeverOverwrittenAndTheUserIsTold)
{
    const QString key = QString::fromLatin1(ShortcutsStore::storageKey);
    const QByteArray bad("not json");
    defaults.setData(key, bad);
    // A file where the data folder belongs: no copy can be written.
    const QString data = AppIdentity::dataDirectory();
    QDir(data).removeRecursively();
    TestSupport::writeFile(data, "not a folder");
    auto store = makeStore();
    ASSERT_TRUE(diagnostics.lastError()) << "told as soon as it loads";
    EXPECT_EQ(diagnostics.lastError()->summary,
              QStringLiteral("已存的灵动岛席位无法读取，也未能另存一份副本；为免丢失，原数据保持不变，两个席位从空开始"));
    store->setSlot(item(storeIdA, "A"), 0);
    QFile::remove(data);
    EXPECT_EQ(defaults.dataValue(key), bad);
    ASSERT_TRUE(store->notice());
    EXPECT_TRUE(store->notice()->message.startsWith(QStringLiteral("快捷指令设置未保存")));
    ASSERT_TRUE(diagnostics.lastError());
    EXPECT_EQ(diagnostics.lastError()->summary, QStringLiteral("快捷指令设置未保存"));
}

} // namespace

namespace {
int lineCount(const QString &path) { return int(TestSupport::readFile(path).count('\n')); }

class ShortcutsRecordedRunsTest : public ShortcutsStoreTest {
protected:
    ShortcutsRecordedRunsTest() { QDir(ShortcutRunRecords::folder()).removeRecursively(); }
    ~ShortcutsRecordedRunsTest() override { QDir(ShortcutRunRecords::folder()).removeRecursively(); }

    std::unique_ptr<ShortcutsStore> makeRelayedStore(const QString &program)
    {
        return std::make_unique<ShortcutsStore>(
            defaults, std::make_shared<ShortcutsCommandRunner>(program, QStringLiteral(TARROWIN_OUTPUT_DRAIN)),
            &diagnostics);
    }

    // The ids the store took up from the records, once it has read them.
    QList<QUuid> adopt(ShortcutsStore &store)
    {
        QSignalSpy adopted(&store, &ShortcutsStore::adoptedRuns);
        store.adoptRunsLeftRunning();
        if (!waitUntil([&] { return adopted.count() == 1; }))
            return {QUuid()};
        return adopted.first().first().value<QList<QUuid>>();
    }
};

// A run left running by a quit keeps printing, with nobody of the
// application reading it any more; the next start shows it running, takes
// no second start of it, and its stop ends the run's group as a stop of
// this instance's run does: the script's TERM trap runs, the end is noticed
// and held, and the record goes.
TEST_F(ShortcutsRecordedRunsTest, ARunLeftRunningIsTakenUpByTheNextStartAndStopsThere)
{
    const QString lines = dir.filePath("lines");
    const QString trapped = dir.filePath("trapped");
    const QString pidFile = dir.filePath("pid");
    const QString tool = writeScript(
        dir.filePath("tool"), "trap 'echo trapped > \"" + trapped.toUtf8() + "\"; exit 0' TERM\necho $$ >> '"
                                  + pidFile.toUtf8() + "'\nwhile :; do echo line; echo line >> '" + lines.toUtf8()
                                  + "'; sleep 0.1; done");
    StartedProcesses started;
    const ShortcutItem a = item(storeIdA, "A");
    const QString record = ShortcutRunRecords::pathFor(ShortcutRunRecords::folder(), a.id);
    auto first = makeRelayedStore(tool);
    first->run(a);
    ASSERT_TRUE(waitUntil([&] { return lineCount(lines) >= 1 && QFile::exists(record); }));
    const qint64 script = TestSupport::readFile(pidFile).trimmed().toLongLong();
    started.note(script);
    first->handOverRuns(); // quitting
    first.reset();
    const int printed = lineCount(lines);
    ASSERT_TRUE(waitUntil([&] { return lineCount(lines) >= printed + 5; })) << "the run stopped with the quit";
    EXPECT_TRUE(QFile::exists(record));

    auto second = makeRelayedStore(tool);
    EXPECT_EQ(adopt(*second), QList<QUuid>{a.id});
    EXPECT_TRUE(second->runningShortcutIDs().contains(a.id));
    EXPECT_TRUE(second->isStoppable(a.id));
    second->run(a); // not a second start
    const int before = lineCount(lines);
    ASSERT_TRUE(waitUntil([&] { return lineCount(lines) >= before + 3; }));
    EXPECT_EQ(TestSupport::readFile(pidFile).trimmed().toLongLong(), script) << "started twice";

    QSignalSpy changes(second.get(), &ShortcutsStore::runningShortcutIDsChanged);
    second->stop(a.id);
    EXPECT_FALSE(second->isStoppable(a.id));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(trapped); })) << "the TERM trap did not run";
    // The stop, then the end.
    ASSERT_TRUE(waitUntil([&] { return changes.count() >= 2; }));
    EXPECT_FALSE(processRuns(script));
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_TRUE(second->runningShortcutIDs().contains(a.id)) << "held as any run is";
    clock.advance(ShortcutsStore::holdTime);
    EXPECT_TRUE(second->runningShortcutIDs().isEmpty());
    EXPECT_FALSE(second->notice());
}

// A run's end that comes by itself (not stopped) is noticed too.
TEST_F(ShortcutsRecordedRunsTest, TheEndOfATakenUpRunIsNoticed)
{
    const QString gate = dir.filePath("gate");
    const QString pidFile = dir.filePath("pid");
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    const QString tool = writeScript(dir.filePath("tool"), "echo $$ > '" + pidFile.toUtf8() + "'; read go < '"
                                                               + gate.toUtf8() + "'");
    const ShortcutItem a = item(storeIdA, "A");
    StartedProcesses started;
    auto first = makeRelayedStore(tool);
    first->run(a);
    ASSERT_TRUE(waitUntil([&] {
        return QFile::exists(ShortcutRunRecords::pathFor(ShortcutRunRecords::folder(), a.id))
               && QFile::exists(pidFile);
    }));
    started.note(TestSupport::readFile(pidFile).trimmed().toLongLong());
    first->handOverRuns();
    first.reset();
    auto second = makeRelayedStore(tool);
    ASSERT_EQ(adopt(*second), QList<QUuid>{a.id});
    ASSERT_TRUE(openGate(gate));
    ASSERT_TRUE(waitUntil([&] { return !second->isStoppable(a.id); }));
    clock.advance(ShortcutsStore::holdTime);
    EXPECT_TRUE(second->runningShortcutIDs().isEmpty());
    EXPECT_FALSE(second->notice());
}

// A record is taken only while its number still names the very process it
// recorded: a live process of someone else (another start time, another
// boot, not leading its group), a number nobody has and a damaged record
// are all left alone, and the records go; so are records naming init (a
// stop would signal the group -1: every process) or the application's own
// group, whatever else in them is right. The one right record of the table
// is taken and stopped, so the checks are seen to pass the right one.
TEST_F(ShortcutsRecordedRunsTest, ARecordOfAnotherProcessIsNeverTaken)
{
    StartedProcesses started;
    // A stranger leading a group of its own, as a run's tool does.
    QProcess stranger;
    stranger.start(QStringLiteral("setsid"), {QStringLiteral("sleep"), QStringLiteral("1000")});
    ASSERT_TRUE(stranger.waitForStarted());
    const qint64 strangerPid = stranger.processId();
    ASSERT_TRUE(waitUntil([&] {
        const auto stat = processStat(strangerPid);
        return stat && stat->group == strangerPid
               && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(strangerPid)).endsWith("sleep");
    }));
    started.note(strangerPid);
    // One in the test's group.
    QProcess follower;
    follower.start(QStringLiteral("sleep"), {QStringLiteral("1000")});
    ASSERT_TRUE(follower.waitForStarted());
    started.note(follower.processId());
    // A number that no process has any more.
    QProcess gone;
    gone.start(QStringLiteral("sleep"), {QStringLiteral("1000")});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 gonePid = gone.processId();
    const quint64 goneStart = processStat(gonePid)->started;
    gone.kill();
    ASSERT_TRUE(gone.waitForFinished());

    const QByteArray boot = ShortcutRunRecords::bootId();
    ASSERT_FALSE(boot.isEmpty());
    const quint64 strangerStart = processStat(strangerPid)->started;
    // The application's own group, led by a live process.
    // Its leader may have ended (a shell that started the test program and
    // exited): the test program then leads a group of its own, as the
    // application does when started from a desktop entry.
    if (!processStat(::getpgrp())) {
        ASSERT_EQ(::setpgid(0, 0), 0);
    }
    const qint64 ownGroup = ::getpgrp();
    const auto ownLeader = processStat(ownGroup);
    ASSERT_TRUE(ownLeader && ownLeader->group == ownGroup);
    const auto init = processStat(1);
    ASSERT_TRUE(init);
    struct Case {
        const char *name;
        QUuid id;
        std::optional<RecordedRun> run; // none: a damaged record
        bool taken;
    };
    const auto id = [](int n) { return QUuid::fromString(QStringLiteral("%1-1111-4111-8111-111111111111").arg(n, 8, 10, QLatin1Char('0'))); };
    const Case cases[] = {
        {"another start time", id(1), RecordedRun{id(1), strangerPid, strangerStart + 1, boot}, false},
        {"another boot", id(2), RecordedRun{id(2), strangerPid, strangerStart, "00000000-0000-0000-0000-000000000000"}, false},
        {"not leading its group", id(3),
         RecordedRun{id(3), follower.processId(), processStat(follower.processId())->started, boot}, false},
        {"nobody's number", id(4), RecordedRun{id(4), gonePid, goneStart, boot}, false},
        {"damaged", id(5), std::nullopt, false},
        {"the very process", id(6), RecordedRun{id(6), strangerPid, strangerStart, boot}, true},
        {"init", id(7), RecordedRun{id(7), 1, init->started, boot}, false},
        {"the application's own group", id(8), RecordedRun{id(8), ownGroup, ownLeader->started, boot}, false},
        {"process 0", id(9), RecordedRun{id(9), 0, init->started, boot}, false},
        {"the group -1", id(10), RecordedRun{id(10), -1, init->started, boot}, false},
    };
    const QString folder = ShortcutRunRecords::folder();
    for (const Case &c : cases) {
        const QString path = ShortcutRunRecords::pathFor(folder, c.id);
        if (c.run)
            ASSERT_EQ(ShortcutRunRecords::write(path, *c.run), 0);
        else
            TestSupport::writeFile(path, "{\"pid\": ");
    }
    auto store = makeRelayedStore(dir.filePath("none"));
    EXPECT_EQ(adopt(*store), QList<QUuid>{id(6)});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store->runningShortcutIDs().contains(c.id), c.taken);
        EXPECT_EQ(store->isStoppable(c.id), c.taken);
        EXPECT_EQ(QFile::exists(ShortcutRunRecords::pathFor(folder, c.id)), c.taken) << "a wrong record stays";
        // A record wrongly taken is not stopped here: its stop could end
        // every process of the user, this test with them.
        if (store->isStoppable(c.id) == c.taken)
            store->stop(c.id); // nothing to stop but the very process
    }
    ASSERT_TRUE(waitUntil([&] { return !store->isStoppable(id(6)) && !processRuns(strangerPid); }));
    EXPECT_TRUE(processRuns(follower.processId())) << "a process a wrong record named was signalled";
    stranger.waitForFinished();
}
} // namespace
