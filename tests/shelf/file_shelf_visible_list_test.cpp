/*
 * Checks which shelf entries are shown, in which order, and what of that survives a restart. Each
 * test writes files and stored settings, loads the folder and compares the names. What is shown
 * follows from the listing, the chosen sort or a stored custom order, the entries marked as
 * removed, the category and the search text. relaunch stands for a restart, so state seen after it
 * has to come from defaults or from disk.
 */
#include "ShelfModelFixture.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QSignalSpy>

#include "foundation/AppIdentity.h"

namespace {
// Gives the stored form of custom orders: a JSON object from each folder's path to its entries'
// paths in order.
QByteArray orderJson(const QHash<QString, QStringList> &orders)
{
    QVariantMap map;
    for (auto it = orders.cbegin(); it != orders.cend(); ++it)
        map.insert(it.key(), it.value());
    return QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact);
}
} // namespace

// Five entries whose times all differ. The sizes are 30, 20, 10 and twice 0, which leaves a tie
// for the size sort, and the two .txt files share a kind.
struct VisibleListFixture : ShelfModelFixture {
    // Files with distinct modification times: the date sort gives z, y, x … order.
    void SetUp() override
    {
        ShelfModelFixture::SetUp();
        file("photo one.png", QByteArray(30, 'p'), 1700000300);
        file("notes.txt", QByteArray(10, 'n'), 1700000200);
        file("song.mp3", QByteArray(20, 's'), 1700000100);
        file("empty.txt", "", 1700000050);
        setModificationTime(folder("Album"), 1700000000);
    }
    QString id(const QString &name) const { return root + "/" + name; }
};

TEST_F(VisibleListFixture, SortsAreStableWithoutSecondaryKeys)
{
    file("Zebra.txt", "1", 1700000400);
    file("zebra.TXT", "2", 1700000400);
    ASSERT_TRUE(loadAndSettle());
    // The two zebras share the newest time and fill the first two places in either order, so the
    // check starts at the third.
    EXPECT_EQ(visibleNames().mid(2), (QStringList{"photo one.png", "notes.txt", "song.mp3", "empty.txt", "Album"}));

    // The name sort ignores case, so the zebras tie. The test does not fix their listing order and
    // reads it from listedNames instead.
    provider->setSortOption(FileSortOption::name);
    // The two zebras compare equal: they keep the listing order.
    const int zebraUpper = int(listedNames().indexOf("Zebra.txt"));
    const int zebraLower = int(listedNames().indexOf("zebra.TXT"));
    const QStringList zebras = zebraUpper < zebraLower ? QStringList{"Zebra.txt", "zebra.TXT"}
                                                       : QStringList{"zebra.TXT", "Zebra.txt"};
    EXPECT_EQ(visibleNames(), QStringList({"Album", "empty.txt", "notes.txt", "photo one.png", "song.mp3"}) + zebras);

    provider->setSortOption(FileSortOption::size);
    const QStringList bySize = visibleNames();
    EXPECT_EQ(bySize.mid(0, 3), (QStringList{"photo one.png", "song.mp3", "notes.txt"}));
    // Size 0 (the folder and the empty file) last, in listing order.
    QStringList zeros = listedNames();
    zeros.removeIf([](const QString &n) { return n != "Album" && n != "empty.txt"; });
    // Places 0 to 2 hold 30, 20 and 10 bytes, 3 and 4 the one-byte zebras, so the zero sizes begin
    // at 5.
    EXPECT_EQ(bySize.mid(5), zeros);

    provider->setSortOption(FileSortOption::kind);
    // Four indices that span exactly 3 have no gap, wherever the documents stand among the kinds.
    QList<int> documents;
    for (int i = 0; i < provider->filteredFiles().size(); ++i)
        if (provider->filteredFiles()[i].kind == "文档")
            documents << i;
    ASSERT_EQ(documents.size(), 4);
    EXPECT_EQ(documents.last() - documents.first(), 3) << "one kind side by side";
}

TEST_F(VisibleListFixture, SearchAndCategoryNarrowTheList)
{
    ASSERT_TRUE(loadAndSettle());
    // Only photo one.png contains a space. Trimmed, the text would be empty and the whole list
    // would show.
    provider->setSearchText(" ");
    EXPECT_EQ(visibleNames(), QStringList{"photo one.png"});
    provider->setSearchText("NOTES");
    EXPECT_EQ(visibleNames(), QStringList{"notes.txt"});
    provider->setSearchText(" notes");
    EXPECT_TRUE(visibleNames().isEmpty()) << "used exactly as typed";
    provider->setSearchText("");
    provider->setCategory(FileCategory::document);
    EXPECT_EQ(visibleNames(), (QStringList{"notes.txt", "empty.txt"}));
    provider->setCategory(FileCategory::other);
    EXPECT_EQ(visibleNames(), QStringList{"Album"});
    // The index counts places in the narrowed list: Album is 0 here although it comes last by
    // date.
    EXPECT_EQ(provider->filteredIndex(id("Album")), 0);
    EXPECT_EQ(provider->filteredIndex(id("notes.txt")), std::nullopt);
}

TEST_F(VisibleListFixture, CustomOrderAppliesOnlyWithoutSearchOrCategory)
{
    // gone.txt has no file on disk and is passed over without leaving a gap, so photo one.png
    // follows Album directly.
    defaults->setData(FileDataProvider::customOrderKey,
                      orderJson({{root, {id("song.mp3"), id("Album"), id("gone.txt"), id("photo one.png")}}}));
    ASSERT_TRUE(loadAndSettle());
    // Entries missing from the order come after it, in their previous order.
    EXPECT_EQ(visibleNames().mid(0, 3), (QStringList{"song.mp3", "Album", "photo one.png"}));
    const QStringList tail = visibleNames().mid(3);
    // Compared as sets, so this settles which entries follow, not their order.
    EXPECT_EQ(QSet<QString>(tail.cbegin(), tail.cend()), (QSet<QString>{"notes.txt", "empty.txt"}));
    EXPECT_EQ(listedNames(), visibleNames()) << "the listing itself takes the order";

    provider->setCategory(FileCategory::image);
    EXPECT_EQ(visibleNames(), QStringList{"photo one.png"});
    provider->setCategory(FileCategory::all);
    // Three names contain an o. The custom order has song.mp3 first; finding it last shows that
    // the order is set aside during a search.
    provider->setSearchText("o");
    EXPECT_EQ(visibleNames(), (QStringList{"photo one.png", "notes.txt", "song.mp3"})) << "by date";
    provider->setSearchText("");
    EXPECT_EQ(visibleNames().first(), "song.mp3") << "clearing the search restores the order";
}

TEST_F(VisibleListFixture, ChoosingTheActiveSortDropsTheOrderAndTheStoredKey)
{
    defaults->setData(FileDataProvider::customOrderKey, orderJson({{root, {id("Album")}}}));
    ASSERT_TRUE(loadAndSettle());
    ASSERT_EQ(visibleNames().first(), "Album");
    // Date is already the active sort, so the call changes no sort and still has to drop the
    // order. Root's order was the only one stored, so the key goes too instead of keeping an empty
    // object.
    provider->setSortOption(FileSortOption::date);
    EXPECT_EQ(visibleNames().first(), "photo one.png");
    EXPECT_TRUE(provider->customFileOrder().isEmpty());
    EXPECT_FALSE(defaults->contains(FileDataProvider::customOrderKey));

    // Another folder's order stays stored.
    defaults->setData(FileDataProvider::customOrderKey,
                      orderJson({{root, {id("Album")}}, {root + "/Album", {id("Album/x")}}}));
    relaunch();
    ASSERT_TRUE(loadAndSettle());
    // Drops the current folder's order only, so the key stays with Album's entry.
    provider->clearManualOrder();
    const auto stored = QJsonDocument::fromJson(*defaults->dataValue(FileDataProvider::customOrderKey)).object();
    EXPECT_EQ(stored.keys(), QStringList{root + "/Album"});
}

TEST_F(VisibleListFixture, RemovedEntriesAreHiddenKeptAcrossLaunchesAndWrittenOnlyOnChange)
{
    ASSERT_TRUE(loadAndSettle());
    QSignalSpy allWrites(defaults.get(), &UserDefaults::valueChanged);
    // Counts writes of this one key, which the signal passes as its first argument, since a
    // removal may store other keys as well.
    const auto writes = [&allWrites] {
        return std::count_if(allWrites.cbegin(), allWrites.cend(), [](const QList<QVariant> &args) {
            return args.value(0).toString() == QLatin1String(FileDataProvider::removedFilePathsKey);
        });
    };
    provider->setRemovedFromList(true, id("song.mp3"));
    provider->setRemovedFromList(true, id("Album"));
    EXPECT_EQ(writes(), 2);
    // Counted over all keys, because repeating a removal must store nothing at all.
    const qsizetype before = allWrites.count();
    provider->setRemovedFromList(true, id("Album"));
    EXPECT_EQ(allWrites.count(), before) << "already removed: nothing written";
    EXPECT_EQ(*defaults->stringArrayValue(FileDataProvider::removedFilePathsKey),
              (QStringList{id("Album"), id("song.mp3")}));
    EXPECT_EQ(visibleNames(), (QStringList{"photo one.png", "notes.txt", "empty.txt"}));

    provider->setShowsRemovedFiles(true);
    EXPECT_EQ(visibleNames(), (QStringList{"photo one.png", "notes.txt", "song.mp3", "empty.txt", "Album"}));

    relaunch();
    EXPECT_EQ(provider->removedFileIDs(), (QSet<QString>{id("Album"), id("song.mp3")}));
    ASSERT_TRUE(loadAndSettle());
    EXPECT_EQ(visibleNames(), (QStringList{"photo one.png", "notes.txt", "empty.txt"}));
    provider->setRemovedFromList(false, id("Album"));
    EXPECT_EQ(*defaults->stringArrayValue(FileDataProvider::removedFilePathsKey), QStringList{id("song.mp3")});
}

// A path removed from the list hides that file only: another file written
// under the same name (after the first was deleted elsewhere) is listed.
TEST_F(VisibleListFixture, ANewFileUnderARemovedNameIsListed)
{
    ASSERT_TRUE(loadAndSettle());
    provider->setRemovedFromList(true, id("notes.txt"));
    provider->setRemovedFromList(true, id("song.mp3"));
    ASSERT_TRUE(loadAndSettle());
    EXPECT_EQ(visibleNames(), (QStringList{"photo one.png", "empty.txt", "Album"}));

    // Deleted outside the island, then a new file of that name arrives.
    ASSERT_TRUE(QFile::remove(id("notes.txt")));
    // Loading while the name is missing is part of the case: the provider sees the folder without
    // the file before another takes the name.
    ASSERT_TRUE(loadAndSettle());
    // Given the old file's time, so the time alone cannot tell the two apart; it also puts the
    // file back in second place.
    file("notes.txt", "new notes", 1700000200);
    ASSERT_TRUE(loadAndSettle());
    EXPECT_EQ(visibleNames(), (QStringList{"photo one.png", "notes.txt", "empty.txt", "Album"}));
    EXPECT_EQ(provider->removedFileIDs(), QSet<QString>{id("song.mp3")});
    EXPECT_EQ(*defaults->stringArrayValue(FileDataProvider::removedFilePathsKey), QStringList{id("song.mp3")});

    // The removed file itself stays hidden across launches.
    relaunch();
    ASSERT_TRUE(loadAndSettle());
    EXPECT_EQ(visibleNames(), (QStringList{"photo one.png", "notes.txt", "empty.txt", "Album"}));

    // A removed path stored before files were told apart keeps its file
    // hidden and learns which file that is.
    provider.reset();
    // Changed while no provider exists, as a live one would still hold its own view of the
    // removals. With the identities gone, the paths are all the next one has to go by.
    defaults->remove(FileDataProvider::removedFileIdentitiesKey);
    defaults->setStringArray(FileDataProvider::removedFilePathsKey, {id("song.mp3"), id("empty.txt")});
    relaunch();
    ASSERT_TRUE(loadAndSettle());
    EXPECT_EQ(visibleNames(), (QStringList{"photo one.png", "notes.txt", "Album"}));
    // One identity for each of the two stored paths; a missing key would count as 0.
    EXPECT_EQ(defaults->dictionaryValue(FileDataProvider::removedFileIdentitiesKey).value_or(QVariantMap()).size(), 2);
}

TEST_F(VisibleListFixture, CustomOrdersAreKeptAcrossLaunches)
{
    // empty.txt stands at places 0 and 2. The first one counts, so it is shown ahead of notes.txt.
    defaults->setData(FileDataProvider::customOrderKey,
                      orderJson({{root, {id("empty.txt"), id("notes.txt"), id("empty.txt")}}}));
    relaunch();
    ASSERT_TRUE(loadAndSettle());
    EXPECT_EQ(visibleNames().mid(0, 2), (QStringList{"empty.txt", "notes.txt"})) << "a repeated id does no harm";
}

TEST_F(VisibleListFixture, ADamagedStoredOrderIsKeptAsideAndIgnored)
{
    // The closing brace is missing, so the text does not parse as JSON.
    defaults->setData(FileDataProvider::customOrderKey, "{\"/a\": [1, 2]");
    ASSERT_TRUE(loadAndSettle());
    EXPECT_TRUE(provider->customFileOrder().isEmpty());
    EXPECT_EQ(visibleNames().first(), "photo one.png");
    QStringList aside;
    QDirIterator it(AppIdentity::dataDirectory(), {"FileDataCustomOrder.damaged-*"}, QDir::Files);
    while (it.hasNext())
        aside << it.next();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(TestSupport::readFile(aside.first()), "{\"/a\": [1, 2]");
    EXPECT_TRUE(defaults->contains(FileDataProvider::customOrderKey)) << "left alone until a move writes orders";
    // Cleared away so that the search further down can find only the copy of the second value.
    QFile::remove(aside.first());

    // This one parses, but its ids are numbers; it is ignored and kept aside like the first.
    defaults->setData(FileDataProvider::customOrderKey, "{\"/a\": [1, 2]}");
    relaunch();
    ASSERT_TRUE(loadAndSettle());
    EXPECT_TRUE(provider->customFileOrder().isEmpty()) << "ids that are not texts";
    QDirIterator again(AppIdentity::dataDirectory(), {"FileDataCustomOrder.damaged-*"}, QDir::Files);
    ASSERT_TRUE(again.hasNext());
    QFile::remove(again.next());
}

// The names run from n-0 to n-599. The last is n-99, not n-599, because the sort compares text: 9
// comes after 5, and a second 9 after the dot of n-9.txt.
TEST_F(ShelfModelFixture, SortingManyNamesAtOnceStaysSound)
{
    for (int i = 0; i < 600; ++i)
        file(QString("n-%1.txt").arg(599 - i));
    ASSERT_TRUE(loadAndSettle());
    provider->setSortOption(FileSortOption::name);
    ASSERT_EQ(provider->filteredFiles().size(), 600);
    EXPECT_EQ(visibleNames().first(), "n-0.txt");
    EXPECT_EQ(visibleNames().last(), "n-99.txt");
}
