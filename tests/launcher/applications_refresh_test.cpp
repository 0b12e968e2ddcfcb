/*
 * Checks that an applications list rescans just the folders that changed. The fixture lays out
 * three real folders with one desktop entry each and points a provider at them. Two kinds of time
 * are mixed: scans and file watching run in real time through the Qt event loop, so tests poll for
 * them, while the delay after a change report runs on a virtual clock that tests advance by hand.
 * A test therefore waits until the clock has a pending task, advances it, then waits for the
 * scan's result. The last test covers size measuring and its cache.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "launcher/ApplicationsProvider.h"
#include "support/TestSupport.h"

namespace {
// The name is the one part that varies, so a test can tell from the list alone which file was
// read.
QByteArray refreshEntryText(const QString &name)
{
    return "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=true\n";
}

// Background scans and inotify reports arrive through the event loop; wait
// for them with a generous deadline (this measures nothing).
bool refreshWaitFor(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(TestSupport::eventBoundMs);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so a condition met by the last batch of events still counts
    // when the deadline has passed too.
    return condition();
}

struct RefreshFixture : ::testing::Test {
    QTemporaryDir root;
    // These paths are built from root, which must stay declared above them because members are
    // initialised in declaration order.
    QString a = root.filePath("a/applications"), b = root.filePath("b/applications"), c = root.filePath("c/applications");
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<VirtualScheduler> clock;
    // Declared last and so destroyed first, while the defaults it was constructed with still
    // exist.
    std::unique_ptr<ApplicationsProvider> provider;
    void SetUp() override
    {
        for (const QString &d : {a, b, c})
            QDir().mkpath(d);
        TestSupport::writeFile(a + "/one.desktop", refreshEntryText("One"));
        TestSupport::writeFile(b + "/two.desktop", refreshEntryText("Two"));
        TestSupport::writeFile(c + "/three.desktop", refreshEntryText("Three"));
        defaults = std::make_unique<UserDefaults>(root.filePath("defaults.json"));
        // The provider is not handed this clock, yet its delayed work shows up in pendingCount(),
        // so the clock is created before it.
        clock = std::make_unique<VirtualScheduler>();
        provider = std::make_unique<ApplicationsProvider>(QStringList{a, b, c}, *defaults);
    }
    QStringList names() const
    {
        QStringList out;
        for (const auto &i : provider->applications())
            out << i.name;
        return out;
    }
};

TEST_F(RefreshFixture, FirstBrowseScansEverythingThenOnlyTheChangedFolder)
{
    provider->load();
    EXPECT_TRUE(provider->isLoading());
    // With nothing scanned yet, the first load puts every folder in the scanning set before load()
    // returns.
    EXPECT_EQ(provider->scanningDirectories(), (QSet<QString>{a, b, c}));
    ASSERT_TRUE(refreshWaitFor([&] { return !provider->isLoading(); }));
    // Sorted by name rather than by folder order, which would give One, Two, Three.
    EXPECT_EQ(names(), (QStringList{"One", "Three", "Two"}));

    TestSupport::writeFile(a + "/four.desktop", refreshEntryText("Four"));
    ASSERT_TRUE(refreshWaitFor([&] { return clock->pendingCount() > 0; })); // the watcher saw it
    clock->advance(ApplicationsProvider::watcherLatency);
    // Only the folder written to is scanned again; b and c keep their earlier results.
    EXPECT_EQ(provider->scanningDirectories(), QSet<QString>{a});
    ASSERT_TRUE(refreshWaitFor([&] { return names().contains("Four"); }));
    EXPECT_FALSE(provider->isLoading()); // the list was not empty

    // A deletion takes the same route as an addition: watcher report, delay on the clock, then a
    // rescan that drops the entry.
    QFile::remove(c + "/three.desktop");
    ASSERT_TRUE(refreshWaitFor([&] { return clock->pendingCount() > 0; }));
    clock->advance(ApplicationsProvider::watcherLatency);
    ASSERT_TRUE(refreshWaitFor([&] { return !names().contains("Three"); }));
}

TEST_F(RefreshFixture, ChangeReportsMarkTheFoldersTheyTouch)
{
    provider->load();
    ASSERT_TRUE(refreshWaitFor([&] { return !provider->isLoading(); }));
    struct Case {
        QStringList paths;
        QSet<QString> affected;
    };
    const Case cases[] = {
        {{a + "/sub/x.desktop"}, {a}},
        {{root.filePath("b")}, {b}}, // a parent of the folder
        {{"/"}, {a, b, c}},           // a parent of all three
        {{"/nowhere"}, {a, b, c}},    // matches nothing: everything
        {{}, {a, b, c}},              // a full rescan
    };
    for (const Case &k : cases) {
        provider->handleDirectoryChanges(k.paths);
        EXPECT_EQ(provider->scanningDirectories(), k.affected) << k.paths.join(",").toStdString();
        // Each scan has to finish before the next case, or its folders would still be in the set
        // and spoil the next exact comparison.
        ASSERT_TRUE(refreshWaitFor([&] { return provider->scanningDirectories().isEmpty(); }));
    }
}

TEST_F(RefreshFixture, ReopeningRescansInterruptedAndChangedFoldersOnly)
{
    provider->load();
    ASSERT_TRUE(refreshWaitFor([&] { return !provider->isLoading(); }));
    provider->stopBrowsing();

    provider->load();
    EXPECT_TRUE(provider->scanningDirectories().isEmpty()); // nothing changed meanwhile
    // Marks a for scanning, and stopBrowsing() follows before any event is processed, so the
    // result cannot have been delivered.
    provider->handleDirectoryChanges({a + "/x"});
    provider->stopBrowsing(); // interrupted: "a" stays due
    TestSupport::writeFile(b + "/five.desktop", refreshEntryText("Five"));

    provider->load();
    // a is due because its scan was cut short, b because a file was added while browsing was
    // stopped; c is left alone.
    EXPECT_EQ(provider->scanningDirectories(), (QSet<QString>{a, b}));
    ASSERT_TRUE(refreshWaitFor([&] { return names().contains("Five"); }));
}

TEST_F(RefreshFixture, SizesAreMeasuredOnDemandAndCached)
{
    // The cache is reached without an instance, so it outlives one fixture; clearing it keeps
    // sizes from other tests out of the count below.
    ApplicationSizes::clearSizeCache();
    provider->load();
    ASSERT_TRUE(refreshWaitFor([&] { return !provider->isLoading(); }));
    provider->loadSizesIfNeeded();
    EXPECT_TRUE(provider->isLoadingSizes());
    provider->loadSizesIfNeeded(); // already measuring: nothing more
    ASSERT_TRUE(refreshWaitFor([&] { return !provider->isLoadingSizes(); }));
    for (const auto &item : provider->applications())
        EXPECT_TRUE(item.size.has_value()) << item.name.toStdString();
    EXPECT_GE(ApplicationSizes::sizeCacheCount(), 1);
    EXPECT_LE(ApplicationSizes::sizeCacheCount(), ApplicationSizes::maximumSizeCacheEntries);

    // A folder application is measured by allocated blocks.
    QTemporaryDir app;
    TestSupport::writeFile(app.filePath("bin"), QByteArray(10000, 'x'));
    // Blocks round a file up: with blocks of 4096 bytes, for example, 10000 bytes take three, or
    // 12288. Hence a lower bound and not an exact size.
    EXPECT_GE(ApplicationSizes::allocatedSize({app.path()}), 10000);
}

} // namespace
