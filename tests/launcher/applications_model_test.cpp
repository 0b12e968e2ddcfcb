/*
 * Checks the application list from the folders on disk up to the user's preferences. The scan
 * tests write desktop entries into three ranked temporary folders, turn each folder into
 * candidates with scanDirectory, and let makeItems choose one winner per entry and sort the
 * result. The preference tests skip the disk scan: they give made-up items to an
 * ApplicationsProvider and look at launch scores, pins, hidden items and order, both in memory and
 * in the UserDefaults store. Their time comes from a virtual clock, so weeks of score decay pass
 * at once.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "launcher/ApplicationsProvider.h"
#include "support/TestSupport.h"

namespace {
// extra is appended inside the same group, so each line in it must bring its own newline. A later
// key such as Hidden=true then belongs to this entry.
QByteArray entryText(const QString &name, const QByteArray &extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=true\n" + extra;
}

struct Folders {
    // Must stay the first member: the paths below are initialized from it in order of declaration.
    QTemporaryDir root;
    QString user = root.filePath("home/applications");
    QString local = root.filePath("local/applications");
    QString system = root.filePath("usr/applications");
    // The order is the rank. The user's folder comes first and wins over local, which wins over
    // system.
    QStringList all() const { return {user, local, system}; }
    Folders()
    {
        for (const QString &d : all())
            QDir().mkpath(d);
    }
    void write(const QString &folder, const QString &file, const QByteArray &text)
    {
        // file may contain a subfolder, as in kde4/foo.desktop, which has to exist before the file
        // can be written.
        QDir().mkpath(QFileInfo(folder + "/" + file).path());
        TestSupport::writeFile(folder + "/" + file, text);
    }
};

// A full scan: every folder is passed as freshly scanned and no displayed items are given, so
// nothing can be reused from an earlier round.
QList<ApplicationItem> scanAll(const Folders &f)
{
    const QStringList all = f.all();
    QHash<QString, QList<ApplicationCandidate>> index;
    for (const QString &d : all)
        index.insert(d, ApplicationScan::scanDirectory(d, all));
    return ApplicationScan::makeItems(index, all, QSet<QString>(all.begin(), all.end()), {});
}

QStringList names(const QList<ApplicationItem> &items)
{
    QStringList out;
    for (const auto &i : items)
        out << i.name;
    return out;
}

// The name falls back to the ID. The identity is kept apart from the ID because some preferences
// go by one and some by the other.
ApplicationItem item(const QString &id, const QString &name = {})
{
    ApplicationItem i;
    i.id = id;
    i.name = name.isEmpty() ? id : name;
    i.catalogIdentity = "bundle:" + id;
    return i;
}

// The winner is chosen by rank first, and only then do Hidden and NoDisplay apply to it. So the
// user's hidden tool.desktop removes Tool altogether instead of uncovering the system's copy,
// while NoDisplay on the losing copy of shown.desktop has no effect.
TEST(ApplicationsScan, RankShadowingAndListingRulesOnTheWinner)
{
    Folders f;
    f.write(f.system, "editor.desktop", entryText("System Editor"));
    f.write(f.user, "editor.desktop", entryText("My Editor"));
    f.write(f.system, "tool.desktop", entryText("Tool"));
    f.write(f.user, "tool.desktop", entryText("Tool", "Hidden=true\n")); // the user hides it
    f.write(f.local, "shown.desktop", entryText("Shown"));
    f.write(f.system, "shown.desktop", entryText("Shown", "NoDisplay=true\n")); // lower rank loses
    f.write(f.system, "kde4/foo.desktop", entryText("Foo"));
    const auto items = scanAll(f);
    EXPECT_EQ(names(items), (QStringList{"Foo", "My Editor", "Shown"}));
    for (const auto &i : items) {
        if (i.name == "Foo") {
            // The identity comes from the path below the folder, with the slash turned into a
            // dash: kde4/foo.desktop gives kde4-foo.
            EXPECT_EQ(i.catalogIdentity, "bundle:kde4-foo");
        }
        if (i.name == "My Editor") {
            EXPECT_EQ(i.id, f.user + "/editor.desktop");
        }
    }
}

TEST(ApplicationsScan, LinkKeepsItsPathAsIdAndResolvesUrl)
{
    Folders f;
    QTemporaryDir elsewhere;
    TestSupport::writeFile(elsewhere.filePath("real.desktop"), entryText("Linked"));
    // The target lies outside the scanned folders, so the entry can be found only through the
    // link.
    QFile::link(elsewhere.filePath("real.desktop"), f.user + "/linked.desktop");
    const auto items = scanAll(f);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].id, f.user + "/linked.desktop");
    EXPECT_EQ(items[0].url, QFileInfo(elsewhere.filePath("real.desktop")).canonicalFilePath());
}

TEST(ApplicationsScan, NamesInTheUsersLanguageAndNaturalOrder)
{
    Folders f;
    f.write(f.system, "chat.desktop", entryText("WeChat", "Name[zh_CN]=微信\nName[zh_TW]=微信TW\n"));
    f.write(f.system, "i10.desktop", entryText("Item 10"));
    f.write(f.system, "i2.desktop", entryText("Item 2"));
    f.write(f.system, "blank.desktop", entryText("   "));
    f.write(f.system, "sfx.desktop", entryText("Viewer.DESKTOP"));
    struct Case {
        const char *language;
        const char *chat;
    };
    // LANGUAGE is changed between scans in one process, so the name has to be picked anew on each
    // scan and not remembered from the first.
    for (const Case &c : {Case{"zh_CN", "微信"}, Case{"zh_TW", "微信TW"}, Case{"en_US", "WeChat"}}) {
        qputenv("LANGUAGE", c.language);
        const auto items = scanAll(f);
        EXPECT_TRUE(names(items).contains(QString::fromUtf8(c.chat))) << c.language << names(items).join(",").toStdString();
    }
    qputenv("LANGUAGE", "en_US");
    const QStringList ordered = names(scanAll(f));
    // Digits compare as numbers: 2 comes before 10, although as plain text "Item 10" would sort
    // first.
    EXPECT_LT(ordered.indexOf("Item 2"), ordered.indexOf("Item 10"));
    EXPECT_TRUE(ordered.contains("blank")); // white space falls through to the file name
    // The name was given as Viewer.DESKTOP; the suffix is dropped whatever its case.
    EXPECT_TRUE(ordered.contains("Viewer"));
    // Removed so that later tests in this process do not run with this language.
    qunsetenv("LANGUAGE");
    EXPECT_EQ(ApplicationScan::phoneticSortName(QString::fromUtf8("微信")), "wei xin");
    EXPECT_EQ(ApplicationScan::phoneticSortName("Café"), "Cafe");
}

// prefers(x, y) is true when x wins. Rank 0 beats rank 1 even though b has the smaller path; with
// equal ranks the path decides; once both have versions, 2.10 beats 2.9 by number and overrides
// the path.
TEST(ApplicationsScan, PreferenceRule)
{
    ApplicationCandidate a, b;
    a.url = "/b/x.desktop";
    b.url = "/a/x.desktop";
    a.directoryRank = 0;
    b.directoryRank = 1;
    EXPECT_TRUE(ApplicationScan::prefers(a, b));
    b.directoryRank = 0;
    EXPECT_TRUE(ApplicationScan::prefers(b, a)); // smaller path
    a.version = "2.10";
    b.version = "2.9";
    EXPECT_TRUE(ApplicationScan::prefers(a, b));
    EXPECT_EQ(ApplicationScan::compareVersions("1.10", "1.9"), 1);
    EXPECT_EQ(ApplicationScan::compareVersions("", ""), 0);
}

TEST(ApplicationsScan, ReusesItemsOfFoldersNotRescanned)
{
    Folders f;
    f.write(f.user, "a.desktop", entryText("A"));
    f.write(f.system, "b.desktop", entryText("B"));
    auto items = scanAll(f);
    ASSERT_EQ(items.size(), 2);
    QHash<QString, ApplicationItem> displayed;
    for (auto i : items) {
        // The size works as a mark. A scan does not fill it in, so an item that still has one
        // afterwards was taken over from displayed and not built again.
        i.size = 42;
        displayed.insert(i.id, i);
    }
    QHash<QString, QList<ApplicationCandidate>> index;
    for (const QString &d : f.all())
        index.insert(d, ApplicationScan::scanDirectory(d, f.all()));
    // Only the user's folder counts as rescanned. A is therefore rebuilt without a size, and B
    // from the system folder keeps its 42.
    const auto again = ApplicationScan::makeItems(index, f.all(), {f.user}, displayed);
    for (const auto &i : again)
        EXPECT_EQ(i.size.has_value(), i.name == "B") << i.name.toStdString();
    // The last argument asks whether to stop; once it says yes the result is empty, not a partial
    // list.
    EXPECT_TRUE(ApplicationScan::makeItems(index, f.all(), {}, {}, [] { return true; }).isEmpty());
}

struct PreferencesFixture : ::testing::Test {
    QTemporaryDir dir;
    // The provider works on this store by reference, so it is declared earlier and destroyed later
    // than the provider.
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<VirtualScheduler> clock;
    std::unique_ptr<ApplicationsProvider> provider;
    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        clock = std::make_unique<VirtualScheduler>();
        provider = std::make_unique<ApplicationsProvider>(QStringList{}, *defaults);
    }
    // Seconds with a fraction, the same unit as lastUsedAt, so the two can be compared directly.
    double now() const { return clock->wallClock().toMSecsSinceEpoch() / 1000.0; }
    void advance(double seconds) { clock->setWallClock(clock->wallClock().addMSecs(qint64(seconds * 1000))); }
};

TEST_F(PreferencesFixture, FrecencyRecords)
{
    const auto a = item("a");
    provider->recordLaunch(a, false);
    advance(30);
    // Only 30 seconds after the first launch, so the score stays at 1.0, but the time of last use
    // still moves on.
    provider->recordLaunch(a, false);
    EXPECT_DOUBLE_EQ(provider->usageByApplicationID()["a"].score, 1.0);
    EXPECT_DOUBLE_EQ(provider->usageByApplicationID()["a"].lastUsedAt, now());
    // One week, the half-life of a score: 1.0 fades to 0.5 and the new launch adds 1.0, which
    // makes 1.5.
    advance(604800);
    provider->recordLaunch(a, false);
    EXPECT_DOUBLE_EQ(provider->usageByApplicationID()["a"].score, 1.5);
    // With true as the second argument a first launch counts 1.5 instead of 1.0.
    provider->recordLaunch(item("s"), true);
    EXPECT_DOUBLE_EQ(provider->usageByApplicationID()["s"].score, 1.5);
    advance(-100); // the clock went back: nothing changes
    provider->recordLaunch(a, false);
    EXPECT_DOUBLE_EQ(provider->usageByApplicationID()["a"].score, 1.5);
}

TEST_F(PreferencesFixture, SnapshotDropsFadedScoresAndTheWeakestIsEvicted)
{
    provider->recordLaunch(item("old5"), false);
    advance(604800);
    provider->recordLaunch(item("old4"), false);
    // old5 is now five half-lives old, 1/32 or about 0.031, and is dropped. old4 is four
    // half-lives old, 1/16 or 0.0625, and stays.
    advance(4 * 604800);
    const auto scores = provider->usageScores(now());
    EXPECT_FALSE(scores.contains("old5"));
    EXPECT_NEAR(scores.value("old4"), 0.0625, 1e-9);

    provider = std::make_unique<ApplicationsProvider>(QStringList{}, *defaults);
    for (int i = 0; i < 256; ++i) {
        provider->recordLaunch(item(QString("x%1").arg(i)), false);
        // 61 seconds is long enough for the second launch to count, so each of these items reaches
        // almost 2.0.
        advance(61);
        provider->recordLaunch(item(QString("x%1").arg(i)), false); // every other record above 1.0
    }
    // The table is full at 256 and new has the lowest score, 1.0, so the newcomer itself is
    // evicted.
    provider->recordLaunch(item("new"), false);
    EXPECT_EQ(provider->usageByApplicationID().size(), 256);
    EXPECT_FALSE(provider->usageByApplicationID().contains("new"));
}

TEST_F(PreferencesFixture, StoredFormsAndMigration)
{
    // The older form is a bare list of IDs without scores. It has to be stored before load, which
    // turns it into usage records and keeps 256 of the 300; the first ID gets 0.25 and a time one
    // minute ago.
    defaults->setStringArray("ApplicationsRecentLaunches", [] {
        QStringList ids;
        for (int i = 0; i < 300; ++i)
            ids << QString("id%1").arg(i);
        return ids;
    }());
    provider->load();
    provider->stopBrowsing();
    EXPECT_EQ(provider->usageByApplicationID().size(), 256);
    EXPECT_EQ(provider->usageByApplicationID()["id0"], (ApplicationUsage{0.25, now() - 60}));
    const auto stored = defaults->dataValue("ApplicationsFrecency");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->startsWith("bplist00"));
    EXPECT_EQ(ApplicationsProvider::decodeUsage(*stored), provider->usageByApplicationID());
    // A correct header is not enough. Data that cannot be read gives no value, which callers can
    // tell from a valid but empty table.
    EXPECT_FALSE(ApplicationsProvider::decodeUsage("bplist00garbage"));
    EXPECT_FALSE(ApplicationsProvider::decodeUsage(""));

    // python3's plistlib reads what we write and we read what it writes.
    if (QStandardPaths::findExecutable("python3").isEmpty())
        GTEST_SKIP() << "no python3";
    QTemporaryDir tmp;
    TestSupport::writeFile(tmp.filePath("ours.plist"), ApplicationsProvider::encodeUsage({{"/x", {2.5, 100}}}));
    QProcess py;
    // The script's assert makes python3 exit with a nonzero code and print the table it read,
    // which the exit code check below then shows.
    py.start("python3", {"-c",
                         "import plistlib,sys;d=plistlib.load(open(sys.argv[1],'rb'));"
                         "assert d=={'/x':{'score':2.5,'lastUsedAt':100.0}},d;"
                         "open(sys.argv[2],'wb').write(plistlib.dumps({'/y':{'score':1.0,'lastUsedAt':5.0}},"
                         "fmt=plistlib.FMT_BINARY))",
                         tmp.filePath("ours.plist"), tmp.filePath("theirs.plist")});
    ASSERT_TRUE(py.waitForFinished(TestSupport::eventBoundMs));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const auto theirs = ApplicationsProvider::decodeUsage(TestSupport::readFile(tmp.filePath("theirs.plist")));
    ASSERT_TRUE(theirs);
    EXPECT_EQ(theirs->value("/y"), (ApplicationUsage{1.0, 5.0}));
}

TEST_F(PreferencesFixture, PinsHiddenAndCustomOrder)
{
    QList<ApplicationItem> all;
    for (int i = 0; i < 40; ++i)
        all << item(QString("app%1").arg(i, 2, 10, QChar('0')));
    provider->setApplications(all);
    provider->togglePin(all[3]);
    // Pins are stored by ID, here app03, and not by catalog identity.
    EXPECT_EQ(defaults->stringArrayValue("ApplicationsPinnedIDs"), QStringList{"app03"});
    auto twin = all[5];
    // A copy at another path shares the identity, and hiding goes by identity, so hiding the copy
    // hides the original too.
    twin.id = "/other/copy";
    provider->setHidden(true, twin);
    EXPECT_TRUE(provider->hiddenApplicationIdentities().contains(all[5].catalogIdentity));

    // Five of forty visible (a search); the third moves to the front.
    const QList<ApplicationItem> visible{all[1], all[7], all[12], all[20], all[33]};
    // The visible items take up places 1, 7, 12, 20 and 33 of the full list, and only those places
    // are dealt out again. Moving app12 to the front puts app12, app01 and app07 into places 1, 7
    // and 12; everything between them stays put.
    provider->reorderApplications(2, 0, visible);
    const auto &now = provider->applications();
    EXPECT_EQ(now.size(), 40);
    EXPECT_EQ(now[1].id, "app12");
    EXPECT_EQ(now[7].id, "app01");
    EXPECT_EQ(now[12].id, "app07");
    EXPECT_EQ(now[0].id, "app00");
    EXPECT_EQ(provider->customApplicationOrder()->size(), 40);
    EXPECT_TRUE(defaults->contains("ApplicationsCustomOrder"));

    // A drag to the count puts the item last; out of range is ignored.
    provider->reorderApplications(0, 40, provider->applications());
    EXPECT_EQ(provider->applications().last().id, "app00");
    // A copy, not a reference, so the comparison below would notice a change in the provider's
    // list.
    const auto before = provider->applications();
    provider->reorderApplications(0, 41, before);
    provider->reorderApplications(-1, 0, before);
    EXPECT_EQ(provider->applications(), before);

    // New applications come after the stored order, by name.
    auto fresh = all;
    // Added in the wrong order on purpose: the 40 stored IDs fill places 0 to 39, and the two new
    // ones follow sorted by name.
    fresh << item("zz-new") << item("aa-new");
    const auto ordered = provider->applyingCustomOrder(fresh);
    EXPECT_EQ(ordered[40].id, "aa-new");
    EXPECT_EQ(ordered[41].id, "zz-new");

    provider->clearCustomOrder();
    EXPECT_FALSE(defaults->contains("ApplicationsCustomOrder"));
}

TEST_F(PreferencesFixture, SortOrders)
{
    auto a = item("a", "Alpha"), b = item("b", "beta"), s = item("s", "System");
    s.folderClass = DesktopEntryIndex::FolderClass::system;
    a.folderClass = b.folderClass = DesktopEntryIndex::FolderClass::applications;
    const QHash<QString, double> none;
    EXPECT_TRUE(provider->precedes(b, s, ApplicationSortOption::recent, none)); // not system first
    // A score beats the name: without it Alpha would come before System.
    EXPECT_TRUE(provider->precedes(s, a, ApplicationSortOption::recent, {{"s", 1.0}}));
    provider->togglePin(b);
    // A pin beats any score in the recent order, here 9.0. The size and name checks below still
    // put a before the pinned b, so pins do not count there.
    EXPECT_TRUE(provider->precedes(b, s, ApplicationSortOption::recent, {{"s", 9.0}}));
    a.size = 10;
    EXPECT_TRUE(provider->precedes(a, b, ApplicationSortOption::size, none)); // unmeasured last
    b.creationDate = QDateTime::fromSecsSinceEpoch(5);
    EXPECT_TRUE(provider->precedes(b, a, ApplicationSortOption::creationDate, none));
    EXPECT_TRUE(provider->precedes(a, b, ApplicationSortOption::name, none));
}

} // namespace
