/*
 * Runs the settings page's model against a real store whose command-line tool is a small shell
 * script written for each test. A refresh starts that script, its output comes back through the
 * event loop, and the model merges it with the stored slots. Two kinds of time are in play:
 * processes are awaited in real time, while status messages expire on a virtual clock that moves
 * only when a test advances it. A test therefore sets the program first, then builds the store and
 * model, and refreshes before relying on listed items.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/testing/RecordingUrlOpener.h"
#include "shortcuts/ShortcutSettingsViewModel.h"
#include "shortcuts/ShortcutsStore.h"
#include "ShortcutsTestSupport.h"

namespace {
// Pads n to eight decimal digits, so uuid(9) starts with 00000009. Digits alone mean that upper
// and lower case can't differ.
QString uuid(int n) { return QStringLiteral("%1-0000-4000-8000-000000000000").arg(n, 8, 10, QLatin1Char('0')); }

// Gives the same id, name and identifier as line n of the useListing() script, so a stored item
// and a listed one count as the same shortcut.
ShortcutItem listed(int n, const QString &name)
{
    ShortcutItem item;
    item.id = QUuid::fromString(uuid(n));
    item.name = name;
    item.shortcutIdentifier = ShortcutText::canonical(item.id);
    return item;
}

// Members are built in the order declared and destroyed in reverse. The directory comes first
// because the defaults take their paths from it, and the store last so that it goes before the
// defaults and diagnostics it was given.
class ShortcutSettingsModelTest : public ::testing::Test {
protected:
    ShortcutSettingsModelTest()
        : defaults(dir.filePath("defaults.json"))
        , diagnosticsDefaults(dir.filePath("diagnostics.json"))
        , diagnostics(diagnosticsDefaults)
    {
    }

    // A tool that lists shortcuts 1…count named S1…Sn.
    void useListing(int count, const QByteArray &extra = {})
    {
        // The extra commands run before the first echo, so a sleep among them holds back the whole
        // listing.
        QByteArray body = extra;
        for (int n = 1; n <= count; ++n)
            body += "echo 'S" + QByteArray::number(n) + " (" + uuid(n).toUtf8() + ")'\n";
        // The path is the same on each call, so a second call replaces the script that an existing
        // store will start next.
        program = writeScript(dir.filePath("tool"), body);
    }

    ShortcutsStore &store()
    {
        // Built on first use, so `program` has to be set before anything calls this. Tests reset
        // m_store to get a new store over the same defaults and diagnostics.
        if (!m_store)
            m_store = std::make_unique<ShortcutsStore>(defaults, std::make_shared<ShortcutsCommandRunner>(program),
                                                       &diagnostics);
        return *m_store;
    }

    // Loading must begin within refresh() itself, or the wait below could end before the work had
    // started. The virtual clock stands still meanwhile, so a status set by the refresh can't
    // expire. A failed ASSERT leaves only this helper, and the test that called it carries on.
    void refreshAndWait(ShortcutSettingsViewModel &model)
    {
        model.refresh();
        ASSERT_TRUE(model.isLoading());
        ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    }

    QTemporaryDir dir;
    VirtualScheduler clock;
    UserDefaults defaults;
    UserDefaults diagnosticsDefaults;
    AppDiagnosticStore diagnostics;
    QString program;
    std::unique_ptr<ShortcutsStore> m_store;
};

TEST_F(ShortcutSettingsModelTest, ShowsStoredSlotsFirstThenTheListing)
{
    useListing(3);
    // A is stored but absent from the coming listing, while S2 is in both. Before the refresh the
    // two slots are all the model has to show.
    store().setSlot(listed(9, "A"), 0);
    store().setSlot(listed(2, "S2"), 1);
    ShortcutSettingsViewModel model(store(), &defaults);
    ASSERT_EQ(model.shortcuts().size(), 2);
    EXPECT_TRUE(model.shortcuts()[0].isPinnedToIsland);
    EXPECT_EQ(model.shortcuts()[1].order, 1);

    refreshAndWait(model);
    // The listing decides what is shown: A disappears, and S2 takes its place in tool order while
    // keeping its pin.
    ASSERT_EQ(model.shortcuts().size(), 3);
    EXPECT_EQ(model.shortcuts()[1].name, "S2");
    EXPECT_TRUE(model.shortcuts()[1].isPinnedToIsland);
    EXPECT_EQ(model.shortcuts()[1].order, 1);
    EXPECT_FALSE(model.shortcuts()[0].isPinnedToIsland);
    EXPECT_EQ(model.shortcuts()[2].detailText, "快捷指令文件夹");
    EXPECT_EQ(model.shortcuts()[2].order, 2);

    // Unpinning the one visible pinned shortcut empties both slots.
    model.setPinned(false, model.shortcuts()[1]);
    // A still held the first slot although the list no longer showed it. The slots are rewritten
    // from the pinned items in the list, so with none left A goes as well.
    EXPECT_EQ(store().islandSlots(), (QList<std::optional<ShortcutItem>>{std::nullopt, std::nullopt}));
    EXPECT_EQ(*model.statusMessage(), "已从灵动岛移除“S2”");
}

TEST_F(ShortcutSettingsModelTest, PinsAfterThePinnedOnesUpToTwoAndSwaps)
{
    useListing(8);
    ShortcutSettingsViewModel model(store(), &defaults);
    refreshAndWait(model);
    model.setPinned(true, model.shortcuts()[0]);
    model.setPinned(true, model.shortcuts()[7]);
    // Eight listed items have orders 0 to 7, so 8 puts S8 behind all of them and into the second
    // slot after S1. Its place in the list stays at index 7.
    EXPECT_EQ(model.shortcuts()[7].order, 8);
    ASSERT_TRUE(store().islandSlots()[1]);
    EXPECT_EQ(store().islandSlots()[1]->name, "S8");
    EXPECT_EQ(*model.statusMessage(), "已固定“S8”到灵动岛");

    // A refused third pin must leave no trace, so both the slots and the item's own flag are
    // checked, not just the message.
    const auto before = store().islandSlots();
    model.setPinned(true, model.shortcuts()[3]);
    EXPECT_EQ(*model.statusMessage(), "灵动岛最多同时固定 2 个快捷指令");
    EXPECT_TRUE(model.statusIsError());
    EXPECT_EQ(store().islandSlots(), before);
    EXPECT_FALSE(model.shortcuts()[3].isPinnedToIsland);

    model.swapPinnedSlots();
    EXPECT_EQ(store().islandSlots()[0]->name, "S8");
    EXPECT_EQ(store().islandSlots()[1]->name, "S1");
    EXPECT_EQ(*model.statusMessage(), "已交换灵动岛指令顺序");

    model.setPinned(false, model.shortcuts()[0]);
    const auto status = model.statusMessage(); // one pinned left: swapping does nothing
    model.swapPinnedSlots();
    EXPECT_EQ(model.statusMessage(), status);
}

TEST_F(ShortcutSettingsModelTest, RefusesToPinAMismatchedIdentifier)
{
    ShortcutItem odd = listed(4, "Odd");
    // The id is valid but the identifier no longer matches it. Storing and showing such an item
    // works; the check comes when it is pinned.
    odd.shortcutIdentifier = "other";
    useListing(0);
    store().setSlot(odd, 0);
    ShortcutSettingsViewModel model(store(), &defaults);
    // Unpinning needs no valid identifier. It is done first so that the next call is a real
    // request to pin, and without a refresh the item stays in the list.
    model.setPinned(false, model.shortcuts()[0]);
    model.setPinned(true, model.shortcuts()[0]);
    EXPECT_EQ(*model.statusMessage(), "该指令不是快捷指令文件夹中的有效指令");
    EXPECT_TRUE(model.statusIsError());
    EXPECT_FALSE(model.shortcuts()[0].isPinnedToIsland);
}

TEST_F(ShortcutSettingsModelTest, SearchAndFilter)
{
    useListing(3);
    ShortcutSettingsViewModel model(store(), &defaults);
    refreshAndWait(model);
    // The query is trimmed and also searched for in the detail text, which all three listed items
    // share.
    model.setSearchQuery(" 文件夹 ");
    EXPECT_EQ(model.filteredShortcuts().size(), 3);
    model.setSearchQuery("  s2 ");
    ASSERT_EQ(model.filteredShortcuts().size(), 1);
    EXPECT_EQ(model.filteredShortcuts()[0].name, "S2");
    // Cleared so that the single result below is owed to the filter and not to the earlier query.
    model.setSearchQuery({});
    model.setPinned(true, model.shortcuts()[2]);
    model.setFilter(ShortcutListFilter::pinned);
    ASSERT_EQ(model.filteredShortcuts().size(), 1);
    EXPECT_EQ(model.filteredShortcuts()[0].name, "S3");
}

TEST_F(ShortcutSettingsModelTest, OneRefreshAtATimeAndCancelRestarts)
{
    const QString marker = dir.filePath("started");
    // The marker is created before the sleep, so once it exists the tool is known to be running
    // and the cancel below interrupts a listing in progress.
    useListing(1, "touch '" + marker.toUtf8() + "'\nsleep 60\n");
    ShortcutSettingsViewModel model(store(), &defaults);
    model.refresh();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(marker); }));
    model.refresh(); // ignored
    model.cancelTasks();
    EXPECT_FALSE(model.isLoading());
    useListing(2);
    // The next store() call builds a new store, so the second listing starts with nothing left
    // over from the cancelled one. The diagnostics are shared by both, which is why they can show
    // that neither recorded an error.
    m_store.reset();
    ShortcutSettingsViewModel fresh(store(), &defaults);
    refreshAndWait(fresh);
    EXPECT_EQ(fresh.shortcuts().size(), 2);
    // The cancelled listing recorded nothing.
    EXPECT_FALSE(diagnostics.lastError());
    EXPECT_TRUE(model.shortcuts().isEmpty());
}

// Opened on an empty folder, a shortcut added, then 刷新: the list shows it
// and the empty folder's hint goes with it, not when its time runs out.
TEST_F(ShortcutSettingsModelTest, ARefreshThatFindsShortcutsClearsTheEmptyFolderHint)
{
    useListing(0);
    ShortcutSettingsViewModel model(store(), &defaults);
    refreshAndWait(model);
    ASSERT_EQ(model.statusMessage().value_or(QString()), "未找到快捷指令，可先在快捷指令文件夹中添加");

    useListing(1);
    // Counted from after the first hint, so only the second refresh contributes.
    int changes = 0;
    QObject::connect(&model, &ShortcutSettingsViewModel::statusChanged, [&] { ++changes; });
    refreshAndWait(model);
    ASSERT_EQ(model.shortcuts().size(), 1);
    // The text after << is evaluated only when the check fails, and then there is a message to
    // dereference.
    EXPECT_FALSE(model.statusMessage()) << model.statusMessage()->toStdString();
    EXPECT_EQ(changes, 1);
}

TEST_F(ShortcutSettingsModelTest, FailureEmptyListingAndStatusLifetime)
{
    program = writeScript(dir.filePath("tool"), "exit 1");
    ShortcutSettingsViewModel model(store(), &defaults);
    refreshAndWait(model);
    EXPECT_EQ(*model.statusMessage(), "无法读取快捷指令列表。");
    EXPECT_TRUE(model.statusIsError());

    // An empty script succeeds with no output. That is a hint and not an error, unlike the exit
    // status of 1 above.
    useListing(0);
    m_store.reset();
    ShortcutSettingsViewModel empty(store(), &defaults);
    refreshAndWait(empty);
    EXPECT_EQ(*empty.statusMessage(), "未找到快捷指令，可先在快捷指令文件夹中添加");
    EXPECT_FALSE(empty.statusIsError());

    ShortcutItem locked = listed(5, "L");
    locked.canRun = false;
    empty.run(locked);
    // The second refusal, one second later, restarts the message's time. At first + 2.8 the first
    // one's 2.8 seconds are over but the message stays, and at first + 3.8 the second one's are
    // over and it goes.
    const double first = clock.now();
    clock.advance(1);
    empty.run(locked);
    EXPECT_EQ(*empty.statusMessage(), "“L”暂不可运行");
    clock.advanceTo(first + 2.8);
    EXPECT_TRUE(empty.statusMessage());
    clock.advanceTo(first + 3.8);
    EXPECT_FALSE(empty.statusMessage());
}

// Without Tarrowin's helper the page says so: "刷新" as an error, and a run
// started here turns its "正在运行" into the failure once the run is over
// (the island, where the notice also shows, may be closed). A run started
// elsewhere is not reported here.
TEST_F(ShortcutSettingsModelTest, AMissingHelperIsToldOnThePage)
{
    // No script is written at this path, so starting the tool fails.
    program = dir.filePath("tarrowin-shortcuts");
    ShortcutSettingsViewModel model(store(), &defaults);
    refreshAndWait(model);
    EXPECT_EQ(*model.statusMessage(), ShortcutsCommandRunner::missingToolText());
    EXPECT_TRUE(model.statusIsError());

    const ShortcutItem a = listed(1, "A");
    model.run(a);
    EXPECT_EQ(*model.statusMessage(), "正在运行“A”");
    EXPECT_FALSE(model.statusIsError());
    ASSERT_TRUE(waitUntil([&] { return model.statusIsError(); }));
    EXPECT_EQ(*model.statusMessage(), "“A”执行失败。" + ShortcutsCommandRunner::missingToolText());

    // The old failure has to expire first, or the last check could not tell it from a report about
    // B.
    clock.advance(ShortcutSettingsViewModel::statusLifetime);
    ASSERT_FALSE(model.statusMessage());
    store().run(listed(2, "B"));
    ASSERT_TRUE(waitUntil([&] { return store().notice() && store().notice()->message.startsWith("“B”"); }));
    // Lets work already due on the virtual clock run, so that a late report would be seen before
    // its absence is checked.
    clock.runPending();
    EXPECT_FALSE(model.statusMessage());
}

// The folder button opens the shortcuts folder (made private when missing)
// through the settings window's URL opener, the one shared way programs
// start; without one nothing opens.
TEST_F(ShortcutSettingsModelTest, TheFolderOpensThroughTheUrlOpener)
{
    program = dir.filePath("tool");
    ShortcutSettingsViewModel model(store(), &defaults);
    // With no opener set, the call still creates the folder. The single URL recorded below then
    // comes from the second call alone.
    model.openShortcutsApp();
    EXPECT_TRUE(QFileInfo(ShortcutsStore::shortcutsFolder()).isDir());
    RecordingUrlOpener opener;
    model.setFolderOpener(&opener);
    model.openShortcutsApp();
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(ShortcutsStore::shortcutsFolder())});
}

TEST_F(ShortcutSettingsModelTest, IconPresetChoicesAreStoredAndAnnounced)
{
    useListing(1);
    ShortcutSettingsViewModel model(store(), &defaults);
    const ShortcutItem item = listed(1, "S1");
    EXPECT_EQ(model.iconPreset(item), ShortcutIconPresets::defaultPreset(item.id));
    int posts = 0;
    QObject::connect(&store().iconPresetChanges(), &ShortcutIconPresetCenter::iconPresetsDidChange, &model,
                     [&] { ++posts; });
    // Choosing the preset already in effect still counts as a choice and is announced, hence two
    // posts.
    model.setIconPreset(ShortcutIconPresets::defaultPreset(item.id), item);
    model.setIconPreset(ShortcutIconPreset::wand, item);
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(model.iconPreset(item), ShortcutIconPreset::wand);
    // Choices are keyed by identifier, so the second replaced the first and one entry remains.
    EXPECT_EQ(defaults.dictionaryValue(ShortcutIconPresets::storageKey),
              (QVariantMap{{ShortcutText::canonical(item.id), "wand"}}));
}
} // namespace
