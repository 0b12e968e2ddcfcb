/*
 * Exercises the saved list of quick applications from outside, against a real settings file in a
 * temporary folder. A test puts raw JSON under the storage key, builds a store that decodes it,
 * changes the list through the store, then decodes the saved bytes again to compare them with what
 * the store holds in memory. A counter of changes to that key shows whether a step saved anything.
 * Other tests follow damaged data into its copy and the diagnostics, and hand items to the
 * launcher with a recording opener.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/AppIdentity.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "launcher/quickapps/QuickAppsStore.h"
#include "platform/testing/RecordingApplicationOpener.h"
#include "support/TestSupport.h"

namespace {
// Builds one saved item as JSON. The number fills the first UUID group, padded to eight digits, so
// 3 gives 00000003-1111-4111-8111-111111111111 and equal numbers give equal ids. An empty order
// leaves the key out, and so does an undefined bundle, while a null bundle is written as JSON
// null; the decoding tests need these cases apart.
QJsonObject entry(int n, std::optional<int> order, const QJsonValue &bundle = QJsonValue::Undefined)
{
    QJsonObject o;
    o.insert("id", QString("%1-1111-4111-8111-111111111111").arg(n, 8, 10, QChar('0')).toLower());
    o.insert("name", QString("App %1").arg(n));
    o.insert("applicationPath", QString("/usr/share/applications/app%1.desktop").arg(n));
    if (order)
        o.insert("order", *order);
    if (!bundle.isUndefined())
        o.insert("bundleIdentifier", bundle);
    return o;
}

QByteArray json(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

class QuickAppsStoreTest : public ::testing::Test {
protected:
    QuickAppsStoreTest()
        : defaults(dir.filePath("defaults.json"))
        , diagnosticsDefaults(dir.filePath("diagnostics.json"))
        , diagnostics(diagnosticsDefaults)
    {
        // Counts changes of the quick-apps key alone, so that a test can tell a step that saved
        // from one that did not.
        QObject::connect(&defaults, &UserDefaults::valueChanged, &defaults, [this](const QString &key) {
            if (key == QLatin1String(QuickAppsStore::storageKey))
                ++writes;
        });
        // entries below our own applications folder get their desktop-file IDs
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        // The environment belongs to the whole process, so the destructor puts the old value back
        // for the tests that follow. A variable that was unset comes back empty, which the XDG
        // rules treat alike.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
        QDir().mkpath(apps());
    }
    ~QuickAppsStoreTest() override { qputenv("XDG_DATA_HOME", m_savedDataHome); }
    QByteArray m_savedDataHome;

    QString apps() const { return dir.filePath("data/applications"); }
    // The name may hold a subfolder, as in "vendor/editor.desktop", so the parent folder is made
    // first. The body follows directly after the group header and must hold plain key lines.
    QString desktopFile(const QString &name, const QByteArray &body)
    {
        const QString path = QDir(apps()).filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        TestSupport::writeFile(path, "[Desktop Entry]\nType=Application\n" + body);
        return path;
    }
    // Setting the data raises the change signal too, so the counter is cleared afterwards. Call
    // this before make(), and the count then covers just what the store itself writes.
    void store(const QByteArray &bytes)
    {
        defaults.setData(key(), bytes);
        writes = 0;
    }
    static QString key() { return QString::fromLatin1(QuickAppsStore::storageKey); }
    // A further call on the same settings stands for a restart of the application: the new store
    // has to load what was saved.
    std::unique_ptr<QuickAppsStore> make() { return std::make_unique<QuickAppsStore>(defaults, &diagnostics); }
    // Reads the saved bytes, not a store's memory. Call it once a readable list is saved, as the
    // value is unwrapped without a check.
    QList<QuickAppItem> stored() { return QuickAppsCoding::decode(*defaults.dataValue(key())).value(); }
    static QList<int> orders(const QList<QuickAppItem> &items)
    {
        QList<int> out;
        for (const QuickAppItem &i : items)
            out << i.order;
        return out;
    }
    static QStringList names(const QList<QuickAppItem> &items)
    {
        QStringList out;
        for (const QuickAppItem &i : items)
            out << i.name;
        return out;
    }

    // Declared first because the settings below take their file paths from it while they are
    // constructed; it is also destroyed last, after they are gone.
    QTemporaryDir dir;
    VirtualScheduler clock;
    UserDefaults defaults;
    UserDefaults diagnosticsDefaults;
    AppDiagnosticStore diagnostics;
    int writes = 0;
};

TEST_F(QuickAppsStoreTest, LoadingSortsByOrderAndTrimsToEighteen)
{
    QJsonArray twenty;
    // Orders 0 to 19 are two more than the limit, so App 18 and App 19 fall away and App 17 ends
    // the list. The shortened list is saved back in a single write.
    for (int i = 0; i < 20; ++i)
        twenty.append(entry(i, i));
    store(json(twenty));
    auto s = make();
    ASSERT_EQ(s->items().size(), 18);
    EXPECT_EQ(s->items().last().name, "App 17");
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(orders(stored()), orders(s->items()));
    EXPECT_EQ(stored().size(), 18);

    // Orders 5, 2 and 9 load as 2, 5, 9. The gaps are kept and loading writes nothing, because
    // nothing was cut.
    store(json({entry(1, 5), entry(2, 2), entry(3, 9)}));
    s = make();
    EXPECT_EQ(orders(s->items()), (QList<int>{2, 5, 9}));
    EXPECT_EQ(names(s->items()), (QStringList{"App 2", "App 1", "App 3"}));
    EXPECT_EQ(writes, 0);
    // App 2 stands first and changes places with App 1. This first change also renumbers the saved
    // orders from 2, 5, 9 to 0, 1, 2.
    s->swapApp(s->items()[0].id, 1);
    EXPECT_EQ(orders(stored()), (QList<int>{0, 1, 2}));
    EXPECT_EQ(names(stored()), (QStringList{"App 1", "App 2", "App 3"}));
}

TEST_F(QuickAppsStoreTest, BundleIdentifierMayBeMissingOrNull)
{
    // The three forms a saved item can take: no key, an explicit null and a string. The first two
    // must read the same.
    store(json({entry(1, 0), entry(2, 1, QJsonValue::Null), entry(3, 2, "org.example.three")}));
    auto s = make();
    ASSERT_EQ(s->items().size(), 3);
    EXPECT_EQ(s->items()[0].bundleIdentifier, std::nullopt);
    EXPECT_EQ(s->items()[1].bundleIdentifier, std::nullopt);
    EXPECT_EQ(s->items()[2].bundleIdentifier, QString("org.example.three"));
    // identifiers are read in any case and written upper case
    EXPECT_EQ(s->items()[0].id, QUuid::fromString(QString("00000001-1111-4111-8111-111111111111")));
}

// Unreadable stored data: the list starts empty, the data is copied aside
// at once and the diagnostics say where, as for a damaged settings file;
// the data itself stays until the first change. A later start that finds
// the same data keeps no second copy and tells nothing new.
TEST_F(QuickAppsStoreTest, UnreadableDataLoadsEmptyIsKeptAsideAndTold)
{
    const QString desktop = desktopFile("one.desktop", "Name=One\nExec=true\n");
    // Four kinds of damage: an item without its order, text that is not JSON, an object where an
    // array belongs, and a number as bundle identifier. In the first case a good item stands
    // beside the bad one, and still the whole list counts as unreadable.
    const QList<QByteArray> cases = {json({entry(1, 0), entry(2, std::nullopt)}), "not json", "{}",
                                     json({entry(1, 0, 7)})};
    for (const QByteArray &bad : cases) {
        SCOPED_TRACE(bad.constData());
        // Clears the copies of the previous round, so that the single copy expected below belongs
        // to this case.
        QDir(AppIdentity::dataDirectory()).removeRecursively();
        store(bad);
        auto s = make();
        EXPECT_TRUE(s->items().isEmpty());
        EXPECT_EQ(defaults.dataValue(key()), bad);
        const QStringList copies =
            QDir(AppIdentity::dataDirectory()).entryList({"quickApps.damaged-*.json"}, QDir::Files);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(TestSupport::readFile(QDir(AppIdentity::dataDirectory()).filePath(copies.first())), bad);
        ASSERT_TRUE(diagnostics.lastError());
        EXPECT_EQ(diagnostics.lastError()->module, QStringLiteral("快捷应用"));
        EXPECT_EQ(diagnostics.lastError()->summary,
                  QStringLiteral("已存的快捷应用无法读取，已保留为 %1，列表从空开始").arg(copies.first()));
        EXPECT_EQ(diagnostics.lastError()->detail, QDir(AppIdentity::dataDirectory()).filePath(copies.first()));

        // Puts another error on top. If the next start reported the same damage again, its message
        // would replace this one and the check below would see it.
        diagnostics.record("其他", "later failure", std::nullopt, Scheduler::instance().wallClock());
        auto nextStart = make();
        EXPECT_TRUE(nextStart->items().isEmpty());
        EXPECT_EQ(QDir(AppIdentity::dataDirectory()).entryList({"quickApps.damaged-*.json"}, QDir::Files), copies);
        EXPECT_EQ(diagnostics.lastError()->summary, QStringLiteral("later failure"));
        nextStart.reset();

        // The first change after the damaged load: the saved data now becomes a list of one item,
        // while the copy still holds the damaged bytes.
        ASSERT_TRUE(s->addApp(desktop, 18));
        ASSERT_FALSE(s->damagedCopyPath().isEmpty());
        EXPECT_TRUE(QFileInfo(s->damagedCopyPath()).fileName().startsWith("quickApps.damaged-"));
        EXPECT_EQ(TestSupport::readFile(s->damagedCopyPath()), bad);
        EXPECT_EQ(stored().size(), 1);
    }
}

TEST_F(QuickAppsStoreTest, AddingRespectsTheLayoutCapacityAndDuplicates)
{
    auto s = make();
    QStringList paths;
    // Nineteen entries, one more than the largest list, leave a fresh path for testing the limit.
    for (int i = 0; i < 19; ++i)
        paths << desktopFile(QString("app%1.desktop").arg(i), QString("Name=App %1\nExec=true\n").arg(i).toUtf8());
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(s->addApp(paths[i], 16));
    writes = 0;
    EXPECT_FALSE(s->addApp(paths[16], 16)); // two columns: full
    EXPECT_FALSE(s->addApp(paths[0], 18));  // already present
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(s->addApp(paths[16], 18)); // three columns take two more
    EXPECT_TRUE(s->addApp(paths[17], 18));
    EXPECT_FALSE(s->addApp(paths[18], 99)); // never beyond 18
    EXPECT_EQ(s->items().size(), 18);
    EXPECT_EQ(orders(stored()), orders(s->items()));

    // This store loads the eighteen saved items, so it is cleared first. With a capacity of 0 one
    // item still fits and the second is refused, although it is no duplicate.
    auto empty = make();
    empty->clearAll();
    EXPECT_TRUE(empty->addApp(paths[0], 0)); // capacity at least one
    EXPECT_FALSE(empty->addApp(paths[1], 0));
}

TEST_F(QuickAppsStoreTest, NameAndIdentifierComeFromTheDesktopEntry)
{
    // Three sources of a name: the Name key, and the file name without its suffix when the key or
    // the whole file is missing. The identifier is the path below the applications folder with "/"
    // turned into "-", so vendor/editor.desktop gives vendor-editor; a missing file gets none but
    // is still added.
    auto s = make();
    const QString named = desktopFile("vendor/editor.desktop", "Name=Editor\nName[zh_CN]=编辑器\nExec=true\n");
    const QString unnamed = desktopFile("no-name.desktop", "Exec=true\n");
    const QString missing = QDir(apps()).filePath("gone.desktop");
    ASSERT_TRUE(s->addApp(named, 18));
    ASSERT_TRUE(s->addApp(unnamed, 18));
    ASSERT_TRUE(s->addApp(missing, 18));
    EXPECT_EQ(names(s->items()), (QStringList{"Editor", "no-name", "gone"}));
    EXPECT_EQ(s->items()[0].bundleIdentifier, QString("vendor-editor"));
    EXPECT_EQ(s->items()[1].bundleIdentifier, QString("no-name"));
    EXPECT_EQ(s->items()[2].bundleIdentifier, std::nullopt);
    EXPECT_EQ(s->items()[0].applicationPath, named);
}

TEST_F(QuickAppsStoreTest, SwapsOutsideTheListOrWithItselfWriteNothing)
{
    store(json({entry(1, 0), entry(2, 1), entry(3, 2)}));
    auto s = make();
    const QUuid first = s->items()[0].id;
    // Index 0 is the item's own place, and -1 and 3 lie outside the valid range 0 to 2. The
    // unknown id after the loop has to be ignored in the same way.
    for (int index : {0, -1, 3})
        s->swapApp(first, index);
    s->swapApp(QUuid::createUuid(), 1);
    EXPECT_EQ(writes, 0);
    // The two items trade places and the one between stays: 1, 2, 3 becomes 3, 2, 1. Moving the
    // first item to the end would give 2, 3, 1.
    s->swapApp(first, 2);
    EXPECT_EQ(names(s->items()), (QStringList{"App 3", "App 2", "App 1"}));
    EXPECT_EQ(writes, 1);
    // Removing the middle item closes the gap, so the remaining two are saved with orders 0 and 1.
    s->removeApp(s->items()[1].id);
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(names(stored()), (QStringList{"App 3", "App 1"}));
    EXPECT_EQ(orders(stored()), (QList<int>{0, 1}));
    // Clearing saves an empty array and does not remove the key.
    s->clearAll();
    EXPECT_EQ(defaults.dataValue(key()), QByteArray("[]"));
}

TEST_F(QuickAppsStoreTest, AMissingApplicationIsCheckedAgainUntilItReturns)
{
    const QString path = desktopFile("tool.desktop", "Name=Tool\nExec=true\n");
    // The contents are kept so that the same entry can be put back after it is deleted. A negative
    // answer is looked up afresh on the next call, a positive one is kept.
    const QByteArray bytes = TestSupport::readFile(path);
    QFile::remove(path);
    auto s = make();
    ASSERT_TRUE(s->addApp(path, 18));
    const QuickAppItem item = s->items()[0];
    EXPECT_FALSE(s->isAppAvailable(item));
    TestSupport::writeFile(path, bytes);
    EXPECT_TRUE(s->isAppAvailable(item));
    QFile::remove(path);
    EXPECT_TRUE(s->isAppAvailable(item)); // remembered once found
}

TEST_F(QuickAppsStoreTest, LaunchingOpensTheEntryOrAnswersFalse)
{
    RecordingApplicationOpener opener;
    auto s = make();
    const QString good = desktopFile("good.desktop", "Name=Good\nExec=true %U\n");
    const QString noProgram = desktopFile("broken.desktop", "Name=Broken\nExec=/nonexistent/program\n");
    const QString deleted = desktopFile("deleted.desktop", "Name=Deleted\nExec=true\n");
    s->addApp(good, 18);
    s->addApp(noProgram, 18);
    s->addApp(deleted, 18);
    QFile::remove(deleted);

    EXPECT_TRUE(ApplicationLauncher::launch(opener, s->items()[0], &diagnostics));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0].name, "Good");
    EXPECT_FALSE(diagnostics.lastError().has_value());

    // Runs before the broken entry on purpose: no error has been recorded yet, so an empty
    // diagnostic proves that a deleted entry adds none.
    EXPECT_FALSE(ApplicationLauncher::launch(opener, s->items()[2], &diagnostics)); // deleted: nothing recorded
    EXPECT_FALSE(diagnostics.lastError().has_value());

    // A program that does not exist is caught before the opener is asked, so the count of opened
    // entries stays at one.
    EXPECT_FALSE(ApplicationLauncher::launch(opener, s->items()[1], &diagnostics));
    EXPECT_EQ(opener.opened.size(), 1);
    ASSERT_TRUE(diagnostics.lastError().has_value());
    EXPECT_EQ(diagnostics.lastError()->module, QString::fromUtf8("快捷应用"));
    EXPECT_EQ(diagnostics.lastError()->summary, QString::fromUtf8("启动“Broken”失败"));

    // Here the launch still answers true although the opener reports failure; the failure shows up
    // in the diagnostics instead.
    opener.result = ApplicationOpener::Result::failed; // reported later by the opener
    const QuickAppItem good2 = s->items()[0];
    EXPECT_TRUE(ApplicationLauncher::launch(opener, good2, &diagnostics));
    EXPECT_EQ(diagnostics.lastError()->summary, QString::fromUtf8("启动“Good”失败"));
}

TEST_F(QuickAppsStoreTest, WrittenJsonReadsInPython)
{
    if (QStandardPaths::findExecutable("python3").isEmpty())
        GTEST_SKIP() << "python3 missing";
    auto s = make();
    s->addApp(desktopFile("a.desktop", "Name=Ä \"quoted\"\nExec=true\n"), 18);
    // This file is never created, so the second item has no bundle identifier and the script can
    // check how that is written.
    s->addApp(QDir(apps()).filePath("gone.desktop"), 18);
    const QString file = dir.filePath("out.json");
    TestSupport::writeFile(file, *defaults.dataValue(key()));
    QProcess python;
    // A second JSON reader checks the saved form independently of the store's own decoder: orders
    // from 0, valid UUIDs, an upper-case id, and a name with a quote and a non-ASCII letter
    // intact.
    python.start("python3", {"-c", "import json,sys,uuid; d=json.load(open(sys.argv[1],encoding='utf-8'));"
                                   "assert [e['order'] for e in d]==[0,1]; [uuid.UUID(e['id']) for e in d];"
                                   "assert d[0]['name']=='Ä \"quoted\"' and d[0]['id']==d[0]['id'].upper();"
                                   "assert 'bundleIdentifier' not in d[1] or d[1]['bundleIdentifier'] is None",
                                   file});
    ASSERT_TRUE(python.waitForFinished(TestSupport::eventBoundMs));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
}

TEST_F(QuickAppsStoreTest, UnreadableDataThatCannotBeKeptAsideIsNeverOverwrittenAndTheUserIsTold)
{
    const QString desktop = desktopFile("one.desktop", "Name=One\nExec=true\n");
    const QByteArray bad("not json");
    store(bad);
    const QString data = AppIdentity::dataDirectory();
    // The folder has to go before a plain file can take its place. With a file there, no copy can
    // be created inside, which forces the failure under test.
    QDir(data).removeRecursively();
    TestSupport::writeFile(data, "not a folder");
    auto s = make();
    ASSERT_TRUE(diagnostics.lastError()) << "told as soon as it loads";
    EXPECT_EQ(diagnostics.lastError()->summary,
              QStringLiteral("已存的快捷应用无法读取，也未能另存一份副本；为免丢失，原数据保持不变，列表从空开始"));
    // The store has no copy of the damaged data, so this addition must not be saved. The old bytes
    // stay in place, and a second message replaces the one from loading.
    s->addApp(desktop, 18);
    QFile::remove(data);
    EXPECT_EQ(defaults.dataValue(key()), bad);
    EXPECT_TRUE(s->damagedCopyPath().isEmpty());
    ASSERT_TRUE(diagnostics.lastError());
    EXPECT_EQ(diagnostics.lastError()->summary, QStringLiteral("快捷应用未保存"));
}

} // namespace
